/*
 * Sorts atoms by the residue they belong to and picks the ones a molecular surface covers. Queries
 * by atom index first turn the index into a residue, or null, and then apply the same polymer and
 * water tests as the list method. That method gives each input atom a role and counts the roles,
 * then lets the counts choose which roles are kept.
 */
#include "QUIBData/Analysis/SurfaceCoverage.hpp"

#include <algorithm>

namespace quib {

namespace {

const Residue* residueOf(std::int64_t atom, const Structure& s) {
    // Both steps are range-checked, the atom index and the residue row it maps to, so callers only
    // have to test for null.
    if (atom < 0 || atom >= s.atomCount() || std::uint64_t(atom) >= s.atoms.residueIndex.size()) return nullptr;
    const std::int32_t row = s.atoms.residueIndex[std::size_t(atom)];
    if (row < 0 || row >= s.residueCount()) return nullptr;
    return &s.residues[std::size_t(row)];
}

bool polymerResidue(const Residue& r, const Structure& s) {
    const auto entity = s.entities.find(r.entityID);
    if (entity != s.entities.end()) {
        // A typed entity outranks the residue's code: a free amino acid in a non-polymer entity is
        // no polymer. A polymer entity without a kind falls through to the code test.
        if (entity->second.type != EntityType::polymer) return false;
        if (entity->second.polymerKind) return true;
    }
    return ComponentRef::isAminoAcid(r.compID) || ComponentRef::isNucleotide(r.compID);
}

bool waterResidue(const Residue& r) { return ComponentCodes::isWater(r.compID); }

} // namespace

bool SurfaceCoverage::isPolymer(std::int64_t atom, const Structure& structure) {
    const Residue* r = residueOf(atom, structure);
    return r && polymerResidue(*r, structure);
}

bool SurfaceCoverage::isPolymerResidue(const Residue& residue, const Structure& structure) {
    return polymerResidue(residue, structure);
}

bool SurfaceCoverage::isWater(std::int64_t atom, const Structure& structure) {
    const Residue* r = residueOf(atom, structure);
    return r && waterResidue(*r);
}

SurfaceCoverage::Result SurfaceCoverage::atoms(const std::vector<std::int64_t>& atoms, const Structure& structure) {
    enum Role : std::uint8_t { unknown, polymer, water, other, invalid };
    // Decided once per residue row: a surfaced subject is usually whole residues.
    std::vector<Role> byRow(std::size_t(structure.residueCount()), unknown);
    std::vector<Role> roles;
    roles.reserve(atoms.size());
    std::size_t polymers = 0, waters = 0;
    for (std::int64_t atom : atoms) {
        const Residue* r = residueOf(atom, structure);
        Role role = invalid;
        if (r) {
            // residueOf points into structure.residues, so the pointer difference is the row, and
            // it stays inside byRow, which has one slot per residue.
            Role& known = byRow[std::size_t(r - structure.residues.data())];
            if (known == unknown) known = polymerResidue(*r, structure) ? polymer : waterResidue(*r) ? water : other;
            role = known;
        }
        polymers += role == polymer;
        waters += role == water;
        roles.push_back(role);
    }

    Result out;
    const auto keep = [&](auto&& wanted) {
        for (std::size_t k = 0; k < atoms.size(); ++k)
            if (wanted(roles[k])) out.atoms.push_back(atoms[k]);
    };
    if (polymers > 0) {
        keep([](Role r) { return r == polymer; });
        out.watersLeftOut = std::int64_t(waters);
        // Invalid indices fall in here too: 10 entries with 6 polymer and 3 water leave 1 other.
        out.othersLeftOut = std::int64_t(atoms.size() - polymers - waters);
    } else if (waters == atoms.size()) {
        out.atoms = atoms; // a subject of nothing but water is surfaced whole
    } else {
        keep([](Role r) { return r != water && r != invalid; });
        out.watersLeftOut = std::int64_t(waters);
        // Only invalid entries remain to be counted, since the other non-water atoms were kept.
        out.othersLeftOut = std::int64_t(std::count(roles.begin(), roles.end(), invalid));
    }
    return out;
}

} // namespace quib
