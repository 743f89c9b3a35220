/*
 * Drives the application's own window with synthetic pointer, button and modifier input, then
 * judges the outcome from the hooks in InteractionTest and the counters in FrameCounter. install()
 * hands over six entry points: the interaction checks and the zoom, reset, ligand, drag and move
 * tests. None of them blocks: each posts an input or a statement, returns to the Qt event loop,
 * and continues through driverLater or driverPoll, so the application can react in between. What a
 * run must remember lives in a shared struct held by the pending closures. The interaction checks
 * run one after another, and the next starts once the current one has called its Judged callback.
 * A run ends in InteractionTest::finish with a status.
 */
#include "QUIBApp/Widgets/InteractionDriver.hpp"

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
#include "QUIBApp/Widgets/CanvasSurface.hpp"
#include "QUIBApp/Widgets/SyntheticInput.hpp"
#include "QUIBRender/Figure/ShownTraced.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"

namespace quib {

namespace {

using Result = HarnessVerdicts::Result;
using Next = std::function<void()>;
using Judged = std::function<void(Result)>;

// Seconds on the steady clock, so a change of the wall clock cannot shorten or stretch a deadline.
// The origin is arbitrary: only differences between two readings mean anything.
double driverNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the next step after a pause, on the event loop.
void driverLater(double seconds, Next next) {
    // The delay is rounded to whole milliseconds, so 0.012 becomes 12, and a negative one becomes
    // 0, which still waits for the next turn of the event loop. With qApp as context, a step still
    // pending when the application object goes away is dropped.
    QTimer::singleShot(std::max(0, int(std::lround(seconds * 1000))), qApp, std::move(next));
}

// Looks every `every` seconds until `done` holds or `deadline` passes; then hands on whether it held.
void driverPoll(std::function<bool()> done, double deadline, double every, std::function<void(bool)> next) {
    // The condition is tested before the deadline, so it is looked at once at least, and a
    // condition that holds on a late look still counts as held. The deadline is a moment on
    // driverNow's clock, not a length of time.
    if (done()) return next(true);
    if (driverNow() >= deadline) return next(false);
    // Each look is a fresh timer event, so a long wait does not deepen the stack. The two
    // functions move from one closure to the next, which is why the lambda has to be mutable.
    driverLater(every, [done = std::move(done), deadline, every, next = std::move(next)]() mutable {
        driverPoll(std::move(done), deadline, every, std::move(next));
    });
}

// The flush puts each line out at once, so what has been said is not left in a buffer if the
// process ends soon after.
void driverSay(const std::string& line) { std::cout << line << '\n' << std::flush; }

// Null when nothing is visible, which the entry points report as a failed or impossible
// measurement. With several visible windows the first in Qt's list is taken.
QWidget* driverWindow() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->isWindow()) return top;
    return nullptr;
}

// The canvas declares no meta-object of its own, so it is told apart by its C++ type.
CanvasSurface* driverCanvas(QWidget* window) {
    if (!window) return nullptr;
    // findChildren searches the whole tree below the window, so the canvas may sit at any depth.
    // The first match wins.
    for (QWidget* child : window->findChildren<QWidget*>())
        if (auto* canvas = dynamic_cast<CanvasSurface*>(child)) return canvas;
    return nullptr;
}

// Activation is a request to the window system and takes effect some time later. That is why the
// callers wait 0.3 to 0.6 seconds after this before they send any input.
void driverActivate(QWidget* window) {
    window->raise();
    window->activateWindow();
    // A widget has no window handle until its native window exists.
    if (QWindow* handle = window->windowHandle()) handle->requestActivate();
}

// Falls back to 60 when there is no screen or its rate is not positive. The result is therefore
// above zero, and driverDragReport can divide 1000 by it to get milliseconds per refresh.
double driverDisplayRate(QWidget* window) {
    const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen && screen->refreshRate() > 0 ? screen->refreshRate() : 60;
}

// The safe form: a synthetic event moves the real pointer, which on a user's
// desktop reaches whatever lies under it, so no event is sent to a point
// outside QUIB's own window frame.
bool driverInside(QWidget* window, QPoint global) { return InteractionDriver::aimable(window, global); }

// A left-button gesture through the X server: press at the first point,
// moves to the others, release at the last. Every point is checked first.
struct DriverGesture {
    // Global screen coordinates. The first point takes the press and the last one the release, so
    // a list of one point is a plain click.
    std::vector<QPoint> points;
    // Seconds. The pause after the release counts from the moment the toolkit has seen the button
    // come up, not from when the event was posted.
    double afterPress = 0.06, betweenMoves = 0.025, afterRelease = 0.3;
    // The modifier keys go down before the press and come up after the release, so both button
    // events carry them.
    bool shift = false, control = false;
    // With the button still down after the last move: a pause, then a look.
    double hold = 0;
    // Runs after the hold, while the button is still down. The lasso uses it to count its path
    // points before the release can end the path.
    Next beforeRelease;
};

// Returns before the gesture is over: later steps run from timers. If a point lies outside the
// window, refused gets the first such point, no event has been sent and done is not called.
// Otherwise done runs after the release and its pause.
void driverGesture(QWidget* window, const DriverGesture& gesture, Next done, std::function<void(QPoint)> refused) {
    for (const QPoint& point : gesture.points)
        if (!driverInside(window, point)) return refused(point);
    // An empty gesture is finished at once, and front() below needs at least one point.
    if (gesture.points.empty()) return done();
    // The caller's gesture is usually a local that is gone when the first timer fires, so the
    // steps work on a shared copy.
    auto steps = std::make_shared<DriverGesture>(gesture);
    // Pressed before the button, so that the press itself already arrives as a shifted or Control
    // click.
    if (steps->shift) SyntheticInput::shift(true);
    if (steps->control) SyntheticInput::control(true);
    SyntheticInput::moveTo(steps->points.front().x(), steps->points.front().y());
    SyntheticInput::button(1, true);
    // The step function has to call itself from later timers, so it lives on the heap and holds a
    // pointer to itself. That cycle keeps it alive between steps and has to be cut at the end.
    auto move = std::make_shared<std::function<void(std::size_t)>>();
    *move = [steps, move, done = std::move(done)](std::size_t i) {
        // Counting starts at 1, since point 0 took the press. For a click of one point the test
        // fails at once and control goes straight to the release.
        if (i < steps->points.size()) {
            SyntheticInput::moveTo(steps->points[i].x(), steps->points[i].y());
            return driverLater(steps->betweenMoves, [move, i] { (*move)(i + 1); });
        }
        // Kept as a closure because it runs either at once or after the hold.
        auto release = [steps, done, move] {
            // The order matters: the hook sees the gesture while it is in progress, then the
            // button comes up, and the modifiers go last so that the release still counts as
            // modified.
            if (steps->beforeRelease) steps->beforeRelease();
            SyntheticInput::button(1, false);
            if (steps->shift) SyntheticInput::shift(false);
            if (steps->control) SyntheticInput::control(false);
            // On a loaded machine the server's events can trail far behind: the
            // pause starts once the toolkit has seen the release.
            driverPoll([] { return !(QGuiApplication::mouseButtons() & Qt::LeftButton); }, driverNow() + 10, 0.01,
                       [steps, done, move](bool) {
                           // Reached whether the release was seen or the ten seconds ran out, so a
                           // lost event delays the run but does not stall it.
                           driverLater(steps->afterRelease, [done, move] {
                               *move = nullptr; // breaks the chain's hold on itself
                               // This closure has its own copy of done, which therefore survives
                               // the clearing of the chain.
                               done();
                           });
                       });
        };
        // The button stays down for this time, so the application can catch up with the moves
        // before the hook looks.
        if (steps->hold > 0) return driverLater(steps->hold, release);
        release();
    };
    // Moves start once the toolkit reports the button as down; without that wait, a slow machine
    // could see them bunched up with the press. After ten seconds they start regardless.
    driverPoll([] { return bool(QGuiApplication::mouseButtons() & Qt::LeftButton); }, driverNow() + 10, 0.01,
               [steps, move](bool) { driverLater(steps->afterPress, [move] { (*move)(1); }); });
}

// The plain turning drag: 72 points to the right in twelve steps.
DriverGesture driverDragFrom(QPoint start) {
    DriverGesture gesture;
    // Thirteen points at offsets 0, 6, 12 up to 72. The first is the press, so twelve moves
    // follow, and at the default 25 ms apart they take about 0.3 seconds.
    for (int i = 0; i <= 12; ++i) gesture.points.push_back(start + QPoint(6 * i, 0));
    return gesture;
}

// The canvas in global logical points, so multiply by the device pixel ratio to reach drawable
// pixels. Without a canvas the rectangle is empty, so callers test for one first.
QRect driverViewport(CanvasSurface* canvas) {
    return canvas ? QRect(canvas->mapToGlobal(QPoint(0, 0)), canvas->size()) : QRect();
}

// Degrees between the two viewing directions. A roll about the line of sight leaves the direction
// as it was and reads as no turn.
double driverAngle(const Camera& a, const Camera& b) {
    // Rounding can push the product of two equal unit vectors a hair above 1, where acos gives
    // NaN; the clamp prevents that.
    const float d = std::clamp(dot(a.forward(), b.forward()), -1.0f, 1.0f);
    return std::acos(double(d)) * 180 / std::numbers::pi;
}

// Waits until two readings of the figure's centre 100 ms apart agree to a
// pixel, or the limit passes: a statement's new framing is drawn by then.
void driverStillFigure(double limit, Next next) {
    // Empty until the first reading, so at least two looks 0.1 seconds apart are needed before the
    // figure can count as still.
    auto previous = std::make_shared<std::optional<InteractionTest::Centre>>();
    auto steady = [previous] {
        const auto now = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
        // A look that finds no figure cannot succeed and leaves the earlier reading in place.
        if (!now || now->count < 1) return false;
        // The centre is a fraction of the picture, so 0.001 is one pixel on a canvas 1000 pixels
        // wide.
        const bool still =
            *previous && std::abs((*previous)->x - now->x) < 0.001 && std::abs((*previous)->y - now->y) < 0.001;
        *previous = now;
        return still;
    };
    // The answer is dropped: next runs at the limit too, even if the figure is still moving or
    // absent. Callers that need the centre must read it again and handle its absence.
    driverPoll(steady, driverNow() + limit, 0.1, [next = std::move(next)](bool) { next(); });
}

// Leaves the text as a request and returns. Its effect comes later, so callers wait or poll before
// they read what it changed.
void driverStatement(const std::string& text) { FileRequests::shared().statementRequested = text; }

// MARK: the checks

struct DriverRun {
    // A run lasts for many turns of the event loop, in which Qt may destroy a widget. These
    // pointers then turn null, and driverRunChecks tests the window before each check.
    QPointer<QWidget> window;
    QPointer<CanvasSurface> canvas;
    // Asked again for every reading, because each call gives the camera as it is at that moment.
    InteractionTest::CameraSource camera;
    // Both lookups take drawable pixels relative to the canvas, not logical points; the probes
    // multiply by the device pixel ratio before asking.
    InteractionTest::AtomAt atomAt;
    InteractionTest::ResidueAt residueAt;
    // In the order of the checks. driverRunChecks relies on index 0 being the result it has
    // already printed.
    std::vector<Result> results;
};

using Check = std::function<void(DriverRun&, Judged)>;

// The step every check that aims at the canvas starts with: its name, the
// viewport it needs, and its verdict for an aim outside QUIB's window.
struct DriverAim {
    std::string name;
    Judged judged;
    // The handler takes copies of the name and the callback, so it can be called long after this
    // object has gone out of scope.
    std::function<void(QPoint)> refused() const {
        return [judged = judged, name = name](QPoint p) { judged(HarnessVerdicts::outsideWindow(name, p.x(), p.y())); };
    }
};

// None, the check judged failed with `missing`, when the window shows no canvas.
std::optional<DriverAim> driverAim(const DriverRun& run, std::string name, const Judged& judged,
                                   const char* missing = "no viewport") {
    // The verdict has already been given when this returns none, so the caller must simply return.
    // Judging a second time would start the next check twice.
    if (!run.canvas) {
        judged({name, false, missing});
        return std::nullopt;
    }
    return DriverAim{std::move(name), judged};
}

// Switches the model meter on and waits up to two seconds for its drawn level to reach 1. The
// verdict gets the level reached and the number of draws since the start.
void modelMeterLights(DriverRun&, Judged judged) {
    const std::int64_t start = InteractionTest::modelMeterDraws;
    // A meter that has never been drawn is reported with no reading at all, and the wait is
    // skipped.
    if (start < 1) return judged(HarnessVerdicts::modelMeter(std::nullopt, 0));
    // Cleared first, or a level left from an earlier use would satisfy the poll on its first look.
    InteractionTest::modelMeterDrawn = 0;
    ModelMeter::shared().began();
    driverPoll([] { return InteractionTest::modelMeterDrawn >= 1.0; }, driverNow() + 2, 0.05,
               [judged, start](bool) {
                   // The reading is taken while the meter is still on. ended() then closes what
                   // began() opened, on the timeout path as well.
                   const Result result = HarnessVerdicts::modelMeter(InteractionTest::modelMeterDrawn,
                                                                     InteractionTest::modelMeterDraws - start);
                   ModelMeter::shared().ended();
                   judged(result);
               });
}

// Compares where the canvas widget really is with the frame the overlays were laid out in, both in
// window coordinates. They must share centre and size to within half a point.
void oneViewportRectangle(DriverRun& run, Judged judged) {
    const std::string name = "one rectangle for the viewport";
    if (!run.canvas) return judged({name, false, "no canvas view in the window"});
    const QPoint origin = run.canvas->mapTo(run.window, QPoint(0, 0));
    const QRectF m(origin, QSizeF(run.canvas->size()));
    const std::optional<InteractionTest::Rect> reported = InteractionTest::overlayFrame;
    // A frame of zero size is treated like one that was never reported, so the result is
    // inconclusive and does not blame the layout.
    if (!reported || (reported->width == 0 && reported->height == 0))
        return judged({name, false,
                       "INCONCLUSIVE: the viewport never reported its frame, so there is nothing to compare the GL "
                       "surface against. This says nothing about the app."});
    const QRectF o(reported->x, reported->y, reported->width, reported->height);
    // Positive when the canvas lies to the right of, or below, the overlays' frame. An overlay
    // frame 10 points narrower with the same left edge gives dx = 5.
    const double dx = m.center().x() - o.center().x(), dy = m.center().y() - o.center().y();
    if (std::abs(dx) < 0.5 && std::abs(dy) < 0.5 && std::abs(m.width() - o.width()) < 0.5 &&
        std::abs(m.height() - o.height()) < 0.5)
        return judged(
            {name, true, harnessFormat("both say %.0fx%.0f at (%.0f, %.0f)", m.width(), m.height(), m.x(), m.y())});
    judged({name, false,
            harnessFormat("TWO RECTANGLES: the GPU draws into %.0fx%.0f at (%.0f, %.0f) and the overlays are laid out "
                          "in %.0fx%.0f at (%.0f, %.0f). Every overlay is displaced by (%.0f, %.0f) and the figure is "
                          "centred (%.0f, %.0f) from the middle of what the user sees.",
                          m.width(), m.height(), m.x(), m.y(), o.width(), o.height(), o.x(), o.y(), dx, dy, dx, dy)});
}

// A pure hit test: no event is sent. It asks Qt which child lies at the middle of the window and
// expects that to be the canvas itself.
void centreTakesTheClick(DriverRun& run, Judged judged) {
    const std::string name = "the canvas centre takes the click";
    QWidget* hit = run.window->childAt(run.window->rect().center());
    if (!hit) return judged({name, false, "nothing hit-tested at all"});
    // The canvas has no meta-object of its own, so className() would give the name of a base
    // class; the cast supplies the right one.
    const std::string type = dynamic_cast<CanvasSurface*>(hit) ? "CanvasSurface" : hit->metaObject()->className();
    // Drops any namespace: from "a::Panel" the part after the last colon, "Panel", remains, and a
    // name without a colon is kept whole.
    const std::string shortType = type.substr(type.rfind(':') == std::string::npos ? 0 : type.rfind(':') + 1);
    // Compared by identity, so another widget of the same type over the canvas would not pass.
    if (hit == run.canvas.data()) return judged({name, true, "the viewport receives it (" + shortType + ")"});
    judged({name, false,
            "A PIECE OF CHROME IS OVER THE MOLECULE: the click at the centre of the canvas lands on " + shortType +
                ", not the GL view."});
}

// Makes the same drag twice from the same point and compares the two turns. It means something
// only while no earlier check has dragged the canvas, so its place before the other drags in
// driverChecks matters.
void firstDragDoesNotLurch(DriverRun& run, Judged judged) {
    const auto aim = driverAim(run, "the first drag turns as far as the second", judged);
    if (!aim) return;
    const std::string& name = aim->name;
    const QPoint start = driverViewport(run.canvas).center();
    const Camera c0 = run.camera();
    const auto refused = aim->refused();
    // run may be captured by reference although the closures outlive this call: the judged
    // callback they also hold owns the shared pointer that keeps the run alive.
    driverGesture(
        run.window, driverDragFrom(start),
        [&run, judged, name, start, c0, refused] {
            // The camera between the two drags ends the first turn and begins the second.
            const Camera c1 = run.camera();
            driverGesture(
                run.window, driverDragFrom(start),
                [&run, judged, name, c0, c1] {
                    const Camera c2 = run.camera();
                    const double first = driverAngle(c0, c1), second = driverAngle(c1, c2);
                    // A second drag of 0.01 degrees or less gives nothing to compare with, so the
                    // check calls itself inconclusive.
                    if (second <= 0.01)
                        return judged({name, false,
                                       "INCONCLUSIVE: the second drag turned nothing, so there is no reference "
                                       "to compare the first against."});
                    // The first turn may be up to twice the second. With a second turn of 5
                    // degrees, a first of 8 passes and one of 11 fails.
                    if (first <= 2 * second)
                        return judged(
                            {name, true,
                             harnessFormat("two identical drags turned %.1f\u00b0 and %.1f\u00b0", first, second)});
                    judged({name, false,
                            harnessFormat(
                                "THE FIRST DRAG LURCHED: %.1f\u00b0 against the second's %.1f\u00b0 for the same "
                                "gesture. The camera is snapping from a baseline that was captured before the "
                                "structure was framed.",
                                first, second)});
                },
                refused);
        },
        refused);
}

