/*
 * Keeps atom sets as 64-bit words behind a shared pointer, and turns them into residue rows and
 * per-atom predicates for a structure. Copies share words, and a change to an existing selection
 * goes through mutableWords, which clones them first if another selection holds them. Steps that
 * may set bits past the universe end by clearing them, because equality, count and isEmpty trust
 * whole words. Several atom tests precompute flags per name or per residue, so their closures only
 * look values up.
 */
#include "QUIBData/Model/Selection.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <stdexcept>

#include "QUIBCore/Text.hpp"
#include "QUIBData/Model/ResidueChemistry.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

namespace {

// Rounds up: 0 atoms need 0 words, 64 need 1 and 65 need 2. Callers reject a negative universe
// first.
std::size_t wordCount(std::int64_t universe) { return std::size_t((universe + 63) / 64); }

std::shared_ptr<const std::vector<std::uint64_t>> makeWords(std::vector<std::uint64_t> words) {
    // Made non-const so that the sole owner may later write through it.
    return std::make_shared<std::vector<std::uint64_t>>(std::move(words));
}

} // namespace

Selection::Selection(std::int64_t universe) : universe_(universe) {
    if (universe < 0) throw std::invalid_argument("a selection's universe cannot be negative");
    words_ = makeWords(std::vector<std::uint64_t>(wordCount(universe), 0));
}

// The tag only picks this overload. The words are taken as given, so the caller must match their
// count to the universe and clear the surplus bits.
Selection::Selection(Adopting, std::int64_t universe, std::vector<std::uint64_t> words)
    : universe_(universe), words_(makeWords(std::move(words))) {}

Selection::Builder::Builder(std::int64_t universe) : universe_(universe) {
    if (universe < 0) throw std::invalid_argument("a selection's universe cannot be negative");
    words_.assign(wordCount(universe), 0);
}

Selection Selection::Builder::build() && {
    Selection out(Adopting{}, universe_, std::move(words_));
    // Builder::set checks only the word count, so bits above the universe can be present until
    // this point. Writing without a sharing check is fine because out alone owns the words.
    out.clearSurplusBits(const_cast<std::vector<std::uint64_t>&>(*out.words_));
    universe_ = 0;
    // A moved-from vector has no promised contents, so it is emptied to agree with the universe of
    // 0; later set calls then find no word to write.
    words_.clear();
    return out;
}

Selection Selection::all(std::int64_t universe) {
    Selection s(universe);
    std::vector<std::uint64_t>& w = s.mutableWords();
    std::fill(w.begin(), w.end(), ~std::uint64_t(0));
    // A universe of 70 fills two words, and this trims the second to 6 bits.
    s.clearSurplusBits(w);
    return s;
}

Selection Selection::fromWords(std::int64_t universe, std::vector<std::uint64_t> words) {
    Selection s(0);
    if (universe < 0) throw std::invalid_argument("a selection's universe cannot be negative");
    // Must be set before clearSurplusBits, which reads the universe from the object.
    s.universe_ = universe;
    // Missing words become zeros, meaning no atoms, and excess words are dropped.
    words.resize(wordCount(universe), 0);
    s.clearSurplusBits(words);
    s.words_ = makeWords(std::move(words));
    return s;
}

const std::vector<std::uint64_t>& Selection::words() const { return *words_; }

// Copy-on-write happens here: a use count above 1 moves this selection to a private copy, so the
// other holders keep the old words. The const_cast is defined only because makeWords allocates a
// non-const vector.
std::vector<std::uint64_t>& Selection::mutableWords() {
    if (words_.use_count() > 1) words_ = makeWords(*words_);
    // Sole owner now; order this thread's writes after the reads of any copy that
    // was dropped on another thread.
    else
        std::atomic_thread_fence(std::memory_order_acquire);
    return const_cast<std::vector<std::uint64_t>&>(*words_);
}

void Selection::clearSurplusBits(std::vector<std::uint64_t>& w) const {
    const unsigned rest = unsigned(universe_ % 64);
    // Universe 70 leaves a rest of 6, and shifting all ones right by 58 keeps bits 0 to 5. With a
    // rest of 0 the last word is fully used, and the shift by 64 would be undefined.
    if (rest != 0 && !w.empty()) w.back() &= ~std::uint64_t(0) >> (64 - rest);
}

std::int64_t Selection::count() const {
    std::int64_t total = 0;
    for (std::uint64_t w : *words_) total += std::popcount(w);
    return total;
}

