/*
 * Drives a whole test window through script files: opening a native script, translating a foreign
 * one, saving the session and resetting it. Text goes from a file on disk through an opener to the
 * scene, the script and the cards, and the tests read those along with standard error. Foreign
 * text takes one step more, since its translation is held as a plan until it is run. The saving
 * tests go the other way, from statements in the script to a chosen path, and watch what becomes
 * of the recovery copy.
 */
#include "ShellFixture.hpp"

#include <sys/stat.h>

#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/SessionRecovery.hpp"

namespace quib::testing {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures = QUIB_TEST_FIXTURES;

// A window whose resources hold 1ubq.cif as a sample, with a folder for the
// scripts and session files a test writes.
class Scripts : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // `resourcesFolder()` hands out a reference to state that is not tied to one window, so
        // the old value is kept for `TearDown` to put back; otherwise later tests would look for
        // samples in this test's folder.
        savedResources = ShellView::resourcesFolder();
        fs::create_directories(folder / "resources" / "fixtures" / "cif");
        fs::copy_file(fixtures / "mmcif" / "1ubq.cif", folder / "resources" / "fixtures" / "cif" / "1ubq.cif");
        ShellView::resourcesFolder() = folder / "resources";
        fs::create_directories(folder / "files");
    }
    void TearDown() override {
        ShellView::resourcesFolder() = savedResources;
        ShellTest::TearDown();
    }
    fs::path file(const std::string& name, const std::string& text) {
        const fs::path path = folder / "files" / name;
        files::writeAtomically(path, text);
        return path;
    }
    // Opens the script and gives what it wrote to standard error.
    std::string opened(const fs::path& path) {
        ::testing::internal::CaptureStderr();
        view->openScript(path);
        return ::testing::internal::GetCapturedStderr();
    }
    std::optional<fs::path> savedResources;
};

// The comment line is not a statement, hence 2 for a file of three lines. The opening look has a
// cartoon line of its own; as the script already has one, that line is dropped and only its
// shadows are carried over to the script's statement.
TEST_F(Scripts, AScriptReplaysEachStatementAndTheOpeningLookKeepsWhatItSays) {
    const std::string err = opened(file("figure.quib", "# a figure\nload 1ubq\nshow the protein as cartoon\n"));
    EXPECT_NE(err.find("script    figure.quib · 2 statements\n"), std::string::npos) << err;
    EXPECT_NE(err.find("default   kept `show the protein as cartoon with shadows` out: the script already says it\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("default   with shadows kept on `show the protein as cartoon`\n"), std::string::npos) << err;
    const auto lines = scriptLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "load 1ubq");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "show the protein as cartoon"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("show"); }), 1);
    EXPECT_TRUE(view->shown.structure());
    EXPECT_TRUE(view->replay.bindings().empty());
    EXPECT_TRUE(view->replay.statements().empty());
}

TEST_F(Scripts, EachStatementIsReadOnceFromTheFileToTheScene) {
    // Created before the script opens, so that the reads made while opening it are counted. Reads
    // are looked up by the exact text that was read.
    const Canon::ReadCount reads;
    // A line as it renders, one its rendering rewords, and one over two lines.
    opened(file("once.quib", "load 1ubq\ncolour the ligand red\nshow the protein\n    as cartoon\n"));
    EXPECT_EQ(reads.of("load 1ubq"), 1);
    // The line break and the indent are folded into one space before the statement is read, so the
    // two-line form counts under its joined text.
    EXPECT_EQ(reads.of("show the protein as cartoon"), 1);
    // Its rendering can read otherwise, so that is read as well, once.
    EXPECT_EQ(reads.of("colour the ligand red"), 1);
    EXPECT_EQ(reads.of("colour the ligand in red"), 1);
    const auto lines = scriptLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "show the protein as cartoon"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "colour the ligand in red"), 1);
}

