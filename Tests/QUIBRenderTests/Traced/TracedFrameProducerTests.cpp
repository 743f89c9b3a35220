/*
 * Checks how traced frames are requested, superseded and delivered. A test asks a producer for
 * frames on its own thread; each finished frame comes back as a function posted to a queue, and
 * only draining that queue runs the completion that stores the result. Results are therefore read
 * after waitIdle() and then drain(), in that order. The last test measures successive frames of
 * one view against a separately rendered still.
 */
#include "QUIBRender/Traced/TracedFrameProducer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>

#include "QUIBRender/Traced/TracedStill.hpp"
#include "TracedScenes.hpp"
#include "UbiquitinCartoon.hpp"

namespace quib {
namespace {

// The caller's event loop: posted completions wait until drained.
struct PostedQueue {
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    // Whether any completion was posted from the caller's own thread.
    bool postedInline = false;
    TracedFrameProducer::Poster poster() {
        // The caller's id is taken here, once, so poster() has to be called on the thread that
        // will ask for frames. The function keeps a pointer to this queue, which must outlive a
        // producer holding it.
        return [this, caller = std::this_thread::get_id()](std::function<void()> f) {
            std::lock_guard<std::mutex> lock(mutex);
            // Sticky: one inline post keeps it true however many posts follow from other threads.
            postedInline = postedInline || std::this_thread::get_id() == caller;
            posted.push_back(std::move(f));
        };
    }
    void drain() {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Taking the whole list under the lock and running it after release lets a completion
            // post again without deadlock; what it posts waits for the next drain.
            now.swap(posted);
        }
        for (auto& f : now) f();
    }
};

struct TracedFrameProducerTest : ::testing::Test {
    RayTracedTierC tier{DeviceCaps{}};
    PostedQueue loop;
    std::vector<TracedFrameProducer::Result> delivered;
    void SetUp() override {
        const auto scene = test::mixedScene();
        tier.build(scene.spheres, scene.colours, scene.palette, scene.ribbon, scene.bonds, scene.bondColours);
    }
    TracedFrameProducer::Completion keep() {
        // Runs inside drain(), on the test's thread, so the vector needs no lock of its own.
        return [this](TracedFrameProducer::Result r) { delivered.push_back(std::move(r)); };
    }
    static TracedFrameProducer::Request frame(std::uint64_t generation, std::int64_t index, int samples = 1,
                                              int width = 40, int height = 30) {
        TracedFrameProducer::Request r;
        r.camera = test::frontCamera();
        r.sampleIndex = index;
        r.samples = samples;
        r.bounces = 2;
        r.width = width;
        r.height = height;
        r.generation = generation;
        return r;
    }
};

TEST_F(TracedFrameProducerTest, ANewerGenerationSupersedesAndACancelledFramePresentsNothing) {
    TracedFrameProducer producer(tier, loop.poster());
    // Superseded while in flight or waiting.
    ASSERT_TRUE(producer.request(frame(1, 0, 16, 128, 96), keep()));
    ASSERT_TRUE(producer.request(frame(2, 0), keep()));
    EXPECT_FALSE(producer.request(frame(1, 1), keep())); // older than one asked for
    producer.waitIdle();
    loop.drain();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].generation, 2u);

    // Finished, but superseded before its completion ran.
    delivered.clear();
    ASSERT_TRUE(producer.request(frame(3, 0), keep()));
    // Idle but not drained: generation 3 can only be dropped when its posted function runs, by
    // which time 4 is the latest.
    producer.waitIdle();
    ASSERT_TRUE(producer.request(frame(4, 0), keep()));
    producer.waitIdle();
    loop.drain();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].generation, 4u);
    EXPECT_EQ(producer.latestGeneration(), 4u);

    // A zero width is refused even though the generation is newer.
    EXPECT_FALSE(producer.request(frame(5, 0, 1, 0, 30), keep()));
}

