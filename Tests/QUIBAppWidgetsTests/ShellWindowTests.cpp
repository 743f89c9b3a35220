#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>
#include <QKeyEvent>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBApp/Session/FileRequests.hpp"
#include "QUIBApp/Session/Snapshot.hpp"
#include "QUIBApp/Widgets/Canvas/CanvasSurface.hpp"
#include "QUIBApp/Widgets/GlassSurface.hpp"
#include "QUIBApp/Widgets/Panels/CommandBar.hpp"
#include "QUIBApp/Widgets/Panels/HelpPage.hpp"
#include "QUIBApp/Widgets/Panels/SequenceChipsHeader.hpp"
#include "QUIBApp/Widgets/Panels/SequenceRibbonView.hpp"
#include "QUIBApp/Widgets/ShellWindow.hpp"
#include "QUIBApp/Widgets/Start/AboutCard.hpp"
#include "QUIBApp/Widgets/Start/StartScreen.hpp"
#include "QUIBCore/Files.hpp"

namespace quib {
namespace {

// A window on screen, its recovery copy kept out of the user's folder and
// the process-wide insets it writes put back after it.
class ShellWindowTests : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* was = std::getenv("XDG_DATA_HOME")) dataHome = was;
        std::filesystem::create_directories(folder);
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        window = std::make_unique<ShellWindow>();
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The session's last copy is on disk once the window is gone.
        window.reset();
        ChromeInsets::trailing = ChromeInsets::bottom = 0;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        if (dataHome)
            ::setenv("XDG_DATA_HOME", dataHome->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    std::optional<std::string> dataHome;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quib-window-" + std::to_string(::getpid()));
    std::unique_ptr<ShellWindow> window;
};

QRect inWindow(const QWidget* widget, const QWidget* window) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

TEST_F(ShellWindowTests, TheCanvasSitsBesideTheMarginColumnWithTheStripOverItsFoot) {
    ShellWindow& window = *this->window;
    FileRequests& bus = window.shell().requests;

    ASSERT_EQ(window.workspaceArea()->currentWidget(), window.canvas());
    const QRect canvas = inWindow(window.canvas(), &window), margin = inWindow(window.margin(), &window);
    const QRect strip = inWindow(window.bottomStrip(), &window);
    EXPECT_EQ(margin.width(), 304);
    EXPECT_EQ(margin.right(), window.width() - 1) << "on the trailing edge";
    EXPECT_EQ(margin.height(), window.height()) << "the column runs the window's height";
    EXPECT_EQ(canvas.right() + 1, margin.left()) << "the canvas lays out beside the column, not under it";
    EXPECT_EQ(strip.left(), canvas.left());
    EXPECT_EQ(strip.width(), canvas.width());
    EXPECT_EQ(strip.bottom(), canvas.bottom()) << "the strip lies over the canvas's foot";
    EXPECT_LT(strip.height(), canvas.height() / 2);
    EXPECT_TRUE(window.bottomStrip()->isAncestorOf(window.capsule()));
    EXPECT_TRUE(window.capsule()->isAncestorOf(window.commandField()));
    EXPECT_EQ(window.sequenceSearch()->width(), 288);
    EXPECT_EQ(window.searchField()->placeholderText(), "find a residue, name or motif");
    EXPECT_EQ(window.commandField()->placeholderText(), QString::fromUtf8("Ask or command\u2026"));
    EXPECT_FALSE(window.ribbonBlock()->isVisible()) << "no ribbon without a structure";
    // The pointer reaches the canvas through the strip's padding, and the capsule over it.
    const QRect capsule = inWindow(window.capsule(), &window);
    EXPECT_EQ(window.childAt(QPoint(capsule.center().x(), strip.top() + 3)), window.canvas());
    EXPECT_TRUE(window.capsule()->isAncestorOf(window.childAt(inWindow(window.commandField(), &window).center())));
    // The measured sizes reach the bus and the canvas's insets.
    EXPECT_EQ(bus.marginWidth.get(), 304);
    EXPECT_EQ(ChromeInsets::trailing, 0); // beside the canvas, not over it
    EXPECT_EQ(bus.bottomStripHeight.get(), strip.height());
    EXPECT_EQ(ChromeInsets::bottom, strip.height());
    EXPECT_EQ(window.shell().panels.bottomStrip, strip.height());

    EXPECT_EQ(window.focusCommandButton()->accessibleName(), "Focus the command layer");
    EXPECT_EQ(window.focusCommandButton()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    window.focusCommandButton()->click();
    EXPECT_TRUE(window.shell().bar.focused);
}

TEST_F(ShellWindowTests, TheCommandCapsuleIsCentredInTheStripWithinItsWidthBounds) {
    struct Case {
        QSize window;
        bool margin;
        int width;
    };
    const int bounded = int(Shell::capsuleMaxWidth), inner = 960 - 304 - 2 * int(WindowLayout::stripPadding);
    for (const Case& c : {Case{{1440, 900}, true, bounded}, Case{{960, 640}, true, inner},
                          Case{{960, 640}, false, bounded}, Case{{2400, 900}, false, bounded}}) {
        SCOPED_TRACE(std::to_string(c.window.width()) + (c.margin ? " with the margin" : " without it"));
        if (window->margin()->isVisible() != c.margin) window->shell().requests.toggleScript.bump();
        window->resize(c.window);
        for (int k = 0; k < 3; ++k) QApplication::processEvents();
        ASSERT_EQ(window->width(), c.window.width());
        const QRect strip = inWindow(window->bottomStrip(), window.get());
        const QRect capsule = inWindow(window->capsule(), window.get());
        EXPECT_EQ(capsule.width(), c.width);
        EXPECT_GE(capsule.width(), int(Shell::capsuleMinWidth));
        EXPECT_LE(std::abs((capsule.left() - strip.left()) - (strip.right() - capsule.right())), 1) << "centred";
        EXPECT_TRUE(strip.contains(capsule));
    }
    EXPECT_EQ(window->capsule()->radius(), Shell::capsuleCornerRadius);
}

TEST_F(ShellWindowTests, TheRibbonBlockWearsTheChipsAboveItsRowsAndReportsItsFrames) {
    const InteractionTest::Recording recording;
    ShellWindow& window = *this->window;
    const std::filesystem::path file = std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1cbs.cif";
    window.shell().submit("load \"" + file.string() + "\"");
    window.shell().awaitFetches(10);
    window.refresh();
    QApplication::processEvents();
    SequenceRibbonView& ribbon = *window.ribbonView();
    ASSERT_TRUE(ribbon.isVisible());
    ASSERT_EQ(ribbon.header(), window.sequenceChips());
    EXPECT_TRUE(window.sequenceChips()->isVisible());
    EXPECT_LT(window.sequenceChips()->geometry().bottom(), ribbon.rowRect(0).top())
        << "the header stands above the rows";
    EXPECT_TRUE(window.sequenceChips()->chips()[0]->isEnabled()) << "1cbs has its retinoic acid for the pocket";
    // Every row and the overview fit the block.
    const QRect last = ribbon.showsOverview() ? ribbon.overviewRect() : ribbon.rowRect(ribbon.tracks().size() - 1);
    EXPECT_LE(last.bottom(), ribbon.height() - SequenceRibbonView::padY);

    // The harness reads where the rows, the search well and the command field lie in the window.
    ASSERT_TRUE(InteractionTest::sequenceRow && InteractionTest::findField && InteractionTest::commandField);
    const QRect row(ribbon.mapTo(&window, ribbon.rowRect(0).topLeft()), ribbon.rowRect(0).size());
    EXPECT_EQ(InteractionTest::sequenceRow->y, row.y());
    EXPECT_EQ(InteractionTest::sequenceRow->width, row.width());
    EXPECT_EQ(InteractionTest::findField->x, inWindow(window.sequenceSearch(), &window).x());
    EXPECT_EQ(InteractionTest::commandField->y, inWindow(window.commandField(), &window).y());

    // The block follows the session's ribbon by its revision.
    const std::uint64_t revision = window.shell().sequence.ribbon().revision();
    window.shell().sequence.showRibbon(std::nullopt);
    EXPECT_GT(window.shell().sequence.ribbon().revision(), revision);
    window.refresh();
    EXPECT_FALSE(ribbon.isVisible());
}

TEST_F(ShellWindowTests, ALoadedRibbonHasItsWindowBeforeTheBlockIsLaidOutAndKeepsItAfter) {
    ShellView& shell = window->shell();
    // A second chain of another length must be fitted anew, not keep the first's window.
    for (const char* entry : {"1ubq", "1aki"}) {
        const std::filesystem::path file =
            std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / (std::string(entry) + ".cif");
        // No events between the load and the look, as a launch check run without waits has none.
        shell.submit("load \"" + file.string() + "\"");
        ASSERT_TRUE(shell.sequence.ribbon()) << entry;
        ASSERT_TRUE(shell.sequence.window()) << entry << ": the window waited for the ribbon block's layout";
        const SequenceWindow early = *shell.sequence.window();
        EXPECT_EQ(early.total, shell.sequence.ribbon()->columnCount()) << entry;
        window->refresh();
        QApplication::processEvents();
        ASSERT_TRUE(window->ribbonView()->isVisible());
        EXPECT_EQ(shell.sequence.blockWidth(), window->ribbonView()->width()) << entry;
        EXPECT_EQ(shell.sequence.window(), early) << entry << ": the laid-out block fits the same window";
    }
}

TEST_F(ShellWindowTests, RequestsOnTheBusChangeWhatTheWindowShows) {
    ShellWindow& window = *this->window;
    FileRequests& bus = window.shell().requests;

    // The script panel off: the column goes, and with it the trailing inset.
    bus.toggleScript.bump();
    QApplication::processEvents();
    EXPECT_FALSE(window.margin()->isVisible());
    EXPECT_EQ(bus.marginWidth.get(), 0);
    EXPECT_EQ(ChromeInsets::trailing, 0);
    EXPECT_EQ(window.canvas()->width(), window.width());
    bus.toggleScript.bump();
    QApplication::processEvents();
    EXPECT_TRUE(window.margin()->isVisible());
    EXPECT_EQ(bus.marginWidth.get(), 304);

    // The help page hides the strip; its last height stands.
    const double height = bus.bottomStripHeight.get();
    bus.showingHelp = true;
    QApplication::processEvents();
    EXPECT_FALSE(window.bottomStrip()->isVisible());
    EXPECT_EQ(bus.bottomStripHeight.get(), height);
    bus.showingHelp = false;
    QApplication::processEvents();
    EXPECT_TRUE(window.bottomStrip()->isVisible());

    // A workspace the session cannot show stays on the canvas.
    bus.workspaceRequested = Workspace::sheet;
    EXPECT_EQ(window.workspaceArea()->currentWidget(), window.canvas());
    EXPECT_EQ(window.overlayLine()->text(), "There is no sheet yet.");

    // A draft lands in the command field, focused.
    bus.draftRequested = "colour the protein ____";
    EXPECT_EQ(window.commandField()->text(), "colour the protein ____");
    EXPECT_TRUE(window.shell().bar.focused);

    // Focus mode leaves only the command row in the capsule.
    bus.toggleFocus.bump();
    QApplication::processEvents();
    EXPECT_FALSE(window.margin()->isVisible());
    EXPECT_FALSE(window.overlayLine()->isVisible());
    EXPECT_TRUE(window.commandField()->isVisible());
    bus.toggleFocus.bump();
    QApplication::processEvents();
    EXPECT_TRUE(window.margin()->isVisible());
}

TEST_F(ShellWindowTests, TheHelpPageAndTheAboutCardStandOverTheStartScreenInThatOrder) {
    FileRequests& bus = window->shell().requests;
    CanvasSurface& canvas = *window->canvas();
    ASSERT_NE(canvas.startScreen(), nullptr);
    EXPECT_TRUE(canvas.startScreen()->isVisible()) << "nothing is loaded";
    canvas.startScreen()->helpButton()->click();
    QApplication::processEvents();
    ASSERT_NE(canvas.helpPage(), nullptr);
    EXPECT_TRUE(canvas.helpPage()->isVisible());
    EXPECT_FALSE(canvas.startScreen()->isVisible());
    bus.showingAbout = true;
    QApplication::processEvents();
    EXPECT_TRUE(window->aboutCard()->isVisible());
    EXPECT_FALSE(canvas.helpPage()->isVisible()) << "the about card comes first";
    bus.showingAbout = false;
    bus.showingHelp = false;
    QApplication::processEvents();
    EXPECT_TRUE(canvas.startScreen()->isVisible());
}

// A window rendered offscreen, as the screenshot modes draw it, is never
// shown: the about card must still take its size there.
TEST_F(ShellWindowTests, TheAboutCardTakesItsPlaceInAWindowThatIsNeverShown) {
    window->hide();
    window->resize(1100, 720);
    window->shell().requests.showingAbout = true;
    QApplication::processEvents();
    const QWidget* card = window->aboutCard();
    EXPECT_FALSE(card->isHidden());
    EXPECT_GT(card->width(), 200);
    EXPECT_GT(card->height(), 100);
    window->shell().requests.showingAbout = false;
    QApplication::processEvents();
    EXPECT_TRUE(card->isHidden());
}

// Where a block of the start screen draws: it and everything shown inside it,
// in the coordinates of what scrolls.
QRect drawnExtent(const QWidget* block, const QWidget* scrolled) {
    QRect extent(block->mapTo(scrolled, QPoint(0, 0)), block->size());
    for (const QWidget* inside : block->findChildren<QWidget*>())
        if (inside->isVisibleTo(scrolled)) extent |= QRect(inside->mapTo(scrolled, QPoint(0, 0)), inside->size());
    return extent;
}

TEST_F(ShellWindowTests, AStartScreenTooShortForTheCanvasScrollsWithoutOverlapAndOneThatFitsDoesNot) {
    const InteractionTest::Recording recording;
    struct Case {
        QSize window;
        bool scrolls;
    };
    for (const Case& c : {Case{{1100, 720}, true}, Case{{960, 640}, true}, Case{{1440, 900}, false}}) {
        SCOPED_TRACE(c.window.width());
        window->setMinimumSize(0, 0);
        window->resize(c.window);
        for (int k = 0; k < 5; ++k) QApplication::processEvents();
        const StartScreen* start = window->canvas()->startScreen();
        ASSERT_TRUE(start && start->isVisible());
        const QScrollArea* area = start->scrollArea();
        QScrollBar* bar = area->verticalScrollBar();
        EXPECT_EQ(bar->isVisible(), c.scrolls);

        const std::vector<QWidget*>& blocks = start->blocks();
        ASSERT_EQ(blocks.size(), 6u) << "four doors, the starters, the footer";
        for (std::size_t i = 0; i < blocks.size(); ++i)
            for (std::size_t j = i + 1; j < blocks.size(); ++j)
                EXPECT_FALSE(drawnExtent(blocks[i], area->widget()).intersects(drawnExtent(blocks[j], area->widget())))
                    << "blocks " << i << " and " << j;

        for (const QLabel* text : area->widget()->findChildren<QLabel*>()) {
            if (text->isVisible() && text->wordWrap()) {
                EXPECT_GE(text->height(), text->heightForWidth(text->width()))
                    << "cut short: " << text->text().toStdString();
            }
        }

        for (const QPushButton* button : area->widget()->findChildren<QPushButton*>()) {
            if (button->isVisible()) {
                EXPECT_GE(button->width(), button->sizeHint().width())
                    << "squeezed: " << button->text().toStdString();
            }
        }

        bar->setValue(bar->maximum());
        QApplication::processEvents();
        const QRect footer(blocks.back()->mapTo(area->viewport(), QPoint(0, 0)), blocks.back()->size());
        EXPECT_TRUE(area->viewport()->rect().contains(footer)) << "the footer is in view at the foot of the scroll";
        // The screen's first chip, a built-in structure, whatever order the rows showed in.
        std::vector<ChipRow*> rows = start->exampleRows();
        if (start->builtIn()) rows = {start->builtIn()->shown()};
        const InteractionTest::Rect& frame = InteractionTest::splashFirstChip;
        const QRect reported(int(frame.x), int(frame.y), int(frame.width), int(frame.height));
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const ChipRow* row) {
            return inWindow(row->chips().front(), window.get()) == reported;
        })) << "the screen's first chip, where it is after the scroll";
        bar->setValue(0);
    }
}

