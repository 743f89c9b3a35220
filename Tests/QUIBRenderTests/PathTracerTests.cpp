/*
 * Checks the path tracer's default settings, its time-budget arithmetic and the text of its
 * diagnostics. No image is traced: settings and timings go in, and numbers, flags and strings come
 * back for comparison. The default 512 samples in a 1000 ms budget underlie most of the figures,
 * which is why 1.953125 ms per sample appears as the exact limit. The tests share no mutable state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "QUIBRender/Figure/PathTracer.hpp"

namespace quib {
namespace {

constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();

TEST(PathTraceSettings, DefaultsAndStrategies) {
    const PathTraceSettings defaults;
    PathTraceSettings expected;
    expected.samplesPerPixel = 512;
    expected.maxBounces = 4;
    expected.strategy = IntersectionStrategy::analyticSpheres;
    expected.denoise = true;
    EXPECT_EQ(defaults, expected);
    expected.denoise = false;
    EXPECT_NE(defaults, expected);
    EXPECT_TRUE(defaults.preservesSceneData());

    // A raw value has to match in full: the prefix "analytic" yields nothing rather than the
    // nearest strategy.
    EXPECT_FALSE(IntersectionStrategy::fromRawValue("analytic"));
    ASSERT_EQ(IntersectionStrategy::allCases().size(), 2u);
    EXPECT_EQ(IntersectionStrategy::allCases()[1].rawValue(), "tessellatedFallback");
    const IntersectionStrategy fallback = IntersectionStrategy::tessellatedFallback;
    EXPECT_FALSE(fallback.sharesSceneData());
    EXPECT_TRUE(fallback.caveat());
    EXPECT_FALSE(IntersectionStrategy(IntersectionStrategy::analyticSpheres).caveat());
}

TEST(PathTracer, BudgetArithmetic) {
    struct PerSample {
        std::int64_t samples;
        double ms;
    };
    // 1000 / 512 is exactly 1.953125 in binary, so plain equality holds. Counts of 0 and -5 cost
    // the same 1000 ms as a count of 1, so the divisor does not fall below one.
    for (const PerSample k : {PerSample{512, 1.953125}, PerSample{0, 1000}, PerSample{-5, 1000}, PerSample{1, 1000}}) {
        PathTraceSettings s;
        s.samplesPerPixel = k.samples;
        EXPECT_EQ(PathTracer::millisecondsPerSample(s), k.ms) << k.samples;
    }
    const PathTraceSettings s;
    EXPECT_TRUE(PathTracer::meetsBudget(s, 1.953125));
    // The next double above the limit already fails, so the budget is inclusive and has no
    // tolerance.
    EXPECT_FALSE(PathTracer::meetsBudget(s, std::nextafter(1.953125, 2.0)));

    struct Within {
        double ms;
        std::int64_t samples;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 1000 / 3 is 333.3 and rounds down to 333. A sample that costs more than the whole budget
    // still allows one, even at infinity, while zero, negative and NaN costs give the largest
    // count.
    const Within cases[] = {
        {0, largest},
        {-1, largest},
        {nan, largest},
        {3, 333},
        {1500, 1},
        {2000, 1},
        {inf, 1},
        // So small that the count passes the integer range: clamped, not undefined.
        {1e-17, largest},
        {std::numeric_limits<double>::denorm_min(), largest},
    };
    for (const Within& k : cases) EXPECT_EQ(PathTracer::samplesWithinBudget(k.ms), k.samples) << k.ms;

    const ProgressiveAccumulator a = PathTracer::accumulator(3, 2);
    // 3 × 2 pixels of four floats make 24 values, present before any sample arrives.
    EXPECT_EQ(a.mean().size(), 24u);
    EXPECT_EQ(a.sampleCount(), 0);
}

TEST(PathTracer, DiagnosticsReport) {
    PathTraceSettings fallback;
    fallback.strategy = IntersectionStrategy::tessellatedFallback;
    fallback.denoise = false;
    struct Case {
        PathTraceSettings settings;
        std::int64_t samples;
        double ms;
        bool within;
        std::string report;
    };
    // The sample count in the report is the argument, not the one in the settings: 64 spp is
    // printed for default settings of 512. Exactly 1000 ms is within budget. 1000.4 ms prints as
    // 1000 ms but is marked EXCEEDED, because the unrounded time is compared.
    const Case cases[] = {
        {PathTraceSettings(), 512, 800, true, "tier C · analyticSpheres · 512 spp · denoised\n800 ms (budget 1000 ms)"},
        {PathTraceSettings(), 64, 1000, true, "tier C · analyticSpheres · 64 spp · denoised\n1000 ms (budget 1000 ms)"},
        {fallback, 7, 1200, false,
         "tier C · tessellatedFallback · 7 spp\n1200 ms (budget 1000 ms) — EXCEEDED\n"
         "NOT the same geometry as the settled image\n"
         "tessellated: sphere silhouettes become resolution-dependent, so the exported figure may differ from the "
         "settled image"},
        {PathTraceSettings(), 1, 1000.4, false,
         "tier C · analyticSpheres · 1 spp · denoised\n1000 ms (budget 1000 ms) — EXCEEDED"},
    };
    for (const Case& k : cases) {
        const PathTracer::Diagnostics d(k.settings, k.samples, k.ms);
        EXPECT_EQ(d.withinBudget(), k.within) << k.ms;
        EXPECT_EQ(d.report(), k.report);
    }

    const PathTracer::Diagnostics a(PathTraceSettings(), 512, 800);
    PathTracer::Diagnostics b = a;
    EXPECT_EQ(a, b);
    // Equality covers the caveat text too, so changing it alone makes the copies differ.
    b.caveat = "a caveat";
    EXPECT_NE(a, b);
    const PathTracer::Diagnostics f(fallback, 1, 1);
    EXPECT_FALSE(f.sharesSceneDataWithTierB);
    EXPECT_FALSE(f.denoised);
    EXPECT_EQ(f.strategy, fallback.strategy);
}

} // namespace
} // namespace quib
