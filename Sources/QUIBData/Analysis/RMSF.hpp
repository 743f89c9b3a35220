#pragma once

// The per-residue fluctuation across a structure's models, as they stand in the file.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "QUIBData/Model/Structure.hpp"

namespace quib {

// How far each residue strays across the models, as the models stand in the
// file: nothing is superposed first, so a rigid shift counts as fluctuation.
struct RMSF {
    RMSF() = delete;

    struct Result {
        std::vector<std::optional<float>> perResidue; // Å, one per residue row
        std::int64_t modelCount = 0;
        std::int64_t measured = 0; // distinct residues that received a value

        // The smallest and largest values present; none when there are none.
        std::optional<std::pair<float, float>> range() const;
    };

    // None when the structure has fewer than two models or no residue is in two of them.
    static std::optional<Result> perResidue(const Structure& structure);
};

} // namespace quib