// Turns the event loop until the condition holds, for at most a generous minute.
bool waitUntil(const std::function<bool()>& condition) {
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

TEST_F(ShellWindowTests, AnIdTypedAtOnceOnTheStartScreenPutsItsThreeLinesInTheScript) {
    const std::optional<std::filesystem::path> resources = ShellView::resourcesFolder();
    ShellView::resourcesFolder() = std::filesystem::path(QUIB_TEST_FIXTURES).parent_path().parent_path();
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] {
        const StartScreen* start = window->canvas()->startScreen();
        return start && start->isVisible() && QApplication::focusWidget() == start->archiveField()->field();
    })) << "the archive field has the keyboard when the start screen appears";

    // Typed into whatever has the keyboard, as a user would.
    for (const QChar c : QStringLiteral("4hhb")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &enter);

    const bool loaded = waitUntil([&] { return window->shell().shown.structure().has_value(); });
    ShellView::resourcesFolder() = resources;
    ASSERT_TRUE(loaded) << "4hhb ships with the application";
    // The load writes its own opening lines after itself; the door's two follow them.
    const std::vector<std::string>& script = window->shell().scene.scene().script;
    ASSERT_GE(script.size(), 3u);
    EXPECT_EQ(script.front(), "load 4hhb");
    EXPECT_EQ(std::vector<std::string>(script.end() - 2, script.end()),
              (std::vector<std::string>{"show the protein as cartoon with shadows", "colour the protein by rainbow"}));
    EXPECT_TRUE(waitUntil([&] { return !window->canvas()->startScreen()->isVisible(); }))
        << "the screen goes once a structure has loaded";
    EXPECT_TRUE(window->canvas()->startScreen()->archiveField()->field()->text().isEmpty());
}

