/*
 * Words chips, suggestion sources and a pending echo as plain values for the command bar and its
 * echo panel.
 */
#include "QUIBApp/Session/CommandBarModel.hpp"

#include <algorithm>

#include "QUIBCore/Text.hpp"

namespace quib {

std::string CommandBarModel::chipText(const CommandLayer::Chip& chip) {
    return std::string(chip.source.rawValue()) + " · " + chip.detail;
}

std::string CommandBarModel::sourceLabel(const AccessionSuggestion& suggestion) {
    if (suggestion.source == AccessionSuggester::Source::bundled) return "in the app";
    if (suggestion.source == AccessionSuggester::Source::cached) return "downloaded";
    // Any source other than bundled or cached gets this label.
    return "RCSB";
}

EchoPanel EchoPanel::of(const CommandLayer::Echo& echo) {
    EchoPanel panel;
    panel.lines = echo.lines;
    // The problem line and the authored chip stay empty unless the echo carries a value for them.
    if (echo.problem) {
        panel.problemLine = echo.problem->worded();
    }
    if (echo.authoredWith)
        panel.authoredChip =
            CommandBarModel::chipText(CommandLayer::Chip(CommandLayer::Chip::Source::authored, *echo.authoredWith));
    panel.showsRun = echo.isRunnable();
    return panel;
}

} // namespace quib
