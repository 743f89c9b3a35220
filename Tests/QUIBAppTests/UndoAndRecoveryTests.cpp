#include "ShellFixture.hpp"

#include "QUIBApp/Base/RecoveryCopy.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/SessionRecovery.hpp"

namespace quib::testing {
namespace {

using Undo = ShellTest;

std::string lastNote(const ShellView& view) { return view.cards.empty() ? "" : view.cards.back().body.text(); }

TEST_F(Undo, UndoUndoRedoBringsLinesBackAtTheEndInReverseOrder) {
    for (const char* line : {"colour the protein red", "show the water", "hide the water"}) view->submit(line);
    view->undoLastStatement();
    EXPECT_EQ(lastNote(*view), "Undid `hide the water`. Ctrl+Shift+Z puts it back.");
    view->undoLastStatement();
    EXPECT_EQ(scriptLines(), (std::vector<std::string>{"colour the protein in red"}));
    EXPECT_EQ(view->scene.scene().statementCount(), 1);
    view->redoLastStatement();
    EXPECT_EQ(lastNote(*view), "Redid `show the water`.");
    view->redoLastStatement();
    EXPECT_EQ(scriptLines(),
              (std::vector<std::string>{"colour the protein in red", "show the water", "hide the water"}));
    EXPECT_EQ(view->scene.scene().script,
              (std::vector<std::string>{"colour the protein in red", "show the water", "hide the water"}));
    view->redoLastStatement();
    EXPECT_EQ(lastNote(*view), "There is nothing to redo.");
    EXPECT_EQ(readCopy(folder), "colour the protein in red\nshow the water\nhide the water\n");
}

TEST_F(Undo, WhatUndoSaysWhenItRemovesNothing) {
    view->submit("undo");
    EXPECT_EQ(lastNote(*view), "There is nothing to undo yet.");

    view->script.append(Canon::parse("load 1ubq"));
    const auto before = view->script;
    view->undoLastStatement();
    EXPECT_EQ(lastNote(*view).rfind("The last line is a `load`, and undo does not take a structure back out", 0), 0u);
    EXPECT_EQ(view->script, before);

    // A line the next (switched-off) line refers back to cannot go, and undo then says nothing.
    view = freshWindow();
    view->submit("select the ligand");
    view->submit("colour it blue");
    view->script.setEnabled(view->script.cards().back().id, false);
    const std::size_t cards = view->cards.size();
    view->undoLastStatement();
    EXPECT_EQ(view->cards.size(), cards);
    EXPECT_EQ(view->script.cards().size(), 2u);
}

TEST_F(Undo, ASubmissionEmptiesTheRedoStack) {
    view->submit("show the water");
    view->submit("undo");
    EXPECT_EQ(view->replay.undone().size(), 1u);
    view->submit("hide the water");
    view->submit("redo");
    EXPECT_EQ(lastNote(*view), "There is nothing to redo.");
}

TEST_F(Undo, RebuildSkipsSwitchedOffCardsAndMakesNoCard) {
    view->submit("show the water");
    view->submit("colour the protein red");
    view->script.setEnabled(view->script.cards().front().id, false);
    const std::size_t cards = view->cards.size();
    view->cards.answer(OverlayLine::Answered::said("stale"));
    view->rebuildFromScript();
    EXPECT_EQ(view->scene.scene().script, (std::vector<std::string>{"colour the protein in red"}));
    EXPECT_EQ(view->cards.size(), cards);
    EXPECT_EQ(view->cards.actBegan(), static_cast<std::int64_t>(cards));
    EXPECT_FALSE(view->cards.liveAnswer());
    EXPECT_EQ(view->contents().scriptStatementCount, 1);
    EXPECT_EQ(readCopy(folder), "colour the protein in red\n");
    view->script.setEnabled(view->script.cards().front().id, true);
    view->rebuildFromScript();
    EXPECT_EQ(view->scene.scene().script, (std::vector<std::string>{"show the water", "colour the protein in red"}));
}

TEST_F(Undo, MenuPulsesAreAnsweredOncePerChange) {
    view->submit("show the water");
    view->submit("hide the water");
    bus->undo.bump();
    bus->undo.bump();
    EXPECT_TRUE(view->script.cards().empty());
    bus->redo.bump();
    EXPECT_EQ(scriptLines(), (std::vector<std::string>{"show the water"})) << "the last undone comes back first";
    bus->recoverRequested.bump();
    EXPECT_EQ(lastNote(*view).rfind("This window already has 1 statement(s)", 0), 0u);
}

using Recovery = ShellTest;

TEST_F(Recovery, WhereTheCopyIsWrittenFollowsTheLaunchOptions) {
    const auto other = folder / "elsewhere";
    struct Case {
        std::vector<std::string> arguments;
        bool inBase;
        bool inOther;
    };
    const std::vector<Case> cases = {
        {{}, true, false},
        {{"--script", "figure.quib"}, false, false},
        {{"--run", "show the water"}, false, false},
        {{"--resettest"}, false, false},
        {{"--script", "figure.quib", "--recovery-dir", other.string()}, false, true},
        {{"--recovery-dir", other.string(), "--recovery-dir", "ignored"}, false, true},
        {{"--interactiontest", "--recovery-dir"}, false, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(folder / "QUIB");
        std::filesystem::remove_all(other);
        LaunchArguments::set(c.arguments);
        view = freshWindow();
        view->submit("label the ligand");
        const std::string where = c.arguments.empty() ? "no options" : c.arguments.front();
        EXPECT_EQ(copyExists(folder), c.inBase) << where;
        EXPECT_EQ(copyExists(other), c.inOther) << where;
    }
    EXPECT_EQ(ShellView::optionsWithoutRecovery().size(), 25u);
}

TEST_F(Recovery, TheCopyIsUTF8WithAFinalLineBreakAndRecoversIntoAnEmptyWindow) {
    view->submit("colour the protein in \"rosé\"");
    view->submit("select residues named café");
    EXPECT_EQ(readCopy(folder), "colour the protein in \"rosé\"\nselect residues named café\n");

    auto window = freshWindow();
    std::swap(view, window);
    const Canon::ReadCount reads;
    view->recoverSession();
    // Each line of the copy is read once, where the copy's text enters.
    EXPECT_EQ(reads.of("colour the protein in \"rosé\""), 1);
    EXPECT_EQ(reads.of("select residues named café"), 1);
    EXPECT_EQ(lastNote(*view), "Recovered 2 statement(s), no structure. Save it with Ctrl+S to keep it somewhere you "
                               "can find.");
    EXPECT_EQ(scriptLines(),
              (std::vector<std::string>{"colour the protein in \"rosé\"", "select residues named café"}));
    // The replay's own copy stays: a crash now still leaves the session.
    EXPECT_EQ(readCopy(folder), "colour the protein in \"rosé\"\nselect residues named café\n");
}

TEST_F(Recovery, RefusedIntoAWindowThatHasStatements) {
    writeCopy("show the water\n");
    view->submit("colour the protein red");
    view->submit("hide the water");
    view->recoverSession();
    EXPECT_EQ(lastNote(*view), "This window already has 2 statement(s), and recovering into it would interleave two "
                               "figures. Save or clear this script first, then File ▸ Recover Last Session.");
    EXPECT_EQ(view->script.cards().size(), 2u);
}

TEST_F(Recovery, NothingToRecover) {
    view->recoverSession();
    EXPECT_EQ(lastNote(*view), "There is no unsaved session to recover. QUIB keeps a copy of the script as you type, "
                               "and removes it when you save with Ctrl+S.");
}

// A crashed session's copy must outlive the next launch's first write and
// first removal, and be what Recover Last Session brings back.
TEST_F(Recovery, ACrashedSessionsCopySurvivesTheNextLaunchsFirstWrite) {
    writeCopy("colour the protein blue\nshow the water\n");
    view->submit("hide the water");
    EXPECT_EQ(readCopy(folder), "hide the water\n");

    auto recovering = freshWindow();
    recovering->recoverSession();
    EXPECT_EQ(recovering->script.cards().size(), 2u);
    EXPECT_EQ(recovering->script.cards()[0].line(), "colour the protein in blue");
    EXPECT_FALSE(std::filesystem::exists(RecoveryCopy::earlierFile(folder)));
    EXPECT_EQ(readCopy(folder), "colour the protein in blue\nshow the water\n");
}

// A copy moved aside by an older launch is not the last session: a window
// that has written nothing yet recovers the current copy, the one its
// launch note described; once it has written, the copy it moved aside.
TEST_F(Recovery, TheLastSessionIsRecoveredNotACopyAnOlderLaunchMovedAside) {
    writeCopy("colour the protein blue\n");
    files::writeAtomically(RecoveryCopy::earlierFile(folder), "show the water\n");
    view->recoverSession();
    EXPECT_EQ(scriptLines(), std::vector<std::string>{"colour the protein in blue"});

    const std::filesystem::path crashed = folder / "crashed";
    std::filesystem::create_directories(crashed / "QUIB");
    files::writeAtomically(RecoveryCopy::earlierFile(crashed), "show the water\n");
    files::writeAtomically(copyIn(crashed), "hide the water\ncolour the protein red\n");
    RecoveryCopy::protectEarlier(crashed);
    const auto read = RecoveryCopy::read(crashed);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 2u);
}

// The copy holds the opening look its load line brought: replayed, the load
// finds those lines said and adds none of them again.
TEST_F(Recovery, ARecoveredLoadAddsNoSecondOpeningLook) {
    const std::filesystem::path crambin = std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1crn.cif";
    view->submit("load \"" + crambin.string() + "\"");
    ASSERT_TRUE(view->awaitFetches(20));
    view->submit("show the protein as sticks");
    const std::vector<std::string> session = scriptLines();
    ASSERT_GT(session.size(), 2u) << "the load brings its opening look";

    auto recovering = freshWindow();
    std::swap(view, recovering);
    view->recoverSession();
    ASSERT_TRUE(view->awaitFetches(20));
    EXPECT_EQ(scriptLines(), session);
}

TEST_F(Recovery, ACrashedSessionsCopySurvivesTheNextLaunchsFirstRemoval) {
    writeCopy("show the water\n");
    view->rebuildFromScript(); // nothing in the script: the copy would be removed
    EXPECT_FALSE(copyExists(folder));
    auto recovering = freshWindow();
    recovering->recoverSession();
    EXPECT_EQ(recovering->script.cards().size(), 1u);
}

} // namespace
} // namespace quib::testing

