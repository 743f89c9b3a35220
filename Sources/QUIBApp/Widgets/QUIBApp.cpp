/*
 * Starts the desktop program, builds its menus and renders the window to a PNG for the screenshot
 * modes. Menu items mainly write a request to one shared bus, which also reports changes back so
 * that two titles can follow their state. At start the platform and the application come first,
 * then the main-thread scheduler, then a check of the arguments for a screenshot mode. Such a mode
 * fills the shared snapshot state, renders a window and ends the process; otherwise the real
 * window and its menus are built and the event loop runs.
 */
#include "QUIBApp/Widgets/QUIBApp.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Base/ProcessExit.hpp"
#include "QUIBApp/Export/FigureExport.hpp"
#include "QUIBApp/Launch/CommandLine.hpp"
#include "QUIBApp/Session/FileRequests.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBApp/Widgets/AppDelegate.hpp"
#include "QUIBApp/Widgets/QtScheduler.hpp"
#include "QUIBApp/Widgets/ShellWindow.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Files/MapFile.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBRender/Export/RasterExport.hpp"

namespace quib {

using widgets::qtext;

namespace {

std::string schemeName(QUIBApp::Scheme scheme) { return scheme == QUIBApp::Scheme::light ? "light" : "dark"; }

// Qt takes a single ampersand in a menu title as the mark of a mnemonic letter, so "A & B" has to
// go in as "A && B". The menu listing turns it back.
QString menuText(std::string_view title) { return qtext(title).replace(QLatin1Char('&'), QStringLiteral("&&")); }

// Ctrl stands for the other platform's Command key, Alt for its Option key.
QKeySequence keyOf(char key, bool shift, bool option) {
    // The character is read as key text, which also covers punctuation, and only the key of the
    // result is used further down. Ctrl is part of every shortcut made here: 'z' with shift gives
    // Ctrl+Shift+Z.
    QKeyCombination combination(Qt::ControlModifier, Qt::Key(QKeySequence(QString(QChar(key)).toUpper())[0].key()));
    Qt::KeyboardModifiers modifiers = Qt::ControlModifier;
    if (shift) modifiers |= Qt::ShiftModifier;
    if (option) modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, combination.key()));
}

// The menu owns the action, and the action is also the context of the connection, so the copied
// callable goes when the action goes.
template <class Act>
QAction* item(QMenu& menu, const QString& title, Act act, std::optional<QKeySequence> key = std::nullopt) {
    QAction* action = menu.addAction(title);
    if (key) action->setShortcut(*key);
    QObject::connect(action, &QAction::triggered, action, [act] { act(); });
    return action;
}

FileRequests& bus() { return FileRequests::shared(); }

std::string capitalised(std::string_view word) {
    std::string out(word);
    if (!out.empty()) out[0] = text::asciiUpper(out[0]);
    return out;
}

// This title says what a click will do, whereas the air-gap title says how things stand now.
std::string siteMarkersTitle() { return bus().siteMarkersVisible ? "Hide Site Markers" : "Show Site Markers"; }
std::string airGapTitle() {
    return bus().airGapped ? "Air-Gap Mode: On \u2014 nothing leaves this computer" : "Air-Gap Mode: Off";
}

// Writes one line per action, indented two spaces per level, and goes into submenus right after
// their own line. Separators leave no trace. A shortcut follows as modifier sum and lower-case
// key: Undo, one level down, reads "  Undo  [1048576:z]", and Redo, with Shift added, has 1179648.
void walk(const QList<QAction*>& actions, int depth, std::string& out) {
    for (const QAction* action : actions) {
        if (action->isSeparator()) continue;
        std::string line(std::size_t(depth) * 2, ' ');
        line += widgets::utf8(action->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
        const QKeySequence key = action->shortcut();
        if (!key.isEmpty()) {
            // A key sequence can hold several combinations; only the first is listed.
            const QKeyCombination combination = key[0];
            const Qt::KeyboardModifiers m = combination.keyboardModifiers();
            unsigned mask = 0;
            if (m & Qt::ShiftModifier) mask += 131072;
            if (m & Qt::MetaModifier) mask += 262144;
            if (m & Qt::AltModifier) mask += 524288;
            if (m & Qt::ControlModifier) mask += 1048576;
            const QString keyText = QKeySequence(combination.key()).toString().toLower();
            line += "  [" + std::to_string(mask) + ":" + widgets::utf8(keyText) + "]";
        }
        out += line + "\n";
        if (action->menu()) walk(action->menu()->actions(), depth + 1, out);
    }
}

} // namespace

