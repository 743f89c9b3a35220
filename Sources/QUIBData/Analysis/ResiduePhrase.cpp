/*
 * Writes residues as text such as "residue 45 of chain A" and reads that form back. Every row
 * passes through usable before its number or chain is read, and the list writers leave out refused
 * rows without a sign. observed filters its rows and hands them to ofResidues, while ofAtoms first
 * maps atoms to rows. listed takes finished phrases apart again with parts, so the wording in
 * phrase and the words tested in parts must change together.
 */
#include "QUIBData/Analysis/ResiduePhrase.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

// The row when it can be phrased: in range, numbered, and in a real chain row.
// A chain index outside the chains is a broken structure; it is passed over
// rather than read out of bounds.
const Residue* usable(std::int64_t row, const Structure& s) {
    if (row < 0 || row >= s.residueCount()) return nullptr;
    const Residue& r = s.residues[std::size_t(row)];
    if (!r.authSeqID || r.chainIndex < 0 || r.chainIndex >= std::int64_t(s.chains.size())) return nullptr;
    return &r;
}

// Needs a residue that usable has accepted: the number is dereferenced and the chain indexed
// without another check.
std::string phrase(const Residue& r, const Structure& s) {
    return "residue " + numbers::integer(*r.authSeqID) + " of chain " + s.chains[std::size_t(r.chainIndex)].authAsymID;
}

} // namespace

std::optional<std::string> ResiduePhrase::of(std::int64_t residue, const Structure& structure) {
    const Residue* r = usable(residue, structure);
    if (!r) return std::nullopt;
    return phrase(*r, structure);
}

std::optional<std::string> ResiduePhrase::reading(std::int64_t residue, const Structure& structure) {
    const Residue* r = usable(residue, structure);
    if (!r) return std::nullopt;
    return "Residue " + r->compID + " " + numbers::integer(*r->authSeqID) + " of chain " +
           structure.chains[std::size_t(r->chainIndex)].authAsymID;
}

std::vector<std::string> ResiduePhrase::ofResidues(const std::vector<std::int64_t>& residues,
                                                   const Structure& structure) {
    std::vector<std::string> out;
    std::unordered_set<std::int64_t> met;
    for (std::int64_t row : residues) {
        // Repeats are judged by row, not by text: rows 7, 3, 7 give the phrases of 7 and 3, but
        // two rows with the same number and chain id give the same phrase twice.
        if (!met.insert(row).second) continue;
        if (const Residue* r = usable(row, structure)) out.push_back(phrase(*r, structure));
    }
    return out;
}

std::vector<std::string> ResiduePhrase::observed(const std::vector<std::int64_t>& residues,
                                                 const Structure& structure) {
    std::vector<std::int64_t> kept;
    // The range test must come first because the row indexes the table here, before usable sees
    // it. Repeats are left for ofResidues to drop.
    for (std::int64_t row : residues)
        if (row >= 0 && row < structure.residueCount() && structure.residues[std::size_t(row)].isObserved)
            kept.push_back(row);
    return ofResidues(kept, structure);
}

std::vector<std::string> ResiduePhrase::ofAtoms(const std::vector<std::int64_t>& atoms, const Structure& structure) {
    std::vector<std::string> out;
    std::unordered_set<std::int64_t> met;
    // The smaller of the two sizes, so that a short residue column is not read past its end.
    const std::int64_t atomCount = std::min<std::int64_t>(structure.atomCount(), structure.atoms.residueIndex.size());
    for (std::int64_t atom : atoms) {
        if (atom < 0 || atom >= atomCount) continue;
        const std::int64_t row = structure.atoms.residueIndex[std::size_t(atom)];
        // Atoms of one residue share a row, so only the first of them can add a phrase.
        if (!met.insert(row).second) continue;
        if (const Residue* r = usable(row, structure)) out.push_back(phrase(*r, structure));
    }
    return out;
}

std::optional<ResiduePhrase::Parts> ResiduePhrase::parts(std::string_view phrase) {
    const auto words = text::splitWords(phrase, " ");
    // The number stays text and is not checked to be one. A chain id containing a space makes more
    // than five words and does not read.
    if (words.size() != 5 || words[0] != "residue" || words[2] != "of" || words[3] != "chain") return std::nullopt;
    return Parts{std::string(words[1]), std::string(words[4])};
}

std::string ResiduePhrase::listed(const std::vector<std::string>& phrases) {
    // Chains in order of first appearance, each with its numbers as given.
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (const auto& p : phrases) {
        auto read = parts(p);
        // One phrase that does not read gives up the grouping altogether, and the whole list is
        // joined as it came.
        if (!read) return text::join(phrases, " and ");
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == read->chain; });
        // Growing the list can move its groups, so the iterator is taken afresh from insert.
        if (it == groups.end()) it = groups.insert(groups.end(), {read->chain, {}});
        it->second.push_back(std::move(read->number));
    }
    std::vector<std::string> written;
    for (const auto& [chain, numbers] : groups) {
        // A group is created just before its first number goes in, so none is empty and the other
        // branch means two or more. 45 of A, 7 of B and 46 of A become "residues 45 and 46 of
        // chain A and residue 7 of chain B".
        if (numbers.size() == 1)
            written.push_back("residue " + numbers.front() + " of chain " + chain);
        else
            written.push_back("residues " + text::join(numbers, " and ") + " of chain " + chain);
    }
    return text::join(written, " and ");
}

} // namespace quib