// The user's answer to the modal save panel, given from inside its own event loop once it is up.
void answerTheSavePanel(const std::optional<std::filesystem::path>& chosen, QString& title, QString& proposed) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [=, &title, &proposed] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel) return;
        poll->stop();
        poll->deleteLater();
        title = panel->windowTitle();
        proposed = panel->selectedFiles().value(0);
        if (!chosen) return panel->reject();
        panel->selectFile(QString::fromStdString(chosen->string()));
        static_cast<QDialog*>(panel)->accept();
    });
    poll->start(20);
}

TEST_F(ShellWindowTests, SavingTheSessionAsksWhereThroughTheSavePanelAndWritesTheScriptThere) {
    ShellView& shell = window->shell();
    shell.submit("load \"" + std::string(QUIB_TEST_FIXTURES) + "/mmcif/1crn.cif\"");
    ASSERT_TRUE(shell.shown.structure());
    const std::filesystem::path file = folder / "crambin.quib";
    QString title, proposed;

    answerTheSavePanel(std::nullopt, title, proposed);
    shell.submit("save the session");
    EXPECT_FALSE(title.isEmpty()) << "the panel was shown";
    EXPECT_FALSE(std::filesystem::exists(file)) << "a cancelled panel writes nothing";

    answerTheSavePanel(file, title, proposed);
    shell.submit("save the session");
    EXPECT_TRUE(title.endsWith(QStringLiteral(" statement(s) \u2014 the script is the session, and opening this file "
                                              "brings it back.")))
        << title.toStdString();
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("/1crn.quib"))) << proposed.toStdString();
    ASSERT_TRUE(std::filesystem::exists(file)) << "the session is written where the panel said";
    EXPECT_EQ(files::readWhole(file), shell.script.text() + "\n");
}

