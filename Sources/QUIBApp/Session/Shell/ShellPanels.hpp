#pragma once

// The window's panels and tools: which workspace and tool are up, what shows, and the focus mode.

#include <optional>
#include <string>

#include "QUIBRender/Export/Shell.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"
#include "QUIBStyle/Script/Workspace.hpp"

namespace quib {

struct ShellPanels {
    Workspace workspace = Workspace::canvas;
    // The environment's appearance, which the "System" choice follows.
    Theme::Appearance colorScheme = Theme::Appearance::dark;
    Shell::Tool toolMode = Shell::Tool::select;
    std::optional<std::string> selectionDetail;
    std::optional<std::string> selectionName;
    double bottomStrip = 0;
    bool showScript = true;
    bool showSequence = true;
    std::optional<std::string> marginFilter;
    bool focusRestoreScript = true;
    bool focusRestoreSequence = true;
    bool focusMode = false;
};

} // namespace quib
