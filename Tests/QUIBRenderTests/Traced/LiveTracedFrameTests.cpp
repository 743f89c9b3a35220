/*
 * Draws small 40 by 30 pictures sample by sample and checks the state LiveTracedFrame carries from
 * one sample to the next: the running mean, the seed, the indirect phase and the guide images. The
 * fixture builds one mixed scene into the tier, and its sample helper fixes camera and lighting so
 * that a test varies just what it is about. Later tests cancel samples or undo batches and compare
 * against the state before, or against a second frame drawn without the interruption. The rest
 * cover a tier without a scene, colours that are not numbers, and different thread counts.
 */
#include "QUIBRender/Traced/LiveTracedFrame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tbb/task_arena.h>

#include "TracedScenes.hpp"

namespace quib {
namespace {

struct LiveTracedFrameTest : ::testing::Test {
    RayTracedTierC tier{DeviceCaps{}};
    static constexpr int width = 40, height = 30;
    void SetUp() override {
        const auto scene = test::mixedScene();
        tier.build(scene.spheres, scene.colours, scene.palette, scene.ribbon, scene.bonds, scene.bondColours);
    }
    // Here shown comes before moving, while tracedLiveFrame takes moving first, so mind the order
    // when adding arguments. The result is null when the sample was cancelled.
    const TracedImage* sample(LiveTracedFrame& live, std::int64_t index, bool shown = true, bool moving = false,
                              Vec3 background = {0, 0, 0}, int w = width, int h = height,
                              const std::atomic<bool>* cancel = nullptr) {
        return live.tracedLiveFrame(tier, test::frontCamera(), index, background, 2, Lighting::threePoint, moving,
                                    shown, w, h, cancel);
    }
};

TEST(LiveTracedFrame, FilterSamplesRelaxToTheTrueCountBy128) {
    struct Case {
        std::int64_t index;
        bool shown;
        std::int64_t n;
    };
    // A shown picture counts 8 samples from index 7 to 63, then nears the true count. The values
    // agree with 8 + (n - 8) · (index - 63) / 64, rounded, where n = index + 1: index 100 gives 8
    // + 93 · 37 / 64 = 61.8, so 62. Pictures not shown use the true count throughout the table.
    for (const Case& c : {Case{0, true, 1}, Case{7, true, 8}, Case{20, true, 8}, Case{63, true, 8}, Case{64, true, 9},
                          Case{100, true, 62}, Case{126, true, 125}, Case{127, true, 128}, Case{300, true, 301},
                          Case{20, false, 21}, Case{100, false, 101}}) {
        SCOPED_TRACE(testing::Message() << c.index << (c.shown ? " shown" : " not shown"));
        EXPECT_EQ(LiveTracedFrame::filterSamples(c.index, c.shown), c.n);
    }
}

TEST_F(LiveTracedFrameTest, GuidesAreWrittenOnlyWhileTheyCanBeUsed) {
    // A guide still held elsewhere is never overwritten: a sample that
    // writes the guides writes a new image.
    struct Case {
        const char* name;
        bool unified;
        std::vector<std::int64_t> before;
        std::int64_t index;
        bool shown;
        bool written;
    };
    // The index passed in decides, not the number of samples drawn: these cases jump from index 0
    // straight to 14, 15, 254 or 255. Each pair of neighbours straddles a limit, so moving a limit
    // by one fails a case.
    const Case cases[] = {
        {"unified first sample", true, {0, 1}, 0, true, true},
        {"unified later sample keeps the centred guides", true, {0}, 1, true, false},
        {"moving frame hand-over", false, {0}, 14, false, true},
        {"not shown from 15", false, {0}, 15, false, false},
        {"shown below 255", false, {0}, 254, true, true},
        {"shown from 255", false, {0}, 255, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveTracedFrame live;
        live.unifiedSettle = c.unified;
        for (std::int64_t index : c.before) ASSERT_NE(sample(live, index), nullptr);
        // Holding the image across the next sample makes the pointer comparison below meaningful,
        // since its address cannot be taken by a new image meanwhile.
        const auto held = live.liveAlbedo();
        ASSERT_NE(held, nullptr);
        ASSERT_NE(sample(live, c.index, c.shown), nullptr);
        EXPECT_EQ(live.liveAlbedo() != held, c.written);
    }
}

TEST_F(LiveTracedFrameTest, SamplingStateFollowsTheSamples) {
    LiveTracedFrame live;
    ASSERT_NE(sample(live, 0, true, true), nullptr);
    EXPECT_EQ(live.liveSeed(), 1);
    EXPECT_EQ(live.indirectPhase(), 1);
    EXPECT_TRUE(live.liveGuidesCentred());
    ASSERT_TRUE(live.liveLook());
    // A second sample at index 0 starts the mean again but not the seed. Two samples here and
    // three below give seed 5, while the mean holds 1 + 3 = 4.
    ASSERT_NE(sample(live, 0, true, true), nullptr);
    EXPECT_EQ(live.indirectPhase(), 2);
    for (int k = 0; k < 3; ++k) ASSERT_NE(sample(live, 1 + k), nullptr);
    EXPECT_EQ(live.liveSeed(), 5);
    EXPECT_EQ(live.indirectPhase(), 2); // only moving samples advance it
    EXPECT_TRUE(live.liveGuidesCentred());
    EXPECT_EQ(live.accumulatedSamples(), 4);

    // The albedo guide marks the ground with a negative distance and the scene with its own.
    const TracedImage& albedo = *live.liveAlbedo();
    EXPECT_LT(albedo.at(0, 0).w, 0);
    EXPECT_GT(albedo.at(width / 2, height / 2).w, 0);
}

TEST_F(LiveTracedFrameTest, LookSizeAndBuildChangesStartTheMeanAgain) {
    struct Case {
        const char* name;
        Vec3 background;
        int w;
        bool rebuild;
    };
    for (const Case& c : {Case{"same", {0, 0, 0}, width, false}, Case{"background", {0, 0, 0.5f}, width, false},
                          Case{"size", {0, 0, 0}, width + 8, false}, Case{"rebuild", {0, 0, 0}, width, true}}) {
        SCOPED_TRACE(c.name);
        LiveTracedFrame live;
        for (int k = 0; k < 3; ++k) ASSERT_NE(sample(live, k), nullptr);
        // Building the very same scene again still counts as a change: the mean restarts because
        // of the build, not because of different contents.
        if (c.rebuild) SetUp();
        const TracedImage* picture = sample(live, 3, true, false, c.background, c.w);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width, c.w);
        // The fourth sample has index 3, so a count of 1 comes from the changed look, size or
        // build and not from an index of 0.
        EXPECT_EQ(live.accumulatedSamples(), std::string(c.name) == "same" ? 4 : 1);
    }
}

TEST_F(LiveTracedFrameTest, ACancelledSampleKeepsNothing) {
    LiveTracedFrame live;
    ASSERT_NE(sample(live, 0), nullptr);
    ASSERT_NE(sample(live, 1), nullptr);
    // A copy, because the frame's own mean is what the cancelled samples might alter.
    const TracedImage mean = live.accumulated();
    const std::atomic<bool> cancel{true};
    // Index 2 would have continued the sequence, and index 0, sent as moving, would have restarted
    // the mean and advanced the phase. Both also bring a new background, so seed, phase, mean and
    // look must each stay at their values from before.
    for (std::int64_t index : {2, 0}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(sample(live, index, true, index == 0, {0, 0, 0.5f}, width, height, &cancel), nullptr);
        EXPECT_EQ(live.liveSeed(), 2);
        EXPECT_EQ(live.indirectPhase(), 0);
        EXPECT_EQ(live.accumulatedSamples(), 2);
        EXPECT_EQ(live.accumulated().rgba, mean.rgba);
        EXPECT_EQ(live.liveLook()->background.z, 0.0f);
    }
    // Guides cut short are written again by the next sample.
    EXPECT_FALSE(live.liveGuidesCentred());
    const auto held = live.liveAlbedo();
    ASSERT_NE(sample(live, 2), nullptr);
    EXPECT_NE(live.liveAlbedo(), held);
    EXPECT_EQ(live.accumulatedSamples(), 3);
}

// A frame of several samples commits all of them or, cancelled or left
// undelivered, none: the next sample is drawn as if it had never run.
TEST_F(LiveTracedFrameTest, ABatchKeepsAllItsSamplesOrNone) {
    // Returns a copy, and an empty vector for a null picture. The check that expected is not empty
    // keeps two failed samples from passing as equal.
    const auto next = [&](LiveTracedFrame& live) {
        const TracedImage* picture = sample(live, 2);
        return picture ? picture->rgba : std::vector<float>();
    };
    LiveTracedFrame straight;
    ASSERT_NE(sample(straight, 0, true, true), nullptr);
    ASSERT_NE(sample(straight, 1), nullptr);
    const TracedImage mean = straight.accumulated();
    const std::vector<float> expected = next(straight);
    ASSERT_FALSE(expected.empty());

    const std::atomic<bool> cancel{true};
    struct Case {
        const char* name;
        bool cancelLast;
    };
    for (const Case& c : {Case{"cancelled after two samples", true}, Case{"finished, not delivered", false}}) {
        SCOPED_TRACE(c.name);
        LiveTracedFrame live;
        ASSERT_NE(sample(live, 0, true, true), nullptr);
        ASSERT_NE(sample(live, 1), nullptr);
        // From here to endBatch the samples are provisional. Index 2 is drawn as not shown and 3
        // as shown, so the undo has to cover both kinds.
        live.beginBatch();
        for (std::int64_t index : {2, 3}) ASSERT_NE(sample(live, index, index == 3), nullptr);
        if (c.cancelLast) {
            EXPECT_EQ(sample(live, 4, true, false, {0, 0, 0}, width, height, &cancel), nullptr);
        }
        // Passing false drops the batch even when each of its samples finished. Count and seed
        // return to 2, and drawing index 2 afterwards must give the uninterrupted frame's picture
        // exactly.
        live.endBatch(false);
        EXPECT_EQ(live.accumulatedSamples(), 2);
        EXPECT_EQ(live.accumulated().rgba, mean.rgba);
        EXPECT_EQ(live.liveSeed(), 2);
        EXPECT_EQ(next(live), expected);
    }

    // A batch that stands is the same samples drawn one by one.
    LiveTracedFrame one, batched;
    for (LiveTracedFrame* live : {&one, &batched}) {
        ASSERT_NE(sample(*live, 0, true, true), nullptr);
        if (live == &batched) live->beginBatch();
        // Both frames get the same shown flags, which leaves the batch calls as the sole
        // difference between them. The final count is 1 + 3 in the batch + 1 after it = 5.
        for (std::int64_t index : {1, 2, 3}) ASSERT_NE(sample(*live, index, index == 3), nullptr);
        if (live == &batched) live->endBatch(true);
    }
    EXPECT_EQ(sample(batched, 4)->rgba, sample(one, 4)->rgba);
    EXPECT_EQ(batched.accumulatedSamples(), 5);
}

TEST_F(LiveTracedFrameTest, ACancelledTraceSkipsEveryTile) {
    TracedImage picture(width, height);
    // The value -7 is a marker: any pixel written despite the cancel flag would replace it. The
    // flag is set before the call, so not even a first tile may run.
    std::fill(picture.rgba.begin(), picture.rgba.end(), -7.0f);
    const std::atomic<bool> cancel{true};
    RayTracedTierC::TraceRequest request;
    request.camera = test::frontCamera();
    request.cancel = &cancel;
    EXPECT_FALSE(tier.trace(picture, request));
    for (float v : picture.rgba) ASSERT_EQ(v, -7.0f);
    std::vector<float> sum(std::size_t(width) * height * 4, -7.0f);
    EXPECT_FALSE(tier.traceSum(sum, width, height, request, 2));
    for (float v : sum) ASSERT_EQ(v, -7.0f);
}

TEST_F(LiveTracedFrameTest, ATierWithoutASceneGivesTheGround) {
    // No build is called on this tier, so each pixel must show the background and carry the
    // guide's negative ground distance.
    RayTracedTierC empty{DeviceCaps{}};
    LiveTracedFrame live;
    const TracedImage* picture = live.tracedLiveFrame(empty, test::frontCamera(), 0, {0.2f, 0.3f, 0.4f}, 2,
                                                      Lighting::threePoint, false, true, 8, 6);
    ASSERT_NE(picture, nullptr);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const Vec4 p = picture->at(x, y);
            ASSERT_FLOAT_EQ(p.x, 0.2f);
            ASSERT_FLOAT_EQ(p.z, 0.4f);
            ASSERT_LT(live.liveAlbedo()->at(x, y).w, 0);
        }
}

TEST_F(LiveTracedFrameTest, NonFiniteSamplesNeverEnterTheMean) {
    // A colour that is not a number makes every sample of its atom one.
    auto scene = test::mixedScene();
    scene.palette[2] = {std::nanf(""), 0.5f, 0.5f, 1};
    tier.build(scene.spheres, scene.colours, scene.palette, scene.ribbon, scene.bonds, scene.bondColours);
    LiveTracedFrame live;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const TracedImage* picture = sample(live, k);
        ASSERT_NE(picture, nullptr);
        // Checked after each sample, since one value that is not a number would stay in a running
        // sum for good. The mean and the picture made from it are tested apart.
        for (float v : live.accumulated().rgba) ASSERT_TRUE(std::isfinite(v));
        for (float v : picture->rgba) ASSERT_TRUE(std::isfinite(v));
    }
    // The ground beside the atoms is still traced.
    EXPECT_EQ(live.accumulated().at(0, 0).w, 1.0f);
}