// Each line lands at the column's foot and stays in view as its rows settle
// their heights and the renderer's notes arrive under it, a tall wrapped
// measurement made by the pointer too.
TEST_F(ShellWindowTests, EachLineAddedComesIntoViewInTheMarginsColumn) {
    ShellView& shell = window->shell();
    shell.submit("load \"" + std::string(QUIB_TEST_FIXTURES) + "/mmcif/1crn.cif\"");
    ASSERT_TRUE(shell.shown.structure());
    for (const char* line : {"colour the background in white", "show the protein as cartoon with outlines",
                             "use the press style", "show the protein as cartoon", "show the protein as sticks",
                             "measure the distance between residue 37 of chain A and residue 16 of chain A",
                             "measure the distance between residue 30 of chain A and residue 10 of chain A"}) {
        shell.submit(line);
        window->refresh();
        auto* column = window->findChild<QListView*>(QStringLiteral("scriptColumn"));
        ASSERT_TRUE(column);
        const auto newest = std::int64_t(shell.scene.scene().script.size()) - 1;
        ASSERT_TRUE(waitUntil([&] { return shell.cards.rendererNotices().count(newest) > 0; })) << line;
        // What the notes' arrival set off is laid out.
        for (int turn = 0; turn < 10; ++turn) QApplication::processEvents();
        const QRect last = column->visualRect(column->model()->index(column->model()->rowCount() - 1, 0));
        EXPECT_TRUE(column->viewport()->rect().contains(last))
            << line << ": the last line at " << last.top() << " to " << last.bottom() << ", the column's view "
            << column->viewport()->height() << " tall";
    }
}

