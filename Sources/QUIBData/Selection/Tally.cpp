/*
 * Counts what a selection holds in a structure and words the result. tally() fills in the numbers,
 * answer() picks the one matching the unit, parts() joins it to a noun and to the remaining
 * counts, and sentence() puts those two texts on one line. unitFor() and noun() translate a
 * grammar entity into the unit and plural noun that the other methods accept, and name() makes a
 * noun agree with its count.
 */
#include "QUIBData/Selection/Tally.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

bool endsWith(std::string_view s, std::string_view tail) {
    // The length is tested first because the subtraction is unsigned and would wrap for a tail
    // longer than s.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Plurals the suffix rules would get wrong ("helice", "cysteines in disulphide").
std::optional<std::string_view> irregularSingular(std::string_view plural) {
    if (plural == "helices") return "helix";
    if (plural == "cysteines in disulphides") return "cysteine in a disulphide";
    return std::nullopt;
}

} // namespace

Tally Tally::tally(const Structure& structure, const Selection& selection, Unit as) {
    // Indices beyond this structure's columns would be another structure's atoms; skip them rather than read past.
    const auto& a = structure.atoms;
    // The smallest of the atom count and the two column lengths, so an index below n can be read
    // from both columns in the loops below.
    const std::int64_t n = std::min<std::int64_t>(
        {structure.atomCount(), std::int64_t(a.modelNumber.size()), std::int64_t(a.residueIndex.size())});
    std::vector<std::int64_t> picked;
    std::set<std::int32_t> modelSet;
    for (std::int64_t i : selection.atomIndices()) {
        // This ends the loop instead of skipping one index, so it relies on the selection giving
        // its indices in ascending order.
        if (i >= n) break;
        picked.push_back(i);
        modelSet.insert(a.modelNumber[std::size_t(i)]);
    }
    Tally t;
    t.unit = as;
    const bool ensemble = modelSet.size() > 1;
    // Chains are counted as the file names them, by author chain: an mmCIF
    // entry files a chain's ligands and waters under label chains of their
    // own, which are no chains to the reader (1CBS has one chain, not three).
    std::unordered_set<std::int64_t> residues;
    std::set<std::string, std::less<>> chains;
    const std::int64_t chainRows = std::int64_t(structure.chains.size());
    for (std::int64_t i : picked) {
        // The set is ordered, so begin() is the lowest model number touched. Ten atoms selected in
        // each of 20 models make 200 picked indices but count as 10 atoms, with models at 20.
        if (ensemble && a.modelNumber[std::size_t(i)] != *modelSet.begin()) continue;
        ++t.atoms;
        const std::int64_t row = a.residueIndex[std::size_t(i)];
        residues.insert(row);
        // This check guards only the table lookup below. An atom whose row lies outside the
        // residue table has already been counted, and its row with it, but adds no chain.
        if (row < 0 || row >= structure.residueCount()) continue;
        const std::int64_t chain = structure.residues[std::size_t(row)].chainIndex;
        if (chain >= 0 && chain < chainRows) chains.insert(structure.chains[std::size_t(chain)].authAsymID);
    }
    t.residues = std::int64_t(residues.size());
    t.chains = std::int64_t(chains.size());
    // An empty selection touches no model, and max keeps the figure at 1 as the field promises.
    t.models = std::max<std::int64_t>(1, std::int64_t(modelSet.size()));
    return t;
}

Tally::Unit Tally::unitFor(Entity entity) {
    switch (entity) {
    case Entity::atoms:
    case Entity::hydrogens:
    case Entity::metals:
    case Entity::heteroatoms: return Unit::atoms;
    case Entity::chains: return Unit::chains;
    // Whatever is not listed above is counted by residue, including water, side chains, helices
    // and sheets.
    default: return Unit::residues;
    }
}

std::optional<std::string> Tally::noun(Entity entity) {
    switch (entity) {
    case Entity::atoms: return "atoms";
    case Entity::residues: return "residues";
    case Entity::chains: return "chains";
    case Entity::sidechains: return "sidechains";
    case Entity::water: return "waters";
    case Entity::hydrogens: return "hydrogens";
    case Entity::metals: return "metal atoms";
    case Entity::heteroatoms: return "heteroatoms";
    case Entity::helices: return "helices";
    case Entity::sheets: return "strands";
    case Entity::loops: return "loops";
    case Entity::disulfides: return "cysteines in disulphides";
    // With no noun, parts() falls back on the unit's own word, such as "residues".
    default: return std::nullopt;
    }
}

std::string Tally::name(std::string_view noun, std::int64_t count) {
    if (count == 1) {
        if (auto irregular = irregularSingular(noun)) return std::string(*irregular);
        // The order of the suffix tests matters, as the plain "s" rule would also catch the longer
        // endings. "bodies" becomes "body", "matches" becomes "match", "residues" becomes
        // "residue", and a word in "ss" is left alone.
        if (endsWith(noun, "ies")) return std::string(noun.substr(0, noun.size() - 3)) + "y";
        if (endsWith(noun, "ches") || endsWith(noun, "xes")) return std::string(noun.substr(0, noun.size() - 2));
        if (endsWith(noun, "s") && !endsWith(noun, "ss")) return std::string(noun.substr(0, noun.size() - 1));
        return std::string(noun);
    }
    // Covers zero as well as larger counts, so 0 gives "0 atoms". A noun passed in the singular
    // gains an "s", unless it already ends in "s" or "x".
    if (endsWith(noun, "s") || endsWith(noun, "x")) return std::string(noun);
    return std::string(noun) + "s";
}

std::int64_t Tally::answer() const {
    switch (unit) {
    case Unit::atoms: return atoms;
    case Unit::residues: return residues;
    case Unit::chains: return chains;
    }
    return residues;
}

Tally::Parts Tally::parts(const std::optional<std::string>& noun) const {
    const std::int64_t count = answer();
    std::string value = numbers::integer(count) + " " + name(noun ? std::string_view(*noun) : unit.rawValue(), count);
    std::vector<std::string> criteria;
    // The chain phrase must be pushed first, because the step below looks for it only at the
    // front. With unit atoms, 120 atoms, 10 residues and 2 chains, criteria starts as "in 2
    // chains", "10 residues"; the first then moves into value, leaving "120 atoms in 2 chains" and
    // "10 residues".
    if (unit != Unit::chains && chains >= 2) criteria.push_back("in " + numbers::integer(chains) + " chains");
    if (unit != Unit::residues) criteria.push_back(numbers::integer(residues) + " " + name("residues", residues));
    if (unit != Unit::atoms) criteria.push_back(numbers::integer(atoms) + " " + name("atoms", atoms));
    if (!criteria.empty() && criteria.front().starts_with("in ")) {
        value += " " + criteria.front();
        criteria.erase(criteria.begin());
    }
    // The counts come from a single model, so the number of models is stated beside them and not
    // multiplied in. It goes after the chain phrase: "120 atoms in 2 chains in each of 20 models".
    if (models >= 2) value += " in each of " + numbers::integer(models) + " models";
    return {std::move(value), text::join(criteria, ", ")};
}

std::string Tally::sentence(const std::optional<std::string>& noun) const {
    Parts p = parts(noun);
    return p.criteria.empty() ? p.value : p.value + " (" + p.criteria + ")";
}

} // namespace quib
