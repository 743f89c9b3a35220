/*
 * Tests how the window answers requests and decides its layout. The fixture hooks
 * WindowRequests::answer to the bus, so a test sets a bus field or bumps a signal and then reads
 * the outcome from the view: script cards, panels, notes or the sequence window. Answered value
 * requests are generally cleared, and tests check this because a request left standing could not
 * be made afresh. WindowLayout functions are called directly, with plain values or with the view.
 * Insets and snapshot state are shared by the whole process, so the fixture and a guard object
 * reset them after use.
 */
#include <sstream>

#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBApp/Session/Snapshot.hpp"
#include "QUIBApp/Session/WindowLayout.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/MenuCatalogue.hpp"
#include "ShellFixture.hpp"

namespace quib::testing {
namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

// The window's answers, attached to the test's bus as the window attaches them.
class WindowRequestsTest : public ShellTest {
protected:
    // The base set-up comes first because the view and the bus are used here. The observer
    // captures this and reads hooks when a change arrives, so the fixture must outlive the
    // subscription.
    void SetUp() override {
        ShellTest::SetUp();
        hooks.err = &err;
        hooks.focusCommandBar = [this] { ++commandFocus; };
        token =
            bus->observe([this](const FileRequests::Change& change) { WindowRequests::answer(*view, change, hooks); });
    }
    // Unsubscribes before the base class tears down, while the bus can still be used. The insets
    // are static and would otherwise carry one test's measured sizes into the next.
    void TearDown() override {
        bus->stopObserving(token);
        ChromeInsets::trailing = ChromeInsets::bottom = 0;
        ShellTest::TearDown();
    }
    void load(const char* file, const char* name) { view->adopt(StructureFile::read(fixtures / "mmcif" / file), name); }

    WindowRequests::Hooks hooks;
    // Receives what the hooks print, so a test can compare the whole text without touching the
    // real error stream.
    std::ostringstream err;
    int commandFocus = 0;
    // Handle of the current subscription. A test that swaps the observer must store the new handle
    // here, or TearDown would remove the wrong one.
    std::int64_t token = -1;
};

// Snapshot state is process-wide: every test that sets it puts it back.
struct SnapshotRecord {
    SnapshotRecord() { Snapshot::isRenderingSnapshot = true; }
    ~SnapshotRecord() {
        Snapshot::isRenderingSnapshot = false;
        Snapshot::snapshotScene.reset();
        Snapshot::snapshotStructure.reset();
    }
};

// Addresses are compared, not colours, so the result must be the shared light or dark object
// itself and not an equal copy. Preference and system disagree in the first two cases to show
// which one wins.
TEST(WindowLayoutTests, ThePreferenceDecidesTheThemeAndNoneFollowsTheEnvironment) {
    using E = Theme::Appearance;
    struct Case {
        std::optional<Theme::Appearance> preference;
        E system;
        const Theme* expected;
    };
    for (const Case& c : std::vector<Case>{{Theme::Appearance::light, E::dark, &Theme::light()},
                                           {Theme::Appearance::dark, E::light, &Theme::dark()},
                                           {std::nullopt, E::light, &Theme::light()},
                                           {std::nullopt, E::dark, &Theme::dark()}})
        EXPECT_EQ(&Theme::of(c.preference, c.system), c.expected)
            << (c.preference ? c.preference->rawValue() : "none") << " on " << int(c.system);
}

TEST(WindowLayoutTests, TheLastCardColouringTheProteinNamesTheScriptsColouring) {
    struct Case {
        std::vector<std::string> lines;
        std::optional<SequenceColouring> expected;
    };
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{"colour the protein by B-factor"}, SequenceColouring::bfactor},
        {{"colour the protein by chemistry", "show the protein as cartoon"}, SequenceColouring::chemistry},
        // Only the last colouring of the protein counts, even when it names no ruler colouring.
        {{"colour the protein by domain", "colour the protein red"}, std::nullopt},
        {{"colour the protein red", "colour the protein by secondary structure"}, SequenceColouring::secondary},
        // Colouring something else leaves the protein's colouring standing.
        {{"colour the protein by motif", "colour the ligand red"}, SequenceColouring::motif},
    };
    // A fresh workspace for each case keeps cards of an earlier case from being taken as the last
    // colouring.
    for (const Case& c : cases) {
        ScriptWorkspace script;
        for (const std::string& line : c.lines) script.append(Canon::parse(line));
        EXPECT_EQ(WindowLayout::scriptColourMode(script), c.expected) << text::join(c.lines, "; ");
    }
    // A card switched off still counts.
    ScriptWorkspace script;
    // append returns the handle that setEnabled needs, so the card can be switched off as soon as
    // it is added.
    script.setEnabled(script.append(Canon::parse("colour the protein by B-factor")), false);
    EXPECT_EQ(WindowLayout::scriptColourMode(script), SequenceColouring::bfactor);
}

