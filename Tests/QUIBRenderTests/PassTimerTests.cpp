/*
 * Checks how passes on the GPU are timed with pairs of timestamps kept in a ring of four frames. A
 * pass attaches to the open frame and writes one sample at its start and one when it ends or
 * leaves its scope; closing the frame hands out its base and labels. Its spans are worked out
 * later, which has to happen before the fourth frame after it takes the same quarter. Counters
 * held in memory stand behind the tests of the ring, and the last test uses a GL device.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GLTestSupport.hpp"
#include "QUIBRender/GL/CommandQueue.hpp"
#include "QUIBRender/GL/PassTimer.hpp"

namespace quib {
namespace {

// Samples written in order get the timestamps 1000, 2000, …; a sample can be
// made to read as unwritten or given a value of its own.
struct FakeCounters final : PassTimer::Counters {
    // Keeps the order of the writes, which also sets the clock: the nth write gets the timestamp n
    // * 1000, whichever sample it goes to.
    std::vector<std::int64_t> writes;
    std::map<std::int64_t, std::uint64_t> samples;
    bool failResolve = false;
    std::uint64_t clock = 0;

    void write(std::int64_t sample) override {
        writes.push_back(sample);
        samples[sample] = 1000 * std::uint64_t(writes.size());
    }
    std::optional<std::vector<std::uint64_t>> resolve(std::int64_t first, std::int64_t count) override {
        // A failed read as a whole is different from a single unwritten sample, which comes back
        // as errorValue among the others.
        if (failResolve) return std::nullopt;
        std::vector<std::uint64_t> out;
        for (std::int64_t s = first; s < first + count; ++s) {
            const auto it = samples.find(s);
            out.push_back(it == samples.end() ? PassTimer::errorValue : it->second);
        }
        return out;
    }
    void forget(std::int64_t first, std::int64_t count) override {
        for (std::int64_t s = first; s < first + count; ++s) samples.erase(s);
    }
    PassTimer::ClockPair sampleClocks() override {
        // Both clocks advance by the same 10, so their ratio is 1 and timestamps count as plain
        // nanoseconds.
        clock += 10;
        return {clock, clock};
    }
};

struct Timed {
    // The timer owns the counters; this pointer only looks into them and is valid as long as the
    // timer lives.
    FakeCounters* counters;
    PassTimer timer;
    Timed() : Timed(new FakeCounters) {}
    explicit Timed(FakeCounters* c) : counters(c), timer(std::unique_ptr<PassTimer::Counters>(c)) {}
};

TEST(PassTimer, RingOfFourFrames) {
    Timed t;
    std::vector<std::int64_t> bases;
    for (int i = 0; i < 5; ++i) {
        t.timer.beginFrame();
        // The returned pass is dropped at the end of the statement, which writes its end sample,
        // so each frame makes two writes.
        t.timer.attach("pass");
        bases.push_back(t.timer.closeFrame()->base);
    }
    // The base counts passes, not samples. A frame has room for 16 passes of two samples, so four
    // frames fill the 128 samples and the fifth starts again at 0.
    EXPECT_EQ(bases, (std::vector<std::int64_t>{0, 16, 32, 48, 0}));
    EXPECT_EQ(PassTimer::sampleCount, 128);
    // Frame 1 of the ring writes samples 32 and 33 for its first pass.
    EXPECT_EQ(t.counters->writes[2], 32);
    EXPECT_EQ(t.counters->writes[3], 33);
}

TEST(PassTimer, SixteenPassesAFrame) {
    Timed t;
    t.timer.beginFrame();
    t.timer.beginFrame(); // an open frame is replaced
    for (int i = 0; i < 17; ++i) {
        PassTimer::Pass pass = t.timer.attach("pass " + std::to_string(i));
        EXPECT_EQ(pass.isTimed(), i < 16) << i;
    }
    const auto frame = t.timer.closeFrame();
    ASSERT_TRUE(frame);
    // The frame that was replaced had already taken the first quarter, so this one gets the
    // second.
    EXPECT_EQ(frame->base, 16);
    EXPECT_EQ(frame->labels.size(), 16u);
    EXPECT_EQ(frame->labels.back(), "pass 15");
    EXPECT_EQ(t.counters->writes.size(), 32u); // the 17th wrote nothing
    // The last pass is 16 + 15 = 31, and its end sample is 63.
    EXPECT_EQ(t.counters->writes.back(), 2 * 31 + 1);
    EXPECT_FALSE(t.timer.closeFrame());

    // No open frame: nothing is taken or written.
    EXPECT_FALSE(t.timer.attach("late").isTimed());
    EXPECT_EQ(t.counters->writes.size(), 32u);
}

TEST(PassTimer, CurrentTimerTimesPasses) {
    Timed t;
    EXPECT_FALSE(PassTimer::timeCurrent("raster present").isTimed());
    t.timer.beginFrame();
    PassTimer::setCurrent(&t.timer);
    {
        PassTimer::Pass pass = PassTimer::timeCurrent("raster present");
        EXPECT_EQ(pass.slot(), 0);
    }
    // The current timer is a pointer to a local object here, so it is cleared before that object
    // goes away.
    PassTimer::setCurrent(nullptr);
    EXPECT_EQ(t.counters->writes, (std::vector<std::int64_t>{0, 1}));
    const auto frame = t.timer.closeFrame();
    const auto spans = t.timer.spans(*frame, 0);
    ASSERT_EQ(spans.size(), 1u);
    // Samples 0 and 1 hold 1000 and 2000 nanoseconds: a length of 0.001 ms that starts at 0.001
    // ms.
    EXPECT_EQ(spans[0], (PassTimer::Span{"raster present", 0.001, 0.001}));
}

TEST(PassTimer, SpanArithmetic) {
    const PassTimer::Frame three{0, {"a", "b", "c"}};
    const std::uint64_t error = PassTimer::errorValue;
    struct Case {
        const char* name;
        PassTimer::Frame frame;
        std::vector<std::uint64_t> timestamps;
        double ratio, since;
        std::vector<PassTimer::Span> spans;
    };
    // Timestamps are nanoseconds and since is in seconds. In the second case the length is 2.5 ms
    // * 2 = 5 ms, and the start is 5 ms * 2 - 4 ms = 6 ms. A pass with an unwritten sample or an
    // end before its start is dropped while the others keep their labels; one of zero length
    // stays. Three labels need six timestamps, and with five the whole frame gives nothing.
    const Case cases[] = {
        {"one pass", {0, {"trace"}}, {5'000'000, 7'500'000}, 1, 0, {{"trace", 2.5, 5.0}}},
        {"since and ratio", {0, {"trace"}}, {5'000'000, 7'500'000}, 2, 0.004, {{"trace", 5.0, 6.0}}},
        {"unwritten end left out",
         three,
         {1'000'000, error, 2'000'000, 3'000'000, 4'000'000, 4'000'000},
         1,
         0,
         {{"b", 1.0, 2.0}, {"c", 0.0, 4.0}}},
        {"unwritten start left out",
         three,
         {error, 1, 2'000'000, 3'000'000, 5, 6},
         1,
         0,
         {{"b", 1.0, 2.0}, {"c", 0.000001, 0.000005}}},
        {"backwards left out",
         three,
         {3'000'000, 2'000'000, 2'000'000, 3'000'000, 0, 0},
         1,
         0,
         {{"b", 1.0, 2.0}, {"c", 0, 0}}},
        {"too few samples", three, {1, 2, 3, 4, 5}, 1, 0, {}},
        {"no labels", {0, {}}, {1, 2}, 1, 0, {}},
    };
    for (const Case& k : cases) {
        const auto spans = PassTimer::spans(k.frame, k.timestamps, k.ratio, k.since);
        // The sizes must agree before the loop below, which indexes both lists.
        ASSERT_EQ(spans.size(), k.spans.size()) << k.name;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans[i].label, k.spans[i].label) << k.name;
            EXPECT_DOUBLE_EQ(spans[i].ms, k.spans[i].ms) << k.name;
            EXPECT_DOUBLE_EQ(spans[i].atMs, k.spans[i].atMs) << k.name;
        }
    }

    struct Ratio {
        PassTimer::ClockPair first, second;
        double ratio;
    };
    // The first row gives (300 - 100) / (110 - 10) = 2. If either clock stands still or the first
    // runs backwards, the ratio falls back to 1, which also avoids dividing by zero.
    const Ratio ratios[] = {
        {{100, 10}, {300, 110}, 2.0},
        {{100, 10}, {100, 110}, 1.0},
        {{100, 10}, {300, 10}, 1.0},
        {{300, 10}, {100, 20}, 1.0},
    };
    for (const Ratio& r : ratios) EXPECT_EQ(PassTimer::clockRatio(r.first, r.second), r.ratio);
}

TEST(PassTimer, UnreadableSamplesGiveNoSpans) {
    Timed t;
    t.timer.beginFrame();
    t.timer.attach("pass");
    const auto frame = t.timer.closeFrame();
    t.counters->failResolve = true;
    EXPECT_TRUE(t.timer.spans(*frame, 0).empty());
    t.counters->failResolve = false;
    // Working out spans does not use the frame up, so it can be tried again after a failed read.
    EXPECT_EQ(t.timer.spans(*frame, 0).size(), 1u);
}

TEST(PassTimer, ReusedQuarterForgetsOlderSamples) {
    Timed t;
    t.timer.beginFrame();
    t.timer.attach("old").end();
    for (int i = 0; i < 4; ++i) t.timer.beginFrame(); // back to the first quarter
    { PassTimer::Pass unfinished = t.timer.attach("new"); }
    // Sample 1 is the end of the first pass in this quarter, for the old frame and the new one
    // alike. Without it the new pass has a start but no end and gives no span.
    t.counters->samples.erase(1); // as if the end sample never reached the GPU
    EXPECT_TRUE(t.timer.spans(*t.timer.closeFrame(), 0).empty());
}

// A frame resolved late, after four more frames began: the last of them
// wrote its own times into the same slots, which must not pass for the
// older frame's.
TEST(PassTimer, AFrameWhoseQuarterWasTakenAgainGivesNoSpans) {
    Timed t;
    t.timer.beginFrame();
    t.timer.attach("old").end();
    const auto old = t.timer.closeFrame();
    for (int i = 0; i < 3; ++i) t.timer.beginFrame();
    EXPECT_EQ(t.timer.spans(*old, 0).size(), 1u) << "three later frames leave its quarter alone";
    t.timer.beginFrame();
    t.timer.attach("new").end();
    const auto newer = t.timer.closeFrame();
    // Both frames have the same base, so the base alone cannot tell whose times the samples hold.
    ASSERT_EQ(newer->base, old->base);
    EXPECT_TRUE(t.timer.spans(*old, 0).empty());
    ASSERT_EQ(t.timer.spans(*newer, 0).size(), 1u);
    EXPECT_EQ(t.timer.spans(*newer, 0)[0].label, "new");
}

TEST(PassTimer, TimesPassesOnTheGLDevice) {
    const auto device = test::device();
    ASSERT_GT(device->caps().timestampBits, 0);
    // Makes the device refuse the timer, in which case make returns nothing; the switch goes back
    // before the timer is made for real.
    device->faults().refuseTimer = true;
    EXPECT_FALSE(PassTimer::make(device));
    device->faults().refuseTimer = false;
    const auto timer = PassTimer::make(device);
    ASSERT_TRUE(timer);

    CommandQueue queue(device);
    const auto buffer = queue.makeCommandBuffer();
    timer->beginFrame();
    {
        PassTimer::Pass upload = timer->attach("upload");
        const std::vector<float> data(1 << 16, 1.0f);
        const GLBuffer gpu = device->makeBuffer(std::int64_t(data.size() * sizeof(float)), data.data());
        std::vector<float> back(16);
        // The 64 bytes are the 16 floats that back has room for.
        gpu.read(0, back.data(), 64);
    }
    { PassTimer::Pass empty = timer->attach("empty"); }
    // The frame is closed before the commit because the completion handler needs it to find its
    // samples.
    const auto frame = timer->closeFrame();
    std::vector<PassTimer::Span> spans;
    buffer->addCompletedHandler(
        [&](const CommandBuffer& done) { spans = timer->spans(*frame, done.gpuStartTime().value_or(0)); });
    buffer->commit();
    // The handler fills the local list through a reference, so the list may be read only after
    // this wait.
    buffer->waitUntilCompleted();
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].label, "upload");
    EXPECT_EQ(spans[1].label, "empty");
    for (const PassTimer::Span& span : spans) {
        EXPECT_GE(span.ms, 0);
        // Start times count from the start of the command buffer, in milliseconds, so the
        // tolerance below is one microsecond.
        EXPECT_LT(span.ms, 10'000);
        // Within the command buffer, give or take the clocks' rounding.
        EXPECT_GE(span.atMs, -1e-3);
    }
    EXPECT_GE(spans[1].atMs, spans[0].atMs);
    EXPECT_EQ(device->takeErrors(), "");
}

} // namespace
} // namespace quib
