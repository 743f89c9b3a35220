#pragma once

// The crystal's symmetry mates of the deposited atoms, placed as instances like assembly copies.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBData/Analysis/Assemblies.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// The crystal's neighbours of the deposited atoms: copies placed by the space
// group's operators and whole-cell shifts, returned as instances like
// assembly copies so that they are drawn alike.
struct SymmetryExpander {
    SymmetryExpander() = delete;

    // The identity instance, then every copy (operator in table order, then
    // shifts with z fastest) with an atom within `within` Å of a deposited
    // atom, leaving out copies that land on the deposited atoms themselves.
    // Shifts run up to `cells` either side of the one that brings the copy's
    // centre nearest the deposited centre, so coordinates deposited away from
    // the origin cell lose no neighbours. Provenance "symop 2" or
    // "symop 2 + lattice (1,0,-1)". Every atom slot takes part: all models,
    // alternate locations, hydrogens and waters.
    // Empty (not even the identity) without a crystal cell that gives a frame
    // (the placeholder cube is none), a space-group name or atoms; throws
    // SymopError::unknownSpaceGroup for a name the table lacks. A distance
    // that is not positive finds no copies, and a negative range counts as 0.
    static std::vector<AssemblyInstance> mates(const Structure& structure, double within, std::int64_t cells);

    // "symop 2 (-x,y+1/2,-z) + lattice (1,0,0)": the provenance with its
    // operator's triplet; any other text, or a number the group lacks, unchanged.
    static std::string spelled(std::string_view provenance, const Structure& structure);

    // "3 mates · symops 2,3 · translations (0,0,0),(1,0,0)" for the mates
    // within one cell; none when there are none or the group is unknown.
    static std::optional<std::string> frozenRecord(const Structure& structure, double within);
};

} // namespace quib
