// The interaction run's checks of the canvas: its viewport, turning, centring, panning, zoom and chrome.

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

// Lights the model meter and judges whether it drew. A draw count below 1 at the start means there
// is no meter on screen to test, so the verdict gets an empty reading instead of a wait that could
// not succeed.
void modelMeterLights(DriverRun&, Judged judged) {
    const std::int64_t start = InteractionTest::modelMeterDraws;
    if (start < 1) return judged(HarnessVerdicts::modelMeter(std::nullopt, 0));
    // The level is zeroed before began(), so a reading of 1.0 left from earlier use cannot end the
    // poll at once. The poll gives the meter 2 s to reach 1.0, and its own outcome is ignored
    // because the verdict reads the level itself.
    InteractionTest::modelMeterDrawn = 0;
    ModelMeter::shared().began();
    driverPoll([] { return InteractionTest::modelMeterDrawn >= 1.0; }, driverNow() + 2, 0.05,
               [judged, start](bool) {
                   // The level and the draws since `start` are read while the meter is still
                   // running. Calling ended() first could let the meter fall back and spoil the
                   // reading.
                   const Result result = HarnessVerdicts::modelMeter(InteractionTest::modelMeterDrawn,
                                                                     InteractionTest::modelMeterDraws - start);
                   // This balances began() above on the timed-out path as well, so the meter is
                   // not left running for the checks that follow.
                   ModelMeter::shared().ended();
                   judged(result);
               });
}

