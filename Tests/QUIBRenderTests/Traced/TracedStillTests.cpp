#include "QUIBRender/Traced/TracedStill.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "QUIBRender/Scene/GPUError.hpp"
#include "TracedScenes.hpp"

namespace quib {
namespace {

struct TracedStillTest : ::testing::Test {
    RayTracedTierC tier{DeviceCaps{}};
    void SetUp() override {
        const auto scene = test::mixedScene();
        tier.build(scene.spheres, scene.colours, scene.palette, scene.ribbon, scene.bonds, scene.bondColours);
    }
    TracedStill::Request request(std::int64_t samples) const {
        return {.camera = test::frontCamera(), .width = 40, .height = 30, .samples = samples};
    }
};

TEST_F(TracedStillTest, ZeroSamplesTraceOneAndDivideByOne) {
    const auto none = TracedStill::render(tier, request(0));
    const auto one = TracedStill::render(tier, request(1));
    EXPECT_EQ(none.samplesSummed, 1);
    EXPECT_EQ(none.frame, one.frame);
    EXPECT_EQ(none.frame.colour.size(), 40u * 30u * 4u);
    EXPECT_TRUE(none.frame.ids.empty());
    EXPECT_TRUE(none.frame.depth.empty());
    for (std::size_t p = 3; p < none.frame.colour.size(); p += 4) ASSERT_EQ(none.frame.colour[p], 255);
}

TEST_F(TracedStillTest, MeanIsOverTheSamplesActuallySummed) {
    // Cut short after two of four samples, the picture is the two-sample
    // mean, not that sum spread over four.
    const auto cut = TracedStill::render(tier, request(4), true, {.stopBeforeSample = 2});
    const auto two = TracedStill::render(tier, request(2));
    EXPECT_EQ(cut.samplesSummed, 2);
    EXPECT_EQ(cut.frame, two.frame);
}

TEST_F(TracedStillTest, ImagesThatCannotBeMadeAreAnAllocationFailure) {
    for (const auto& [name, req, faults] :
         {std::tuple{"refused", request(1), TracedStill::Faults{.refuseImages = true}},
          std::tuple{"no pixels", TracedStill::Request{.camera = test::frontCamera(), .width = 0, .height = 30},
                     TracedStill::Faults{}}}) {
        SCOPED_TRACE(name);
        try {
            TracedStill::render(tier, req, true, faults);
            FAIL() << "rendered without images";
        } catch (const GPUError& e) {
            EXPECT_EQ(e.kind(), GPUError::Kind::allocationFailed);
        }
    }
}

TEST_F(TracedStillTest, DenoisingFewSamplesIsSkippedWithoutADenoiser) {
    for (std::int64_t samples : {7, 8}) {
        SCOPED_TRACE(samples);
        auto asked = request(samples);
        asked.denoise = true;
        const auto denoised = TracedStill::render(tier, asked);
        EXPECT_FALSE(denoised.denoised);
        EXPECT_EQ(denoised.frame, TracedStill::render(tier, request(samples)).frame);
    }
}

TEST_F(TracedStillTest, StillIsTheSameOnOneThreadAndOnFifteen) {
    const auto stillOn = [&](int threads) {
        TracedStill::Result result;
        tbb::task_arena(threads).execute([&] { result = TracedStill::render(tier, request(3)); });
        return result.frame;
    };
    EXPECT_EQ(stillOn(1), stillOn(15));
}

TEST_F(TracedStillTest, MoreSamplesSmoothTheEdges) {
    // Jittered samples average across silhouettes, so some edge pixel takes a
    // value between what one sample gives on either side.
    const auto one = TracedStill::render(tier, request(1)).frame;
    const auto many = TracedStill::render(tier, request(16)).frame;
    EXPECT_NE(one.colour, many.colour);
}

} // namespace
} // namespace quib