namespace quib::testing {
namespace {

// The window hands its statements over as they stand; the copy must be byte
// for byte what earlier copies hold (one canonical British line each, frozen
// records left out), and read back as the same statements.
TEST_F(Recovery, TheWindowsCopyKeepsTheFormatOfEarlierCopies) {
    const std::vector<std::string> lines = {"colour it in blue",
                                            "colour the protein in \"rosé\"",
                                            "show residues from 3 to 9 as sticks",
                                            "select residues named café",
                                            "load 1ubq",
                                            "turn the view 30 degrees about y"};
    std::vector<Statement> statements;
    for (const std::string& line : lines) statements.push_back(Canon::parse(line));
    statements[2].bindings.push_back(FreezeBinding(std::string("residues 3 to 9"), "A:3-9", std::string("2024-01-01")));
    RecoveryCopy::handOff(statements, folder);
    std::string expected;
    for (const std::string& line : lines) expected += line + "\n";
    EXPECT_EQ(readCopy(folder), expected);

    const auto read = SessionRecovery::read(folder);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) EXPECT_EQ((*read)[k].render(ScriptLocale::enGB), lines[k]);
    EXPECT_TRUE((*read)[2].bindings.empty());

    RecoveryCopy::handOff({}, folder);
    EXPECT_FALSE(copyExists(folder));
}

// Each run only hands its text to the writer thread: a burst of lines ends
// with the newest script in the copy, and closing the window waits for it.
TEST_F(Recovery, ABurstOfLinesEndsWithTheNewestScriptInTheCopy) {
    const auto copyText = [this] {
        std::string text;
        for (const std::string& line : scriptLines()) text += line + "\n";
        return text;
    };
    for (int k = 1; k <= 30; ++k) view->submit("turn the view by " + std::to_string(k) + " about y");
    EXPECT_TRUE(RecoveryCopy::finishWrites());
    EXPECT_EQ(files::readWhole(copyIn(folder)), copyText());

    for (int k = 1; k <= 30; ++k) view->submit("colour residue " + std::to_string(k) + " in red");
    const std::string last = copyText();
    view.reset();
    EXPECT_EQ(files::readWhole(copyIn(folder)), last) << "read without waiting for the writer";
}

// A replay (a script opened, a plan run, a session recovered) hands over one
// copy when it ends, not one a line, each of which renders the whole script.
TEST_F(Recovery, AReplayWritesOneCopyWhenItEnds) {
    view->submit("colour residue 1 in red");
    ASSERT_TRUE(RecoveryCopy::finishWrites());
    const std::string before = files::readWhole(copyIn(folder));
    {
        const ScriptSession::ReplayingLines replaying(*view);
        {
            const ScriptSession::ReplayingLines within(*view);
            view->submit("colour residue 2 in red");
        }
        view->submit("colour residue 3 in red");
        ASSERT_TRUE(RecoveryCopy::finishWrites());
        EXPECT_EQ(files::readWhole(copyIn(folder)), before);
    }
    ASSERT_TRUE(RecoveryCopy::finishWrites());
    std::string text;
    for (const std::string& line : scriptLines()) text += line + "\n";
    EXPECT_EQ(files::readWhole(copyIn(folder)), text);
    EXPECT_NE(text.find("colour residue 3 in red"), std::string::npos);
}

} // namespace
} // namespace quib::testing
