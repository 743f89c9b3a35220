// The reset test: a turned figure brought back by the title row's reset link.

#include "QUIBApp/Widgets/Harness/DriverKit.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <numbers>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBApp/Canvas/FrameBudget.hpp"
#include "QUIBApp/Harness/HarnessReports.hpp"
#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBApp/Launch/FrameTest.hpp"
#include "QUIBApp/Session/FileRequests.hpp"
#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBApp/Session/ModelMeter.hpp"
#include "QUIBApp/Widgets/Canvas/CanvasSurface.hpp"
#include "QUIBApp/Widgets/Harness/SyntheticInput.hpp"
#include "QUIBRender/Figure/ShownTraced.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"

namespace quib::driver {

// Runs as a chain of timed callbacks: a settling wait, a poll until something is loaded, one click
// on the link, a poll until the structure is gone, then the report. Every branch inside the
// callbacks ends in InteractionTest::finish, so a new branch has to call it as well. Status 2
// marks a run that could not be measured, and other statuses come from the two reports.
void driverReset() {
    // A QPointer turns null when its widget is destroyed, which lets the later callbacks notice a
    // window that closed while they waited.
    QPointer<QWidget> window = driverMeasuredWindow("reset");
    if (!window || driverDeclineIfLocked("reset")) return;
    driverActivate(window);
    driverLater(0.6, [window] {
        const FrameCounter& counter = FrameCounter::shared();
        auto loaded = [&counter] { return counter.sessionHasStructure && counter.sessionStatements >= 1; };
        // The poll's result is ignored on purpose. After at most 20 seconds the counter is read
        // again, and resetBefore decides from it whether there is anything to reset.
        driverPoll(loaded, driverNow() + 20, 0.05, [window](bool) {
            const FrameCounter& counter = FrameCounter::shared();
            const HarnessReport before =
                resetBefore(counter.sessionHasStructure, counter.sessionStatements, counter.sessionCards);
            for (const std::string& line : before.lines) driverSay(line);
            // A nonzero status here ends the run before any click is made.
            if (before.status != 0) return InteractionTest::finish(before.status);
            const auto link = InteractionTest::resetLinkFrame;
            if (!link || link->width <= 0 || link->height <= 0) {
                driverSay("reset     INCONCLUSIVE \u2014 the reset link never reported a frame, so it could not be "
                          "aimed at. This is the harness failing to find the control, not the control failing to "
                          "work.");
                return InteractionTest::finish(2);
            }
            // The waits may have outlived the window, and mapFromGlobal below needs a live one.
            if (!window) return InteractionTest::finish(2);
            // The link reports its frame in global coordinates already.
            const QPoint click(int(std::lround(link->x + link->width / 2)),
                               int(std::lround(link->y + link->height / 2)));
            // Only the log line uses the window's own coordinates; the gesture takes the global
            // point. That point is the link's centre rounded to a whole number, so a link at x 100
            // and 45 wide is clicked at x 123.
            const QPoint inWindow = window->mapFromGlobal(click);
            driverSay(harnessFormat("reset     link %.0f\u00d7%.0f pt at (%d, %d) in the window, clicking (%d, %d) on "
                                    "screen",
                                    link->width, link->height, inWindow.x(), inWindow.y(), click.x(), click.y()));
            DriverGesture press;
            // With a single point the press and the release share one spot, and nothing is
            // dragged.
            press.points = {click};
            press.afterPress = 0.1;
            press.afterRelease = 0;
            driverGesture(
                window, press,
                [] {
                    // The sign of a working reset is the structure going away. Running out the 5
                    // seconds is not handled here: the flag is then still true, and resetReport
                    // receives it as it stands.
                    driverPoll([] { return !FrameCounter::shared().sessionHasStructure; }, driverNow() + 5, 0.05,
                               [](bool) {
                                   // The poll watched only the structure flag, so the atom,
                                   // statement and card counts get another 0.4 seconds before they
                                   // are read.
                                   driverLater(0.4, [] {
                                       const FrameCounter& counter = FrameCounter::shared();
                                       const HarnessReport after =
                                           resetReport(ResetAfter{counter.canvasAtoms, counter.sessionHasStructure,
                                                                  counter.sessionStatements, counter.sessionCards});
                                       for (const std::string& line : after.lines) driverSay(line);
                                       // An unset variable arrives as a null pointer. Without a
                                       // hold the run finishes at once; with one, only the finish
                                       // is delayed, as the report has already been said.
                                       const std::optional<double> hold =
                                           HarnessHold::afterReset(std::getenv("QUIB_RESET_HOLD"));
                                       if (!hold) return InteractionTest::finish(after.status);
                                       // The status is captured by value because the report is a
                                       // local that is gone when the delay ends.
                                       driverLater(*hold, [status = after.status] { InteractionTest::finish(status); });
                                   });
                               });
                },
                [](QPoint p) {
                    driverSay(harnessFormat(
                        "reset     COULD NOT MEASURE \u2014 the point (%d, %d) lies outside QUIB's window", p.x(),
                        p.y()));
                    InteractionTest::finish(2);
                });
        });
    });
}

} // namespace quib::driver
