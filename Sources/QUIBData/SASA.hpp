#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "QUIBData/Selection.hpp"
#include "QUIBData/Structure.hpp"

namespace quib {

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

} // namespace quib
