// The canvas's pointing and export: clicks and lassos through the live id buffer, the context menu, the site discs and Ramachandran plot, Ctrl+E.

#include <QContextMenuEvent>
#include <QMenu>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBApp/Canvas/CanvasExport.hpp"
#include "QUIBApp/Canvas/CanvasSelection.hpp"
#include "QUIBApp/Canvas/ViewportOverlays.hpp"
#include "QUIBApp/Widgets/Canvas/CanvasSurface.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"

namespace quib {

// Builds the click handler on first use and returns the same one from then on. Its callbacks
// capture this surface, which owns the handler. Changes to measurements and cards are followed by
// changedSession(), while statements leave through madeStatement().
ViewportClicks& CanvasSurface::pointing() {
    if (!pointing_) {
        ViewportClicks::Callbacks calls;
        calls.onStatement = [this](const std::string& statement) { madeStatement(statement); };
        calls.onOpenResidues = [this](const std::vector<std::string>& open) { shell_.setOpenResidues(open); };
        calls.onMeasurePending = [this](const std::optional<std::string>& label) {
            shell_.measurements.pick(label);
            changedSession();
        };
        calls.onRefused = [this](const std::string& note) {
            shell_.cards.note(note);
            changedSession();
        };
        pointing_ = std::make_unique<ViewportClicks>(std::move(calls));
    }
    // Set on every call rather than at construction, so a tool switched in the panel applies from
    // the next pointer event.
    pointing_->tool = shell_.panels.toolMode;
    return *pointing_;
}

// Bundles borrowed pointers for one call: the picks may be null, and so may the structure when
// none is shown. Nothing here is copied, so the result must not outlive the event being handled.
ViewportClicks::Inputs CanvasSurface::pointingInputs(LivePicks* picks) const {
    return {picks, shell_.shown.get(), &shell_.scene.scene().statements};
}

// The one way out for statements made by clicks, site discs, plot points and menu entries.
void CanvasSurface::madeStatement(const std::string& statement) { calls_.onStatement(statement); }

void CanvasSurface::clickedAt(QPointF at, Qt::KeyboardModifiers modifiers) {
    CanvasEngine* engine = CanvasEngine::existing();
    // Held in this scope so that the pointer passed below stays valid through the whole click.
    // Without an engine it stays empty and the handler gets null picks.
    std::optional<EnginePicks> picks;
    if (engine) picks.emplace(*engine);
    // Turns widget points into pixels of the rendered picture, which may be coarser than the
    // screen. At a device pixel ratio of 2 and a resolution scale of 0.5 the factor is 1, so a
    // click at (300, 200) is scaled by 1.
    const double scale = devicePixelRatioF() * (engine ? engine->host().resolutionScale() : 1.0);
    const ClickTracker::Pixel pixel = ClickTracker::backingPixel(at.x(), at.y(), scale);
    // Ctrl adds to the open residues; Shift plays no part in a click.
    pointing().handleViewportClick(pixel.x, pixel.y, (modifiers & Qt::ControlModifier) != 0,
                                   pointingInputs(picks ? &*picks : nullptr));
}

// MARK: the site discs and the Ramachandran plot

bool CanvasSurface::overlayPressed(QPointF at) const {
    // Both tests use the geometry stored by the last paintOverlays(), so what takes the press is
    // what was last drawn. An empty plot rectangle means the panel was not painted.
    if (!ramaPlot_.isEmpty() && ramaPlot_.contains(at)) return true;
    return ViewportSiteOverlay::siteAt(marks_, at.x(), at.y()).has_value();
}

void CanvasSurface::overlayReleased(QPointF at) {
    if (!ramaPlot_.isEmpty() && shell_.shown.structure()) {
        const QPointF local = at - ramaPlot_.topLeft();
        // The plot accepts releases up to one point outside its edge, so local.x() can be as low
        // as -1 here.
        if (ramaPlot_.contains(at) || ramaPlot_.adjusted(-1, -1, 1, 1).contains(at)) {
            if (const auto hit = RamachandranPanel::hit(local.x(), local.y(), ramaPlot_.width(), ramaPoints_))
                if (const auto statement = RamachandranPlot::statement(*hit, *shell_.shown.structure()))
                    madeStatement(*statement);
            // A release on the plot ends here even when it hits no point, so a site disc
            // underneath does not react.
            return;
        }
    }
    sites_.onStatement = [this](const std::string& statement) { madeStatement(statement); };
    (void)sites_.tap(marks_, at.x(), at.y());
}

void CanvasSurface::overlayHovered(std::optional<QPointF> at) {
    // Remembered so that the tooltip and the repaint follow only a change of hovered site, not
    // every pointer move.
    const std::optional<std::int64_t> before = sites_.hovered;
    if (at)
        sites_.hover(marks_, std::pair{at->x(), at->y()});
    else
        sites_.hover(marks_, std::nullopt);
    if (sites_.hovered != before) {
        setToolTip(widgets::qtext(sites_.tooltip()));
        update();
    }
}

// MARK: the context menu

void CanvasSurface::contextMenuEvent(QContextMenuEvent* event) {
    const ViewportMenu model = ViewportMenu::make(shell_.scene.scene().selected, shell_.shown.get());
    QMenu menu(this);
    QAction* heading = menu.addAction(widgets::qtext(model.heading));
    // Disabled, so the heading reads as a title and cannot be chosen.
    heading->setEnabled(false);
    menu.addSeparator();
    const auto add = [this](QMenu& into, const ViewportMenu::Entry& entry) {
        // The action's handler keeps its own copy of the text and does not refer back to the
        // entry.
        const std::string statement = entry.statement;
        into.addAction(widgets::qtext(entry.title), this, [this, statement] { madeStatement(statement); });
    };
    QMenu* show = menu.addMenu(widgets::qtext(model.showTitle));
    for (const ViewportMenu::Entry& entry : model.show) add(*show, entry);
    QMenu* colour = menu.addMenu(widgets::qtext(model.colourTitle));
    for (const ViewportMenu::Entry& entry : model.colour) add(*colour, entry);
    add(menu, model.hide);
    add(menu, model.lookAt);
    menu.addSeparator();
    add(menu, model.selectNothing);
    // Blocks until the menu closes, which is what allows the menu and its model to live on the
    // stack.
    menu.exec(event->globalPos());
    event->accept();
}

// MARK: selection

void CanvasSurface::applySelection() {
    const std::optional<CanvasSelection::Summary> summary =
        CanvasSelection::apply(CanvasEngine::existing(), shell_.scene.scene(), shell_.shown.get());
    // Without a summary the panel texts and the emphasised residues stay as they were.
    if (!summary) return;
    // Compared before the two assignments below; afterwards the texts would always match and
    // nobody would be told.
    const bool differs =
        shell_.panels.selectionName != summary->headline || shell_.panels.selectionDetail != summary->detail;
    shell_.panels.selectionName = summary->headline;
    shell_.panels.selectionDetail = summary->detail;
    // The Ramachandran panel emphasises what the selected text itself names.
    ramaSelected_ = shell_.shown.structure()
                        ? CanvasSelection::selectedResidues(shell_.scene.scene(), *shell_.shown.structure())
                        : std::set<std::int64_t>{};
    // Comes last, so a listener finds the names and the emphasised residues already updated.
    if (differs && onScriptChanged) onScriptChanged();
}

// Keeps the plot's points in step with the shown structure. It is called from painting, so it
// places the points again only when the structure's revision has changed.
void CanvasSurface::refreshRamachandran() {
    if (!shell_.shown.structure()) {
        ramaPoints_.clear();
        // Forgetting the revision makes the next structure get placed whatever its revision is.
        ramaRevision_.reset();
        return;
    }
    if (ramaRevision_ == shell_.shown.revision()) return;
    ramaRevision_ = shell_.shown.revision();
    ramaPoints_ = RamachandranPlot::place(*shell_.shown.structure());
}

// MARK: export

void CanvasSurface::performExport() {
    // Cleared before the early returns, so a request that is gone or belongs to another workspace
    // leaves no wait behind.
    exportAwaitsSize_ = false;
    // Away from the canvas the window answers the request itself.
    if (!shell_.requests.exportRequested.get() || shell_.panels.workspace != Workspace::canvas) return;
    CanvasEngine* engine = CanvasEngine::existing();
    // Export may be the first thing to need the engine, so it is asked for here if none exists
    // yet. The result is still tested for null below.
    if (!engine) engine = CanvasEngine::shared();
    CanvasExport::Inputs inputs;
    inputs.view = &shell_;
    inputs.engine = engine != nullptr;
    if (engine) {
        // An engine made just now has not been sized by any frame yet.
        if (width() > 0 && height() > 0) sizeHost(*engine);
        inputs.drawable = engine->host().drawableSize();
        // Points into the engine's own scene, so it is valid only while the engine keeps that
        // scene.
        if (engine->scene()) inputs.built = &*engine->scene();
    }
    if (const auto path = LaunchArguments::value("--exportto")) inputs.harness = std::filesystem::path(*path);
    // The harness asks as soon as a structure is shown, which can be before the canvas is laid out;
    // a user's request on an unsized canvas is answered at once, in words.
    exportAwaitsSize_ = engine && inputs.harness && (inputs.drawable.width < 1 || inputs.drawable.height < 1);
    // With --exportto and a drawable of 0 by 0 the function stops here and the request is left as
    // it is. The same size without --exportto goes on to perform().
    if (exportAwaitsSize_) return;
    inputs.choose = [this](const CanvasExport::Panel& panel) {
        return widgets::chooseSaveFile(this, panel.message, panel.proposedName, panel.extension);
    };
    inputs.onNote = [this](const std::string& note) { shell_.exportRefused(note); };
    CanvasExport::perform(true, inputs);
    changedSession();
}

} // namespace quib
