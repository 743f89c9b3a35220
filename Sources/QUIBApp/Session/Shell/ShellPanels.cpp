// The panels' focus mode and toggles.

#include "QUIBApp/Session/Shell/ShellPanels.hpp"

namespace quib {

void ShellPanels::toggleScript() {
    // Leaving focus comes first because it overwrites both flags: a script hidden before focus
    // mode is hidden again here, then flipped to shown.
    if (focusMode_) leaveFocus();
    showScript_ = !showScript_;
}

void ShellPanels::toggleSequence() {
    if (focusMode_) leaveFocus();
    showSequence_ = !showSequence_;
}

void ShellPanels::toggleFocus() {
    if (focusMode_) return leaveFocus();
    focusRestoreScript_ = showScript_;
    focusRestoreSequence_ = showSequence_;
    focusMode_ = true;
}

void ShellPanels::leaveFocus() {
    focusMode_ = false;
    showScript_ = focusRestoreScript_;
    showSequence_ = focusRestoreSequence_;
}

void ShellPanels::openSequence(bool open) {
    // Must precede the assignment below, since leaving focus writes the saved value over
    // showSequence_.
    if (focusMode_ && open) leaveFocus();
    showSequence_ = open;
}

void ShellPanels::reset() {
    // Held aside because the whole-object assignment overwrites this too.
    const Theme::Appearance appearance = colorScheme;
    *this = ShellPanels{};
    colorScheme = appearance;
}

} // namespace quib