void dragRotatesTheCamera(DriverRun& run, Judged judged) {
    const DriverAim aim{"drag rotates the camera", judged};
    const std::string& name = aim.name;
    // Aims at the middle of the window, so this check runs without asking for a canvas.
    const QPoint start = run.window->mapToGlobal(run.window->rect().center());
    const auto refused = aim.refused();
    driverGesture(
        run.window, driverDragFrom(start),
        [&run, judged, name, start, refused] {
            // Read after the first drag, so the verdict rests on the second alone and a lurch at
            // the start plays no part.
            const Vec3 e1 = run.camera().eye();
            driverGesture(
                run.window, driverDragFrom(start),
                [&run, judged, name, e1] {
                    const Vec3 e2 = run.camera().eye();
                    // Exact comparison on purpose: the question is whether the eye moved at all,
                    // so the smallest change passes.
                    if (e1.x != e2.x || e1.y != e2.y || e1.z != e2.z)
                        return judged(
                            {name, true,
                             harnessFormat("the second drag moved the eye (%.1f, %.1f, %.1f) \u2192 (%.1f, %.1f, %.1f)",
                                           e1.x, e1.y, e1.z, e2.x, e2.y, e2.z)});
                    // Tells a drag that was delivered and ignored from one that never arrived. The
                    // counter is not cleared here, so arrivals from earlier gestures count as
                    // well.
                    if (InteractionTest::dragArrivals != 0)
                        return judged({name, false,
                                       "THE CAMERA DID NOT MOVE \u2014 a second drag across the middle of the "
                                       "canvas did nothing. Something above the viewport is taking the "
                                       "mouse-down."});
                    judged({name, false,
                            "INCONCLUSIVE: the gesture handler was never called (0 arrivals), so these synthetic "
                            "events are not reaching the canvas. This says nothing about the app."});
                },
                refused);
        },
        refused);
}

// Asks for a framing, waits for the picture to stand still, and compares the centre of the atom
// pixels with the middle of the area the chrome leaves free.
void figureIsCentred(DriverRun& run, Judged judged) {
    const auto aim = driverAim(run, "the figure is centred on the visible canvas", judged);
    if (!aim) return;
    const std::string& name = aim->name;
    driverStatement("look at atoms");
    // The pause comes before the test for stillness. Without it, the old picture, not yet moved by
    // the statement, could already pass as still.
    driverLater(0.9, [&run, judged, name] {
        driverStillFigure(6, [&run, judged, name] {
            const auto q = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
            if (!q)
                return judged({name, false,
                               "INCONCLUSIVE: the live buffer holds no atoms, so there is no figure to find. "
                               "This says nothing about the framing."});
            const double w = run.canvas->width(), h = run.canvas->height();
            // The hook gives fractions of the drawable; the visible canvas is the view less the chrome.
            const double qx = q->x * w, qy = q->y * h;
            // On a canvas 1000 points wide with 200 covered on the right, the visible middle is at
            // 400, not 500.
            const double vx = (w - ChromeInsets::trailing) * 0.5, vy = (h - ChromeInsets::bottom) * 0.5;
            // Five percent of the width, used for both axes: 50 points on a canvas 1000 points
            // wide.
            const double tolerance = 0.05 * w;
            if (std::abs(qx - vx) <= tolerance && std::abs(qy - vy) <= tolerance)
                return judged(
                    {name, true,
                     harnessFormat("the picture's %lld atom pixels centre on (%.0f, %.0f); the visible canvas "
                                   "centres on (%.0f, %.0f)",
                                   static_cast<long long>(q->count), qx, qy, vx, vy)});
            judged(
                {name, false,
                 harnessFormat("OFF CENTRE BY (%.0f, %.0f) minus (%.0f, %.0f): the chrome hides %.0f pt on the right "
                               "and %.0f at the bottom, and the figure is framed about the whole viewport instead of "
                               "what is left",
                               qx, qy, vx, vy, ChromeInsets::trailing, ChromeInsets::bottom)});
        });
    });
}

// Judges the pan from the centre before it and a fresh reading now. Centres are fractions, so the
// differences are multiplied by the canvas size to get points.
void panJudged(DriverRun& run, Judged judged, const std::string& name, InteractionTest::Centre before) {
    // No figure at all after the pan is a failure in itself, since there is no distance to
    // measure.
    const auto after = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
    if (!after) return judged({name, false, "the pan emptied the viewport entirely"});
    const double w = run.canvas->width(), h = run.canvas->height();
    const double dx = std::abs(after->x - before.x) * w, dy = std::abs(after->y - before.y) * h;
    // For a drag of 60 points the picture may move more than 24 and less than 150 across, and less
    // than 60 down. The wide band lets the projection and the shape of the figure play their part
    // and still catches a wrong unit.
    if (dx > 24 && dx < 150 && dy < 60)
        return judged({name, true, harnessFormat("a %.0f pt shift-drag moved the picture %.0f px", 60.0, dx)});
    judged({name, false,
            harnessFormat("A %.0f pt SHIFT-DRAG MOVED THE PICTURE %.0f px across and %.0f px down (from "
                          "%.0f,%.0f to %.0f,%.0f over %lld and %lld atom pixels). `Camera.pan` takes "
                          "fractions of the view's half-height, not points.",
                          60.0, dx, dy, before.x * w, before.y * h, after->x * w, after->y * h,
                          static_cast<long long>(before.count), static_cast<long long>(after->count))});
}

void panMovesAsFarAsThePointer(DriverRun& run, Judged judged) {
    const auto aim = driverAim(run, "a pan moves the picture as far as the pointer", judged);
    if (!aim) return;
    const std::string& name = aim->name;
    const auto refused = aim->refused();
    // Brings the figure back to a known framing first, so that a pan of 60 points is unlikely to
    // push part of it out of the picture.
    driverStatement("look at atoms");
    driverLater(0.9, [&run, judged, name, refused] {
        driverStillFigure(6, [&run, judged, name, refused] {
            // The starting centre must come from a still picture, or the motion of the reframing
            // would be counted as pan.
            const auto before = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
            if (!before) return judged({name, false, "INCONCLUSIVE: nothing is drawn to pan"});
            const QPoint mid = driverViewport(run.canvas).center();
            DriverGesture pan;
            // Runs from 30 points left of the middle to 30 right of it in steps of 5, which makes
            // the 60 points that panJudged expects.
            for (int k = 0; k <= 12; ++k) pan.points.push_back(mid + QPoint(-30 + 5 * k, 0));
            pan.afterRelease = 0.5;
            pan.shift = true;
            driverGesture(
                run.window, pan,
                [&run, judged, name, before] {
                    // The picture moves when a frame is drawn after the gesture, which a loaded machine delays.
                    const double width = run.canvas->width();
                    // Uses the lower bound of panJudged, 24 points, so the wait ends as soon as
                    // the pan could pass. The verdict is then drawn from its own reading, whether
                    // or not the wait succeeded.
                    auto moved = [before, width] {
                        const auto c = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
                        return c && std::abs(c->x - before->x) * width > 24;
                    };
                    driverPoll(moved, driverNow() + 5, 0.05,
                               [&run, judged, name, before](bool) { panJudged(run, judged, name, *before); });
                },
                refused);
        });
    });
}

// Zooms out through the hook, runs a statement that has nothing to do with the camera, and expects
// the distance to stay. Three distances are kept: before the zoom, after it, and after the
// statement.
void zoomSurvivesTheNextStatement(DriverRun& run, Judged judged) {
    const std::string name = "a zoom survives the next statement";
    if (!InteractionTest::zoomBy) return judged({name, false, "INCONCLUSIVE: the canvas installed no zoom"});
    const float d0 = run.camera().distance;
    InteractionTest::zoomBy(2);
    driverLater(0.5, [&run, judged, name, d0] {
        const float d1 = run.camera().distance;
        driverStatement("select nothing");
        driverLater(0.8, [&run, judged, name, d0, d1] {
            const float d2 = run.camera().distance;
            // Puts the distance back before judging, so both outcomes leave the later checks the
            // same view. With d0 = 40 and d2 = 80 the factor is 0.5. The floor of 0.001 avoids a
            // division by zero.
            InteractionTest::zoomBy(d0 / std::max(d2, 0.001f));
            // Allows a change of under 2 percent: less than 1.6 at a distance of 80.
            if (std::abs(d2 - d1) / std::max(d1, 0.001f) < 0.02f)
                return judged({name, true, harnessFormat("the camera stayed at %.2f \u00c5 through a statement", d1)});
            judged({name, false,
                    harnessFormat("THE STATEMENT RESET THE CAMERA: %.2f \u00c5 before it and %.2f \u00c5 after, so the "
                                  "author's zoom is discarded by the next line they type",
                                  d1, d2)});
        });
    });
}

// Sends four wheel notches over the middle of the canvas and expects the camera distance to change
// by more than 2 percent, in either direction.
void theWheelZooms(DriverRun& run, Judged judged) {
    const auto aim = driverAim(run, "the scroll wheel zooms", judged);
    if (!aim) return;
    const std::string& name = aim->name;
    const auto refused = aim->refused();
    const QPoint mid = driverViewport(run.canvas).center();
    // The wheel goes to whatever lies under the pointer, so the target is checked before the
    // pointer is moved there.
    if (!driverInside(run.window, mid)) return refused(mid);
    const float d0 = run.camera().distance;
    SyntheticInput::moveTo(mid.x(), mid.y());
    auto notch = std::make_shared<std::function<void(int)>>();
    *notch = [&run, judged, name, refused, d0, notch, mid](int left) {
        if (left > 0) {
            // The pointer must still be over the window for the notch to go.
            const auto at = SyntheticInput::pointer();
            // The person at the machine may have moved the mouse between two notches, so the real
            // position is asked for each time. If it cannot be read, the refusal names the
            // intended point.
            if (!at || !driverInside(run.window, QPoint(at->first, at->second)))
                return refused(at ? QPoint(at->first, at->second) : mid);
            // X delivers the wheel as button clicks: a press and release of button 5 is one notch.
            SyntheticInput::button(5, true);
            SyntheticInput::button(5, false);
            return driverLater(0.08, [notch, left] { (*notch)(left - 1); });
        }
        // The notches reach the camera as the toolkit handles them, which a loaded machine delays.
        auto zoomed = [&run, d0] { return std::abs(run.camera().distance - d0) / std::max(d0, 0.001f) > 0.02f; };
        // The poll's answer is ignored and the distance read afresh, so the message shows the
        // value the verdict rests on.
        driverPoll(zoomed, driverNow() + 5, 0.05, [&run, judged, name, d0, notch](bool) {
            *notch = nullptr;
            const float d1 = run.camera().distance;
            if (std::abs(d1 - d0) / std::max(d0, 0.001f) > 0.02f)
                return judged({name, true, harnessFormat("four notches moved the camera from %.2f to %.2f", d0, d1)});
            judged({name, false,
                    harnessFormat("THE WHEEL DOES NOTHING: four notches over the viewport left the distance at %.2f. "
                                  "A mouse has no pinch, so this is the only way to zoom on a machine without a "
                                  "trackpad.",
                                  d1)});
        });
    };
    // Gives the pointer time to arrive over the canvas before the first notch is sent.
    driverLater(0.15, [notch] { (*notch)(4); });
}

void zoomKeepsTheFigure(DriverRun&, Judged judged) {
    const std::string name = "zooming does not empty the canvas";
    // A missing hook is treated like a missing figure.
    auto centre = [] { return InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt; };
    if (!centre() || !InteractionTest::zoomBy) return judged({name, false, "INCONCLUSIVE: nothing is drawn to zoom"});
    struct Step {
        float factor;
        const char* label;
    };
    // The factors cancel in pairs, 2.5 × 0.4 = 1 and 0.3 × 1/0.3 = 1, so the zoom ends where it
    // began. The list is static because the steps use it from timers after this function has
    // returned.
    static const std::vector<Step> steps{
        {2.5f, "2.5\u00d7 out"}, {0.4f, "back"}, {0.3f, "0.3\u00d7 in"}, {1 / 0.3f, "back"}};
    auto blank = std::make_shared<std::vector<std::string>>();
    auto step = std::make_shared<std::function<void(std::size_t)>>();
    *step = [judged, name, blank, step, centre](std::size_t i) {
        // Reached after the last step. The labels gathered on the way name every zoom level at
        // which the figure was missing.
        if (i == steps.size()) {
            if (blank->empty()) return judged({name, true, "the figure survives 2.5\u00d7 out and 0.3\u00d7 in"});
            std::string joined;
            for (const std::string& label : *blank) joined += (joined.empty() ? "" : ", ") + label;
            return judged({name, false,
                           "THE CANVAS WENT BLANK at " + joined +
                               " \u2014 `zoom` moves the camera and leaves the clip planes where `frame` "
                               "put them"});
        }
        InteractionTest::zoomBy(steps[i].factor);
        // The picture needs time to be redrawn at the new distance before its atom pixels are
        // counted.
        driverLater(0.4, [step, blank, centre, i] {
            const auto c = centre();
            // No answer and an answer of zero pixels both count as an empty canvas.
            if (!c || c->count == 0) blank->push_back(steps[i].label);
            (*step)(i + 1);
        });
    };
    (*step)(0);
}

// Checks that the command capsule lies between the left edge of the window and the start of the
// trailing chrome. Its frame comes from noteEntryFrames, in window coordinates.
void commandBarFits(DriverRun& run, Judged judged) {
    const std::string name = "the command bar fits inside the window";
    const auto k = InteractionTest::commandCapsule;
    if (!k || (k->width == 0 && k->height == 0))
        return judged({name, false,
                       "INCONCLUSIVE: the command capsule never reported its geometry, so there is nothing "
                       "to check."});
    const double canvas = run.window->width() - ChromeInsets::trailing;
    // Adds what sticks out on the left to what sticks out on the right. In a canvas 900 wide, a
    // capsule at x = -10 with width 920 is clipped by 10 + 10 = 20.
    const double overflow = (k->x <= 0 ? -k->x : 0) + (k->x + k->width - canvas >= 0 ? k->x + k->width - canvas : 0);
    if (overflow < 0.5)
        return judged(
            {name, true,
             harnessFormat("%.0f pt wide at x %.0f, inside a canvas %.0f pt across", k->width, k->x, canvas)});
    judged({name, false,
            harnessFormat("CLIPPED BY %.0f pt: the capsule is %.0f pt wide from x %.0f, in a canvas %.0f pt across, so "
                          "its ends are cut off and the text inside them with it",
                          overflow, k->width, k->x, canvas)});
}

void twoEntryBoxes(DriverRun&, Judged judged) {
    const std::string name = "the two entry boxes are two boxes";
    // A frame of zero size counts as not reported.
    auto reported = [](const std::optional<InteractionTest::Rect>& r) {
        return r && (r->width != 0 || r->height != 0);
    };
    auto agree = [reported] {
        const auto f = InteractionTest::findField, g = InteractionTest::commandField;
        return reported(f) && reported(g) && std::abs(f->height - g->height) <= 1;
    };
    const double started = driverNow();
    driverPoll(agree, started + 1.5, 0.1, [judged, name, reported, started](bool agreed) {
        const auto f = InteractionTest::findField, g = InteractionTest::commandField;
        const auto k = InteractionTest::commandCapsule;
        if (!reported(f) || !reported(g))
            return judged({name, false,
                           "INCONCLUSIVE: the strip's fields did not report their geometry, so there is "
                           "nothing to compare."});
        std::vector<std::string> problems;
        const QRectF fr(f->x, f->y, f->width, f->height), gr(g->x, g->y, g->width, g->height);
        // Fields that merely share an edge do not intersect and pass.
        if (fr.intersects(gr))
            problems.push_back(harnessFormat("they overlap: find at %.0f\u2026%.0f, command at %.0f\u2026%.0f",
                                             fr.left(), fr.right(), gr.left(), gr.right()));
        if (std::abs(fr.height() - gr.height()) > 1)
            problems.push_back(harnessFormat("different heights, %.0f and %.0f, still unequal after 1.5 s of settling",
                                             fr.height(), gr.height()));
        // The capsule is grown by 2 points on every side to forgive rounding. If the capsule did
        // not report itself, this test is left out and the other two still count.
        if (reported(k) && !QRectF(k->x, k->y, k->width, k->height).adjusted(-2, -2, 2, 2).contains(fr))
            problems.push_back("the find box is outside the capsule");
        if (problems.empty())
            return judged(
                {name, true,
                 harnessFormat("find %.0f\u00d7%.0f at x %.0f, command %.0f\u00d7%.0f at x %.0f, agreed after "
                               "%.1f s%s",
                               fr.width(), fr.height(), fr.x(), gr.width(), gr.height(), gr.x(),
                               std::round((driverNow() - started) * 10) / 10,
                               agreed ? "" : " (they never agreed; the readings above are the last taken)")});
        std::string joined;
        for (const std::string& p : problems) joined += (joined.empty() ? "" : "; ") + p;
        judged({name, false, joined});
    });
}

// Flips the appearance request, waits for the ground of the traced picture to change brightness,
// and puts the old request back. No input is sent, so the repaint has to come from the switch
// alone.
void canvasFollowsTheAppearance(DriverRun&, Judged judged) {
    const std::string name = "the canvas follows the appearance switch";
    FileRequests& requests = FileRequests::shared();
    const std::optional<Theme::Appearance> was = requests.appearance.get();
    auto corner = [] { return InteractionTest::canvasCorner ? InteractionTest::canvasCorner() : std::nullopt; };
    const auto before = corner();
    if (!before)
        return judged({name, false,
                       "INCONCLUSIVE: the traced frame has no ground pixel anywhere in it \u2014 either "
                       "nothing has been traced yet, or the figure fills the canvas edge to edge"});
    // An explicit light turns dark; a dark setting, or none at all, turns light.
    requests.appearance =
        (was && *was == Theme::Appearance::light) ? Theme::Appearance::dark : Theme::Appearance::light;
    // The Rec. 709 luma weights. They add up to 1, so with channels from 0 to 1 black gives 0 and
    // white gives 1, and the threshold of 0.2 is a fifth of the whole range.
    auto luma = [](const std::array<double, 3>& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; };
    // The new ground shows once a frame is traced again, which a loaded machine delays.
    auto repainted = [corner, before, luma] {
        const auto now = corner();
        return now && std::abs(luma(*now) - luma(*before)) > 0.2;
    };
    driverPoll(repainted, driverNow() + 10, 0.1, [judged, name, was, before, corner](bool) {
        // Read before the old appearance is restored, since the restoring starts another repaint.
        const auto after = corner();
        // Comes before any verdict, so the user's setting returns whether the check passes or
        // fails.
        FileRequests::shared().appearance = was;
        if (!after) return judged({name, false, "the settled image went away when the appearance changed"});
        auto luma = [](const std::array<double, 3>& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; };
        const double a = luma(*before), b = luma(*after);
        if (std::abs(b - a) > 0.2)
            return judged(
                {name, true,
                 harnessFormat("the ground went from %.2f to %.2f in luma with no click to prompt it", a, b)});
        judged({name, false,
                harnessFormat("THE CANVAS DID NOT REPAINT: the ground was %.2f in luma and is %.2f, so the appearance "
                              "changed and the picture did not",
                              a, b)});
    });
}

// Whether the drawable pixel and four around it, 5 pixels off, are all atoms.
bool driverCovered(DriverRun& run, int x, int y) {
    // Without a lookup nothing counts as covered, so a search that uses this finds no target.
    if (!run.atomAt) return false;
    // The margin keeps the aim away from the edge of an atom, where rounding between points and
    // pixels could make the pointer miss.
    for (auto [dx, dy] : {std::pair{0, 0}, {-5, 0}, {5, 0}, {0, -5}, {0, 5}})
        if (!run.atomAt(x + dx, y + dy)) return false;
    return true;
}