TEST_F(ShellWindowTests, EveryKeyTypedRightAfterCtrlKReachesTheCommandBar) {
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get() && QApplication::focusWidget(); }));
    ASSERT_NE(QApplication::focusWidget(), window->commandField());
    // Through the shortcut map, as a key from the window system goes; the
    // letters follow with no turn of the event loop, as a fast typist's do.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    for (const char c : std::string("colour")) QTest::keyClick(QApplication::focusWidget(), c);
    EXPECT_EQ(window->commandField()->text(), "colour");
    EXPECT_EQ(QApplication::focusWidget(), window->commandField());
    EXPECT_TRUE(window->shell().bar.focused);
    // The press the shortcut skipped leaves nothing behind to click later.
    QTest::qWait(200);
    EXPECT_EQ(window->commandField()->text(), "colour");
    EXPECT_EQ(QApplication::focusWidget(), window->commandField());
}

TEST_F(ShellWindowTests, WhatLandsBetweenRefreshesReachesTheMarginUnasked) {
    // A note made off the statement road, as a fetch's landing makes one.
    window->shell().cards.note("2mFo-DFc map for 1UBQ from PDBe");
    const auto shown = [&] {
        for (const QLabel* label : window->margin()->findChildren<QLabel*>())
            if (label->text() == "2mFo-DFc map for 1UBQ from PDBe" && label->isVisibleTo(window->margin())) return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(shown)) << "the margin's chat log shows it without a click or key";
}