TEST(WindowLayoutTests, TheRibbonBlockIsTallerForPartOfAChainAndHasNoHeaderInAScreenshot) {
    struct Case {
        std::optional<SequenceWindow> window;
        bool snapshot;
        double height;
    };
    // Two independent amounts make up the heights: a partial window adds 32 (108 to 140) and a
    // screenshot takes off 28 (140 to 112, 108 to 80). A window of 76 over a chain of 76 counts as
    // the whole chain, just like no window.
    for (const Case& c : std::vector<Case>{{std::nullopt, false, 108},
                                           {SequenceWindow{76, 0, 76}, false, 108},
                                           {SequenceWindow{40, 10, 76}, false, 140},
                                           {SequenceWindow{40, 10, 76}, true, 112},
                                           {std::nullopt, true, 80}})
        EXPECT_EQ(WindowLayout::ribbonBlockHeight(c.window, c.snapshot), c.height) << c.snapshot;
}

// Compares addresses to tell which scene object is chosen. The snapshot scene is used when the
// snapshot flag is on, such a scene exists and the session's own script is empty; the steps below
// change these conditions one at a time.
TEST_F(WindowRequestsTest, AScreenshotOfAnEmptySessionShowsTheSnapshotScene) {
    EXPECT_EQ(&WindowLayout::shownScene(*view), &view->scene.scene());
    SnapshotRecord record;
    EXPECT_EQ(&WindowLayout::shownScene(*view), &view->scene.scene()) << "no snapshot scene";
    Snapshot::snapshotScene = Snapshot::buildScene({"show the protein as cartoon"});
    EXPECT_EQ(&WindowLayout::shownScene(*view), &Snapshot::snapshotScene->scene());
    view->submit("colour the protein red");
    // Without a line in the session's script the next check would fail for a reason other than
    // precedence, so the test stops here.
    ASSERT_FALSE(view->scene.scene().script.empty());
    EXPECT_EQ(&WindowLayout::shownScene(*view), &view->scene.scene()) << "the session's own script wins";
}

TEST_F(WindowRequestsTest, TheOverlayInputGathersTheArmedToolTheAnswerAndTheLoadedStructure) {
    // An untouched session must give a default input, so that nothing left at its initial value
    // shows up as a message.
    EXPECT_EQ(WindowLayout::overlayInput(*view), OverlayLine::Input{});
    load("1ubq.cif", "1UBQ");
    view->panels.toolMode = Shell::Tool::measure;
    // The first pick of a measurement is still pending, and that pending atom is what appears
    // beside the armed tool's name.
    view->measurements.pick("A:12 CA");
    view->cards.note("3 atoms.");
    const OverlayLine::Input input = WindowLayout::overlayInput(*view);
    EXPECT_EQ(input.tool, (OverlayLine::ArmedTool{"measure", "A:12 CA"}));
    EXPECT_EQ(input.result, OverlayLine::Answered::said("3 atoms."));
    ASSERT_TRUE(input.structure);
    EXPECT_EQ(input.structure->name, "1UBQ");
    EXPECT_FALSE(input.structure->provenance.empty());
    EXPECT_FALSE(input.problem);
    view->cards.problem("It broke.", "Not run");
    // The input is built anew on each call, so the problem is seen here while the earlier copy
    // stays without one. It carries the message and not the title, and lasts until it is
    // dismissed.
    EXPECT_EQ(WindowLayout::overlayInput(*view).problem, "It broke.");
    view->cards.dismissProblem();
    EXPECT_FALSE(WindowLayout::overlayInput(*view).problem);
}

// One measured strip height must arrive in three places: the panels, the static inset and the bus.
// The margin's width goes to the bus alone, as its inset stays 0.
TEST_F(WindowRequestsTest, MeasuredSizesReachTheWindowTheInsetsAndTheBus) {
    WindowLayout::bottomStripMeasured(*view, 142);
    EXPECT_EQ(view->panels.bottomStrip, 142);
    EXPECT_EQ(ChromeInsets::bottom, 142);
    EXPECT_EQ(bus->bottomStripHeight.get(), 142);
    WindowLayout::marginMeasured(*view, 304);
    // Beside the canvas, the margin covers none of it.
    EXPECT_EQ(ChromeInsets::trailing, 0);
    EXPECT_EQ(bus->marginWidth.get(), 304);
    // A margin that leaves the screen covers nothing.
    WindowLayout::marginMeasured(*view, std::nullopt);
    EXPECT_EQ(ChromeInsets::trailing, 0);
    EXPECT_EQ(bus->marginWidth.get(), 0);
}