bool Selection::isEmpty() const {
    return std::all_of(words_->begin(), words_->end(), [](std::uint64_t w) { return w == 0; });
}

std::vector<std::int64_t> Selection::atomIndices() const {
    std::vector<std::int64_t> out;
    out.reserve(std::size_t(count()));
    const std::vector<std::uint64_t>& words = *words_;
    for (std::size_t k = 0; k < words.size(); ++k) {
        // w & (w - 1) drops the lowest set bit, so the loop runs once per selected atom and
        // indices come out ascending. Bit 3 of word 2 gives 2 * 64 + 3 = 131.
        for (std::uint64_t w = words[k]; w != 0; w &= w - 1) out.push_back(std::int64_t(k) * 64 + std::countr_zero(w));
    }
    return out;
}

void Selection::insert(std::int64_t atom) {
    // Leaving early for an atom already present avoids cloning shared words for no change.
    if (atom < 0 || atom >= universe_ || contains(atom)) return;
    mutableWords()[wordOf(atom)] |= bitOf(atom);
}

void Selection::remove(std::int64_t atom) {
    // contains is also false outside the universe, so this one test guards the word index and
    // spares a needless clone.
    if (!contains(atom)) return;
    mutableWords()[wordOf(atom)] &= ~bitOf(atom);
}

Selection Selection::unionWith(const Selection& other) const {
    Selection out = *this;
    std::vector<std::uint64_t>& w = out.mutableWords();
    const std::vector<std::uint64_t>& o = *other.words_;
    // The universes may differ; words past the shorter operand are left as they are.
    const std::size_t n = std::min(w.size(), o.size());
    for (std::size_t k = 0; k < n; ++k) w[k] |= o[k];
    // A wider other may carry atoms beyond this universe into the last word.
    out.clearSurplusBits(w);
    return out;
}

Selection Selection::intersection(const Selection& other) const {
    Selection out = *this;
    std::vector<std::uint64_t>& w = out.mutableWords();
    const std::vector<std::uint64_t>& o = *other.words_;
    const std::size_t n = std::min(w.size(), o.size());
    // AND can only clear bits, so the surplus bits stay clear without trimming.
    for (std::size_t k = 0; k < n; ++k) w[k] &= o[k];
    return out;
}

Selection Selection::subtracting(const Selection& other) const {
    Selection out = *this;
    std::vector<std::uint64_t>& w = out.mutableWords();
    const std::vector<std::uint64_t>& o = *other.words_;
    const std::size_t n = std::min(w.size(), o.size());
    // Words past the end of other have nothing to lose, and clearing bits needs no trimming.
    for (std::size_t k = 0; k < n; ++k) w[k] &= ~o[k];
    return out;
}

Selection Selection::inverted() const {
    Selection out = *this;
    std::vector<std::uint64_t>& w = out.mutableWords();
    for (std::uint64_t& word : w) word = ~word;
    // Flipping also turned on the unused bits of the last word, which count would otherwise
    // include.
    out.clearSurplusBits(w);
    return out;
}

bool operator==(const Selection& a, const Selection& b) {
    // Shared storage is equal without reading it. The same atoms over different universes compare
    // unequal.
    return a.universe_ == b.universe_ && (a.words_ == b.words_ || *a.words_ == *b.words_);
}

// MARK: Structure functions

std::int64_t SelectionOps::atomCount(const Structure& structure) { return structure.atomCount(); }

// Marks owning rows in a flag array and then reads it in order, which yields distinct ascending
// rows without sorting, however the atoms are ordered.
std::vector<std::int64_t> SelectionOps::residueIndices(const Structure& structure, const Selection& selection) {
    const std::vector<std::int32_t>& owner = structure.atoms.residueIndex.values();
    const std::size_t rows = structure.residues.size();
    std::vector<char> flagged(rows, 0);
    const std::vector<std::uint64_t>& words = selection.words();
    // Only atoms that exist in this structure's table can name a row.
    const std::size_t atoms = std::min(owner.size(), std::size_t(structure.atomCount()));
    for (std::size_t k = 0; k < words.size(); ++k) {
        for (std::uint64_t w = words[k]; w != 0; w &= w - 1) {
            const std::size_t atom = k * 64 + std::size_t(std::countr_zero(w));
            // Bits come in rising order, so the rest of this word lies past the table too.
            if (atom >= atoms) break;
            const std::int32_t row = owner[atom];
            if (row >= 0 && std::size_t(row) < rows) flagged[std::size_t(row)] = 1;
        }
    }
    std::vector<std::int64_t> out;
    for (std::size_t r = 0; r < rows; ++r)
        if (flagged[r]) out.push_back(std::int64_t(r));
    return out;
}

