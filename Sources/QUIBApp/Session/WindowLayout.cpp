/*
 * Connects the window to the session: it works out what the window shows from session state, and
 * turns canvas events and posted requests into calls on the session. Values flow out through
 * functions that read the view, such as the overlay input and the visibility tests. Measured sizes
 * flow back into the panels, the shared ChromeCover insets and the request bus. Requests arrive
 * one field at a time in answer, which usually empties the field before acting on it and returns
 * whether it did anything. Sentences written for "the protein" are reworded for the loaded
 * structure before they are submitted or drafted.
 */
#include "QUIBApp/Session/WindowLayout.hpp"

#include <ostream>

#include "QUIBApp/Session/OverlayLineSource.hpp"
#include "QUIBApp/Session/Snapshot.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/MeasureDispatch.hpp"
#include "QUIBStyle/Script/MenuCatalogue.hpp"

namespace quib {

// MARK: derived values

const SceneState& WindowLayout::shownScene(const ScriptSession& view) {
    // The snapshot's scene is used only when rendering a snapshot, when this session's script is
    // empty and when a snapshot scene exists; in other cases the session's own scene is shown. The
    // result is a reference into one of the two, so it must not outlive its owner.
    const SceneState& own = view.scene.scene();
    if (Snapshot::isRenderingSnapshot && own.script.empty() && Snapshot::snapshotScene)
        return Snapshot::snapshotScene->scene();
    return own;
}

OverlayLine::Input WindowLayout::overlayInput(const ShellView& view) {
    // The quib:: prefix is needed: inside the class, the plain name finds this member function and
    // hides the free one. The free function fills in what the session knows, and the lines below
    // add what only the window has.
    OverlayLine::Input input = quib::overlayInput(static_cast<const ScriptSession&>(view));
    if (view.panels.toolMode != Shell::Tool::select)
        input.tool = OverlayLine::ArmedTool{std::string(view.panels.toolMode.rawValue()), view.measurements.pending()};
    if (const auto& pointed = view.sequence.pointed())
        input.pointer = OverlayLine::Pointed{pointed->label, pointed->evidence};
    // Panel details are added only to a selection the session has already reported; they never
    // create one. A missing detail becomes an empty string, while a missing name stays empty as an
    // optional.
    if (input.selection) {
        input.selection->detail = view.panels.selectionDetail.value_or("");
        input.selection->resolved = view.panels.selectionName;
    }
    return input;
}

std::optional<SequenceColouring> WindowLayout::scriptColourMode(const ScriptWorkspace& script) {
    const auto& cards = script.cards();
    // Searches from the last card backwards, and the first colour line whose object mentions
    // protein, in any letter case, decides the answer. If that line is not one of the fixed
    // sentences the result is nullopt, even when an earlier card would match, because the later
    // line overrides it.
    for (auto card = cards.rbegin(); card != cards.rend(); ++card) {
        const Statement& statement = card->statement;
        if (statement.verb != Verb::colour || !statement.object) continue;
        if (text::lowercased(statement.object->text()).find("protein") == std::string::npos) continue;
        const std::string said = card->line();
        // The fixed sentences are written as the script writes them, so their text is the match.
        for (const SequenceColouring colouring : SequenceColouring::allCases())
            if (const auto sentence = colouring.structureStatement(); sentence && *sentence == said) return colouring;
        return std::nullopt;
    }
    return std::nullopt;
}

// MARK: what shows

bool WindowLayout::showsMarginColumn(const ShellView& view) {
    return view.panels.workspace == Workspace::canvas && view.panels.showScript() && !view.panels.focusMode();
}

bool WindowLayout::showsBottomStrip(const ShellView& view) { return !view.requests.showingHelp.get(); }

bool WindowLayout::showsRibbonBlock(const ShellView& view) {
    // The ribbon must exist, the canvas must be the workspace, the sequence must be switched on
    // and focus mode must be off. Failing one of these hides the block.
    return view.sequence.ribbon() && view.panels.workspace == Workspace::canvas && view.panels.showSequence() &&
           !view.panels.focusMode();
}

double WindowLayout::ribbonBlockHeight(const std::optional<SequenceWindow>& window, bool snapshot) {
    // With no window the height is that of a whole chain. A snapshot leaves out the header, so its
    // block is shorter by ribbonHeader.
    const double ribbon = !window || window->isWholeChain() ? ribbonWholeChain : ribbonPartOfChain;
    return snapshot ? ribbon : ribbon + ribbonHeader;
}

// MARK: measured sizes

namespace {

void reapplyWindowInsets() {
    if (ChromeCover::changed) ChromeCover::changed();
}

} // namespace

void WindowLayout::bottomStripMeasured(ShellView& view, double height) {
    view.panels.bottomStrip = height;
    // The cover must be set before the insets are reapplied, since the callback takes no arguments
    // and has to find the new height in ChromeCover.
    ChromeCover::bottom = height;
    reapplyWindowInsets();
    view.requests.bottomStripHeight = height;
}

void WindowLayout::marginMeasured(ShellView& view, std::optional<double> width) {
    // An absent width counts as 0. The width is still published in marginWidth below, although the
    // canvas inset stays at zero.
    const double w = width.value_or(0);
    // The margin lays out beside the canvas, so it covers none of it: an
    // inset of its width would frame the figure (and the zoom control) clear
    // of it a second time, off the canvas's centre by half the margin.
    ChromeCover::trailing = 0;
    reapplyWindowInsets();
    view.requests.marginWidth = w;
}

// MARK: workspaces and tools

std::string_view WindowLayout::workspaceName(Workspace workspace) { return workspace.rawValue(); }

std::string WindowLayout::withSubject(std::string sentence, const std::optional<Structure>& structure) {
    if (!structure) return sentence;
    const std::string subject = LoadDefaults::polymerSubject(*structure);
    const std::string word = "the protein";
    // The search resumes after the inserted subject, not at it. Otherwise a subject that itself
    // contains "the protein" would be found again and the loop would never end. In "show the
    // protein" the match is at 5; with the subject "the protein" the next search starts at 5 + 11
    // = 16, the end of the text. The match is case-sensitive.
    for (std::size_t at = sentence.find(word); at != std::string::npos; at = sentence.find(word, at + subject.size()))
        sentence.replace(at, word.size(), subject);
    return sentence;
}

// MARK: the canvas's callbacks

CanvasCallbacks CanvasCallbacks::of(ShellView& view, std::function<void()> changed) {
    // The handlers capture this raw pointer, so the view must outlive the callbacks and stay at
    // the same address. Each handler is wrapped by then, which is built once from changed.
    ShellView* v = &view;
    const auto then = thenChanged(std::move(changed));
    CanvasCallbacks calls;
    calls.onStatement = then([v](const std::string& text) { v->submit(text); });
    calls.onCameraSentence = then([v](const Statement& statement) { v->recordCameraSentence(statement); });
    calls.onRendererNotice = then([v](const std::vector<std::string>& lines) { v->cards.recordNotices(lines); });
    calls.onExportRefused = then([v](const std::string& text) { v->exportRefused(text); });
    calls.onOpenResidues = then([v](const std::vector<std::string>& phrases) { v->setOpenResidues(phrases); });
    calls.onRibbonColours = then([v](std::vector<std::uint8_t> colours) { v->pushRibbonColours(std::move(colours)); });
    calls.onRibbonScale = then([v](std::optional<Ramp> ramp) { v->sequence.takeScale(std::move(ramp)); });
    calls.onCameraReset = then([v] { v->cameraReset(); });
    calls.onResetSession = then([v] { v->resetSession(); });
    calls.onSelection = then([v](std::optional<std::string> name, std::string detail) {
        v->panels.selectionName = std::move(name);
        v->panels.selectionDetail = std::move(detail);
    });
    calls.onMeasurePending = then([v](std::optional<std::string> text) { v->measurements.pick(std::move(text)); });
    calls.onPointed = then([v](std::optional<OverlayLine::Pointed> pointed) { v->sequence.point(std::move(pointed)); });
    return calls;
}

// MARK: requests

void WindowRequests::useTool(ShellView& view, Shell::Tool tool) {
    const std::string subject =
        view.shown.structure() ? LoadDefaults::polymerSubject(*view.shown.structure()) : std::string("the protein");
    // A tool that has a sentence acts at once: the sentence is typed, compiled and run in that
    // order, and the armed tool stays as it was. A tool without one is armed instead and waits for
    // the canvas.
    if (const auto sentence = tool.statement(subject)) {
        view.utterance.type(*sentence);
        view.compile();
        view.run();
        return;
    }
    view.panels.toolMode = tool;
}

void WindowRequests::readLaunchRecipe(FileRequests& requests, const std::vector<std::string>& arguments) {
    if (const auto n = FileRequests::launchIndex("--recipe", arguments)) {
        const std::vector<MenuEntry> tree = MenuCatalogue::recipeTree();
        // The index counts from zero. The sign is tested before the cast, because -1 as a size_t
        // would become a huge number. An index out of range, or an entry that is not a recipe,
        // leaves the request unset.
        if (*n >= 0 && std::size_t(*n) < tree.size() && tree[std::size_t(*n)].kind() == MenuEntry::Kind::recipe)
            requests.recipeRequested = tree[std::size_t(*n)].sentences();
    }
    if (const auto n = FileRequests::launchIndex("--fillin", arguments)) {
        const std::vector<std::string> templates = MenuCatalogue::treeTemplates();
        if (*n >= 0 && std::size_t(*n) < templates.size()) requests.draftRequested = templates[std::size_t(*n)];
    }
}

bool WindowRequests::answer(ShellView& view, const FileRequests::Change& change, const Hooks& hooks) {
    FileRequests& bus = view.requests;
    using F = FileRequests::Field;
    switch (change.field) {
    case F::statementRequested: {
        const auto sentence = bus.statementRequested.get();
        if (!sentence || sentence->empty()) return false;
        // Emptied before submit, so code that looks at the field while the sentence runs finds
        // nothing pending. The sentence was copied above and is unaffected, and an emptied field
        // is turned away by the guard.
        bus.statementRequested = std::nullopt;
        view.submit(WindowLayout::withSubject(*sentence, view.shown.structure()));
        return true;
    }
    case F::recipeRequested: {
        const auto lines = bus.recipeRequested.get();
        if (!lines || lines->empty()) return false;
        bus.recipeRequested = std::nullopt;
        // A line that loads a structure changes the subject of the lines after it.
        for (const std::string& line : *lines) view.submit(WindowLayout::withSubject(line, view.shown.structure()));
        return true;
    }
    case F::draftRequested: {
        const auto draft = bus.draftRequested.get();
        if (!draft || draft->empty()) return false;
        bus.draftRequested = std::nullopt;
        // A draft is only typed into the bar and given focus; unlike a requested statement, it is
        // not submitted.
        view.utterance.type(WindowLayout::withSubject(*draft, view.shown.structure()));
        view.bar.focused = true;
        if (hooks.focusCommandBar) hooks.focusCommandBar();
        if (hooks.err) *hooks.err << "draft     " << text::escapedControls(view.utterance.text()) << "\n" << std::flush;
        return true;
    }
    case F::sequenceColouring: {
        if (!view.shown.structure()) return false;
        const SequenceColouring colouring = bus.sequenceColouring.get();
        const auto sentence = colouring.structureStatement();
        // Compared with what the script already says, so picking the current colouring again does
        // not add a second identical line. A script with no recognised colouring gives nullopt,
        // which equals no colouring, and the sentence is submitted.
        if (!sentence || view.scriptColourMode() == colouring) return false;
        view.submit(std::string(*sentence));
        return true;
    }
    case F::workspaceRequested: {
        const auto wanted = bus.workspaceRequested.get();
        if (!wanted) return false;
        bus.workspaceRequested = std::nullopt;
        // A workspace that cannot be entered leaves the current one in place and explains why in a
        // note. The request still counts as answered, because the note has to be drawn.
        if (Shell::canEnter(*wanted, view.contents()))
            view.panels.workspace = *wanted;
        else
            view.cards.note("There is no " + std::string(WindowLayout::workspaceName(*wanted)) + " yet.");
        return true;
    }
    case F::toolRequested: {
        const auto tool = bus.toolRequested.get();
        if (!tool) return false;
        bus.toolRequested = std::nullopt;
        useTool(view, *tool);
        return true;
    }
    // The session answers these itself; the window only redraws.
    case F::undo:
    case F::redo:
    case F::recoverRequested: return true;
    case F::toggleScript: view.panels.toggleScript(); return true;
    case F::toggleSequence: view.panels.toggleSequence(); return true;
    case F::toggleFocus: view.panels.toggleFocus(); return true;
    case F::exportRequested:
        // On the canvas the request is the canvas's to perform.
        if (!bus.exportRequested.get() || view.panels.workspace == Workspace::canvas) return false;
        bus.exportRequested = false;
        view.cards.note(std::string(exportOutsideCanvas));
        return true;
    // The two zoom factors are reciprocals, 0.6 and about 1.67, so one step in and one step out
    // multiply to 1.
    case F::zoomIn: view.sequence.zoom(0.6); return true;
    case F::zoomOut: view.sequence.zoom(1 / 0.6); return true;
    case F::fitChain: view.sequence.fitChain(); return true;
    case F::focusSearch:
        // The sequence panel is opened before its search is focused. The hook then lets the window
        // move its own focus, if one was supplied.
        view.panels.openSequence(true);
        view.sequence.focusSearch();
        if (hooks.focusSearch) hooks.focusSearch();
        return true;
    case F::toOpen:
        if (const auto url = bus.toOpen.get()) {
            view.open(*url);
            return true;
        }
        return false;
    case F::appearance:
        if (hooks.themeChanged) hooks.themeChanged();
        return true;
    case F::showingHelp:
    case F::showingAbout: return true;
    // Other fields call for no action by the window, so they are reported as unanswered.
    default: return false;
    }
}

} // namespace quib