// An empty path means that no resource folder was found, and callers test for that before they
// join anything to it.
std::filesystem::path QUIBApp::resourceFolder() {
    return ShellView::resourcesFolder().value_or(std::filesystem::path());
}

std::vector<std::string> QUIBApp::bundledSamples(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error code overloads keep a missing or unreadable folder from throwing: the loop ends
    // and the names found so far are returned, possibly none.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".cif") names.push_back(it->path().stem().string());
    // A directory is read in no particular order, so sorting is what makes the list come out the
    // same each time.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> QUIBApp::bundledSamples() {
    const std::filesystem::path folder = resourceFolder();
    return folder.empty() ? std::vector<std::string>{} : bundledSamples(folder / "fixtures" / "cif");
}

// Only asks for a file; the choice is left on the bus for others to open. A cancelled dialog
// returns an empty string and leaves the request untouched. The filter joins the extensions of
// both kinds, so "a" and "b" would become "(*.a *.b)".
void QUIBApp::presentOpenPanel() {
    QStringList patterns;
    for (const auto* list : {&StructureFile::readableExtensions(), &MapFile::readableExtensions()})
        for (const std::string& extension : *list) patterns << QStringLiteral("*.") + qtext(extension);
    const QString chosen =
        QFileDialog::getOpenFileName(nullptr, QStringLiteral("Choose a structure or a map to open"), QString(),
                                     QStringLiteral("Structures and maps (%1)").arg(patterns.join(QLatin1Char(' '))));
    if (!chosen.isEmpty()) bus().toOpen = std::filesystem::path(widgets::utf8(chosen));
}

// Turns catalogue entries into menu items, calling itself for a submenu. Each kind writes to its
// own bus field: a command one sentence, a recipe a list of them, a fill-in the text of a draft.
// The lambdas capture these by value, so none of them refers back to the entry.
void QUIBApp::addEntries(QMenu& menu, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& entry : entries) {
        switch (entry.kind()) {
        case MenuEntry::Kind::command: {
            // An entry of the command kind must carry an item, as it is dereferenced unchecked.
            // Commands are also the one kind here that can have a shortcut.
            const MenuCommand& command = *entry.item();
            std::optional<QKeySequence> key;
            if (command.key) key = keyOf(*command.key, command.shift, command.option);
            item(
                menu, menuText(command.title), [sentence = command.sentence] { bus().statementRequested = sentence; },
                key);
            break;
        }
        case MenuEntry::Kind::submenu: addEntries(*menu.addMenu(menuText(entry.title())), entry.entries()); break;
        case MenuEntry::Kind::recipe:
            item(menu, menuText(entry.title()), [lines = entry.sentences()] { bus().recipeRequested = lines; });
            break;
        case MenuEntry::Kind::fillIn:
            item(menu, menuText(entry.title()), [text = entry.templateText()] { bus().draftRequested = text; });
            break;
        }
    }
}

namespace {

// Hands a text field's shortcut claim on one of the menus' keys back to the
// menus. Undo and redo among them: Ctrl+Z undoes the last statement, never
// the field's text, which the field has already handed over on Return.
class MenuShortcutsFirst : public QObject {
public:
    explicit MenuShortcutsFirst(QObject* parent) : QObject(parent) {}
    QList<QKeySequence> keys;

    // Before Qt runs a shortcut it offers the key to the focused widget as a ShortcutOverride, and
    // a text field that accepts it keeps the key for itself. Returning true here stops the event
    // before the field sees it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride) return false;
        if (!qobject_cast<QLineEdit*>(watched) && !qobject_cast<QTextEdit*>(watched) &&
            !qobject_cast<QPlainTextEdit*>(watched))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The comparison includes the modifiers. A combination that no menu uses, such as a plain
        // letter, passes on to the field as usual.
        if (!keys.contains(QKeySequence(key->keyCombination()))) return false;
        // Not accepted, so the shortcut map goes on to the menu's item.
        event->ignore();
        return true;
    }
};

