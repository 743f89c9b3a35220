/*
 * Checks the feature panel, the about card, the menu bar and the Qt scheduler, and holds the main
 * function that the widget tests run under. The menu tests trigger actions and read the effect
 * from the shared FileRequests bus; because that bus outlives each test, they set or note its
 * values first. Before the QApplication exists, main points the XDG folders at a temporary one,
 * then registers its thread with MainActor and runs the tests. The application is destroyed before
 * that folder is removed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMenu>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Session/FileRequests.hpp"
#include "QUIBApp/Widgets/Margin/FeaturePanel.hpp"
#include "QUIBApp/Widgets/QUIBApp.hpp"
#include "QUIBApp/Widgets/QtScheduler.hpp"
#include "QUIBApp/Widgets/Start/AboutCard.hpp"

namespace quib {
namespace {

// Searches depth first for an exact title and gives null if there is none. An item is compared
// before its submenu is entered, so a menu's own title finds the menu, not something inside it.
QAction* find(const QList<QAction*>& actions, const QString& title) {
    for (QAction* action : actions) {
        if (action->text() == title) return action;
        if (action->menu())
            if (QAction* inner = find(action->menu()->actions(), title)) return inner;
    }
    return nullptr;
}

TEST(FeaturePanelTests, TabsAndTheHeadButtonWriteOnlyTheirBinding) {
    FeatureTab tab = FeatureTab::chat;
    bool expanded = false;
    int made = 0, tabSets = 0;
    // The panel holds no state of its own for the tab or the width: it reads and writes the
    // variables above through the bindings. The last argument builds a tab's content, and made
    // counts how often that happens.
    FeaturePanel panel(Theme::dark(),
                       Binding<FeatureTab>{[&] { return tab; }, [&](FeatureTab t) { tab = t, ++tabSets; }},
                       Binding<bool>{[&] { return expanded; }, [&](bool e) { expanded = e; }},
                       [&](FeatureTab t) -> QWidget* { return ++made, new FeatureEmpty(Theme::dark(), t); });
    ASSERT_EQ(panel.tabButtons().size(), 6u);
    EXPECT_EQ(panel.tabButtons()[5]->toolTip(), "contacts");
    panel.tabButtons()[2]->click();
    EXPECT_EQ(tab, FeatureTab(FeatureTab::matrix));
    EXPECT_EQ(panel.headTitle()->text(), "matrix");
    // The cast is unchecked and relies on the factory above, which makes nothing but FeatureEmpty;
    // a content widget that is no QLabel would make it undefined behaviour.
    EXPECT_EQ(
        static_cast<QLabel*>(panel.contentWidget())->text(),
        "needs a PAE matrix from AlphaFold for a predicted model, or the wwPDB validation report for a deposited one.");
    panel.tabButtons()[2]->click();
    // Both presses write the binding, but content was built only twice: once for the chat tab at
    // the start and once for the matrix. The second press found its tab already shown.
    EXPECT_EQ(tabSets, 2);
    EXPECT_EQ(made, 2) << "pressing the selected tab again keeps its content";
    EXPECT_FALSE(expanded);
    EXPECT_EQ(panel.expandButton()->toolTip(), "give this panel the column");
    panel.expandButton()->click();
    EXPECT_TRUE(expanded);
    EXPECT_EQ(panel.expandButton()->toolTip(), "shrink this panel");
    // Assigning the variable tells the panel nothing, so the tooltip is only right again after
    // refresh().
    expanded = false; // the host changes it itself
    panel.refresh();
    EXPECT_EQ(panel.expandButton()->toolTip(), "give this panel the column");
}

TEST(AboutCardTests, DoneAndEscapeBothCloseAndTheCreditNamesTheEngine) {
    int closed = 0;
    AboutCard card(Theme::light(), [&] { ++closed; });
    card.doneButton()->click();
    EXPECT_EQ(closed, 1);
    card.show();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the card itself, so Escape is handled without the card needing the keyboard focus.
    // It goes through the same callback as the button, and the count reaches 2.
    QApplication::sendEvent(&card, &press);
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(AboutCard::credit().startsWith("RDKit "));
    EXPECT_TRUE(AboutCard::credit().endsWith("Everything else here is QUIB's own."));
    ASSERT_NE(card.versionLabel(), nullptr);
    EXPECT_FALSE(card.linkLabels().empty());
}

TEST(MenuBarTests, ItemsWriteTheBusAndKeepToTheirOwnPlatform) {
    QMenuBar bar;
    QUIBApp::buildMenuBar(bar);
    FileRequests& bus = FileRequests::shared();
    const std::string listing = QUIBApp::menuListing(bar);
    // Each title is looked for at the start of an indented line. The line break after a title
    // limits the match to that exact item, while "Mac", without one, rules out every item that
    // begins with it.
    for (const char* absent : {"Cartoon\n", "Sticks\n", "Surface\n", "Map\n", "Mac"})
        EXPECT_EQ(listing.find(std::string("\n  ") + absent), std::string::npos) << absent;
    EXPECT_NE(listing.find("Tool\n  Select\n  Lasso\n  Measure\n"), std::string::npos);
    EXPECT_NE(listing.find("Workspace\n  Canvas  [1048576:1]\n  Script  [1048576:2]\n  Timeline  [1048576:3]\n"
                           "  Sheet  [1048576:4]\n"),
              std::string::npos);

    // The undo request is a counter on the shared bus, so the test compares it with its value
    // beforehand, not with 1.
    const std::int64_t undo = bus.undo;
    find(bar.actions(), "Undo")->trigger();
    EXPECT_EQ(bus.undo.get(), undo + 1);
    find(bar.actions(), "Sheet")->trigger();
    EXPECT_EQ(bus.workspaceRequested.get(), Workspace::sheet);
    // The colouring is already chemistry before the item is triggered, so only the flag can show
    // that the choice arrived. The search then starts inside the Sequence menu, so an item titled
    // the same elsewhere can't be found instead.
    bus.sequenceColouring = SequenceColouring::chemistry;
    bus.sequenceColouringChosen = false;
    find(find(bar.actions(), "Sequence")->menu()->actions(), "Chemistry")->trigger();
    EXPECT_TRUE(bus.sequenceColouringChosen.get());
    // The item's title carries the state, so it is found under "Off" before the trigger and under
    // the longer "On" title after it.
    bus.airGapped = false;
    find(bar.actions(), "Air-Gap Mode: Off")->trigger();
    EXPECT_TRUE(bus.airGapped.get()) << bus.airGapped.get();
    EXPECT_NE(find(bar.actions(), QString::fromUtf8("Air-Gap Mode: On \u2014 nothing leaves this computer")), nullptr);
}

// On X11 a text field takes Ctrl+E as the end of its line; from the command
// line, where the hint to press it is given, it still reaches Export Figure.
// The field keeps its own undo and the letters typed.
TEST(MenuBarTests, AMenuShortcutReachesItsItemFromATextField) {
    QMenuBar bar;
    QUIBApp::buildMenuBar(bar);
    QUIBApp::keepMenuShortcuts(bar);
    QLineEdit field;
    field.setText("export the figure as pdf");
    // Qt offers a key to the focused widget as a ShortcutOverride before it tries the shortcuts; a
    // widget that accepts it keeps the key as typing. Events start out accepted, so ignore() comes
    // first, and true then means that the field really claimed the key.
    const auto claimed = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
        override.ignore();
        QApplication::sendEvent(&field, &override);
        return override.isAccepted();
    };
    EXPECT_FALSE(claimed(Qt::Key_E, Qt::ControlModifier)) << "Export Figure";
    // The last statement's undo and redo, never the field's text.
    EXPECT_FALSE(claimed(Qt::Key_Z, Qt::ControlModifier)) << "Undo";
    EXPECT_FALSE(claimed(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier)) << "Redo";
    EXPECT_TRUE(claimed(Qt::Key_E, Qt::NoModifier)) << "a letter typed";
}

TEST(MenuBarTests, BundledSamplesKeepOnlyTheExactExtension) {
    const auto folder = std::filesystem::temp_directory_path() / "quib-samples-test";
    // The folder's name is the same in every run, so leftovers of an interrupted one are cleared
    // first.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* name : {"1ubq.cif", "4hhb.CIF", "notes.txt", "1cbs.cif"}) std::ofstream(folder / name) << "x";
    // The names come back without extension and sorted, although 1ubq was created first.
    // "4hhb.CIF" is left out because the comparison minds the case.
    EXPECT_EQ(QUIBApp::bundledSamples(folder), (std::vector<std::string>{"1cbs", "1ubq"}));
    EXPECT_TRUE(QUIBApp::bundledSamples(folder / "absent").empty());
    std::filesystem::remove_all(folder);
}

TEST(QtSchedulerTests, WorkPostedFromAnotherThreadRunsOnTheGUIThreadInOrder) {
    QtScheduler scheduler;
    const auto gui = std::this_thread::get_id();
    std::vector<int> ran;
    bool elsewhere = false;
    std::thread poster([&] {
        // k is captured by value; by reference, the queued work would read a loop variable that no
        // longer exists.
        for (int k = 0; k < 20; ++k)
            scheduler.post([&, k] {
                elsewhere = elsewhere || std::this_thread::get_id() != gui;
                ran.push_back(k);
            });
    });
    // After the join all twenty items are queued and none has run. The list and the flag are then
    // touched by this thread alone, so they need no lock.
    poster.join();
    EXPECT_TRUE(ran.empty()); // nothing runs until the loop turns
    QElapsedTimer waited;
    // The time limit turns a lost item into a failed comparison below instead of a test that never
    // ends.
    waited.start();
    while (ran.size() < 20 && waited.elapsed() < 5000) QCoreApplication::processEvents();
    std::vector<int> expected(20);
    for (int k = 0; k < 20; ++k) expected[k] = k;
    EXPECT_EQ(ran, expected);
    EXPECT_FALSE(elsewhere);
}

} // namespace
} // namespace quib

int main(int argc, char** argv) {
    // Offscreen unless the caller chose a platform (the gesture checks run under Xvfb).
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The window's recovery copy, caches and settings go to folders of this
    // run's own: a test that types into a window must not leave its script
    // as the user's unsaved session, offered at the next start.
    std::string folder = (std::filesystem::temp_directory_path() / "quib-widgets-XXXXXX").string();
    // mkdtemp replaces the X's inside the string's own buffer, so folder holds the real name from
    // here on.
    if (!mkdtemp(folder.data())) return 2;
    // Set before the QApplication is built, so that whatever looks up these folders during
    // start-up already finds the run's own.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        const std::filesystem::path own = std::filesystem::path(folder) / name;
        std::filesystem::create_directories(own);
        setenv(name, own.c_str(), 1);
    }
    // Declared outside the block so that the result outlives the application, which the closing
    // brace destroys.
    int status = 0;
    {
        QApplication application(argc, argv);
        quib::MainActor::adopt(std::this_thread::get_id());
        // QApplication has already taken its own options out of argc and argv; GoogleTest then
        // reads what is left.
        testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    // With an error code, a failed removal doesn't throw, and the exit status stays that of the
    // tests.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