TEST_F(WindowRequestsTest, FocusModeHidesBothPanelsAndGivesThemBackAsTheyWere) {
    // Hides the sequence beforehand, so the two panels differ and a restore that simply showed
    // both would be caught.
    view->panels.toggleSequence();
    bus->toggleFocus.bump();
    EXPECT_TRUE(view->panels.focusMode());
    EXPECT_FALSE(WindowLayout::showsMarginColumn(*view));
    bus->toggleFocus.bump();
    EXPECT_FALSE(view->panels.focusMode());
    EXPECT_TRUE(view->panels.showScript());
    EXPECT_FALSE(view->panels.showSequence());
    // Toggling a panel in focus mode first restores both, then inverts that one.
    bus->toggleFocus.bump();
    // Focus mode ends with the script shown and the sequence hidden, then the script is inverted,
    // so both are hidden afterwards.
    bus->toggleScript.bump();
    EXPECT_FALSE(view->panels.focusMode());
    EXPECT_FALSE(view->panels.showScript());
    EXPECT_FALSE(view->panels.showSequence());
    bus->toggleSequence.bump();
    EXPECT_TRUE(view->panels.showSequence());
    // The search leaves focus mode and opens the sequence.
    view->panels.toggleSequence();
    // The sequence is hidden again at this point, so restoring the panels would not be enough: the
    // search has to open it itself.
    bus->toggleFocus.bump();
    bus->focusSearch.bump();
    EXPECT_FALSE(view->panels.focusMode());
    EXPECT_TRUE(view->panels.showSequence());
    EXPECT_TRUE(view->sequence.searchFocused());
}

TEST_F(WindowRequestsTest, AWorkspaceTheSessionCannotShowYetIsRefusedWithANote) {
    load("1ubq.cif", "1UBQ");
    // A structure is loaded but no timeline exists, so the workspace must stay on the canvas and
    // the reason appear as a card.
    bus->workspaceRequested = Workspace::timeline;
    EXPECT_FALSE(bus->workspaceRequested.get()) << "consumed, so it can be asked again";
    EXPECT_EQ(view->panels.workspace, Workspace::canvas);
    EXPECT_EQ(view->cards.back().body.text(), "There is no timeline yet.");
    EXPECT_TRUE(WindowLayout::showsMarginColumn(*view));

    // Gives the script a line first; the script workspace is then granted, and it takes both the
    // margin column and the ribbon block away.
    view->submit("show the protein as cartoon");
    bus->workspaceRequested = Workspace::script;
    EXPECT_EQ(view->panels.workspace, Workspace::script);
    EXPECT_FALSE(WindowLayout::showsMarginColumn(*view));
    EXPECT_FALSE(WindowLayout::showsRibbonBlock(*view));

    // Off the canvas an export is refused; on it the request is left for the canvas.
    bus->exportRequested = true;
    EXPECT_FALSE(bus->exportRequested.get());
    EXPECT_EQ(view->cards.back().body.text(), std::string(WindowRequests::exportOutsideCanvas));
    view->panels.workspace = Workspace::canvas;
    const std::size_t cards = view->cards.size();
    // Nothing in this test plays the canvas's part, so the request stays set and no card is added.
    // The test clears it itself at the end.
    bus->exportRequested = true;
    EXPECT_TRUE(bus->exportRequested.get());
    EXPECT_EQ(view->cards.size(), cards);
    bus->exportRequested = false;
}

