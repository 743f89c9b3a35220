#pragma once

// The window's panels and tools: which workspace and tool are up, what shows, and the focus mode.

#include <optional>
#include <string>

#include "QUIBApp/Core/ShellStandIns.hpp"
#include "QUIBStyle/Script/Workspace.hpp"

namespace quib {

struct ShellPanels {
    Workspace workspace = Workspace::canvas;
    EnvironmentColourScheme colorScheme = EnvironmentColourScheme::dark;
    ShellTool toolMode = ShellTool::select;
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
