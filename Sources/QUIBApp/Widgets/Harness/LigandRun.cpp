// The ligand test: the ligand card's depicted atoms clicked and their answers read.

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

// Clicks one depicted atom of the ligand card with synthetic input and reports what came of it.
// driverLigand waits for the card to publish its atom points, chooses a target and hands its
// window position to driverLigandClick, which logs the geometry, warps the pointer there, clicks
// and gathers the answer. That answer is read from shared state in InteractionTest and
// FrameCounter, so the order of clearing, clicking and reading matters. The stages run in later
// callbacks and hold the window through a QPointer, since it may be gone by then. Status 2 ends a
// run that could not measure.
void driverLigandEnd(const HarnessReport& report) {
    for (const std::string& line : report.lines) driverSay(line);
    InteractionTest::finish(report.status);
}

void driverLigandClick(QPointer<QWidget> window, std::string target, QPointF at) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        driverSay("ligand    COULD NOT MEASURE \u2014 no screen");
        return InteractionTest::finish(2);
    }
    // The pointer works in global coordinates, so the window point is mapped here, once. The warp,
    // the click and the verdict all reuse this value, which holds as long as the window stays
    // where it is.
    const QPoint sp = window->mapToGlobal(at.toPoint());
    const QRect frame = window->frameGeometry(), shown = screen->geometry();
    const auto card = InteractionTest::ligandCardFrame;
    driverSay(harnessFormat("ligand    %zu atom(s) placed, clicking %s at (%.0f, %.0f) in the window",
                            InteractionTest::ligandAtomPoints.size(), target.c_str(), at.x(), at.y()));
    driverSay("ligand    " + std::to_string(InteractionTest::ligandPublishes) + " publish(es), card frame " +
              (card ? LigandVerdicts::rectangle(card->x, card->y, card->width, card->height) : std::string("none")));
    driverSay(harnessFormat(
        "ligand    window (%d, %d) %d\u00d7%d, screen (%d, %d) %d\u00d7%d, so screen point (%d, %d)", frame.x(),
        frame.y(), frame.width(), frame.height(), shown.x(), shown.y(), shown.width(), shown.height(), sp.x(), sp.y()));
    // With --expand the card's size is judged before anything is clicked, and a non-zero status
    // from that check ends the run at once.
    if (LaunchArguments::contains("--expand") && card) {
        const HarnessReport panel = LigandVerdicts::openPanel(card->width, card->height);
        for (const std::string& line : panel.lines) driverSay(line);
        if (panel.status != 0) return InteractionTest::finish(panel.status);
    }
    driverActivate(window);
    driverLater(0.4, [window, target, at, sp] {
        if (!window) return InteractionTest::finish(2);
        const QPoint inWindow = at.toPoint();
        const QWidget* hit = window->childAt(inWindow);
        // This hit test is for the log and does not stop the run, even when no child is found. The
        // y printed counts from the bottom edge: in a window 600 high, a point at y 150 is shown
        // as 450.
        driverSay(harnessFormat("ligand    hit test at window (%d, %d) of %d\u00d7%d found ", inWindow.x(),
                                window->height() - inWindow.y(), window->width(), window->height()) +
                  (hit ? std::string(hit->metaObject()->className()) : std::string("nothing")));
        // Cleared so that a pick left from earlier cannot pass for this click's answer. The
        // statement count is read at the same moment, so that before and after enclose the click.
        InteractionTest::lastLigandPick.reset();
        const std::int64_t s0 = FrameCounter::shared().sessionStatements;
        auto verdict = [target, sp, s0] {
            LigandVerdicts::Click click;
            click.target = target;
            click.x = sp.x();
            click.y = sp.y();
            if (const auto& pick = InteractionTest::lastLigandPick) click.pick = {{pick->name, pick->phrases}};
            click.gestures = InteractionTest::ligandGestures;
            click.hits = InteractionTest::ligandHits;
            click.refusal = InteractionTest::lastLigandRefusal;
            click.before = s0;
            click.after = FrameCounter::shared().sessionStatements;
            driverLigandEnd(LigandVerdicts::verdict(click));
        };
        if (!driverWarp(window, sp)) {
            driverSay(harnessFormat("ligand    COULD NOT MEASURE \u2014 the point (%d, %d) lies outside QUIB's window",
                                    sp.x(), sp.y()));
            return InteractionTest::finish(2);
        }
        driverLater(0.15, [window, sp, verdict] {
            DriverGesture click;
            click.points = {sp};
            click.afterPress = 0.1;
            click.afterRelease = 1.2;
            // The verdict serves both callbacks, so the run ends with a report whichever of them
            // is called.
            driverGesture(window, click, verdict, [verdict](QPoint) { verdict(); });
        });
    });
}

void driverLigand() {
    QPointer<QWidget> window = driverMeasuredWindow("ligand");
    if (!window || driverDeclineIfLocked("ligand")) return;
    driverActivate(window);
    driverLater(0.6, [window] {
        // Looks every 0.05 s for up to 20 s. The poll's own result is ignored: the points and the
        // window are tested again, which covers a timeout and a closed window alike.
        driverPoll([] { return !InteractionTest::ligandAtomPoints.empty(); }, driverNow() + 20, 0.05,
                   [window](bool) {
                       const auto& points = InteractionTest::ligandAtomPoints;
                       if (points.empty() || !window) {
                           driverSay(std::string(ligandNoDepiction));
                           return InteractionTest::finish(2);
                       }
                       std::vector<std::string> names;
                       for (const auto& point : points) names.push_back(point.name);
                       // The index is dereferenced directly, so target must find one; the names
                       // are not empty here because of the test above, and they stand in the same
                       // order as the points.
                       const auto& chosen = points[*LigandVerdicts::target(names)];
                       driverLigandClick(window, chosen.name, QPointF(chosen.at.x, chosen.at.y));
                   });
    });
}

} // namespace quib::driver