// Binding lines make no cards of their own, so this file's three statements give 3 cards. Both
// bindings name the same phrase, which is why their order in the file decides the outcome.
TEST_F(Scripts, AReplayKeepsTheBindingsWrittenInTheFileAndForgetsThemAfter) {
    const FreezeBinding early("the pocket", "A:1-5", "2024-01-01"), late("the pocket", "A:7-9", "2024-02-02");
    opened(file("frozen.quib", "show the pocket\n" + early.render() +
                                   "\ncolour the protein in grey\nshow the pocket\n" + late.render() + "\n"));
    ASSERT_EQ(view->script.cards().size(), 3u);
    // The later of two statements with the same text gives the binding for both.
    for (std::size_t k : {0, 2}) {
        const auto& bindings = view->script.cards()[k].statement.bindings;
        ASSERT_EQ(bindings.size(), 1u) << k;
        EXPECT_EQ(bindings[0].render(), late.render()) << k;
    }
    EXPECT_TRUE(view->replay.bindings().empty());
    EXPECT_FALSE(view->frozenResolution(Canon::parse("show the pocket")));
}

// Opening is all or nothing: `bad.quib` starts with a good statement, yet that one does not run
// either. The reports differ: unreadable bytes go to standard error and to a card, an invalid
// statement only to a card, and a file with no statements only to standard error.
TEST_F(Scripts, AnEmptyUnreadableOrInvalidScriptRunsNothing) {
    struct Case {
        std::string name, bytes;
        std::string err;
        std::vector<std::string> cards;
    };
    // Offsets count from 0. In `latin.quib`, `show the prot` is 13 bytes, so the bad byte is at
    // 13. In `cut.quib` the first line takes 8 bytes, as its last letter is two bytes long, the
    // second takes 17 and `colour it in ` 13, which gives 38. The byte there opens a three-byte
    // character that the line feed cuts short after two.
    const std::vector<Case> cases = {
        {"empty.quib", "# only a comment\n\n# off: show the water\n", "script    empty.quib · 0 statements\n", {}},
        {"latin.quib",
         "show the prot\xe9in\n",
         "script    latin.quib could not be read: it is not UTF-8 text (byte 0xe9 at offset 13, on line 1, is not "
         "UTF-8)\n",
         {"Not run: latin.quib could not be read: it is not UTF-8 text (byte 0xe9 at offset 13, on line 1, is not "
          "UTF-8)."}},
        // Past well-formed characters, the offset counts bytes and the line counts line feeds.
        {"cut.quib",
         "# caf\xc3\xa9\nshow the protein\ncolour it in \xe2\x82\n",
         "script    cut.quib could not be read: it is not UTF-8 text (byte 0xe2 at offset 38, on line 3, is not "
         "UTF-8)\n",
         {"Not run: cut.quib could not be read: it is not UTF-8 text (byte 0xe2 at offset 38, on line 3, is not "
          "UTF-8)."}},
        {"bad.quib", "show the protein\nfrobnicate the moon\n", "", {"Data: bad.quib is not a valid QUIB script."}},
    };
    for (const Case& c : cases) {
        view = freshWindow();
        view->replay.release("left over");
        const std::string err = opened(file(c.name, c.bytes));
        EXPECT_EQ(err, c.err) << c.name;
        EXPECT_EQ(cardTexts(), c.cards) << c.name;
        EXPECT_TRUE(view->script.cards().empty()) << c.name;
    }
    view = freshWindow();
    EXPECT_EQ(opened(folder / "files" / "absent.quib"), "script    absent.quib could not be read\n");
    opened(file("empty.quib", "# nothing\n"));
    EXPECT_TRUE(view->replay.released().empty());
}

