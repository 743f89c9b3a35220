/*
 * Checks how rendering is spread over time: the tiers with their budgets, the accumulator that
 * averages samples, the scheduler that decides which samples reach it, and the policy that picks
 * the render size. The scheduler starts interactive and drops samples. Settling lets them in until
 * the target is met, and a tier change or an invalidation empties the mean and records the reason.
 * Samples are plain float vectors of four values per pixel, so no graphics device is needed.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "QUIBRender/Figure/ResolutionPolicy.hpp"
#include "QUIBRender/Figure/TierScheduler.hpp"

namespace quib {
namespace {

std::vector<float> filled(std::size_t count, float value) { return std::vector<float>(count, value); }

TEST(RenderTier, RawValuesAndBudgets) {
    EXPECT_EQ(RenderTier::fromRawValue("settled"), RenderTier(RenderTier::settled));
    // Raw values are case-sensitive.
    EXPECT_FALSE(RenderTier::fromRawValue("Settled"));
    EXPECT_EQ(RenderTier(RenderTier::interactive).budgetMilliseconds(), 8.3);
    EXPECT_EQ(RenderTier(RenderTier::publication).budgetMilliseconds(), 1000.0);
    for (const RenderTier tier : RenderTier::allCases()) EXPECT_EQ(tier.resolutionScale(), 1.0);

    std::vector<std::string_view> reasons;
    // Compares the order of the reasons as well as their spelling.
    for (const AccumulationReset r : AccumulationReset::allCases()) reasons.push_back(r.rawValue());
    EXPECT_EQ(reasons, (std::vector<std::string_view>{"cameraMoved", "sceneChanged", "resolutionChanged", "tierChanged",
                                                      "lightingChanged"}));
}

TEST(ProgressiveAccumulator, RunningMeanAndReset) {
    ProgressiveAccumulator a(2, 1);
    EXPECT_EQ(a.mean(), filled(8, 0));
    EXPECT_EQ(a.pixelCount(), 2);
    EXPECT_FALSE(a.lastReset());
    EXPECT_FALSE(a.hasImage());

    const std::vector<float> first{0.1f, 0.2f, 0.3f, 1, 0.7f, 0.6f, 0.5f, 1};
    a.accumulate(first);
    EXPECT_EQ(a.mean(), first); // copied exactly
    a.accumulate(filled(8, 1));
    a.accumulate(filled(8, 0));
    EXPECT_EQ(a.sampleCount(), 3);
    // The three samples start with 0.1, 1 and 0, so the mean is 1.1 / 3. Index 3 is alpha, which
    // is averaged just like the colours: (1 + 1 + 0) / 3.
    EXPECT_NEAR(a.mean()[0], (0.1f + 1) / 3, 1e-6f);
    EXPECT_NEAR(a.mean()[3], 2.0f / 3, 1e-6f);

    // Convergence is the sample count over the target, capped at 1: 3 / 12 = 0.25, while 3 / 2
    // gives 1. A target of zero or less counts as reached and avoids the division.
    EXPECT_EQ(a.convergence(0), 1.0);
    EXPECT_EQ(a.convergence(-4), 1.0);
    EXPECT_EQ(a.convergence(12), 0.25);
    EXPECT_EQ(a.convergence(2), 1.0);

    a.reset(AccumulationReset::cameraMoved);
    EXPECT_EQ(a.sampleCount(), 0);
    EXPECT_EQ(a.lastReset(), AccumulationReset(AccumulationReset::cameraMoved));
    // The reset zeroes the values but keeps the size, so the next sample must still hold eight
    // floats.
    EXPECT_EQ(a.mean(), filled(8, 0));
    EXPECT_FALSE(a.hasImage());

    ProgressiveAccumulator empty(0, 0);
    EXPECT_TRUE(empty.mean().empty());
    // With no pixels, an empty sample has the right length and is counted.
    empty.accumulate({});
    EXPECT_EQ(empty.sampleCount(), 1);
}

TEST(ProgressiveAccumulator, RefusesBadSizesAndSamples) {
    struct Size {
        std::int64_t width, height;
    };
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    // The last two sizes overflow in different places. The largest integer times 2 already exceeds
    // 64 bits, while 2^31 × 2^31 = 2^62 pixels still fits and fails once multiplied by four values
    // per pixel.
    for (const Size s : {Size{-1, 4}, Size{4, -1}, Size{big, 2}, Size{1LL << 31, 1LL << 31}}) {
        try {
            ProgressiveAccumulator a(s.width, s.height);
            ADD_FAILURE() << s.width << " × " << s.height;
        } catch (const AccumulationError& e) {
            EXPECT_EQ(e.kind(), AccumulationError::Kind::badSize);
        }
    }
    try {
        ProgressiveAccumulator a(-1, 4);
    } catch (const AccumulationError& e) {
        EXPECT_STREQ(e.what(), "an accumulator cannot be -1 × 4 pixels");
    }

    ProgressiveAccumulator a(2, 2);
    a.accumulate(filled(16, 0.5f));
    // The accumulator holds 16 values. 12 is what four pixels would need without alpha, and 15 and
    // 17 miss by one on either side.
    for (const std::size_t length : {0u, 12u, 15u, 17u}) {
        try {
            a.accumulate(filled(length, 1));
            ADD_FAILURE() << length;
        } catch (const AccumulationError& e) {
            EXPECT_EQ(e.kind(), AccumulationError::Kind::sampleLength);
        }
    }
    // Nothing was lost or folded in.
    EXPECT_EQ(a.sampleCount(), 1);
    // An unchanged mean shows that the length is checked before any value is blended in.
    EXPECT_EQ(a.mean(), filled(16, 0.5f));
    try {
        a.accumulate(filled(12, 1));
    } catch (const AccumulationError& e) {
        EXPECT_EQ(e.description(),
                  "a sample of 12 values does not fit an accumulator of 16 values (2 × 2 pixels, four values each)");
    }
}

TEST(TierScheduler, Transitions) {
    // One pixel, so a full sample is four floats.
    TierScheduler s(1, 1);
    EXPECT_EQ(s.tier(), RenderTier(RenderTier::interactive));
    EXPECT_FALSE(s.shouldAccumulate());
    s.accumulate(filled(4, 1)); // interactive: dropped although below the target
    EXPECT_EQ(s.accumulator().sampleCount(), 0);
    EXPECT_FALSE(s.accumulator().lastReset());

    s.beginInteraction(); // already interactive: no reset
    EXPECT_FALSE(s.accumulator().lastReset());

    s.settle();
    EXPECT_EQ(s.tier(), RenderTier(RenderTier::settled));
    EXPECT_EQ(s.accumulator().lastReset(), AccumulationReset(AccumulationReset::tierChanged));
    s.accumulate(filled(4, 1));
    // An invalidation empties the mean but leaves the tier settled, so sampling can restart at
    // once.
    s.invalidate(AccumulationReset::lightingChanged);
    EXPECT_EQ(s.tier(), RenderTier(RenderTier::settled));
    EXPECT_EQ(s.accumulator().sampleCount(), 0);
    s.accumulate(filled(4, 1));
    s.settle(); // already settled: nothing touched
    EXPECT_EQ(s.accumulator().sampleCount(), 1);
    EXPECT_EQ(s.accumulator().lastReset(), AccumulationReset(AccumulationReset::lightingChanged));

    s.beginInteraction();
    // The second call finds the scheduler already interactive and changes nothing.
    s.beginInteraction();
    EXPECT_EQ(s.tier(), RenderTier(RenderTier::interactive));
    EXPECT_EQ(s.accumulator().sampleCount(), 0);
    EXPECT_EQ(s.accumulator().lastReset(), AccumulationReset(AccumulationReset::tierChanged));

    // A wrong-length sample is refused even while samples are being dropped.
    EXPECT_THROW(s.accumulate(filled(3, 1)), AccumulationError);
}

TEST(TierScheduler, ConvergesAtTheTarget) {
    TierScheduler s(1, 1);
    s.settle();
    // The values 0 to 19 sum to 190, and 190 / 20 = 9.5. Twenty samples are just enough for the
    // default target.
    for (int i = 0; i < 20; ++i) s.accumulate(filled(4, float(i)));
    EXPECT_EQ(s.accumulator().sampleCount(), 20);
    EXPECT_TRUE(s.isConverged());
    EXPECT_FALSE(s.shouldAccumulate());
    const std::vector<float> converged = s.accumulator().mean();
    EXPECT_NEAR(converged[0], 9.5f, 1e-5f);
    // Dropped because the target is met; folded in, it would lift the mean to 290 / 21, about
    // 13.8.
    s.accumulate(filled(4, 100));
    EXPECT_EQ(s.accumulator().sampleCount(), 20);
    EXPECT_EQ(s.accumulator().mean(), converged);
    // 250 ms shared by 20 samples.
    EXPECT_EQ(s.millisecondsPerSample(), 12.5);

    struct Target {
        std::int64_t target;
        double msPerSample;
    };
    // A target of 0 or -3 is converged before any sample arrives, and its cost is worked out as if
    // the target were 1, giving 250 ms instead of a division by zero.
    for (const Target t : {Target{0, 250.0}, Target{-3, 250.0}, Target{1, 250.0}, Target{256, 250.0 / 256}}) {
        TierScheduler fresh(1, 1);
        fresh.settle();
        fresh.sampleTarget = t.target;
        EXPECT_EQ(fresh.isConverged(), t.target <= 0) << t.target;
        EXPECT_EQ(fresh.shouldAccumulate(), t.target > 0) << t.target;
        EXPECT_EQ(fresh.millisecondsPerSample(), t.msPerSample) << t.target;
    }
}

TEST(ResolutionPolicy, Dimensions) {
    const ResolutionPolicy& p = ResolutionPolicy::standard;
    EXPECT_EQ(p, (ResolutionPolicy{0.7f, 1.0f, 0.15}));
    // The fraction is the scale squared, since both sides shrink. In float, 0.7 × 0.7 comes to
    // 0.48999998, and the comparison is exact.
    EXPECT_EQ(p.pixelFraction(true), 0.48999998f);
    EXPECT_EQ(p.pixelFraction(false), 1.0f);

    struct Case {
        float interactiveScale;
        std::int64_t width, height;
        bool interacting;
        std::pair<std::int64_t, std::int64_t> size;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each side is scaled, rounded, made even downwards and kept at 2 or more: 1001 × 0.7 = 700.7
    // goes to 701, then 700, and 1 × 0.7 goes to 1, then 0, then 2. NaN and negative scales end at
    // the minimum of 2. An infinite scale is capped at 2^62, which is even and fits the integer
    // type.
    const Case cases[] = {
        {0.7f, 1001, 3, true, {700, 2}},
        {0.7f, 1920, 1080, true, {1344, 756}},
        {0.7f, 1, 1, true, {2, 2}},
        {0.7f, 2, 3, true, {2, 2}},
        {0.7f, 1001, 1001, false, {1000, 1000}},
        {0.7f, 0, 0, false, {2, 2}},
        {0.5f, 5, 7, true, {2, 4}}, // 2.5 rounds away to 3, made even to 2; 3.5 to 4
        {nan, 100, 100, true, {2, 2}},
        {-1, 100, 100, true, {2, 2}},
        {inf, 100, 100, true, {std::int64_t(1) << 62, std::int64_t(1) << 62}},
    };
    for (const Case& k : cases) {
        // The interactive scale is the one field that varies; the settled scale stays 1, so a case
        // that is not interacting just has its size made even.
        const ResolutionPolicy policy{k.interactiveScale, 1.0f, 0.15};
        EXPECT_EQ(policy.dimensions(k.width, k.height, k.interacting), k.size) << k.width << "×" << k.height;
    }
}

} // namespace
} // namespace quib
