#pragma once

// Secondary structure from backbone hydrogen bonds: the Kabsch–Sander assignment.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Model/SecondaryStructureKind.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

struct BackboneHBond {
    std::int64_t donor = 0;    // residue row whose N-H donates
    std::int64_t acceptor = 0; // residue row whose C=O accepts
    float energy = 0;          // kcal/mol
    friend bool operator==(const BackboneHBond&, const BackboneHBond&) = default;
};

struct SecondaryStructure {
    // A maximal run of one code within one chain.
    struct Segment {
        SecondaryStructureKind kind;
        IndexRange range; // residue rows
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    // One per residue row; a row beyond the end counts as coil.
    std::vector<SecondaryStructureKind> codes;
    // By donor row ascending; a donor may have any number of bonds.
    std::vector<BackboneHBond> hbonds;

    SecondaryStructureKind kind(std::int64_t residue) const;
    // The codes cut into runs that never cross a chain boundary, coil included,
    // covering every row once. `structure` must be the one assigned.
    std::vector<Segment> segments(const Structure& structure) const;
    // "H:12 E:8 T:3 -:21": the count of each code that occurs, in code order.
    std::string summary() const;
};

// Kabsch–Sander assignment from backbone hydrogen-bond energies.
struct DSSP {
    DSSP() = delete;
    static SecondaryStructure assign(const Structure& structure);
};

} // namespace quib
