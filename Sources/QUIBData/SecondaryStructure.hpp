#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "QUIBData/SecondaryStructureKind.hpp"
#include "QUIBData/Structure.hpp"

namespace quib {

struct BackboneHBond {
    std::int64_t donor = 0;    // residue row whose N-H donates
    std::int64_t acceptor = 0; // residue row whose C=O accepts
    float energy = 0;          // kcal/mol
    friend bool operator==(const BackboneHBond&, const BackboneHBond&) = default;
};

struct SecondaryStructure {
    // One per residue row; a row beyond the end counts as coil.
    std::vector<SecondaryStructureKind> codes;
    std::vector<BackboneHBond> hbonds;
};

struct DSSP {
    DSSP() = delete;
    static SecondaryStructure assign(const Structure& structure);
};

} // namespace quib
