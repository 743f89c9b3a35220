#pragma once

// The window side of the interaction harness: its checks and instruments driving the real window.

#include <memory>
#include <string>
#include <vector>

#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Harness/InteractionTest.hpp"

class QPoint;
class QWidget;

namespace quib {

// Installs the runs the harness's launch switches start. Each run is a chain
// of steps on the event loop, so every wait lets the window lay out, paint
// and handle the input sent to it.
struct InteractionDriver {
    InteractionDriver() = delete;
    static void install();
    // With a harness switch among the arguments: the harness's recording,
    // installed for the whole run, with the window side installed too; none
    // without one.
    static std::unique_ptr<InteractionTest::Recording> launched(const std::vector<std::string>& arguments);
    // Whether a synthetic event may go to a point of the screen: only inside
    // the window's own frame, since the real pointer reaches whatever is there.
    static bool aimable(const QWidget* window, const QPoint& global);
    // The canvas's first appearance schedules the runs its switches ask for;
    // its closing cancels those that have not run.
    static void canvasAppeared(const SessionObserver::CanvasReach& reach);
    static void canvasClosing();
};

} // namespace quib