// A probe that hit: its point in the window and its drawable pixel.
using DriverProbe = std::pair<QPoint, std::pair<int, int>>;

// The first probe on rings about (cx, cy), in viewport points, whose drawable
// pixel passes `hit`: the centre, then 24 probes 15° apart every 12 pt out to
// the viewport's diagonal, skipping those outside the viewport.
std::optional<DriverProbe> driverRingProbe(DriverRun& run, const QRect& viewport, double cx, double cy,
                                           const std::function<bool(int, int)>& hit) {
    // Points times this ratio give drawable pixels, which is what the lookups expect.
    const double scale = run.canvas->devicePixelRatioF();
    // The diagonal is as far as two points of the viewport can lie apart, so the rings reach every
    // corner from any centre within it.
    const double reach = std::hypot(viewport.width(), viewport.height());
    for (double r = 0; r <= reach; r += 12)
        for (int k = 0; k < (r == 0 ? 1 : 24); ++k) {
            const double a = k * 15 * std::numbers::pi / 180;
            const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
            if (x < 0 || y < 0 || x >= viewport.width() || y >= viewport.height()) continue;
            // Truncated to whole pixels. At a ratio of 2 the viewport point 100.6 gives drawable
            // pixel 201, while the pointer is sent to point 100.
            const int px = int(scale * x), py = int(scale * y);
            // viewport.topLeft() is global, so the point returned is global too and can be passed
            // on to SyntheticInput as it is.
            if (hit(px, py)) return DriverProbe{viewport.topLeft() + QPoint(int(x), int(y)), {px, py}};
        }
    return std::nullopt;
}

// The first covered point on rings about the viewport's middle.
std::optional<DriverProbe> driverCoveredNearMiddle(DriverRun& run, const QRect& viewport) {
    // Aims at a spot with atoms all round it, so the pointer is well inside the figure.
    return driverRingProbe(run, viewport, viewport.width() / 2.0, viewport.height() / 2.0,
                           [&run](int x, int y) { return driverCovered(run, x, y); });
}

// Clicks an atom, takes the camera, and runs two statements that change how large the visible
// structure is. A view refitted to the new extent would show in the distance or the target, and
// both have to stay as they were.
void statementDoesNotMoveTheCamera(DriverRun& run, Judged judged) {
    const auto aim = driverAim(run, "a statement does not move the camera", judged);
    if (!aim) return;
    const std::string& name = aim->name;
    const auto centre = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
    if (!centre || centre->count < 1)
        return judged({name, false, "INCONCLUSIVE: no atom pixels, so there is no figure to click on."});
    const QRect viewport = driverViewport(run.canvas);
    // Starts at the centre of the atom pixels and works outwards, because that centre itself may
    // fall in a gap of the figure.
    const auto probe =
        driverRingProbe(run, viewport, centre->x * viewport.width(), centre->y * viewport.height(),
                        [&run](int x, int y) { return run.atomAt && run.atomAt(x, y); });
    const std::optional<QPoint> target = probe ? std::optional(probe->first) : std::nullopt;
    if (!target)
        return judged(
            {name, false, "INCONCLUSIVE: found no atom pixel to click within 240 pt of the figure's centre."});
    DriverGesture click;
    click.points = {*target};
    click.afterPress = 0.05;
    click.afterRelease = 0.6;
    driverGesture(
        run.window, click,
        [&run, judged, name] {
            // Taken after the click, so any movement the click caused is not blamed on the
            // statements.
            const Camera before = run.camera();
            const auto extentBefore = InteractionTest::fittedExtent;
            driverStatement("hide the protein");
            driverLater(1, [&run, judged, name, before, extentBefore] {
                driverStatement("show residues 1 to 10 as sticks");
                driverLater(1.5, [&run, judged, name, before, extentBefore] {
                    const auto extentAfter = InteractionTest::fittedExtent;
                    // The proof needs an extent that really changed by more than 0.5: otherwise a
                    // refit would give the same view as none, and the check reports itself
                    // inconclusive.
                    if (!extentBefore || !extentAfter || std::abs((*extentAfter)[3] - (*extentBefore)[3]) <= 0.5f)
                        return judged(
                            {name, false,
                             "INCONCLUSIVE: the statements left the extent at " +
                                 (extentAfter ? harnessFormat("%.1f", (*extentAfter)[3]) : std::string("nil")) +
                                 " \u00c5, so a refit would have been a no-op and this proves nothing about "
                                 "whether one happened."});
                    const Camera after = run.camera();
                    const Vec3 moved{after.target.x - before.target.x, after.target.y - before.target.y,
                                     after.target.z - before.target.z};
                    const float travel = std::sqrt(dot(moved, moved));
                    // The distance may differ by a thousandth of itself, 0.05 at a distance of 50,
                    // and the target by 0.001. That leaves room for rounding and none for a refit.
                    if (std::abs(after.distance - before.distance) / std::max(before.distance, 0.001f) <= 0.001f &&
                        travel <= 0.001f)
                        return judged(
                            {name, true,
                             harnessFormat("distance held at %.2f while the extent it would have been fitted to "
                                           "moved %.1f to %.1f \u00c5",
                                           after.distance, (*extentBefore)[3], (*extentAfter)[3])});
                    judged({name, false,
                            harnessFormat(
                                "a statement refitted the view: distance %.2f to %.2f, target moved %.2f \u00c5. "
                                "Only a load should do that.",
                                before.distance, after.distance, travel)});
                });
            });
        },
        aim->refused());
}

// Clicks the first chip of the splash and expects a load statement and a structure. It needs an
// empty session, so it belongs to the list that runs when nothing is loaded.
void splashDoorOpensAStructure(DriverRun& run, Judged judged) {
    const std::string name = "a door on the splash opens a structure";
    if (!InteractionTest::residueOfAtom.empty())
        return judged({name, false,
                       harnessFormat("INCONCLUSIVE: %zu atoms are already loaded, so the splash is not on screen",
                                     InteractionTest::residueOfAtom.size())});
    // In window coordinates, since the click maps its middle through the window. A rectangle of
    // zeros means that the splash never reported the chip.
    const InteractionTest::Rect k = InteractionTest::splashFirstChip;
    if (k.x == 0 && k.y == 0 && k.width == 0 && k.height == 0)
        return judged({name, false, "INCONCLUSIVE: the splash did not report a chip, so there is nothing to click"});
    // Remembers how many statements there were, so that only those written after the click are
    // judged.
    const std::size_t before = InteractionTest::statements.size();
    DriverGesture click;
    click.points = {run.window->mapToGlobal(QPoint(int(k.x + k.width / 2), int(k.y + k.height / 2)))};
    click.afterPress = 0.05;
    click.afterRelease = 0.2;
    driverGesture(
        run.window, click,
        [judged, name, before] {
            const double clicked = driverNow();
            auto written = [before] {
                const auto& all = InteractionTest::statements;
                // The bound guards against a list that has become shorter than it was at the
                // click.
                return std::vector<std::string>(all.begin() + std::ptrdiff_t(std::min(before, all.size())), all.end());
            };
            // A load takes its time on a loaded machine; a click that wrote no load is judged after 1.2 s.
            auto settled = [written, clicked] {
                // Atoms present end the wait at once. A load statement without atoms keeps it
                // going, up to 20 seconds, and no load statement ends it 1.2 seconds after the
                // click.
                if (!InteractionTest::residueOfAtom.empty()) return true;
                const auto lines = written();
                const bool load = std::any_of(lines.begin(), lines.end(),
                                              [](const std::string& line) { return line.starts_with("load "); });
                return !load && driverNow() - clicked >= 1.2;
            };
            driverPoll(settled, clicked + 20, 0.1, [judged, written](bool) {
                const Result result = ClickJudgements::splashDoor(written(), !InteractionTest::residueOfAtom.empty());
                // The next check reads the figure the load frames.
                if (result.passed) return driverStillFigure(10, [judged, result] { judged(result); });
                judged(result);
            });
        },
        DriverAim{name, judged}.refused());
}

// Clicks the middle of up to four cells of the sequence row, one after another, and expects each
// to select the residue that belongs to it. Misses are collected, so one verdict covers all the
// cells tried.
void aSequenceCellSelectsItsResidue(DriverRun& run, Judged judged) {
    const std::string name = "a sequence cell selects its own residue";
    const auto row = InteractionTest::sequenceRow;
    const SequenceWindow::ClosedRange shown = InteractionTest::sequenceShown;
    if (!row || (row->width == 0 && row->height == 0) || shown.count() < 2)
        return judged({name, false,
                       "INCONCLUSIVE: no sequence row reported its geometry, so there was nothing to click. This "
                       "says nothing about the app."});
    const ClickJudgements::Row r{row->x, row->y, row->width, row->height, shown.lower, shown.upper};
    auto columns = std::make_shared<std::vector<std::int64_t>>();
    // Columns count from 0, and those outside the part of the sequence now on screen are left out.
    for (std::int64_t j : {10, 30, 50, 70})
        if (shown.lower <= j && j <= shown.upper) columns->push_back(j);
    auto problems = std::make_shared<std::vector<std::string>>();
    auto cell = std::make_shared<std::function<void(std::size_t)>>();
    *cell = [&run, judged, name, r, columns, problems, cell](std::size_t i) {
        if (i == columns->size()) {
            // Breaking the chain destroys this closure, so what it holds is taken out first.
            const Judged done = judged;
            // Computed before the chain is cleared, because r and problems belong to the closure
            // that clearing destroys.
            const Result result = ClickJudgements::sequenceCells(r, *problems);
            *cell = nullptr;
            return done(result);
        }
        const std::int64_t j = (*columns)[i];
        const double n = double(r.upper - r.lower + 1);
        // The middle of cell j. With columns 0 to 99 shown in a row 1000 points wide starting at
        // 0, column 10 is clicked at 10.5 × 1000 / 100 = 105.
        const double x = r.x + (double(j - r.lower) + 0.5) * r.width / n;
        const QPoint at = run.window->mapToGlobal(QPoint(int(x), int(r.y + r.height / 2)));
        // Emptied before each click, so the last selection found afterwards must come from this
        // one.
        InteractionTest::statements.clear();
        DriverGesture click;
        click.points = {at};
        click.afterPress = 0.08;
        click.afterRelease = 0.35;
        driverGesture(
            run.window, click,
            [cell, problems, i, j, x] {
                // The selection it writes can trail the release on a loaded machine.
                auto selected = [] { return ClickJudgements::lastSelection(InteractionTest::statements).has_value(); };
                driverPoll(selected, driverNow() + 3, 0.05, [cell, problems, i, j, x](bool) {
                    const auto last = ClickJudgements::lastSelection(InteractionTest::statements);
                    // Column j is expected to select residue j + 1, since columns count from 0 and
                    // residues from 1.
                    if (!ClickJudgements::selects(last, j + 1)) {
                        // What the row itself noted about the click. It goes into the message
                        // only, to show whether the aim or the row's arithmetic was off.
                        const auto click = InteractionTest::lastRowClick.value_or(InteractionTest::RowClick{});
                        const SequenceWindow::ClosedRange then = InteractionTest::lastShown;
                        problems->push_back(
                            harnessFormat("cell %lld (posted x %.0f, row said x %.0f / %.0f \u2192 column %lld of "
                                          "%lld, window %lld..%lld) \u2192 ",
                                          static_cast<long long>(j + 1), x, click.x, click.width,
                                          static_cast<long long>(click.column), static_cast<long long>(click.columns),
                                          static_cast<long long>(then.lower), static_cast<long long>(then.upper)) +
                            last.value_or("nothing"));
                    }
                    (*cell)(i + 1);
                });
            },
            [outside = DriverAim{name, judged}.refused(), cell](QPoint p) {
                *cell = nullptr;
                // outside belongs to this handler and not to the chain, so it can still be called
                // after the chain is cleared.
                outside(p);
            });
    };
    (*cell)(0);
}

// Selects residues named by the application itself and then asks the renderer's side how many
// atoms are marked. At least one marked atom ends the wait.
void aSelectionReachesTheRenderer(DriverRun&, Judged judged) {
    const std::string name = "a selection reaches the renderer";
    InteractionTest::statements.clear();
    const std::string residues = InteractionTest::someResidues;
    if (residues.empty())
        return judged({name, false,
                       "INCONCLUSIVE: the app named no residues of the loaded structure to select, so nothing was "
                       "asked and nothing is known"});
    driverStatement("select " + residues);
    // Without the hook the count is 0, so the wait runs to its limit and the verdict sees no
    // atoms.
    auto marked = [] { return InteractionTest::selectedAtoms ? InteractionTest::selectedAtoms() : std::int64_t(0); };
    // The scene rebuild that carries the selection can trail the statement on a loaded machine.
    driverLater(0.8, [judged, residues, marked] {
        driverPoll([marked] { return marked() >= 1; }, driverNow() + 8, 0.1,
                   [judged, residues, marked](bool) { judged(ClickJudgements::selection(residues, marked())); });
    });
}

// Moves the pointer with no button down, when the point lies inside QUIB's window.
bool driverWarp(QWidget* window, QPoint global) {
    // False means the pointer was not moved: either the point lies outside the window or moveTo
    // itself reported failure.
    if (!driverInside(window, global)) return false;
    return SyntheticInput::moveTo(global.x(), global.y());
}

std::string driverPixel(std::optional<std::pair<int, int>> pixel) {
    return pixel ? harnessFormat("(%d, %d)", pixel->first, pixel->second) : std::string("nothing");
}

// Turns the fractions of the centre into whole units of the size passed in, here the viewport in
// points.
std::string driverDescribe(const std::optional<InteractionTest::Centre>& centre, double width, double height) {
    if (!centre) return "no atom pixels";
    return harnessFormat("%lld atom pixels centred on (%d, %d)", static_cast<long long>(centre->count),
                         int(centre->x * width), int(centre->y * height));
}

// Tests hovering in two halves, with no button pressed. First the pointer rests on a sequence
// cell, which must name its residue; then on the figure, which must show a preview. A failure in
// the first half is noted and the second still runs, so the verdict can report both.
void pointingNamesWhatIsUnderIt(DriverRun& run, Judged judged) {
    const auto aim = driverAim(run, "pointing at a residue names it", judged);
    if (!aim) return;
    const std::string& name = aim->name;
    const auto refused = aim->refused();
    const QRect viewport = driverViewport(run.canvas);
    // Where the pointer was before the check, so that it can be put back at the end.
    const auto home = SyntheticInput::pointer();
    auto problems = std::make_shared<std::vector<std::string>>();
    auto rowLabel = std::make_shared<std::string>();
    auto rowTime = std::make_shared<double>(0);
    // Then the figure: its halo preview under the pointer.
    auto figureNow = [&run, judged, name, refused, viewport, home, problems, rowLabel,
                      rowTime](const std::optional<DriverProbe>& found) {
        // Old previews are cleared before the pointer moves, so a preview seen afterwards is an
        // answer to this move.
        InteractionTest::haloAtoms = 0;
        InteractionTest::haloPreview.reset();
        const auto covered = [&run](int x, int y) { return driverCovered(run, x, y); };
        const std::optional<QPoint> target = found ? std::optional(found->first) : std::nullopt;
        const std::pair<int, int> pixel = found ? found->second : std::pair{0, 0};
        if (!target)
            return judged({name, false,
                           "INCONCLUSIVE: nothing is drawn anywhere near the middle of the viewport, so there was "
                           "nothing to point at. This says nothing about hover."});
        // Asks again straight after the search. The answer and the centre taken on the next line
        // serve the failure message: they show whether the picture changed between aiming and
        // pointing.
        const bool stillCovered = covered(pixel.first, pixel.second);
        const auto centreAtChoice = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
        if (!driverWarp(run.window, *target)) return refused(*target);
        const double started = driverNow();
        driverPoll(
            [] { return InteractionTest::haloPreview.has_value(); }, started + 2.0, 0.1,
            [&run, judged, name, viewport, home, problems, rowLabel, rowTime, pixel, stillCovered, centreAtChoice,
             started](bool) {
                const double haloTime = std::round((driverNow() - started) * 10) / 10;
                // The lines below gather what the hover path saw and what the picture holds now,
                // so that a failure shows whether the pointer, the dwell or the lookup went wrong.
                if (!InteractionTest::haloPreview) {
                    const auto last = InteractionTest::pointerLastPixel;
                    const std::string answer =
                        !last ? "unknown" : (run.atomAt && run.atomAt(last->first, last->second) ? "yes" : "no");
                    const auto size = InteractionTest::idBufferSize ? InteractionTest::idBufferSize() : std::nullopt;
                    const double w = viewport.width(), h = viewport.height();
                    const auto now = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
                    problems->push_back(
                        harnessFormat("pointing at the middle of the figure previewed nothing (the dwell "
                                      "fired %lld times and found an atom %lld times; the halo shows %lld "
                                      "atoms, which is the selection, not the pointer. Aimed at drawable "
                                      "pixel (%d, %d), which the frame says has an atom on it; the dwell was "
                                      "given ",
                                      static_cast<long long>(InteractionTest::pointerRests),
                                      static_cast<long long>(InteractionTest::pointerFoundAtoms),
                                      static_cast<long long>(InteractionTest::haloAtoms), pixel.first, pixel.second) +
                        driverPixel(last) + "; the handler said " + InteractionTest::pointerWhyNot.value_or("nothing") +
                        "; asked again now, that pixel has an atom: " + answer + "; the id buffer is " +
                        (size ? harnessFormat("%dx%d", size->first, size->second) : std::string("absent")) +
                        " and holds " + driverDescribe(now, w, h) + ", against " +
                        driverDescribe(centreAtChoice, w, h) +
                        " when the target was chosen; the aim was still covered a line after the search: " +
                        (stillCovered ? "yes" : "no") + ")");
                }
                // The pointer goes home only if home lies inside the window: the rule against
                // pointing elsewhere holds for this move as well.
                if (home && driverInside(run.window, QPoint(home->first, home->second)))
                    SyntheticInput::moveTo(home->first, home->second);
                if (!problems->empty()) {
                    std::string joined;
                    for (const std::string& p : *problems) joined += (joined.empty() ? "" : "; ") + p;
                    return judged({name, false, joined});
                }
                // With no problem noted, a preview must have arrived, so haloPreview holds a value
                // here.
                judged({name, true,
                        harnessFormat("the row named `%s` in %.1f s with no button down, and pointing at the "
                                      "figure previewed `%s` on %lld atoms in %.1f s (the patience is 2.0 s "
                                      "each)",
                                      rowLabel->c_str(), *rowTime, InteractionTest::haloPreview->c_str(),
                                      static_cast<long long>(InteractionTest::haloAtoms), haloTime)});
            });
    };
    // On a loaded machine the figure the last statement asked for can still be
    // on its way: give it a few seconds to be drawn before pointing at it.
    auto figure = [&run, viewport, figureNow] {
        // The poll hands on just whether it succeeded, so the probe it found travels in this
        // shared slot.
        auto found = std::make_shared<std::optional<DriverProbe>>();
        driverPoll(
            [&run, viewport, found] {
                *found = driverCoveredNearMiddle(run, viewport);
                return found->has_value();
            },
            driverNow() + 5, 0.2, [figureNow, found](bool) { figureNow(*found); });
    };
    const auto row = InteractionTest::sequenceRow;
    const SequenceWindow::ClosedRange shown = InteractionTest::sequenceShown;
    // Without a row the first half fails, but the figure is still tried.
    if (!row || (row->width == 0 && row->height == 0) || shown.count() <= 1) {
        problems->push_back("no sequence row reported its geometry");
        return figure();
    }
    // Emptied first, since any text in it ends the wait below.
    InteractionTest::pointedLabel.clear();
    // The middle cell of those shown. With 100 cells in a row 1000 points wide, half is 50 and the
    // pointer goes to 50.5 × 10 = 505 from the left end.
    const std::int64_t half = shown.count() / 2;
    // A spot near the top of the canvas, away from the row. Going there first makes sure the
    // pointer enters the cell afresh, even if it was already resting on it.
    const QPoint above(viewport.center().x(), viewport.top() + 8);
    const QPoint cell = run.window->mapToGlobal(QPoint(
        int(row->x + (double(half) + 0.5) * (row->width / double(shown.count()))), int(row->y + row->height / 2)));
    if (!driverWarp(run.window, above)) return refused(above);
    // The stop above the figure lasts long enough for the toolkit to notice it before the pointer
    // goes on to the cell.
    driverLater(0.15, [&run, refused, cell, problems, rowLabel, rowTime, figure] {
        if (!driverWarp(run.window, cell)) return refused(cell);
        const double started = driverNow();
        driverPoll([] { return !InteractionTest::pointedLabel.empty(); }, started + 2.0, 0.1,
                   [problems, rowLabel, rowTime, figure, started](bool) {
                       *rowTime = std::round((driverNow() - started) * 10) / 10;
                       *rowLabel = InteractionTest::pointedLabel;
                       // The row's patience is two seconds; an empty label after that is noted,
                       // and the check goes on to the figure.
                       if (rowLabel->empty())
                           problems->push_back("a sequence cell under the pointer named nothing, after two seconds "
                                               "of asking");
                       figure();
                   });
    });
}

