#pragma once

// The texts and arithmetic of the script, sheet and timeline workspaces, apart from their widgets.

#include <cstdint>
#include <optional>
#include <string>

#include "QUIBData/Analysis/Measurements.hpp"
#include "QUIBStyle/Script/ScriptWorkspace.hpp"
#include "QUIBStyle/Script/Workspace.hpp"

namespace quib {

struct ScriptCardList {
    ScriptCardList() = delete;
    static constexpr const char* emptyText = "No statements yet. Say what the figure should show.";

    // "5 lines · 2 frozen": every card, and those with a freeze binding.
    static std::string headerText(const ScriptWorkspace& workspace);
    // Where a list's move of the card at `source` to before `destination`
    // (both offsets into the list before the move) puts it; none when there
    // is no such card.
    static std::optional<std::int64_t> moveTarget(std::int64_t source, std::int64_t destination, std::int64_t count);
};

struct SheetRows {
    SheetRows() = delete;
    // The value to two decimals, or the number of measured pairs when there is none.
    static std::string valueText(const MeasureResult& result);
    // How it was measured, or the frozen stamp when that is all there is.
    static std::string methodText(const MeasureResult& result);
    static bool isStriped(std::size_t row) { return row % 2 == 0; }
};

struct TimelineStrip {
    TimelineStrip() = delete;
    static std::string countText(std::int64_t frames) { return std::to_string(frames) + " models"; }
    // There is always a button for the first model.
    static std::int64_t buttonCount(std::int64_t frames) { return frames < 1 ? 1 : frames; }
    static std::string modelStatement(std::int64_t model) {
        return "show model " + std::to_string(model) + " as cartoon";
    }
    static constexpr const char* allModelsLabel = "show all models";
    static constexpr const char* allModelsStatement = "show the protein as cartoon";
};

struct WorkspacePlaceholder {
    WorkspacePlaceholder() = delete;
    static std::string title(Workspace workspace);
    // "Timeline — v1.1"
    static std::string text(Workspace workspace) { return title(workspace) + " \u2014 v1.1"; }
};

} // namespace quib