// Without the unified settle the histories are half floats (46 bytes a
// pixel of them and the packed guides, against 82 in floats), read by the
// filter and the composition.
TEST_F(LiveTracedFrameTest, PicturesDoNotDependOnTheThreadCount) {
    for (const bool unified : {true, false}) {
        SCOPED_TRACE(unified);
        std::vector<std::vector<float>> pictures;
        for (int threads : {1, 4, 15}) {
            // The arena caps the threads the sample may use. Each run has its own frame, so no
            // history passes from one thread count to the next, and the pictures must match
            // exactly.
            tbb::task_arena arena(threads);
            arena.execute([&] {
                LiveTracedFrame live;
                live.unifiedSettle = unified;
                std::vector<float> last;
                for (int k = 0; k < 3; ++k) last = sample(live, k, true, k == 0)->rgba;
                pictures.push_back(last);
                EXPECT_EQ(live.historyBytes(), std::int64_t(unified ? 82 : 46) * width * height);
            });
        }
        EXPECT_EQ(pictures[0], pictures[1]);
        EXPECT_EQ(pictures[0], pictures[2]);
        EXPECT_TRUE(std::all_of(pictures[0].begin(), pictures[0].end(), [](float v) { return std::isfinite(v); }));
    }
}

} // namespace
} // namespace quib
