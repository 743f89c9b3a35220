/*
 * Answers descriptive words such as "charged" or "buried", keeps the top-ranked residues of a
 * selection, and converts between atom sets, residue numbers and short tokens. Flags look at the
 * whole structure and ignore the selection passed in, while ranking only ever narrows the one it
 * is given. Ranking adds atom values up by residue row, pools rows by residue identity, sorts,
 * then walks the selection again to mark the atoms it keeps. The small readers at the end serve
 * the filter dispatch and the symmetry contact search.
 */
#include "QUIBData/Selection/SelectionEngine.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"
#include "QUIBData/Model/ResidueChemistry.hpp"

namespace quib {

namespace {

// Whether any atom lo..<hi is selected, a word at a time.
bool anySelected(const Selection& selection, std::int64_t lo, std::int64_t hi) {
    // The range is clamped to the selection's universe first, so the word index below stays inside
    // the vector. An empty range gives false.
    lo = std::max<std::int64_t>(lo, 0);
    hi = std::min(hi, selection.universe());
    const std::vector<std::uint64_t>& words = selection.words();
    while (lo < hi) {
        const std::size_t k = std::size_t(lo >> 6);
        // Each turn handles the part of the range inside one 64-bit word. For lo 70 and hi 75, k
        // is 1, end is 75 and the width is 5, so the mask is five ones shifted up by 6, covering
        // bits 6 to 10.
        const std::int64_t end = std::min<std::int64_t>(hi, std::int64_t(k + 1) * 64);
        const std::uint64_t width = std::uint64_t(end - lo);
        // A full word needs its own case because shifting a 64-bit value by 64 is undefined. That
        // width occurs only when lo is a multiple of 64, so the second shift is then 0.
        const std::uint64_t mask = (width == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << width) - 1) << (lo & 63);
        if (words[k] & mask) return true;
        lo = end;
    }
    return false;
}

// An invalid chain index gives an empty name. It is static because the function returns a
// reference, which would dangle if it pointed to a local.
const std::string& chainIDOf(const Structure& s, const Residue& r) {
    static const std::string none;
    const bool valid = r.chainIndex >= 0 && std::size_t(r.chainIndex) < s.chains.size();
    return valid ? s.chains[std::size_t(r.chainIndex)].authAsymID : none;
}

// Names a residue the same way in every model of an ensemble.
struct ResidueID {
    std::string chain;
    std::optional<std::int64_t> seq;
    std::optional<std::string> ins;
    // All three parts must match, so 52 and 52A are different residues, and a residue without a
    // number is not the same as residue 0.
    friend bool operator==(const ResidueID&, const ResidueID&) = default;
};

// Agrees with the defaulted equality: equal ids hash alike because the same three parts go in. The
// constants just stand for an absent part, and a clash with a real value costs only an extra
// comparison.
struct ResidueIDHash {
    std::size_t operator()(const ResidueID& id) const noexcept {
        std::size_t h = std::hash<std::string>()(id.chain);
        h = h * 31 + (id.seq ? std::hash<std::int64_t>()(*id.seq) : 0x9e37);
        h = h * 31 + (id.ins ? std::hash<std::string>()(*id.ins) : 0x79b9);
        return h;
    }
};

// Rounds to the nearest float; beyond the float range gives infinity rather than undefined behaviour.
float asFloat(double v) {
    // Infinity and NaN are passed on rather than refused; the thatMoved branch of apply rejects a
    // threshold that is not finite.
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    if (v > double(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
    if (v < -double(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
    return float(v);
}

} // namespace

// MARK: Flags

Selection SelectionEngine::flag(const std::string& word, const Selection&, bool granular) const {
    // Words are matched exactly, without changing case. Only the contact words heed the granular
    // flag; the others judge whole residues anyway.
    const Structure& s = *structure_;
    // Chemistry is decided by component name alone, so a residue whose name is not in the set does
    // not match, whatever atoms it has.
    const auto byResidueName = [&](const ResidueChemistry::NameSet& names) {
        return residuesWhere([&](const Residue& r, std::size_t) { return names.contains(r.compID); });
    };

    if (word == "hydrophobic" || word == "nonpolar" || word == "non-polar" || word == "apolar")
        return byResidueName(ResidueChemistry::hydrophobic());
    if (word == "charged") return byResidueName(ResidueChemistry::charged());
    if (word == "polar") return byResidueName(ResidueChemistry::polar());
    if (word == "aromatic") return byResidueName(ResidueChemistry::aromatic());
    if (word == "acidic" || word == "negative" || word == "negatively charged")
        return byResidueName(ResidueChemistry::negative());
    if (word == "basic" || word == "positive" || word == "positively charged")
        return byResidueName(ResidueChemistry::positive());
    if (word == "aliphatic") return byResidueName(ResidueChemistry::aliphatic());
    if (word == "small") return byResidueName(ResidueChemistry::small());
    if (word == "tiny") return byResidueName(ResidueChemistry::tiny());
    if (word == "neutral") return byResidueName(ResidueChemistry::neutral());
    if (word == "sulfur-containing" || word == "sulphur-containing")
        return byResidueName(ResidueChemistry::sulfurContaining());

    // "Exposed" and "surface" mean the same; only "buried" flips the test below.
    if (word == "buried" || word == "exposed" || word == "surface") {
        std::optional<SASA> computed;
        const SASA& areas = sasa_ ? *sasa_ : *(computed = ShrakeRupley::compute(s, 256, 1.4f, false, std::nullopt));
        const bool buried = word == "buried";
        return residuesWhere([&](const Residue&, std::size_t row) {
            // A residue without a relative area is neither buried nor exposed.
            if (row >= areas.relative.size() || !areas.relative[row] || std::isnan(*areas.relative[row])) return false;
            // Comparing the test with the wanted side serves both words: at 0.10 the left side is
            // true, so the residue matches "buried" and not "exposed". Exactly 0.25 counts as
            // exposed.
            return (*areas.relative[row] < 0.25f) == buried;
        });
    }

    if (word == "well supported by density" || word == "not well supported by density") {
        // Without density results the question has no answer, which must not look like an empty
        // match.
        if (!densitySupport) throw SelectionError::needsDensityMap(word);
        enum : char { noVerdict, supported, unsupported };
        // Three states are needed because "not well supported" is not the complement of "well
        // supported": a residue with no entry, or an unreliable one, matches neither phrase.
        std::vector<char> verdict(s.residues.size(), noVerdict);
        for (const ResidueDensitySupport& entry : *densitySupport) {
            // Entries that point outside the residue list are passed over, since the index is used
            // to write into verdict.
            if (entry.residueIndex < 0 || entry.residueIndex >= s.residueCount()) continue;
            // A score equal to the threshold counts as supported. If a residue has several
            // entries, the last one decides.
            verdict[std::size_t(entry.residueIndex)] = !entry.isReliable ? noVerdict
                                                       : entry.rscc >= densityCriteria.wellSupportedThreshold
                                                           ? supported
                                                           : unsupported;
        }
        const char wanted = word == "well supported by density" ? supported : unsupported;
        return residuesWhere([&](const Residue&, std::size_t row) { return verdict[row] == wanted; });
    }

    if (word == "a crystal contact" || word == "at a crystal contact" || word == "a biological interface" ||
        word == "at a biological interface") {
        if (!s.crystalCell()) throw SelectionError::needsCrystalSymmetry(word, "this file states no unit cell");
        if (!s.spaceGroupName) throw SelectionError::needsCrystalSymmetry(word, "this file states no space group");
        const NeighbourContacts contacts = neighbourContacts();
        // Only one side is returned here, whereas a touching filter that names symmetry mates
        // merges both.
        const Selection& side = word.find("biological") != std::string::npos ? contacts.biological : contacts.crystal;
        return granular ? SelectionOps::expandedToResidues(s, side) : side;
    }

    throw SelectionError::unsupportedFilter(word);
}

// MARK: Ranking

Selection SelectionEngine::ranked(const Selection& selection, std::int64_t take, const std::string& by, bool) const {
    // Keeps the selected atoms of the residues with the highest mean value. The unnamed last
    // parameter has no effect.
    const Structure& s = *structure_;
    const std::int64_t n = s.atomCount();
    const std::string property = text::lowercased(by);

    // Holds values that are computed here, while values may instead point straight into the
    // structure's own arrays.
    std::vector<float> owned;
    const float* values = nullptr;
    std::size_t valueCount = 0;
    if (property == "b-factor" || property == "bfactor" || property == "b factor" || property == "plddt") {
        values = s.atoms.bFactor.data();
        valueCount = s.atoms.bFactor.size();
    } else if (property == "occupancy") {
        values = s.atoms.occupancy.data();
        valueCount = s.atoms.occupancy.size();
    } else if (property == "sasa" || property == "accessibility") {
        owned = ShrakeRupley::compute(s, 256, 1.4f, false, std::nullopt).perAtom;
    } else if (property == "rmsf") {
        // A fluctuation compares positions between models, so a file with too few of them gets an
        // error instead of a ranking.
        const std::optional<RMSF::Result> fluctuation = RMSF::perResidue(s);
        if (!fluctuation)
            throw SelectionError::resultInAnotherStructure("by RMSF: this file has " +
                                                           numbers::integer(std::int64_t(s.modelNumbers.size())) +
                                                           " model(s), and a fluctuation needs at least two");
        owned.assign(std::size_t(std::max<std::int64_t>(n, 0)), 0.f);
        for (std::int64_t i = 0; i < n && std::size_t(i) < s.atoms.residueIndex.size(); ++i) {
            const std::int32_t row = s.atoms.residueIndex[std::size_t(i)];
            const auto& perResidue = fluctuation->perResidue;
            // Each atom receives its residue's value, so the pooling below works as it does for
            // true per-atom properties. Atoms without a value keep 0, which is finite and so still
            // counts in the mean.
            if (row >= 0 && std::size_t(row) < perResidue.size() && perResidue[std::size_t(row)])
                owned[std::size_t(i)] = *perResidue[std::size_t(row)];
        }
    } else {
        throw SelectionError::needsResolver(by);
    }
    // The pointer is taken only after owned has its final contents, since assigning to the vector
    // may move its storage. An empty source array may also come through here with a null pointer;
    // owned is then empty too and the count stays 0.
    if (!values) {
        values = owned.data();
        valueCount = owned.size();
    }

    // Per residue row, then pooled by residue identity so an ensemble's copies rank as one.
    const std::size_t rows = s.residues.size();
    std::vector<float> sums(rows, 0.f);
    std::vector<std::int64_t> counts(rows, 0);
    const std::vector<std::uint64_t>& words = selection.words();
    const std::size_t owners = s.atoms.residueIndex.size();
    for (std::size_t k = 0; k < words.size(); ++k) {
        for (std::uint64_t w = words[k]; w != 0; w &= w - 1) {
            const std::size_t atom = k * 64 + std::size_t(std::countr_zero(w));
            if (atom >= valueCount || atom >= owners) continue;
            const std::int32_t row = s.atoms.residueIndex[atom];
            // One infinite or NaN value would spoil the whole residue's mean, so such atoms are
            // left out of both the sum and the count.
            if (row < 0 || std::size_t(row) >= rows || !std::isfinite(values[atom])) continue;
            sums[std::size_t(row)] += values[atom];
            ++counts[std::size_t(row)];
        }
    }

    // The mean is valid only once every row has been pooled; until then only sum and count are
    // meaningful.
    struct Entry {
        ResidueID id;
        float sum = 0;
        std::int64_t count = 0;
        float mean = 0;
    };
    std::vector<Entry> entries;
    // Maps an identity to an index into entries; an index stays valid when that vector grows,
    // where a pointer would not.
    std::unordered_map<ResidueID, std::size_t, ResidueIDHash> slot;
    std::vector<std::int64_t> entryOfRow(rows, -1);
    for (std::size_t row = 0; row < rows; ++row) {
        if (counts[row] == 0) continue;
        const Residue& r = s.residues[row];
        ResidueID id{chainIDOf(s, r), r.authSeqID, r.insCode};
        // The map copies the id because it is passed as an lvalue, so moving it into the new entry
        // on the next line does no harm to the key.
        const auto [it, inserted] = slot.try_emplace(id, entries.size());
        if (inserted) entries.push_back(Entry{std::move(id), 0, 0, 0});
        // Sums and counts are pooled rather than means, so each atom weighs the same. Copies with
        // a sum of 60 over 3 atoms and 20 over 2 give 80 / 5 = 16, not the 15 that averaging 20
        // and 10 would give.
        entries[it->second].sum += sums[row];
        entries[it->second].count += counts[row];
        entryOfRow[row] = std::int64_t(it->second);
    }
    // The count is at least 1, because rows without a counted atom created no entry.
    for (Entry& e : entries) e.mean = e.sum / float(e.count);

    std::vector<std::size_t> order(entries.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Highest first, then by author number; first met among full ties, so the answer is repeatable.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (entries[a].mean != entries[b].mean) return entries[a].mean > entries[b].mean;
        // A residue without an author number sorts as 0 here.
        return entries[a].id.seq.value_or(0) < entries[b].id.seq.value_or(0);
    });
    std::vector<char> kept(entries.size(), 0);
    // A take of zero or less keeps nothing, and one larger than the number of entries keeps them
    // all.
    for (std::size_t k = 0; k < order.size() && std::int64_t(k) < take; ++k) kept[order[k]] = 1;

    Selection::Builder out(n);
    for (std::size_t k = 0; k < words.size(); ++k) {
        for (std::uint64_t bits = words[k]; bits != 0; bits &= bits - 1) {
            const std::size_t atom = k * 64 + std::size_t(std::countr_zero(bits));
            // Unlike the first pass, this does not ask for a value: an atom without one stays if
            // its residue is kept. Only selected atoms are visited, so a selection of alpha
            // carbons returns alpha carbons, not whole residues.
            if (atom >= std::size_t(n) || atom >= owners) continue;
            const std::int32_t row = s.atoms.residueIndex[atom];
            if (row < 0 || std::size_t(row) >= rows) continue;
            const std::int64_t e = entryOfRow[std::size_t(row)];
            // A row with no finite value of its own shares the verdict of its identity's entry.
            std::int64_t entry = e;
            if (entry < 0) {
                const Residue& r = s.residues[std::size_t(row)];
                // Uses find, so the lookup adds no entry. An identity without a finite value in
                // any row has no rank, and its atoms are dropped.
                const auto it = slot.find(ResidueID{chainIDOf(s, r), r.authSeqID, r.insCode});
                entry = it == slot.end() ? -1 : std::int64_t(it->second);
            }
            if (entry >= 0 && kept[std::size_t(entry)]) out.set(std::int64_t(atom));
        }
    }
    return std::move(out).build();
}

// MARK: Residue ranges

std::string SelectionEngine::residueRanges(const Selection& of, const Structure& in) {
    // Keyed by chain name in a sorted map, so the text does not depend on the order of chains in
    // the file.
    std::map<std::string, std::vector<std::int64_t>> byChain;
    for (const Residue& r : in.residues) {
        // One selected atom is enough for the residue to be listed.
        if (r.atoms.isEmpty() || !anySelected(of, r.atoms.lower, r.atoms.upper)) continue;
        // The label number stands in when there is no author number; a residue with neither cannot
        // be written and is left out.
        const std::optional<std::int64_t> number = r.authSeqID ? r.authSeqID : r.labelSeqID;
        if (!number) continue;
        byChain[chainIDOf(in, r)].push_back(*number);
    }
    std::vector<std::string> runs;
    for (auto& entry : byChain) {
        // Named, not bound: clang cannot capture structured bindings in a lambda.
        const std::string& chain = entry.first;
        std::vector<std::int64_t>& seqs = entry.second;
        // Runs are found by comparing neighbours, so the numbers must be ascending whatever order
        // the file lists them in. Repeats are kept: 10, 11, 11, 12 in chain A becomes "A/10-11,
        // A/11-12".
        std::sort(seqs.begin(), seqs.end());
        std::size_t start = 0;
        // Writes the run from start up to but not including end; a single residue gets no dash, as
        // in "A/15".
        const auto flush = [&](std::size_t end) {
            std::string run = chain;
            run += '/';
            run += numbers::integer(seqs[start]);
            if (end - start > 1) {
                run += '-';
                run += numbers::integer(seqs[end - 1]);
            }
            runs.push_back(std::move(run));
        };
        for (std::size_t k = 1; k < seqs.size(); ++k) {
            // A repeat (insertion codes) breaks a run as a gap does; a run ends at INT64_MAX.
            if (!numbers::consecutive(seqs[k - 1], seqs[k])) {
                flush(k);
                start = k;
            }
        }
        // The last run has no gap after it to trigger a flush. The list is never empty here,
        // because a chain is added to the map only along with a number.
        flush(seqs.size());
    }
    return text::join(runs, ", ");
}

// MARK: Residue tokens

std::optional<std::pair<std::vector<std::string>, std::int64_t>>
SelectionEngine::oneLetterCodesAndNumber(std::string_view token) {
    // Reads tokens like "K48" as the component names that share the letter, with LYS among them,
    // plus the number 48. Anything else gives nothing.
    if (token.empty()) return std::nullopt;
    // The width is in bytes, so a letter of several bytes is stepped over whole. A lone letter
    // with nothing after it is refused.
    const auto [first, width] = text::decodeAt(token, 0);
    if (width >= token.size() || !text::isLetter(first)) return std::nullopt;
    const std::string_view digits = token.substr(width);
    // Checked before parsing so that a sign cannot slip through: "K-5" is not a residue token.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    const std::optional<std::int64_t> number = numbers::parseInt64(digits);
    if (!number) return std::nullopt;
    const std::string letter = text::uppercased(token.substr(0, width));
    if (letter.size() != 1) return std::nullopt; // the table's codes are single ASCII letters

    std::vector<std::string> standard, others;
    for (const auto& [name, code] : Aligner::oneLetterTable()) {
        if (code != letter[0] || name.size() != 3) continue;
        (ComponentRef::isAminoAcid(name) ? standard : others).push_back(name);
    }
    if (standard.empty() && others.empty()) return std::nullopt;
    // Each group is sorted by name so that the result does not hang on the order of the table.
    std::sort(standard.begin(), standard.end());
    std::sort(others.begin(), others.end());
    standard.insert(standard.end(), others.begin(), others.end());
    return std::pair{std::move(standard), *number};
}

// Takes the first candidate, an amino acid if there is one. That is possible without a check
// because the longer form never returns an empty list.
std::optional<std::pair<std::string, std::int64_t>> SelectionEngine::oneLetterCodeAndNumber(std::string_view token) {
    auto all = oneLetterCodesAndNumber(token);
    if (!all) return std::nullopt;
    return std::pair{std::move(all->first.front()), all->second};
}

// MARK: Small tests and readers

bool SelectionEngine::namesASymmetryMate(std::string_view text) {
    // Matches anywhere in the text and in any letter case, so "the Symmetry Mates" and "crystal
    // contacts" both count.
    const std::string lower = text::lowercased(text);
    return lower.find("symmetry mate") != std::string::npos || lower.find("crystal contact") != std::string::npos;
}

// Rotation terms may differ by up to 0.001 each, and the shift by less than 0.05 in length, so an
// offset of 0.03 in both x and y, about 0.042, still matches. A copy with the same rotation one
// unit cell away is a different transform.
bool SelectionEngine::sameTransform(const Transform& a, const Transform& b) {
    for (std::size_t k = 0; k < a.rotation.size(); ++k)
        if (std::fabs(a.rotation[k] - b.rotation[k]) > 0.001f) return false;
    const float dx = a.translation[0] - b.translation[0], dy = a.translation[1] - b.translation[1],
                dz = a.translation[2] - b.translation[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz) < 0.05f;
}

// Splits the operands into an optional threshold and a name. A single operand is a threshold if
// its first word reads as a number, so "2 Å" gives 2 and no name; otherwise it is the name.
std::pair<std::optional<float>, std::string> SelectionEngine::movedOperands(const Filter& filter) {
    const auto measure = [](std::string_view operand) -> std::optional<float> {
        const std::vector<std::string_view> pieces = text::splitWords(operand, " ");
        if (pieces.empty()) return std::nullopt;
        const std::optional<double> value = numbers::parseDouble(pieces.front());
        if (!value) return std::nullopt;
        return asFloat(*value);
    };
    const std::vector<std::string>& ops = filter.operands;
    if (ops.empty()) return {std::nullopt, ""};
    if (ops.size() == 1) {
        if (auto threshold = measure(ops[0])) return {threshold, ""};
        return {std::nullopt, ops[0]};
    }
    // With two operands the order is fixed, threshold then name. A first one that is no number
    // leaves the threshold empty, and the caller then uses its default.
    return {measure(ops[0]), ops[1]};
}

} // namespace quib
