#pragma once

// The component ids that mark a residue as water or a crystallisation additive.

#include <array>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quib {

struct Structure;

// Component ids that mark a residue as water or as a crystallisation additive.
// Ids are compared exactly as stored: upper case, no trimming.
struct ComponentCodes {
    ComponentCodes() = delete;

    // A residue with one of these ids is a water residue.
    static constexpr std::array<std::string_view, 3> waters{"HOH", "DOD", "WAT"};
    static bool isWater(std::string_view compID);
    // One flag per residue row of the structure, set for water residues.
    static std::vector<char> waterRows(const Structure& structure);
    // The narrower water rule of contact counting and of the PDB reader's water
    // entity: "HOH" alone, so "DOD" and "WAT" count there as any other component.
    static bool isHOH(std::string_view compID) { return compID == "HOH"; }

    // 34 ids of crystallisation additives, buffers, bare ions and unknown
    // ligands ("GOL", "SO4", "ZN", "UNX", ...), never taken for a ligand.
    static const std::unordered_set<std::string>& additives();
};

} // namespace quib