// The lasso's loop: 90 pt round the centre, anticlockwise on screen in 15° steps, closing where it began.
DriverGesture driverLassoLoop(QPointF centre) {
    DriverGesture loop;
    for (int i = 0; i <= 24; ++i) {
        const double theta = i * 2 * std::numbers::pi / 24;
        // The sine is subtracted because y grows downwards on screen. Round the centre (500, 400)
        // the loop starts at (590, 400) and reaches (500, 310) after six steps, a quarter turn.
        // Points 0 and 24 coincide and close it.
        loop.points.push_back(QPoint(int(std::lround(centre.x() + 90 * std::cos(theta))),
                                     int(std::lround(centre.y() - 90 * std::sin(theta)))));
    }
    loop.afterPress = 0.06;
    // Twenty-four moves of 20 ms each, so the loop takes about half a second to draw.
    loop.betweenMoves = 0.02;
    loop.afterRelease = 0.4;
    return loop;
}

// Draws the same lasso twice: once round the visible figure, and again after everything has been
// hidden. The verdict compares what the two loops wrote and whether the path was being drawn while
// the button was down.
void aLassoRoundTheMoleculeSelectsIt(DriverRun& run, Judged judged) {
    const auto aim = driverAim(run, "a lasso round the molecule selects it", judged);
    if (!aim) return;
    FileRequests::shared().toolRequested = Shell::Tool::lasso;
    // Wraps the usual refusal, so the select tool comes back on that path as well and the later
    // checks do not drag with the lasso.
    auto refused = [outside = aim->refused()](QPoint p) {
        FileRequests::shared().toolRequested = Shell::Tool::select;
        outside(p);
    };
    driverLater(0.4, [&run, judged, refused] {
        const QRect viewport = driverViewport(run.canvas);
        const auto centre = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
        // If no atom pixels are found, the loop goes round the middle of the viewport instead.
        const QPointF c = centre && centre->count >= 1 ? QPointF(viewport.x() + centre->x * viewport.width(),
                                                                 viewport.y() + centre->y * viewport.height())
                                                       : QPointF(viewport.center());
        // Both records are cleared, so they describe the first loop alone.
        InteractionTest::statements.clear();
        InteractionTest::lassoPathPoints = 0;
        auto drawn = std::make_shared<std::int64_t>(0);
        DriverGesture first = driverLassoLoop(c);
        // Holding the button for 1.5 seconds lets the last moves be handled, so that the count
        // taken just before the release is complete.
        first.hold = 1.5;
        first.beforeRelease = [drawn] { *drawn = InteractionTest::lassoPathPoints; };
        driverGesture(
            run.window, first,
            [&run, judged, refused, c, drawn] {
                // The selection the loop writes can trail the release on a loaded machine.
                driverPoll([] { return !InteractionTest::statements.empty(); }, driverNow() + 3, 0.05,
                           [&run, judged, refused, c, drawn](bool) {
                               // Copied now, because the list is emptied again before the second
                               // loop.
                               const std::vector<std::string> firstLines = InteractionTest::statements;
                               driverStatement("hide everything");
                               // Waits until the hide statement shows up in the record, which
                               // tells that the request was taken up.
                               auto hidden = [] {
                                   const auto& all = InteractionTest::statements;
                                   return std::find(all.begin(), all.end(), "hide everything") != all.end();
                               };
                               driverPoll(
                                   hidden, driverNow() + 5, 0.05, [&run, judged, refused, c, drawn, firstLines](bool) {
                                       // The record comes before the picture, so a little more
                                       // time is given for the figure to disappear.
                                       driverLater(0.6, [&run, judged, refused, c, drawn, firstLines] {
                                           InteractionTest::statements.clear();
                                           driverGesture(
                                               run.window, driverLassoLoop(c),
                                               [judged, drawn, firstLines] {
                                                   const std::vector<std::string> again = InteractionTest::statements;
                                                   // The first loop's statements are put back into the
                                                   // shared record once the second's have been copied
                                                   // out.
                                                   InteractionTest::statements = firstLines;
                                                   FileRequests::shared().toolRequested = Shell::Tool::select;
                                                   judged(ClickJudgements::lasso(firstLines, *drawn, again));
                                               },
                                               refused);
                                       });
                                   });
                           });
            },
            refused);
    });
}

// MARK: the residue clicks


// Whether a click at the global point reaches the canvas and no site marker drawn over it.
bool driverTakesClick(QWidget* window, CanvasSurface* canvas, QPointF global, const QRect& viewport) {
    if (!window || !canvas) return false;
    // The canvas itself must be the widget Qt finds there. Any control on top of it, and any point
    // outside it, gives another answer and is turned down.
    if (window->childAt(window->mapFromGlobal(global.toPoint())) != canvas) return false;
    // Marker positions are relative to the viewport, so the global point is converted before
    // comparing.
    const double x = global.x() - viewport.x(), y = global.y() - viewport.y();
    // Each marker blocks a square reaching 48 points to every side. For a marker at (100, 100),
    // the point (140, 150) is free because 50 is not below 48, while (140, 140) is blocked.
    return std::none_of(
        InteractionTest::siteMarkerPoints.begin(), InteractionTest::siteMarkerPoints.end(),
        [x, y](const InteractionTest::Point& m) { return std::abs(m.x - x) < 48 && std::abs(m.y - y) < 48; });
}

// One point tried on a ring, with the residue the lookup gives for the drawable pixel under it. No
// residue means empty ground or a missing lookup.
struct DriverRing {
    QPointF at; // global
    std::optional<std::int32_t> residue;
};

// Tries the points of rings round the centre, each radius in turn, every `step` degrees, until one qualifies.
std::optional<DriverRing> driverRing(QPointF centre, const std::vector<double>& radii, double step,
                                     const QRect& viewport, double scale, const InteractionTest::ResidueAt& residueAt,
                                     const std::function<bool(const DriverRing&)>& qualifies) {
    // Radii are tried in the order given, so an ascending list finds the match nearest the centre
    // and a descending one the outermost.
    for (const double r : radii)
        for (double a = 0; a < 360; a += step) {
            const double theta = a * std::numbers::pi / 180;
            const QPointF p(centre.x() + r * std::cos(theta), centre.y() + r * std::sin(theta));
            // Points outside the viewport are not skipped, so the lookup may be asked for negative
            // or too large pixels. The qualifying tests used here turn such points down through
            // driverTakesClick.
            const int px = int(scale * (p.x() - viewport.x())), py = int(scale * (p.y() - viewport.y()));
            const DriverRing point{p, residueAt ? residueAt(px, py) : std::nullopt};
            if (qualifies(point)) return point;
            // At radius zero all angles give the same point, so one try is enough.
            if (r == 0) break;
        }
    return std::nullopt;
}

// Both ends are included when the steps reach them: from 240 to 0 by -6 gives 41 radii. The step
// must not be 0, since neither loop would then make progress.
std::vector<double> driverRadii(double from, double to, double by) {
    std::vector<double> radii;
    if (by > 0)
        for (double r = from; r <= to; r += by) radii.push_back(r);
    else
        for (double r = from; r >= to; r += by) radii.push_back(r);
    return radii;
}

// What the residue-click check remembers from one click to the next. It is shared by the pending
// closures and lives until the last of them has run.
struct DriverOpening {
    // A plain pointer is enough: the judged callback beside it owns the shared run it points to.
    DriverRun* run = nullptr;
    Judged judged;
    InteractionTest::ResidueAt residueAt;
    QRect viewport;
    double scale = 1;
    // Problems go into the verdict. Tries are Control-clicks that landed on the residue already
    // open; they prove nothing and are named only if no usable click was made.
    std::vector<std::string> problems, tries;
    // Counts the retries and doubles as the number of candidate points to pass over, so each retry
    // aims somewhere new.
    int attempt = 0;
    // The residue the plain click was aimed at, used as the open one when the script has no line
    // that says so.
    std::optional<std::int64_t> fallback;
    std::optional<std::int32_t> aimed;
};
using Opening = std::shared_ptr<DriverOpening>;

// The centre of the figure in global points, or none when no atom pixels are drawn.
std::optional<QPointF> driverOpeningCentre(const Opening& o) {
    const auto c = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
    if (!c || c->count < 1) return std::nullopt;
    return QPointF(o->viewport.x() + c->x * o->viewport.width(), o->viewport.y() + c->y * o->viewport.height());
}

double driverDiagonal(const QRect& r) { return std::hypot(double(r.width()), double(r.height())); }

void driverOpeningClick(const Opening& o, QPointF at, bool adding, Next then) {
    // The click ends half a second after its release, so the statements it causes have time to
    // appear before the next step reads them.
    DriverGesture click;
    click.points = {at.toPoint()};
    click.afterPress = 0.05;
    click.afterRelease = 0.5;
    // Control is the modifier that asks to add a residue to those already open.
    click.control = adding;
    driverGesture(o->run->window, click, std::move(then), [o, then](QPoint) { then(); });
}

// Hands the gathered problems and the script as it stands now to the verdict. Every way out of the
// adding part ends here.
void driverOpeningFinish(const Opening& o) {
    const Judged judged = o->judged;
    judged(ResidueClicks::verdict(o->problems, InteractionTest::liveScript));
}

// Any residue under a point that takes a click, nearest the figure's centre first.
std::optional<DriverRing> driverOpeningAny(const Opening& o, double by) {
    // Searches rings from the centre outwards. A point qualifies if a residue lies under it and
    // the click would reach the canvas.
    const auto centre = driverOpeningCentre(o);
    if (!centre) return std::nullopt;
    return driverRing(*centre, driverRadii(0, driverDiagonal(o->viewport), by), 15, o->viewport, o->scale, o->residueAt,
                      [o](const DriverRing& p) {
                          return p.residue && driverTakesClick(o->run->window, o->run->canvas, p.at, o->viewport);
                      });
}

// Reads the script from its end, so the residue shown last wins.
std::optional<std::int64_t> driverOpenedNow(const Opening& o) {
    const auto lines = ResidueClicks::openLines(InteractionTest::liveScript);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (const auto n = ResidueClicks::number(*it, "show residue ")) return n;
    return o->fallback;
}

void driverOpeningAttempt(const Opening& o);

// Called when no usable Control-click could be made. A problem already noted says more than an
// untried click, so the note is added only when there is none.
void driverOpeningUntried(const Opening& o) {
    if (o->problems.empty()) o->problems.push_back(ResidueClicks::addingUntried(o->tries));
    driverOpeningFinish(o);
}

// One Control-click on a residue other than the open one. Two open lines afterwards mean it was
// added; a selection that moved to another residue means it replaced the first; a click that
// landed on the open residue itself is retried elsewhere.
void driverOpeningAttempt(const Opening& o) {
    const std::optional<std::int64_t> open = driverOpenedNow(o);
    // Kept for the message, which shows the open lines before and after the click.
    const std::vector<std::string> before = ResidueClicks::openLines(InteractionTest::liveScript);
    const auto centre = driverOpeningCentre(o);
    int passed = 0;
    // Works inwards from 240 points, the opposite of the plain click, so the aim tends to fall
    // well away from the open residue near the centre.
    const auto found = !centre
                           ? std::nullopt
                           : driverRing(*centre, driverRadii(240, 0, -6), 15, o->viewport, o->scale, o->residueAt,
                                        [o, open, &passed](const DriverRing& p) {
                                            if (!p.residue || (open && *p.residue == *open) ||
                                                !driverTakesClick(o->run->window, o->run->canvas, p.at, o->viewport))
                                                return false;
                                            // Passes over as many qualifying points as there were
                                            // earlier attempts: attempt 0 takes the first, attempt
                                            // 2 the third.
                                            return passed++ == o->attempt;
                                        });
    if (!found) return driverOpeningUntried(o);
    o->aimed = found->residue;
    driverOpeningClick(o, found->at, true, [o, open, before] {
        driverLater(0.5, [o, open, before] {
            const std::vector<std::string> after = ResidueClicks::openLines(InteractionTest::liveScript);
            const std::optional<std::int64_t> landed = ResidueClicks::lastSelected(InteractionTest::liveScript);
            // Two open lines are the goal, so the adding worked and the verdict rests on any
            // problems noted before.
            if (after.size() >= 2) return driverOpeningFinish(o);
            // The optionals are compared as a whole, so a selection counts as different too when
            // no open residue is known.
            if (!landed || landed != open) {
                o->problems.push_back(
                    ResidueClicks::addingReplaced(after.size(), landed, open.value_or(0), before, after));
                return driverOpeningFinish(o);
            }
            o->tries.push_back("aimed at " + std::to_string(*o->aimed) + ", landed on " + std::to_string(*landed));
            // Attempts run from 0 to 3, so four Control-clicks are made at most.
            if (o->attempt == 3) return driverOpeningUntried(o);
            o->attempt += 1;
            // A plain click sets up an open residue again, since the failed attempt may have
            // closed it. The next attempt starts once the picture is still.
            const auto again = driverOpeningAny(o, 6);
            if (!again) return driverOpeningUntried(o);
            driverOpeningClick(o, again->at, false,
                               [o] { driverLater(0.5, [o] { driverStillFigure(3, [o] { driverOpeningAttempt(o); }); }); });
        });
    });
}

// Opens one residue with a plain click, then adds another with the adding modifier.
void driverOpeningAdding(const Opening& o) {
    const auto found = driverOpeningAny(o, 6);
    if (!found) {
        o->problems.push_back("INCONCLUSIVE for Ctrl-click: nothing on screen resolves to a residue");
        return driverOpeningFinish(o);
    }
    // Noted before the click, so a residue can be named as open even if the script stays silent.
    o->fallback = found->residue;
    driverOpeningClick(o, found->at, false, [o] {
        driverLater(0.5, [o] {
            driverStillFigure(3, [o] {
                // The attempts start afresh, from the outermost candidate and with no tries on
                // record.
                o->attempt = 0;
                o->tries.clear();
                driverOpeningAttempt(o);
            });
        });
    });
}

