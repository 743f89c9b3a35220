#pragma once

// The application delegate: files handed over at launch, and the --dumpmenus and --window options.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QMenuBar;

namespace quib {

// Serves what the window group cannot: files handed over at launch, and the
// --dumpmenus and --window options once the event loop runs.
struct AppDelegate {
    AppDelegate() = delete;

    // Only the first file is opened; it reaches the window through the bus.
    static void open(const std::vector<std::filesystem::path>& files);
    // The first argument that is neither an option nor an option's value and names a file.
    static std::optional<std::filesystem::path> launchFile(const std::vector<std::string>& arguments);
    // Runs once the event loop has started.
    static void didFinishLaunching();

    // The application's menu bar, once built.
    static inline QMenuBar* menuBar = nullptr;

private:
    static void resize(double width, double height, int attemptsLeft);
};

} // namespace quib
