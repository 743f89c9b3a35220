#pragma once

// The window side of the interaction harness: its checks and instruments driving the real window.

class QPoint;
class QWidget;

namespace quib {

// Installs the runs the harness's launch switches start. Each run is a chain
// of steps on the event loop, so every wait lets the window lay out, paint
// and handle the input sent to it.
struct InteractionDriver {
    InteractionDriver() = delete;
    static void install();
    // Whether a synthetic event may go to a point of the screen: only inside
    // the window's own frame, since the real pointer reaches whatever is there.
    static bool aimable(const QWidget* window, const QPoint& global);
    // Notes the command capsule's and the two entry fields' frames in window coordinates for the checks.
    static void noteEntryFrames(const QWidget* capsule, const QWidget* find, const QWidget* command);
};

} // namespace quib