// Three parts in a row: a plain click that must open a residue, a second click on the same residue
// that must close it, and then the adding click. Problems from the first two are gathered and the
// sequence goes on, so the final verdict covers all three.
void clickOpensAndClosesAResidue(DriverRun& run, Judged judged) {
    // Used for its test alone: without a canvas it has already given the verdict.
    if (!driverAim(run, "a click opens a residue and a second click closes it", judged, "no viewport to click in"))
        return;
    auto o = std::make_shared<DriverOpening>();
    o->run = &run;
    o->judged = std::move(judged);
    o->residueAt = run.residueAt;
    o->viewport = driverViewport(run.canvas);
    // Uses the name the application gives its polymer, and a general phrase when there is none.
    const std::string subject =
        InteractionTest::polymerSubject.empty() ? "the protein" : InteractionTest::polymerSubject;
    // The two statements bring the figure into a known state, coloured by chain and drawn as a
    // cartoon, whatever the earlier checks left behind.
    driverStatement("colour " + subject + " by chain");
    driverLater(0.6, [o, subject] {
        driverStatement("show " + subject + " as cartoon");
        driverLater(1.2, [o] {
            driverStillFigure(3, [o] {
                // Nearly two seconds and a wait for stillness have passed since the first test, so
                // the canvas is looked at again before it is used.
                if (!o->run->canvas)
                    return o->judged(
                        {"a click opens a residue and a second click closes it", false, "no viewport to click in"});
                o->scale = o->run->canvas->devicePixelRatioF();
                const auto figure = driverOpeningCentre(o);
                const QPointF centre = figure.value_or(QPointF(o->viewport.center()));
                // Counts the points that showed a residue, whether or not a click could reach
                // them. This tells an empty picture from one that is covered up.
                std::int64_t withResidue = 0;
                const auto found =
                    driverRing(centre, driverRadii(0, driverDiagonal(o->viewport), 12), 15, o->viewport, o->scale,
                               o->residueAt, [o, &withResidue](const DriverRing& p) {
                                   if (!p.residue) return false;
                                   withResidue += 1;
                                   return driverTakesClick(o->run->window, o->run->canvas, p.at, o->viewport);
                               });
                if (!found) {
                    const auto c = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
                    const double w = o->scale * o->viewport.width(), h = o->scale * o->viewport.height();
                    const auto shown = c && c->count > 0
                                           ? std::optional<ResidueClicks::Figure>({c->x * w, c->y * h, c->count})
                                           : std::nullopt;
                    const QPoint inWindow = o->run->window->mapFromGlobal(centre.toPoint());
                    // The message names the aim in window coordinates, and the figure's centre in
                    // drawable pixels if there was one.
                    return o->judged({"a click opens a residue and a second click closes it", false,
                                      ResidueClicks::nothingToClick(
                                          withResidue, {double(inWindow.x()), double(inWindow.y())}, shown)});
                }
                o->problems.clear();
                // Markers can move when a residue opens, so their places at the time of aiming are
                // kept beside the later ones for the message.
                const std::vector<InteractionTest::Point> markersAtAim = InteractionTest::siteMarkerPoints;
                const std::optional<std::int32_t> atAim = found->residue;
                // The count before the click is the baseline: exactly one more line has to be
                // there afterwards.
                const std::size_t before = ResidueClicks::openLines(InteractionTest::statements).size();
                const QPointF clicked = found->at;
                driverOpeningClick(o, clicked, false, [o, markersAtAim, atAim, before, clicked] {
                    const std::vector<std::string> opened = ResidueClicks::openLines(InteractionTest::statements);
                    auto points = [](const std::vector<InteractionTest::Point>& marks) {
                        std::vector<ResidueClicks::Point> out;
                        for (const auto& m : marks) out.push_back({m.x, m.y});
                        return out;
                    };
                    // No new line and several new lines are both wrong. The difference goes into
                    // the message as a signed number.
                    if (opened.size() != before + 1)
                        o->problems.push_back(ResidueClicks::firstClick(
                            std::int64_t(opened.size()) - std::int64_t(before), atAim, InteractionTest::statements,
                            {clicked.x() - o->viewport.x(), clicked.y() - o->viewport.y()},
                            points(InteractionTest::siteMarkerPoints), points(markersAtAim)));
                    const std::optional<std::string> line =
                        opened.empty() ? std::nullopt : std::optional<std::string>(opened.back());
                    std::optional<std::int64_t> target =
                        line ? ResidueClicks::number(*line, "show residue ") : std::nullopt;
                    // Prefers the residue the application says it opened; the one under the
                    // pointer at the aim is used when no line can be read.
                    if (!target && atAim) target = *atAim;
                    std::optional<DriverRing> second;
                    if (target && driverOpeningCentre(o)) {
                        InteractionTest::pixelOfMatched = 0;
                        InteractionTest::pixelOfBlocked = 0;
                        // The first click may have changed the picture, so its point is not
                        // reused. The residue is searched again on a finer grid, rings 4 points
                        // and 10 degrees apart, since it may now cover a small area.
                        second = driverRing(*driverOpeningCentre(o), driverRadii(0, driverDiagonal(o->viewport), 4), 10,
                                            o->viewport, o->scale, o->residueAt, [o, target](const DriverRing& p) {
                                                if (!p.residue || *p.residue != *target) return false;
                                                // Counted before the click test, so the message can
                                                // tell a residue that is nowhere in sight from one
                                                // hidden under controls or markers.
                                                InteractionTest::pixelOfMatched += 1;
                                                if (driverTakesClick(o->run->window, o->run->canvas, p.at, o->viewport))
                                                    return true;
                                                InteractionTest::pixelOfBlocked += 1;
                                                return false;
                                            });
                    }
                    if (!second) {
                        o->problems.push_back(ResidueClicks::secondClickUntried(
                            InteractionTest::pixelOfMatched, InteractionTest::pixelOfBlocked, target, line));
                        // The adding part runs even when the second click could not be tried.
                        return driverOpeningAdding(o);
                    }
                    driverOpeningClick(o, second->at, false, [o, line] {
                        const auto& script = InteractionTest::liveScript;
                        // The line written by the first click must have left the live script. If
                        // it is still there, the second click did not close the residue.
                        if (line && std::find(script.begin(), script.end(), *line) != script.end())
                            o->problems.push_back(ResidueClicks::leftOpen(*line));
                        driverOpeningAdding(o);
                    });
                });
            });
        });
    });
}

// MARK: the pick-agreement measurement

struct DriverPick {
    // What the measurement keeps between its trials. The viewport and scale are taken once at the
    // start, so the window has to stay in place while it runs.
    QPointer<QWidget> window;
    QPointer<CanvasSurface> canvas;
    InteractionTest::ResidueAt residueAt;
    QRect viewport; // global
    double scale = 1;
    // Clicks posted, clicks that selected the residue the picture showed there, and clicks that
    // led to no new selection line.
    std::int64_t clicks = 0, agreed = 0, wroteNothing = 0;
};

void pickSay(const std::string& text) { driverSay("pick      " + text); }

std::string pickRect(const QRectF& r) {
    return harnessFormat("(%.1f, %.1f, %.1f, %.1f)", r.x(), r.y(), r.width(), r.height());
}

// The widget a click at a global point reaches, if any.
QWidget* pickReceiver(QWidget* window, QPoint global) {
    // Null when the window is gone or no child lies at the point.
    return window ? window->childAt(window->mapFromGlobal(global)) : nullptr;
}

std::string pickDescribe(QWidget* window, QWidget* hit) {
    if (!hit) return "nothing";
    const std::string type = dynamic_cast<CanvasSurface*>(hit) ? "CanvasSurface" : hit->metaObject()->className();
    const QPoint at = hit->mapTo(window, QPoint(0, 0));
    return harnessFormat("%s (%d,%d,%dx%d)", type.c_str(), at.x(), at.y(), hit->width(), hit->height());
}

// The newest selection line in the live script, if there is one.
std::optional<std::string> pickLastSelection() {
    const auto& script = InteractionTest::liveScript;
    for (auto it = script.rbegin(); it != script.rend(); ++it)
        if (it->starts_with("select residue ")) return *it;
    return std::nullopt;
}

// One trial: wait for a still picture, let PickProbe choose a point, click it, and compare the
// residue selected with the one the lookup gave. Each trial starts the next, up to sixteen.
void pickTrial(std::shared_ptr<DriverPick> pick, int k) {
    auto summary = [pick] {
        pickSay(harnessFormat("%lld of %lld agreed, %lld wrote nothing at all", static_cast<long long>(pick->agreed),
                              static_cast<long long>(pick->clicks), static_cast<long long>(pick->wroteNothing)));
        // A measurement and not a verdict, so the status is 0 whatever the counts say.
        InteractionTest::finish(0);
    };
    if (k == 16 || !pick->window) return summary();
    driverStillFigure(3, [pick, k, summary] {
        const auto centre = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
        if (!centre || centre->count == 0) return summary();
        const QRect v = pick->viewport;
        // The residues now open are handed to the probe, which takes them into account when it
        // picks its point.
        std::vector<std::int64_t> open;
        for (const std::string& line : ResidueClicks::openLines(InteractionTest::liveScript))
            if (const auto n = ResidueClicks::number(line, "show residue ")) open.push_back(*n);
        // Answers the probe with the residue at a viewport point, or none where a click would not
        // reach the canvas.
        const auto look = [pick, v](PickProbe::Point p) -> std::optional<std::int64_t> {
            const QPoint global(v.x() + int(p.x), v.y() + int(p.y));
            const auto residue =
                pick->residueAt ? pick->residueAt(int(pick->scale * p.x), int(pick->scale * p.y)) : std::nullopt;
            if (!residue || !driverTakesClick(pick->window, pick->canvas, global, v)) return std::nullopt;
            return *residue;
        };
        const auto aim =
            PickProbe::aim(k, {centre->x * v.width(), centre->y * v.height()}, v.width(), v.height(), open, look);
        const std::optional<std::int32_t> map =
            aim ? std::optional<std::int32_t>(std::int32_t(aim->residue)) : std::nullopt;
        const QPoint global = aim ? QPoint(v.x() + int(aim->at.x), v.y() + int(aim->at.y)) : QPoint();
        const int dx = aim ? int(pick->scale * aim->at.x) : 0, dy = aim ? int(pick->scale * aim->at.y) : 0;
        // With nothing to aim at, the trial is skipped and not counted as a click. The next starts
        // from a new turn of the event loop.
        if (!map) return driverLater(0, [pick, k] { pickTrial(pick, k + 1); });
        const auto before = pickLastSelection();
        // Set before the click, so this text remains if no click handler replaces it.
        InteractionTest::clickWhyNot = "the handler never ran";
        // Described before the click, since the click may change what lies on top of the canvas.
        const std::string receiver = pickDescribe(pick->window, pickReceiver(pick->window, global));
        const QPoint inWindow = pick->window->mapFromGlobal(global);
        DriverGesture click;
        click.points = {global};
        click.afterPress = 0.05;
        click.afterRelease = 0.5;
        pick->clicks += 1;
        driverGesture(
            pick->window, click,
            [pick, k, map, before, receiver, inWindow, dx, dy] {
                const auto after = pickLastSelection();
                // Plain values: g++ 12 misreads the optional here as maybe uninitialised.
                const std::optional<std::int64_t> read =
                    after && after != before ? ResidueClicks::number(*after, "select residue ") : std::nullopt;
                const bool wrote = read.has_value();
                const std::int64_t number = read.value_or(0);
                const std::string view = harnessFormat("  view (%d, %d) -> ", inWindow.x(), inWindow.y()) + receiver;
                if (wrote) {
                    // The last column is the selected residue minus the one the lookup gave, so 0
                    // is agreement.
                    pickSay(harnessFormat("(%4d,%4d)  %6d  %6lld  %+6lld", dx, dy, *map, static_cast<long long>(number),
                                          static_cast<long long>(number - *map)) +
                            view);
                    if (number == *map) pick->agreed += 1;
                } else {
                    const auto& script = InteractionTest::liveScript;
                    std::string ends;
                    // At most the last two lines: with five lines the loop starts at index 3, and
                    // a shorter script is shown whole.
                    for (std::size_t i = script.size() > 2 ? script.size() - 2 : 0; i < script.size(); ++i)
                        ends += (ends.empty() ? "" : " | ") + script[i];
                    pickSay(harnessFormat("(%4d,%4d)  %6d   none    ", dx, dy, *map) +
                            "\u2014 no new `select residue` line; the click path says: " +
                            InteractionTest::clickWhyNot.value_or("it wrote one") + view + "; script ends: [" + ends +
                            "]");
                    pick->wroteNothing += 1;
                }
                driverStillFigure(3, [pick, k] { pickTrial(pick, k + 1); });
            },
            [pick, k](QPoint) { pickTrial(pick, k + 1); });
    });
}

// Prints where the overlays and the canvas lie, a map of which widget gets a click, and how much
// of the figure is covered, and then starts the trials.
void measurePickAgreement(QWidget* window, CanvasSurface* canvas, const InteractionTest::ResidueAt& residueAt) {
    if (!canvas) {
        pickSay("no viewport; this measured NOTHING");
        return InteractionTest::finish(0);
    }
    auto pick = std::make_shared<DriverPick>();
    pick->window = window;
    pick->canvas = canvas;
    pick->residueAt = residueAt;
    pick->viewport = driverViewport(canvas);
    pick->scale = canvas->devicePixelRatioF();
    const std::string subject =
        InteractionTest::polymerSubject.empty() ? "the protein" : InteractionTest::polymerSubject;
    driverStatement("show " + subject + " as cartoon");
    driverLater(1.2, [pick] {
        driverStillFigure(3, [pick] {
            // The widgets may have gone during the waits; there is then nothing to measure.
            if (!pick->window || !pick->canvas) return InteractionTest::finish(0);
            const QRect v = pick->viewport;
            const QRectF inWindow(pick->canvas->mapTo(pick->window, QPoint(0, 0)), QSizeF(v.size()));
            const auto overlays = InteractionTest::overlayFrame.value_or(InteractionTest::Rect{});
            const auto& markers = InteractionTest::siteMarkerPoints;
            pickSay("metal " + pickRect(inWindow) + ", overlays " +
                    pickRect(QRectF(overlays.x, overlays.y, overlays.width, overlays.height)) +
                    harnessFormat(", %zu site markers", markers.size()));
            pickSay("who receives a click, across the viewport:");
            for (int i = 0; i < 22; ++i) {
                std::string row;
                for (int j = 0; j < 76; ++j) {
                    // Samples the middle of each map cell: on a viewport 760 points wide the
                    // columns lie at 5, 15, 25 and so on.
                    const QPoint at(v.x() + int((j + 0.5) * v.width() / 76), v.y() + int((i + 0.5) * v.height() / 22));
                    QWidget* hit = pickReceiver(pick->window, at);
                    // A hash marks the canvas, a dot another widget and a blank no widget at all,
                    // so controls over the figure show up as patches of dots.
                    row += !hit ? ' ' : (hit == pick->canvas.data() ? '#' : '.');
                }
                pickSay(row);
            }
            // Three counts, each a part of the one before: points with a residue, those of them
            // away from any marker, and those of these where another widget takes the click.
            std::int64_t covered = 0, offered = 0, blocked = 0;
            for (int i = 0; i < 60; ++i)
                for (int j = 0; j < 90; ++j) {
                    // A grid of 90 by 60, so 5400 points spread evenly over the viewport.
                    const double x = (j + 0.5) * v.width() / 90, y = (i + 0.5) * v.height() / 60;
                    if (!pick->residueAt || !pick->residueAt(int(pick->scale * x), int(pick->scale * y))) continue;
                    covered += 1;
                    const bool nearMarker = std::any_of(markers.begin(), markers.end(), [x, y](const auto& m) {
                        return std::abs(m.x - x) < 48 && std::abs(m.y - y) < 48;
                    });
                    if (nearMarker) continue;
                    offered += 1;
                    // The marker test alone would offer this point, yet the click would not arrive
                    // at the canvas.
                    if (pickReceiver(pick->window, v.topLeft() + QPoint(int(x), int(y))) != pick->canvas.data())
                        blocked += 1;
                }
            pickSay(harnessFormat("of %lld sampled points the figure covers, the markers-only test offered %lld; ",
                                  static_cast<long long>(covered), static_cast<long long>(offered)) +
                    harnessFormat("%lld of those (%.0f%%) reach no viewport", static_cast<long long>(blocked),
                                  offered > 0 ? 100.0 * double(blocked) / double(offered) : 0.0));
            pickSay("pixel(drawable)      map    click   delta");
            pickTrial(pick, 0);
        });
    });
}

std::vector<Check> driverChecks(bool withStructure) {
    // Without a structure the splash is tested first, and the structure it opens is the figure the
    // next check clicks on. The order cannot be turned round.
    if (!withStructure) return {modelMeterLights, splashDoorOpensAStructure, statementDoesNotMoveTheCamera};
    // The order matters. The meter comes first because its line is printed at once, the first-drag
    // check has to come before any other drag, and each later check starts from the view and
    // selection the earlier ones leave.
    return {modelMeterLights,
            oneViewportRectangle,
            centreTakesTheClick,
            firstDragDoesNotLurch,
            dragRotatesTheCamera,
            aSequenceCellSelectsItsResidue,
            figureIsCentred,
            panMovesAsFarAsThePointer,
            aSelectionReachesTheRenderer,
            zoomSurvivesTheNextStatement,
            theWheelZooms,
            zoomKeepsTheFigure,
            commandBarFits,
            twoEntryBoxes,
            pointingNamesWhatIsUnderIt,
            aLassoRoundTheMoleculeSelectsIt,
            clickOpensAndClosesAResidue,
            canvasFollowsTheAppearance};
}

// Runs check i and, once that has given its verdict, the next. The closures share the run and the
// list, so both live until the last check is done.
void driverRunChecks(std::shared_ptr<DriverRun> run, std::shared_ptr<std::vector<Check>> checks, std::size_t i) {
    // A window closed in the middle of a run ends it with status 1 and without a summary.
    if (!run->window) return InteractionTest::finish(1);
    if (i == checks->size()) {
        // Starts at 1 because the first result was printed as soon as it was known.
        for (std::size_t k = 1; k < run->results.size(); ++k) driverSay(HarnessVerdicts::line(run->results[k]));
        driverSay(HarnessVerdicts::summary(run->results, HarnessVerdicts::structureName(LaunchArguments::current())));
        return InteractionTest::finish(HarnessVerdicts::status(run->results));
    }
    (*checks)[i](*run, [run, checks, i](Result result) {
        run->results.push_back(std::move(result));
        // The model-meter line goes out at once; the others with the summary.
        if (i == 0) driverSay(HarnessVerdicts::line(run->results.back()));
        // The next check starts from a fresh turn of the event loop.
        driverLater(0, [run, checks, i] { driverRunChecks(run, checks, i + 1); });
    });
}

// The entry point for the interaction checks. It finds the window and canvas, brings the window to
// the front, and then runs either the checks or the pick measurement.
void driverInteraction(InteractionTest::Window&, const InteractionTest::CameraSource& camera,
                       const InteractionTest::AtomAt& atomAt, const InteractionTest::ResidueAt& residueAt) {
    QWidget* window = driverWindow();
    if (!window) {
        driverSay("FAIL no visible window to test");
        return InteractionTest::finish(1);
    }
    auto run = std::make_shared<DriverRun>();
    run->window = window;
    // May be null. The checks that need a canvas then fail with a reason, while the others still
    // run.
    run->canvas = driverCanvas(window);
    run->camera = camera;
    run->atomAt = atomAt;
    run->residueAt = residueAt;
    driverActivate(window);
    driverLater(0.3, [run, residueAt] {
        // Without XTest no input can be made, so nothing is said about the application: status 2
        // stands for a measurement that could not be taken, 1 for a failure.
        if (!SyntheticInput::available()) {
            driverSay("COULD NOT MEASURE \u2014 QUIB's display has no XTest, so no synthetic event can reach the "
                      "window.");
            driverSay("interaction COULD NOT MEASURE");
            return InteractionTest::finish(2);
        }
        // The list of atoms doubles as the sign that a structure is loaded, and it decides which
        // checks make sense.
        const bool loaded = !InteractionTest::residueOfAtom.empty();
        // The environment variable swaps the checks for the pick measurement, which needs a
        // structure to aim at.
        if (loaded && LaunchArguments::environmentHas("QUIB_PICK_MEASURE")) {
            return measurePickAgreement(run->window, run->canvas, residueAt);
        }
        driverRunChecks(run, std::make_shared<std::vector<Check>>(driverChecks(loaded)), 0);
    });
}

// MARK: the zoom test