TEST_F(TracedFrameProducerTest, FramesOfOneGenerationRunInOrderAtTheirSize) {
    TracedFrameProducer producer(tier, loop.poster());
    ASSERT_TRUE(producer.request(frame(7, 0), keep()));
    ASSERT_TRUE(producer.request(frame(7, 1, 2), keep()));
    // Index 3 because the request before it took samples 1 and 2. A change of size within a
    // generation supersedes nothing.
    ASSERT_TRUE(producer.request(frame(7, 3, 1, 48, 36), keep()));
    producer.waitIdle();
    loop.drain();
    ASSERT_EQ(delivered.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const auto& r = delivered[k];
        EXPECT_FALSE(r.error);
        EXPECT_EQ(r.sampleIndex, std::int64_t(std::vector<int>{0, 1, 3}[k]));
        const int w = k == 2 ? 48 : 40, h = k == 2 ? 36 : 30;
        EXPECT_EQ(r.picture.width, w);
        EXPECT_EQ(r.picture.height, h);
        EXPECT_EQ(r.bgra.size(), std::size_t(w) * h * 4);
        // Fatal, as the next line dereferences it.
        ASSERT_NE(r.albedo, nullptr);
        EXPECT_EQ(r.albedo->width, w);
    }
    EXPECT_EQ(delivered[1].samples, 2);
    EXPECT_FALSE(loop.postedInline);
    // The delivered bytes are the delivered picture converted, not a separate rendering.
    EXPECT_EQ(TracedFrameProducer::bytesOf(delivered[2].picture), delivered[2].bgra);
}

TEST_F(TracedFrameProducerTest, ARebuildWaitsForTheFrameAndLaterFramesSeeTheNewScene) {
    TracedFrameProducer producer(tier, loop.poster());
    ASSERT_TRUE(producer.request(frame(1, 0, 16, 128, 96), keep()));
    // Compared as a difference because SetUp() has already built the tier once.
    const std::int64_t before = tier.buildCount();
    producer.rebuild([](RayTracedTierC& t) {
        const auto scene = test::shadowScene(false);
        t.build(scene.spheres, scene.colours, scene.palette, nullptr, {}, {});
    });
    // Read straight after the call, so the rebuild has to be done by the time rebuild() returns.
    EXPECT_EQ(tier.buildCount(), before + 1);
    ASSERT_TRUE(producer.request(frame(2, 0), keep()));
    producer.waitIdle();
    loop.drain();
    ASSERT_FALSE(delivered.empty());
    EXPECT_EQ(delivered.back().generation, 2u);
    // The one sphere of the new scene, centred: the corners are ground.
    const auto& albedo = *delivered.back().albedo;
    // The guide's w is negative where the pixel shows ground and positive on a surface.
    EXPECT_LT(albedo.at(0, 0).w, 0);
    EXPECT_GT(albedo.at(20, 15).w, 0);
}

double meanLevels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        // Skips alpha, which would dilute the mean: differences of 3, 6, 3 and 0 give 4 over the
        // colours but 3 over all four. Both pictures must be the same size and not empty, or the
        // division is 0 / 0.
        if (k % 4 == 3) continue;
        sum += std::fabs(double(a[k]) - double(b[k]));
        ++n;
    }
    return sum / double(n);
}

// Exercises the running mean; with the temporal reuse in place the settled
// picture is its histories' mean, which must converge the same way.
TEST(TracedFrameProducer, ASettledViewConvergesOnTheStill) {
    const auto& u = bench::ubiquitinCartoon(QUIB_TEST_FIXTURES "/mmcif/1ubq.cif");
    RayTracedTierC tier{DeviceCaps{}};
    tier.build({}, {}, u.palette, u.mesh, {}, {});
    const int width = 160, height = 120, bounces = 3;
    // Rendered before the producer exists, so the two never trace with the tier at once.
    const auto still = TracedStill::render(
        tier, {.camera = u.camera, .width = width, .height = height, .samples = 256, .bounces = bounces});

    PostedQueue loop;
    std::vector<TracedFrameProducer::Result> frames;
    TracedFrameProducer producer(tier, loop.poster());
    TracedFrameProducer::Request r;
    r.camera = u.camera;
    r.width = width;
    r.height = height;
    r.bounces = bounces;
    // One generation for all five requests, so that none supersedes another before the drain.
    r.generation = 1;
    std::int64_t index = 0;
    // The ranges adjoin: they start at 0, 1, 4, 16 and 64 and bring the total to 1, 4, 16, 64 and
    // 128 samples.
    for (int samples : {1, 3, 12, 48, 64}) {
        r.sampleIndex = index;
        r.samples = samples;
        ASSERT_TRUE(producer.request(r, [&](TracedFrameProducer::Result f) { frames.push_back(std::move(f)); }));
        index += samples;
    }
    producer.waitIdle();
    loop.drain();
    ASSERT_EQ(frames.size(), 5u);
    std::vector<double> levels;
    for (const auto& f : frames) levels.push_back(meanLevels(f.bgra, still.frame.colour));
    for (std::size_t k = 1; k < levels.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "after " << frames[k].sampleIndex + frames[k].samples << " samples");
        EXPECT_LT(levels[k], levels[k - 1]);
    }
    // In byte levels out of 255, averaged over the colour channels.
    EXPECT_LE(levels.back(), 2.0);
}

} // namespace
} // namespace quib
