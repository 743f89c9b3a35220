/*
 * Drives the request bus, the model-call meter and the frame counter on a clock that the tests
 * move by hand, so a timing can be checked exactly without waiting. The shared fixture installs
 * that clock and a queued scheduler as the main actor's before each test. Queued work, such as a
 * path report's write or a fade's pulse, runs when the scheduler is advanced. A test that only
 * needs a span of time to pass advances the clock alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Canvas/FrameBudget.hpp"
#include "QUIBApp/Launch/FrameTest.hpp"
#include "QUIBApp/Session/FileRequests.hpp"
#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBApp/Session/ModelMeter.hpp"

namespace quib {
namespace {

// The scheduler is built from the clock, so the clock has to be declared first: members are
// initialised in declaration order. The aliases below give the same fixture different suite names,
// so a new one needs no setup of its own.
struct Timed : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<QueuedScheduler> scheduler = std::make_shared<QueuedScheduler>(clock);
    void SetUp() override { MainActor::use(clock, scheduler); }
};

using Bus = Timed;

// Two bumps and three writes make the five changes. The second bump is change 1, from 1 to 2, and
// the last write is change 4, whose old value is empty because the request was consumed in
// between. Without that reset the same text would be written over itself.
TEST_F(Bus, EveryChangeReachesEveryObserverOnceWithOldAndNew) {
    auto bus = FileRequests::make({}, nullptr);
    std::vector<FileRequests::Change> first, second;
    bus->observe([&](const FileRequests::Change& c) { first.push_back(c); });
    bus->observe([&](const FileRequests::Change& c) { second.push_back(c); });
    bus->undo.bump();
    bus->undo.bump();
    bus->statementRequested = std::string("show the water");
    bus->statementRequested = std::nullopt; // consumed
    bus->statementRequested = std::string("show the water");
    ASSERT_EQ(first.size(), 5u);
    ASSERT_EQ(second.size(), 5u);
    EXPECT_EQ(first[1].field, FileRequests::Field::undo);
    EXPECT_EQ(first[1].old, FileRequests::Value(std::int64_t{1}));
    EXPECT_EQ(first[1].now, FileRequests::Value(std::int64_t{2}));
    EXPECT_EQ(first[4].old, FileRequests::Value(std::optional<std::string>()));
    EXPECT_EQ(bus->undo.get(), 2);
}

TEST_F(Bus, InitialValuesReadTheCommandLine) {
    auto plain = FileRequests::make({}, nullptr);
    EXPECT_FALSE(plain->showingHelp.get());
    EXPECT_TRUE(plain->networkReachable.get());
    EXPECT_EQ(plain->appearance.get(), std::optional<Theme::Appearance>(Theme::Appearance::dark));
    EXPECT_EQ(plain->sequenceColouring.get(), SequenceColouring::chemistry);
    EXPECT_TRUE(plain->siteMarkersVisible.get());
    auto helped = FileRequests::make({"--helppage", "--about"}, nullptr);
    EXPECT_TRUE(helped->showingHelp.get());
    EXPECT_TRUE(helped->showingAbout.get());
}

// The number must fill the whole argument: "+2" reads as 2, while "2x" and a lone "+" read as
// nothing. A flag with no argument after it gives nothing, and of two equal flags the first
// decides, so 4 wins over 5.
TEST_F(Bus, LaunchIndexReadsTheArgumentAfterTheFlag) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::int64_t> index;
    };
    for (const Case& c : std::vector<Case>{{{"--recipe", "2"}, 2},
                                           {{"--recipe", "+2"}, 2},
                                           {{"--recipe", "-1"}, -1},
                                           {{"--recipe", "two"}, std::nullopt},
                                           {{"--recipe", ""}, std::nullopt},
                                           {{"--recipe", "+"}, std::nullopt},
                                           {{"--recipe", "2x"}, std::nullopt},
                                           {{"--recipe"}, std::nullopt},
                                           {{"--fillin", "3"}, std::nullopt},
                                           {{"--recipe", "4", "--recipe", "5"}, 4}})
        EXPECT_EQ(FileRequests::launchIndex("--recipe", c.arguments), c.index)
            << (c.arguments.size() > 1 ? c.arguments[1] : "last");
}

TEST_F(Bus, PathReportsArriveOnTheMainActorAndOutliveNoBus) {
    struct FakeMonitor : PathMonitor {
        std::function<void(bool)>* handler;
        explicit FakeMonitor(std::function<void(bool)>* h) : handler(h) {}
        void start(std::function<void(bool)> h) override { *handler = std::move(h); }
    };
    // Declared before the bus because the monitor stores its handler here through the pointer when
    // it is started. The test then plays the monitor by calling it directly.
    std::function<void(bool)> report;
    auto bus = FileRequests::make({}, std::make_unique<FakeMonitor>(&report));
    int changes = 0;
    bus->observe([&](const FileRequests::Change& c) { changes += c.field == FileRequests::Field::networkReachable; });
    report(false);
    EXPECT_TRUE(bus->networkReachable.get()) << "written only on the main actor";
    scheduler->advance(0);
    EXPECT_FALSE(bus->networkReachable.get());
    report(false);
    scheduler->advance(0);
    EXPECT_EQ(changes, 2) << "an unchanged report is still written";
    // A report can still arrive after the bus has gone. Neither calling the handler nor running
    // what it queued may touch the destroyed bus.
    auto keep = report;
    bus.reset();
    keep(true);
    scheduler->advance(0); // dropped, not a crash
}

using Meter = Timed;

TEST_F(Meter, FadesOverOneAndAHalfSecondsInAtMostSixteenPulses) {
    auto meter = ModelMeter::make(clock, scheduler);
    meter->began();
    EXPECT_EQ(meter->activity(), 1);
    clock->advance(2);
    meter->ended();
    EXPECT_DOUBLE_EQ(meter->lastDuration(), 2);
    // Half of the 1.5 second fade has passed, so the level is 1 - 0.75 / 1.5 = 0.5. Advancing well
    // past the end must leave the level at exactly 0 and nothing queued, or the fade would go on
    // waking the scheduler.
    scheduler->advance(0.75);
    EXPECT_NEAR(meter->activity(), 0.5, 1e-9);
    scheduler->advance(5);
    EXPECT_EQ(meter->activity(), 0);
    EXPECT_GE(meter->pulse(), 15);
    EXPECT_LE(meter->pulse(), 16);
    EXPECT_EQ(scheduler->waiting(), 0u);
}

TEST_F(Meter, ABeginWhileFadingStopsTheFade) {
    auto meter = ModelMeter::make(clock, scheduler);
    meter->ended(); // no call running: the duration stays, the level still fades from 1
    EXPECT_EQ(meter->lastDuration(), 0);
    EXPECT_EQ(meter->activity(), 1);
    scheduler->advance(0.35);
    const auto pulses = meter->pulse();
    EXPECT_EQ(pulses, 3);
    // Three pulses in 0.35 seconds fit one pulse each tenth of a second. The new call must cancel
    // the pulses still due: three more seconds add none, and the level is back at 1.
    meter->began();
    scheduler->advance(3);
    EXPECT_EQ(meter->pulse(), pulses);
    EXPECT_EQ(meter->activity(), 1);
}

TEST_F(Meter, OverlappingCallsAreNotNested) {
    auto meter = ModelMeter::make(clock, scheduler);
    meter->began();
    clock->advance(1);
    // The second begin restarts the timing, so the duration is 0.5 seconds and not 1.5, and a
    // single end closes both calls.
    meter->began();
    clock->advance(0.5);
    meter->ended();
    EXPECT_EQ(meter->calls(), 2);
    EXPECT_DOUBLE_EQ(meter->lastDuration(), 0.5);
    EXPECT_LT(meter->activity(), 1.0 + 1e-12);
    EXPECT_FALSE(meter->callStarted());
}

TEST_F(Meter, AnUnchangedValueNotifiesNoObserver) {
    auto meter = ModelMeter::make(clock, scheduler);
    std::vector<ModelMeter::Property> told;
    meter->ended();
    // Observing starts after the first end, so what is collected comes from the second one alone.
    meter->observe([&](ModelMeter::Property p) { told.push_back(p); });
    meter->ended(); // the same instant: the same stamp, the same duration
    for (ModelMeter::Property p : told) {
        EXPECT_NE(p, ModelMeter::Property::lastFinished);
        EXPECT_NE(p, ModelMeter::Property::lastDuration);
        EXPECT_NE(p, ModelMeter::Property::callStarted);
    }
}

using Counter = Timed;

TEST_F(Counter, MediansAndPercentiles) {
    struct Case {
        std::vector<double> values;
        double median;
    };
    // For an even count the upper of the two middle values is taken: 10, 20, 30, 40 gives 30. An
    // empty list gives 0.
    for (const Case& c : std::vector<Case>{{{}, 0}, {{7}, 7}, {{40, 10, 30, 20}, 30}, {{3, 1, 2}, 2}})
        EXPECT_EQ(FrameCounter::median(c.values), c.median);

    FrameCounter twenty(clock), hundred(clock);
    // Times go in as seconds and come out as milliseconds. The percentile picks the sorted value
    // at index count * 0.95: index 19 of twenty is 20 ms, and index 95 of a hundred is 96 ms.
    for (int k = 1; k <= 20; ++k) twenty.recordGPU(k / 1000.0, 0);
    for (int k = 1; k <= 100; ++k) hundred.recordGPU(k / 1000.0, 0);
    EXPECT_DOUBLE_EQ(twenty.gpuP95(), 20);
    EXPECT_DOUBLE_EQ(hundred.gpuP95(), 96);
    EXPECT_EQ(FrameCounter(clock).gpuP95(), 0);
}

TEST_F(Counter, GPUReportsKeepWindowsOfThirty) {
    FrameCounter counter(clock);
    counter.recordGPU(0, 0);
    counter.recordGPU(-1, 4);
    EXPECT_TRUE(counter.gpuSamples.empty());
    // The cost is static and so shared by the counters of the whole program; it is cleared here so
    // that an earlier test's value cannot pass for this one's.
    FrameCounter::costPerSample = 0;
    counter.recordGPU(0.010, 0);
    EXPECT_EQ(FrameCounter::costPerSample, 0) << "a raster frame has no per-sample cost";
    // 40 ms over 8 samples is 5 ms a sample.
    counter.recordGPU(0.040, 8);
    EXPECT_DOUBLE_EQ(FrameCounter::costPerSample, 5);
    for (int k = 0; k < 30; ++k) counter.recordGPU(0.001, 1);
    // The 40 ms frame has left both windows; every report stays in gpuSamples.
    EXPECT_DOUBLE_EQ(counter.recentTracedMedian(), 1);
    EXPECT_DOUBLE_EQ(counter.recentCostPerSample(), 1);
    // Raster frames have a window of their own, so thirty traced reports do not push out the
    // single 10 ms one. The 32 samples are that frame, the 40 ms frame and the thirty.
    EXPECT_DOUBLE_EQ(counter.recentRasterMedian(), 10);
    EXPECT_EQ(counter.gpuSamples.size(), 32u);
}

TEST_F(Counter, TicksCountAlwaysAndTimeOnlyWhileRecording) {
    FrameCounter counter(clock);
    counter.tick();
    EXPECT_EQ(counter.rate(), 0);
    clock->advance(1);
    counter.tick();
    EXPECT_DOUBLE_EQ(counter.rate(), 2);
    EXPECT_TRUE(counter.frameStamps.empty());
    EXPECT_EQ(counter.worstBetweenDraws, 0);
    // From here ticks are stamped too, which gives two stamps against four counted frames. Tick to
    // endDraw is the time in the draw, 4 ms; endDraw to the next tick is the time between draws,
    // 20 ms.
    counter.recordingFrames = true;
    counter.tick();
    clock->advance(0.004);
    counter.endDraw();
    clock->advance(0.020);
    counter.tick();
    EXPECT_EQ(counter.frameStamps.size(), 2u);
    EXPECT_NEAR(counter.worstInDraw, 4, 1e-6);
    EXPECT_NEAR(counter.worstBetweenDraws, 20, 1e-6);
    EXPECT_EQ(counter.frames, 4);
}

TEST_F(Counter, FrameDrawAndReadbackTimesFeedTheFrameTestReport) {
    FrameCounter counter(clock);
    std::ostringstream none;
    FrameTest::writeFrameTimes(none, counter);
    EXPECT_EQ(none.str(), "") << "no frames, no times";
    // Each round lasts 4 + 16 = 20 ms. Three frames have only two intervals between them but three
    // draw times, and these are kept although recordingFrames was never set.
    for (int k = 0; k < 3; ++k) {
        counter.tick();
        clock->advance(0.004);
        counter.endDraw();
        counter.endDraw(); // a second way out of the same frame counts once
        counter.recordReadback(1.5);
        clock->advance(0.016);
    }
    EXPECT_EQ(counter.frameIntervals.size(), 2u);
    ASSERT_EQ(counter.drawTimes.size(), 3u);
    EXPECT_NEAR(counter.drawTimes[0], 4, 1e-6);
    EXPECT_NEAR(FrameCounter::median(counter.frameIntervals), 20, 1e-6);
    std::ostringstream report;
    FrameTest::writeFrameTimes(report, counter);
    EXPECT_EQ(report.str(), "frame     20.00 ms median, 20.00 ms p95 from one frame to the next\n"
                            "draw      4.00 ms median, 4.00 ms p95 in draw, 1.50 ms median, 1.50 ms p95 taking the "
                            "read-back\n"
                            "gpu       no GPU frame times: the driver reports none, so only the main thread's times "
                            "above are known (" +
                                FrameBudget::sentence() + ")\n");
    counter.recordGPU(0.002, 0);
    std::ostringstream timed;
    FrameTest::writeFrameTimes(timed, counter);
    EXPECT_EQ(timed.str().find("gpu"), std::string::npos) << "the gpu line of the report stands instead";
}

} // namespace
} // namespace quib