// Gathers shortcuts from the whole tree, since an action inside a submenu claims its key just as
// one at the top does.
void collectShortcuts(const QList<QAction*>& actions, QList<QKeySequence>& into) {
    for (const QAction* action : actions) {
        if (!action->shortcut().isEmpty()) into.push_back(action->shortcut());
        if (action->menu()) collectShortcuts(action->menu()->actions(), into);
    }
}

} // namespace

// One filter serves the whole application and is installed on the first call, so qApp must exist
// by then. Later calls replace its keys rather than add to them. The list is a copy of the moment:
// after a shortcut in the bar changes, this has to be called again.
void QUIBApp::keepMenuShortcuts(const QMenuBar& bar) {
    static MenuShortcutsFirst* filter = nullptr;
    if (!filter) {
        filter = new MenuShortcutsFirst(qApp);
        qApp->installEventFilter(filter);
    }
    filter->keys.clear();
    collectShortcuts(bar.actions(), filter->keys);
}

// Select, Show, Colour, Measure, Recipes and a part of View come from the catalogue; the rest is
// written out here. The bar must be complete before keepMenuShortcuts reads it.
void QUIBApp::buildMenuBar(QMenuBar& bar) {
    using K = QKeySequence;
    QMenu& app = *bar.addMenu(QStringLiteral("QUIB"));
    item(app, QStringLiteral("About QUIB"), [] { bus().showingAbout = true; });
    app.addSeparator();
    item(
        app, QStringLiteral("Quit QUIB"), [] { QApplication::quit(); }, K(Qt::CTRL | Qt::Key_Q));

    QMenu& file = *bar.addMenu(QStringLiteral("File"));
    item(
        file, QStringLiteral("Open Structure\u2026"), [] { presentOpenPanel(); }, K(Qt::CTRL | Qt::Key_O));
    // Saving goes out as a sentence, through the same field as the catalogue's commands, while
    // export below only raises a flag.
    item(
        file, QStringLiteral("Save Session\u2026"), [] { bus().statementRequested = std::string("save the session"); },
        K(Qt::CTRL | Qt::Key_S));
    item(
        file, QStringLiteral("Export Figure\u2026"), [] { bus().exportRequested = true; }, K(Qt::CTRL | Qt::Key_E));
    file.addSeparator();
    item(file, QStringLiteral("Recover Last Session"), [] { bus().recoverRequested.bump(); });

    QMenu& edit = *bar.addMenu(QStringLiteral("Edit"));
    item(
        edit, QStringLiteral("Undo"), [] { bus().undo.bump(); }, K(Qt::CTRL | Qt::Key_Z));
    item(
        edit, QStringLiteral("Redo"), [] { bus().redo.bump(); }, K(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));

    addEntries(*bar.addMenu(QStringLiteral("Select")), MenuCatalogue::selectTree());
    addEntries(*bar.addMenu(QStringLiteral("Show")), MenuCatalogue::showTree());
    addEntries(*bar.addMenu(QStringLiteral("Colour")), MenuCatalogue::colourTree());
    addEntries(*bar.addMenu(QStringLiteral("Measure")), MenuCatalogue::measureTree());
    addEntries(*bar.addMenu(QStringLiteral("Recipes")), MenuCatalogue::recipeTree());

    QMenu& workspace = *bar.addMenu(QStringLiteral("Workspace"));
    // The digit keys are consecutive in Qt, so index 1 gives Ctrl+1. This holds for indices 0 to
    // 9; a tenth would land on a key that is no digit.
    for (const Workspace each : Workspace::allCases())
        item(
            workspace, qtext(each.title()), [each] { bus().workspaceRequested = each; },
            K(Qt::CTRL | Qt::Key(Qt::Key_0 + each.shortcutIndex())));

    QMenu& tool = *bar.addMenu(QStringLiteral("Tool"));
    // Only the modes: a tool with a sentence is typed, not armed.
    for (const Shell::Tool each : Shell::Tool::allCases())
        if (each.isMode()) item(tool, qtext(capitalised(each.rawValue())), [each] { bus().toolRequested = each; });

    QMenu& view = *bar.addMenu(QStringLiteral("View"));
    view.addSeparator();
    addEntries(view, MenuCatalogue::viewTree());
    view.addSeparator();
    QMenu& panels = *view.addMenu(QStringLiteral("Panels"));
    item(
        panels, QStringLiteral("Show or Hide Script"), [] { bus().toggleScript.bump(); },
        K(Qt::CTRL | Qt::ALT | Qt::Key_I));
    item(
        panels, QStringLiteral("Show or Hide Sequence"), [] { bus().toggleSequence.bump(); },
        K(Qt::CTRL | Qt::ALT | Qt::Key_B));
    item(
        panels, QStringLiteral("Focus Mode"), [] { bus().toggleFocus.bump(); }, K(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    item(
        panels, QStringLiteral("Find Residue or Motif\u2026"), [] { bus().focusSearch.bump(); },
        K(Qt::CTRL | Qt::ALT | Qt::Key_F));
    QMenu& sequence = *view.addMenu(QStringLiteral("Sequence"));
    item(
        sequence, QStringLiteral("Zoom In"), [] { bus().zoomIn.bump(); }, K(Qt::CTRL | Qt::Key_BracketRight));
    item(
        sequence, QStringLiteral("Zoom Out"), [] { bus().zoomOut.bump(); }, K(Qt::CTRL | Qt::Key_BracketLeft));
    // Alt keeps this key apart from the workspace shortcuts, which are Ctrl and a digit.
    item(
        sequence, QStringLiteral("Fit Chain"), [] { bus().fitChain.bump(); }, K(Qt::CTRL | Qt::ALT | Qt::Key_0));
    sequence.addSeparator();
    QMenu& sequenceColour = *sequence.addMenu(QStringLiteral("Colour"));
    // Three of the six colourings, under the labels the ribbon gives them.
    for (const SequenceColouring each :
         {SequenceColouring(SequenceColouring::motif), SequenceColouring(SequenceColouring::chemistry),
          SequenceColouring(SequenceColouring::figure)})
        item(sequenceColour, qtext(each.label()), [each] {
            // The mark that a colouring was picked is written before the pick itself, so it is
            // already up when the new colouring arrives.
            bus().sequenceColouringChosen = true;
            bus().sequenceColouring = each;
        });
    QAction* markers =
        item(view, qtext(siteMarkersTitle()), [] { bus().siteMarkersVisible = !bus().siteMarkersVisible; });
    view.addSeparator();
    QMenu& appearance = *view.addMenu(QStringLiteral("Appearance"));
    // No value means that no appearance is fixed; the entries after it each write a definite one.
    // Colour vision below works in the same way, with Normal as the empty choice.
    item(appearance, QStringLiteral("System"), [] { bus().appearance = std::nullopt; });
    for (const Theme::Appearance each : Theme::Appearance::allCases())
        item(appearance, qtext(capitalised(each.rawValue())), [each] { bus().appearance = each; });
    QMenu& vision = *view.addMenu(QStringLiteral("Colour Vision"));
    item(vision, QStringLiteral("Normal"), [] { bus().colourVision = std::nullopt; });
    for (const ColourVision each : ColourVision::allCases())
        item(vision, QStringLiteral("Simulate ") + qtext(each.displayLabel()), [each] { bus().colourVision = each; });
    view.addSeparator();
    // The observer below holds plain pointers to this action and the markers action, so the bar
    // has to live as long as the bus may still report a change to it.
    QAction* airGap = item(view, qtext(airGapTitle()), [] { bus().airGapped = !bus().airGapped; });
    // The two titles that follow the bus.
    bus().observe([markers, airGap](const FileRequests::Change& change) {
        if (change.field == FileRequests::Field::siteMarkersVisible) markers->setText(qtext(siteMarkersTitle()));
        if (change.field == FileRequests::Field::airGapped) airGap->setText(qtext(airGapTitle()));
    });

    QMenu& help = *bar.addMenu(QStringLiteral("Help"));
    item(help, QStringLiteral("What You Can Say"), [] { bus().showingHelp = true; });
}

std::string QUIBApp::menuListing(const QMenuBar& bar) {
    std::string out;
    walk(bar.actions(), 0, out);
    return out;
}

// Renders the store figure at two pixels per point, so 1440x900 gives 2880x1800 pixels. The
// structure is looked for in the resource folder first and then relative to the working directory;
// if neither has it, noStructure is thrown.
SnapshotImage QUIBApp::storeFigure(SizeInPoints size, Scheme) {
    std::vector<std::filesystem::path> candidates;
    // An empty folder is left out, as joining to it would only repeat the relative path added
    // next.
    if (const std::filesystem::path folder = resourceFolder(); !folder.empty())
        candidates.push_back(folder / Snapshot::storeShotStructure);
    candidates.emplace_back(Snapshot::storeShotStructure);
    const auto found = std::find_if(candidates.begin(), candidates.end(), [](const std::filesystem::path& path) {
        // With an error code, a path that cannot be examined counts as not found instead of
        // throwing.
        std::error_code error;
        return std::filesystem::is_regular_file(path, error);
    });
    if (found == candidates.end()) throw StoreShotFailure::noStructure();
    const Structure structure = StructureFile::read(*found);
    SceneState scene;
    for (const std::string& line : Snapshot::storeShotScript()) {
        // Parsing and applying share one handler, so a sentence that reads well but cannot be
        // applied also ends the figure, with that line named in the failure.
        try {
            scene.apply(Canon::parse(line), ScriptLocale::enGB, std::nullopt);
        } catch (const std::exception&) {
            throw StoreShotFailure::scriptNoLongerParses(line);
        }
    }
    ImpostorRenderer renderer;
    const SceneGPUState figure = FigureExport::figureScene(scene, structure, renderer.device());
    // renderChrome prints the scale from this radius, so the figure has to be made before the
    // chrome is rendered.
    Snapshot::snapshotRadius = figure.radius;
    // Always on the dark ground: the scheme only changes the chrome around it.
    const Frame frame =
        FigureExport::renderFigure(renderer, figure, int(size.width * 2), int(size.height * 2), {0.04f, 0.04f, 0.045f, 1});
    const FigureImage image = FigureImage::make(frame.colour, frame.width, frame.height, RasterExport::ByteOrder::bgra);
    return SnapshotImage{image.width, image.height, *image.bgra};
}

// Lays out a window at a fixed size, paints it twice and writes the second picture. It returns
// false after any failure to paint or write, with the reason on the error stream, and the callers
// turn that into exit code 1.
bool QUIBApp::renderChrome(const std::string& path, Scheme scheme, SizeInPoints size) {
    const int width = int(size.width), height = int(size.height);
    ShellWindow window;
    window.setMinimumSize(0, 0);
    window.setFixedSize(width, height);
    // Nothing here shows the window, so the polishing, layout and first appearance that showing
    // would bring about are called for by hand.
    window.ensurePolished();
    if (window.layout()) window.layout()->activate();
    window.firstAppearance();
    window.refresh();
    // The image has twice the pixels but a device pixel ratio of 2, so widgets still paint in
    // points and come out sharper rather than smaller. The first call is made for the sake of
    // painting alone and its picture is dropped.
    const auto bitmap = [&] {
        QImage image(width * 2, height * 2, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return image;
        image.setDevicePixelRatio(2);
        image.fill(widgets::colour(window.theme().chromeGround));
        window.render(&image);
        return image;
    };
    (void)bitmap();
    // Work the window scheduled on the main thread runs before the final bitmap.
    QEventLoop loop;
    // The loop runs for 750 milliseconds whether or not the work is done by then; anything slower
    // is absent from the picture.
    QTimer::singleShot(750, &loop, &QEventLoop::quit);
    loop.exec();
    // That work may have changed what the window shows or how large its parts are, so contents and
    // layout are both brought up to date before the second painting.
    window.refresh();
    if (window.layout()) window.layout()->activate();
    const QImage image = bitmap();
    if (image.isNull()) {
        std::cerr << "render failed\n";
        return false;
    }
    RasterExport::FramePixels frame;
    // QImage gives its width in device pixels, so a window 1440 points wide yields 2880 here.
    frame.width = image.width();
    frame.height = image.height();
    frame.colour.resize(std::size_t(frame.width) * std::size_t(frame.height) * 4);
    // Rows are copied one by one through constScanLine, so the code does not depend on how QImage
    // spaces them. The offset is widened before it is multiplied, which keeps it out of int range
    // limits.
    for (int row = 0; row < frame.height; ++row)
        std::copy_n(image.constScanLine(row), std::size_t(frame.width) * 4,
                    frame.colour.begin() + std::ptrdiff_t(row) * frame.width * 4);
    try {
        RasterExport::writePNG(frame, 72, path);
    } catch (const RasterExport::Failure& failure) {
        // These two kinds concern the destination, so the message stops at the path; other kinds
        // are reported as a failure to encode.
        if (failure.kind() == RasterExport::Failure::Kind::noDestination ||
            failure.kind() == RasterExport::Failure::Kind::writeFailed)
            std::cerr << "cannot write " << path << "\n";
        else
            std::cerr << "cannot write " << path << ": the image would not encode\n";
        return false;
    } catch (const FileError&) {
        std::cerr << "cannot write " << path << "\n";
        return false;
    } catch (const std::exception&) {
        std::cerr << "cannot write " << path << ": the image would not encode\n";
        return false;
    }
    std::cout << "wrote " << path << "  " << frame.width << "\u00d7" << frame.height << "  " << schemeName(scheme)
              << "\n";
    // The scale is printed only when both numbers are known. At 5 points per ångström and a radius
    // of 30, the figure is 5 * 2 * 30 = 300 points across.
    if (Snapshot::snapshotPointsPerAngstrom > 0 && Snapshot::snapshotRadius > 0) {
        const double perAngstrom = Snapshot::snapshotPointsPerAngstrom, radius = Snapshot::snapshotRadius;
        std::cout << "scale     " << numbers::fixed(perAngstrom, 2) << " pt/\u00c5 \u00b7 the figure is "
                  << numbers::fixed(perAngstrom * 2 * radius, 0) << " pt across \u00b7 radius "
                  << numbers::fixed(radius, 1) << " \u00c5\n";
    }
    return true;
}

namespace {

// The headless screenshot modes: they end the process here.
void screenshotModes(const std::vector<std::string>& all) {
    // If both flags are given, the store shot wins. Without either flag, or with nothing after it,
    // the function returns and the normal start goes on.
    const std::string flag =
        std::find(all.begin(), all.end(), "--storeshot") != all.end() ? "--storeshot" : "--screenshot";
    const auto at = std::find(all.begin(), all.end(), flag);
    if (at == all.end() || std::next(at) == all.end()) return;
    const std::size_t i = std::size_t(at - all.begin());
    // What follows the flag goes by position: path, scheme, size, as in "--screenshot out.png
    // light 1440x900". A size therefore needs a scheme before it, and any word but "light" in that
    // place means dark.
    const std::string out = all[i + 1];
    Snapshot::isRenderingSnapshot = true;

    // If the option is absent or its file yields no lines, the snapshot script and scene stay as
    // they were.
    if (auto file = LaunchArguments::value(all, "--script")) {
        if (auto lines = Snapshot::scriptLines(*file)) {
            Snapshot::snapshotScript = *lines;
            if (LaunchArguments::environmentHas("QUIB_ARGV_DEBUG"))
                std::cerr << "margin " << lines->size() << " line(s)\n";
            Snapshot::snapshotScene = Snapshot::buildScene(*lines, &Snapshot::snapshotStatements.emplace());
        }
    }
    const QUIBApp::Scheme scheme =
        i + 2 < all.size() && all[i + 2] == "light" ? QUIBApp::Scheme::light : QUIBApp::Scheme::dark;
    bus().appearance = scheme == QUIBApp::Scheme::light ? Theme::Appearance::light : Theme::Appearance::dark;
    SizeInPoints size{Snapshot::defaultWidth, Snapshot::defaultHeight};
    if (i + 3 < all.size()) {
        const auto parsed = parseSize(all[i + 3]);
        // A size that cannot be read ends the run with code 1 instead of falling back to the
        // default, so a typing mistake does not yield a picture of the wrong size.
        if (!parsed) {
            std::cerr << "not a size: '" << all[i + 3]
                      << "'. Give it as WxH in points, e.g. 1440x900, which at scale 2 is the 2880x1800 the App Store "
                         "asks for.\n";
            exitProcess(1);
        }
        size = *parsed;
    }
    if (flag == "--screenshot") exitProcess(QUIBApp::renderChrome(out, scheme, size) ? 0 : 1);

    // The store shot has its own script, which takes the place of one given with --script.
    Snapshot::snapshotScript = Snapshot::storeShotScript();
    // Each sentence read once, for the margin and for the scene.
    std::vector<std::optional<Statement>>& read = Snapshot::snapshotStatements.emplace();
    for (const std::string& line : Snapshot::storeShotScript()) {
        try {
            read.push_back(Canon::parse(line));
        } catch (const std::exception&) {
            // A sentence that does not parse leaves an empty place, so entry k still belongs to
            // script line k. If the second of three fails, the list is statement, nothing,
            // statement.
            read.push_back(std::nullopt);
        }
    }
    try {
        Snapshot::snapshotStructure = StructureFile::read(std::string(Snapshot::storeShotStructure));
    } catch (const std::exception&) {
        // No structure is no reason to stop here: the scene below is skipped, and storeFigure
        // makes its own search, which also covers the resource folder.
        Snapshot::snapshotStructure.reset();
    }
    if (Snapshot::snapshotStructure) {
        JournalledScene scene;
        std::vector<Statement> statements;
        for (const std::optional<Statement>& statement : read) {
            if (!statement) continue;
            statements.push_back(*statement);
            scene.apply(statements.back(), ScriptLocale::enGB, std::nullopt);
        }
        // The opening look is applied after the script's sentences and is given those that parsed,
        // without the empty places.
        Snapshot::applyOpeningLook(*Snapshot::snapshotStructure, statements, scene);
        Snapshot::snapshotScene = scene;
    }
    try {
        // Unlike the steps before it, a failed figure ends the run with code 1. The first handler
        // is for the program's own errors, which carry a description; the second takes the others.
        Snapshot::snapshotFigure = QUIBApp::storeFigure(size, scheme);
    } catch (const Error& error) {
        std::cerr << "could not render the figure for the store shot: " << error.description() << "\n";
        exitProcess(1);
    } catch (const std::exception& error) {
        std::cerr << "could not render the figure for the store shot: " << error.what() << "\n";
        exitProcess(1);
    }
    Snapshot::snapshotUtterance = "hide water";
    exitProcess(QUIBApp::renderChrome(out, scheme, size) ? 0 : 1);
}

} // namespace

// Qt's notes on a headless machine (no runtime folder) are not the user's business.
static void quietHeadlessNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Only messages that begin with this text are dropped. The others go to the error stream, and
    // a fatal one also aborts the process.
    if (message.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    std::cerr << widgets::utf8(message) << "\n";
    if (type == QtFatalMsg) std::abort();
}

int QUIBApp::run(int argc, char** argv) {
    // Help, the version, a window nobody could see and a script run with no
    // display were answered by quib before it started this program.
    CommandLine::choosePlatform();
    // Both this and the platform choice come before the application is constructed: Qt loads its
    // platform plugin in that constructor, and notes printed meanwhile already pass through the
    // handler.
    qInstallMessageHandler(quietHeadlessNotes);
    // Qt keeps a reference to the count for the application's lifetime.
    static int count = argc;
    static QApplication application(count, argv);
    // The main thread is made known and given its clock and scheduler before a window is built, in
    // the screenshot modes as well as in the normal start.
    MainActor::adopt(std::this_thread::get_id());
    MainActor::use(std::make_shared<SystemClock>(), std::make_shared<QtScheduler>());
    QApplication::setFont(widgets::font(13));
    (void)FileRequests::shared();

    // The program name goes in front, as in argv. The screenshot modes need the application for
    // their widgets, so they are tried only now, and before the real window exists.
    std::vector<std::string> all{LaunchArguments::program()};
    all.insert(all.end(), LaunchArguments::current().begin(), LaunchArguments::current().end());
    screenshotModes(all);

    static QMainWindow host;
    host.setWindowTitle(QStringLiteral("QUIB"));
    // setCentralWidget makes the host the owner of the shell window, so nothing here deletes it.
    auto* window = new ShellWindow;
    host.setCentralWidget(window);
    host.setMinimumSize(ShellWindow::minimumWidth, ShellWindow::minimumHeight);
    host.resize(ShellWindow::defaultWidth, ShellWindow::defaultHeight);
    buildMenuBar(*host.menuBar());
    keepMenuShortcuts(*host.menuBar());
    AppDelegate::menuBar = host.menuBar();
    // A file named at launch is handed over at once, while the zero timer holds didFinishLaunching
    // back until the event loop runs, so the delegate has the file first.
    if (auto file = AppDelegate::launchFile(LaunchArguments::current())) AppDelegate::open({*file});
    QTimer::singleShot(0, &host, [] { AppDelegate::didFinishLaunching(); });
    host.show();
    application.exec();
    // The result of exec is not used: leaving the event loop ends the process with code 0.
    exitProcess(0);
}

} // namespace quib
