#pragma once

// The window's panels and tools: which workspace and tool are up, what shows, and the focus mode.

#include <optional>
#include <string>

#include "QUIBRender/Export/Shell.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"
#include "QUIBStyle/Script/Workspace.hpp"

namespace quib {

// The window's panels: the workspace and tool up, the canvas's selection as
// named, the measured bottom strip and the margin's filter, read and set
// as they stand; and whether the script and sequence panels show, which
// changes only through the toggles and the sequence phrases, so focus mode
// always gives the panels back as they were before it.
class ShellPanels {
public:
    Workspace workspace = Workspace::canvas;
    // The environment's appearance, which the "System" choice follows.
    Theme::Appearance colorScheme = Theme::Appearance::dark;
    Shell::Tool toolMode = Shell::Tool::select;
    std::optional<std::string> selectionDetail;
    std::optional<std::string> selectionName;
    double bottomStrip = 0;
    std::optional<std::string> marginFilter;

    // Each panel as the user left it; focus mode hides both whatever these say.
    bool showScript() const noexcept { return showScript_; }
    bool showSequence() const noexcept { return showSequence_; }
    bool focusMode() const noexcept { return focusMode_; }
    // What leaving focus mode gives back.
    bool restoresScript() const noexcept { return focusRestoreScript_; }
    bool restoresSequence() const noexcept { return focusRestoreSequence_; }

    // A panel toggled: focus mode first gives both back, then that one flips.
    void toggleScript();
    void toggleSequence();
    // Into focus mode, keeping the panels as they are; or out of it, giving them back.
    void toggleFocus();
    void leaveFocus();
    // The sequence panel opened or closed (a sentence, or the search): opening
    // it leaves focus mode; closing it in focus mode stays there.
    void openSequence(bool open);

    // A reset: everything back as at launch, but the environment's appearance.
    void reset();

private:
    bool showScript_ = true;
    bool showSequence_ = true;
    bool focusRestoreScript_ = true;
    bool focusRestoreSequence_ = true;
    bool focusMode_ = false;
};

} // namespace quib
