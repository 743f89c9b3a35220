/*
 * Resolves a parsed phrase to a set of atom rows by starting from the atoms its entity stands for,
 * narrowing them by listed names, filters and a ranking, and joining the parts of a conjunction.
 * Base sets rest on per-residue flags (protein, nucleic acid, ligand) worked out first and then
 * read by one pass over residues or atoms. Where a noun has no atoms or more than one reading, a
 * SelectionError is thrown whose text tells the user what to write instead. A frozen record can
 * stand in for a phrase that no longer resolves. The structure is not modified, and the distance
 * grid is the one piece of state built late.
 */
#include "QUIBData/Selection/SelectionEngine.hpp"

#include <algorithm>
#include <functional>
#include <numeric>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/Assemblies.hpp"
#include "QUIBData/Analysis/SymmetryMates.hpp"
#include "QUIBData/Model/Cofactors.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"
#include "QUIBData/Model/Element.hpp"
#include "QUIBData/Model/ResidueChemistry.hpp"

namespace quib {

namespace {

// "12", "10-12", "-5", "-9--7": one bound or two, each with its own sign, so
// the dash between them is the first one after the first character.
std::optional<std::pair<std::int64_t, std::int64_t>> residueBounds(std::string_view text) {
    // Starting the search at index 1 keeps a leading sign out of it: "-9--7" splits at index 2
    // into "-9" and "-7", while "-5" has no later dash and stays whole.
    const std::size_t dash = text.find('-', 1);
    const std::optional<std::int64_t> low = numbers::parseInt64(text.substr(0, dash));
    // A lone number is both bounds, so "12" gives 12 and 12. The order of the bounds is not
    // checked here: "12-10" comes back as 12 and 10, and fromFrozenRanges turns it down.
    const std::optional<std::int64_t> high =
        dash == std::string_view::npos ? low : numbers::parseInt64(text.substr(dash + 1));
    if (!low || !high) return std::nullopt;
    return std::pair{*low, *high};
}

// The clamp to zero matters because a negative count cast to size_t would ask for an enormous
// vector.
std::vector<std::int64_t> everyIndex(std::int64_t n) {
    std::vector<std::int64_t> all(std::size_t(std::max<std::int64_t>(n, 0)));
    std::iota(all.begin(), all.end(), std::int64_t(0));
    return all;
}

// The grid is given the atom rows 0 to n-1 as its indices, which is why disulfideSet can use what
// the grid hands back directly as atom rows.
NeighbourGrid gridOver(const Structure& s, float cell) {
    const std::vector<std::int64_t> all = everyIndex(s.atomCount());
    return NeighbourGrid(s.atoms.x, s.atoms.y, s.atoms.z, all, cell);
}

// Consulted only to word cofactorSet's refusal; being in this list neither selects a component nor
// rules one out.
const std::unordered_set<std::string>& cofactorNucleotides() {
    static const std::unordered_set<std::string> ids{"ATP", "ADP", "AMP", "GTP", "GDP", "GMP", "ANP",
                                                     "ACP", "AGS", "ADN", "CTP", "UTP", "TTP"};
    return ids;
}

} // namespace

// MARK: Set-up

SelectionEngine::SelectionEngine(Structure structure, std::map<std::string, Selection> named,
                                 std::optional<StructureSet> peers, std::optional<std::string> selfName,
                                 std::optional<SecondaryStructure> secondary, std::optional<SASA> sasa)
    : structure_(std::make_shared<const Structure>(std::move(structure))), named_(std::move(named)),
      peers_(peers ? std::make_shared<const StructureSet>(std::move(*peers)) : nullptr),
      selfName_(selfName ? std::move(*selfName) : structure_->id),
      secondary_(secondary ? std::make_shared<const SecondaryStructure>(std::move(*secondary)) : nullptr),
      sasa_(sasa ? std::make_shared<const SASA>(std::move(*sasa)) : nullptr) {}

const NeighbourGrid& SelectionEngine::grid() const {
    // The once flag and the grid live in one shared block, so copies of the engine, on whichever
    // thread, wait for and reuse a single build. If the build throws, call_once leaves the flag
    // unset and the next caller tries again. The grid cannot go stale, since the copies also share
    // the same immutable structure.
    std::call_once(grid_->made, [this] { grid_->grid.emplace(gridOver(*structure_, gridCutoff)); });
    return *grid_->grid;
}

// MARK: Tables

const std::unordered_set<std::uint8_t>& SelectionEngine::metals() { return Element::metals(); }

const std::unordered_set<std::string>& SelectionEngine::additives() { return ComponentCodes::additives(); }

const std::unordered_set<std::string>& SelectionEngine::waterIDs() {
    // Filled once, on first use, with owned strings so that a residue's compID can be looked up
    // directly. The match is exact, including case.
    static const std::unordered_set<std::string> ids = [] {
        std::unordered_set<std::string> out;
        for (std::string_view id : ComponentCodes::waters) out.emplace(id);
        return out;
    }();
    return ids;
}

// Keys are lower case and matched whole, so a caller has to lower-case its text before looking it
// up. Articles are spelt out as separate keys: "protein" and "the protein" are both here, but "n
// terminus" without its article is not.
const std::unordered_map<std::string, Entity>& SelectionEngine::targetPhrases() {
    static const std::unordered_map<std::string, Entity> table{
        {"the ligand", Entity::ligand},
        {"ligand", Entity::ligand},
        // The menus' own plural: every ligand the rule finds, as the singular names them.
        {"the ligands", Entity::ligand},
        {"ligands", Entity::ligand},
        {"the protein", Entity::protein},
        {"protein", Entity::protein},
        {"the nucleic acid", Entity::nucleicAcid},
        {"the dna", Entity::nucleicAcid},
        {"the rna", Entity::nucleicAcid},
        {"water", Entity::water},
        {"waters", Entity::water},
        {"the water", Entity::water},
        {"the waters", Entity::water},
        {"the solvent", Entity::water},
        {"solvent", Entity::water},
        {"hydrogens", Entity::hydrogens},
        {"metals", Entity::metals},
        {"the metals", Entity::metals},
        {"the metal", Entity::metals},
        {"metal", Entity::metals},
        {"the ions", Entity::metals},
        {"ions", Entity::metals},
        {"ion", Entity::metals},
        {"the metal ions", Entity::metals},
        {"metal ions", Entity::metals},
        {"the heteroatoms", Entity::heteroatoms},
        {"heteroatoms", Entity::heteroatoms},
        {"the disulfides", Entity::disulfides},
        {"disulfides", Entity::disulfides},
        {"the disulphides", Entity::disulfides},
        {"disulphides", Entity::disulfides},
        {"the n terminus", Entity::nTerminus},
        {"the c terminus", Entity::cTerminus},
        {"sidechains", Entity::sidechains},
        {"backbone", Entity::backbone},
        {"the interface", Entity::interface},
        {"the pocket", Entity::pocket},
        {"the cofactor", Entity::cofactor},
        {"cofactor", Entity::cofactor},
        {"the co-factor", Entity::cofactor},
        {"co-factor", Entity::cofactor},
        {"the cofactors", Entity::cofactor},
        {"cofactors", Entity::cofactor},
        {"the co-factors", Entity::cofactor},
        {"co-factors", Entity::cofactor},
    };
    return table;
}

// Leaves out what baseSet refuses outright, such as maps, the view and the session. Membership
// does not promise an answer: the cofactor, the interface and the pocket can still throw,
// depending on the structure.
const std::unordered_set<Entity>& SelectionEngine::atomBearingTargets() {
    static const std::unordered_set<Entity> entities{
        Entity::protein,    Entity::ligand,    Entity::cofactor,  Entity::water,          Entity::metals,
        Entity::sheets,     Entity::helices,   Entity::loops,     Entity::smallMolecules, Entity::heteroatoms,
        Entity::disulfides, Entity::nTerminus, Entity::cTerminus, Entity::nucleicAcid,    Entity::sidechains,
        Entity::backbone,   Entity::hydrogens, Entity::pocket,    Entity::interface};
    return entities;
}

// MARK: Residue classes

namespace {

// The entity record outranks the residue's name, and the name is the last resort. An amino acid
// that is a non-polymer entity of its own, such as a bound glutamate, is therefore not counted as
// protein, although its compID alone would pass.
bool polymerOfKind(const Structure& s, const Residue& residue, bool (*kindMatches)(PolymerKind),
                   bool (*fallBack)(std::string_view)) {
    const auto entity = s.entities.find(residue.entityID);
    if (entity != s.entities.end()) {
        if (entity->second.type != EntityType::polymer) return false;
        if (entity->second.polymerKind) return kindMatches(*entity->second.polymerKind);
    }
    // Reached when the entity is unknown, or is a polymer with no recorded kind.
    return fallBack(residue.compID);
}

bool isPolypeptide(PolymerKind k) { return k == PolymerKind::polypeptide; }
bool isNucleic(PolymerKind k) { return k.isNucleicAcid(); }

} // namespace

// Judges the residue from its entity and name alone. It has no row to hand, so it cannot apply the
// chain-bond test that polymerRows adds for modified residues.
bool SelectionEngine::isPolymerAminoAcid(const Residue& residue) const {
    return polymerOfKind(*structure_, residue, isPolypeptide, ComponentRef::isAminoAcid);
}

bool SelectionEngine::isPolymerNucleicAcid(const Residue& residue) const {
    return polymerOfKind(*structure_, residue, isNucleic, ComponentRef::isNucleotide);
}

// Selects whole residues, so a test on one residue brings in its complete atom range.
Selection SelectionEngine::residuesWhere(const std::function<bool(const Residue&, std::size_t)>& keep) const {
    const Structure& s = *structure_;
    Selection::Builder out(s.atomCount());
    for (std::size_t row = 0; row < s.residues.size(); ++row) {
        const Residue& r = s.residues[row];
        // Rows without atoms are skipped before keep is called, so a predicate sees only residues
        // that have coordinates to select.
        if (!r.atoms.isEmpty() && keep(r, row)) out.setRange(r.atoms.lower, r.atoms.upper);
    }
    return std::move(out).build();
}

namespace {

// One pass over the atoms; test(atom, row) gets the owning residue row, or -1
// when the atom's residue index addresses no row.
template <typename Test>
Selection atomsWhere(const Structure& s, Test&& test) {
    const std::int64_t n = s.atomCount();
    Selection::Builder out(n);
    const std::int32_t* owner = s.atoms.residueIndex.data();
    const std::int64_t owners = std::int64_t(s.atoms.residueIndex.size());
    const std::int64_t rows = s.residueCount();
    for (std::int64_t i = 0; i < n; ++i) {
        // Three cases end up as -1: an owner column shorter than the atom count, a negative index,
        // and an index past the last residue. Tests that index a per-row table must check row >= 0
        // first.
        const std::int64_t row = i < owners && owner[i] >= 0 && owner[i] < rows ? owner[i] : -1;
        if (test(i, row)) out.set(i);
    }
    return std::move(out).build();
}

// An entry beyond the end of the column reads as 0, so an atom with no recorded element is not
// taken for hydrogen and one with no hetero flag is not taken for a heteroatom.
std::uint8_t columnAt(const Column<std::uint8_t>& c, std::int64_t i) {
    return std::size_t(i) < c.size() ? c[std::size_t(i)] : 0;
}

// The -1 for a missing entry is an id that nameFlag sends to the slot for the empty name.
std::int32_t nameIDAt(const Structure& s, std::int64_t i) {
    return std::size_t(i) < s.atoms.nameID.size() ? s.atoms.nameID[std::size_t(i)] : -1;
}

// One flag per interned atom name; an id outside the table reads as the empty name.
template <typename Test>
std::vector<char> nameFlags(const Structure& s, Test&& test) {
    // Running the test once per distinct name keeps string work out of the atom loop. The extra
    // last slot is for ids with no name: with three names there are four flags, ids 0 to 2 read
    // their own and any other id reads slot 3.
    std::vector<char> flags(s.atomNames.size() + 1);
    for (std::size_t k = 0; k < s.atomNames.size(); ++k) flags[k] = test(s.atomNames[k]);
    flags.back() = test(std::string());
    return flags;
}

bool nameFlag(const std::vector<char>& flags, std::int32_t id) {
    // The +1 keeps the last slot out of reach of ordinary ids: with four flags, id 2 passes (3 <
    // 4) while id 3 falls through to the shared slot.
    return id >= 0 && std::size_t(id) + 1 < flags.size() ? flags[std::size_t(id)] != 0 : flags.back() != 0;
}

} // namespace

// Gives the flags for all rows at once, so that atom passes need only an index. The order of
// evidence is the entity's type, then its polymer kind, then the residue's name, then the bonds of
// the chain.
std::vector<char> SelectionEngine::polymerRows(bool nucleic) const {
    const Structure& s = *structure_;
    std::vector<char> flags(s.residues.size());
    // Residues of one entity come in runs, so its row is looked up once per run.
    const std::string* runEntity = nullptr;
    const StructureEntity* entity = nullptr;
    for (std::size_t row = 0; row < flags.size(); ++row) {
        const Residue& r = s.residues[row];
        // The entity is found again only when the id changes. Runs merely save lookups: if
        // entities alternate from row to row, the result is the same. The saved pointer refers
        // into the structure's own residues, which outlive the loop.
        if (!runEntity || r.entityID != *runEntity) {
            const auto found = s.entities.find(r.entityID);
            entity = found == s.entities.end() ? nullptr : &found->second;
            runEntity = &r.entityID;
        }
        // The flag stays 0 for a residue of a known non-polymer entity, whatever its name is.
        if (entity && entity->type != EntityType::polymer) continue;
        if (entity && entity->polymerKind)
            flags[row] =
                nucleic ? entity->polymerKind->isNucleicAcid() : *entity->polymerKind == PolymerKind::polypeptide;
        else
            flags[row] = nucleic ? ComponentRef::isNucleotide(r.compID) : ComponentRef::isAminoAcid(r.compID);
        // A modified residue bonded into a chain of no recorded kind is of the chain's kind.
        if (!flags[row] && entity && !entity->polymerKind)
            flags[row] = s.chainBond(std::int64_t(row)) ==
                         (nucleic ? Structure::ChainBond::phosphodiester : Structure::ChainBond::peptide);
    }
    return flags;
}

// Only amino acid rows are ruled out by polymerRows(false), so a nucleotide row may stay flagged.
// A flag is therefore only half of the ligand test; isLigandAtom supplies the other half, atom by
// atom.
std::vector<char> SelectionEngine::ligandRows() const {
    const Structure& s = *structure_;
    std::vector<char> flags = polymerRows(false);
    for (std::size_t row = 0; row < flags.size(); ++row) {
        const std::string& id = s.residues[row].compID;
        // Where the entity does not say which residues make the chain (a PDB
        // file's), a modified residue bonded into it is no ligand.
        flags[row] = !flags[row] && !waterIDs().contains(id) && !additives().contains(id) &&
                     !(s.inKindlessPolymer(std::int64_t(row)) && s.inPolymer(std::int64_t(row)));
    }
    return flags;
}

bool SelectionEngine::isLigandAtom(std::int64_t atom) const {
    const Structure& s = *structure_;
    // Metals are taken out per atom rather than per residue, so a haem keeps its organic atoms as
    // ligand while its iron is left to the metals.
    return columnAt(s.atoms.isHetatm, atom) != 0 && !metals().contains(columnAt(s.atoms.elementZ, atom));
}

// The ordered set does two jobs: copies of one component collapse to a single id, and the ids come
// out ascending, which cofactorsPresent and the wording of the refusals build on.
std::set<std::string> SelectionEngine::ligandCompIDs() const {
    const Structure& s = *structure_;
    std::set<std::string> ids;
    const std::vector<char> ligandRow = ligandRows();
    for (std::size_t row = 0; row < ligandRow.size(); ++row) {
        const Residue& r = s.residues[row];
        if (r.atoms.isEmpty() || !ligandRow[row]) continue;
        // The range is clamped to the structure's atoms, so a residue whose recorded range
        // overruns them cannot cause a read past the columns.
        for (std::int64_t i = std::max<std::int64_t>(r.atoms.lower, 0); i < std::min(r.atoms.upper, s.atomCount()); ++i)
            if (isLigandAtom(i)) {
                ids.insert(text::uppercased(r.compID));
                // One ligand atom is enough to name the component.
                break;
            }
    }
    return ids;
}

// MARK: Resolution

Selection SelectionEngine::resolve(const ObjectPhrase& phrase) const {
    // Selections are sized by the atom count, so even an empty one has to be made with n.
    const std::int64_t n = structure_->atomCount();
    switch (phrase.kind()) {
    case ObjectPhrase::Kind::noun: return resolve(*phrase.nounPhrase());
    case ObjectPhrase::Kind::reference:
    case ObjectPhrase::Kind::literal: {
        const std::string lower = text::lowercased(phrase.payload());
        // Names bound by the user or by a pronoun win over any other reading of the same text.
        // Keys are lower case, hence the lookup with the lowered form.
        if (const auto hit = named_.find(lower); hit != named_.end()) return hit->second;
        // "those residues" refers back through its pronoun, which is what binding names.
        if (phrase.kind() == ObjectPhrase::Kind::reference) {
            // This comes after the lookup of the whole phrase, so a selection actually named
            // "those residues" is found first. A single word needs no splitting and goes straight
            // to reference below.
            const std::vector<std::string_view> words = text::splitWords(lower, " ");
            if (words.size() > 1 && pronouns().contains(std::string(words.front())))
                return reference(std::string(words.front()), std::nullopt);
        }
        // The payload is passed on in its original case, so reference can still tell upper from
        // lower.
        return reference(phrase.payload(), std::nullopt);
    }
    case ObjectPhrase::Kind::smiles:
        throw SelectionError::couldNotResolveHere(
            phrase.payload() +
            " is a SMILES string, which names a molecule to load rather than something already in the figure. "
            "`load smiles " +
            phrase.payload() + "` first, then select it by name.");
    case ObjectPhrase::Kind::conjunction: {
        // Depth first, in order, without recursion: conjunctions may nest deeply.
        Selection out(n);
        // The vector is a stack, popped from the back, so parts go in reversed. For A, (B, C), D
        // it holds D, (B, C), A; A is resolved first, then the nested pair is replaced by C, B,
        // giving the order A, B, C, D. The union does not depend on that order, but which part's
        // error is thrown first does.
        std::vector<ObjectPhrase> pending = phrase.parts();
        std::reverse(pending.begin(), pending.end());
        while (!pending.empty()) {
            ObjectPhrase next = std::move(pending.back());
            pending.pop_back();
            if (next.kind() == ObjectPhrase::Kind::conjunction) {
                std::vector<ObjectPhrase> inner = next.parts();
                pending.insert(pending.end(), std::make_move_iterator(inner.rbegin()),
                               std::make_move_iterator(inner.rend()));
                continue;
            }
            out = out.unionWith(resolve(next));
        }
        return out;
    }
    }
    return Selection(n);
}

// The steps run in a fixed order: entity, list, filters, count. The count has to come last,
// because the top 5 of a filtered set differ from the filtered part of the top 5.
Selection SelectionEngine::resolve(const NounPhrase& phrase) const {
    const std::int64_t n = structure_->atomCount();
    Selection current = baseSet(phrase.entity);
    if (!phrase.list.empty()) {
        Selection listed(n);
        // Listed names are alternatives, so they are joined with each other before being
        // intersected with the entity. The entity goes along as a hint for names that could be
        // read in several ways.
        for (const std::string& name : phrase.list) listed = listed.unionWith(reference(name, phrase.entity));
        current = current.intersection(listed);
    }
    // False for atoms, hydrogens and metals, where the noun itself means single atoms; the same
    // value is handed to the filters and to the ranking.
    const bool granular =
        phrase.entity != Entity::atoms && phrase.entity != Entity::hydrogens && phrase.entity != Entity::metals;
    for (const Filter& filter : phrase.filters()) {
        // Each filter is given what the earlier ones left, not the base set. A negated filter is
        // evaluated in the same way and then taken away.
        const Selection r = apply(filter, current, granular, phrase.entity);
        current = filter.negated ? current.subtracting(r) : current.intersection(r);
    }
    // A count with no number, or one below 1, leaves the selection whole.
    if (phrase.count && phrase.count->number && *phrase.count->number >= 1) {
        const std::int64_t take = *phrase.count->number;
        // The ranking property comes from the caller, not from the phrase. Without it there is no
        // order to take the first few by, so this refuses rather than picking arbitrary residues.
        if (!rankingProperty)
            throw SelectionError::needsResolver(phrase.count->superlative.value_or("the top") + " " +
                                                numbers::integer(take));
        current = ranked(current, take, *rankingProperty, granular);
    }
    return current;
}

// The live phrase is tried first and the record is read only after it fails. If the record gives
// nothing either, the first error is thrown on, so the user reads about the phrase and not about
// the record.
Selection SelectionEngine::resolve(const ObjectPhrase& phrase, const std::optional<std::string>& record) const {
    try {
        return resolve(phrase);
    } catch (const Error&) {
        if (!record || record->empty()) throw;
        const FrozenRanges replayed = fromFrozenRanges(*record);
        // A partial replay is accepted: if "A/45-60" matches and "B/12" does not, the result is
        // the first range, and the missing piece is not reported from here.
        if (!replayed.selection.isEmpty()) return replayed.selection;

        // A cofactor record ("HEM (Heme, PDBe cofactor list)") names its component.
        std::unordered_set<std::string> ids;
        // In the example only "HEM" survives: "Heme", "PDBe", "cofactor" and "list" contain
        // lower-case letters. Requiring at least one letter keeps a bare number such as "45" from
        // being taken for a component id.
        for (std::string_view piece : text::splitWords(*record, " ,()=\n")) {
            const std::u32string chars = text::decode(piece);
            if (chars.size() < 2 || chars.size() > 5) continue;
            bool allowed = true, letter = false;
            for (char32_t c : chars) {
                allowed = allowed && (text::isUppercaseLetter(c) || text::hasNumericValue(c));
                letter = letter || text::isUppercaseLetter(c);
            }
            if (allowed && letter) ids.insert(std::string(piece));
        }
        if (!ids.empty()) {
            const Selection named =
                residuesWhere([&](const Residue& r, std::size_t) { return ids.contains(r.compID); });
            if (!named.isEmpty()) return named;
        }
        throw;
    }
}

// Reads the record piece by piece and collects what fails instead of throwing, so one bad piece
// does not lose the others. In "A/45-60, B/12" the space after the comma goes in the trim.
SelectionEngine::FrozenRanges SelectionEngine::fromFrozenRanges(std::string_view record) const {
    const Structure& s = *structure_;
    FrozenRanges out{Selection(s.atomCount()), {}};
    for (std::string_view raw : text::splitWords(record, ",")) {
        const std::string piece = text::trimmed(raw);
        if (piece.empty()) continue;
        const std::size_t slash = piece.find('/');
        // Both sides of the slash must be present: "A", "/12" and "A/" are all reported as
        // missing.
        if (slash == std::string::npos || slash == 0 || slash + 1 == piece.size()) {
            out.missing.push_back(piece);
            continue;
        }
        const std::string chain = piece.substr(0, slash);
        // As residueRanges writes them, negative numbers included.
        const auto bounds = residueBounds(std::string_view(piece).substr(slash + 1));
        // A reversed range such as "A/60-45" is reported, not swapped.
        if (!bounds || bounds->second < bounds->first) {
            out.missing.push_back(piece);
            continue;
        }
        // Named, not bound: clang cannot capture structured bindings in a lambda.
        const std::int64_t low = bounds->first, high = bounds->second;
        // Both ends are inclusive. Only the author's number and chain id are compared, so residues
        // that share a number in that chain are selected together, and a residue with no author
        // number cannot match.
        const Selection matched = residuesWhere([&](const Residue& r, std::size_t) {
            if (!r.authSeqID || *r.authSeqID < low || *r.authSeqID > high) return false;
            return r.chainIndex >= 0 && std::size_t(r.chainIndex) < s.chains.size() &&
                   s.chains[std::size_t(r.chainIndex)].authAsymID == chain;
        });
        if (matched.isEmpty())
            out.missing.push_back(piece);
        else
            out.selection = out.selection.unionWith(matched);
    }
    return out;
}

// MARK: Base sets

Selection SelectionEngine::baseSet(Entity entity) const {
    // Turns an entity into atoms, or throws. The cases that depend on what the structure contains,
    // such as the cofactor or the pocket, are passed to their own functions because they may
    // refuse as well.
    const Structure& s = *structure_;
    const std::int64_t n = s.atomCount();
    // Always throws. The Selection return type exists so that a case can write "return
    // refuseNotAtoms(...)" and the switch stays well formed.
    const auto refuseNotAtoms = [](std::string subject, std::string because) -> Selection {
        throw SelectionError::notAnAtomSelection(std::move(subject), std::move(because));
    };
    switch (entity) {
    case Entity::atoms:
    case Entity::residues:
    case Entity::chains:
    case Entity::models: return Selection::all(n);
    case Entity::sidechains:
    case Entity::backbone: {
        // The two nouns are complements within the protein: an atom goes to the side chains when
        // its name is not a backbone name. Atoms of other molecules belong to neither, whatever
        // they are called.
        const bool wantBackbone = entity == Entity::backbone;
        const std::vector<char> protein = polymerRows(false);
        const std::vector<char> backbone =
            nameFlags(s, [](const std::string& name) { return ResidueChemistry::backboneAtoms().contains(name); });
        return atomsWhere(s, [&](std::int64_t i, std::int64_t row) {
            return row >= 0 && protein[std::size_t(row)] && nameFlag(backbone, nameIDAt(s, i)) == wantBackbone;
        });
    }
    case Entity::protein: {
        const std::vector<char> protein = polymerRows(false);
        return residuesWhere([&](const Residue&, std::size_t row) { return protein[row] != 0; });
    }
    case Entity::ligand: {
        // Residue flags and the atom test are both needed: the first drops water, additives and
        // protein, the second drops metals and atoms not marked as hetero.
        const std::vector<char> ligandResidue = ligandRows();
        return atomsWhere(s, [&](std::int64_t i, std::int64_t row) {
            return row >= 0 && ligandResidue[std::size_t(row)] && isLigandAtom(i);
        });
    }
    case Entity::water:
        return residuesWhere([](const Residue& r, std::size_t) { return waterIDs().contains(r.compID); });
    case Entity::hydrogens:
        return atomsWhere(s, [&](std::int64_t i, std::int64_t) { return columnAt(s.atoms.elementZ, i) == 1; });
    case Entity::metals:
        return atomsWhere(
            s, [&](std::int64_t i, std::int64_t) { return metals().contains(columnAt(s.atoms.elementZ, i)); });
    case Entity::heteroatoms:
        return atomsWhere(s, [&](std::int64_t i, std::int64_t) { return columnAt(s.atoms.isHetatm, i) != 0; });
    case Entity::smallMolecules: {
        // Metals and additives count here; only polymer amino acids and water do not.
        std::vector<char> small = polymerRows(false);
        for (std::size_t row = 0; row < small.size(); ++row)
            small[row] = !small[row] && !waterIDs().contains(s.residues[row].compID);
        return atomsWhere(s, [&](std::int64_t i, std::int64_t row) {
            return row >= 0 && small[std::size_t(row)] && columnAt(s.atoms.isHetatm, i) != 0;
        });
    }
    case Entity::cofactor: return cofactorSet();
    case Entity::nucleicAcid: {
        const std::vector<char> nucleic = polymerRows(true);
        return residuesWhere([&](const Residue&, std::size_t row) { return nucleic[row] != 0; });
    }
    case Entity::helices:
    case Entity::sheets:
    case Entity::loops: {
        std::vector<SecondaryStructureKind> computed;
        if (!secondary_) computed = DSSP::assign(s).codes;
        // Bound as a reference so that a supplied assignment is not copied; computed is declared
        // outside the condition because codes may refer to it until the pass ends. Without a
        // supplied assignment, each such request runs DSSP again.
        const std::vector<SecondaryStructureKind>& codes = secondary_ ? secondary_->codes : computed;
        const std::vector<char> protein = polymerRows(false);
        return residuesWhere([&](const Residue&, std::size_t row) {
            // Checked before the code is read, since the coil used for a missing entry would
            // otherwise make ligands and water count as loops.
            if (!protein[row]) return false;
            const SecondaryStructureKind code =
                row < codes.size() ? codes[row] : SecondaryStructureKind(SecondaryStructureKind::coil);
            if (entity == Entity::helices) return code.isHelix();
            if (entity == Entity::sheets) return code.isSheet();
            return code.isLoop();
        });
    }
    case Entity::interface: return interfaceSet();
    case Entity::pocket: return pocketSet();
    case Entity::symmetryMates: {
        std::int64_t mates = 0;
        try {
            // One entry of the list is not counted as a mate, and the floor at 0 covers an empty
            // list. The number only feeds the message, so a failed expansion must not replace the
            // refusal; the refusal itself is thrown after the try block, where this catch cannot
            // swallow it.
            mates = std::max<std::int64_t>(std::int64_t(SymmetryExpander::mates(s, 5, 1).size()) - 1, 0);
        } catch (const std::exception&) {
            // No expansion counts as no mates.
        }
        return refuseNotAtoms(
            "the symmetry mates",
            "they are copies of this structure placed by the crystal's own operators — " + numbers::integer(mates) +
                " of them within 5 Å — and a copy is a transform rather than atoms of its own. `show the symmetry "
                "mates` draws them; to select atoms NEAR one, say what you want of this copy, because that is where "
                "the atoms are.");
    }
    case Entity::disulfides: return disulfideSet();
    case Entity::nTerminus: return terminusSet(true);
    case Entity::cTerminus: return terminusSet(false);
    case Entity::both:
        // More than one name is needed among the peers; the answer then covers this structure's
        // atoms only, as a selection addresses a single structure.
        if (peers_ && peers_->names().size() > 1) return Selection::all(n);
        throw SelectionError::unsupportedEntity(std::string(entity.canonical()));
    case Entity::map:
    case Entity::differenceMap:
        return refuseNotAtoms(
            std::string(entity.canonical()),
            "it is a volume, drawn by the volume renderer. Select the atoms you want it carved around "
            "instead.");
    case Entity::ramachandran:
        return refuseNotAtoms("the ramachandran",
                              "it is a plot of φ and ψ, drawn as an overlay. `show the ramachandran` turns it on; "
                              "clicking a point writes the `select` line for that residue.");
    case Entity::unitCell:
        return refuseNotAtoms(
            "the unit cell", "it is the crystal's cell, drawn as twelve edges from a, b, c, α, β and γ. `show the unit "
                             "cell` turns it on; `show the symmetry mates` places the copies inside it.");
    case Entity::view:
        return refuseNotAtoms("the view",
                              "it is the camera. `turn the view 90 degrees about y` and `save the view as <name>` move "
                              "and name it; `look at <noun>` points it at something.");
    case Entity::session:
        return refuseNotAtoms("the session",
                              "it is everything you have done, which is the script. `save the session as <name>` "
                              "writes it to a file; opening that file brings it back.");
    case Entity::background:
        return refuseNotAtoms("the background",
                              "it is the figure's ground, not part of the molecule. `colour the background in white` "
                              "sets it.");
    case Entity::structures:
    case Entity::predictions:
    case Entity::frames:
    case Entity::seeds:
    case Entity::classes: throw SelectionError::unsupportedEntity(std::string(entity.canonical()));
    }
    throw SelectionError::unsupportedEntity(std::string(entity.canonical()));
}

std::vector<std::pair<std::string, std::string>> SelectionEngine::cofactorsPresent() const {
    std::vector<std::pair<std::string, std::string>> found;
    // Ligand components whose id has no cofactor class are dropped, and the rest keep the
    // ascending order of the ids.
    for (const std::string& id : ligandCompIDs()) // already ascending
        if (auto cls = Cofactors::cofactorClass(id)) found.emplace_back(id, *cls);
    return found;
}

// Answers only when exactly one cofactor component is present. Several copies of it still count as
// one, because the ids are distinct, and all are left to reference to find by that id.
Selection SelectionEngine::cofactorSet() const {
    const auto present = cofactorsPresent();
    if (present.size() == 1) return reference(present.front().first, std::nullopt);
    if (present.size() > 1) {
        std::vector<std::string> items;
        for (const auto& [id, cls] : present) items.push_back(id + " (" + cls + ")");
        throw SelectionError::couldNotResolveHere("the cofactor — this structure has " +
                                                  numbers::integer(std::int64_t(present.size())) + ": " +
                                                  text::join(items, ", ") + ". Say which one");
    }
    const std::set<std::string> ligands = ligandCompIDs();
    if (ligands.empty())
        throw SelectionError::couldNotResolveHere("the cofactor — this structure has no non-polymer component at all");
    // ATP is the component a user is most likely to expect here, so the message explains its
    // absence when the structure holds it or a similar nucleotide.
    const bool nucleotide = std::any_of(ligands.begin(), ligands.end(),
                                        [](const std::string& id) { return cofactorNucleotides().contains(id); });
    throw SelectionError::couldNotResolveHere(
        "the cofactor — none of " + text::join({ligands.begin(), ligands.end()}, ", ") + " is on PDBe's cofactor list" +
        (nucleotide ? ", which treats ATP and the other nucleotides as substrates rather than cofactors" : "") +
        ". Name the component instead");
}

// A residue is at the interface when it loses more than 1 Å² of accessible surface between its
// chain alone and the whole structure. A residue with 80 Å² alone and 60 Å² in the whole loses 20
// and is in; one going from 40.5 to 40 loses 0.5 and is out.
Selection SelectionEngine::interfaceSet() const {
    const Structure& s = *structure_;
    std::set<std::string> chainIDs;
    // Chains are counted by author id, so several chain records sharing one id are a single chain
    // here, both for the check below and for the surface computed alone.
    for (const Chain& c : s.chains) chainIDs.insert(c.authAsymID);
    if (chainIDs.size() < 2)
        throw SelectionError::unsupportedEntity("the interface — this structure has only one chain");

    const auto chainOf = [&](const Residue& r) -> const std::string* {
        return r.chainIndex >= 0 && std::size_t(r.chainIndex) < s.chains.size()
                   ? &s.chains[std::size_t(r.chainIndex)].authAsymID
                   : nullptr;
    };
    std::optional<SASA> computed;
    // A supplied surface is used as it is and compared with surfaces computed per chain below, so
    // the arguments of the two calls must stay alike; otherwise the difference would measure the
    // settings, not the contact. The optional keeps a computed result alive for the reference.
    const SASA& whole = sasa_ ? *sasa_ : *(computed = ShrakeRupley::compute(s, 256, 1.4f, false, std::nullopt));
    Selection out(s.atomCount());
    for (const std::string& id : chainIDs) {
        const Selection chain = residuesWhere([&](const Residue& r, std::size_t) {
            const std::string* c = chainOf(r);
            return c && *c == id;
        });
        // Runs once per distinct chain id, which makes this the costly step on structures with
        // many chains.
        const SASA alone = ShrakeRupley::compute(s, 256, 1.4f, false, chain);
        const Selection lost = residuesWhere([&](const Residue& r, std::size_t row) {
            const std::string* c = chainOf(r);
            if (!c || *c != id) return false;
            // A row missing from either table has no difference to measure and is left out.
            if (row >= alone.perResidue.size() || row >= whole.perResidue.size()) return false;
            return alone.perResidue[row] - whole.perResidue[row] > 1.f;
        });
        out = out.unionWith(lost);
    }
    return out;
}

// Needs one kind of ligand to know which site is meant. Two copies of the same component still
// pass, and the pocket then surrounds both.
Selection SelectionEngine::pocketSet() const {
    const Selection lig = baseSet(Entity::ligand);
    if (lig.isEmpty())
        throw SelectionError::couldNotResolveHere(
            "nothing is bound in this structure, so there is no site to line. An empty pocket needs cavity detection, "
            "which QUIB does not do: that is a question about a shape rather than about atoms.");
    const std::set<std::string> ids = ligandCompIDs();
    if (ids.size() <= 1) {
        const Selection shell = withinDistance(lig, pocketShell(), true);
        // The intersection with protein removes the ligand itself, water and other molecules that
        // also lie within the shell.
        const Selection pocket = baseSet(Entity::protein).intersection(shell);
        if (pocket.isEmpty())
            throw SelectionError::couldNotResolveHere(
                "what is bound here has no protein residue within 5 Å of it, so there is no site around it");
        return pocket;
    }
    throw SelectionError::couldNotResolveHere("this structure has " + numbers::integer(std::int64_t(ids.size())) +
                                              " things bound: " + text::join({ids.begin(), ids.end()}, ", ") +
                                              ". Say which site you mean: `select residues within 5 Å of " +
                                              *ids.begin() + "`.");
}

// Finds bridges by geometry alone: two cysteine SG sulphurs within 2.5 Å of each other, so a
// typical bond of about 2.05 Å qualifies. Both residues are then selected whole.
Selection SelectionEngine::disulfideSet() const {
    const Structure& s = *structure_;
    const std::int64_t n = s.atomCount();
    // The atom name is compared in upper case, whereas the component id below must be exactly
    // "CYS".
    const std::vector<char> gammaName =
        nameFlags(s, [](const std::string& name) { return text::uppercased(name) == "SG"; });
    const Selection gammaSulphurs = atomsWhere(s, [&](std::int64_t i, std::int64_t row) {
        return row >= 0 && s.residues[std::size_t(row)].compID == "CYS" && columnAt(s.atoms.elementZ, i) == 16 &&
               nameFlag(gammaName, nameIDAt(s, i));
    });
    // The grid compares squared distances with 2.5², so 2.5 Å itself bonds.
    Selection bonded(n);
    for (std::int64_t a : gammaSulphurs.atomIndices()) {
        grid().forEachNeighbour(s.atoms.x[std::size_t(a)], s.atoms.y[std::size_t(a)], s.atoms.z[std::size_t(a)], 2.5f,
                               [&](std::int32_t b) {
                                   // The grid holds all atoms, including the one asked about, so
                                   // both checks are needed: one drops the atom itself, the other
                                   // its neighbours that are not candidate sulphurs. A pair is met
                                   // from both sides, and inserting it twice changes nothing.
                                   if (b != a && gammaSulphurs.contains(b)) {
                                       bonded.insert(a);
                                       bonded.insert(b);
                                   }
                               });
    }
    return SelectionOps::expandedToResidues(s, bonded);
}

Selection SelectionEngine::terminusSet(bool nTerminal) const {
    const Structure& s = *structure_;
    // Per chain index: the residue row with the smallest (or largest) author number, first met on ties.
    std::map<std::int64_t, std::pair<std::int64_t, std::size_t>> ends;
    const std::vector<char> protein = polymerRows(false);
    for (std::size_t row = 0; row < s.residues.size(); ++row) {
        const Residue& r = s.residues[row];
        // Only observed protein residues with an author number compete, so the terminus is the
        // last one actually modelled, not the end of the deposited sequence, and a water numbered
        // 900 cannot become the C terminus.
        if (!r.isObserved || !r.authSeqID || !protein[row]) continue;
        // try_emplace leaves an existing entry alone, and the strict comparison then replaces it
        // only for a better number. With numbers 5, 3, 3 in one chain, the N terminus moves from 5
        // to the first 3 and stays there.
        const auto [it, inserted] = ends.try_emplace(r.chainIndex, *r.authSeqID, row);
        if (!inserted && (nTerminal ? *r.authSeqID < it->second.first : *r.authSeqID > it->second.first))
            it->second = {*r.authSeqID, row};
    }
    Selection::Builder out(s.atomCount());
    // A chain with no qualifying residue has no entry, so the result can be empty; nothing is
    // thrown for that.
    for (const auto& [chain, end] : ends) {
        const IndexRange atoms = s.residues[end.second].atoms;
        out.setRange(atoms.lower, atoms.upper);
    }
    return std::move(out).build();
}

} // namespace quib
