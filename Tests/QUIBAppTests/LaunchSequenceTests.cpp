/*
 * Launches the application's start sequence with chosen command lines and checks the text it
 * prints, the status it ends with and what it leaves in the window, the bus and the recovery
 * folder. The fixture hands the sequence string streams, a queue that does not wait and an end
 * hook that throws, so an exit comes back as a return value. Other tests cover the batch rule, the
 * queue's order and the number readers on their own. The frame counter, the GPU time sink, the
 * recorded statements and the launch arguments are shared by the whole process, so tests set them
 * before relying on them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBApp/Launch/BatchLaunch.hpp"
#include "QUIBApp/Launch/FrameTest.hpp"
#include "QUIBApp/Launch/LaunchSequence.hpp"
#include "QUIBApp/Launch/SelfChecks.hpp"
#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBStyle/Script/MenuCatalogue.hpp"
#include "ShellFixture.hpp"

namespace quib {
namespace {

using testing::ShellTest;

// Carries an exit status up the stack from the end hook to launchWith, which catches it.
struct Ended {
    int status;
};

// Adds a launch context and captured streams to the shell fixture. The context lives as long as
// the test, so what a test sets beforehand, such as windowOnScreen or its own batch runners, holds
// for its later launches too. The fields that launchWith assigns are overwritten at each launch.
class LaunchTest : public ShellTest {
protected:
    // The frame test reads the process's counter, which other suites' canvases
    // draw into when they share the process.
    LaunchTest() { FrameCounter::shared() = FrameCounter(MainActor::sharedClock()); }

    // Launches with the arguments and nothing waiting; the status the
    // sequence ended with, or none when it left the process running.
    std::optional<int> launch(std::vector<std::string> arguments) {
        // The view is looked up when the launch runs, so a test that assigned a new window
        // launches that one.
        return launchWith(std::move(arguments), [this] { LaunchSequence::onShellAppear(*view, context); });
    }
    // The same in a script's session with no window.
    std::optional<int> launch(ScriptSession& session, std::vector<std::string> arguments) {
        return launchWith(std::move(arguments), [&] { LaunchSequence::onSessionAppear(session, context); });
    }
    // Fills the context, runs the given start step and turns the outcome into an optional: a
    // status if the end hook was called, nothing if the step returned. It does not clear out and
    // err, so text adds up over several launches until the test empties them.
    template <class Appear>
    std::optional<int> launchWith(std::vector<std::string> arguments, const Appear& appear) {
        // Tests pass the options without a program name, while the sequence expects one at the
        // front.
        arguments.insert(arguments.begin(), "quib");
        context.arguments = arguments;
        context.out = &out;
        context.err = &err;
        // Throwing leaves the rest of the sequence undone, as a real exit would. If the hook
        // returned, later steps would still run and print.
        context.end = [](int status) { throw Ended{status}; };
        // A new queue for each launch, so steps left over when an earlier launch ended midway
        // cannot run in this one. Built without a host, it runs delayed steps without waiting.
        context.scheduler = std::make_shared<LaunchScheduler>();
        context.environmentHas = [](const char*) { return false; };
        // The test's own runners are kept if writeFigure is set. A test that sets runScript alone
        // would have it replaced here.
        if (!context.batch.writeFigure) context.batch = BatchRun::unattendedRuns();
        try {
            appear();
        } catch (const Ended& ended) {
            return ended.status;
        }
        return std::nullopt;
    }
    // The context keeps the addresses of these streams, so they are members beside it and not
    // locals of launchWith.
    LaunchContext context;
    std::ostringstream out, err;
};

// Only a script's run, with no display, is launched without the window.
TEST(BatchLaunch, TakesOnlyAScriptAndItsFigureWithNoDisplay) {
    struct Case {
        std::vector<std::string> arguments;
        bool display, applies;
    };
    // The two options may come in either order and the figure may be left out. An answering
    // display, an option without its value, a further option such as "--exportto" or a file ahead
    // of the options each rule the batch run out.
    const Case cases[] = {
        {{"quib", "--script", "s.quib", "--out", "f.png"}, false, true},
        {{"quib", "--out", "f.png", "--script", "s.quib"}, false, true},
        {{"quib", "--script", "s.quib"}, false, true},
        {{"quib", "--script", "s.quib", "--out", "f.png"}, true, false},
        {{"quib", "--out", "f.png"}, false, false},
        {{"quib", "--script", "s.quib", "--exportto", "w.png"}, false, false},
        {{"quib", "--script"}, false, false},
        {{"quib", "--script", "s.quib", "--out"}, false, false},
        {{"quib", "s.quib", "--script", "s.quib"}, false, false},
        {{"quib"}, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BatchLaunch::applies(c.arguments, c.display), c.applies) << ::testing::PrintToString(c.arguments);
}

TEST(LaunchScheduler, RunsByDueTimeThenStepThenPostingWithoutWaiting) {
    LaunchScheduler queue;
    std::vector<std::string> ran;
    // The arguments are the delay in seconds, the step number and the work. Step 9 is posted
    // before step 8 with the same delay, and step 8 must still run first.
    queue.after(3, 9, [&] { ran.push_back("print at 3"); });
    queue.after(3, 8, [&] { ran.push_back("window at 3"); });
    // A delay asked for inside running work counts from that work's due time: 2.5 + 1.0 = 3.5.
    // Counted from the launch it would be due at 1.0 and would run ahead of both 3 s entries.
    queue.after(2.5, 3, [&] {
        ran.push_back("chrome at 2.5");
        // Due at 3.5: after both of the 3 s checks.
        queue.after(1.0, 3, [&] { ran.push_back("chrome after at 3.5"); });
    });
    queue.after(1.5, 20, [&] { ran.push_back("script at 1.5"); });
    queue.after(1.5, 18, [&] { ran.push_back("figure at 1.5"); });
    // One call empties the queue, including the entry that was added while it ran.
    queue.drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"figure at 1.5", "script at 1.5", "chrome at 2.5", "window at 3",
                                             "print at 3", "chrome after at 3.5"}));
    EXPECT_EQ(queue.waiting(), 0u);
}

TEST(LaunchScheduler, WithAWindowOnScreenTheDelaysAreReal) {
    auto clock = std::make_shared<ManualClock>();
    auto host = std::make_shared<QueuedScheduler>(clock);
    // Given a host scheduler and its clock, the queue leaves the waiting to them, and drain() no
    // longer runs entries ahead of their time.
    LaunchScheduler queue(host, clock);
    std::vector<int> ran;
    queue.after(3, 9, [&] { ran.push_back(9); });
    queue.after(3, 8, [&] { ran.push_back(8); });
    queue.after(1.5, 20, [&] { ran.push_back(20); });
    queue.drain();
    EXPECT_TRUE(ran.empty());
    // At 2 s just the 1.5 s entry is due. One second later both 3 s entries are, and they keep the
    // step order, 8 before 9, though posted the other way round.
    host->advance(2);
    EXPECT_EQ(ran, (std::vector<int>{20}));
    host->advance(1);
    EXPECT_EQ(ran, (std::vector<int>{20, 8, 9}));
}

TEST_F(LaunchTest, OptionsThatEndTheProcessSayWhyWithTheirStatus) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* out;
        const char* err;
    };
    // In these cases 2 stands for a request that could not be carried out, 1 for a check that
    // failed, 3 for a frame test with atoms but no window, and 0 for success. The atom count comes
    // before the window: with 0 atoms the frame test ends with 1, and with 100000 stress atoms it
    // gets as far as 3.
    const Case cases[] = {
        {{"--menu", "no such item"}, 2, "", "menu      no item called no such item\n"},
        // A menu that names nothing ends before anything later acts.
        {{"--say", "show water", "--chrome", "script", "--menu", "nothing here"},
         2,
         "",
         "menu      no item called nothing here\n"},
        {{"--chrome", "Script"},
         2,
         "chrome    before  script=true sequence=true contextBar=true\nchrome    unknown toggle Script\n",
         ""},
        // No window answers the toggle here, so the check finds nothing changed.
        {{"--chrome", "script"},
         1,
         "chrome    before  script=true sequence=true contextBar=true\n"
         "chrome    after   script=true sequence=true contextBar=true\n",
         ""},
        {{"--frametest", "3"},
         1,
         "frames 0 in 3.0s  (0.0 fps), 0 atoms\nNO STRUCTURE LOADED \u2014 frames drew an empty viewport\n",
         ""},
        {{"--stress", "+100000", "--frametest", "5"},
         3,
         "frames 0 in 5.0s  (0.0 fps), 100000 atoms\nNO WINDOW \u2014 this process cannot obtain one (locked screen "
         "or detached session); the frame check did not run\n",
         ""},
        {{"--translate", "make it blue"},
         2,
         "translate unavailable \u2014 the system model is off or still downloading\n",
         ""},
        {{"--out", "f.png"},
         2,
         "",
         "figure    could not render: no structure is loaded, or the renderer refused the scene\n"},
        {{"--find", "KLM"}, 2, "find      no ribbon\n", ""},
        {{"--seqwindow", "--printscript"}, 2, "seq       no ribbon\n", ""},
        {{"--sitetest"}, 2, "site      no ribbon\n", ""},
        {{"--picktest"}, 2, "pick      no engine\n", ""},
        {{"--script", "no such script.quib", "--out", "f.png"}, 2, "", "cannot read no such script.quib\n"},
        {{"--printscript"},
         0,
         "\u2500\u2500 the file that would be saved \u2500\u2500\nfile      # quib 0.1 \u00b7 locale en-GB\n",
         ""},
    };
    for (const Case& c : cases) {
        // GoogleTest calls SetUp() once per test, so it is called again to give each case a new
        // session. The streams belong to LaunchTest, not to ShellTest, and are emptied separately.
        SetUp();
        out.str({});
        err.str({});
        std::string named;
        for (const auto& a : c.arguments) named += a + " ";
        EXPECT_EQ(launch(c.arguments), std::optional<int>(c.status)) << named;
        EXPECT_EQ(out.str(), c.out) << named;
        EXPECT_EQ(err.str(), c.err) << named;
    }
}

TEST_F(LaunchTest, AMenuItemIsFoundInAnyLetterCaseAndItsSentencePosted) {
    // Taking whichever item comes first keeps the test independent of the menu's wording.
    const MenuCommand command = MenuCatalogue::all().front();
    std::string shouted = command.title;
    // The cast is needed because std::toupper is undefined for a negative char, which a non-ASCII
    // byte in a title can be.
    for (char& c : shouted) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::vector<std::string> requested;
    // The change names the field, and the value is read from the bus. A change that leaves the
    // field empty is not counted as a request.
    const auto token = bus->observe([&](const FileRequests::Change& change) {
        if (change.field == FileRequests::Field::statementRequested && bus->statementRequested.get())
            requested.push_back(*bus->statementRequested.get());
    });
    EXPECT_EQ(launch({"--menu", shouted}), std::nullopt);
    // The message gives the title as the catalogue spells it, not the capitals that were typed.
    EXPECT_EQ(err.str(), "menu      " + command.title + " -> " + command.sentence + "\n");
    EXPECT_EQ(requested, std::vector<std::string>{command.sentence});
    // The observer refers to the local vector, so it is removed before that goes out of scope.
    bus->stopObserving(token);
}

TEST_F(LaunchTest, ASequenceColouringIsChosenOnlyByItsExactName) {
    // A name in the wrong letter case leaves the choice unset and the process running.
    EXPECT_EQ(launch({"--seqcolour", "Motif"}), std::nullopt);
    EXPECT_FALSE(bus->sequenceColouringChosen.get());
    EXPECT_EQ(launch({"--seqcolour", "motif"}), std::nullopt);
    EXPECT_TRUE(bus->sequenceColouringChosen.get());
    EXPECT_EQ(bus->sequenceColouring.get(), SequenceColouring::motif);
    // Every colouring the ribbon knows is taken, not only those the menu offers.
    EXPECT_EQ(launch({"--seqcolour", "secondary"}), std::nullopt);
    EXPECT_EQ(bus->sequenceColouring.get(), SequenceColouring::secondary);
    // The stream was not emptied between launches, so this covers all three: the misspelt name
    // passed without a message.
    EXPECT_EQ(err.str(), "");
}

TEST_F(LaunchTest, TheHarnessSeesTheSessionsStructureStatementsAndCards) {
    // A line the session cannot understand leaves a card but no statement, which lets the two
    // counts be told apart.
    view->submit("frobnicate the widget");
    LaunchSequence::noteSessionForHarness(*view, *counter);
    EXPECT_FALSE(counter->sessionHasStructure);
    EXPECT_EQ(counter->sessionStatements, 0);
    EXPECT_EQ(counter->sessionCards, std::int64_t(view->cards.size()));
    // Without this, the comparison above would also hold if both sides were 0.
    EXPECT_GT(counter->sessionCards, 0);
}

// Each harness switch records the statement road from the launch on, for as
// long as its recording lives; any other launch records nothing.
TEST_F(LaunchTest, OnlyAHarnessSwitchRecordsTheStatementRoad) {
    EXPECT_FALSE(InteractionTest::recordingFor({"quib", "--say", "show water"}));
    EXPECT_EQ(launch({"--say", "show water"}), std::nullopt);
    EXPECT_EQ(SessionObserver::current(), nullptr);
    for (const std::string_view option : InteractionTest::switches) {
        SetUp();
        // The list is static and would still hold lines from the previous switch, so back() could
        // be one of those.
        InteractionTest::statements.clear();
        const std::vector<std::string> arguments{
            "--open", (std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1ubq.cif").string(), std::string(option)};
        // The recording has to exist before the launch, since the structure is loaded during it.
        // It is destroyed at the end of each pass, which is why no observer is left after the
        // loop.
        const std::unique_ptr<InteractionTest::Recording> harness = InteractionTest::recordingFor(arguments);
        ASSERT_TRUE(harness) << option;
        EXPECT_EQ(SessionObserver::current(), harness.get()) << option;
        launch(arguments);
        EXPECT_EQ(InteractionTest::residueOfAtom.size(), 660u) << option << ": the launch's own load is recorded";
        view->submit("show the water");
        EXPECT_EQ(InteractionTest::statements.back(), "show the water") << option;
    }
    EXPECT_EQ(SessionObserver::current(), nullptr);
}

// "--out" alone and "--script" run the batch runner the launch is handed,
// and the process ends with the status it gives.
TEST_F(LaunchTest, FiguresAndScriptsRunTheBatchRunnerHandedIn) {
    std::vector<std::string> ran;
    // The statuses 5 and 6 appear nowhere in the launch's other expectations here, so getting one
    // back shows that the runner's result was passed on unchanged.
    context.batch.writeFigure = [&](ScriptSession&, const std::string& path, std::ostream& figureOut, std::ostream&) {
        ran.push_back("figure " + path);
        figureOut << "drawn\n";
        return 5;
    };
    context.batch.runScript = [&](ScriptSession&, const std::filesystem::path& file,
                                  const std::vector<std::string>& arguments, std::ostream&, std::ostream&) {
        ran.push_back("script " + file.string() + " of " + std::to_string(arguments.size()) + " arguments");
        return 6;
    };
    EXPECT_EQ(launch({"--out", "f.png"}), std::optional<int>(5));
    EXPECT_EQ(out.str(), "drawn\n");
    // With "--script" present, "--out" belongs to the script and writeFigure is not called again.
    // The runner receives the whole command line: quib, --script, s.quib, --out and f.png make 5.
    EXPECT_EQ(launch({"--script", "s.quib", "--out", "f.png"}), std::optional<int>(6));
    EXPECT_EQ(ran, (std::vector<std::string>{"figure f.png", "script s.quib of 5 arguments"}));
}

// A script's session with no window takes the same steps for them, and the
// recovery copy's note: what the batch launch runs.
TEST_F(LaunchTest, AScriptSessionRunsTheFigureAndTheScriptItIsHanded) {
    ScriptSession session(*bus, *counter);
    std::vector<std::string> ran;
    context.batch.writeFigure = [&](ScriptSession& handed, const std::string& path, std::ostream&, std::ostream&) {
        // Comparing addresses shows that the runner got this very session and not another one
        // built on the same bus.
        ran.push_back("figure " + path + (&handed == &session ? " in the session" : " elsewhere"));
        return 5;
    };
    context.batch.runScript = [&](ScriptSession& handed, const std::filesystem::path& file,
                                  const std::vector<std::string>&, std::ostream&, std::ostream&) {
        ran.push_back("script " + file.string() + (&handed == &session ? " in the session" : " elsewhere"));
        return 6;
    };
    // The copy must be on disk before the launch, which looks for it to decide on the note.
    writeCopy("load 1ubq\n");
    EXPECT_EQ(launch(session, {"--out", "f.png"}), std::optional<int>(5));
    // The copy's note is said before the queued figure runs, as in the window.
    ASSERT_EQ(session.cards.size(), 1u);
    // rfind with position 0 tests for a prefix, so the rest of the note may vary.
    EXPECT_EQ(session.cards[0].body.text().rfind("An unsaved session from last time is still here:", 0), 0u);
    EXPECT_EQ(launch(session, {"--script", "s.quib", "--out", "f.png"}), std::optional<int>(6));
    EXPECT_EQ(ran, (std::vector<std::string>{"figure f.png in the session", "script s.quib in the session"}));
}

TEST_F(LaunchTest, TheSurfaceSwitchChangesThePictureOnly) {
    EXPECT_EQ(launch({"--surface"}), std::nullopt);
    // One change to the scene with no card in the script or the window shows that the switch does
    // not go through a submitted statement.
    EXPECT_EQ(view->scene.mutations(), 1);
    EXPECT_TRUE(view->script.cards().empty());
    EXPECT_TRUE(view->cards.empty());
}

TEST_F(LaunchTest, RunLinesWaitForAStructureThenReportWhatWasRecorded) {
    // Neither line ends the process. They are reported in the order given, and undo comes out as
    // NONE, not ok.
    EXPECT_EQ(launch({"--run", "show the protein as cartoon", "--run", "undo"}), std::nullopt);
    EXPECT_EQ(err.str(), "ran       ok    notes 0  show the protein as cartoon\n"
                         "ran       NONE  notes 0  undo\n");
}

TEST_F(LaunchTest, AnExportCountsOnlyAFileWrittenAfterTheRequest) {
    const auto path = folder / "export.png";
    // The temporary stream closes at the end of this statement, so the old file is complete before
    // the launch. Nothing answers the export request in this half, and the old file must not pass
    // for its result.
    std::ofstream(path) << "left over from before";
    EXPECT_EQ(launch({"--exportto", path.string()}), std::optional<int>(1));
    EXPECT_EQ(err.str(), "export    NOT WRITTEN " + path.string() + "\n");

    SetUp();
    // The folder is read again after SetUp(), so the path belongs to the session now under test.
    const auto fresh = folder / "export.png";
    err.str({});
    // Stands in for the window that would draw the export: it writes the file while the request is
    // being announced, hence after it was made. The word "figure" is the 6 bytes reported below.
    const auto token = bus->observe([&](const FileRequests::Change& change) {
        if (change.field == FileRequests::Field::exportRequested && bus->exportRequested.get())
            std::ofstream(fresh) << "figure";
    });
    EXPECT_EQ(launch({"--exportto", fresh.string()}), std::optional<int>(0));
    EXPECT_EQ(out.str(), "export    wrote export.png \u00b7 6 bytes\n");
    bus->stopObserving(token);
}

TEST_F(LaunchTest, ARecoveryCopyGivesTheNoteOutsideTheScreenshotModes) {
    // Two lines, which the note must count as 2 statement(s).
    writeCopy("load 1ubq\nshow the protein as cartoon\n");
    EXPECT_EQ(launch({}), std::nullopt);
    ASSERT_FALSE(view->cards.empty());
    EXPECT_EQ(
        view->cards.back().body.text().rfind("An unsaved session from last time is still here: 2 statement(s)", 0), 0u)
        << view->cards.back().body.text();
    // Clears the first note, so that an empty list after the screenshot launch means no new one
    // was added.
    view->cards.reset();
    EXPECT_EQ(launch({"--screenshot", "x.png"}), std::nullopt);
    EXPECT_TRUE(view->cards.empty());

    // A line the window ran before the note (a recipe asked at launch) moved the copy aside: the note is of that copy.
    SetUp();
    writeCopy("load 1ubq\nshow the protein as cartoon\n");
    // Submitting before the launch lets the session write its own copy first. The note must still
    // say 2, the count of the earlier copy, and not 1 for this line.
    view->submit("hide the water");
    EXPECT_EQ(launch({}), std::nullopt);
    ASSERT_FALSE(view->cards.empty());
    EXPECT_EQ(
        view->cards.back().body.text().rfind("An unsaved session from last time is still here: 2 statement(s)", 0), 0u)
        << view->cards.back().body.text();
}

TEST_F(LaunchTest, ARecoveryFolderThatCannotHoldTheCopySaysSoAtLaunch) {
    // Two ways for a folder to be unusable: the named path is itself a file, or a file already has
    // the name QUIB that the copy's subfolder needs.
    files::writeAtomically(folder / "notes.txt", "x");
    std::filesystem::create_directories(folder / "blocked");
    files::writeAtomically(folder / "blocked" / "QUIB", "x");
    const std::string lost = ": no recovery copy of the script is kept, so a crash loses what is not saved.";
    struct Case {
        std::filesystem::path dir;
        std::string said; // empty: nothing is said
    };
    const std::vector<Case> cases{
        {folder / "notes.txt", "--recovery-dir names " + (folder / "notes.txt").string() +
                                   ", which is a file, not a folder" + lost},
        {folder / "blocked", "--recovery-dir names " + (folder / "blocked").string() +
                                 ", which holds a file called QUIB where the copy's folder goes" + lost},
        // A folder that is there, or one the first write makes.
        {folder / "kept", ""},
        {folder / "to be made" / "deeper", ""},
    };
    // Just this one is created ahead. "to be made/deeper" stays absent at both levels, so the
    // first write has to create them.
    std::filesystem::create_directories(folder / "kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        view = freshWindow();
        err.str({});
        // The arguments are given twice because the launch reads them from its context, while the
        // recovery write goes by the process-wide LaunchArguments.
        LaunchArguments::set({"--recovery-dir", c.dir.string()});
        EXPECT_EQ(launch({"--recovery-dir", c.dir.string()}), std::nullopt);
        // The same sentence goes to standard error, with the program's name in front, and to a
        // card, without it.
        EXPECT_EQ(err.str(), c.said.empty() ? "" : "quib: " + c.said + "\n");
        const bool noted = std::any_of(view->cards.begin(), view->cards.end(),
                                       [&](const auto& card) { return card.body.text() == c.said; });
        EXPECT_EQ(noted, !c.said.empty());
        // Where the folder can hold it, the copy is written there.
        view->submit("show the protein as cartoon");
        // Ties the message to the outcome: a copy exists exactly where no complaint was made.
        EXPECT_EQ(copyExists(c.dir), c.said.empty());
    }
}

TEST_F(LaunchTest, EveryOptionThatEndsTheProcessStopsTheRecoveryWrite) {
    for (const char* option : {"--script", "--out", "--frametest", "--chrome", "--find", "--seqwindow", "--sitetest",
                               "--picktest", "--exportto", "--printscript", "--translate", "--menu", "--run"}) {
        SetUp();
        // No launch is run here: the arguments alone must keep submit() from writing a copy. The
        // same statement does write one in the test above, where the folder allows it.
        LaunchArguments::set({option, "x"});
        view->submit("show the protein as cartoon");
        EXPECT_FALSE(copyExists(folder)) << option;
    }
}

TEST_F(LaunchTest, AFrameTestWithAWindowTellsDrawnFramesFromNone) {
    // launchWith leaves this field alone, so it holds for both launches below.
    context.windowOnScreen = true;
    FrameCounter::shared().frames = 0;
    // With a window the status is 1 and not 3: the check could run, but counted no frame.
    EXPECT_EQ(launch({"--stress", "500", "--frametest", "1"}), std::optional<int>(1));
    EXPECT_EQ(out.str(),
              "frames 0 in 1.0s  (0.0 fps), 500 atoms\nNO FRAMES DRAWN \u2014 the display link never fired\n");
    out.str({});
    // Set before the launch to stand for frames drawn; the frame test reports the 12 it finds in
    // the shared counter.
    FrameCounter::shared().frames = 12;
    EXPECT_EQ(launch({"--stress", "500", "--frametest", "1"}), std::optional<int>(0));
    // Stops at the bracket, so the computed frame rate is not compared.
    EXPECT_EQ(out.str().rfind("frames 12 in 1.0s  (", 0), 0u) << out.str();
    EXPECT_EQ(out.str().find("NO "), std::string::npos) << out.str();
    // Put back to 0 because the counter is shared by the process.
    FrameCounter::shared().frames = 0;
}

TEST(FrameTestValues, NumbersAreReadWholeOrNotAtAll) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(FrameTest::frametestSeconds(Args{"quib", "--frametest", "2.5"}), 2.5);
    EXPECT_EQ(FrameTest::frametestSeconds(Args{"quib", "--frametest", "soon"}), std::nullopt);
    EXPECT_EQ(FrameTest::frametestSeconds(Args{"quib", "--frametest"}), std::nullopt);
    // A sign is accepted and the value is returned as read, negative or not, so the reader does no
    // range check. "7.5" gives nothing and is not cut to 7.
    EXPECT_EQ(FrameTest::stressAtoms(Args{"quib", "--stress", "-7"}), -7);
    EXPECT_EQ(FrameTest::stressAtoms(Args{"quib", "--stress", "7.5"}), std::nullopt);
}

TEST_F(LaunchTest, TheGPUTimeSinkIsInstalledOnceAndFeedsTheCounterOnTheMainActor) {
    // Emptied first, so that the sink found after the launch must be the one the launch installed.
    ImpostorRenderer::gpuTimeSink = nullptr;
    EXPECT_EQ(launch({}), std::nullopt);
    ASSERT_TRUE(ImpostorRenderer::gpuTimeSink);
    const std::size_t before = FrameCounter::shared().gpuSamples.size();
    ImpostorRenderer::gpuTimeSink(0.004, 0);
    // The sample is still queued at this point. It reaches the counter when the main actor's
    // scheduler next runs, which keeps the counter from being changed on the caller's side.
    EXPECT_EQ(FrameCounter::shared().gpuSamples.size(), before);
    scheduler->advance(0.1);
    EXPECT_EQ(FrameCounter::shared().gpuSamples.size(), before + 1);
    // The sink is static, so it is removed to keep later rendering in this process from feeding
    // the counter.
    ImpostorRenderer::gpuTimeSink = nullptr;
}

} // namespace
} // namespace quib