// The margin drawn as it stands, at scale 1.
QImage marginPicture(ShellWindow& window) {
    window.refresh();
    QApplication::processEvents();
    return window.margin()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The share of a picture's pixels whose colour, to a sixteenth of each
// channel, the other picture nowhere has: a card, icon or text left in
// another theme's colours shows here, while the same texts scrolled or
// wrapped a little apart do not.
double foreign(const QImage& picture, const QImage& reference) {
    const auto key = [](QRgb p) { return (qRed(p) >> 4) << 8 | (qGreen(p) >> 4) << 4 | (qBlue(p) >> 4); };
    std::vector<bool> known(1 << 12, false);
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) known[std::size_t(key(reference.pixel(x, y)))] = true;
    std::int64_t off = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) off += !known[std::size_t(key(picture.pixel(x, y)))];
    return double(off) / double(picture.width() * picture.height());
}

double meanGrey(const QImage& picture) {
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) sum += qGray(picture.pixel(x, y));
    return sum / double(picture.width() * picture.height());
}

void loadIn(ShellWindow& window, const char* entry) {
    const std::filesystem::path file = std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / entry;
    window.shell().submit("load \"" + file.string() + "\"");
    window.shell().awaitFetches(10);
}

// A switch of appearance in the running window draws the margin, its cards,
// tab icons and line numbers as a window made in that appearance draws it,
// and switching back gives the first picture again.
TEST_F(ShellWindowTests, SwitchingTheAppearanceLiveDrawsTheMarginAsAWindowMadeInIt) {
    FileRequests& bus = FileRequests::shared();
    const auto was = bus.appearance.get();
    bus.appearance = Theme::Appearance::dark;
    QApplication::processEvents();
    loadIn(*window, "1cbs.cif");
    const QImage dark = marginPicture(*window);

    bus.appearance = Theme::Appearance::light;
    const QImage switched = marginPicture(*window);
    // Made in a folder of its own, with no recovery copy of the first to offer.
    const std::filesystem::path own = folder / "made";
    std::filesystem::create_directories(own);
    ::setenv("XDG_DATA_HOME", own.c_str(), 1);
    auto made = std::make_unique<ShellWindow>();
    made->resize(window->size());
    made->show();
    loadIn(*made, "1cbs.cif");
    const QImage light = marginPicture(*made);
    EXPECT_LT(foreign(switched, light), 0.002) << "switched live against made light";
    EXPECT_GT(meanGrey(switched), meanGrey(dark) + 100) << "the light margin is not the dark one";

    bus.appearance = Theme::Appearance::dark;
    const QImage back = marginPicture(*window);
    EXPECT_LT(foreign(back, dark), 0.002) << "back to dark";
    made.reset();
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    bus.appearance = was;
}

