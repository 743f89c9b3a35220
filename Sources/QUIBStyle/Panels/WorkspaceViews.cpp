/*
 * Works out short display texts and one list position for the workspace views, from the arguments
 * alone and with nothing kept between calls.
 */
#include "QUIBStyle/Panels/WorkspaceViews.hpp"

#include "QUIBCore/Numbers.hpp"

namespace quib {

std::string ScriptCardList::headerText(const ScriptWorkspace& workspace) {
    const ScriptWorkspace::Header header = workspace.header();
    return numbers::integer(header.lines) + " lines \u00b7 " + numbers::integer(header.frozen) + " frozen";
}

std::optional<std::int64_t> ScriptCardList::moveTarget(std::int64_t source, std::int64_t destination,
                                                       std::int64_t count) {
    if (source < 0 || source >= count) return std::nullopt;
    // Taking the card out shifts later ones up by one: moving 1 to before 4 lands at 3, while
    // moving 4 to before 1 lands at 1.
    return source < destination ? destination - 1 : destination;
}

std::string SheetRows::valueText(const MeasureResult& result) {
    if (!result.value) return numbers::integer(result.count());
    return numbers::fixed(double(*result.value), 2);
}

std::string SheetRows::methodText(const MeasureResult& result) {
    return result.criteria.empty() ? result.frozen : result.criteria;
}

std::string WorkspacePlaceholder::title(Workspace workspace) {
    switch (workspace) {
    case Workspace::canvas: return "Canvas";
    case Workspace::script: return "Script";
    case Workspace::timeline: return "Timeline";
    case Workspace::sheet: return "Sheet";
    }
    // Reached only for a value outside the four cases.
    return "Canvas";
}

} // namespace quib
