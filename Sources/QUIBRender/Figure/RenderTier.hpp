#pragma once

// The live canvas's quality tiers with their budgets, and why a running mean started again.

#include <array>
#include <cstdint>
#include <string_view>

#include "QUIBCore/RawValues.hpp"

namespace quib {

struct RenderTierCases {
    enum Value : std::uint8_t { interactive, settled, publication };
    static constexpr auto rawValues = std::to_array<std::string_view>({"interactive", "settled", "publication"});
};

// The quality tier of the live canvas with its frame-time budget. Nothing in
// the scheduler ever enters `publication`.
class RenderTier : public RawValueEnum<RenderTier, RenderTierCases> {
public:
    using RawValueEnum::RawValueEnum;

    constexpr double budgetMilliseconds() const {
        switch (value()) {
        case interactive: return 8.3;
        case settled: return 250.0;
        case publication: return 1000.0;
        }
        return 0;
    }
    // The same for every tier: the drawable is never scaled down by tier.
    constexpr double resolutionScale() const { return 1.0; }
};

struct AccumulationResetCases {
    enum Value : std::uint8_t { cameraMoved, sceneChanged, resolutionChanged, tierChanged, lightingChanged };
    static constexpr auto rawValues = std::to_array<std::string_view>(
        {"cameraMoved", "sceneChanged", "resolutionChanged", "tierChanged", "lightingChanged"});
};

// Why a running mean of samples started again.
class AccumulationReset : public RawValueEnum<AccumulationReset, AccumulationResetCases> {
public:
    using RawValueEnum::RawValueEnum;
};

} // namespace quib
