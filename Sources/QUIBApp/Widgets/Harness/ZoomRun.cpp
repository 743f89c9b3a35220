// The zoom test: the wheel's zoom timed on the live canvas.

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

// Works in stages, each started by a timer from the one before: settle, warm up, rest, take the
// starting counts, scroll for the given seconds, rest again, report. The counters are running
// totals, so each figure is a difference from its starting count, and those counts must be taken
// after the warm-up and before the first measured scroll.
void driverZoom(double seconds, const InteractionTest::CameraSource& camera) {
    QPointer<QWidget> window = driverMeasuredWindow("zoom");
    if (!window || driverDeclineIfLocked("zoom")) return;
    driverActivate(window);
    FrameTest::installGPUTimeSink(true);
    driverLater(0.5, [window, seconds, camera] {
        QPointer<CanvasSurface> canvas = driverCanvas(window);
        // Half a second has passed, so the window or the canvas may be gone by now.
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
            // If the canvas goes away in mid-run, scrolling stops but the timers carry on, and the
            // run still reaches its report.
            if (!canvas) return;
            const QPointF local = QPointF(canvas->rect().center());
            // A delta of 2 is 2 pixels and an angle of 16, where a full wheel notch is 120, so
            // each event is a small fraction of a notch.
            auto* event = new QWheelEvent(local, canvas->mapToGlobal(local), QPoint(0, delta), QPoint(0, delta * 8),
                                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            // Qt takes ownership of a posted event and deletes it after delivery, so it must come
            // from new and must not be deleted here. It is handled later by the event loop, not
            // during this call.
            QCoreApplication::postEvent(canvas, event);
        };
        // Shared by the warm-up, the measured loop and the final report, all of which run after
        // driverZoom has returned; hence the shared pointer below.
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
            // The end is set by the clock rather than by a count of events, so late timers mean
            // fewer events and not a longer run.
            const double elapsed = driverNow() - state->t0;
            if (elapsed < seconds) {
                // The sine has a period of 1.6 seconds, so the direction turns every 0.8: at 0.4
                // seconds the scroll is 2, at 1.2 seconds it is -2. This keeps the camera moving
                // back and forth instead of running to one end.
                scroll(std::sin(2 * std::numbers::pi * elapsed / 1.6) > 0 ? 2 : -2);
                state->figures.events += 1;
                const float now = camera().distance;
                ZoomFigures& f = state->figures;
                // Keeps the distance that lies farthest from the start in either direction. From a
                // start of 50, a reading of 52 is replaced by 47, as 3 is more than 2.
                if (!f.farthestDistance ||
                    std::abs(now - f.startDistance) > std::abs(*f.farthestDistance - f.startDistance))
                    f.farthestDistance = now;
                // At 8 milliseconds apart, at most about 125 events are sent each second.
                return driverLater(0.008, [measured] { (*measured)(); });
            }
            FrameCounter& counter = FrameCounter::shared();
            ZoomFigures& f = state->figures;
            // Measured afresh because the last timer overshoots a little, so the duration is at
            // least the seconds asked for.
            f.duration = driverNow() - state->t0;
            // Takes only the stamps added since the start: with a base of 300 and 420 stamps, the
            // last 120. The min makes the range empty, not invalid, should the list now be shorter
            // than the base.
            f.stamps.assign(counter.frameStamps.begin() +
                                std::ptrdiff_t(std::min(state->stampBase, counter.frameStamps.size())),
                            counter.frameStamps.end());
            // Taken as the scrolling stops; sentencesTotal is taken a second later from the same
            // base, so the gap between them is what came after the movement.
            f.sentencesMoving = InteractionTest::cameraSentences - state->sentences;
            f.traced = counter.tracedFrames - state->traced;
            f.tracedNew = counter.tracedNewFrames - state->tracedNew;
            f.raster = counter.rasterFrames - state->raster;
            f.sceneBuilds = FrameCounter::sceneBuilds - state->scenes;
            f.tracerBuilds = FrameCounter::tracerBuilds - state->tracers;
            // The rest lets late GPU samples and camera sentences arrive before they are
            // collected. The frame stamps were copied above, so frames drawn during this second do
            // not enter them.
            driverLater(1, [state, camera, window] {
                FrameCounter& counter = FrameCounter::shared();
                counter.recordingFrames = false;
                ZoomFigures& f = state->figures;
                f.sentencesTotal = InteractionTest::cameraSentences - state->sentences;
                f.endDistance = camera().distance;
                f.gpu.assign(counter.gpuSamples.begin() +
                                 std::ptrdiff_t(std::min(state->gpuBase, counter.gpuSamples.size())),
                             counter.gpuSamples.end());
                f.displayRate = driverDisplayRate(window);
                // The budget sentence is built from the same rate that the report receives.
                f.budget = FrameBudget::sentence(f.displayRate);
                const HarnessReport report = zoomReport(f);
                for (const std::string& line : report.lines) driverSay(line);
                InteractionTest::finish(report.status);
            });
        };
        *warm = [state, scroll, warm, measured, camera](int i) {
            // Twelve scrolls of 2 and twelve of -2 add up to zero, so the warm-up asks for no net
            // zoom. It takes about 0.2 seconds.
            if (i < 24) {
                scroll(i < 12 ? 2 : -2);
                return driverLater(0.008, [warm, i] { (*warm)(i + 1); });
            }
            // After a second's rest, what the warm-up caused falls below the starting counts and
            // stays out of the figures.
            driverLater(1, [state, measured, camera] {
                FrameCounter& counter = FrameCounter::shared();
                state->figures.startDistance = camera().distance;
                state->sentences = InteractionTest::cameraSentences;
                state->traced = counter.tracedFrames;
                state->tracedNew = counter.tracedNewFrames;
                state->raster = counter.rasterFrames;
                state->scenes = FrameCounter::sceneBuilds;
                state->tracers = FrameCounter::tracerBuilds;
                state->gpuBase = counter.gpuSamples.size();
                counter.recordingFrames = true;
                state->stampBase = counter.frameStamps.size();
                // The clock starts last, once the counts are in place, and the first measured step
                // follows directly without a timer.
                state->t0 = driverNow();
                (*measured)();
            });
        };
        driverLater(0.3, [warm] { (*warm)(0); });
    });
}

} // namespace quib::driver