// `select lig, organic` yields neither a statement nor a `not translated` card, while the two
// other lines are listed as left out. With 0 statements there is nothing to run, so no plan is
// kept.
TEST_F(Scripts, ForeignScriptsRunTheTranslatedLinesAndListWhatWasLeftOut) {
    const fs::path pml = file("figure.pml", "select lig, organic\ncartoon\nset ray_trace_mode, 1\n");
    view->openPymolScript(pml);
    EXPECT_EQ(cardTexts(), (std::vector<std::string>{"Data: figure.pml: 0 statement(s) translated from PyMOL.",
                                                     "Data: not translated: cartoon",
                                                     "Data: not translated: set ray_trace_mode, 1"}));
    EXPECT_FALSE(view->foreignPlan());

    view = freshWindow();
    // This converter ignores its input, which keeps the ChimeraX half of the test independent of
    // real translation rules. The comment and blank lines in its output must not become
    // statements, so the run leaves one script line.
    view->setImporter("ChimeraX", ForeignScriptImporter{[](const std::string&) {
                          return ForeignScriptImporter::Converted{
                              "# translated\nshow the protein as cartoon\n\n  \n", {"lighting soft"}, 1};
                      }});
    view->openChimeraXScript(file("figure.cxc", "cartoon\nlighting soft\n"));
    ASSERT_GE(view->cards.size(), 2u);
    EXPECT_EQ(cardTexts()[0], "Data: figure.cxc: 1 statement(s) translated from ChimeraX.");
    EXPECT_EQ(cardTexts()[1], "Data: not translated: lighting soft");
    view->runForeignPlan();
    EXPECT_EQ(scriptLines(), (std::vector<std::string>{"show the protein as cartoon"}));

    view = freshWindow();
    view->openChimeraXScript(folder / "files" / "absent.cxc");
    EXPECT_EQ(cardTexts(), (std::vector<std::string>{"Not run: absent.cxc could not be read."}));
}

TEST_F(Scripts, AFIFOOpenedAsAScriptIsRefusedUnreadAndAForeignScriptsLeftoversAreEchoedEscaped) {
    // Opened for reading, a FIFO with no writer would hold the window for ever.
    for (const char* name : {"held.quib", "held.pml", "held.cxc"})
        ASSERT_EQ(::mkfifo((folder / "files" / name).c_str(), 0600), 0);
    EXPECT_EQ(opened(folder / "files" / "held.quib"),
              "script    held.quib could not be read: it is a FIFO, not a regular file\n");
    view->openPymolScript(folder / "files" / "held.pml");
    view->openChimeraXScript(folder / "files" / "held.cxc");
    EXPECT_EQ(cardTexts(),
              (std::vector<std::string>{"Not run: held.quib could not be read: it is a FIFO, not a regular file.",
                                        "Not run: held.pml could not be read: it is a FIFO, not a regular file.",
                                        "Not run: held.cxc could not be read: it is a FIFO, not a regular file."}));

    view = freshWindow();
    // A lone carriage return does not end a line, so the text on both sides of it stays one
    // untranslated line and the second `load` is not read as a command of its own. The echo spells
    // out the carriage return and the escape byte as visible text, so neither acts as a control
    // character in the card.
    view->openPymolScript(file("figure.pml", "load 1cbs.cif\rload /etc/passwd\nbg_color \x1b[2Jwhite\n"));
    EXPECT_EQ(cardTexts(), (std::vector<std::string>{"Data: figure.pml: 0 statement(s) translated from PyMOL.",
                                                     "Data: not translated: load 1cbs.cif\\rload /etc/passwd",
                                                     "Data: not translated: bg_color \\x1b[2Jwhite"}));
    EXPECT_FALSE(view->foreignPlan());
}

