#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "QUIBData/Structure.hpp"

namespace quib {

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