// The result spans the structure's atom count, whatever universe the input had. It is built from
// residue ranges alone, so a selected atom without a valid owning row is lost unless some chosen
// range covers it.
Selection SelectionOps::expandedToResidues(const Structure& structure, const Selection& selection) {
    Selection::Builder out(structure.atomCount());
    for (std::int64_t row : residueIndices(structure, selection)) {
        const IndexRange range = structure.residues[std::size_t(row)].atoms;
        out.setRange(range.lower, range.upper);
    }
    return std::move(out).build();
}

// MARK: Atom tests

namespace {

// Per-atom lookups that never read outside the tables.
struct AtomView {
    // Held by reference, so capturing a view in a closure does not copy the structure.
    const Structure& s;

    // Gives -1 both for an atom outside the table and for a row outside the residues, so callers
    // need a single check.
    std::int64_t rowOf(std::int64_t atom) const {
        const auto& owner = s.atoms.residueIndex;
        if (atom < 0 || std::size_t(atom) >= owner.size()) return -1;
        const std::int32_t row = owner[std::size_t(atom)];
        return row >= 0 && std::size_t(row) < s.residues.size() ? row : -1;
    }
    const Residue* residueOf(std::int64_t atom) const {
        const std::int64_t row = rowOf(atom);
        return row < 0 ? nullptr : &s.residues[std::size_t(row)];
    }
    // Only the atom index is checked here; callers still compare the id with the size of their
    // flag table.
    std::int32_t nameIDOf(std::int64_t atom) const {
        const auto& ids = s.atoms.nameID;
        if (atom < 0 || std::size_t(atom) >= ids.size()) return -1;
        return ids[std::size_t(atom)];
    }
};

// One flag per interned atom name; a bad name id reads as the empty name.
std::shared_ptr<std::vector<char>> nameFlags(const Structure& s, const std::function<bool(const std::string&)>& test,
                                             bool& emptyNameMatches) {
    // The test runs once per table entry, not once per atom, which keeps string work out of the
    // closures.
    auto flags = std::make_shared<std::vector<char>>(s.atomNames.size(), 0);
    for (std::size_t k = 0; k < s.atomNames.size(); ++k) (*flags)[k] = test(s.atomNames[k]) ? 1 : 0;
    emptyNameMatches = test(std::string());
    return flags;
}

std::shared_ptr<std::vector<char>> proteinRows(const Structure& s) {
    auto flags = std::make_shared<std::vector<char>>(s.residues.size(), 0);
    for (std::size_t r = 0; r < s.residues.size(); ++r) (*flags)[r] = AtomTests::isProteinResidue(s, std::int64_t(r));
    return flags;
}

// Starts from the protein rows and clears those whose code lacks the property. A non-protein row
// therefore fails even the loop test, although a missing code reads as coil. The codes are used
// only while the flags are built, so the closure does not capture them.
AtomTests::Test secondaryStructureTest(const Structure& s, const std::vector<SecondaryStructureKind>& codes,
                                       bool (SecondaryStructureKind::*property)() const) {
    auto rows = proteinRows(s);
    for (std::size_t r = 0; r < rows->size(); ++r) {
        const SecondaryStructureKind code =
            r < codes.size() ? codes[r] : SecondaryStructureKind(SecondaryStructureKind::coil);
        if (!(code.*property)()) (*rows)[r] = 0;
    }
    return [view = AtomView{s}, rows](std::int64_t i) {
        const std::int64_t row = view.rowOf(i);
        return row >= 0 && (*rows)[std::size_t(row)] != 0;
    };
}

} // namespace