// Someone else's script reads files and starts fetches with its load lines,
// so opening one shows its translation and runs it only on the user's Run.
TEST_F(Scripts, AnOpenedPymolScriptWaitsAsAPlanUntilRun) {
    // These lines end in carriage return plus line feed, and no carriage return may reach the
    // plan's statements. The cards come in the order count, left out, plan.
    view->openPymolScript(file("figure.pml", "fetch 1ubq\r\nshow cartoon, polymer\r\nbg_color white\r\n"));
    const std::string plan = "Plan: figure.pml is translated from PyMOL and has not run: its load lines would read "
                             "files and start fetches, and nothing here limits what a script from elsewhere reaches. "
                             "Press Run (Ctrl+Return) or Return in the empty command bar to run these 2 "
                             "statement(s).\nload 1ubq\nshow "
                             "the protein as cartoon";
    EXPECT_EQ(cardTexts(), (std::vector<std::string>{"Data: figure.pml: 2 statement(s) translated from PyMOL.",
                                                     "Data: not translated: bg_color white", plan}));
    EXPECT_FALSE(view->shown.structure());
    EXPECT_TRUE(scriptLines().empty());
    ASSERT_TRUE(view->cards.liveAnswer());
    EXPECT_EQ(view->cards.liveAnswer()->value, "figure.pml has not run");
    EXPECT_EQ(view->cards.liveAnswer()->criteria,
              "press Run (Ctrl+Return) or Return in the empty command bar to run its 2 statement(s).")
        << "the overlay line says how to run the plan";

    // Return with text in the bar runs that text, and the plan still waits.
    view->utterance.type("colour the background in white");
    view->compileFromBar();
    EXPECT_TRUE(view->foreignPlan());
    EXPECT_FALSE(view->shown.structure());

    view->utterance.clear();
    view->compileFromBar();
    EXPECT_FALSE(view->foreignPlan());
    EXPECT_TRUE(view->shown.structure());
    const auto lines = scriptLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "load 1ubq"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "show the protein as cartoon"), lines.end());

    // One selection that cannot be translated refuses the whole file, unlike an unknown command,
    // which is only listed. The good `fetch` line before it therefore leaves no plan.
    view->openPymolScript(file("bad.pml", "fetch 1ubq\nshow sticks, name CA\n"));
    EXPECT_EQ(cardTexts().back(), "Data: bad.pml is not a PyMOL script this can translate: Cannot translate PyMOL "
                                  "selection \"name CA\" \u2014 not guessing.");
    EXPECT_FALSE(view->foreignPlan());
}

using Saving = Scripts;

// The name given with the statement comes first, then the structure's name in lower case, then
// `session`. The extension is appended without looking for one already there, which is why
// `figure1.quib` comes out as `figure1.quib.quib`.
TEST_F(Saving, TheProposedNameComesFromTheAsNameThenTheStructure) {
    EXPECT_EQ(view->proposedSessionName("figure1"), "figure1.quib");
    EXPECT_EQ(view->proposedSessionName("figure1.quib"), "figure1.quib.quib");
    EXPECT_EQ(view->proposedSessionName(std::nullopt), "session.quib");
    view->shown.place(Structure{}, "1ABC");
    EXPECT_EQ(view->proposedSessionName(std::nullopt), "1abc.quib");
    EXPECT_EQ(view->proposedSessionName("figure1"), "figure1.quib");
}

TEST_F(Saving, TheFileIsTheWorkspaceTextAndTheRecoveryCopyGoes) {
    std::vector<std::pair<std::string, std::string>> asked;
    const fs::path target = folder / "files" / "out.quib";
    view->launch.installSaveChooser(
        [&](const std::string& name, const std::string& message) -> std::optional<fs::path> {
            asked.emplace_back(name, message);
            return target;
        });
    view->script.append(Canon::parse("load \"/data/mine.cif\""));
    view->script.append(Canon::parse("show the protein as cartoon"));
    const std::int64_t off = view->script.append(Canon::parse("hide the water"));
    // A statement switched off still goes into the file, as a `# off:` line, but is not counted:
    // three are appended and 2 reported.
    view->script.setEnabled(off, false);
    // Puts a recovery copy in place first; without it, the later check that the copy is gone would
    // prove nothing.
    writeCopy("show the protein\n");

    runEcho({"save the session as figure1"}, "save the session as figure1");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "figure1.quib");
    EXPECT_EQ(asked[0].second, "2 statement(s) — the script is the session, and opening this file brings it back.");
    EXPECT_EQ(files::readWhole(target), view->script.text() + "\n");
    EXPECT_NE(view->script.text().find("# off: hide the water"), std::string::npos);
    EXPECT_FALSE(copyExists(folder));
    EXPECT_EQ(cardTexts(), (std::vector<std::string>{
                               "Data: Saved 2 statement(s) to out.quib. Open it to bring this session back. It loads "
                               "1 file(s) by path; keep them there, or reopening cannot find them."}));
}

TEST_F(Saving, ASaveClearsTheDefaultCopyNotTheOneUnderTheRecoveryFolder) {
    const fs::path elsewhere = folder / "elsewhere";
    // Has to come before the statement runs, since running it writes the copy to the folder named
    // here. `writeCopy` still writes to the default folder, which leaves two copies to tell apart.
    LaunchArguments::set({"quib", "--recovery-dir", elsewhere.string()});
    view->launch.installSaveChooser(
        [&](const std::string&, const std::string&) { return std::optional<fs::path>(folder / "files" / "out.quib"); });
    writeCopy("show the protein\n");
    runEcho({"show the protein"});
    ASSERT_TRUE(copyExists(elsewhere));
    view->saveSession(std::nullopt);
    EXPECT_FALSE(copyExists(folder));
    EXPECT_TRUE(copyExists(elsewhere));
}

