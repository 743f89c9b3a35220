/*
 * Describes a loaded structure as labelled rows and a one-line summary, reading the Structure and
 * changing nothing. Entities decide where a residue belongs: polymer ones are reported by chain,
 * while everything else is sorted by component code into ligand, co-factor, additive or water.
 * Rows may carry residue phrases and a ready-made select statement, which make them live. Since a
 * row's label is also its identity, labels must stay distinct across the combined list.
 */
#include "QUIBStyle/Panels/ModelDetails.hpp"

#include <map>
#include <set>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/ResiduePhrase.hpp"
#include "QUIBData/Model/Cofactors.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"

namespace quib {

namespace {

// An entity ID missing from the table counts as non-polymer, so such residues are listed among the
// contents rather than dropped.
bool isPolymer(const Structure& s, const std::string& entityID) {
    const auto it = s.entities.find(entityID);
    return it != s.entities.end() && it->second.type == EntityType::polymer;
}

std::string polymerWord(const std::optional<PolymerKind>& kind) {
    if (!kind) return "polymer";
    return std::string(kind->rawValue());
}

// Names sorted, each with " × n" when it names two or more residues.
struct ComponentClass {
    // The map keeps names sorted and counted for display, while residues keeps every index in the
    // order added. Both are filled together by add, so the counts sum to the number of indices.
    std::map<std::string, std::int64_t> counts;
    std::vector<std::int64_t> residues;
    void add(const std::string& name, std::int64_t residue) {
        ++counts[name];
        residues.push_back(residue);
    }
    std::string listed() const {
        std::vector<std::string> parts;
        // With counts of HEM 4 and FAD 1 this gives "FAD, HEM × 4".
        for (const auto& [name, n] : counts) parts.push_back(n >= 2 ? name + " × " + numbers::integer(n) : name);
        return text::join(parts, ", ");
    }
};

// Component names are compared in upper case by the lookups in contents. Only ASCII letters
// change.
std::string upper(std::string_view id) {
    std::string out(id);
    for (char& c : out) c = text::asciiUpper(c);
    return out;
}

} // namespace

std::vector<ModelDetails::Row> ModelDetails::provenance(const Structure& of) {
    std::vector<Row> rows{{"id", text::uppercased(of.id), {}, std::nullopt}};
    if (of.title && !of.title->empty()) rows.push_back({"title", *of.title, {}, std::nullopt});
    rows.push_back({"method", std::string(of.method.rawValue()), {}, std::nullopt});
    // The optional rows are left out when their value is absent or empty; id and method are always
    // present.
    if (of.spaceGroupName && !of.spaceGroupName->empty())
        rows.push_back({"space group", *of.spaceGroupName, {}, std::nullopt});
    if (of.cell)
        rows.push_back({"cell",
                        numbers::fixed(of.cell->a, 1) + " × " + numbers::fixed(of.cell->b, 1) + " × " +
                            numbers::fixed(of.cell->c, 1) + " Å",
                        {},
                        std::nullopt});
    // A single model is the ordinary case and gets no row, so the count shown is 2 or more.
    if (of.modelNumbers.size() > 1)
        rows.push_back({"models", numbers::integer(std::int64_t(of.modelNumbers.size())), {}, std::nullopt});
    return rows;
}

std::vector<ModelDetails::Row> ModelDetails::chains(const Structure& of) {
    std::vector<Row> rows;
    std::set<std::string> met;
    for (const Chain& chain : of.chains) {
        const auto entity = of.entities.find(chain.entityID);
        // This test comes before the ID is recorded, so a non-polymer chain that shares an author
        // ID with a polymer does not use that ID up.
        if (entity == of.entities.end() || entity->second.type != EntityType::polymer) continue;
        // Several chains can carry one author ID. The first polymer chain with it supplies the
        // row, which keeps "chain A" from appearing twice as a label.
        if (!met.insert(chain.authAsymID).second) continue;
        const std::int64_t n = chain.residues.count();
        if (n < 1) continue;
        // The entity's own description is preferred; without one the polymer kind is named, or
        // plain "polymer" when that is unknown too.
        const std::string kind =
            entity->second.description ? *entity->second.description : polymerWord(entity->second.polymerKind);
        rows.push_back({"chain " + chain.authAsymID,
                        numbers::integer(n) + " residues · " + kind,
                        {},
                        "select chain " + chain.authAsymID});
    }
    return rows;
}

std::vector<ModelDetails::Row> ModelDetails::contents(const Structure& of) {
    ComponentClass ligands, cofactors, additives;
    std::int64_t waters = 0;
    for (std::int64_t r = 0; r < of.residueCount(); ++r) {
        const Residue& residue = of.residues[std::size_t(r)];
        if (isPolymer(of, residue.entityID)) continue;
        const std::string name = upper(residue.compID);
        // The order of these tests settles a name that could fall in more than one class: water
        // first, then co-factor, then additive. Ligand is what remains, so an unrecognised
        // component is shown as a ligand. Waters are just counted, with no residue list kept.
        if (ComponentCodes::isWater(name))
            ++waters;
        else if (Cofactors::cofactorClass(name))
            cofactors.add(name, r);
        else if (ComponentCodes::additives().contains(name))
            additives.add(name, r);
        else
            ligands.add(name, r);
    }
    std::vector<Row> rows;
    if (!ligands.counts.empty())
        rows.push_back(
            {"ligand", ligands.listed(), ResiduePhrase::observed(ligands.residues, of), "select the ligand"});
    if (!cofactors.counts.empty())
        rows.push_back(
            {"co-factor", cofactors.listed(), ResiduePhrase::observed(cofactors.residues, of), "select the cofactor"});
    if (!additives.counts.empty())
        rows.push_back({"crystallisation", additives.listed(), ResiduePhrase::observed(additives.residues, of),
                        "select " + additives.counts.begin()->first});
    if (waters > 0) rows.push_back({"water", numbers::integer(waters), {}, "select the water"});
    return rows;
}

std::vector<ModelDetails::Row> ModelDetails::all(const Structure& of) {
    std::vector<Row> rows = provenance(of);
    // The order is provenance, chains, contents. The braced list keeps both temporary vectors
    // alive until the loop ends.
    for (auto&& part : {chains(of), contents(of)}) rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

std::string ModelDetails::summary(const Structure& of) {
    std::vector<std::string> parts{text::uppercased(of.id)};
    if (of.spaceGroupName && !of.spaceGroupName->empty()) parts.push_back(*of.spaceGroupName);
    // Author IDs are counted over all chains, non-polymer ones included, so the number can exceed
    // the chain rows. Four chains labelled A, B, A, B count as "2 chains".
    std::set<std::string> ids;
    for (const Chain& chain : of.chains) ids.insert(chain.authAsymID);
    parts.push_back(ids.size() == 1 ? "1 chain" : numbers::integer(std::int64_t(ids.size())) + " chains");
    return text::join(parts, " · ");
}

} // namespace quib