bool AtomTests::isProteinResidue(const Structure& structure, std::int64_t residueRow) {
    if (residueRow < 0 || std::size_t(residueRow) >= structure.residues.size()) return false;
    const Residue& residue = structure.residues[std::size_t(residueRow)];
    const auto entity = structure.entities.find(residue.entityID);
    if (entity != structure.entities.end()) {
        // An amino acid whose entity is not a polymer is rejected here, before its name could
        // qualify it below.
        if (entity->second.type != EntityType::polymer) return false;
        if (entity->second.polymerKind) return *entity->second.polymerKind == PolymerKind::polypeptide;
        // A modified residue bonded into a chain of no recorded kind.
        if (structure.chainBond(residueRow) == Structure::ChainBond::peptide) return true;
    }
    // Reached when the entity is missing, or is a polymer with no recorded kind and this row has
    // no peptide chain bond.
    return ComponentRef::isAminoAcid(residue.compID);
}

AtomTests::Test AtomTests::everyAtom() {
    return [](std::int64_t) { return true; };
}

AtomTests::Test AtomTests::componentName(const Structure& structure, std::string name) {
    return [view = AtomView{structure}, name = std::move(name)](std::int64_t i) {
        const Residue* r = view.residueOf(i);
        // The component name is compared exactly, without the case folding that atomName applies.
        return r && r->compID == name;
    };
}

AtomTests::Test AtomTests::componentNameAndNumber(const Structure& structure, std::string name,
                                                  std::int64_t authSeqID) {
    return [view = AtomView{structure}, name = std::move(name), authSeqID](std::int64_t i) {
        const Residue* r = view.residueOf(i);
        // The author number is optional, and a residue without one never matches.
        return r && r->compID == name && r->authSeqID && *r->authSeqID == authSeqID;
    };
}

AtomTests::Test AtomTests::atomName(const Structure& structure, std::string name) {
    bool emptyMatches = false;
    // Only the stored names are upper-cased, so the argument must already be upper case: "ca"
    // would match nothing. Capturing it by reference works because nameFlags runs the test before
    // returning and does not keep it.
    auto flags = nameFlags(
        structure, [&name](const std::string& atomName) { return text::uppercased(atomName) == name; }, emptyMatches);
    return [view = AtomView{structure}, flags, emptyMatches](std::int64_t i) {
        const std::int32_t id = view.nameIDOf(i);
        return id >= 0 && std::size_t(id) < flags->size() ? (*flags)[std::size_t(id)] != 0 : emptyMatches;
    };
}

// Compares chain names once per residue, leaving a row lookup per atom. A residue whose chain
// index is out of range gets a 0 flag and never matches.
AtomTests::Test AtomTests::authorChain(const Structure& structure, std::string authAsymID) {
    auto rows = std::make_shared<std::vector<char>>(structure.residues.size(), 0);
    for (std::size_t r = 0; r < rows->size(); ++r) {
        const std::int64_t chain = structure.residues[r].chainIndex;
        (*rows)[r] = chain >= 0 && std::size_t(chain) < structure.chains.size() &&
                     structure.chains[std::size_t(chain)].authAsymID == authAsymID;
    }
    return [view = AtomView{structure}, rows](std::int64_t i) {
        const std::int64_t row = view.rowOf(i);
        return row >= 0 && (*rows)[std::size_t(row)] != 0;
    };
}

AtomTests::Test AtomTests::proteinBackbone(const Structure& structure) {
    bool emptyMatches = false;
    auto names = nameFlags(
        structure, [](const std::string& n) { return ResidueChemistry::backboneAtoms().contains(n); }, emptyMatches);
    auto rows = proteinRows(structure);
    return [view = AtomView{structure}, names, rows, emptyMatches](std::int64_t i) {
        const std::int64_t row = view.rowOf(i);
        // The residue is checked before the name because backbone names occur elsewhere too; a
        // calcium ion, for instance, is commonly named CA.
        if (row < 0 || (*rows)[std::size_t(row)] == 0) return false;
        const std::int32_t id = view.nameIDOf(i);
        return id >= 0 && std::size_t(id) < names->size() ? (*names)[std::size_t(id)] != 0 : emptyMatches;
    };
}

AtomTests::Test AtomTests::helices(const Structure& structure, std::vector<SecondaryStructureKind> codes) {
    return secondaryStructureTest(structure, codes, &SecondaryStructureKind::isHelix);
}

AtomTests::Test AtomTests::sheets(const Structure& structure, std::vector<SecondaryStructureKind> codes) {
    return secondaryStructureTest(structure, codes, &SecondaryStructureKind::isSheet);
}

AtomTests::Test AtomTests::loops(const Structure& structure, std::vector<SecondaryStructureKind> codes) {
    return secondaryStructureTest(structure, codes, &SecondaryStructureKind::isLoop);
}

} // namespace quib