// The capsule's pixel at a point, un-premultiplied, over a transparent image.
QColor capsulePixel(GlassSurface& glass, QPoint at) {
    QImage image(glass.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    glass.render(&image);
    return QColor::fromRgba(image.convertToFormat(QImage::Format_ARGB32).pixel(at));
}

TEST(GlassSurfaceTests, OnScreenTheChromeGroundTintsAndAScreenshotFillsWithTheGlassColour) {
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        for (const double opacity : {0.92, 1.0}) {
            GlassSurface glass(*theme, 16, opacity);
            glass.resize(200, 60);
            const QPoint middle(100, 30);
            const QColor screen = capsulePixel(glass, middle);
            const QColor chrome = QColor::fromRgbF(theme->chromeGround.r, theme->chromeGround.g, theme->chromeGround.b);
            EXPECT_EQ(screen.alpha(), int(std::lround(0.52 * 255))) << "whatever the opacity";
            EXPECT_NEAR(screen.red(), chrome.red(), 2);
            EXPECT_NEAR(screen.blue(), chrome.blue(), 2);
            EXPECT_EQ(capsulePixel(glass, QPoint(0, 0)).alpha(), 0) << "a rounded corner";
            EXPECT_GT(capsulePixel(glass, QPoint(100, 0)).alpha(), screen.alpha()) << "the edge";

            Snapshot::isRenderingSnapshot = true;
            const QColor shot = capsulePixel(glass, middle);
            const QColor edge = capsulePixel(glass, QPoint(100, 0));
            Snapshot::isRenderingSnapshot = false;
            const QColor glassColour = QColor::fromRgbF(theme->glass.r, theme->glass.g, theme->glass.b);
            EXPECT_EQ(shot.alpha(), int(std::lround(opacity * 255)));
            EXPECT_NEAR(shot.red(), glassColour.red(), 2);
            EXPECT_NEAR(shot.green(), glassColour.green(), 2);
            EXPECT_EQ(edge.alpha(), shot.alpha()) << "nothing but the fill in a screenshot";
        }
    }
}

