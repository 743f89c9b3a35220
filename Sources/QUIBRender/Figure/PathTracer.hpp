#pragma once

// The traced tier's settings, its sphere intersection strategy and its budget arithmetic.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QUIBCore/RawValues.hpp"
#include "QUIBRender/Figure/ProgressiveAccumulator.hpp"

namespace quib {

struct IntersectionStrategyCases {
    enum Value : std::uint8_t { analyticSpheres, tessellatedFallback };
    static constexpr auto rawValues = std::to_array<std::string_view>({"analyticSpheres", "tessellatedFallback"});
};

// How the traced tier intersects spheres; only the analytic way shares the
// settled image's geometry.
class IntersectionStrategy : public RawValueEnum<IntersectionStrategy, IntersectionStrategyCases> {
public:
    using RawValueEnum::RawValueEnum;

    bool sharesSceneData() const { return value() == analyticSpheres; }
    std::optional<std::string_view> caveat() const;
};

struct PathTraceSettings {
    std::int64_t samplesPerPixel = 512;
    std::int64_t maxBounces = 4;
    IntersectionStrategy strategy = IntersectionStrategy::analyticSpheres;
    bool denoise = true;

    bool preservesSceneData() const { return strategy == IntersectionStrategy::analyticSpheres; }
    friend bool operator==(const PathTraceSettings&, const PathTraceSettings&) = default;
};

// Budget arithmetic of a traced picture around one second.
struct PathTracer {
    static constexpr double budgetMilliseconds = 1000;

    // What one traced picture used and took.
    struct Diagnostics {
        IntersectionStrategy strategy = IntersectionStrategy::analyticSpheres;
        std::int64_t samplesTaken = 0;
        bool denoised = false;
        double elapsedMilliseconds = 0;
        bool sharesSceneDataWithTierB = true;
        std::optional<std::string> caveat;

        Diagnostics(const PathTraceSettings& settings, std::int64_t samplesTaken, double elapsedMilliseconds);

        bool withinBudget() const { return elapsedMilliseconds <= budgetMilliseconds; }
        // Lines joined by "\n", none at the end.
        std::string report() const;

        friend bool operator==(const Diagnostics&, const Diagnostics&) = default;
    };

    static ProgressiveAccumulator accumulator(std::int64_t width, std::int64_t height) {
        return ProgressiveAccumulator(width, height);
    }
    static double millisecondsPerSample(const PathTraceSettings& settings);
    static bool meetsBudget(const PathTraceSettings& settings, double measuredMillisecondsPerSample);
    // The largest integer for a measure that is not above 0 (NaN included);
    // otherwise the whole samples that fit, at least 1, at most the largest integer.
    static std::int64_t samplesWithinBudget(double measuredMillisecondsPerSample);
};

} // namespace quib
