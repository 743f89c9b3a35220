#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Canvas/FrameBudget.hpp"
#include "QUIBApp/Harness/HarnessReports.hpp"
#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"

namespace quib {
namespace {

using Result = HarnessVerdicts::Result;

TEST(HarnessVerdictsTests, LinesAndTheSummaryHaveTheirFixedShapes) {
    const std::regex shape("^(ok   |FAIL ).* \u2014 .+$");
    const std::vector<std::pair<Result, std::string>> cases{
        {{"drag rotates the camera", true, "turned 40\u00b0"}, "ok   drag rotates the camera \u2014 turned 40\u00b0"},
        {{"the scroll wheel zooms", false, "INCONCLUSIVE: no camera"},
         "FAIL the scroll wheel zooms \u2014 INCONCLUSIVE: no camera"},
        {HarnessVerdicts::modelMeter(1.0, 2),
         "ok   the ANE meter lights while the model is asked \u2014 the bar drew at 1.00 after the call began, over 2 "
         "redraws"},
        {HarnessVerdicts::outsideWindow("drag rotates the camera", 1700.4, -3),
         "FAIL drag rotates the camera \u2014 COULD NOT MEASURE \u2014 the point (1700, -3) lies outside QUIB's "
         "window"},
    };
    for (const auto& [result, line] : cases) {
        EXPECT_EQ(HarnessVerdicts::line(result), line);
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
    }
    const std::vector<Result> run{{"a", true, "x"}, {"b", false, "y"}, {"c", true, "z"}};
    EXPECT_EQ(HarnessVerdicts::summary(run, "1ubq.cif"), "interaction 2/3 passed on 1ubq.cif");
    EXPECT_EQ(HarnessVerdicts::status(run), 1);
    EXPECT_EQ(HarnessVerdicts::status({{"a", true, "x"}}), 0);
    EXPECT_EQ(HarnessVerdicts::status({}), 1);
    EXPECT_EQ(HarnessVerdicts::couldNotMeasureStatus(true), 2);
    EXPECT_EQ(HarnessVerdicts::couldNotMeasureStatus(false), 1);
}

TEST(HarnessVerdictsTests, TheChecksRunInTheirOrderWithTheMeterFirst) {
    const auto loaded = HarnessVerdicts::checks(true);
    const auto empty = HarnessVerdicts::checks(false);
    ASSERT_EQ(loaded.size(), 18u);
    ASSERT_EQ(empty.size(), 3u);
    EXPECT_EQ(loaded.front(), empty.front());
    EXPECT_EQ(loaded[1], "one rectangle for the viewport");
    EXPECT_EQ(loaded[4], "drag rotates the camera");
    EXPECT_EQ(loaded[10], "the scroll wheel zooms");
    EXPECT_EQ(loaded[17], "the canvas follows the appearance switch");
    EXPECT_EQ(empty[1], "a door on the splash opens a structure");
    EXPECT_EQ(empty[2], "a statement does not move the camera");
}

TEST(HarnessVerdictsTests, LaunchArgumentsNameTheStructureTheExportAndTheInstrumentSeconds) {
    EXPECT_EQ(HarnessVerdicts::structureName({"--open", "/data/1ubq.cif", "--interactiontest"}), "/data/1ubq.cif");
    EXPECT_EQ(HarnessVerdicts::structureName({"--interactiontest", "--open"}), "no structure");
    EXPECT_EQ(HarnessVerdicts::structureName({}), "no structure");
    EXPECT_EQ(HarnessExport::destination({"--exportto", "/tmp/f.png"}), std::filesystem::path("/tmp/f.png"));
    EXPECT_EQ(HarnessExport::destination({"--open", "x", "--exportto"}), std::nullopt);
    EXPECT_EQ(HarnessExport::destination({}), std::nullopt);
    EXPECT_EQ(InteractionTest::dragTestSeconds({"--dragtest", "abc", "--movetest"}), std::nullopt);
    EXPECT_EQ(InteractionTest::zoomTestSeconds({"--zoomtest", "3"}), 3.0);
    EXPECT_EQ(InteractionTest::zoomTestSeconds({"--zoomtest", "0"}), 0.0);
    EXPECT_EQ(InteractionTest::zoomTestSeconds({"--zoomtest"}), std::nullopt);
}

TEST(HarnessVerdictsTests, TheFrameBudgetIsSeventyPerCentOfTheScreensFrame) {
    const std::vector<std::pair<double, std::string>> cases{
        {120, "budget 5.8 ms \u2014 70% of this 120 Hz panel's frame; 8.3 ms is 1/120 s"},
        {60, "budget 11.7 ms \u2014 70% of this 60 Hz panel's frame; 8.3 ms is 1/120 s"},
        {144, "budget 4.9 ms \u2014 70% of this 144 Hz panel's frame; 8.3 ms is 1/120 s"},
    };
    for (const auto& [rate, sentence] : cases) EXPECT_EQ(FrameBudget::sentence(rate), sentence);
}

TEST(HarnessPhaseTests, QuantilesIntervalsAndTheStallWatch) {
    const Phase phase{{5, 1, 4, 2, 3}};
    EXPECT_EQ(phase.at(0.5), 3);
    EXPECT_EQ(phase.at(0.95), 5);
    EXPECT_EQ(phase.at(0), 1);
    EXPECT_EQ(phase.worst(), 5);
    EXPECT_EQ(Phase{}.at(0.5), 0);
    EXPECT_EQ(Phase{}.worst(), 0);
    const Phase between = Phase::between({1.0, 1.010, 1.030, 1.100}, 1, 4);
    ASSERT_EQ(between.intervals.size(), 2u);
    EXPECT_NEAR(between.intervals[0], 20, 1e-9);
    EXPECT_NEAR(between.intervals[1], 70, 1e-9);
    EXPECT_TRUE(Phase::between({1.0}, 0, 1).intervals.empty());

    StallWatch watch;
    watch.start();
    watch.stamps = {0, 0.002};
    EXPECT_EQ(watch.stop(0.001), std::nullopt);
    watch.start();
    EXPECT_TRUE(watch.watching);
    watch.stamps = {0, 0.002, 0.150};
    const auto summary = watch.stop(0.001);
    EXPECT_FALSE(watch.watching);
    ASSERT_TRUE(summary);
    EXPECT_NEAR(summary->worst, 148, 1e-9);
    EXPECT_EQ(summary->worstAt, 0.002);
    EXPECT_NEAR(summary->atRelease, 148, 1e-9);
    watch.stamps = {0, 0.5, 0.502, 2.0, 2.002};
    const auto early = watch.stop(2.0);
    ASSERT_TRUE(early);
    EXPECT_NEAR(early->worst, 1498, 1e-9);
    EXPECT_EQ(early->worstAt, 0.502);
    EXPECT_NEAR(early->atRelease, 1498, 1e-9);
}

TEST(SettleSpeckleTests, AnExcessCountsWhenItClearsBothLimitsInTwoConsecutiveReadings) {
    const std::vector<std::tuple<double, double, bool>> exceeding{
        {2.6, 2.0, true}, {2.4, 2.0, false}, {10.9, 10.0, false}, {1.0, 0.4, true}, {0.8, 0.4, false}};
    for (const auto& [grain, settled, expected] : exceeding)
        EXPECT_EQ(SettleSpeckle::exceeds(grain, settled), expected) << grain << " against " << settled;

    using R = SettleSpeckle::Reading;
    struct Case {
        std::vector<R> readings;
        std::optional<double> handover;
        std::optional<R> expected;
    };
    const std::vector<Case> cases{
        {{}, std::nullopt, std::nullopt},
        {{{8, 3.0}, {16, 1.2}}, std::nullopt, std::nullopt},
        {{{8, 3.0}, {300, 9.0}, {16, 2.5}}, std::nullopt, R{16, 3.0}},
        {{{2, 3.004}, {4, 3.0}, {8, 2.9}, {16, 2.8}}, 3.0, R{16, 2.9}},
        {{{2, 3.004}, {4, 2.996}}, 3.0, std::nullopt},
        {{{8, 1.0}, {16, 3.0}, {24, 1.0}}, std::nullopt, std::nullopt},
        {{{8, 3.0}, {16, 3.0}, {24, 4.0}, {32, 1.0}, {40, 4.0}, {48, 4.0}}, std::nullopt, R{24, 4.0}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(SettleSpeckle::persistent(cases[i].readings, 1.0, cases[i].handover), cases[i].expected)
            << "case " << i;
}

TEST(DragComplaintsTests, EachConditionOverTheRecordedFramesRaisesItsComplaintInOrder) {
    DragFigures smooth;
    smooth.sentencesByNow = 1;
    smooth.fps = 60;
    smooth.degrees = 90;
    smooth.seconds = 3;
    smooth.wantsTracing = true;
    smooth.frames = smooth.tracedNew = 180;
    // Frames every 16 ms from the press, the button released after the 120th.
    std::vector<double> stamps;
    for (int i = 0; i < 180; ++i) stamps.push_back(10 + 0.016 * i);
    DragComplaints::phases(stamps, 0, 120, 10, smooth);
    EXPECT_EQ(smooth.drag.intervals.size(), 119u);
    EXPECT_EQ(smooth.press.intervals.size(), 15u);
    EXPECT_EQ(smooth.release.intervals.size(), 60u);
    EXPECT_TRUE(DragComplaints::of(smooth).complaints.empty());
    EXPECT_EQ(dragVerdict({}), std::vector<std::string>{"ok   drag \u2014 traced and smooth"});

    // A 100 ms hitch in the drag and a 120 ms release.
    stamps[60] += 0.1;
    for (std::size_t i = 61; i < stamps.size(); ++i) stamps[i] += 0.1;
    for (std::size_t i = 120; i < stamps.size(); ++i) stamps[i] += 0.12;
    DragFigures rough = smooth;
    DragComplaints::phases(stamps, 0, 120, 10, rough);
    rough.sentencesMoving = 2;
    rough.sentencesByNow = 3;
    rough.jump = 0.5;
    rough.fps = 20;
    rough.degrees = 4.7;
    rough.seconds = 2.9;
    rough.tracedNew = 10;
    rough.widthChanges = 2;
    rough.sceneBuilds = 1;
    const DragComplaints raised = DragComplaints::of(rough);
    EXPECT_EQ(raised.complaints,
              (std::vector<std::string>{
                  "the drag wrote its sentence 2 times while the pointer was still moving",
                  "the gesture left 3 writes of its sentence behind, not one",
                  "the view jumped 0.50\u00b0 when the button came up: the sentence was applied as a rotation and not "
                  "as where the camera already was",
                  "20.0 frames a second on a 60 Hz display",
                  "the view turned 4\u00b0 in 2 s of dragging: the camera is not following the mouse",
                  "only 10 of 180 frames traced a new sample while the figure turned",
                  "the drag changed resolution 2 times while the button was held, and a drag now renders every pixel "
                  "from beginning to end",
                  "the scene was rebuilt 1 times and the tracer 0 times by a gesture that changed nothing but the "
                  "camera",
                  "the worst frame took 116.0 ms, a visible hitch",
                  "the release took 136.0 ms, 8 frames after the hand stopped",
              }));
    EXPECT_EQ(dragVerdict({"x"}), std::vector<std::string>{"FAIL drag \u2014 x"});

    DragFigures untraced = smooth;
    untraced.wantsTracing = false;
    untraced.tracedNew = 0;
    const DragComplaints quiet = DragComplaints::of(untraced);
    EXPECT_TRUE(quiet.complaints.empty());
    EXPECT_EQ(quiet.notMeasured, "drag      NOT MEASURED \u2014 this figure is not one the viewport traces, so the "
                                 "traced share says nothing");
}

TEST(DragComplaintsTests, AnUndrawnNudgeStillPrintsTheComplaintsGatheredBeforeIt) {
    EXPECT_EQ(nudgeNotDrawn(2, {"the gesture left 0 writes of its sentence behind, not one"}),
              (std::vector<std::string>{
                  "FAIL drag \u2014 the figure did not redraw while the hand moved: 2 frame(s) reached the screen "
                  "across 8 drag events. The camera turns and the screen keeps the picture from before the gesture.",
                  "FAIL drag \u2014 the gesture left 0 writes of its sentence behind, not one"}));
    EXPECT_EQ(nudgeNotDrawn(0, {}).size(), 1u);
}

// The pass report lists the worst frame's passes by when they began, with
// the idle gaps between them and the share of the frame no pass accounts for.
TEST(PassTimingReportTests, ThePassesInTheOrderTheyRanWithTheGapsAndTheUnattributedRest) {
    const std::string header = "drag      --passtiming: the worst frame was ";
    const std::string inflated = " The frame intervals above are inflated by this instrument.";
    struct Case {
        const char* name;
        std::optional<PassFrame> frame;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {"nothing kept",
         std::nullopt,
         {"drag      --passtiming: no frame reported its passes. Either no frame was traced, or this GPU has no "
          "timestamp counter set."}},
        {"passes end to end from 0 ms fill the frame",
         PassFrame{{{"traced upload", 1.5, 0}, {"traced fade", 2.5, 1.5}}, 4},
         {header + "4.0 ms on the GPU, of which 4.0 ms is attributed to 2 pass(es)." + inflated,
          "drag          1.50 ms  37.5%  traced upload (at 0.0 ms)",
          "drag          2.50 ms  62.5%  traced fade (at 1.5 ms)",
          "drag          0.00 ms   0.0%  unattributed (blits, which this GPU cannot time, and any pass that did not "
          "attach)"}},
        // Handed over out of order: a gap before the first, an overlap that
        // starts no gap, a gap of exactly 1 ms that is no gap, and time after the last.
        {"gaps, an overlap and time after the last pass",
         PassFrame{{{"selection outline", 1, 8}, {"traced upload", 2, 3}, {"traced fade", 2, 4}, {"colour vision", 1, 7}},
                   20},
         {header + "20.0 ms on the GPU, of which 6.0 ms is attributed to 4 pass(es)." + inflated,
          "drag          3.00 ms         \u2014 nothing this frame encoded was running",
          "drag          2.00 ms  10.0%  traced upload (at 3.0 ms)",
          "drag          2.00 ms  10.0%  traced fade (at 4.0 ms)",
          "drag          1.00 ms   5.0%  colour vision (at 7.0 ms)",
          "drag          1.00 ms   5.0%  selection outline (at 8.0 ms)",
          "drag         11.00 ms         \u2014 after the last pass, before the buffer completed",
          "drag         14.00 ms  70.0%  unattributed (blits, which this GPU cannot time, and any pass that did not "
          "attach)"}},
        {"a frame of no time gives no shares",
         PassFrame{{}, 0},
         {header + "0.0 ms on the GPU, of which 0.0 ms is attributed to 0 pass(es)." + inflated,
          "drag          0.00 ms   0.0%  unattributed (blits, which this GPU cannot time, and any pass that did not "
          "attach)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(passTimingReport(c.frame), c.lines) << c.name;
}

// The drag test keeps the frame with the longest GPU time: the first above
// 0 ms, then only a strictly longer one, whatever passes either carries.
TEST(PassTimingReportTests, TheWorstFrameIsTheFirstAboveZeroThenOnlyALongerOne) {
    struct Case {
        const char* name;
        std::vector<double> totals;
        std::optional<double> kept;
    };
    const std::vector<Case> cases{
        {"none heard", {}, std::nullopt},
        {"frames of no time are never kept", {0, 0, -1}, std::nullopt},
        {"the first above zero", {0, 3.5}, 3.5},
        {"a longer one replaces it, a shorter or equal one does not", {2, 7, 5, 7}, 7},
    };
    for (const Case& c : cases) {
        InteractionTest::worstPassFrame.reset();
        for (std::size_t k = 0; k < c.totals.size(); ++k)
            InteractionTest::keepWorstPassFrame({{"pass " + std::to_string(k), c.totals[k] / 2, 0}}, c.totals[k]);
        ASSERT_EQ(InteractionTest::worstPassFrame.has_value(), c.kept.has_value()) << c.name;
        if (!c.kept) continue;
        EXPECT_EQ(InteractionTest::worstPassFrame->total, *c.kept) << c.name;
        // The spans kept are those that came with the frame kept.
        const auto first = std::find(c.totals.begin(), c.totals.end(), *c.kept) - c.totals.begin();
        EXPECT_EQ(InteractionTest::worstPassFrame->spans,
                  (std::vector<PassTimer::Span>{{"pass " + std::to_string(first), *c.kept / 2, 0}}))
            << c.name;
    }
    InteractionTest::worstPassFrame.reset();
}

// Only "--passtiming" makes the drag test listen; what the renderer then
// hands over from its completed handlers is kept on the main actor alone.
TEST(PassTimingReportTests, TheSinkIsInstalledOnlyWithPassTimingAndKeepsFramesOnTheMainActor) {
    const auto heldClock = MainActor::sharedClock();
    const auto heldScheduler = MainActor::sharedScheduler();
    const auto clock = std::make_shared<ManualClock>();
    const auto scheduler = std::make_shared<QueuedScheduler>(clock);
    MainActor::use(clock, scheduler);
    const auto held = ImpostorRenderer::passTimingSink;
    ImpostorRenderer::passTimingSink = nullptr;
    InteractionTest::worstPassFrame = PassFrame{{}, 9};

    InteractionTest::listenForPassTimings({"--open", "1ubq.cif", "--dragtest", "3"});
    EXPECT_FALSE(ImpostorRenderer::passTimingSink);
    ASSERT_TRUE(InteractionTest::worstPassFrame);

    InteractionTest::listenForPassTimings({"--dragtest", "3", "--passtiming"});
    ASSERT_TRUE(ImpostorRenderer::passTimingSink);
    EXPECT_FALSE(InteractionTest::worstPassFrame) << "a run starts with no frame kept";
    ImpostorRenderer::passTimingSink({{"traced fade", 1.5, 0.25}}, 4);
    EXPECT_FALSE(InteractionTest::worstPassFrame) << "kept on the main actor, not in the handler";
    scheduler->runReady();
    ASSERT_TRUE(InteractionTest::worstPassFrame);
    EXPECT_EQ(InteractionTest::worstPassFrame->total, 4);
    EXPECT_EQ(InteractionTest::worstPassFrame->spans, (std::vector<PassTimer::Span>{{"traced fade", 1.5, 0.25}}));

    ImpostorRenderer::passTimingSink = held;
    InteractionTest::worstPassFrame.reset();
    MainActor::use(heldClock, heldScheduler);
}

TEST(SettleStepsTests, APictureCountsOnlyItsLateGrainsAndAStepIsItsFirst) {
    using R = SettleSteps::Reading;
    using S = SettleSteps::Step;
    // Picture 2's first reading is too early to count; picture 3 never stays up 0.2 s.
    const std::vector<R> readings{{1, 1, 0.0, 5.0},    {1, 1, 0.25, 4.9}, {16, 2, 0.3, 3.0},  {20, 2, 0.55, 2.0},
                                  {24, 2, 0.6, 2.2},   {64, 3, 0.6, 1.5}, {64, 3, 0.79, 1.4}, {256, 4, 0.8, 1.0},
                                  {256, 4, 1.05, 1.0}, {256, 2, 1.3, 9.0}};
    const auto pictures = SettleSteps::pictures(readings);
    ASSERT_EQ(pictures.size(), 5u);
    EXPECT_EQ(pictures[1].samples, 16);
    EXPECT_EQ(pictures[1].grains, (std::vector<double>{2.0, 2.2}));
    EXPECT_TRUE(pictures[2].grains.empty());
    // A shown count seen before starts a new picture when it comes back.
    EXPECT_TRUE(pictures[4].grains.empty());
    EXPECT_EQ(SettleSteps::steps(pictures), (std::vector<S>{{1, 4.9}, {16, 2.0}, {256, 1.0}}));

    EXPECT_EQ(SettleSteps::nudge({3, 1, 2}, {0, 0.02, 0.05, 0.06}),
              (std::vector<std::string>{
                  "drag      moving grain 1.00 min, 2.00 median, 3.00 worst over 3 presented frame(s)",
                  "drag      presented every 20 ms median, 30 worst (3 gap(s)) \u2014 a stutter is the worst one, not "
                  "the median"}));
    EXPECT_EQ(SettleSteps::nudge({}, {0, 0.02}), std::vector<std::string>{});
}

TEST(SettleStepsTests, TheStepsAreJudgedAgainstTheFinishedPicture) {
    using R = SettleSteps::Reading;
    SettleSteps::Figures quiet;
    quiet.settled = 1.2; // replaced by the last full reading's grain
    quiet.shown = 4;
    quiet.presented = 48;
    quiet.grainPixels = 5000;
    quiet.grainWindow = 400;
    quiet.readings = {{1, 1, 0.0, 5.0},  {1, 1, 0.25, 5.0},  {16, 2, 0.3, 3.0},  {20, 2, 0.55, 2.0},
                      {64, 3, 0.6, 1.5}, {64, 3, 0.65, 1.4}, {256, 4, 0.7, 1.0}, {256, 4, 0.95, 1.0}};
    const HarnessJudged once = SettleSteps::judge(quiet);
    EXPECT_EQ(
        once.lines,
        (std::vector<std::string>{
            "drag      grain by step: 1:5.00 16:2.00 256:1.00",
            "drag      grain 2.00 at 16 samples at worst, 1.00 settled (8 readings, 5000 px of a 400 pt square)",
            "drag      worst step is 2.00\u00d7 the settled picture and +1.00 grain above it (gated over 1.10\u00d7 "
            "AND +0.50)",
            "drag      one reading of 2.00 at 16 samples broke both limits and the next did not \u2014 a "
            "part-written frame, not speckle, and NOT gated",
            "drag      the frame held at the release was 5.00 grainy against 1.00 settled (5.00\u00d7) \u2014 "
            "the drag path's own image, not a settling step"}));
    EXPECT_TRUE(once.complaints.empty());

    SettleSteps::Figures speckled = quiet;
    speckled.readings.insert(speckled.readings.begin() + 4, R{20, 2, 0.6, 2.2});
    const HarnessJudged twice = SettleSteps::judge(speckled);
    EXPECT_EQ(twice.complaints, std::vector<std::string>{
                                    "a settling step was 2.20 grainy against the finished picture's 1.00 \u2014 "
                                    "2.20\u00d7, +1.20 grain \u2014 in two consecutive readings, so speckle is visible "
                                    "that is not in the figure"});
    EXPECT_EQ(twice.lines.size(), 4u);

    SettleSteps::Figures hump = quiet;
    hump.readings[3].grain = 1.3;
    hump.shown = 0;
    hump.presented = 2;
    const HarnessJudged humped = SettleSteps::judge(hump);
    EXPECT_EQ(humped.lines[3],
              "drag      1.30 at 16 samples clears the ratio and not the floor \u2014 the filter's own "
              "hump between 8 samples and 30, NOT gated");
    EXPECT_EQ(humped.complaints,
              std::vector<std::string>{"each new picture arrived over 2.0 frame(s): 2 presented across 1 change(s). A "
                                       "refinement that lands in one frame is a swap, not a fade: "
                                       "TracedPresentation::fadeSeconds should spread each one over about a dozen "
                                       "frames."});

    // Only the handover stayed up: nothing to judge, the handover still reported.
    SettleSteps::Figures handover = quiet;
    handover.readings.resize(2);
    EXPECT_EQ(SettleSteps::judge(handover).lines,
              (std::vector<std::string>{
                  "drag      NOT MEASURED \u2014 1 picture(s) stayed up long enough to read, of 1 shown; nothing to "
                  "judge",
                  "drag      the frame held at the release was 5.00 grainy against 1.20 settled (4.17\u00d7) \u2014 "
                  "the drag path's own image, not a settling step"}));
    const HarnessJudged unmeasured = SettleSteps::judge(SettleSteps::Figures{});
    EXPECT_EQ(unmeasured.lines, std::vector<std::string>{"drag      NOT MEASURED \u2014 0 picture(s) stayed up long "
                                                         "enough to read, of 0 shown; nothing to judge"});
    EXPECT_TRUE(unmeasured.complaints.empty());
}

CentreTurn::Figures centreTurnSteady() {
    CentreTurn::Figures f;
    for (int i = 0; i < 13; ++i)
        f.readings.push_back(
            {{700, 450}, CentreTurn::Point{600.0 + i, 400}, CentreTurn::Box{100, 100, 1000, 600}, 0.7});
    f.readings.front().scale = 1;
    CentreTurn::Reading before{{700, 450}, CentreTurn::Point{600, 400}, CentreTurn::Box{100, 100, 1000, 600}, 1};
    CentreTurn::Reading after = before;
    after.figure = CentreTurn::Point{600.25, 400};
    after.scale = 0.7;
    f.drop = CentreTurn::Drop{before, after};
    f.restSentences = 1;
    f.turned = 95;
    f.visibleWidth = 1200;
    f.visibleHeight = 800;
    return f;
}

TEST(CentreTurnTests, OrientationsAndTheSpreadOfPoints) {
    const std::array<double, 4> q{0.1, 0.2, 0.3, std::sqrt(1 - 0.14)}, negated{-q[0], -q[1], -q[2], -q[3]};
    EXPECT_EQ(CentreTurn::orientationChange(q, negated), 0);
    EXPECT_NEAR(CentreTurn::orientationChange(q, {0.1, 0.2, 0.3005, q[3]}), 0.0005, 1e-12);
    EXPECT_EQ(CentreTurn::spread({}), 0);
    EXPECT_EQ(CentreTurn::spread({{0, 0}, {3, 4}, {-1, 0}}), 5);
}

TEST(CentreTurnTests, ASteadyTurnPassesAndEachFaultRaisesItsComplaintInOrder) {
    const HarnessJudged steady = CentreTurn::judge(centreTurnSteady());
    EXPECT_EQ(
        steady.lines,
        (std::vector<std::string>{
            "drag      a 0.45 s rest with the button down wrote 1 sentence(s) and changed the orientation by "
            "0.000000; a statement arriving mid-drag changed it by 0.000000 (largest quaternion component)",
            "drag      the pivot stayed within 0.00 pt of (700, 450) through 95\u00b0 and a drop to 0.7\u00d7 (13 "
            "readings)",
            "drag      the picture moved 0.25 pt when the resolution dropped with the camera still, (600, 400) "
            "to (600, 400)",
            "drag      the picture's centroid was at most 12 pt from the middle of the visible canvas (600, 400) "
            "and wandered 12 pt over the turn",
            "drag      the figure filled 1000\u00d7600 pt of a 1200\u00d7800 canvas and stayed inside it at every "
            "orientation: yes"}));
    EXPECT_TRUE(steady.complaints.empty());

    CentreTurn::Figures faulty = centreTurnSteady();
    faulty.restSentences = 0;
    faulty.restChange = 0.00002;
    faulty.statementChange = 0.003;
    faulty.readings[5].pivot = {703, 454};
    faulty.drop->after.figure = CentreTurn::Point{610, 400};
    faulty.readings[2].box = CentreTurn::Box{-0.5, 100, 1000, 600.5}; // on the edges' tolerance: inside
    faulty.readings[8].box = CentreTurn::Box{-1, 100, 1201.6, 600};
    faulty.readings[9].box = CentreTurn::Box{100, -5, 1000, 600};
    const HarnessJudged raised = CentreTurn::judge(faulty);
    EXPECT_EQ(raised.lines.back(), "drag      the figure filled 1000\u00d7600 pt of a 1200\u00d7800 canvas and stayed "
                                   "inside it at every orientation: NO");
    EXPECT_EQ(raised.complaints,
              (std::vector<std::string>{
                  "a hand resting mid-drag wrote 0 sentences, not one: the script is not right at a moment it could "
                  "be read",
                  "writing the sentence at a rest changed the orientation by 0.00002 under the pointer",
                  "a statement that arrived mid-drag changed the orientation by 0.0030: the camera was rebuilt from a "
                  "script that does not have this drag in it yet",
                  "the point the figure turns about moved 5 pt on the glass while it was being turned",
                  "the figure jumped 10 pt when the drag's resolution changed and the camera did not",
                  "the figure ran off the left and right of the canvas while it was turned \u2014 it reaches (-1, "
                  "100) to (1201, 700) of a 1200\u00d7800 canvas"}));

    CentreTurn::Figures untraced = centreTurnSteady();
    untraced.readings[4].figure.reset();
    EXPECT_EQ(CentreTurn::judge(untraced).lines.back(), "drag      the picture's centroid NOT MEASURED \u2014 this "
                                                        "figure is not traced, so only the pivot was read");
    CentreTurn::Figures unboxed = centreTurnSteady();
    unboxed.readings[4].box.reset();
    EXPECT_EQ(CentreTurn::judge(unboxed).lines.back(), "drag      the figure's edges NOT MEASURED \u2014 12 of 13 "
                                                       "readings carried them, so clipping was not judged");
}

TEST(CentreTurnTests, AProbeThatCouldNotMeasureSaysWhyAndFailsTheDrag) {
    const std::string gesture = "the centre could not be measured while turning";
    struct Case {
        std::function<void(CentreTurn::Figures&)> change;
        std::string line, complaint;
    };
    const std::vector<Case> cases{
        {[](auto& f) { f.readings.resize(11); },
         "drag      centre COULD NOT MEASURE \u2014 11 readings and 95\u00b0 turned; the gesture did not arrive or the "
         "camera has no target on screen",
         gesture},
        {[](auto& f) { f.drop.reset(); },
         "drag      centre COULD NOT MEASURE \u2014 13 readings and 95\u00b0 turned; the gesture did not arrive or the "
         "camera has no target on screen",
         gesture},
        {[](auto& f) { f.turned = 20; },
         "drag      centre COULD NOT MEASURE \u2014 13 readings and 20\u00b0 turned; the gesture did not arrive or the "
         "camera has no target on screen",
         gesture},
        {[](auto& f) { f.drop->after.scale = 0.8; },
         "drag      centre COULD NOT MEASURE \u2014 the resolution was 1.00 before the forced drop and 0.80 after, so "
         "the step the defect shows on was not taken",
         "the resolution drop could not be forced"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        CentreTurn::Figures f = centreTurnSteady();
        cases[i].change(f);
        const HarnessJudged judged = CentreTurn::judge(f);
        EXPECT_EQ(judged.lines, std::vector<std::string>{cases[i].line}) << "case " << i;
        EXPECT_EQ(judged.complaints, std::vector<std::string>{cases[i].complaint}) << "case " << i;
    }
}

TEST(PointerTravelTests, TheTravelIsWhatTheServerReadsBackNotThePathAskedFor) {
    PointerTravel travel;
    // The server clamps the pointer at its screen's edge: the last two moves go nowhere.
    const std::vector<std::optional<std::pair<double, double>>> readBack{
        std::pair{100.0, 20.0}, std::pair{103.0, 24.0}, std::nullopt, std::pair{103.0, 24.0}, std::pair{103.0, 24.0}};
    for (const auto& at : readBack) travel.moved(at);
    EXPECT_DOUBLE_EQ(travel.travelled, 5);
    EXPECT_EQ(travel.line("move      "),
              "move      the pointer travelled 5.0 pt as the server read it back (4 of 5 moves read)");
}

TEST(ZoomReportTests, TheReportTheComplaintsAndTheStatus) {
    ZoomFigures still;
    still.events = 0;
    still.startDistance = still.endDistance = 41.5f;
    const HarnessReport none = zoomReport(still);
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.lines, std::vector<std::string>{"zoom      COULD NOT MEASURE \u2014 0 scroll events left the camera "
                                                   "at 41.5 \u00c5, so they are not reaching the viewport. This says "
                                                   "nothing about the app."});

    // Back and forth to where it began: the camera moved on the way, so the scroll did reach the viewport.
    ZoomFigures returned = still;
    returned.events = 22;
    returned.farthestDistance = 44.0f;
    EXPECT_NE(zoomReport(returned).status, 2);
    returned.farthestDistance = 41.5f;
    EXPECT_EQ(zoomReport(returned).status, 2);

    ZoomFigures smooth;
    smooth.events = 300;
    smooth.startDistance = 40;
    smooth.endDistance = 38.25f;
    for (int i = 0; i < 181; ++i) smooth.stamps.push_back(0.016 * i);
    smooth.duration = 3;
    smooth.raster = 180;
    smooth.gpu = {2, 3, 4};
    smooth.sentencesMoving = 1;
    smooth.sentencesTotal = 1;
    smooth.budget = FrameBudget::sentence(60);
    const HarnessReport ok = zoomReport(smooth);
    EXPECT_EQ(ok.status, 0);
    ASSERT_EQ(ok.lines.size(), 8u);
    EXPECT_EQ(ok.lines[0], "zoom      181 frames in 3.0 s (60.3 fps) over 300 scroll events; the camera went 40.0 "
                           "\u00c5 to 38.2 \u00c5 (pixel-delta wheel events posted to the canvas)");
    EXPECT_EQ(ok.lines[2], "zoom      0 of 181 frames path traced (0 a new sample, 0 the held image), 180 rastered");
    EXPECT_EQ(ok.lines[4], "zoom      gpu 3.00 ms median, 4.00 ms p95, 4.00 ms worst over 3 frames (" +
                               FrameBudget::sentence(60) + ")");
    EXPECT_EQ(ok.lines[7], "ok   zoom \u2014 one sentence, and smooth");

    ZoomFigures costly = smooth;
    costly.stamps = {0, 0.050, 0.100, 0.150};
    costly.sentencesMoving = 2;
    costly.sentencesTotal = 0;
    costly.tracerBuilds = 1;
    const HarnessReport failed = zoomReport(costly);
    EXPECT_EQ(failed.status, 1);
    const std::vector<std::string> tail(failed.lines.end() - 4, failed.lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "FAIL zoom \u2014 the scroll wrote its sentence 2 times while it was still moving",
                        "FAIL zoom \u2014 the gesture left 0 writes of its sentence behind, not one",
                        "FAIL zoom \u2014 33.3 ms of the median 50.0 ms frame was spent neither drawing nor waiting "
                        "for the display, with the GPU taking 3.0 ms: the gesture is costing the main thread",
                        "FAIL zoom \u2014 the scene was rebuilt 0 times and the tracer 1 times by a gesture that "
                        "changed nothing but the camera",
                    }));
}

TEST(ResetReportTests, BeforeAndAfterTheClick) {
    EXPECT_EQ(resetBefore(true, 2, 1).lines,
              std::vector<std::string>{"reset     before: structure yes, 2 statement(s), 1 card(s)"});
    const HarnessReport nothing = resetBefore(false, 0, 0);
    EXPECT_EQ(nothing.status, 2);
    EXPECT_EQ(nothing.lines, std::vector<std::string>{"reset     COULD NOT MEASURE \u2014 nothing loaded in 20 s "
                                                      "(structure false, 0 statements), so a cleared session would be "
                                                      "indistinguishable from a link that does nothing"});
    EXPECT_EQ(resetBefore(true, 0, 0).status, 2);

    const HarnessReport clean = resetReport({});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.lines, (std::vector<std::string>{
                               "reset     after:  0 atom(s) on the canvas, structure no, 0 statement(s), 0 card(s)",
                               "ok   reset \u2014 the session is empty and the splash is back"}));
    const HarnessReport kept = resetReport({12, true, 3, 1});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.lines,
              (std::vector<std::string>{
                  "reset     after:  12 atom(s) on the canvas, structure yes, 3 statement(s), 1 card(s)",
                  "FAIL reset \u2014 the structure is still loaded, so the splash did not come back",
                  "FAIL reset \u2014 3 statement(s) survived the reset, so the new session is holding the old one's "
                  "script",
                  "FAIL reset \u2014 1 card(s) survived the reset",
                  "FAIL reset \u2014 the canvas still holds 12 atoms, so the splash came back over the molecule it was "
                  "supposed to clear"}));
}

TEST(HarnessVerdictsTests, AWindowThatCannotTakeTheEventsAndALockedSessionAreNotMeasured) {
    const std::vector<std::string> report = HarnessVerdicts::notActive(true, false, "");
    ASSERT_EQ(report.size(), 3u);
    EXPECT_TRUE(report[0].starts_with("COULD NOT MEASURE \u2014 QUIB did not become active: another application is "
                                      "frontmost and "))
        << report[0];
    EXPECT_TRUE(report[0].ends_with(" every check below would blame the app for a mouse it never saw.")) << report[0];
    EXPECT_EQ(report[1], "          active true, key false. Re-run with QUIB able to come to the front.");
    EXPECT_EQ(report[2], "interaction COULD NOT MEASURE");
    EXPECT_TRUE(HarnessVerdicts::notActive(false, true, "i3lock")[0].find(": i3lock is frontmost ") !=
                std::string::npos);
    EXPECT_EQ(HarnessVerdicts::notActive(false, true, "")[1],
              "          active false, key true. Re-run with QUIB able to come to the front.");
    EXPECT_EQ(dragNotActive("XTerm"), "drag      COULD NOT MEASURE \u2014 QUIB did not become active (XTerm is "
                                      "frontmost), so synthetic mouse events would be discarded.");
    EXPECT_EQ(dragNotActive(""), "drag      COULD NOT MEASURE \u2014 QUIB did not become active (another "
                                 "application is frontmost), so synthetic mouse events would be discarded.");
    EXPECT_EQ(HarnessVerdicts::locked("reset"),
              "reset    NOT VERIFIED \u2014 the session is LOCKED, so no application can take focus and a posted click "
              "reaches nothing. This says nothing about the control. Unlock the screen and re-run this stage.");
}

TEST(HarnessHoldTests, TheDragHoldsWheneverAskedAndTheResetOnlyOnExactlyOne) {
    struct Case {
        const char* value;
        std::optional<double> drag, reset;
    };
    const std::vector<Case> cases{{nullptr, std::nullopt, std::nullopt},
                                  {"", 8.0, std::nullopt},
                                  {"1", 8.0, 10.0},
                                  {"0", 8.0, std::nullopt},
                                  {"true", 8.0, std::nullopt},
                                  {" 1", 8.0, std::nullopt},
                                  {"10", 8.0, std::nullopt}};
    for (const Case& c : cases) {
        const std::string shown = c.value ? "\"" + std::string(c.value) + "\"" : "unset";
        EXPECT_EQ(HarnessHold::afterDrag(c.value), c.drag) << shown;
        EXPECT_EQ(HarnessHold::afterReset(c.value), c.reset) << shown;
    }
}

TEST(TitleBarDragTests, TheWindowIsStagedInsideTheWorkAreaWithRoomToItsRight) {
    using Box = TitleBarDrag::Box;
    struct Case {
        Box frame, area;
        std::optional<TitleBarDrag::Point> staged; // none when the window is too large
    };
    const Box screen{0, 0, 1600, 1000};
    const std::vector<Case> cases{
        {{100, 50, 800, 600}, screen, {{100, 50}}},
        // A top above a panel's work area comes down to it; a window too far right comes left.
        {{0, -20, 800, 600}, {0, 24, 1600, 976}, {{0, 24}}},
        {{900, 0, 800, 600}, screen, {{680, 0}}},
        {{-40, 600, 800, 600}, screen, {{0, 400}}},
        // 120 points to spare beside it is enough; one fewer is not, nor a window taller than the area.
        {{0, 0, 1480, 1000}, screen, {{0, 0}}},
        {{0, 0, 1481, 600}, screen, std::nullopt},
        {{0, 0, 800, 1001}, screen, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> refused = TitleBarDrag::tooLarge(c.frame, c.area);
        EXPECT_EQ(refused.has_value(), !c.staged) << c.frame.x << "," << c.frame.y << " " << c.frame.width;
        if (c.staged) {
            EXPECT_EQ(TitleBarDrag::staged(c.frame, c.area), *c.staged) << c.frame.x << "," << c.frame.y;
        }
    }
    EXPECT_EQ(TitleBarDrag::tooLarge({0, 0, 1481.9, 600.5}, {0, 0, 1600.2, 1000}),
              "move      COULD NOT MEASURE the title-bar drag \u2014 the window is 1481x600 in a 1600x1000 work area, "
              "so its title bar cannot be both on screen and free to travel 96 pt");

    const std::vector<std::string> placement = TitleBarDrag::placement(
        {10, -20, 800, 630}, {10, 24, 800, 630}, {15, 50, 790, 600}, {0, 24, 1600, 976}, true, false);
    EXPECT_EQ(placement, (std::vector<std::string>{
                             "move      window 800\u00d7630, content layout 790\u00d7600 at y 26 \u2014 title strip "
                             "30 pt",
                             "move      the window opened at 10,-20 with its top at -20 \u2014 the work area ends at "
                             "24, so the title bar was OFF SCREEN, and this instrument staged the window to reach it",
                             "move      the window sits at 10,24 in a work area of 1600x976 at 0,24; the app is active "
                             "and the window is not key"}));
    EXPECT_TRUE(TitleBarDrag::placement({0, 24, 800, 630}, {0, 24, 800, 630}, {0, 54, 800, 600}, {0, 24, 1600, 976},
                                        false, true)[1]
                    .ends_with("so the title bar was reachable"));
}

TEST(TitleBarDragTests, ThePointerTakesTheTitleBarNinetySixPointsAlongAWobble) {
    const TitleBarDrag::Point g = TitleBarDrag::grab({100, 50, 800, 630}, {100, 80, 800, 600});
    EXPECT_EQ(g, (TitleBarDrag::Point{500, 65}));
    const std::vector<TitleBarDrag::Point> path = TitleBarDrag::path(g);
    ASSERT_EQ(path.size(), 25u);
    EXPECT_EQ(path[0], (TitleBarDrag::Point{501, 62}));
    EXPECT_EQ(path[1], (TitleBarDrag::Point{508, 65}));
    EXPECT_EQ(path[2], (TitleBarDrag::Point{515, 68}));
    EXPECT_EQ(path[23], (TitleBarDrag::Point{590, 59}));
    EXPECT_EQ(path[24], (TitleBarDrag::Point{596, 65}));
    EXPECT_FALSE(TitleBarDrag::drawsTitleBar(0));
    EXPECT_FALSE(TitleBarDrag::drawsTitleBar(9.5));
    EXPECT_TRUE(TitleBarDrag::drawsTitleBar(10));
}

TEST(TitleBarDragTests, EachFaultOfTheDragRaisesItsNoteInOrder) {
    TitleBarDrag::Figures clean;
    clean.before = 200;
    clean.after = 256;
    clean.figureBefore = TitleBarDrag::Point{300, 200};
    clean.figureAfter = TitleBarDrag::Point{300.25, 200};
    clean.resizes = 0;
    clean.chromeBefore = clean.chromeAfter = {340, 0, -0.125, 0};
    clean.eyeBefore = {0, 0, 40};
    clean.eyeAfter = {0.01f, 0, 40};
    clean.travel = 1;
    const HarnessJudged passed = TitleBarDrag::judge(clean);
    EXPECT_TRUE(passed.complaints.empty());
    EXPECT_EQ(passed.lines,
              (std::vector<std::string>{
                  "move      a title-bar drag of 96 pt left the figure 0.25 pt from where it was; accumulation "
                  "survived (200 samples before, 256 after), host resized 0 time(s)",
                  "move      the window itself travelled 1.0 pt and the camera's eye moved 0.0100 \u00c5",
                  "move      chrome insets 340.00/0.00 \u2192 340.00/0.00, camera shift (-0.12500, 0.00000) \u2192 "
                  "(-0.12500, 0.00000)",
                  "ok   move \u2014 a title-bar drag disturbs neither the figure nor the settled image"}));

    struct Case {
        std::function<void(TitleBarDrag::Figures&)> change;
        std::vector<std::string> notes;
    };
    const std::vector<Case> cases{
        {[](auto& f) {
             f.figureAfter = TitleBarDrag::Point{300.26, 200};
         },
         {"a title-bar drag moved the figure 0.26 pt inside its own window"}},
        // With no figure before the drag there is no drift to judge.
        {[](auto& f) {
             f.figureBefore.reset();
             f.figureAfter = TitleBarDrag::Point{0, 0};
         },
         {}},
        {[](auto& f) { f.after = 12; },
         {"a title-bar drag discarded the settled image (200 samples \u2192 12), so the figure re-converges in full "
          "view after every window move"}},
        {[](auto& f) { f.travel = 0.99; },
         {"a 96 pt drag on the title bar moved the window 1.0 pt. The figure and the camera did not move either, so "
          "NOTHING took the gesture \u2014 the press reached neither the window nor the canvas"}},
        {[](auto& f) {
             f.eyeAfter = {0.0101f, 0, 40};
         },
         {"a drag on the title bar turned the camera (the eye moved 0.0101 \u00c5), which is the figure moving under a "
          "hand that was moving the window"}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        TitleBarDrag::Figures f = clean;
        cases[k].change(f);
        const HarnessJudged judged = TitleBarDrag::judge(f);
        EXPECT_EQ(judged.complaints, cases[k].notes) << "case " << k;
        ASSERT_EQ(judged.lines.size(), 3 + std::max<std::size_t>(1, cases[k].notes.size())) << "case " << k;
        for (std::size_t n = 0; n < cases[k].notes.size(); ++n)
            EXPECT_EQ(judged.lines[3 + n], "FAIL move \u2014 " + cases[k].notes[n]) << "case " << k;
    }
    TitleBarDrag::Figures none = clean;
    none.figureBefore.reset();
    EXPECT_TRUE(TitleBarDrag::judge(none).lines[0].starts_with(
        "move      a title-bar drag of 96 pt left the figure 0.00 pt from where it was"));

    // Every fault at once: the notes keep their order.
    TitleBarDrag::Figures all = clean;
    all.figureAfter = TitleBarDrag::Point{310, 200};
    all.after = 0;
    all.travel = 0;
    all.eyeAfter = {1, 0, 40};
    const HarnessJudged failed = TitleBarDrag::judge(all);
    ASSERT_EQ(failed.complaints.size(), 4u);
    EXPECT_TRUE(failed.complaints[0].starts_with("a title-bar drag moved the figure 10.00 pt"));
    EXPECT_TRUE(failed.complaints[1].starts_with("a title-bar drag discarded the settled image (200 samples"));
    EXPECT_TRUE(failed.complaints[2].starts_with("a 96 pt drag on the title bar moved the window 0.0 pt."));
    EXPECT_TRUE(failed.complaints[3].starts_with("a drag on the title bar turned the camera (the eye moved 1.0000"));
    EXPECT_TRUE(failed.lines[0].find("accumulation was discarded (200 samples before, 0 after)") != std::string::npos);
}

TEST(ClickJudgementsTests, TheSplashDoorPassesOnlyOnALoadThatArrived) {
    struct Case {
        std::vector<std::string> written;
        bool arrived;
        bool passed;
        std::string note;
    };
    const std::vector<Case> cases{
        {{"load 1ubq", "show the protein as cartoon"},
         true,
         true,
         "one click wrote 2 lines beginning `load 1ubq`, and the structure arrived"},
        {{"load 1ubq"},
         false,
         false,
         "`load 1ubq` reached the script and no structure arrived, so the sentence is written and not run"},
        {{"colour the protein red", "select nothing"},
         true,
         false,
         "the click wrote 2 line(s) and none of them is a load: colour the protein red \u00b7 select nothing"},
        {{}, false, false, "the click wrote 0 line(s) and none of them is a load: "},
    };
    for (const Case& c : cases) {
        const Result result = ClickJudgements::splashDoor(c.written, c.arrived);
        EXPECT_EQ(result.name, "a door on the splash opens a structure");
        EXPECT_EQ(result.passed, c.passed) << c.note;
        EXPECT_EQ(result.note, c.note);
    }
}

TEST(ClickJudgementsTests, OnlyTheLastSelectionIsJudgedAndItsResidueNeedsTheBlank) {
    struct Case {
        std::vector<std::string> statements;
        std::int64_t residue;
        bool selects;
    };
    const std::vector<Case> cases{
        {{"select residue 11 of chain A"}, 11, true},
        {{"select residue 110 of chain A"}, 11, false},
        {{"select residue 11 of chain A", "select residue 12 of chain A"}, 11, false},
        {{"select residue 11 of chain A", "colour it red"}, 11, true},
        {{"colour residue 11 red"}, 11, false},
        {{}, 11, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClickJudgements::selects(ClickJudgements::lastSelection(c.statements), c.residue), c.selects)
            << (c.statements.empty() ? "nothing" : c.statements.back());
    EXPECT_EQ(ClickJudgements::lastSelection({"select nothing", "hide everything"}), "select nothing");

    const ClickJudgements::Row row{12, 640, 900, 18, 5, 84};
    EXPECT_TRUE(ClickJudgements::sequenceCells(row, {}).passed);
    const Result displaced = ClickJudgements::sequenceCells(row, {"cell 11 → nothing", "cell 31 → select nothing"});
    EXPECT_FALSE(displaced.passed);
    EXPECT_EQ(displaced.note,
              "DISPLACED: row 900x18 at (12, 640), showing 5..84 \u2014 cell 11 → nothing; cell 31 → select nothing");
}

TEST(ClickJudgementsTests, TheLassoVerdictIsTestedInItsOrder) {
    struct Case {
        std::vector<std::string> first;
        std::int64_t drawn;
        std::vector<std::string> hidden;
        bool passed;
        std::string begins;
    };
    const std::vector<Case> cases{
        {{"select residues 20 to 40 of chain A"}, 24, {}, true, "one line: `select residues 20 to 40 of chain A`, 24"},
        {{"select residues 20 to 40 of chain A"}, 24, {"select nothing"}, true, "one line:"},
        // Nothing drawn outranks everything else that went wrong.
        {{"select a", "select b"},
         2,
         {"select residue 3"},
         false,
         "NOTHING WAS DRAWN: 24 points into the loop the "
         "overlay had drawn 2 of them"},
        {{"select residues 20 to 40"},
         12,
         {"select residue 3", "select residue 4"},
         false,
         "IT SELECTS WHAT IS NOT THERE: after `hide everything` the same loop wrote select residue 3 / select "
         "residue 4"},
        {{"select residues 20 to 40", "select residue 31"},
         12,
         {},
         false,
         "THE GESTURE WROTE 2 LINES, so closing the loop fired a click that replaced what the lasso had just "
         "selected: select residues 20 to 40 / select residue 31"},
        {{"select nothing"}, 12, {}, false, "THE LOOP SELECTED NOTHING \u2014 the app's last act was `select nothing`"},
        {{}, 12, {}, false, "THE LOOP SELECTED NOTHING \u2014 the app's last act was `nothing`"},
    };
    for (const Case& c : cases) {
        const Result result = ClickJudgements::lasso(c.first, c.drawn, c.hidden);
        EXPECT_EQ(result.passed, c.passed) << result.note;
        EXPECT_TRUE(result.note.starts_with(c.begins)) << result.note;
    }

    EXPECT_EQ(ClickJudgements::selection("residues 25 to 29 of chain A", 38).note,
              "`select residues 25 to 29 of chain A` marked 38 atoms in the geometry being drawn");
    EXPECT_TRUE(ClickJudgements::selection("residues 25 to 29 of chain A", 1).passed);
    EXPECT_FALSE(ClickJudgements::selection("residues 25 to 29 of chain A", 0).passed);
}

TEST(HarnessVerdictsTests, TheModelMeterPassesOnlyOnAFullBarAndNeedsAMarginThatDrew) {
    const Result never = HarnessVerdicts::modelMeter(std::nullopt, 0);
    EXPECT_FALSE(never.passed);
    EXPECT_EQ(never.note, "INCONCLUSIVE: the margin has not been drawn at all, so there is no meter to light.");
    const Result dim = HarnessVerdicts::modelMeter(0.42, 0);
    EXPECT_FALSE(dim.passed);
    EXPECT_EQ(dim.note, "the bar never drew above 0.42 in 2 s (0 redraws of the margin): a call began and the view "
                        "that shows it was never asked to draw again");
    EXPECT_FALSE(HarnessVerdicts::modelMeter(0.999, 7).passed);
    EXPECT_TRUE(HarnessVerdicts::modelMeter(1.0, 1).passed);
}

TEST(LigandVerdictsTests, TheTargetIsTheFirstPreferredAtomInTheCardsOrder) {
    struct Case {
        std::vector<std::string> names;
        std::optional<std::size_t> target;
    };
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{"C1", "C2", "O1"}, 0},
        {{"C1", "O2A", "PG", "O2G"}, 1}, // the list decides, not the order of preference
        {{"N1", "O3'"}, 1},
        {{"o2g", "O2G "}, 0}, // names are matched exactly
    };
    for (const Case& c : cases) EXPECT_EQ(LigandVerdicts::target(c.names), c.target) << c.names.size();
    EXPECT_EQ(LigandVerdicts::rectangle(12.9, -3.5, 248.99, 150.5), "(12, -3) 248\u00d7150");
}

TEST(LigandVerdictsTests, TheOpenPanelMustGiveTheDrawingMoreThanTheClosedColumn) {
    const HarnessReport closed = LigandVerdicts::openPanel(248, 150.5);
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.lines,
              std::vector<std::string>{"ligand    FAIL \u2014 the panel is open and the drawing is 150 pt "
                                       "tall, which is the closed column's height. It is not using the "
                                       "panel."});
    const HarnessReport open = LigandVerdicts::openPanel(272.7, 150.6);
    EXPECT_EQ(open.status, 0);
    EXPECT_EQ(open.lines, std::vector<std::string>{
                              "ligand    the open panel gives the drawing 272\u00d7150 pt, against 248\u00d7150 "
                              "closed"});
}

TEST(LigandVerdictsTests, TheClickIsJudgedInItsOrder) {
    using Click = LigandVerdicts::Click;
    auto click = [](std::string target, std::optional<Click::Pick> pick, std::int64_t gestures, std::int64_t hits,
                    std::optional<std::string> refusal, std::int64_t after) {
        Click c;
        c.target = std::move(target);
        c.x = 1402.7;
        c.y = 311.2;
        c.pick = std::move(pick);
        c.gestures = gestures;
        c.hits = hits;
        c.refusal = std::move(refusal);
        c.before = 4;
        c.after = after;
        return c;
    };
    const std::string head = "ligand    FAIL \u2014 a click on O2G at (1402, 311) resolved to nothing: ";
    const std::string picked = "ligand    clicked O2G, opened 3 phrase(s), statements 4 \u2192 6";
    struct Case {
        Click click;
        std::vector<std::string> lines;
        int status;
    };
    const std::vector<Case> cases{
        {click("O2G", std::nullopt, 0, 0, std::nullopt, 4),
         {head + "the gesture never fired, so the click did not reach the card at all \u2014 the aim, the coordinate "
                 "conversion or something drawn on top of it"},
         1},
        {click("O2G", std::nullopt, 3, 0, "older refusal", 4),
         {head + "3 click(s) reached the card and the hit test matched no atom, so the drawing the gesture is "
                 "measured against is not the one on screen"},
         1},
        {click("O2G", std::nullopt, 3, 1, std::nullopt, 4),
         {head + "the card found the atom and the margin never ran"},
         1},
        {click("O2G", std::nullopt, 3, 1, "O2G is not in residue 401 of chain A", 4),
         {head + "the margin refused it: O2G is not in residue 401 of chain A"},
         1},
        {click("O2G", Click::Pick{"O1B", 3}, 1, 1, std::nullopt, 6),
         {"ligand    clicked O1B, opened 3 phrase(s), statements 4 \u2192 6",
          "ligand    FAIL \u2014 clicked O2G and the card reported O1B, so the hit test is reading a different drawing "
          "from the one on screen"},
         1},
        {click("O2G", Click::Pick{"O2G", 3}, 1, 1, std::nullopt, 4),
         {"ligand    clicked O2G, opened 3 phrase(s), statements 4 \u2192 4",
          "ligand    FAIL \u2014 the click resolved and the journal gained no statement, so the figure changed without "
          "a script line or did not change at all"},
         1},
        {click("O2G", Click::Pick{"O2G", 3}, 1, 1, std::nullopt, 6),
         {picked, "ligand    ok \u2014 the atom selected and 2 partner(s) highlighted"},
         0},
        {click("O2G", Click::Pick{"O2G", 1}, 1, 1, std::nullopt, 6),
         {"ligand    clicked O2G, opened 1 phrase(s), statements 4 \u2192 6",
          "ligand    FAIL \u2014 O2G makes interactions in this structure and the click opened only its own phrase, so "
          "the atom is selected and nothing it touches is highlighted"},
         1},
        {click("C1", Click::Pick{"C1", 1}, 1, 1, std::nullopt, 5),
         {"ligand    clicked C1, opened 1 phrase(s), statements 4 \u2192 5",
          "ligand    ok \u2014 the atom selected and 0 partner(s) highlighted"},
         0},
    };
    for (const Case& c : cases) {
        const HarnessReport report = LigandVerdicts::verdict(c.click);
        EXPECT_EQ(report.lines, c.lines);
        EXPECT_EQ(report.status, c.status) << c.lines.back();
    }
}

TEST(ResidueClicksTests, LineFormsAndTheirResidueNumbers) {
    EXPECT_TRUE(ResidueClicks::opens("show residue 45 of chain A as sticks"));
    EXPECT_FALSE(ResidueClicks::opens("show residues 45 and 50 of chain A as sticks"));
    EXPECT_FALSE(ResidueClicks::opens("show residue 45 of chain A as spheres"));
    EXPECT_EQ(ResidueClicks::openLines(
                  {"select residue 45 of chain A", "show residue 45 of chain A as sticks", "show residue 9 as sticks"}),
              (std::vector<std::string>{"show residue 45 of chain A as sticks", "show residue 9 as sticks"}));
    EXPECT_EQ(ResidueClicks::number("show residue 110 of chain A as sticks", "show residue "), 110);
    EXPECT_EQ(ResidueClicks::number("show residue A45 as sticks", "show residue "), std::nullopt);
    EXPECT_EQ(ResidueClicks::number("select residue 7", "show residue "), std::nullopt);
    EXPECT_EQ(ResidueClicks::number("select residue 99999999999999999999", "select residue "), std::nullopt);
    // Only the last selection line counts, with or without its number.
    EXPECT_EQ(ResidueClicks::lastSelected({"select residue 4 of chain A", "look at residue 4 of chain A"}), 4);
    EXPECT_EQ(ResidueClicks::lastSelected({"select residue 4 of chain A", "select residue x"}), std::nullopt);
    EXPECT_EQ(ResidueClicks::lastSelected({"select nothing"}), std::nullopt);
    EXPECT_EQ(ResidueClicks::quoted({}), "[]");
    EXPECT_EQ(ResidueClicks::quoted({"say \"hi\"", "a\\b"}), "[\"say \\\"hi\\\"\", \"a\\\\b\"]");
}

TEST(ResidueClicksTests, TheNotesNameWhatEachPhaseFound) {
    EXPECT_EQ(ResidueClicks::nothingToClick(0, {568.6, 318.2}, std::nullopt),
              "INCONCLUSIVE: 0 of the points searched had a residue under them and 0 of those were deliverable to the "
              "viewport; searched around (568, 318) in the viewport and found no atom to click on. the figure reports "
              "no atom pixels at all");
    const std::string drawn = ResidueClicks::nothingToClick(12, {1, 2}, ResidueClicks::Figure{400.7, 300.2, 2048});
    EXPECT_TRUE(drawn.starts_with("INCONCLUSIVE: 12 of the points searched")) << drawn;
    EXPECT_TRUE(drawn.ends_with("to click on. the figure has 2048 atom pixels centred on (400, 300) in drawable "
                                "pixels"))
        << drawn;
    EXPECT_EQ(ResidueClicks::firstClick(2, std::nullopt, {"a", "b", "c", "d"}, {10.9, 20.1}, {{1, 2}}, {}),
              "one click on the figure wrote 2 `show \u2026 as sticks` line(s), so the residue's atoms did not appear "
              "(the click was on residue index none, and the statements since were [\"b\", \"c\", \"d\"]; the click "
              "was at (10, 20) in the viewport and the 1 site markers are at [\"(1, 2)\"], having been at [] when the "
              "click was aimed)");
    EXPECT_EQ(ResidueClicks::secondClickUntried(0, 0, std::nullopt, std::nullopt),
              "INCONCLUSIVE for the second click: 0 points were residue none and 0 of those were covered; the residue "
              "the first click opened (`none`) has no pixel clear of its neighbours and the site markers to click on, "
              "so closing it was not tried");
    EXPECT_EQ(ResidueClicks::leftOpen("show residue 4 as sticks"),
              "a second click on the same residue left it open: the script still says `show residue 4 as sticks`");
    EXPECT_EQ(ResidueClicks::addingReplaced(1, std::nullopt, 45, {"show residue 45 as sticks"},
                                            {"show residue 50 as sticks"}),
              "Ctrl-click left 1 residue(s) open, so it replaced the first instead of adding to it \u2014 it landed "
              "on residue none with 45 already open; script before [show residue 45 as sticks], after [show residue "
              "50 as sticks]");
    EXPECT_EQ(ResidueClicks::addingUntried({}),
              "INCONCLUSIVE for Ctrl-click: no pixel could be made to land on a residue other than the open one "
              "after 0 tries ()");
    EXPECT_EQ(ResidueClicks::addingUntried({"aimed at 3, landed on 45", "aimed at 4, landed on 45"}),
              "INCONCLUSIVE for Ctrl-click: no pixel could be made to land on a residue other than the open one "
              "after 2 tries (aimed at 3, landed on 45; aimed at 4, landed on 45)");
}

TEST(ResidueClicksTests, TheVerdictJoinsTheProblemsOrCountsEveryShownResidue) {
    const std::vector<std::string> script{"show the protein as cartoon", "show residue 4 of chain A as sticks",
                                          "show residue 9 of chain A as spheres", "select residue 9 of chain A"};
    const Result passed = ResidueClicks::verdict({}, script);
    EXPECT_TRUE(passed.passed);
    EXPECT_EQ(passed.name, "a click opens a residue and a second click closes it");
    EXPECT_EQ(passed.note, "one click opened it, a second closed it, and Ctrl-click opened 2 at once");
    const Result failed = ResidueClicks::verdict({"first", "second"}, script);
    EXPECT_FALSE(failed.passed);
    EXPECT_EQ(failed.note, "first; second");
}

TEST(PickProbeTests, TheProbeStartsAtItsTrialsPlaceAndStepsPastTheOpenResidue) {
    using Point = PickProbe::Point;
    EXPECT_DOUBLE_EQ(PickProbe::radius(0), 18);
    EXPECT_DOUBLE_EQ(PickProbe::radius(9), 106);
    EXPECT_DOUBLE_EQ(PickProbe::radius(10), 18);
    EXPECT_NEAR(PickProbe::angle(2), 275 * std::numbers::pi / 180, 1e-12);
    const Point centre{200, 150};
    auto near = [](const std::optional<PickProbe::Aim>& aim, Point at, std::int64_t residue) {
        return aim && std::abs(aim->at.x - at.x) < 1e-9 && std::abs(aim->at.y - at.y) < 1e-9 && aim->residue == residue;
    };
    // Nothing open: the trial's own point.
    const auto everywhere = [](Point) { return std::optional<std::int64_t>(7); };
    EXPECT_TRUE(near(PickProbe::aim(0, centre, 400, 300, {}, everywhere), {218, 150}, 7));
    // The open residue fills 50 points round the centre: out along the ray to the first point past it.
    const auto ringed = [centre](Point p) {
        return std::optional<std::int64_t>(std::hypot(p.x - centre.x, p.y - centre.y) < 50 ? 7 : 8);
    };
    EXPECT_TRUE(near(PickProbe::aim(0, centre, 400, 300, {7}, ringed), {254, 150}, 8));
    // Only the open residue to the right, in and out: the direction turns until it finds another.
    const auto halves = [centre](Point p) { return std::optional<std::int64_t>(p.x < centre.x - 1e-9 ? 9 : 7); };
    const double turned = 105 * std::numbers::pi / 180;
    EXPECT_TRUE(near(PickProbe::aim(0, centre, 400, 300, {7}, halves),
                     {centre.x + 18 * std::cos(turned), centre.y + 18 * std::sin(turned)}, 9));
    // Points beyond the viewport and where no click gets through are passed over.
    const auto gaps = [](Point p) { return p.x > 230 ? std::optional<std::int64_t>(3) : std::nullopt; };
    EXPECT_TRUE(near(PickProbe::aim(0, centre, 400, 300, {}, gaps), {236, 150}, 3));
    // Every point out along the ray leaves the viewport, so the probe comes back in to the centre.
    EXPECT_TRUE(near(PickProbe::aim(0, {395, 150}, 400, 300, {}, gaps), {395, 150}, 3));
    EXPECT_FALSE(PickProbe::aim(3, centre, 400, 300, {7}, everywhere));
}

TEST(InteractionRecordingTests, StatementsAreKeptOnlyWhileARunRecords) {
    InteractionTest::statements = {"left over"};
    {
        const InteractionTest::Recording recording;
        EXPECT_TRUE(InteractionTest::statements.empty());
        SessionObserver::current()->statementRan("show the protein as cartoon");
        EXPECT_EQ(InteractionTest::statements, std::vector<std::string>{"show the protein as cartoon"});
    }
    EXPECT_TRUE(InteractionTest::statements.empty());
}

} // namespace
} // namespace quib