void driverZoom(double seconds, const InteractionTest::CameraSource& camera) {
    // Scrolls over the canvas for the given time and reports frame times, rebuilds and camera
    // sentences. A warm-up and a second of rest come before the baseline, so start-up costs stay
    // out of the figures.
    QPointer<QWidget> window = driverWindow();
    if (!window) {
        driverSay("zoom      COULD NOT MEASURE \u2014 no visible window");
        return InteractionTest::finish(2);
    }
    driverActivate(window);
    // Installed before any scrolling, so that GPU times are already being collected when the
    // measurement begins.
    FrameTest::installGPUTimeSink(true);
    driverLater(0.5, [window, seconds, camera] {
        QPointer<CanvasSurface> canvas = driverCanvas(window);
        if (!window || !canvas) {
            driverSay("zoom      COULD NOT MEASURE \u2014 no viewport on screen");
            return InteractionTest::finish(2);
        }
        const QPoint mid = driverViewport(canvas).center();
        if (!driverInside(window, mid)) {
            driverSay(harnessFormat("zoom      COULD NOT MEASURE \u2014 the point (%d, %d) lies outside QUIB's window",
                                    mid.x(), mid.y()));
            return InteractionTest::finish(2);
        }
        SyntheticInput::moveTo(mid.x(), mid.y());
        // XTest's wheel is whole notches; a pixel-precise scroll is posted to the canvas as Qt wheel events.
        auto scroll = [canvas](int delta) {
            // Scroll events are sent from timers, and the canvas may have gone by then.
            if (!canvas) return;
            const QPointF local = QPointF(canvas->rect().center());
            // Carries the same motion as a pixel delta and as an angle delta eight times as large.
            // The event goes on the heap because postEvent takes ownership of it and deletes it
            // once it is delivered.
            auto* event = new QWheelEvent(local, canvas->mapToGlobal(local), QPoint(0, delta), QPoint(0, delta * 8),
                                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::postEvent(canvas, event);
        };
        // The counters run for the whole session, so the state keeps their values at the start and
        // the report uses the differences.
        struct ZoomState {
            ZoomFigures figures;
            double t0 = 0;
            std::size_t stampBase = 0, gpuBase = 0;
            std::int64_t sentences = 0, traced = 0, tracedNew = 0, raster = 0, scenes = 0, tracers = 0;
        };
        auto state = std::make_shared<ZoomState>();
        auto warm = std::make_shared<std::function<void(int)>>();
        auto measured = std::make_shared<std::function<void()>>();
        *measured = [state, scroll, measured, seconds, camera, window] {
            const double elapsed = driverNow() - state->t0;
            if (elapsed < seconds) {
                // The sign of a sine with a period of 1.6 seconds turns the scroll round every 0.8
                // seconds, so the camera goes in and out and does not run off to one end.
                scroll(std::sin(2 * std::numbers::pi * elapsed / 1.6) > 0 ? 2 : -2);
                state->figures.events += 1;
                const float now = camera().distance;
                ZoomFigures& f = state->figures;
                // Keeps the distance that lay farthest from the start in either direction, to show
                // that the scrolling really moved the camera.
                if (!f.farthestDistance ||
                    std::abs(now - f.startDistance) > std::abs(*f.farthestDistance - f.startDistance))
                    f.farthestDistance = now;
                return driverLater(0.008, [measured] { (*measured)(); });
            }
            FrameCounter& counter = FrameCounter::shared();
            ZoomFigures& f = state->figures;
            f.duration = driverNow() - state->t0;
            // The frames since the baseline. The bound covers a list that has become shorter in
            // the meantime.
            f.stamps.assign(counter.frameStamps.begin() +
                                std::ptrdiff_t(std::min(state->stampBase, counter.frameStamps.size())),
                            counter.frameStamps.end());
            // Taken as the motion stops. The total read a second later also includes sentences
            // written after it, so the two can be compared.
            f.sentencesMoving = InteractionTest::cameraSentences - state->sentences;
            f.traced = counter.tracedFrames - state->traced;
            f.tracedNew = counter.tracedNewFrames - state->tracedNew;
            f.raster = counter.rasterFrames - state->raster;
            f.sceneBuilds = FrameCounter::sceneBuilds - state->scenes;
            f.tracerBuilds = FrameCounter::tracerBuilds - state->tracers;
            driverLater(1, [state, camera, window] {
                FrameCounter& counter = FrameCounter::shared();
                counter.recordingFrames = false;
                ZoomFigures& f = state->figures;
                f.sentencesTotal = InteractionTest::cameraSentences - state->sentences;
                // Read after a second of rest, so motion still under way at the last event is
                // included.
                f.endDistance = camera().distance;
                // GPU times may be delivered after their frames, so these are collected at the end
                // of the pause and not together with the frame stamps.
                f.gpu.assign(counter.gpuSamples.begin() +
                                 std::ptrdiff_t(std::min(state->gpuBase, counter.gpuSamples.size())),
                             counter.gpuSamples.end());
                f.displayRate = driverDisplayRate(window);
                f.budget = FrameBudget::sentence(f.displayRate);
                const HarnessReport report = zoomReport(f);
                for (const std::string& line : report.lines) driverSay(line);
                InteractionTest::finish(report.status);
            });
        };
        *warm = [state, scroll, warm, measured, camera](int i) {
            // Twelve events one way and twelve back, so the camera should end near where it
            // started.
            if (i < 24) {
                scroll(i < 12 ? 2 : -2);
                return driverLater(0.008, [warm, i] { (*warm)(i + 1); });
            }
            driverLater(1, [state, measured, camera] {
                FrameCounter& counter = FrameCounter::shared();
                // The baseline is taken in one turn of the event loop, after the rest, so no frame
                // can fall between two of its readings.
                state->figures.startDistance = camera().distance;
                state->sentences = InteractionTest::cameraSentences;
                state->traced = counter.tracedFrames;
                state->tracedNew = counter.tracedNewFrames;
                state->raster = counter.rasterFrames;
                state->scenes = FrameCounter::sceneBuilds;
                state->tracers = FrameCounter::tracerBuilds;
                state->gpuBase = counter.gpuSamples.size();
                // Recording starts just before the stamp count and the start time are taken, so
                // the stamps beyond that count belong to the measured stretch.
                counter.recordingFrames = true;
                state->stampBase = counter.frameStamps.size();
                state->t0 = driverNow();
                (*measured)();
            });
        };
        driverLater(0.3, [warm] { (*warm)(0); });
    });
}

// MARK: the reset test

void driverReset() {
    // Clicks the reset link of a session that holds a structure and reports what is left
    // afterwards. The state before the click is checked first, since a session that was already
    // empty would prove nothing.
    QPointer<QWidget> window = driverWindow();
    if (!window) {
        driverSay("reset     COULD NOT MEASURE \u2014 no visible window");
        return InteractionTest::finish(2);
    }
    driverActivate(window);
    driverLater(0.6, [window] {
        const FrameCounter& counter = FrameCounter::shared();
        // Waits for both a structure and at least one statement, because the reset has to clear
        // both.
        auto loaded = [&counter] { return counter.sessionHasStructure && counter.sessionStatements >= 1; };
        driverPoll(loaded, driverNow() + 20, 0.05, [window](bool) {
            const FrameCounter& counter = FrameCounter::shared();
            const HarnessReport before =
                resetBefore(counter.sessionHasStructure, counter.sessionStatements, counter.sessionCards);
            for (const std::string& line : before.lines) driverSay(line);
            // A status other than 0 means the session is no fit starting point, so the run ends
            // before anything is clicked.
            if (before.status != 0) return InteractionTest::finish(before.status);
            const auto link = InteractionTest::resetLinkFrame;
            if (!link || link->width <= 0 || link->height <= 0) {
                driverSay("reset     INCONCLUSIVE \u2014 the reset link never reported a frame, so it could not be "
                          "aimed at. This is the harness failing to find the control, not the control failing to "
                          "work.");
                return InteractionTest::finish(2);
            }
            if (!window) return InteractionTest::finish(2);
            // The link reports its frame in global coordinates already.
            const QPoint click(int(std::lround(link->x + link->width / 2)),
                               int(std::lround(link->y + link->height / 2)));
            // For the message alone: the click itself uses the global point.
            const QPoint inWindow = window->mapFromGlobal(click);
            driverSay(harnessFormat("reset     link %.0f\u00d7%.0f pt at (%d, %d) in the window, clicking (%d, %d) on "
                                    "screen",
                                    link->width, link->height, inWindow.x(), inWindow.y(), click.x(), click.y()));
            DriverGesture press;
            press.points = {click};
            press.afterPress = 0.1;
            // No pause is needed after the release, because the poll below does the waiting.
            press.afterRelease = 0;
            driverGesture(
                window, press,
                [] {
                    // Ends as soon as the structure is gone, or after five seconds. Either way the
                    // report is made from the counters as they then stand.
                    driverPoll([] { return !FrameCounter::shared().sessionHasStructure; }, driverNow() + 5, 0.05,
                               [](bool) {
                                   // The structure may go before the canvas and the cards have
                                   // followed, so they get a moment before they are read.
                                   driverLater(0.4, [] {
                                       const FrameCounter& counter = FrameCounter::shared();
                                       const HarnessReport after =
                                           resetReport(ResetAfter{counter.canvasAtoms, counter.sessionHasStructure,
                                                                  counter.sessionStatements, counter.sessionCards});
                                       for (const std::string& line : after.lines) driverSay(line);
                                       InteractionTest::finish(after.status);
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

// MARK: the ligand test

void driverLigandEnd(const HarnessReport& report) {
    for (const std::string& line : report.lines) driverSay(line);
    InteractionTest::finish(report.status);
}

// Describes the aim in detail, brings the window forward, and clicks the chosen atom. The point
// comes in window coordinates.
void driverLigandClick(QPointer<QWidget> window, std::string target, QPointF at) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        driverSay("ligand    COULD NOT MEASURE \u2014 no screen");
        return InteractionTest::finish(2);
    }
    // The global point for the input; the window point is kept for the hit test and the messages.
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
    // With --expand the size of the opened card is judged first, and a failure there ends the run
    // before the click.
    if (LaunchArguments::contains("--expand") && card) {
        const HarnessReport panel = LigandVerdicts::openPanel(card->width, card->height);
        for (const std::string& line : panel.lines) driverSay(line);
        if (panel.status != 0) return InteractionTest::finish(panel.status);
    }
    driverActivate(window);
    driverLater(0.4, [window, target, at, sp] {
        if (!window) return InteractionTest::finish(2);
        const QPoint inWindow = at.toPoint();
        // Names the widget under the point before the click, so a failed pick can be traced to
        // something lying over the drawing.
        const QWidget* hit = window->childAt(inWindow);
        // The y printed here counts up from the bottom edge: with a height of 800, a point at y =
        // 100 is shown as 700.
        driverSay(harnessFormat("ligand    hit test at window (%d, %d) of %d\u00d7%d found ", inWindow.x(),
                                window->height() - inWindow.y(), window->width(), window->height()) +
                  (hit ? std::string(hit->metaObject()->className()) : std::string("nothing")));
        // The last pick is cleared and the statement count noted just before the click, so what
        // the verdict reads belongs to this click.
        InteractionTest::lastLigandPick.reset();
        const std::int64_t s0 = FrameCounter::shared().sessionStatements;
        // Gathers what the click caused. It is read when called, after the pauses, and not when it
        // is defined.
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
        // The pointer goes to the atom before the press, so any hover handling has happened by the
        // time the button goes down.
        if (!driverWarp(window, sp)) {
            driverSay(harnessFormat("ligand    COULD NOT MEASURE \u2014 the point (%d, %d) lies outside QUIB's window",
                                    sp.x(), sp.y()));
            return InteractionTest::finish(2);
        }
        driverLater(0.15, [window, sp, verdict] {
            DriverGesture click;
            click.points = {sp};
            click.afterPress = 0.1;
            // A generous pause, so that the pick and the statement it writes are there when the
            // verdict reads them.
            click.afterRelease = 1.2;
            driverGesture(window, click, verdict, [verdict](QPoint) { verdict(); });
        });
    });
}

// Waits up to 20 seconds for the ligand's atoms to report where they are drawn, then picks one and
// clicks it.
void driverLigand() {
    QPointer<QWidget> window = driverWindow();
    if (!window) {
        driverSay("ligand    COULD NOT MEASURE \u2014 no visible window");
        return InteractionTest::finish(2);
    }
    driverActivate(window);
    driverLater(0.6, [window] {
        driverPoll([] { return !InteractionTest::ligandAtomPoints.empty(); }, driverNow() + 20, 0.05,
                   [window](bool) {
                       const auto& points = InteractionTest::ligandAtomPoints;
                       if (points.empty() || !window) {
                           driverSay(std::string(ligandNoDepiction));
                           return InteractionTest::finish(2);
                       }
                       // In the same order as the points, because the index chosen among the names
                       // is used to look up the point.
                       std::vector<std::string> names;
                       for (const auto& point : points) names.push_back(point.name);
                       const auto& chosen = points[*LigandVerdicts::target(names)];
                       driverLigandClick(window, chosen.name, QPointF(chosen.at.x, chosen.at.y));
                   });
    });
}

// MARK: the drag test

struct DriverDrag {
    // State of the whole drag test, passed on from the drag to the report, the centre probe and
    // the settle stage.
    QPointer<QWidget> window;
    InteractionTest::CameraSource camera;
    double seconds = 0;
    QPoint centre;
    // Gathered across all stages; driverDragVerdict turns any entry into status 1 at the end.
    std::vector<std::string> complaints;
    // The baseline.
    std::int64_t arrivals = 0, sentences = 0, traced = 0, tracedNew = 0, raster = 0, scenes = 0, tracers = 0;
    // Lengths of the sample lists at the start, so that only what was added after them is counted.
    std::size_t gpuBase = 0, stampBase = 0;
    std::int64_t restWidth = 0;
    double t0 = 0;
    // The loop.
    QPoint last;
    // The path length the server reports for the pointer, which can be shorter than the path asked
    // for.
    PointerTravel travel;
    double degrees = 0;
    Quat previous;
    std::int64_t lastWidth = 0, widthChanges = 0;
    // The release.
    std::size_t stampsAtRelease = 0;
    // The moment of the release. The report sets the longest stall against it to tell whether the
    // stall came before or after.
    double released = 0;
    std::int64_t sentencesMoving = 0, tracedDelta = 0, tracedNewDelta = 0, rasterDelta = 0, scenesDelta = 0,
                 tracersDelta = 0;
    // The timer that stamps the event loop; the report stops it.
    std::shared_ptr<QTimer> watch;
};

void driverDragVerdict(const std::vector<std::string>& complaints) {
    for (const std::string& line : dragVerdict(complaints)) driverSay(line);
    InteractionTest::finish(complaints.empty() ? 0 : 1);
}

// The settle stage: convergence after the release, a nudge that must be
// drawn, then the grain of each picture on the way to the finished one.
struct DriverSettle {
    // Keeps the drag and its complaints alive, since this stage adds to them and gives the final
    // verdict.
    std::shared_ptr<DriverDrag> drag;
    std::optional<InteractionTest::CentreProbe> probe;
    bool converged = false;
    // Seconds from the start of this stage to convergence, or 0 if the picture did not converge.
    double settle = 0;
    std::int64_t shown = 0, presented = 0;
    SettleSteps::Figures figures;
    // The nudge: the pictures it put on screen, the grains of the traced ones and when they came.
    std::int64_t nudgeFrom = 0, lastPictures = 0, lastShown = 0;
    std::vector<double> movingGrains, movingTimes;
    // Watches for new pictures during the nudge.
    std::shared_ptr<QTimer> poll;
};

// None without a probe, without its grain hook, or when the hook itself has no value to give.
std::optional<double> driverGrain(const DriverSettle& s) {
    return s.probe && s.probe->grain ? s.probe->grain() : std::nullopt;
}

// Ends the drag test: turns the settling figures into lines and complaints, and then gives the
// verdict on all that was gathered.
void driverSettleJudge(std::shared_ptr<DriverSettle> s) {
    std::vector<std::string>& complaints = s->drag->complaints;
    // With no convergence there are no settling figures to judge, so the verdict rests on the
    // complaints of the earlier stages.
    if (!s->converged) {
        driverSay("drag      NOT MEASURED \u2014 the image had not converged eight seconds after the release");
        return driverDragVerdict(complaints);
    }
    driverSay(harnessFormat("drag      the image converged %.2f s after the release (256 traced samples), shown %lld "
                            "time(s) on the way",
                            s->settle, static_cast<long long>(s->shown)));
    s->figures.shown = s->shown;
    s->figures.presented = s->presented;
    s->figures.grainPixels = ShownTraced::lastGrainPixels;
    s->figures.grainWindow = ShownTraced::lastGrainWindow;
    const HarnessJudged judged = SettleSteps::judge(s->figures);
    for (const std::string& line : judged.lines) driverSay(line);
    complaints.insert(complaints.end(), judged.complaints.begin(), judged.complaints.end());
    // Up to twelve refinements on the way are taken as steps.
    if (s->shown > 12)
        complaints.push_back("the settling image was shown " + std::to_string(s->shown) +
                             " times between the release and convergence, which is a frame-by-frame "
                             "crawl rather than steps");
    const double perSample = FrameCounter::costPerSample / 1000;
    // The limit follows the cost of this scene: at 10 ms a sample it is 2.56 × 1.5 + 0.5 = 4.34
    // seconds. A cheap scene at 2 ms would come to 1.27 and gets the floor of 2.5 instead, and an
    // unknown cost gets 4.25.
    const double allowed = std::max(2.5, perSample > 0 ? 256 * perSample * 1.5 + 0.5 : 4.25);
    driverSay(harnessFormat("drag      the settle took %.2f s against %.2f s allowed (256 samples at %.1f ms "
                            "each, plus half)",
                            s->settle, allowed, FrameCounter::costPerSample));
    if (s->settle > allowed)
        complaints.push_back(harnessFormat("the figure kept refining for %.2f s after the hand came off, "
                                           "%.2f s more than this scene's own 256 samples cost \u2014 which "
                                           "reads as shimmer",
                                           s->settle, s->settle - allowed));
    driverDragVerdict(complaints);
}

// Reads the settling picture every 20 ms, at least once, until it is full or 10 s pass.
void driverSettleRead(std::shared_ptr<DriverSettle> s, double deadline) {
    const FrameCounter& counter = FrameCounter::shared();
    const std::int64_t samples = counter.settledSamples;
    // A look without a grain value adds no reading but still counts towards the end of the wait.
    if (const std::optional<double> grain = driverGrain(*s)) {
        s->figures.readings.push_back({samples, counter.refinementsShown, driverNow(), *grain});
        const char* shots = std::getenv("QUIB_GRAIN_SHOTS");
        // The set lets each sample count be saved once, however often it is read. A failed save is
        // ignored, since the pictures are an extra and not part of the verdict.
        if (shots && InteractionTest::saveShownFrame && InteractionTest::shotSamples.insert(samples).second)
            (void)InteractionTest::saveShownFrame(
                std::filesystem::path(std::string(shots) + "/settle-" + std::to_string(samples) + ".png"));
    }
    if (samples >= SettleSteps::full || driverNow() >= deadline) return driverSettleJudge(s);
    driverLater(0.02, [s, deadline] { driverSettleRead(s, deadline); });
}

// The refinement restarts after the nudge: the readings begin once it has.
void driverSettleRestart(std::shared_ptr<DriverSettle> s) {
    // A count of 32 or less shows that the accumulation began again. Without this wait, the old
    // full count could end the reading at its first look.
    driverPoll([] { return FrameCounter::shared().settledSamples <= 32; }, driverNow() + 3, 0.01,
               [s](bool) { driverSettleRead(s, driverNow() + 10); });
}

// Pictures of a moving camera put on screen: the traced ones refined, and the
// rastered ones drawn while the tracer has nothing of the new view yet.
std::int64_t driverMovingPictures() {
    const FrameCounter& counter = FrameCounter::shared();
    return counter.refinementsShown + counter.rasterFrames;
}

// Makes a small drag on the converged picture and counts the pictures that reach the screen while
// it moves. More than three are needed; then the refinement that follows is read step by step.
void driverSettleNudge(std::shared_ptr<DriverSettle> s) {
    QWidget* window = s->drag->window;
    if (!window) return InteractionTest::finish(2);
    if (!window->screen() && !QGuiApplication::primaryScreen()) return driverSettleJudge(s);
    const QPoint p = window->mapToGlobal(window->rect().center());
    DriverGesture nudge;
    // Nine points make eight moves of 5 points, so the pointer travels 40 points.
    for (int i = 0; i <= 8; ++i) nudge.points.push_back(p + QPoint(5 * i, 0));
    nudge.afterPress = 0.005;
    nudge.betweenMoves = 0.03;
    nudge.afterRelease = 0.03;
    // Baselines are taken before the press, so pictures drawn in answer to it are counted too.
    s->nudgeFrom = s->lastPictures = driverMovingPictures();
    s->lastShown = FrameCounter::shared().refinementsShown;
    s->poll = std::make_shared<QTimer>();
    s->poll->setTimerType(Qt::PreciseTimer);
    // The timer belongs to s, so the callback holds s weakly: a strong pointer would make the two
    // keep each other alive.
    QObject::connect(s->poll.get(), &QTimer::timeout, [weak = std::weak_ptr<DriverSettle>(s)] {
        const auto s = weak.lock();
        if (!s) return;
        const std::int64_t pictures = driverMovingPictures(), shown = FrameCounter::shared().refinementsShown;
        // The total of both kinds has not changed, so no new picture has been shown since the last
        // look.
        if (pictures == s->lastPictures) return;
        s->lastPictures = pictures;
        s->movingTimes.push_back(driverNow());
        // The new picture was rastered and not traced. Its time counts, but it has no grain worth
        // measuring.
        if (shown == s->lastShown) return;
        s->lastShown = shown;
        if (const std::optional<double> grain = driverGrain(*s)) s->movingGrains.push_back(*grain);
    });
    // Looks every 5 ms against 30 ms between moves, so pictures that follow different moves are
    // seen apart.
    s->poll->start(5);
    driverGesture(
        window, nudge,
        [s] {
            // Stopped before the count is taken, so the number printed and the recorded times
            // cover the same stretch.
            s->poll->stop();
            const std::int64_t n = driverMovingPictures() - s->nudgeFrom;
            driverSay("drag      " + std::to_string(n) + " frame(s) put on screen across 8 drag events, 30 ms apart");
            for (const std::string& line : SettleSteps::nudge(s->movingGrains, s->movingTimes)) driverSay(line);
            if (n <= 3) {
                // The complaints gathered so far go out before the run ends.
                for (const std::string& line : nudgeNotDrawn(n, s->drag->complaints)) driverSay(line);
                return InteractionTest::finish(1);
            }
            driverSettleRestart(s);
        },
        [s](QPoint) {
            // The settling can be read without the nudge, so a refusal is reported and the stage
            // goes on.
            s->poll->stop();
            driverSay("drag      NOT MEASURED \u2014 the nudge's points lie outside QUIB's window");
            driverSettleRestart(s);
        });
}

// The stage after the release. It waits for the picture to converge, keeps its grain as the
// reference, and then disturbs it with the nudge.
void driverDragSettle(std::shared_ptr<DriverDrag> drag) {
    auto s = std::make_shared<DriverSettle>();
    s->drag = std::move(drag);
    s->probe = InteractionTest::centreProbe;
    FrameCounter& counter = FrameCounter::shared();
    const std::int64_t shown0 = counter.refinementsShown, frames0 = counter.frames;
    const double t = driverNow();
    // Gives the picture eight seconds to reach its full number of samples. A failure is passed on
    // and does not end the run here.
    driverPoll([] { return FrameCounter::shared().settledSamples >= SettleSteps::full; }, t + 8, 0.03,
               [s, shown0, frames0, t](bool converged) {
                   FrameCounter& counter = FrameCounter::shared();
                   s->converged = converged;
                   s->settle = converged ? driverNow() - t : 0;
                   s->shown = counter.refinementsShown - shown0;
                   s->presented = counter.frames - frames0;
                   s->figures.settled = driverGrain(*s);
                   // Without a reference grain the later readings would have nothing to be
                   // compared with, so the nudge is skipped.
                   if (!s->figures.settled) return driverSettleJudge(s);
                   driverSettleNudge(s);
               });
}

// MARK: the centre probe while turning

struct DriverCentre {
    // State of a second drag that turns the view along a curve while the probe records where the
    // figure, its box and the turning point lie.
    std::shared_ptr<DriverDrag> drag;
    InteractionTest::CentreProbe probe;
    Next done;
    // The orientation at the start of the turn, and the one noted at the beginning of each
    // disturbance.
    Quat start, noted;
    std::int64_t sentencesNoted = 0;
    // The drag's 120 moves, global points, and the next to post.
    std::vector<QPoint> path;
    std::size_t next = 0;
    CentreTurn::Figures figures;
    // The reading just before the forced drop in resolution, kept until the one after it is taken.
    std::optional<CentreTurn::Reading> before;
};

std::array<double, 4> driverQuat(const Quat& q) { return {q.ix, q.iy, q.iz, q.r}; }

std::optional<CentreTurn::Reading> driverCentreReading(const InteractionTest::CentreProbe& probe) {
    const std::optional<InteractionTest::Point> pivot = probe.pivot();
    // A reading is worthless without the turning point, while the figure and its box may be
    // missing and are then left out.
    if (!pivot) return std::nullopt;
    CentreTurn::Reading reading;
    reading.pivot = {pivot->x, pivot->y};
    if (const auto figure = probe.figure()) reading.figure = CentreTurn::Point{figure->x, figure->y};
    if (const auto box = probe.bounds()) reading.box = CentreTurn::Box{box->x, box->y, box->width, box->height};
    reading.scale = probe.scale();
    return reading;
}

void driverCentreNote(DriverCentre& c) {
    if (const auto reading = driverCentreReading(c.probe)) c.figures.readings.push_back(*reading);
}

void driverCentreEnd(std::shared_ptr<DriverCentre> c) {
    // Gives the resolution back to the renderer, so the settle stage after this runs at its own
    // scale.
    c->probe.holdScale(std::nullopt);
    DriverCentre& centre = *c;
    const InteractionTest::Point viewport = centre.probe.viewport();
    const InteractionTest::Chrome chrome = centre.probe.chrome();
    // The middle of the picture is judged against the area the chrome leaves free, not against the
    // whole viewport.
    centre.figures.visibleWidth = viewport.x - chrome.trailing;
    centre.figures.visibleHeight = viewport.y - chrome.bottom;
    centre.figures.turned = Camera::deviation(centre.start, centre.drag->camera().orientation);
    const HarnessJudged judged = CentreTurn::judge(centre.figures);
    for (const std::string& line : judged.lines) driverSay(line);
    std::vector<std::string>& complaints = centre.drag->complaints;
    complaints.insert(complaints.end(), judged.complaints.begin(), judged.complaints.end());
    // Moved out before the call, so the state no longer holds the continuation while it runs.
    const Next done = std::move(centre.done);
    done();
}

// Lets go of the button and the resolution, waits until the toolkit has seen the release, and
// takes one last reading at rest.
void driverCentreRelease(std::shared_ptr<DriverCentre> c) {
    SyntheticInput::button(1, false);
    c->probe.holdScale(std::nullopt);
    driverPoll([] { return !(QGuiApplication::mouseButtons() & Qt::LeftButton); }, driverNow() + 10, 0.01,
               [c](bool) {
                   driverLater(0.6, [c] {
                       driverCentreNote(*c);
                       driverCentreEnd(c);
                   });
               });
}

void driverCentreStep(std::shared_ptr<DriverCentre> c, int k, int i);

// What the probe does after step k's moves, with the button still down: a
// rest at 3, a forced resolution drop at 6 and a statement at 9.
void driverCentreDisturb(std::shared_ptr<DriverCentre> c, int k, Next next) {
    if (k == 3)
        return driverLater(0.05, [c, next] {
            // Noted after a short pause, so the last move has been handled and any change from
            // here on happens under a pointer that stands still.
            c->noted = c->drag->camera().orientation;
            driverLater(0.45, [c, next] {
                // Sentences written since the last move: the writer may note the resting view even
                // though the button is still down.
                c->figures.restSentences = InteractionTest::dragSentences - c->sentencesNoted;
                c->figures.restChange =
                    CentreTurn::orientationChange(driverQuat(c->noted), driverQuat(c->drag->camera().orientation));
                next();
            });
        });
    if (k == 6) {
        c->before = driverCentreReading(c->probe);
        // Holds the scale at 0.7 of full, so the readings on both sides show whether a change of
        // resolution alone shifts the figure. Nothing here releases it; that comes with the
        // button.
        c->probe.holdScale(0.7);
        return driverLater(0.25, [c, next] {
            const auto after = driverCentreReading(c->probe);
            // The comparison needs both readings; if either is missing the drop stays unmeasured.
            if (c->before && after) c->figures.drop = CentreTurn::Drop{*c->before, *after};
            next();
        });
    }
    if (k == 9)
        return driverLater(0.05, [c, next] {
            c->noted = c->drag->camera().orientation;
            // A statement that arrives in the middle of the drag. The pointer stands still, so any
            // turn measured afterwards comes from the statement.
            driverStatement("hide water");
            driverLater(0.45, [c, next] {
                c->figures.statementChange =
                    CentreTurn::orientationChange(driverQuat(c->noted), driverQuat(c->drag->camera().orientation));
                next();
            });
        });
    // The other steps go straight on to their reading.
    next();
}

// Step k of twelve: ten moves 12 ms apart, a pause, the step's disturbance, a reading.
void driverCentreStep(std::shared_ptr<DriverCentre> c, int k, int i) {
    if (!c->drag->window) return InteractionTest::finish(2);
    if (k == 12) return driverCentreRelease(c);
    if (i < 10) {
        // Twelve steps of ten moves use each of the 120 points once, so the index stays within the
        // path.
        const QPoint& p = c->path[c->next++];
        SyntheticInput::moveTo(p.x(), p.y());
        return driverLater(0.012, [c, k, i] { driverCentreStep(c, k, i + 1); });
    }
    // The rest's sentences are counted from its last move: on a slow frame
    // the pauses before it can outlast the writer's own wait.
    if (k == 3) c->sentencesNoted = InteractionTest::dragSentences;
    // The moves need time to be handled and drawn before the disturbance or the reading that
    // follows.
    driverLater(0.15, [c, k] {
        driverCentreDisturb(c, k, [c, k] {
            driverCentreNote(*c);
            driverCentreStep(c, k + 1, 0);
        });
    });
}

// Builds the whole path first, checks it, and then presses the button. Whether it can measure or
// not, it ends by calling done, so the settle stage follows.
void driverDragCentre(std::shared_ptr<DriverDrag> drag, Next done) {
    if (!InteractionTest::centreProbe) {
        driverSay("drag      centre NOT MEASURED \u2014 no probe was attached");
        return done();
    }
    auto c = std::make_shared<DriverCentre>();
    c->drag = drag;
    c->probe = *InteractionTest::centreProbe;
    c->done = std::move(done);
    // The curve turns a little at each step, 6 points a move; up on the screen is y down here.
    double x = drag->centre.x(), y = drag->centre.y();
    for (int k = 0; k < 12; ++k)
        for (int i = 0; i < 10; ++i) {
            // The heading turns by 0.35 radians, about 20 degrees, with each step: the first goes
            // 60 points to the right, and later ones climb and finally turn back. Vertical travel
            // is halved.
            x += 6 * std::cos(0.35 * k);
            y -= 0.5 * 6 * std::sin(0.35 * k);
            // Sums are kept as doubles and rounded only for the point to post, so rounding errors
            // do not add up along the path.
            c->path.emplace_back(int(std::lround(x)), int(std::lround(y)));
        }
    // The path is checked before the press, because a refusal halfway would leave the button held
    // down.
    for (const QPoint& p : c->path)
        if (!driverInside(drag->window, p)) {
            driverSay(harnessFormat("drag      centre COULD NOT MEASURE \u2014 the point (%d, %d) lies outside QUIB's "
                                    "window",
                                    p.x(), p.y()));
            drag->complaints.push_back("the centre could not be measured while turning");
            const Next next = std::move(c->done);
            return next();
        }
    c->start = drag->camera().orientation;
    // Holds full resolution from the start, so the drop at step 6 is the one change of scale
    // during the turn.
    c->probe.holdScale(1.0);
    SyntheticInput::moveTo(drag->centre.x(), drag->centre.y());
    SyntheticInput::button(1, true);
    driverPoll([] { return bool(QGuiApplication::mouseButtons() & Qt::LeftButton); }, driverNow() + 10, 0.01,
               [c](bool) { driverLater(0.05, [c] { driverCentreStep(c, 0, 0); }); });
}

// Runs a second after the release. It prints the figures of the main drag, turns them into
// complaints, and starts the centre probe, with the settle stage after it.
void driverDragReport(std::shared_ptr<DriverDrag> drag) {
    FrameCounter& counter = FrameCounter::shared();
    counter.recordingFrames = false;
    drag->watch->stop();
    // Cleared just before the button came up, so a value here means the gesture handler noticed
    // this release.
    if (!InteractionTest::releasedOrientation) {
        driverSay("drag      COULD NOT MEASURE \u2014 the gesture never ended, so there is no release to read");
        return InteractionTest::finish(2);
    }
    // How far the view has turned since the button came up. A view that stays where it was let go
    // gives about 0.
    const double jump = Camera::deviation(*InteractionTest::releasedOrientation, drag->camera().orientation);
    const std::int64_t sentencesByNow = InteractionTest::dragSentences - drag->sentences;
    DragFigures figures;
    // Splits the frame stamps into those around the press, during the drag and after the release,
    // so a hitch at either end is not hidden in the median of the whole.
    DragComplaints::phases(counter.frameStamps, drag->stampBase, drag->stampsAtRelease, drag->t0, figures);
    figures.displayRate = driverDisplayRate(drag->window);
    const double display = 1000 / figures.displayRate;
    const std::int64_t events = InteractionTest::dragArrivals - drag->arrivals;
    // No events means that the input never reached the canvas, so the frame times describe a
    // picture at rest and nothing is judged.
    if (events == 0) {
        driverSay(
            "drag      COULD NOT MEASURE \u2014 the gesture handler was never called, so the synthetic events are "
            "not reaching the canvas. This says nothing about the app.");
        return InteractionTest::finish(2);
    }
    const std::int64_t frames = std::int64_t(drag->stampsAtRelease) - std::int64_t(drag->stampBase);
    const double seconds = drag->released - drag->t0;
    figures.frames = frames;
    figures.fps = seconds > 0 ? double(frames) / seconds : 0;
    figures.seconds = seconds;
    figures.degrees = drag->degrees;
    figures.jump = jump;
    figures.sentencesMoving = drag->sentencesMoving;
    figures.sentencesByNow = sentencesByNow;
    figures.wantsTracing = counter.wantsTracing;
    figures.tracedNew = drag->tracedNewDelta;
    figures.widthChanges = drag->widthChanges;
    figures.sceneBuilds = drag->scenesDelta;
    figures.tracerBuilds = drag->tracersDelta;
    driverSay(
        harnessFormat("drag      %lld frames in %.1f s (%.1f fps) while the pointer travelled %.0f pt and the view "
                      "turned %.0f\u00b0, %lld gesture events",
                      static_cast<long long>(frames), seconds, figures.fps, drag->travel.travelled, drag->degrees,
                      static_cast<long long>(events)));
    driverSay(
        harnessFormat("drag      frame interval %.1f ms median, %.1f ms p95, %.1f ms worst (the display's is %.1f ms)",
                      figures.drag.at(0.5), figures.drag.at(0.95), figures.drag.worst(), display));
    driverSay(harnessFormat("drag      press %.1f ms worst frame, release %.1f ms worst frame", figures.press.worst(),
                            figures.release.worst()));
    std::vector<std::pair<std::string, double>> worst(InteractionTest::mainActorWorst.begin(),
                                                      InteractionTest::mainActorWorst.end());
    // Worst first; entries with equal times keep the order they had.
    std::stable_sort(worst.begin(), worst.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [label, ms] : worst)
        driverSay(harnessFormat("drag      main actor: %.1f ms worst in %s", ms, label.c_str()));
    driverSay(
        harnessFormat("drag      main actor: %.1f ms the worst single draw, %.1f ms the worst gap BETWEEN two draws "
                      "\u2014 the first is the renderer and the view, the second is everything else on this actor",
                      counter.worstInDraw, counter.worstBetweenDraws));
    if (const auto stall = InteractionTest::stopWatchingMainActor(drag->released)) {
        driverSay(harnessFormat("drag      main actor: %.1f ms the longest it went without waking in the half second "
                                "after the release \u2014 which is where a release hitch has to be if the actor is "
                                "holding it",
                                stall->atRelease));
        driverSay(harnessFormat("drag      main actor: %.1f ms the longest anywhere, %.2f s %s the release%s",
                                stall->worst, std::abs(stall->worstAt - drag->released),
                                stall->worstAt > drag->released ? "after" : "before",
                                stall->worstAt < drag->released - 0.5 ? " \u2014 the load, not the gesture" : ""));
    }
    driverSay("drag      " + std::to_string(drag->tracedDelta) + " of " + std::to_string(frames) +
              " frames path traced (" + std::to_string(drag->tracedNewDelta) + " a new sample, " +
              std::to_string(drag->tracedDelta - drag->tracedNewDelta) + " the held image), " +
              std::to_string(drag->rasterDelta) + " rastered");
    driverSay("drag      scene rebuilt " + std::to_string(drag->scenesDelta) + " times and the tracer " +
              std::to_string(drag->tracersDelta) + " times while only the camera moved");
    driverSay("drag      drawable " + std::to_string(drag->restWidth) + " px wide at rest, " +
              std::to_string(drag->lastWidth) + " px while dragging, changed " + std::to_string(drag->widthChanges) +
              " times while the button was held");
    // Copied, because the sort below would otherwise disturb the order of the shared samples.
    std::vector<double> gpu(counter.gpuSamples.begin() +
                                std::ptrdiff_t(std::min(drag->gpuBase, counter.gpuSamples.size())),
                            counter.gpuSamples.end());
    if (!gpu.empty()) {
        std::sort(gpu.begin(), gpu.end());
        const std::size_t n = gpu.size();
        // Sorted samples read by index: of 100, the median is number 50 and the 95th percentile
        // number 95, counted from 0. The bound keeps that index inside the list.
        driverSay(harnessFormat("drag      gpu %.2f ms median, %.2f ms p95, %.2f ms worst over %zu frames (%s)",
                                gpu[n / 2], gpu[std::min(n - 1, std::size_t(0.95 * double(n)))], gpu.back(), n,
                                FrameBudget::sentence(figures.displayRate).c_str()));
    }
    driverSay(harnessFormat("drag      %lld sentence(s) written while the pointer moved and %lld by the time it was "
                            "released; the view moved %.2f\u00b0 when the button came up",
                            static_cast<long long>(drag->sentencesMoving), static_cast<long long>(sentencesByNow),
                            jump));
    const DragComplaints raised = DragComplaints::of(figures);
    if (raised.notMeasured) driverSay(*raised.notMeasured);
    // The first complaints of the test. The centre and settle stages append theirs to this list.
    drag->complaints = raised.complaints;
    driverDragCentre(drag, [drag] { driverDragSettle(drag); });
}

// One turn of the drag with the button held: move the pointer, wait 8 ms, add up the turn, and
// repeat until the time is up. Then the counters are read and the button is released.
void driverDragLoop(std::shared_ptr<DriverDrag> drag) {
    if (!drag->window) return InteractionTest::finish(2);
    FrameCounter& counter = FrameCounter::shared();
    const double elapsed = driverNow() - drag->t0;
    if (elapsed < drag->seconds) {
        const double theta = 2 * std::numbers::pi * elapsed / 2.4;
        // A quarter of the window's height, but no more than 140: 100 points in a window 400 high,
        // 140 in one 800 high.
        const double r = std::min(0.25 * drag->window->height(), 140.0);
        // The horizontal part runs once while the vertical part runs twice, which draws a figure
        // of eight every 2.4 seconds and passes through the centre again and again.
        const QPoint next = drag->centre + QPoint(int(std::lround(r * std::sin(theta))),
                                                  int(std::lround(0.5 * r * std::sin(2 * theta))));
        // A point outside the window is skipped and the pointer stays where it was; the drag
        // itself goes on.
        if (driverInside(drag->window, next)) {
            SyntheticInput::moveTo(next.x(), next.y());
            drag->last = next;
        }
        // The travel is where the server says the pointer went, not the path asked for.
        const auto at = SyntheticInput::pointer();
        drag->travel.moved(at ? std::optional(std::pair{double(at->first), double(at->second)}) : std::nullopt);
        return driverLater(0.008, [drag] {
            const Quat now = drag->camera().orientation;
            const Quat& a = drag->previous;
            // The product of two orientations gives the cosine of half the angle between them. The
            // absolute value is taken because a quaternion and its negative are the same rotation,
            // and the bound keeps acos from returning NaN.
            const float d = std::min(std::abs(a.ix * now.ix + a.iy * now.iy + a.iz * now.iz + a.r * now.r), 1.0f);
            // Small turns are added up, so the total is the path of the view and not the
            // difference between its first and last orientation.
            drag->degrees += 2 * std::acos(double(d)) * 180 / std::numbers::pi;
            drag->previous = now;
            const std::int64_t width = FrameCounter::shared().drawableWidth;
            // Counts how often the drawable changes its width while the button is down; each
            // change means the resolution was altered in mid-drag.
            if (width != drag->lastWidth) {
                drag->widthChanges += 1;
                drag->lastWidth = width;
            }
            driverDragLoop(drag);
        });
    }
    // All counts are taken before the button comes up, so work caused by the release does not get
    // into the figures of the motion.
    drag->stampsAtRelease = counter.frameStamps.size();
    drag->released = driverNow();
    drag->sentencesMoving = InteractionTest::dragSentences - drag->sentences;
    drag->tracedDelta = counter.tracedFrames - drag->traced;
    drag->tracedNewDelta = counter.tracedNewFrames - drag->tracedNew;
    drag->rasterDelta = counter.rasterFrames - drag->raster;
    drag->scenesDelta = FrameCounter::sceneBuilds - drag->scenes;
    drag->tracersDelta = FrameCounter::tracerBuilds - drag->tracers;
    // Emptied right before the release, so the report can tell whether the handler has filled it
    // since.
    InteractionTest::releasedOrientation.reset();
    SyntheticInput::button(1, false);
    driverLater(1, [drag] { driverDragReport(drag); });
}

// Prepares the drag test: installs the timing hooks, starts the stall watch, makes one warm-up
// drag, and after a second of rest takes the baseline and presses the button.
void driverDragTest(double seconds, const InteractionTest::CameraSource& camera) {
    QPointer<QWidget> window = driverWindow();
    if (!window) {
        driverSay("drag      COULD NOT MEASURE \u2014 no visible window");
        return InteractionTest::finish(2);
    }
    driverActivate(window);
    auto drag = std::make_shared<DriverDrag>();
    drag->window = window;
    drag->camera = camera;
    drag->seconds = seconds;
    driverLater(0.5, [drag] {
        if (!drag->window) return InteractionTest::finish(2);
        FrameTest::installGPUTimeSink(true);
        InteractionTest::mainActorWorst.clear();
        // Each time is passed to the scheduler and not stored on the spot, so the table is changed
        // on a later turn and not in the middle of the drawing that reports it.
        ImpostorRenderer::cpuTimeSink = [](const std::string& label, double ms) {
            MainActor::scheduler().after(0, [label, ms] {
                auto& worst = InteractionTest::mainActorWorst;
                const auto found = worst.find(label);
                // Keeps the largest time for each label. A label seen for the first time is stored
                // only if its time is above 0.
                if (found == worst.end() ? ms > 0 : ms > found->second) worst[label] = ms;
            });
        };
        // The stall watch: the event loop stamps every 2 ms while it is free to.
        InteractionTest::actorWatch.start();
        drag->watch = std::make_shared<QTimer>();
        drag->watch->setTimerType(Qt::PreciseTimer);
        // The stamps show when the loop was free. Two that lie 40 ms apart mean that it was busy
        // in between and could not wake.
        QObject::connect(drag->watch.get(), &QTimer::timeout,
                         [] { InteractionTest::actorWatch.stamps.push_back(driverNow()); });
        drag->watch->start(2);
        CanvasSurface* canvas = driverCanvas(drag->window);
        // Without a canvas the drag goes to the middle of the window.
        drag->centre =
            canvas ? driverViewport(canvas).center() : drag->window->mapToGlobal(drag->window->rect().center());
        if (!driverInside(drag->window, drag->centre)) {
            driverSay(harnessFormat("drag      COULD NOT MEASURE \u2014 the point (%d, %d) lies outside QUIB's window",
                                    drag->centre.x(), drag->centre.y()));
            return InteractionTest::finish(2);
        }
        // The warm-up drag takes the costs of the first motion, so the baseline starts from a
        // canvas that has been dragged before.
        driverGesture(
            drag->window, driverDragFrom(drag->centre),
            [drag] {
                driverLater(1, [drag] {
                    FrameCounter& counter = FrameCounter::shared();
                    drag->arrivals = InteractionTest::dragArrivals;
                    drag->sentences = InteractionTest::dragSentences;
                    drag->traced = counter.tracedFrames;
                    drag->tracedNew = counter.tracedNewFrames;
                    drag->raster = counter.rasterFrames;
                    drag->scenes = FrameCounter::sceneBuilds;
                    drag->tracers = FrameCounter::tracerBuilds;
                    drag->gpuBase = counter.gpuSamples.size();
                    drag->stampBase = counter.frameStamps.size();
                    // The width at rest is also the first value the loop compares with, so a drop
                    // in resolution at the press counts as a change.
                    drag->restWidth = drag->lastWidth = counter.drawableWidth;
                    counter.recordingFrames = true;
                    drag->previous = drag->camera().orientation;
                    drag->t0 = driverNow();
                    drag->last = drag->centre;
                    SyntheticInput::moveTo(drag->centre.x(), drag->centre.y());
                    SyntheticInput::button(1, true);
                    // A short wait lets the press arrive before the first move of the loop.
                    driverLater(0.02, [drag] { driverDragLoop(drag); });
                });
            },
            [](QPoint p) {
                driverSay(harnessFormat(
                    "drag      COULD NOT MEASURE \u2014 the point (%d, %d) lies outside QUIB's window", p.x(), p.y()));
                InteractionTest::finish(2);
            });
    });
}

// MARK: the move test

struct DriverMove {
    // State of the move test, shared by the moving part and the resizing part that follows it.
    QPointer<QWidget> window;
    InteractionTest::CentreProbe probe;
    // Complaints from both parts; any entry makes the final status 1.
    std::vector<std::string> notes;
    // Samples at the start of a part, samples at the last look, and how often the count fell,
    // which is the sign that the accumulation began anew.
    std::int64_t s0 = 0, previous = 0, restarts = 0, viewportChanges = 0, worstDrop = 0;
    InteractionTest::Point f0, v0;
    // Two running totals from the probe: resizes asked for, and those among them for a size
    // already in place.
    std::pair<std::int64_t, std::int64_t> resizes0;
    QPoint origin;
    QSize size;
    double drift = 0;
    // Fed with the positions the window really took.
    PointerTravel travel;
};

// Waits for 128 settled samples or the limit, then hands on the samples it found.
void driverSettled(double limit, std::function<void(std::int64_t)> next) {
    // The limit is a length of time here. Whatever count has been reached by then is handed on, 0
    // included, so the caller decides whether that is enough.
    driverPoll([] { return FrameCounter::shared().settledSamples > 127; }, driverNow() + limit, 0.03,
               [next = std::move(next)](bool) { next(FrameCounter::shared().settledSamples); });
}

void driverMoveEnd(std::shared_ptr<DriverMove> move) {
    // No window manager draws a title bar under a bare X server: the window's frame is its client area.
    if (!move->window || move->window->frameGeometry() == move->window->geometry())
        driverSay("move      NOT MEASURED \u2014 no window manager draws a title bar here");
    // The title bar line above is information and leaves the status alone.
    InteractionTest::finish(move->notes.empty() ? 0 : 1);
}

// Resizes the window twenty times round its own size and checks that the host is not asked for a
// size it already has. It waits for the picture to settle first, so that restarts can be counted.
void driverResizePhase(std::shared_ptr<DriverMove> move) {
    driverSettled(8, [move](std::int64_t s0) {
        if (!move->window) return InteractionTest::finish(2);
        move->s0 = move->previous = s0;
        move->restarts = 0;
        move->origin = move->window->pos();
        move->size = move->window->size();
        move->resizes0 = move->probe.resizes();
        auto step = std::make_shared<std::function<void(int)>>();
        *step = [move, step](int k) {
            if (!move->window) return InteractionTest::finish(2);
            if (k < 20) {
                // The width swings by up to 35 points and the height by up to 15: step 0 asks for
                // 35 less and 15 less. The width differs at every step, so two requests in a row
                // are never equal.
                move->window->setGeometry(QRect(move->window->geometry().topLeft(),
                                                move->size + QSize(((k % 11) - 5) * 7, ((k % 7) - 3) * 5)));
                return driverLater(0.04, [move, step, k] {
                    const std::int64_t samples = FrameCounter::shared().settledSamples;
                    // The count grows while the picture settles, so a lower one than at the last
                    // look means a restart. The size of the fall shows how much was thrown away.
                    if (samples < move->previous) {
                        move->restarts += 1;
                        move->worstDrop = std::max(move->worstDrop, move->previous - samples);
                    }
                    move->previous = samples;
                    (*step)(k + 1);
                });
            }
            // Puts the user's size back. The half second that follows lets this last resize be
            // counted with the others.
            move->window->resize(move->size);
            driverLater(0.5, [move] {
                const auto [c1, u1] = move->probe.resizes();
                // Differences from the start of this part, since the probe's totals run on through
                // the whole session.
                const std::int64_t calls = c1 - move->resizes0.first, unchanged = u1 - move->resizes0.second;
                driverSay("move      resizing 20 times asked the host to resize " + std::to_string(calls) +
                          " time(s), " + std::to_string(unchanged) + " of them for a size it already had");
                driverSay("move      accumulation restarted " + std::to_string(move->restarts) +
                          " time(s) during the resizes, worst drop " + std::to_string(move->worstDrop) + " samples (" +
                          std::to_string(move->s0) + " before)");
                if (unchanged >= 1) {
                    const std::string note = "the host was asked to resize " + std::to_string(unchanged) +
                                             " time(s) for a size it already had";
                    driverSay("FAIL move \u2014 " + note);
                    move->notes.push_back(note);
                }
                driverMoveEnd(move);
            });
        };
        (*step)(0);
    });
}

// Moves the window about without changing its size. The figure should stay where it is inside the
// window, the settled picture should be kept and the viewport should not change. The resizing part
// follows.
void driverMoveTest() {
    QPointer<QWidget> window = driverWindow();
    if (!window) {
        driverSay("move      COULD NOT MEASURE \u2014 no visible window");
        return InteractionTest::finish(2);
    }
    if (!InteractionTest::centreProbe) {
        driverSay("move      COULD NOT MEASURE \u2014 no centre probe");
        return InteractionTest::finish(2);
    }
    auto move = std::make_shared<DriverMove>();
    move->window = window;
    move->probe = *InteractionTest::centreProbe;
    driverActivate(window);
    driverLater(0.5, [move] {
        // A settled picture is the starting point: only then can a lost accumulation be seen as a
        // fall in the count.
        driverSettled(10, [move](std::int64_t s0) {
            if (!move->window) return InteractionTest::finish(2);
            if (s0 < 1) {
                driverSay("move      COULD NOT MEASURE \u2014 nothing settled in 10 s");
                return InteractionTest::finish(2);
            }
            const auto figure = move->probe.figure();
            if (!figure) {
                driverSay("move      COULD NOT MEASURE \u2014 the frame is not traced");
                return InteractionTest::finish(2);
            }
            move->s0 = move->previous = s0;
            // The figure's centre and the viewport's size at the start are what each of the sixty
            // looks is compared with.
            move->f0 = {figure->x, figure->y};
            move->v0 = move->probe.viewport();
            move->resizes0 = move->probe.resizes();
            move->origin = move->window->pos();
            move->travel.moved(std::pair{double(move->origin.x()), double(move->origin.y())});
            auto step = std::make_shared<std::function<void(int)>>();
            *step = [move, step](int k) {
                if (!move->window) return InteractionTest::finish(2);
                if (k < 60) {
                    // The window wanders up to 35 points to the sides and 10 up or down from where
                    // it stood; the height changes at every third step.
                    move->window->move(move->origin + QPoint(int(std::lround(((k % 21) - 10) * 3.5)),
                                                             int(std::lround((((k / 3) % 9) - 4) * 2.5))));
                    return driverLater(0.025, [move, step, k] {
                        if (!move->window) return InteractionTest::finish(2);
                        // What the window system made of the request, not the request.
                        const QPoint at = move->window->pos();
                        move->travel.moved(std::pair{double(at.x()), double(at.y())});
                        const std::int64_t samples = FrameCounter::shared().settledSamples;
                        if (samples < move->previous) move->restarts += 1;
                        move->previous = samples;
                        const InteractionTest::Point v = move->probe.viewport();
                        // Compared exactly: moving a window gives no reason for its viewport to
                        // change at all.
                        if (v.x != move->v0.x || v.y != move->v0.y) move->viewportChanges += 1;
                        // Keeps the largest distance from the start, so a shift that is later
                        // undone still shows.
                        if (const auto f = move->probe.figure())
                            move->drift = std::max(move->drift, std::hypot(f->x - move->f0.x, f->y - move->f0.y));
                        (*step)(k + 1);
                    });
                }
                // Returns the window to where the user had it before the results are read.
                move->window->move(move->origin);
                driverLater(0.5, [move] {
                    const auto [c1, u1] = move->probe.resizes();
                    const std::int64_t s1 = FrameCounter::shared().settledSamples;
                    driverSay(harnessFormat("move      the window travelled %.0f pt over 60 moves; the figure's centre "
                                            "moved %.2f pt within it",
                                            move->travel.travelled, move->drift));
                    driverSay("move      layout asked the host to resize " + std::to_string(c1 - move->resizes0.first) +
                              " time(s) during the move, " + std::to_string(u1 - move->resizes0.second) +
                              " of them for the size it already had");
                    driverSay("move      accumulation restarted " + std::to_string(move->restarts) + " time(s) (" +
                              std::to_string(move->s0) + " samples before, " + std::to_string(s1) +
                              " after) and the viewport's point size changed " + std::to_string(move->viewportChanges) +
                              " time(s)");
                    std::vector<std::string> notes;
                    // A quarter of a point is allowed for the noise of finding the centre.
                    if (move->drift > 0.25)
                        notes.push_back(harnessFormat(
                            "the figure moved %.2f pt inside a window that only changed position", move->drift));
                    if (move->restarts >= 1)
                        notes.push_back("moving the window discarded what had been accumulated " +
                                        std::to_string(move->restarts) +
                                        " time(s), so the image restarts its convergence in full view");
                    if (move->viewportChanges >= 1)
                        notes.push_back("the viewport's size in points changed " +
                                        std::to_string(move->viewportChanges) +
                                        " time(s) during a move, which reaches the camera through ChromeInsets.apply");
                    if (notes.empty()) driverSay("ok   move \u2014 the figure holds still while the window moves");
                    for (const std::string& note : notes) driverSay("FAIL move \u2014 " + note);
                    // Stored before the resizing part starts, since that part adds its own note to
                    // this list and then decides the status.
                    move->notes = notes;
                    driverResizePhase(move);
                });
            };
            (*step)(0);
        });
    });
}

} // namespace

// The test that every synthetic move and click is measured against. The frame geometry is in
// global coordinates and includes any title bar and border; a null or hidden window takes no point
// at all.
bool InteractionDriver::aimable(const QWidget* window, const QPoint& global) {
    return window && window->isVisible() && window->frameGeometry().contains(global);
}

// Reports where the capsule and its two fields lie, for the checks on the command bar. It has to
// be called again after a layout change, because the frames are stored as plain numbers.
void InteractionDriver::noteEntryFrames(const QWidget* capsule, const QWidget* find, const QWidget* command) {
    auto frame = [](const QWidget* widget) -> std::optional<InteractionTest::Rect> {
        // A missing or hidden widget clears its entry, so the checks report it as not measured and
        // do not use an old frame.
        if (!widget || !widget->isVisible()) return std::nullopt;
        // Relative to the top-level window, the same coordinates that the command bar check
        // compares with the window's width.
        const QPoint origin = widget->mapTo(widget->window(), QPoint(0, 0));
        return InteractionTest::Rect{double(origin.x()), double(origin.y()), double(widget->width()),
                                     double(widget->height())};
    };
    InteractionTest::commandCapsule = frame(capsule);
    InteractionTest::findField = frame(find);
    InteractionTest::commandField = frame(command);
}

// Hands the entry points to the harness and starts nothing itself. Calling it again puts the same
// functions in place.
void InteractionDriver::install() {
    InteractionTest::Driver driver;
    driver.run = driverInteraction;
    driver.zoom = driverZoom;
    driver.reset = driverReset;
    driver.ligand = driverLigand;
    driver.drag = driverDragTest;
    driver.move = driverMoveTest;
    InteractionTest::driver = std::move(driver);
}

} // namespace quib
