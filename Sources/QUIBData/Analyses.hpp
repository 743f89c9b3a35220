#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "QUIBData/SecondaryStructureKind.hpp"
#include "QUIBData/Selection.hpp"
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

// Solvent-accessible areas in Å².
struct SASA {
    std::vector<float> perAtom;                // one per atom slot
    std::vector<float> perResidue;             // one per residue row
    std::vector<std::optional<float>> relative; // over the residue type's largest area; none when unknown
};

struct ShrakeRupley {
    ShrakeRupley() = delete;
    // With a subset, only its atoms occlude one another, so a chain computed
    // alone regains the area its partners covered.
    static SASA compute(const Structure& structure, std::int64_t points, float probe, bool includeSolvent,
                        const std::optional<Selection>& subset);
};

struct RMSF {
    RMSF() = delete;

    struct Result {
        std::vector<std::optional<float>> perResidue; // Å, one per residue row
        std::int64_t modelCount = 0;
        std::int64_t measured = 0;
    };

    // None when the structure has fewer than two models.
    static std::optional<Result> perResidue(const Structure& structure);
};

} // namespace quib