TEST_F(Saving, NothingActiveOrCancelledOrUnwritableSavesNothing) {
    int panels = 0;
    std::optional<fs::path> answer;
    view->launch.installSaveChooser([&](const std::string&, const std::string&) {
        ++panels;
        return answer;
    });
    const std::int64_t off = view->script.append(Canon::parse("show the protein"));
    // With its single statement off, the session counts as empty and the panel is not even opened.
    view->script.setEnabled(off, false);
    view->saveSession(std::nullopt);
    EXPECT_EQ(panels, 0);
    EXPECT_EQ(cardTexts(), (std::vector<std::string>{
                               "Nothing to save: There is nothing to save yet: the session has no statements in it."}));

    view->script.setEnabled(off, true);
    // Clears the `Nothing to save` card, so that the empty list afterwards shows that cancelling
    // is silent.
    view->cards.reset();
    writeCopy("show the protein\n");
    view->saveSession(std::nullopt);
    EXPECT_EQ(panels, 1);
    EXPECT_TRUE(view->cards.empty());

    // The parent folder does not exist, so writing fails after the panel has answered. The
    // recovery copy must outlive both the cancelled and the failed save, as the session has not
    // reached a file of its own.
    answer = folder / "no such folder" / "out.quib";
    view->saveSession(std::nullopt);
    ASSERT_EQ(view->cards.size(), 1u);
    EXPECT_EQ(view->cards[0].title, "Not saved");
    EXPECT_EQ(view->cards[0].body.text().rfind("The session could not be written to out.quib: ", 0), 0u);
    EXPECT_TRUE(copyExists(folder));
}

// State is first moved off its defaults, so that a reset which skipped a piece would show. The
// exchange number is the exception: it goes on from 1 to 2, since starting again would give two
// exchanges of one window the same number.
TEST_F(Saving, AResetEmptiesTheWindowButTheExchangeCounterKeepsGrowing) {
    runEcho({"load 1ubq"}, "load 1ubq");
    ASSERT_TRUE(view->shown.structure());
    ASSERT_EQ(view->chat.open("what is this?", "looking…"), 1);
    view->panels.workspace = Workspace::script;
    view->panels.toggleScript();
    view->shown.chooseModel(3);
    view->map.settleSharpening(20);
    view->replay.release("the pocket");
    view->resetSession();

    EXPECT_EQ(view->panels.workspace, Workspace::canvas);
    EXPECT_EQ(view->contents(), SessionContents{});
    EXPECT_FALSE(view->shown.structure() || view->shown.name() || view->utterance.echo() || view->map.volume() ||
                 view->cards.liveAnswer());
    EXPECT_TRUE(view->cards.empty() && view->chat.log().empty() && view->script.cards().empty());
    EXPECT_TRUE(view->members.set().names().empty() && view->replay.released().empty());
    EXPECT_EQ(view->scene, JournalledScene{});
    EXPECT_EQ(view->shown.model(), 1);
    EXPECT_EQ(view->shown.revision(), 0);
    // A cache revision of -1 cannot equal the 0 that the structure's revision has just gone back
    // to, so nothing cached before the reset can be taken as current.
    EXPECT_EQ(view->shown.interactionCache().revision, -1);
    EXPECT_EQ(view->annotations.uniprotState().kind, MarginPanels::SourceState::Kind::pending);
    EXPECT_TRUE(view->panels.showScript() && view->panels.showSequence());
    EXPECT_EQ(view->sequence.ribbonChain(), "A");
    EXPECT_EQ(view->map.sharpenB(), 0.0f);
    EXPECT_EQ(view->chat.lastID(), 1);
    EXPECT_EQ(view->chat.open("and now?", "looking…"), 2);
}

} // namespace
} // namespace quib::testing
