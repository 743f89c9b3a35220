// The interaction harness's shared steps.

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
#include "QUIBApp/Widgets/Harness/InteractionDriver.hpp"
#include "QUIBApp/Widgets/Harness/SyntheticInput.hpp"
#include "QUIBRender/Figure/ShownTraced.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"

namespace quib::driver {

double driverNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the next step after a pause, on the event loop. A coarse timer may
// fire 5 % early, which makes a 10 s hold 9.5 s.
void driverLater(double seconds, Next next) {
    QTimer::singleShot(std::max(0, int(std::lround(seconds * 1000))), Qt::PreciseTimer, qApp, std::move(next));
}

// Looks every `every` seconds until `done` holds or `deadline` passes; then hands on whether it held.
void driverPoll(std::function<bool()> done, double deadline, double every, std::function<void(bool)> next) {
    if (done()) return next(true);
    if (driverNow() >= deadline) return next(false);
    driverLater(every, [done = std::move(done), deadline, every, next = std::move(next)]() mutable {
        driverPoll(std::move(done), deadline, every, std::move(next));
    });
}

void driverSay(const std::string& line) { std::cout << line << '\n' << std::flush; }

QWidget* driverWindow() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->isWindow()) return top;
    return nullptr;
}

QWidget* driverMeasuredWindow(const std::string& run) {
    QWidget* window = driverWindow();
    if (!window) {
        driverSay(run + std::string(run.size() < 10 ? 10 - run.size() : 1, ' ') +
                  "COULD NOT MEASURE \u2014 no visible window");
        InteractionTest::finish(2);
    }
    return window;
}

// The canvas declares no meta-object of its own, so it is told apart by its C++ type.
CanvasSurface* driverCanvas(QWidget* window) {
    if (!window) return nullptr;
    for (QWidget* child : window->findChildren<QWidget*>())
        if (auto* canvas = dynamic_cast<CanvasSurface*>(child)) return canvas;
    return nullptr;
}

void driverActivate(QWidget* window) {
    window->raise();
    window->activateWindow();
    if (QWindow* handle = window->windowHandle()) handle->requestActivate();
}

DriverStanding driverStanding(QWidget* window) {
    DriverStanding standing;
    if (!window) return standing;
    // Without the server's word, the toolkit's.
    if (!SyntheticInput::available()) {
        standing.active = QGuiApplication::applicationState() == Qt::ApplicationActive;
        standing.key = window->isActiveWindow();
        return standing;
    }
    const QPoint centre = window->mapToGlobal(window->rect().center());
    const bool onTop = SyntheticInput::onTop(window->winId(), centre.x(), centre.y());
    standing.active = SyntheticInput::focused(window->winId());
    standing.key = onTop && !SyntheticInput::pointerHeldElsewhere();
    if (!onTop) standing.frontmost = SyntheticInput::classAt(centre.x(), centre.y());
    return standing;
}

void driverBecameActive(QWidget* window, double limit, std::function<void(DriverStanding)> next) {
    QPointer<QWidget> watched = window;
    driverPoll(
        [watched] {
            const DriverStanding standing = driverStanding(watched);
            return standing.active && standing.key;
        },
        driverNow() + limit, 0.05, [watched, next = std::move(next)](bool) { next(driverStanding(watched)); });
}

void driverAfterActivating(QWidget* window, double settle, Next next) {
    driverBecameActive(window, 10, [settle, next = std::move(next)](DriverStanding) { driverLater(settle, next); });
}

bool driverDeclineIfLocked(const std::string& stage) {
    if (!SyntheticInput::pointerHeldElsewhere()) return false;
    driverSay(HarnessVerdicts::locked(stage));
    InteractionTest::finish(2);
    return true;
}

double driverDisplayRate(QWidget* window) {
    const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen && screen->refreshRate() > 0 ? screen->refreshRate() : 60;
}

