/*
 * Checks the benchmark's synthetic atom generators and the summary of its results. Nothing is
 * drawn or timed: atoms are compared by position and radius, and the result line is built from
 * fixed numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Support/RenderBenchmark.hpp"

namespace quib {
namespace {

float distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

TEST(RenderBenchmarkTests, SyntheticChainsAreDeterministicAndStayInside) {
    EXPECT_TRUE(RenderBenchmark::syntheticAssembly(0).empty());
    EXPECT_TRUE(RenderBenchmark::syntheticShell(0, 300, 25).empty());
    const auto atoms = RenderBenchmark::syntheticAssembly(1000);
    ASSERT_EQ(atoms.size(), 1000u);
    EXPECT_EQ(atoms, RenderBenchmark::syntheticAssembly(1000));
    // About 16.84 for 1000 atoms; the small margin below allows for float rounding.
    const float a = std::cbrt(3000.0f / 0.6283185f);
    for (const auto& [p, r] : atoms) {
        EXPECT_EQ(r, 1.7f);
        EXPECT_LE(std::hypot(p.x, p.y, p.z), a + 1e-3f);
    }
    // 650 atoms are chains of 300, 300 and 50: every step within a chain is 3.8.
    const auto chains = RenderBenchmark::syntheticAssembly(650);
    for (std::size_t i = 1; i < chains.size(); ++i) {
        // Atoms 300 and 600 start new chains, so the step from the previous atom is not a bond.
        if (i == 300 || i == 600) continue;
        EXPECT_NEAR(distance(chains[i].first, chains[i - 1].first), 3.8f, 1e-3f) << i;
    }
    const auto shell = RenderBenchmark::syntheticShell(2000, 300, 25);
    for (const auto& [p, r] : shell) {
        const float d = std::hypot(p.x, p.y, p.z);
        // An outer radius of 300 less a thickness of 25 leaves 275.
        EXPECT_GE(d, 275 - 1e-2f);
        EXPECT_LE(d, 300 + 1e-2f);
    }
}

TEST(RenderBenchmarkTests, PicksAndReportLine) {
    std::vector<double> twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back(i);
    // Each value equals its index, so the pick is an actual entry, 20 × 0.5 = 10, and not the
    // midpoint 9.5. An empty list gives 0.
    EXPECT_EQ(RenderBenchmark::pick(twenty, 0.5), 10);
    EXPECT_EQ(RenderBenchmark::pick(twenty, 0.95), 19);
    EXPECT_EQ(RenderBenchmark::pick({}, 0.5), 0);
    // A median of 4 ms gives 1000 / 4 = 250 Hz and 100000 / 4 = 25k atoms per ms.
    const RenderBenchmark::Result result{"raster", 100000, 1920, 1080, 20, 4, 5.5, 3.25};
    EXPECT_EQ(
        result.line(),
        "raster  100000 atoms @ 1920x1080  median 4.00 ms  p95 5.50 ms  min 3.25 ms  (250 Hz for this pass, 25k atoms/ms)");
    EXPECT_EQ(RenderBenchmark::Result{}.impliedHz(), 0);
}

} // namespace
} // namespace quib
