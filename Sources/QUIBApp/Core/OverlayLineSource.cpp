#include "QUIBApp/Core/OverlayLineSource.hpp"

#include "QUIBStyle/Panels/ContextBar.hpp"

namespace quib {

std::optional<std::pair<std::string, std::string>> liveProblem(const ShellView& view) {
    if (view.problemDismissed) return std::nullopt;
    const std::size_t from = std::size_t(std::max<std::int64_t>(0, view.actBegan));
    for (std::size_t k = view.cards.size(); k > from; --k) {
        const auto& card = view.cards[k - 1];
        using Kind = CommandLayer::Card::Body::Kind;
        const Kind kind = card.body.kind();
        if (kind == Kind::question || kind == Kind::refusal || kind == Kind::error)
            return std::pair{card.title, card.body.text()};
    }
    return std::nullopt;
}

std::optional<OverlayLine::Line> overlayLine(const ShellView& view) {
    OverlayLine::Input input;
    if (auto problem = liveProblem(view)) {
        input.problemHead = problem->first;
        input.problem = problem->second;
    }
    if (view.toolMode != ShellTool::select)
        input.tool = OverlayLine::ArmedTool{std::string(view.toolMode.rawValue()), view.pendingMeasurement};
    if (view.pointed) input.pointer = OverlayLine::Pointed{view.pointed->label, view.pointed->evidence};
    input.result = view.liveAnswer;
    if (const auto& selected = view.scene.scene().selected)
        input.selection = OverlayLine::Selected{*selected, view.selectionDetail.value_or(""), view.selectionName};
    if (view.structureName) {
        OverlayLine::Loaded loaded;
        loaded.name = *view.structureName;
        if (view.structure) {
            std::optional<std::string> simulating;
            if (const auto vision = view.requests.colourVision.get()) simulating = std::string(vision->rawValue());
            loaded.provenance = ContextBar::provenance(*view.structure, simulating);
        }
        loaded.siteCount = std::int64_t(view.derivedSites.size());
        loaded.hasMap = view.volumeMap.has_value();
        input.structure = loaded;
    }
    return OverlayLine::resolve(input);
}

} // namespace quib
