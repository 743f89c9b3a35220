/*
 * Checks how harness switches on the command line become timed runs. plan() turns the arguments
 * into an ordered list of runs with their delays, and schedule() starts them through the callbacks
 * in Runs. A ManualClock moves time by hand, so no test waits. The last test calls the runs
 * directly with no driver installed; it replaces static hooks of InteractionTest, which outlive
 * the test and so must be put back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBApp/Harness/HarnessSwitches.hpp"

namespace quib {
namespace {

using Run = HarnessSwitches::Run;
using Scheduled = HarnessSwitches::Scheduled;

TEST(HarnessSwitchesTests, EachSwitchSchedulesItsRunAfterItsDelay) {
    // The plan keeps its own order, not that of the command line: "--stress 100000
    // --interactiontest" lists interaction first. A drag with a readable number takes the place of
    // the move, and a missing or unreadable number drops that run.
    const std::vector<std::pair<std::vector<std::string>, std::vector<Scheduled>>> cases{
        {{}, {}},
        {{"--interactiontest"}, {{Run::interaction, 2.5, {}, {}}}},
        {{"--movetest"}, {{Run::move, 2.5, {}, {}}}},
        {{"--movetest", "--dragtest", "5"}, {{Run::drag, 2.5, 5.0, {}}}},
        {{"--dragtest", "abc"}, {}},
        {{"--resettest", "--ligandtest"}, {{Run::reset, 2, {}, {}}, {Run::ligand, 2, {}, {}}}},
        {{"--zoomtest", "3"}, {{Run::zoom, 2.5, 3.0, {}}}},
        {{"--zoomtest"}, {}},
        {{"--stress", "+5000"}, {{Run::stress, 0, {}, 5000}}},
        {{"--stress", "5k"}, {}},
        {{"--stress"}, {}},
        {{"--stress", "100000", "--interactiontest"}, {{Run::interaction, 2.5, {}, {}}, {Run::stress, 0, {}, 100000}}},
    };
    for (const auto& [arguments, plan] : cases) {
        SCOPED_TRACE(arguments.empty() ? std::string("none") : arguments.front());
        EXPECT_EQ(HarnessSwitches::plan(arguments), plan);
    }
    EXPECT_TRUE(HarnessSwitches::stresses(HarnessSwitches::plan({"--stress", "10"})));
    EXPECT_FALSE(HarnessSwitches::stresses(HarnessSwitches::plan({"--interactiontest"})));
    EXPECT_EQ(InteractionTest::dragTestSeconds({"--dragtest", "2.5"}), 2.5);
    EXPECT_EQ(InteractionTest::dragTestSeconds({"--dragtest"}), std::nullopt);
}

TEST(HarnessSwitchesTests, TheStressRunStartsAtOnceAndTheOthersAtTheirTime) {
    const auto clock = std::make_shared<ManualClock>();
    QueuedScheduler scheduler(clock);
    std::vector<std::string> ran;
    HarnessSwitches::Runs runs;
    runs.interaction = [&] { ran.push_back("interaction"); };
    runs.dragOrMove = [&](std::optional<double> seconds) { ran.push_back(seconds ? "drag" : "move"); };
    runs.reset = [&] { ran.push_back("reset"); };
    runs.ligand = [&] { ran.push_back("ligand"); };
    runs.zoom = [&](double seconds) { ran.push_back("zoom " + std::to_string(int(seconds))); };
    runs.stress = [&](std::int64_t atoms) { ran.push_back("stress " + std::to_string(atoms)); };
    const auto plan = HarnessSwitches::plan(
        {"--interactiontest", "--movetest", "--resettest", "--ligandtest", "--zoomtest", "4", "--stress", "7"});
    // Six runs give five handles, because stress has a delay of 0 and has already run inside
    // schedule().
    const auto handles = HarnessSwitches::schedule(plan, scheduler, runs);
    EXPECT_EQ(ran, (std::vector<std::string>{"stress 7"}));
    ASSERT_EQ(handles.size(), 5u);
    scheduler.advance(1.9);
    EXPECT_EQ(ran.size(), 1u);
    // 1.9 + 0.1 reaches the 2 s at which reset and ligand are due.
    scheduler.advance(0.1);
    EXPECT_EQ(ran, (std::vector<std::string>{"stress 7", "reset", "ligand"}));
    // Handles follow the plan's order, so index 0 is the interaction run. At 2.5 s it would have
    // run beside move and zoom.
    handles[0]->cancel(); // the interaction checks, before their time
    scheduler.advance(0.5);
    EXPECT_EQ(ran, (std::vector<std::string>{"stress 7", "reset", "ligand", "move", "zoom 4"}));
}

TEST(HarnessSwitchesTests, ARunWithNoWindowToDriveSaysSoAndEndsTheProcessUnsuccessfully) {
    std::vector<int> ends;
    // The replacement returns instead of exiting, so the test can go on to the next run. It refers
    // to a local vector and must not stay installed after the test.
    InteractionTest::endProcess = [&](int status) { ends.push_back(status); };
    const InteractionTest::Driver installed = std::exchange(InteractionTest::driver, {});
    testing::internal::CaptureStdout();
    InteractionTest::runResetTest();
    InteractionTest::runDragTest(5, InteractionTest::CameraSource());
    InteractionTest::runZoomTest(3, InteractionTest::CameraSource());
    const std::string said = testing::internal::GetCapturedStdout();
    InteractionTest::endProcess = nullptr;
    InteractionTest::driver = installed;
    EXPECT_EQ(said, "reset     COULD NOT MEASURE \u2014 no visible window\n"
                    "drag      COULD NOT MEASURE \u2014 no visible window\n"
                    "zoom      COULD NOT MEASURE \u2014 no visible window\n");
    // One status 2 per run: each run ends the process once and does nothing further.
    EXPECT_EQ(ends, (std::vector<int>{2, 2, 2}));
}

} // namespace
} // namespace quib