// Compares the canvas widget's rectangle with the one the overlays were laid out in. Labels and
// picks line up with the picture only while the two agree.
void oneViewportRectangle(DriverRun& run, Judged judged) {
    const std::string name = "one rectangle for the viewport";
    if (!run.canvas) return judged({name, false, "no canvas view in the window"});
    // The canvas origin is mapped into the window's coordinates because the comparison needs both
    // rectangles in one system, whatever parents lie between the canvas and the window.
    const QPoint origin = run.canvas->mapTo(run.window, QPoint(0, 0));
    const QRectF m(origin, QSizeF(run.canvas->size()));
    const std::optional<InteractionTest::Rect> reported = InteractionTest::overlayFrame;
    // A frame with both sides zero counts as not reported. With just one side zero it is still
    // compared, and then fails on size.
    if (!reported || (reported->width == 0 && reported->height == 0))
        return judged({name, false,
                       "INCONCLUSIVE: the viewport never reported its frame, so there is nothing to compare the GL "
                       "surface against. This says nothing about the app."});
    const QRectF o(reported->x, reported->y, reported->width, reported->height);
    // Centres and sizes together fix a rectangle, and each may differ by less than half a unit,
    // which absorbs rounding. For example, a canvas of 800x600 at (0, 0) against overlays of
    // 800x560 at (0, 40) has centres at y 300 and 320, so dy is -20 and the check fails.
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

// Asks the toolkit which child widget lies at the window's centre and sends no event, so it can
// run without disturbing the pointer, the camera or the selection.
void centreTakesTheClick(DriverRun& run, Judged judged) {
    const std::string name = "the canvas centre takes the click";
    QWidget* hit = run.window->childAt(run.window->rect().center());
    if (!hit) return judged({name, false, "nothing hit-tested at all"});
    const std::string type = dynamic_cast<CanvasSurface*>(hit) ? "CanvasSurface" : hit->metaObject()->className();
    // Drops any namespace by cutting after the last colon: "a::Panel" becomes "Panel", and a name
    // with no colon is kept whole.
    const std::string shortType = type.substr(type.rfind(':') == std::string::npos ? 0 : type.rfind(':') + 1);
    // The test is for this very widget, not its type, so a second CanvasSurface lying over the
    // run's own canvas still fails.
    if (hit == run.canvas.data()) return judged({name, true, "the viewport receives it (" + shortType + ")"});
    judged({name, false,
            "A PIECE OF CHROME IS OVER THE MOLECULE: the click at the centre of the canvas lands on " + shortType +
                ", not the GL view."});
}

// Makes the same drag twice from the same point and compares the angles turned, with the second as
// the reference. The camera is read before, between and after. `run` is held by reference through
// both gestures, so it must outlive them.
void firstDragDoesNotLurch(DriverRun& run, Judged judged) {
    const auto aim = driverAim(run, "the first drag turns as far as the second", judged);
    if (!aim) return;
    // This refers into the local `aim`, which dies when the function returns. The lambdas below
    // capture `name` by value, so each gets its own string and can run later.
    const std::string& name = aim->name;
    const QPoint start = driverViewport(run.canvas).center();
    const Camera c0 = run.camera();
    // One refusal callback serves both gestures. Whichever is refused, the check ends there with
    // the outside-window verdict and the later steps do not run.
    const auto refused = aim->refused();
    driverGesture(
        run.window, driverDragFrom(start),
        [&run, judged, name, start, c0, refused] {
            const Camera c1 = run.camera();
            driverGesture(
                run.window, driverDragFrom(start),
                [&run, judged, name, c0, c1] {
                    const Camera c2 = run.camera();
                    const double first = driverAngle(c0, c1), second = driverAngle(c1, c2);
                    // Without a real second turn the ratio means nothing: twice zero is zero, and
                    // the slightest first turn would be reported as a lurch.
                    if (second <= 0.01)
                        return judged({name, false,
                                       "INCONCLUSIVE: the second drag turned nothing, so there is no reference "
                                       "to compare the first against."});
                    // The limit is one-sided and generous. Against a second turn of 20 degrees, a
                    // first of 30 passes and a first of 50 fails, since the limit is 40.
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

// Drags twice and asks whether the second drag moved the eye. It aims at the centre of the window,
// not of the canvas, and so builds its DriverAim directly without needing a canvas.
void dragRotatesTheCamera(DriverRun& run, Judged judged) {
    const DriverAim aim{"drag rotates the camera", judged};
    const std::string& name = aim.name;
    const QPoint start = run.window->mapToGlobal(run.window->rect().center());
    const auto refused = aim.refused();
    driverGesture(
        run.window, driverDragFrom(start),
        [&run, judged, name, start, refused] {
            // The eye is first read after the first drag, so whatever that drag did, including
            // nothing, does not count towards the verdict.
            const Vec3 e1 = run.camera().eye();
            driverGesture(
                run.window, driverDragFrom(start),
                [&run, judged, name, e1] {
                    const Vec3 e2 = run.camera().eye();
                    // The comparison is exact, with no tolerance: a change in one coordinate is
                    // enough to show that the drag reached the camera.
                    if (e1.x != e2.x || e1.y != e2.y || e1.z != e2.z)
                        return judged(
                            {name, true,
                             harnessFormat("the second drag moved the eye (%.1f, %.1f, %.1f) \u2192 (%.1f, %.1f, %.1f)",
                                           e1.x, e1.y, e1.z, e2.x, e2.y, e2.z)});
                    // Reached when the eye stood still. The arrival count tells a camera that did
                    // not respond from synthetic events that did not arrive, and the second case
                    // is reported as inconclusive.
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

// Frames the atoms with a statement, waits for the picture to settle, and compares the centre of
// the drawn atom pixels with the centre of the canvas left free by the chrome.
void figureIsCentred(DriverRun& run, Judged judged) {
    const auto aim = driverAim(run, "the figure is centred on the visible canvas", judged);
    if (!aim) return;
    const std::string& name = aim->name;
    driverStatement("look at atoms");
    // The pause comes before the wait for stillness because the old picture is still too: two
    // equal readings taken before the new framing starts would end that wait early.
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
            // The chrome takes space on the right and at the bottom, so the visible centre lies
            // left of and above the view's. With a view of 1000 by 800 and insets of, say, 200 and
            // 100, it is (400, 350), not (500, 400).
            const double vx = (w - ChromeInsets::trailing) * 0.5, vy = (h - ChromeInsets::bottom) * 0.5;
            // One tolerance, 5% of the width, serves both axes: 50 for a view 1000 wide, whatever
            // its height.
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

// Gives the pan's verdict from the figure's centre before and after the drag. Both are fractions
// of the picture, so they are scaled by the canvas size before being compared with the length of
// the drag.
void panJudged(DriverRun& run, Judged judged, const std::string& name, InteractionTest::Centre before) {
    const auto after = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
    if (!after) return judged({name, false, "the pan emptied the viewport entirely"});
    const double w = run.canvas->width(), h = run.canvas->height();
    const double dx = std::abs(after->x - before.x) * w, dy = std::abs(after->y - before.y) * h;
    // The drag is 60 across and level, so the band is wide around 60 and the vertical drift is
    // capped. On a canvas 1200 wide, a shift of 0.05 is 60 and passes, while 0.01 is 12 and fails.
    // Absolute values are used, so the direction is not tested.
    if (dx > 24 && dx < 150 && dy < 60)
        return judged({name, true, harnessFormat("a %.0f pt shift-drag moved the picture %.0f px", 60.0, dx)});
    judged({name, false,
            harnessFormat("A %.0f pt SHIFT-DRAG MOVED THE PICTURE %.0f px across and %.0f px down (from "
                          "%.0f,%.0f to %.0f,%.0f over %lld and %lld atom pixels). `Camera.pan` takes "
                          "fractions of the view's half-height, not points.",
                          60.0, dx, dy, before.x * w, before.y * h, after->x * w, after->y * h,
                          static_cast<long long>(before.count), static_cast<long long>(after->count))});
}

// Shift-drags across the middle of the canvas and leaves the verdict to panJudged. The figure is
// framed and still before the first reading, otherwise leftover motion from the statement would be
// counted as pan.
void panMovesAsFarAsThePointer(DriverRun& run, Judged judged) {
    const auto aim = driverAim(run, "a pan moves the picture as far as the pointer", judged);
    if (!aim) return;
    const std::string& name = aim->name;
    const auto refused = aim->refused();
    driverStatement("look at atoms");
    driverLater(0.9, [&run, judged, name, refused] {
        driverStillFigure(6, [&run, judged, name, refused] {
            const auto before = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
            if (!before) return judged({name, false, "INCONCLUSIVE: nothing is drawn to pan"});
            const QPoint mid = driverViewport(run.canvas).center();
            DriverGesture pan;
            // Thirteen points run from 30 left of the middle to 30 right of it in steps of 5.
            // Their total of 60 is repeated as a literal in panJudged's messages, so the two must
            // change together.
            for (int k = 0; k <= 12; ++k) pan.points.push_back(mid + QPoint(-30 + 5 * k, 0));
            pan.afterRelease = 0.5;
            pan.shift = true;
            driverGesture(
                run.window, pan,
                [&run, judged, name, before] {
                    // The picture moves when a frame is drawn after the gesture, which a loaded machine delays.
                    const double width = run.canvas->width();
                    // The threshold of 24 equals the lower bound in panJudged. If it were smaller,
                    // the poll could stop at a movement that panJudged then rejects as too short.
                    auto moved = [before, width] {
                        const auto c = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
                        return c && std::abs(c->x - before->x) * width > 24;
                    };
                    // The poll's answer is dropped because panJudged measures again. If the figure
                    // has left the picture, `moved` stays false, the 5 s run out, and panJudged
                    // reports the empty viewport.
                    driverPoll(moved, driverNow() + 5, 0.05,
                               [&run, judged, name, before](bool) { panJudged(run, judged, name, *before); });
                },
                refused);
        });
    });
}

// Zooms by 2, runs a statement that has no reason to move the camera, and checks that the distance
// is the same after it as before it.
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
            // Undoes the zoom before judging, so both verdicts leave the camera at its starting
            // distance. From 50 zoomed to 100 the factor is 0.5; had the statement already put it
            // back to 50, the factor would be 1. The floor of 0.001 prevents a division by zero.
            InteractionTest::zoomBy(d0 / std::max(d2, 0.001f));
            // The change is relative to the distance before the statement, with 2% allowed: 100 to
            // 101 passes, 100 to 50 fails.
            if (std::abs(d2 - d1) / std::max(d1, 0.001f) < 0.02f)
                return judged({name, true, harnessFormat("the camera stayed at %.2f \u00c5 through a statement", d1)});
            judged({name, false,
                    harnessFormat("THE STATEMENT RESET THE CAMERA: %.2f \u00c5 before it and %.2f \u00c5 after, so the "
                                  "author's zoom is discarded by the next line they type",
                                  d1, d2)});
        });
    });
}

// Sends four wheel notches over the canvas and waits for the camera's distance to change. Unlike
// the check before it, it does not restore the distance afterwards.
void theWheelZooms(DriverRun& run, Judged judged) {
    const auto aim = driverAim(run, "the scroll wheel zooms", judged);
    if (!aim) return;
    const std::string& name = aim->name;
    const auto refused = aim->refused();
    const QPoint mid = driverViewport(run.canvas).center();
    // The point is checked before the pointer is moved, so a covered or misplaced window ends the
    // check without touching the pointer.
    if (!driverInside(run.window, mid)) return refused(mid);
    const float d0 = run.camera().distance;
    SyntheticInput::moveTo(mid.x(), mid.y());
    // The function has to call itself from a later event, so it lives on the heap and holds a
    // pointer to itself. That cycle keeps it alive between notches, and the poll's callback breaks
    // it by clearing the function.
    auto notch = std::make_shared<std::function<void(int)>>();
    *notch = [&run, judged, name, refused, d0, notch, mid](int left) {
        if (left > 0) {
            // The pointer must still be over the window for the notch to go.
            const auto at = SyntheticInput::pointer();
            if (!at || !driverInside(run.window, QPoint(at->first, at->second)))
                return refused(at ? QPoint(at->first, at->second) : mid);
            // X reports the wheel as buttons, and button 5 is one notch down. Each notch needs its
            // own press and release.
            SyntheticInput::button(5, true);
            SyntheticInput::button(5, false);
            // The count runs 4, 3, 2, 1 with 0.08 s after each notch, and the call with 0 goes on
            // to the poll.
            return driverLater(0.08, [notch, left] { (*notch)(left - 1); });
        }
        // The notches reach the camera as the toolkit handles them, which a loaded machine delays.
        auto zoomed = [&run, d0] { return std::abs(run.camera().distance - d0) / std::max(d0, 0.001f) > 0.02f; };
        // The callback carries its own copies of `judged` and `name`, because clearing `*notch`
        // destroys the closure that held the others. The distance is read again afterwards,
        // against the same 2% that ended the poll.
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
    // The short pause lets the pointer's move arrive first, so the first notch is delivered to the
    // canvas.
    driverLater(0.15, [notch] { (*notch)(4); });
}

// Zooms out and in through a list of steps and notes each one after which no atom pixels are
// found. It needs a drawn figure to begin with, since otherwise every step would look blank.
void zoomKeepsTheFigure(DriverRun&, Judged judged) {
    const std::string name = "zooming does not empty the canvas";
    auto centre = [] { return InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt; };
    if (!centre() || !InteractionTest::zoomBy) return judged({name, false, "INCONCLUSIVE: nothing is drawn to zoom"});
    struct Step {
        float factor;
        const char* label;
    };
    // The factors cancel in pairs, 2.5 with 0.4 and 0.3 with 1/0.3, so a full run ends at the
    // starting distance. The list is static, which lets the delayed steps use it after the
    // function has returned.
    static const std::vector<Step> steps{
        {2.5f, "2.5\u00d7 out"}, {0.4f, "back"}, {0.3f, "0.3\u00d7 in"}, {1 / 0.3f, "back"}};
    auto blank = std::make_shared<std::vector<std::string>>();
    auto step = std::make_shared<std::function<void(std::size_t)>>();
    *step = [judged, name, blank, step, centre](std::size_t i) {
        // The index past the last step ends the chain. Blank steps are gathered up to this point,
        // not judged at the first, so the message names each of them, for example "2.5× out,
        // back".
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
        // The figure is looked for 0.4 s after the zoom, to give a frame time to be drawn. The
        // next step starts from inside this callback, so two zooms are not in flight together.
        driverLater(0.4, [step, blank, centre, i] {
            const auto c = centre();
            if (!c || c->count == 0) blank->push_back(steps[i].label);
            (*step)(i + 1);
        });
    };
    (*step)(0);
}

void commandBarFits(DriverRun& run, Judged judged) {
    const std::string name = "the command bar fits inside the window";
    const auto k = InteractionTest::commandCapsule;
    if (!k || (k->width == 0 && k->height == 0))
        return judged({name, false,
                       "INCONCLUSIVE: the command capsule never reported its geometry, so there is nothing "
                       "to check."});
    // The capsule must fit the window's width less the chrome on the right, so one that reaches
    // under that chrome counts as clipped although it is still inside the window.
    const double canvas = run.window->width() - ChromeInsets::trailing;
    // Adds what sticks out on the left to what sticks out on the right. A capsule 620 wide at x
    // -10 in a canvas of 600 is over by 10 on each side, so the overflow is 20.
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

// Checks that the find and command fields have equal heights, do not overlap, and that the find
// field lies in the capsule. The layout may still be settling, so it waits up to 1.5 s for the
// heights to agree.
void twoEntryBoxes(DriverRun&, Judged judged) {
    const std::string name = "the two entry boxes are two boxes";
    auto reported = [](const std::optional<InteractionTest::Rect>& r) {
        return r && (r->width != 0 || r->height != 0);
    };
    auto agree = [reported] {
        const auto f = InteractionTest::findField, g = InteractionTest::commandField;
        return reported(f) && reported(g) && std::abs(f->height - g->height) <= 1;
    };
    const double started = driverNow();
    // The geometry is read afresh here, after agreement or after the time has run out. `agreed`
    // affects just the wording of a pass; the verdict comes from these readings.
    driverPoll(agree, started + 1.5, 0.1, [judged, name, reported, started](bool agreed) {
        const auto f = InteractionTest::findField, g = InteractionTest::commandField;
        const auto k = InteractionTest::commandCapsule;
        if (!reported(f) || !reported(g))
            return judged({name, false,
                           "INCONCLUSIVE: the strip's fields did not report their geometry, so there is "
                           "nothing to compare."});
        std::vector<std::string> problems;
        const QRectF fr(f->x, f->y, f->width, f->height), gr(g->x, g->y, g->width, g->height);
        // Fields that share an edge do not intersect: find from 10 to 110 beside command from 110
        // passes, while command from 108 is an overlap.
        if (fr.intersects(gr))
            problems.push_back(harnessFormat("they overlap: find at %.0f\u2026%.0f, command at %.0f\u2026%.0f",
                                             fr.left(), fr.right(), gr.left(), gr.right()));
        if (std::abs(fr.height() - gr.height()) > 1)
            problems.push_back(harnessFormat("different heights, %.0f and %.0f, still unequal after 1.5 s of settling",
                                             fr.height(), gr.height()));
        // The capsule is widened by 2 on each side so that rounding or a border does not count as
        // outside. When the capsule reported no geometry, this test is skipped and the others
        // still decide.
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

// Switches the appearance and waits for the traced picture's ground to change brightness with no
// other input. The setting is shared by the application, so the old value is kept and put back.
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
    // Light turns to dark; dark, or no value set, turns to light.
    requests.appearance =
        (was && *was == Theme::Appearance::light) ? Theme::Appearance::dark : Theme::Appearance::light;
    // Weighs red, green and blue into one brightness. The weights add up to 1, so a grey keeps its
    // own value: 0.9 in each channel gives 0.9.
    auto luma = [](const std::array<double, 3>& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; };
    // The new ground shows once a frame is traced again, which a loaded machine delays.
    auto repainted = [corner, before, luma] {
        const auto now = corner();
        return now && std::abs(luma(*now) - luma(*before)) > 0.2;
    };
    driverPoll(repainted, driverNow() + 10, 0.1, [judged, name, was, before, corner](bool) {
        const auto after = corner();
        // The appearance is restored after the new ground is read and before any verdict, so each
        // way out leaves the setting as it was found.
        FileRequests::shared().appearance = was;
        if (!after) return judged({name, false, "the settled image went away when the appearance changed"});
        auto luma = [](const std::array<double, 3>& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; };
        const double a = luma(*before), b = luma(*after);
        // A change either way counts, since the switch may go to light or to dark: from 0.95 to
        // 0.10 is 0.85 and passes, from 0.95 to 0.90 is 0.05 and fails.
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

} // namespace quib::driver