// The safe form: a synthetic event moves the real pointer, which on a user's
// desktop reaches whatever lies under it, so no event is sent to a point
// outside QUIB's own window frame.
bool driverInside(QWidget* window, QPoint global) { return InteractionDriver::aimable(window, global); }

void driverGesture(QWidget* window, const DriverGesture& gesture, Next done, std::function<void(QPoint)> refused) {
    for (const QPoint& point : gesture.points)
        if (!driverInside(window, point)) return refused(point);
    if (gesture.points.empty()) return done();
    auto steps = std::make_shared<DriverGesture>(gesture);
    if (steps->shift) SyntheticInput::shift(true);
    if (steps->control) SyntheticInput::control(true);
    SyntheticInput::moveTo(steps->points.front().x(), steps->points.front().y());
    SyntheticInput::button(1, true);
    auto move = std::make_shared<std::function<void(std::size_t)>>();
    *move = [steps, move, done = std::move(done)](std::size_t i) {
        if (i < steps->points.size()) {
            SyntheticInput::moveTo(steps->points[i].x(), steps->points[i].y());
            return driverLater(steps->betweenMoves, [move, i] { (*move)(i + 1); });
        }
        auto release = [steps, done, move] {
            if (steps->beforeRelease) steps->beforeRelease();
            SyntheticInput::button(1, false);
            if (steps->shift) SyntheticInput::shift(false);
            if (steps->control) SyntheticInput::control(false);
            // On a loaded machine the server's events can trail far behind: the
            // pause starts once the toolkit has seen the release.
            driverPoll([] { return !(QGuiApplication::mouseButtons() & Qt::LeftButton); }, driverNow() + 10, 0.01,
                       [steps, done, move](bool) {
                           driverLater(steps->afterRelease, [done, move] {
                               *move = nullptr; // breaks the chain's hold on itself
                               done();
                           });
                       });
        };
        if (steps->hold > 0) return driverLater(steps->hold, release);
        release();
    };
    driverPoll([] { return bool(QGuiApplication::mouseButtons() & Qt::LeftButton); }, driverNow() + 10, 0.01,
               [steps, move](bool) { driverLater(steps->afterPress, [move] { (*move)(1); }); });
}

// The plain turning drag: 72 points to the right in twelve steps.
DriverGesture driverDragFrom(QPoint start) {
    DriverGesture gesture;
    for (int i = 0; i <= 12; ++i) gesture.points.push_back(start + QPoint(6 * i, 0));
    return gesture;
}

QRect driverViewport(CanvasSurface* canvas) {
    return canvas ? QRect(canvas->mapToGlobal(QPoint(0, 0)), canvas->size()) : QRect();
}

double driverAngle(const Camera& a, const Camera& b) {
    const float d = std::clamp(dot(a.forward(), b.forward()), -1.0f, 1.0f);
    return std::acos(double(d)) * 180 / std::numbers::pi;
}

// Waits until two readings of the figure's centre 100 ms apart agree to a
// pixel, or the limit passes: a statement's new framing is drawn by then.
void driverStillFigure(double limit, Next next) {
    auto previous = std::make_shared<std::optional<InteractionTest::Centre>>();
    auto steady = [previous] {
        const auto now = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
        if (!now || now->count < 1) return false;
        const bool still =
            *previous && std::abs((*previous)->x - now->x) < 0.001 && std::abs((*previous)->y - now->y) < 0.001;
        *previous = now;
        return still;
    };
    driverPoll(steady, driverNow() + limit, 0.1, [next = std::move(next)](bool) { next(); });
}

void driverStatement(const std::string& text) { FileRequests::shared().statementRequested = text; }

// Moves the pointer with no button down, when the point lies inside QUIB's window.
bool driverWarp(QWidget* window, QPoint global) {
    if (!driverInside(window, global)) return false;
    return SyntheticInput::moveTo(global.x(), global.y());
}

} // namespace quib::driver
