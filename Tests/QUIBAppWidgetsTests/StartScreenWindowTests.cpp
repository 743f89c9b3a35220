/*
 * Drives a whole ShellWindow from its start screen with synthetic key presses and checks what
 * reaches the shell. The fixture points the resources folder and XDG_DATA_HOME at its own values
 * before a window exists and puts both back afterwards. Focus and loading may settle only on later
 * turns of the event loop, so the checks on them go through waitFor instead of reading the state
 * once.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QUIBApp/Core/ShellView.hpp"
#include "QUIBApp/Widgets/CanvasSurface.hpp"
#include "QUIBApp/Widgets/ShellWindow.hpp"
#include "QUIBApp/Widgets/StartScreen.hpp"

namespace quib {
namespace {

// Turns the event loop until the condition holds, for at most a generous minute.
bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    // Asked once more after the loop, so a condition that came true on the last turn counts even
    // if the time is up.
    return condition();
}

// A fresh window with the bundled samples, its recovery copy kept out of
// the user's folder.
class StartScreenWindow : public ::testing::Test {
protected:
    void SetUp() override {
        savedResources = ShellView::resourcesFolder();
        ShellView::resourcesFolder() = std::filesystem::path(QUIB_TEST_FIXTURES).parent_path().parent_path();
        // Copied into a string because a later setenv may invalidate the pointer from getenv. The
        // optional keeps "unset" apart from "set but empty", which TearDown restores differently.
        if (const char* was = std::getenv("XDG_DATA_HOME")) dataHome = was;
        std::filesystem::create_directories(folder);
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    void TearDown() override {
        // The window goes first, while the folder and the variable are still the test's own; its
        // destructor must not run against the user's data folder.
        window.reset();
        ShellView::resourcesFolder() = savedResources;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        if (dataHome)
            ::setenv("XDG_DATA_HOME", dataHome->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    std::optional<std::filesystem::path> savedResources;
    std::optional<std::string> dataHome;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quib-start-window-" + std::to_string(::getpid()));
    std::unique_ptr<ShellWindow> window;
};

TEST_F(StartScreenWindow, TypingAnIdAndReturnAtOncePutsItsThreeLinesInTheScript) {
    window = std::make_unique<ShellWindow>();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] {
        const StartScreen* start = window->canvas()->startScreen();
        return start && start->isVisible() && QApplication::focusWidget() == start->archiveField()->field();
    })) << "the archive field has the keyboard when the start screen appears";

    // Typed into whatever has the keyboard, as a user would.
    for (const QChar c : QStringLiteral("4hhb")) {
        // Key code 0 with text is enough for a line edit to insert the character. The focus widget
        // is looked up for each key, so a focus lost midway would show.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &enter);

    const std::vector<std::string> lines{"load 4hhb", "show the protein as cartoon with shadows",
                                         "colour the protein by rainbow"};
    ASSERT_TRUE(waitFor([&] { return window->shell().structure.has_value(); })) << "4hhb ships with the application";
    EXPECT_EQ(window->shell().scene.scene().script, lines);
    EXPECT_TRUE(waitFor([&] { return !window->canvas()->startScreen()->isVisible(); }))
        << "the screen goes once a structure has loaded";
    EXPECT_TRUE(window->canvas()->startScreen()->archiveField()->field()->text().isEmpty());
}

} // namespace
} // namespace quib