TEST_F(WindowRequestsTest, RequestedSentencesSpeakOfTheLoadedPolymer) {
    // 1BNA is DNA without protein, so requests worded for a protein have to be rewritten before
    // they run or are typed.
    load("1bna.cif", "1BNA");
    const std::size_t cards = view->script.cards().size();
    bus->statementRequested = "show the protein as cartoon";
    EXPECT_FALSE(bus->statementRequested.get());
    ASSERT_EQ(view->script.cards().size(), cards + 1);
    // The card count grew by exactly one, so the sentence was reworded in place and not added
    // beside the original.
    EXPECT_EQ(scriptLines().back(), "show the nucleic acid as cartoon");
    bus->statementRequested = std::string();
    EXPECT_EQ(view->script.cards().size(), cards + 1) << "an empty request does nothing";

    bus->recipeRequested = std::vector<std::string>{"colour the protein red", "hide water"};
    EXPECT_FALSE(bus->recipeRequested.get());
    const std::vector<std::string> lines = scriptLines();
    ASSERT_GE(lines.size(), 2u);
    // The recipe's two sentences are the last two lines, which puts its first one second from the
    // end. It also shows the canonical wording, with "in" before the colour.
    EXPECT_EQ(lines[lines.size() - 2], "colour the nucleic acid in red");

    // A draft is typed and focused, not run.
    bus->draftRequested = "colour the protein ____";
    EXPECT_FALSE(bus->draftRequested.get());
    EXPECT_EQ(view->utterance.text(), "colour the nucleic acid ____");
    EXPECT_TRUE(view->bar.focused);
    EXPECT_EQ(commandFocus, 1);
    // Compares the whole stream, so the requests answered before the draft must have printed
    // nothing.
    EXPECT_EQ(err.str(), "draft     colour the nucleic acid ____\n");
    // The lines saved before the draft are unchanged, which proves that it was typed without being
    // run.
    EXPECT_EQ(scriptLines(), lines);

    // A tool with a sentence runs it; a mode only arms the tool.
    bus->toolRequested = Shell::Tool::sticks;
    EXPECT_EQ(scriptLines().back(), "show the nucleic acid as sticks");
    // The armed tool is still select: running a tool's sentence must not change the mode.
    EXPECT_EQ(view->panels.toolMode, Shell::Tool::select);
    bus->toolRequested = Shell::Tool::lasso;
    EXPECT_EQ(view->panels.toolMode, Shell::Tool::lasso);
    EXPECT_EQ(scriptLines().back(), "show the nucleic acid as sticks");
}

TEST_F(WindowRequestsTest, ARulerColouringRunsItsSentenceUnlessTheScriptAlreadySaysIt) {
    bus->sequenceColouring = SequenceColouring::bfactor;
    EXPECT_TRUE(view->script.cards().empty()) << "nothing to colour without a structure";
    load("1ubq.cif", "1UBQ");
    const auto count = [&] { return view->script.cards().size(); };
    const std::size_t before = count();
    // Adds one card the first time. Asking again adds none, because the script's last colouring of
    // the protein already says it, and figure adds none either.
    bus->sequenceColouring = SequenceColouring::domain;
    ASSERT_EQ(count(), before + 1);
    EXPECT_EQ(scriptLines().back(), "colour the protein by domain");
    bus->sequenceColouring = SequenceColouring::domain;
    EXPECT_EQ(count(), before + 1) << "the script already colours by domain";
    bus->sequenceColouring = SequenceColouring::figure;
    EXPECT_EQ(count(), before + 1);
    // Red replaces domain as the last colouring of the protein, so the same request is no longer
    // redundant and runs again.
    view->submit("colour the protein red");
    bus->sequenceColouring = SequenceColouring::domain;
    EXPECT_EQ(scriptLines().back(), "colour the protein by domain");
}

TEST_F(WindowRequestsTest, RibbonZoomIsKeptUntilTheChainIsFitted) {
    bus->zoomIn.bump();
    EXPECT_FALSE(view->sequence.window()) << "no ribbon window to zoom";
    // The window is given as span, start and chain length: 100 residues from 20 in a chain of 200.
    // One step in scales the span by 0.6 to 60, and one step out brings it back to 100. Fitting
    // gives span 200 from 0 and clears the zoomed mark.
    view->sequence.fit(SequenceWindow{100, 20, 200});
    bus->zoomIn.bump();
    EXPECT_EQ(view->sequence.window()->span, 60);
    EXPECT_TRUE(view->sequence.windowZoomed());
    bus->zoomOut.bump();
    EXPECT_EQ(view->sequence.window()->span, 100);
    bus->fitChain.bump();
    EXPECT_EQ(*view->sequence.window(), (SequenceWindow{200, 0, 200}));
    EXPECT_FALSE(view->sequence.windowZoomed());
}

TEST_F(WindowRequestsTest, AFileWhoseNameWouldBreakTheLoadLineIsRefused) {
    // Copies a readable structure under a name holding a double quote, so the name alone can be
    // the cause of the refusal. The refusal must leave neither a structure nor a script line
    // behind.
    const auto path = folder / "odd\"name.cif";
    std::filesystem::copy_file(fixtures / "mmcif" / "1crn.cif", path);
    bus->toOpen = path;
    EXPECT_FALSE(bus->toOpen.get());
    EXPECT_FALSE(view->shown.structure());
    EXPECT_TRUE(view->scene.scene().script.empty());
    ASSERT_FALSE(view->cards.empty());
    EXPECT_EQ(view->cards.back().title, "Not run");
}

