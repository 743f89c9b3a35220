/*
 * Collects the facts the bar may speak of into one input and lets OverlayLine::resolve() choose
 * among them. A bare session is read here field by field, while a window's input comes from
 * WindowLayout; both take the same final step. While a snapshot is being rendered, the snapshot's
 * structure can fill in for a session that has none.
 */
#include "QUIBApp/Session/OverlayLineSource.hpp"

#include "QUIBApp/Session/Snapshot.hpp"
#include "QUIBApp/Session/WindowLayout.hpp"
#include "QUIBData/Annotations/DerivedAnnotations.hpp"
#include "QUIBStyle/Panels/ContextBar.hpp"

namespace quib {

OverlayLine::Input overlayInput(const ScriptSession& view) {
    OverlayLine::Input input;
    if (const auto problem = view.cards.liveProblem()) {
        input.problemHead = problem->head;
        input.problem = problem->text;
    }
    input.result = view.cards.liveAnswer();
    if (const auto& selected = WindowLayout::shownScene(view).selected)
        input.selection = OverlayLine::Selected{*selected, "", std::nullopt};
    // The entry depends on a shown name, not on a structure: with a name alone it still carries
    // the site count and the map flag, but no provenance.
    if (const auto name = view.shownName()) {
        const bool snapshot = Snapshot::isRenderingSnapshot;
        // The session's own structure wins; the snapshot's is used when that is absent and a
        // snapshot is being rendered.
        const Structure* structure = view.shown.structure()                    ? &*view.shown.structure()
                                     : snapshot && Snapshot::snapshotStructure ? &*Snapshot::snapshotStructure
                                                                               : nullptr;
        OverlayLine::Loaded loaded;
        loaded.name = *name;
        if (structure) {
            std::optional<std::string> simulating;
            if (const auto vision = view.requests.colourVision.get()) simulating = std::string(vision->rawValue());
            loaded.provenance = ContextBar::provenance(*structure, simulating);
        }
        loaded.siteCount = std::int64_t(view.annotations.derivedSites().size());
        // The sites are worked out afresh only when the session has derived none.
        if (snapshot && view.annotations.derivedSites().empty() && Snapshot::snapshotStructure)
            loaded.siteCount = std::int64_t(DerivedAnnotations::all(*Snapshot::snapshotStructure).size());
        loaded.hasMap = view.map.volume().has_value();
        input.structure = loaded;
    }
    return input;
}

std::optional<OverlayLine::Line> overlayLine(const ScriptSession& session) {
    return OverlayLine::resolve(overlayInput(session));
}

std::optional<OverlayLine::Line> overlayLine(const ShellView& view) {
    return OverlayLine::resolve(WindowLayout::overlayInput(view));
}

} // namespace quib