// On screen a glass panel frosts what lies behind it: water spheres and thin
// strokes behind the panel leave no detail that reads as drawn on it.
TEST(GlassSurfaceTests, WhatLiesBehindAPanelIsFrostedPastReading) {
    QImage behind(480, 160, QImage::Format_RGB32);
    behind.fill(Qt::black);
    {
        QPainter p(&behind);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        for (int x = 20; x < 480; x += 40)
            for (int y = 20; y < 160; y += 40) p.drawEllipse(QPointF(x, y), 4, 4);
        p.fillRect(QRectF(0, 78, 480, 2), Qt::white);
    }
    const QImage frosted = GlassSurface::frosted(behind);
    const GlassSurface::Backdrop was = GlassSurface::backdrop();
    GlassSurface::backdrop() = [&](const QWidget&, const QRectF&) {
        return std::optional(GlassSurface::Behind{frosted, QRectF(frosted.rect())});
    };
    GlassSurface glass(Theme::dark(), 16, 1);
    glass.resize(behind.size());
    QImage drawn(behind.size(), QImage::Format_RGB32);
    drawn.fill(Qt::black);
    glass.render(&drawn);
    GlassSurface::backdrop() = was;
    // Away from the rounded corners and the edge.
    int lowest = 255, highest = 0;
    for (int y = 20; y < drawn.height() - 20; ++y)
        for (int x = 20; x < drawn.width() - 20; ++x) {
            lowest = std::min(lowest, qGray(drawn.pixel(x, y)));
            highest = std::max(highest, qGray(drawn.pixel(x, y)));
        }
    // Through the tint alone the spheres stood 120 levels above the ground.
    EXPECT_LT(highest - lowest, 24) << lowest << " to " << highest;
    EXPECT_GT(highest, qGray(QColor::fromRgbF(Theme::dark().chromeGround.r, Theme::dark().chromeGround.g,
                                              Theme::dark().chromeGround.b)
                                 .rgb()) * 0.52)
        << "what lies behind still lightens the glass";
}

// Over a white figure in the dark appearance, or a black one in the light,
// the glass keeps a ground its secondary text reads on; over the theme's own
// viewport ground it is the frost and the tint alone.
TEST(GlassSurfaceTests, AFigureGroundOfTheOtherAppearanceLeavesThePanelsTextReadable) {
    struct Case {
        const Theme* theme;
        QColor behind;
        bool tinted;
    };
    const auto qcolour = [](const Colour& c) { return QColor::fromRgbF(c.r, c.g, c.b); };
    for (const Case& c : {Case{&Theme::dark(), Qt::white, true}, Case{&Theme::light(), Qt::black, true},
                          Case{&Theme::dark(), qcolour(Theme::dark().viewportGround), false},
                          Case{&Theme::light(), qcolour(Theme::light().viewportGround), false}}) {
        QImage behind(480, 160, QImage::Format_RGB32);
        behind.fill(c.behind);
        const QImage frosted = GlassSurface::frosted(behind);
        EXPECT_EQ(GlassSurface::materialTint(frosted, QRectF(frosted.rect()), *c.theme) > 0, c.tinted);
        const GlassSurface::Backdrop was = GlassSurface::backdrop();
        GlassSurface::backdrop() = [&](const QWidget&, const QRectF&) {
            return std::optional(GlassSurface::Behind{frosted, QRectF(frosted.rect())});
        };
        GlassSurface glass(*c.theme, 16, 1);
        glass.resize(behind.size());
        QImage drawn(behind.size(), QImage::Format_RGB32);
        drawn.fill(c.behind);
        glass.render(&drawn);
        GlassSurface::backdrop() = was;
        const QColor ground = drawn.pixelColor(240, 80);
        const Colour panel{float(ground.redF()), float(ground.greenF()), float(ground.blueF())};
        EXPECT_GE(Theme::contrast(c.theme->secondaryText, panel), 4.5f)
            << ground.name().toStdString() << " behind " << c.behind.name().toStdString();
    }
}

} // namespace
} // namespace quib
