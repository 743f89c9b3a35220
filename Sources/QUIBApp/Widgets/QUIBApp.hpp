#pragma once

// The application object: the interactive run or a headless screenshot, the menu bar and samples.

#include <QMenuBar>
#include <filesystem>
#include <string>
#include <vector>

#include "QUIBApp/Session/Snapshot.hpp"
#include "QUIBStyle/Script/MenuCatalogue.hpp"

class QMenu;

namespace quib {

// The application object: decides from the command line between the
// interactive application and the two headless screenshot modes, and owns
// the menu bar, the open panel and the bundled samples.
struct QUIBApp {
    QUIBApp() = delete;

    enum class Scheme { light, dark };

    // The window program's entry after the raw arguments are captured. Never
    // returns in the screenshot modes: they end through exitProcess.
    static int run(int argc, char** argv);

    // Renders the main window at the size in points, scale 2, into a PNG at
    // `path`, written whole or not at all. True when the file was written.
    static bool renderChrome(const std::string& path, Scheme scheme, SizeInPoints size);
    // The store shot's figure at twice the size. Throws StoreShotFailure, a
    // structure file's read error, or a renderer error.
    static SnapshotImage storeFigure(SizeInPoints size, Scheme scheme);

    // The folder resources sit in: the executable's own (build tree or install).
    static std::filesystem::path resourceFolder();
    static std::vector<std::string> bundledSamples();
    static std::vector<std::string> bundledSamples(const std::filesystem::path& folder);
    static void presentOpenPanel();

    // The full menu bar, every item writing to the request bus.
    static void buildMenuBar(QMenuBar& bar);
    // The bar's shortcuts reach its items from a text field too: on X11 a
    // field takes Ctrl+E as the end of its line and Ctrl+Z as its own undo,
    // which would leave Export Figure and Undo unreachable from the command line.
    static void keepMenuShortcuts(const QMenuBar& bar);
    static void addEntries(QMenu& menu, const std::vector<MenuEntry>& entries);
    // The printed tree of --dumpmenus: two spaces per depth, then the title
    // and, with a key, "  [mask:key]" in the other platform's modifier masks.
    static std::string menuListing(const QMenuBar& bar);
};

} // namespace quib