TEST_F(WindowRequestsTest, LaunchRecipeAndFillInTakeOnlyAnEntryThatIsThere) {
    const std::vector<MenuEntry> tree = MenuCatalogue::recipeTree();
    std::optional<std::size_t> recipe, submenu;
    // Finds the first recipe and the first submenu by position in the whole tree, since the launch
    // argument counts entries of both kinds. The tree need not contain a submenu, so that check is
    // optional further down.
    for (std::size_t k = 0; k < tree.size(); ++k) {
        if (!recipe && tree[k].kind() == MenuEntry::Kind::recipe) recipe = k;
        if (!submenu && tree[k].kind() == MenuEntry::Kind::submenu) submenu = k;
    }
    ASSERT_TRUE(recipe);
    // The observer consumes what is asked for, so watch the bus directly.
    std::vector<std::vector<std::string>> asked;
    std::vector<std::string> drafted;
    // The new observer replaces the fixture's, which would clear the requests by answering them.
    // Its handle goes into token so TearDown removes it. It refers to local lists, so no request
    // may be made between the end of the test body and that removal.
    bus->stopObserving(token);
    token = bus->observe([&](const FileRequests::Change& change) {
        // The value is tested as well as the field, because a change can also be a request being
        // cleared, and then there is nothing to dereference.
        if (change.field == FileRequests::Field::recipeRequested && bus->recipeRequested.get())
            asked.push_back(*bus->recipeRequested.get());
        if (change.field == FileRequests::Field::draftRequested && bus->draftRequested.get())
            drafted.push_back(*bus->draftRequested.get());
    });
    const std::string n = std::to_string(*recipe);
    // Covers an index one past the end, a negative one, a word, a flag with no value and a huge
    // fill-in index. All are ignored without a request. A submenu's index is valid in the tree but
    // has no sentences to run, so it is ignored too.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"quib", "--recipe", std::to_string(tree.size())},
                                               {"quib", "--recipe", "-1"},
                                               {"quib", "--recipe", "first"},
                                               {"quib", "--recipe"},
                                               {"quib", "--fillin", "100000"}})
        WindowRequests::readLaunchRecipe(*bus, arguments);
    if (submenu) WindowRequests::readLaunchRecipe(*bus, {"quib", "--recipe", std::to_string(*submenu)});
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(drafted.empty());
    // Both flags work in one launch, and each makes exactly one request. Fill-in 0 is the first
    // template of the tree.
    WindowRequests::readLaunchRecipe(*bus, {"quib", "--recipe", n, "--fillin", "0"});
    EXPECT_EQ(asked, std::vector<std::vector<std::string>>{tree[*recipe].sentences()});
    EXPECT_EQ(drafted, std::vector<std::string>{MenuCatalogue::treeTemplates().front()});
}

TEST_F(WindowRequestsTest, CanvasCallbacksLandInTheSessionAndAskForARedraw) {
    int redraws = 0;
    // Made before the structure is loaded, so the callbacks have to act on the session as it is
    // when they are called.
    const CanvasCallbacks calls = CanvasCallbacks::of(*view, [&] { ++redraws; });
    load("1crn.cif", "1CRN");
    calls.onStatement("show the protein as sticks");
    EXPECT_EQ(scriptLines().back(), "show the protein as sticks");
    calls.onCameraSentence(Canon::parse("turn the view 30 degrees about y"));
    EXPECT_EQ(view->scene.scene().script.back(), "turn the view 30 degrees about y");
    // Resetting the camera takes the turn sentence out of the script, so the sticks sentence is
    // last again.
    calls.onCameraReset();
    EXPECT_EQ(view->scene.scene().script.back(), "show the protein as sticks");
    calls.onSelection("A:12", "1 residue");
    EXPECT_EQ(view->panels.selectionName, "A:12");
    EXPECT_EQ(view->panels.selectionDetail, "1 residue");
    calls.onMeasurePending("A:12 CA");
    EXPECT_EQ(view->measurements.pending(), "A:12 CA");
    calls.onPointed(OverlayLine::Pointed{"THR 1", std::nullopt});
    EXPECT_EQ(view->sequence.pointed(), (OverlayLine::Pointed{"THR 1", std::nullopt}));
    calls.onExportRefused("the figure is too large to export");
    EXPECT_EQ(view->cards.back().title, "Export");
    calls.onRibbonColours({4, 5});
    EXPECT_EQ(view->sequence.ribbonColours(), (std::vector<std::uint8_t>{4, 5}));
    // Eight callbacks were called once each, and each asked for one redraw; loading the structure
    // did not go through the callbacks and adds none.
    EXPECT_EQ(redraws, 8);
}

} // namespace
} // namespace quib::testing
