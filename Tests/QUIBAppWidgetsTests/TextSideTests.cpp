/*
 * Exercises the text-side panels as widgets: the sequence ribbon and its chips, the script cards,
 * the sheet, the timeline and the command bar. Synthetic mouse and key events go in through
 * sendEvent, which delivers them before it returns, so each result can be read on the next line.
 * Results come back through callbacks that the tests record, or are read from the shell, the bus
 * or the workspace. Panels that need a session get one from OwnSession, which installs its clock
 * before it builds the shell. A model changed directly, not through its widget, is followed by a
 * refresh before the widget is read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBApp/Widgets/Panels/CommandBar.hpp"
#include "QUIBApp/Widgets/Panels/ScriptWorkspaceView.hpp"
#include "QUIBApp/Widgets/Panels/SequenceChipsHeader.hpp"
#include "QUIBApp/Widgets/Panels/SequenceRibbonView.hpp"
#include "QUIBApp/Widgets/Panels/SheetAndTimeline.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace quib {
namespace {

// Builds chain A with n observed residues, all 'A'. Residue indices run from 0 and author numbers
// from 1, so ribbon column k is residue index k and author number k + 1.
AnnotationRibbon ribbonOf(std::int64_t n) {
    ChainSequence chain{"A", {}};
    for (std::int64_t k = 0; k < n; ++k) {
        ChainSequence::Entry e;
        e.residueIndex = k;
        e.oneLetter = 'A';
        e.isObserved = true;
        e.authorNumber = k + 1;
        chain.residues.push_back(e);
    }
    return AnnotationRibbon::build(chain, {}, ConfidenceKind::bFactor);
}

// The held argument is the set of buttons down after the event: the left one for a press or a
// drag, none for a release or a plain hover. A move has no button of its own, so its button is
// NoButton even during a drag.
void mouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Sends a press without a release. Printable characters can pass code 0, since the line edit
// inserts the event's text; Return and Escape need their real code.
void key(QWidget& widget, int code, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &press);
}

// A session of its own, on a clock the test moves.
struct OwnSession {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The comma expression makes the MainActor::use call part of member initialisation; the stored
    // value is just true. Members initialise in the order they are declared, so the clock and
    // scheduler are in place before the bus, counter and shell are made. Moving this line further
    // down would change that.
    bool onClock = (MainActor::use(clock, std::make_shared<QueuedScheduler>(clock)), true);
    // Declared before the shell, which is built on it, and therefore destroyed after it. The same
    // holds for the counter.
    decltype(FileRequests::make({}, nullptr)) bus = FileRequests::make({}, nullptr);
    FrameCounter counter{clock};
    ShellView shell{*bus, counter};
};

// A 40-column ribbon in a view whose rows are 400 points wide: 10 points a column.
class RibbonViewTest : public ::testing::Test {
protected:
    // The padding on both sides, the label and its gap are added to the 400, so that exactly 400
    // points are left for a row.
    void SetUp() override {
        view.resize(400 + SequenceRibbonView::padX * 2 + SequenceRibbonView::labelWidth + SequenceRibbonView::labelGap,
                    200);
        view.setRibbon(ribbonOf(40));
        view.onGesture = [this](const RibbonGesture& g) { gestures.push_back(g); };
    }
    // A point at x within the given row, halfway down it, in the widget's coordinates. An x below
    // 0 or above the row's width is allowed and is used to drag past the ends.
    QPointF at(std::size_t row, double x) const {
        const QRect r = view.rowRect(row);
        return {r.x() + x, r.y() + r.height() / 2.0};
    }
    SequenceRibbonView view{Theme::dark()};
    std::vector<RibbonGesture> gestures;
};

TEST_F(RibbonViewTest, TracksShowInCaseOrder) {
    using T = RibbonTrack;
    // The other tests rely on this order when they address a row by index: 0 is the ruler, 1 the
    // sites and 2 the sequence.
    std::vector<T::Value> shown;
    for (T t : view.tracks()) shown.push_back(t);
    EXPECT_EQ(shown, (std::vector<T::Value>{T::ruler, T::sites, T::sequence, T::secondary, T::confidence}));
    EXPECT_EQ(view.rowRect(0).width(), 400);
}

TEST_F(RibbonViewTest, ClicksDragsAndHoverBecomeGestures) {
    const auto sequence = RibbonTrack::sequence;
    // At 10 points a column, x 55 and x 58 both fall in column 5, so the small movement between
    // press and release is still a click.
    mouse(view, QEvent::MouseButtonPress, at(2, 55), Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, at(2, 58), Qt::NoButton);
    EXPECT_EQ(gestures.back(), RibbonGesture::click(5, sequence));

    gestures.clear();
    // A drag from right to left: x 125 is column 12 and x 75 is column 7, and the span still comes
    // out ordered as 7 to 12. Press, move and release report one gesture each; the press's own is
    // counted but not compared.
    mouse(view, QEvent::MouseButtonPress, at(2, 125), Qt::LeftButton);
    mouse(view, QEvent::MouseMove, at(2, 75), Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, at(2, 75), Qt::NoButton);
    ASSERT_EQ(gestures.size(), 3u);
    EXPECT_EQ(gestures[1], RibbonGesture::hover(RibbonSpan(7, 12)));
    EXPECT_EQ(gestures[2], RibbonGesture::drag(RibbonSpan(7, 12)));
    EXPECT_EQ(view.hovered(), RibbonSpan(7, 12)) << "the dragged span stays framed";

    // Beyond either end, and at the row's full width, the first or last column.
    gestures.clear();
    // The press is in column 0. The move to -30 is clamped to column 0, giving the span 0 to 0,
    // and the release at 900 is clamped to column 39, giving 0 to 39. The release position counts
    // even though no move led up to it.
    mouse(view, QEvent::MouseButtonPress, at(0, 5), Qt::LeftButton);
    mouse(view, QEvent::MouseMove, at(0, -30), Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, at(0, 900), Qt::NoButton);
    ASSERT_EQ(gestures.size(), 3u);
    EXPECT_EQ(gestures[1], RibbonGesture::hover(RibbonSpan(0, 0)));
    EXPECT_EQ(gestures[2], RibbonGesture::drag(RibbonSpan(0, 39)));

    // Hover without a button, and leaving the rows.
    gestures.clear();
    // x 305 is column 30, reported as a span of one column.
    mouse(view, QEvent::MouseMove, at(1, 305), Qt::NoButton);
    // A y of 1 lies above the first row. Leaving the rows is reported too, as the span -1 to -1,
    // so that a listener can drop its highlight.
    mouse(view, QEvent::MouseMove, QPointF(view.rowRect(0).x(), 1), Qt::NoButton);
    ASSERT_EQ(gestures.size(), 2u);
    EXPECT_EQ(gestures[0], RibbonGesture::hover(RibbonSpan(30, 30)));
    EXPECT_EQ(gestures[1], RibbonGesture::hover(RibbonSpan(-1, -1)));
}

TEST_F(RibbonViewTest, AReleaseWhereNoColumnMapsReportsNothing) {
    // An empty ribbon has no columns, so neither the press nor the release may produce a gesture,
    // not even one with a column of -1.
    view.setRibbon(AnnotationRibbon{});
    mouse(view, QEvent::MouseButtonPress, QPointF(150, 20), Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, QPointF(150, 20), Qt::NoButton);
    EXPECT_TRUE(gestures.empty());
}

TEST_F(RibbonViewTest, TheOverviewShowsForAPartOfTheChainAndScrubs) {
    EXPECT_FALSE(view.showsOverview()) << "no window";
    // The three numbers are the columns shown, the first of them and the length of the chain. With
    // 40 of 40 shown there is nothing to scrub to, so the overview stays away.
    view.setWindow(SequenceWindow{40, 0, 40});
    EXPECT_FALSE(view.showsOverview()) << "the whole chain";
    view.setWindow(SequenceWindow{10, 0, 40});
    ASSERT_TRUE(view.showsOverview());
    std::vector<double> scrubs;
    view.onScrub = [&](double f) { scrubs.push_back(f); };
    const QRect strip = view.overviewRect();
    // A scrub is a fraction of the strip's width: 100 of 400 points gives 0.25, and 50 points left
    // of the strip is clamped to 0. The release repeats the last position and adds no third value.
    mouse(view, QEvent::MouseButtonPress, QPointF(strip.x() + 100, strip.center().y()), Qt::LeftButton);
    mouse(view, QEvent::MouseMove, QPointF(strip.x() - 50, strip.center().y()), Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, QPointF(strip.x() - 50, strip.center().y()), Qt::NoButton);
    EXPECT_EQ(scrubs, (std::vector<double>{0.25, 0}));
    EXPECT_TRUE(gestures.empty()) << "a scrub is no ribbon gesture";
    // In a window of columns 30...39, a click at the row's left edge is column 30.
    view.setWindow(SequenceWindow{10, 30, 40});
    // Ten columns now share the 400 points, 40 points each, so x 1 is the first shown column, and
    // the window's start of 30 is added to it.
    mouse(view, QEvent::MouseButtonPress, at(2, 1), Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, at(2, 1), Qt::NoButton);
    EXPECT_EQ(gestures.back(), RibbonGesture::click(30, RibbonTrack::sequence));
}

TEST_F(RibbonViewTest, TheOverviewsKeptPictureFollowsTheSelectionAndTheWindow) {
    view.setWindow(SequenceWindow{10, 0, 40});
    const QRect strip = view.overviewRect();
    // Renders only the strip, so a change elsewhere in the view can't make two pictures differ.
    const auto shot = [&] { return view.grab(strip).toImage(); };
    const QImage first = shot();
    view.setWindow(SequenceWindow{10, 20, 40});
    const QImage moved = shot();
    EXPECT_NE(moved, first) << "the outline moves with the window";
    // The window shows columns 20 to 29, so the marked column 30 is outside it and still has to
    // appear in the overview.
    view.setMarks({30}, {});
    EXPECT_NE(shot(), moved) << "a new selection is marked on the kept picture";
    // Clearing the marks must give back the earlier picture pixel for pixel; a mark left on the
    // kept picture would show here.
    view.setMarks({}, {});
    EXPECT_EQ(shot(), moved);
}

TEST_F(RibbonViewTest, HarnessHooksAndAHeaderAboveTheRows) {
    // Kept in a variable for the whole test, so that the recording is alive for every value read
    // from InteractionTest below.
    const InteractionTest::Recording recording;
    // The header pushes the rows down; clicks still map in the rows' own coordinates.
    const int top = view.rowRect(0).y();
    // The view becomes the parent of the header, as checked below, and so deletes it in the end;
    // the test keeps no pointer to it.
    view.setHeader(new QWidget);
    EXPECT_EQ(view.rowRect(0).y(), top + SequenceRibbonView::headerHeight + SequenceRibbonView::rowSpacing);
    EXPECT_EQ(view.header()->parentWidget(), &view);
    // QRect::bottom() is the last row of pixels inside the rectangle, y + height - 1, which is why
    // 1 is subtracted here.
    EXPECT_EQ(view.header()->geometry().bottom(), view.rowRect(0).y() - SequenceRibbonView::rowSpacing - 1);
    ASSERT_TRUE(InteractionTest::sequenceRow);
    EXPECT_EQ(InteractionTest::sequenceRow->y, double(view.rowRect(0).y()));
    EXPECT_EQ(InteractionTest::sequenceRow->width, 400);

    view.setWindow(SequenceWindow{10, 30, 40});
    // The recorded range is closed: ten columns from 30 end at 39.
    EXPECT_EQ(InteractionTest::sequenceShown, (SequenceWindow::ClosedRange{30, 39}));
    mouse(view, QEvent::MouseButtonPress, at(2, 55), Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, at(2, 55), Qt::NoButton);
    // Ten columns over 400 points: x 55 is the second shown column.
    EXPECT_EQ(gestures.back(), RibbonGesture::click(31, RibbonTrack::sequence));
    ASSERT_TRUE(InteractionTest::lastRowClick);
    // The recorded x is measured from the row's left edge, not the widget's. The column and the
    // column count refer to the whole chain, 31 of 40, although only ten columns are shown.
    EXPECT_EQ(InteractionTest::lastRowClick->x, 55);
    EXPECT_EQ(InteractionTest::lastRowClick->width, 400);
    EXPECT_EQ(InteractionTest::lastRowClick->column, 31);
    EXPECT_EQ(InteractionTest::lastRowClick->columns, 40);
    EXPECT_EQ(InteractionTest::lastShown, (SequenceWindow::ClosedRange{30, 39}));
}

TEST(SequenceChipsHeaderTests, ChipsFollowTheSessionAndPressesReachIt) {
    OwnSession own;
    ShellView& shell = own.shell;
    SequenceChipsHeader header(shell, Theme::dark());
    int changes = 0;
    header.onChanged = [&] { ++changes; };
    ASSERT_EQ(header.chips().size(), 8u);
    EXPECT_EQ(header.title()->textFormat(), Qt::PlainText);
    // Chips are addressed by position, so these indices must follow the header's order: 0 is the
    // pocket, 1 the density, 5 the chemistry and 6 the secondary structure.
    SequenceChipButton* pocket = header.chips()[0];
    SequenceChipButton* chemistry = header.chips()[5];
    SequenceChipButton* secondary = header.chips()[6];
    EXPECT_FALSE(pocket->isEnabled()) << "no structure, no ligand";
    EXPECT_EQ(pocket->toolTip(), QStringLiteral("This structure has no ligand to look at."));
    EXPECT_TRUE(chemistry->isChecked());
    // The label keeps its natural width.
    EXPECT_GE(secondary->sizeHint().width(),
              QFontMetrics(secondary->font()).horizontalAdvance(QStringLiteral("Secondary Structure")));

    secondary->click();
    EXPECT_EQ(changes, 1);
    // A press writes two things to the bus: the colouring itself, and the flag that one has been
    // chosen. The chemistry chip was checked before anything was pressed.
    EXPECT_TRUE(own.bus->sequenceColouringChosen.get());
    EXPECT_EQ(own.bus->sequenceColouring.get(), SequenceColouring::secondary);
    EXPECT_TRUE(secondary->isChecked());
    EXPECT_FALSE(chemistry->isChecked()) << "one active colouring";

    // The density chip reads the scene after each refresh.
    shell.scene.apply(Canon::parse("show the difference map"));
    header.refresh();
    EXPECT_EQ(header.chips()[1]->text(), QStringLiteral("Difference"));
    EXPECT_TRUE(header.chips()[1]->isChecked());
}

TEST(ScriptWorkspaceViewTests, CardsHeaderEditsAndRefusals) {
    ScriptWorkspace workspace(ScriptLocale::enUS);
    ScriptWorkspaceView view(workspace, Theme::dark());
    int changes = 0;
    std::vector<std::string> refusals;
    view.onChange = [&] { ++changes; };
    view.onRefusal = [&](const std::string& why) { refusals.push_back(why); };
    EXPECT_EQ(view.header()->text(), QString::fromUtf8("0 lines \u00b7 0 frozen"));
    EXPECT_FALSE(view.emptyLine()->isHidden());
    EXPECT_EQ(view.emptyLine()->text(), "No statements yet. Say what the figure should show.");

    // Appending to the workspace doesn't go through the view, so the cards, the header and the
    // empty line are only read after the refresh.
    workspace.append(Canon::parse("color the protein red"));
    workspace.append(Canon::parse("show the ligand"));
    workspace.append(Canon::parse("colour it blue"));
    view.refresh();
    EXPECT_TRUE(view.emptyLine()->isHidden());
    // The statement was written with "color" and the workspace was made with enUS, yet the card
    // reads "colour".
    const QString british = view.model()->data(view.model()->index(0), Qt::DisplayRole).toString();
    EXPECT_TRUE(british.startsWith("colour the protein")) << british.toStdString();

    // A draft that does not read stays in the editor with the reason under it.
    view.beginEdit(0);
    EXPECT_EQ(view.editor()->text(), british);
    view.editor()->setText("show the ligand at");
    EXPECT_FALSE(view.commitEdit());
    // The card being edited is known by its id, not its row, and the id stays with a card when it
    // moves.
    EXPECT_EQ(view.editing(), workspace.cards()[0].id);
    EXPECT_FALSE(view.editorProblem()->isHidden());
    EXPECT_FALSE(view.editorProblem()->text().isEmpty());
    EXPECT_EQ(view.editor()->text(), "show the ligand at");
    EXPECT_EQ(changes, 0);
    // The rejected draft lives in the editor alone: the card keeps its old line, and onChange has
    // not been called.
    EXPECT_EQ(workspace.cards()[0].line(), british.toStdString());
    key(*view.editor(), Qt::Key_Escape);
    EXPECT_FALSE(view.editing()) << "Escape abandons the draft";

    view.beginEdit(0);
    view.editor()->setText("color the protein green");
    EXPECT_TRUE(view.commitEdit());
    // rfind with position 0 can only match at the very start, so a result of 0 means "begins
    // with". The new draft is respelled like the first one.
    EXPECT_EQ(workspace.cards()[0].line().rfind("colour the protein", 0), 0u);
    EXPECT_EQ(changes, 1);

    // The card after the ligand refers back to it: deleting or moving it is refused, and said.
    view.remove(1);
    // "colour it blue" in card 2 takes its "it" from "show the ligand" in card 1. Without card 1
    // it would refer to something else or to nothing, so all three cards stay.
    EXPECT_EQ(workspace.cards().size(), 3u);
    // The same dependency seen from the other side: at row 0, card 2 would come before the ligand
    // it refers to. Each refused operation calls onRefusal once, which gives the two entries
    // counted below.
    view.model()->moveRows({}, 2, 1, {}, 0);
    EXPECT_EQ(workspace.cards()[2].line().rfind("colour it", 0), 0u);
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_NE(refusals[0].find("call that"), std::string::npos) << refusals[0];

    // Self-contained cards move: the last one before offset 3 goes to position 3.
    workspace.append(Canon::parse("show the water"));
    // The id is kept because the card's index changes from 4 to 3 in the move; comparing ids shows
    // that it is the same card.
    const std::int64_t cartoon = workspace.append(Canon::parse("show the protein as cartoon"));
    view.refresh();
    EXPECT_TRUE(view.model()->moveRows({}, 4, 1, {}, 3)) << (refusals.size() > 2 ? refusals.back() : "");
    EXPECT_EQ(workspace.cards()[3].id, cartoon);
    EXPECT_EQ(refusals.size(), 2u);

    // Switching a card off keeps it in the script: the workspace and the model both report it as
    // disabled, and the header still counts five lines.
    view.toggle(1);
    EXPECT_FALSE(workspace.cards()[1].enabled);
    EXPECT_FALSE(view.model()->data(view.model()->index(1), ScriptCardModel::enabledRole).toBool());
    EXPECT_EQ(view.header()->text(), QString::fromUtf8("5 lines \u00b7 0 frozen"));
}

TEST(SheetAndTimelineTests, CellsButtonsAndStatements) {
    SheetView sheet(Theme::dark());
    EXPECT_EQ(sheet.rowCount(), 1) << "only the header";
    MeasureResult distance;
    distance.subject = "residue 5 to residue 9";
    distance.value = 3.138f; // rounds to two decimals
    distance.criteria = "between atom centres";
    MeasureResult bonds;
    bonds.subject = "hydrogen bonds";
    // This result has pairs and is given no value, so its value cell shows the number of pairs, 3.
    // Its last cell shows the frozen sentence.
    bonds.pairs.resize(3);
    bonds.frozen = "3 hydrogen bonds";
    sheet.setMeasurements({distance, bonds});
    EXPECT_EQ(sheet.rowCount(), 3);
    EXPECT_EQ(sheet.cell(0, 1), "value");
    EXPECT_EQ(sheet.cell(1, 1), "3.14");
    EXPECT_EQ(sheet.cell(2, 1), "3");
    EXPECT_EQ(sheet.cell(2, 2), "3 hydrogen bonds");

    TimelineView timeline(Theme::dark());
    std::vector<std::string> sent;
    timeline.onStatement = [&](const std::string& s) { sent.push_back(s); };
    // With no frames there is still one button, although the line beside it counts 0 models.
    EXPECT_EQ(timeline.modelButtons().size(), 1u);
    EXPECT_EQ(timeline.countLine()->text(), "0 models");
    timeline.setFrames(4);
    ASSERT_EQ(timeline.modelButtons().size(), 4u);
    // Buttons and highlights count from 0, while current() and the statement count from 1: button
    // 2 is model 3.
    timeline.modelButtons()[2]->click();
    EXPECT_EQ(timeline.current(), 3);
    EXPECT_TRUE(timeline.isHighlighted(2));
    EXPECT_FALSE(timeline.isHighlighted(1));
    EXPECT_EQ(timeline.allModelsButton()->text(), "show all models");
    timeline.allModelsButton()->click();
    // Both presses only send statements through onStatement; the timeline changes no scene here.
    // Going back to all models also clears the highlight, checked next for every button.
    EXPECT_EQ(sent, (std::vector<std::string>{"show model 3 as cartoon", "show the protein as cartoon"}));
    for (std::size_t k = 0; k < 4; ++k) EXPECT_FALSE(timeline.isHighlighted(k));
    EXPECT_EQ(timeline.placeholder()->text(), QString::fromUtf8("Timeline \u2014 v1.1"));
}

TEST(CommandBarTests, TypingASentenceAndReturnAddsItToTheScript) {
    OwnSession own;
    ShellView& shell = own.shell;
    CommandBar bar(shell, Theme::dark());
    EXPECT_EQ(bar.completionList()->focusPolicy(), Qt::NoFocus) << "the list never takes the field's focus";
    for (const QChar c : QStringLiteral("show the protein")) key(*bar.field(), 0, QString(c));
    // The shell's utterance follows the field key by key, before Return is pressed.
    EXPECT_EQ(shell.utterance.text(), "show the protein");
    key(*bar.field(), Qt::Key_Return);
    ASSERT_EQ(shell.script.cards().size(), 1u);
    EXPECT_EQ(shell.script.cards()[0].line(), "show the protein");
    EXPECT_TRUE(bar.field()->text().isEmpty());

    // A line that does not read runs nothing and shows its problem.
    for (const QChar c : QStringLiteral("show the ligand at")) key(*bar.field(), 0, QString(c));
    key(*bar.field(), Qt::Key_Return);
    EXPECT_EQ(shell.script.cards().size(), 1u);
    EXPECT_FALSE(bar.echoLine()->isHidden());
    EXPECT_FALSE(bar.echoLine()->text().isEmpty());

    // A chosen completion is typed, not run, and the list goes.
    const std::string typed = shell.utterance.text();
    shell.utterance.clear();
    shell.utterance.type(typed);
    // Completions are put straight into the shell's bar state, so the list appears only once the
    // widget is refreshed.
    shell.bar.setCompletions({{"1UBQ", AccessionSuggester::Source::bundled}});
    bar.refresh();
    EXPECT_FALSE(bar.completionList()->isHidden());
    bar.accept(0);
    // Accepting replaces the whole typed line, "show the ligand at", and does not append to it.
    // The script still has its one card, since only Return runs a line.
    EXPECT_EQ(bar.field()->text(), "load 1UBQ");
    EXPECT_TRUE(bar.completionList()->isHidden());
    EXPECT_EQ(shell.script.cards().size(), 1u);
}

TEST(CommandBarTests, AForeignScriptsPlanWaitsAboveTheBarUntilRun) {
    OwnSession own;
    ShellView& shell = own.shell;
    CommandBar bar(shell, Theme::dark());
    bar.refresh();
    EXPECT_TRUE(bar.planCard()->isHidden()) << "no plan, no card";

    // The plan an opened figure.pml makes when it translates to these two lines.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quib-plan-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The converter below ignores the text it is handed and always gives the same two lines, so
    // the checks don't depend on how this file would really translate.
    files::writeAtomically(folder / "figure.pml", "show cartoon\nhide solvent\n");
    shell.setImporter(
        "PyMOL", ForeignScriptImporter{[](const std::string&) {
            return ForeignScriptImporter::Converted{"show the protein as cartoon\nhide the water\n", {}, 2};
        }});
    shell.openPymolScript(folder / "figure.pml");
    // The plan is complete once openPymolScript returns: the folder goes before the plan is shown
    // or run, and neither step needs the file.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(shell.foreignPlan());
    // Completions are offered as well, to show that a waiting plan wins over them.
    shell.bar.setCompletions({{"1UBQ", AccessionSuggester::Source::bundled}});
    bar.refresh();
    ASSERT_FALSE(bar.planCard()->isHidden());
    EXPECT_TRUE(bar.completionList()->isHidden()) << "the plan takes the completions' place";
    // The converted text ends in a line break, and the card shows the lines without it.
    EXPECT_EQ(bar.planCard()->lines()->text(), "show the protein as cartoon\nhide the water");
    EXPECT_EQ(bar.planCard()->lines()->textFormat(), Qt::PlainText) << "another program's text is never markup";
    EXPECT_EQ(bar.planCard()->chip()->text(), QString::fromUtf8("file \u00b7 figure.pml"));
    EXPECT_EQ(bar.planCard()->runButton()->text(), "Run");
    EXPECT_EQ(bar.planCard()->runButton()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Return));
    EXPECT_TRUE(shell.script.cards().empty()) << "nothing has run";

    int ran = 0;
    bar.onRan = [&] { ++ran; };
    // One press runs both lines into the script, calls onRan a single time and uses the plan up,
    // so the card hides without a refresh from the test.
    bar.planCard()->runButton()->click();
    EXPECT_EQ(ran, 1);
    ASSERT_EQ(shell.script.cards().size(), 2u);
    EXPECT_EQ(shell.script.cards()[1].line(), "hide the water");
    EXPECT_FALSE(shell.foreignPlan());
    EXPECT_TRUE(bar.planCard()->isHidden()) << "a plan runs once";
}

} // namespace
} // namespace quib
