/*
 * Serves the launch side of the Qt application, split between what can be done before the event
 * loop and what needs it running. A file handed over goes to the window through the shared
 * FileRequests. Once the loop runs, --dumpmenus is looked at first and ends the process, so
 * --window counts only without it; its parsed size goes to a resize that polls until a top-level
 * window is visible.
 */
#include "QUIBApp/Widgets/AppDelegate.hpp"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <iostream>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Base/ProcessExit.hpp"
#include "QUIBApp/Session/FileRequests.hpp"
#include "QUIBApp/Session/Snapshot.hpp"
#include "QUIBApp/Widgets/QUIBApp.hpp"

namespace quib {

namespace {

// The cast drops the fraction, so 1440.7 prints as 1440.
std::string whole(double value) { return std::to_string(static_cast<long long>(value)); }

} // namespace

void AppDelegate::open(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) return;
    // Set once the caller has returned, so a window that appears later still finds it.
    QTimer::singleShot(0, [file = files.front()] { FileRequests::shared().toOpen = file; });
}

std::optional<std::filesystem::path> AppDelegate::launchFile(const std::vector<std::string>& arguments) {
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const std::string& argument = arguments[k];
        if (argument.starts_with("-")) {
            // Steps over the option's value, so a value that happens to name an existing file is
            // not taken for the file to open.
            if (LaunchArguments::takesValue(argument)) ++k;
            continue;
        }
        // With an error_code the check answers false for a path it cannot examine, where the other
        // overload would throw.
        std::error_code error;
        if (std::filesystem::is_regular_file(argument, error)) return std::filesystem::path(argument);
    }
    return std::nullopt;
}

void AppDelegate::didFinishLaunching() {
    if (LaunchArguments::contains("--dumpmenus")) {
        if (menuBar) std::cout << QUIBApp::menuListing(*menuBar);
        exitProcess(0);
    }
    const auto value = LaunchArguments::value("--window");
    if (!value) return;
    const auto size = parseSize(*value);
    if (!size) {
        std::cerr << "not a size: '" << *value << "'. Give it as WxH in points, e.g. 1440x900.\n";
        exitProcess(1);
    }
    // 100 retries, 100 ms apart, give the 10 s named in the failure message.
    resize(size->width, size->height, 100);
}

void AppDelegate::resize(double width, double height, int attemptsLeft) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !window->isWindow()) continue;
        // A minimum size left in place would hold the window above a smaller requested size.
        window->setMinimumSize(0, 0);
        window->resize(int(width), int(height));
        window->update();
        std::cout << "window    " << whole(width) << "x" << whole(height) << " points" << std::endl;
        return;
    }
    if (attemptsLeft > 0) {
        QTimer::singleShot(100, [=] { resize(width, height, attemptsLeft - 1); });
        return;
    }
    std::cerr << "--window: no window appeared in 10 s, so " << whole(width) << "x" << whole(height)
              << " was never set.\n";
    exitProcess(1);
}

} // namespace quib
