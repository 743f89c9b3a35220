// The drag test: a turning drag timed, the centre probed while turning, and the picture settling after release.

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

struct DriverDrag {
    QPointer<QWidget> window;
    InteractionTest::CameraSource camera;
    double seconds = 0;
    QPoint centre;
    std::vector<std::string> complaints;
    // The baseline.
    std::int64_t arrivals = 0, sentences = 0, traced = 0, tracedNew = 0, raster = 0, scenes = 0, tracers = 0;
    std::size_t gpuBase = 0, stampBase = 0;
    std::int64_t restWidth = 0;
    double t0 = 0;
    // The loop.
    QPoint last;
    PointerTravel travel;
    double degrees = 0;
    Quat previous;
    std::int64_t lastWidth = 0, widthChanges = 0;
    // The release.
    std::size_t stampsAtRelease = 0;
    double released = 0;
    std::int64_t sentencesMoving = 0, tracedDelta = 0, tracedNewDelta = 0, rasterDelta = 0, scenesDelta = 0,
                 tracersDelta = 0;
    std::shared_ptr<QTimer> watch;
};

void driverDragVerdict(const std::vector<std::string>& complaints) {
    const std::optional<double> hold = HarnessHold::afterDrag(std::getenv("QUIB_DRAG_HOLD"));
    if (hold) driverSay(std::string(HarnessHold::dragLine));
    for (const std::string& line : dragVerdict(complaints)) driverSay(line);
    const int status = complaints.empty() ? 0 : 1;
    if (!hold) return InteractionTest::finish(status);
    driverLater(*hold, [status] { InteractionTest::finish(status); });
}

// The settle stage: convergence after the release, a nudge that must be
// drawn, then the grain of each picture on the way to the finished one.
struct DriverSettle {
    std::shared_ptr<DriverDrag> drag;
    std::optional<InteractionTest::CentreProbe> probe;
    bool converged = false;
    double settle = 0;
    std::int64_t shown = 0, presented = 0;
    SettleSteps::Figures figures;
    // The nudge: the pictures it put on screen, the grains of the traced ones and when they came.
    std::int64_t nudgeFrom = 0, lastPictures = 0, lastShown = 0;
    std::vector<double> movingGrains, movingTimes;
    std::shared_ptr<QTimer> poll;
};

std::optional<double> driverGrain(const DriverSettle& s) {
    return s.probe && s.probe->grain ? s.probe->grain() : std::nullopt;
}

void driverSettleJudge(std::shared_ptr<DriverSettle> s) {
    std::vector<std::string>& complaints = s->drag->complaints;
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
    if (s->shown > 12)
        complaints.push_back("the settling image was shown " + std::to_string(s->shown) +
                             " times between the release and convergence, which is a frame-by-frame "
                             "crawl rather than steps");
    const double perSample = FrameCounter::costPerSample / 1000;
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
    if (const std::optional<double> grain = driverGrain(*s)) {
        s->figures.readings.push_back({samples, counter.refinementsShown, driverNow(), *grain});
        const char* shots = std::getenv("QUIB_GRAIN_SHOTS");
        if (shots && InteractionTest::saveShownFrame && InteractionTest::shotSamples.insert(samples).second)
            (void)InteractionTest::saveShownFrame(
                std::filesystem::path(std::string(shots) + "/settle-" + std::to_string(samples) + ".png"));
    }
    if (samples >= SettleSteps::full || driverNow() >= deadline) return driverSettleJudge(s);
    driverLater(0.02, [s, deadline] { driverSettleRead(s, deadline); });
}

// The refinement restarts after the nudge: the readings begin once it has.
void driverSettleRestart(std::shared_ptr<DriverSettle> s) {
    driverPoll([] { return FrameCounter::shared().settledSamples <= 32; }, driverNow() + 3, 0.01,
               [s](bool) { driverSettleRead(s, driverNow() + 10); });
}

// Pictures of a moving camera put on screen: the traced ones refined, and the
// rastered ones drawn while the tracer has nothing of the new view yet.
std::int64_t driverMovingPictures() {
    const FrameCounter& counter = FrameCounter::shared();
    return counter.refinementsShown + counter.rasterFrames;
}

void driverSettleNudge(std::shared_ptr<DriverSettle> s) {
    QWidget* window = s->drag->window;
    if (!window) return InteractionTest::finish(2);
    if (!window->screen() && !QGuiApplication::primaryScreen()) return driverSettleJudge(s);
    const QPoint p = window->mapToGlobal(window->rect().center());
    DriverGesture nudge;
    for (int i = 0; i <= 8; ++i) nudge.points.push_back(p + QPoint(5 * i, 0));
    nudge.afterPress = 0.005;
    nudge.betweenMoves = 0.03;
    nudge.afterRelease = 0.03;
    s->nudgeFrom = s->lastPictures = driverMovingPictures();
    s->lastShown = FrameCounter::shared().refinementsShown;
    s->poll = std::make_shared<QTimer>();
    s->poll->setTimerType(Qt::PreciseTimer);
    QObject::connect(s->poll.get(), &QTimer::timeout, [weak = std::weak_ptr<DriverSettle>(s)] {
        const auto s = weak.lock();
        if (!s) return;
        const std::int64_t pictures = driverMovingPictures(), shown = FrameCounter::shared().refinementsShown;
        if (pictures == s->lastPictures) return;
        s->lastPictures = pictures;
        s->movingTimes.push_back(driverNow());
        if (shown == s->lastShown) return;
        s->lastShown = shown;
        if (const std::optional<double> grain = driverGrain(*s)) s->movingGrains.push_back(*grain);
    });
    s->poll->start(5);
    driverGesture(
        window, nudge,
        [s] {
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
            s->poll->stop();
            driverSay("drag      NOT MEASURED \u2014 the nudge's points lie outside QUIB's window");
            driverSettleRestart(s);
        });
}

void driverDragSettle(std::shared_ptr<DriverDrag> drag) {
    auto s = std::make_shared<DriverSettle>();
    s->drag = std::move(drag);
    s->probe = InteractionTest::centreProbe;
    FrameCounter& counter = FrameCounter::shared();
    const std::int64_t shown0 = counter.refinementsShown, frames0 = counter.frames;
    const double t = driverNow();
    driverPoll([] { return FrameCounter::shared().settledSamples >= SettleSteps::full; }, t + 8, 0.03,
               [s, shown0, frames0, t](bool converged) {
                   FrameCounter& counter = FrameCounter::shared();
                   s->converged = converged;
                   s->settle = converged ? driverNow() - t : 0;
                   s->shown = counter.refinementsShown - shown0;
                   s->presented = counter.frames - frames0;
                   s->figures.settled = driverGrain(*s);
                   if (!s->figures.settled) return driverSettleJudge(s);
                   driverSettleNudge(s);
               });
}

// MARK: the centre probe while turning

struct DriverCentre {
    std::shared_ptr<DriverDrag> drag;
    InteractionTest::CentreProbe probe;
    Next done;
    Quat start, noted;
    std::int64_t sentencesNoted = 0;
    // The drag's 120 moves, global points, and the next to post.
    std::vector<QPoint> path;
    std::size_t next = 0;
    CentreTurn::Figures figures;
    std::optional<CentreTurn::Reading> before;
};

std::array<double, 4> driverQuat(const Quat& q) { return {q.ix, q.iy, q.iz, q.r}; }

std::optional<CentreTurn::Reading> driverCentreReading(const InteractionTest::CentreProbe& probe) {
    const std::optional<InteractionTest::Point> pivot = probe.pivot();
    if (!pivot) return std::nullopt;
    CentreTurn::Reading reading;
    reading.pivot = *pivot;
    if (const auto figure = probe.figure()) reading.figure = CentreTurn::Point{figure->x, figure->y};
    reading.box = probe.bounds();
    reading.scale = probe.scale();
    return reading;
}

void driverCentreNote(DriverCentre& c) {
    if (const auto reading = driverCentreReading(c.probe)) c.figures.readings.push_back(*reading);
}

void driverCentreEnd(std::shared_ptr<DriverCentre> c) {
    c->probe.holdScale(std::nullopt);
    DriverCentre& centre = *c;
    const InteractionTest::Point viewport = centre.probe.viewport();
    const InteractionTest::Chrome chrome = centre.probe.chrome();
    centre.figures.visibleWidth = viewport.x - chrome.trailing;
    centre.figures.visibleHeight = viewport.y - chrome.bottom;
    centre.figures.turned = Camera::deviation(centre.start, centre.drag->camera().orientation);
    const HarnessJudged judged = CentreTurn::judge(centre.figures);
    for (const std::string& line : judged.lines) driverSay(line);
    std::vector<std::string>& complaints = centre.drag->complaints;
    complaints.insert(complaints.end(), judged.complaints.begin(), judged.complaints.end());
    const Next done = std::move(centre.done);
    done();
}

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
            c->noted = c->drag->camera().orientation;
            driverLater(0.45, [c, next] {
                c->figures.restSentences = InteractionTest::dragSentences - c->sentencesNoted;
                c->figures.restChange =
                    CentreTurn::orientationChange(driverQuat(c->noted), driverQuat(c->drag->camera().orientation));
                next();
            });
        });
    if (k == 6) {
        c->before = driverCentreReading(c->probe);
        c->probe.holdScale(0.7);
        return driverLater(0.25, [c, next] {
            const auto after = driverCentreReading(c->probe);
            if (c->before && after) c->figures.drop = CentreTurn::Drop{*c->before, *after};
            next();
        });
    }
    if (k == 9)
        return driverLater(0.05, [c, next] {
            c->noted = c->drag->camera().orientation;
            driverStatement("hide water");
            driverLater(0.45, [c, next] {
                c->figures.statementChange =
                    CentreTurn::orientationChange(driverQuat(c->noted), driverQuat(c->drag->camera().orientation));
                next();
            });
        });
    next();
}

// Step k of twelve: ten moves 12 ms apart, a pause, the step's disturbance, a reading.
void driverCentreStep(std::shared_ptr<DriverCentre> c, int k, int i) {
    if (!c->drag->window) return InteractionTest::finish(2);
    if (k == 12) return driverCentreRelease(c);
    if (i < 10) {
        const QPoint& p = c->path[c->next++];
        SyntheticInput::moveTo(p.x(), p.y());
        return driverLater(0.012, [c, k, i] { driverCentreStep(c, k, i + 1); });
    }
    // The rest's sentences are counted from its last move: on a slow frame
    // the pauses before it can outlast the writer's own wait.
    if (k == 3) c->sentencesNoted = InteractionTest::dragSentences;
    driverLater(0.15, [c, k] {
        driverCentreDisturb(c, k, [c, k] {
            driverCentreNote(*c);
            driverCentreStep(c, k + 1, 0);
        });
    });
}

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
            x += 6 * std::cos(0.35 * k);
            y -= 0.5 * 6 * std::sin(0.35 * k);
            c->path.emplace_back(int(std::lround(x)), int(std::lround(y)));
        }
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
    c->probe.holdScale(1.0);
    SyntheticInput::moveTo(drag->centre.x(), drag->centre.y());
    SyntheticInput::button(1, true);
    driverPoll([] { return bool(QGuiApplication::mouseButtons() & Qt::LeftButton); }, driverNow() + 10, 0.01,
               [c](bool) { driverLater(0.05, [c] { driverCentreStep(c, 0, 0); }); });
}

void driverDragReport(std::shared_ptr<DriverDrag> drag) {
    FrameCounter& counter = FrameCounter::shared();
    counter.recordingFrames = false;
    drag->watch->stop();
    if (!InteractionTest::releasedOrientation) {
        driverSay("drag      COULD NOT MEASURE \u2014 the gesture never ended, so there is no release to read");
        return InteractionTest::finish(2);
    }
    const double jump = Camera::deviation(*InteractionTest::releasedOrientation, drag->camera().orientation);
    const std::int64_t sentencesByNow = InteractionTest::dragSentences - drag->sentences;
    DragFigures figures;
    DragComplaints::phases(counter.frameStamps, drag->stampBase, drag->stampsAtRelease, drag->t0, figures);
    figures.displayRate = driverDisplayRate(drag->window);
    const double display = 1000 / figures.displayRate;
    const std::int64_t events = InteractionTest::dragArrivals - drag->arrivals;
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
    if (LaunchArguments::contains("--passtiming")) InteractionTest::reportPassTimings();
    std::vector<std::pair<std::string, double>> worst(InteractionTest::mainActorWorst.begin(),
                                                      InteractionTest::mainActorWorst.end());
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
    std::vector<double> gpu(counter.gpuSamples.begin() +
                                std::ptrdiff_t(std::min(drag->gpuBase, counter.gpuSamples.size())),
                            counter.gpuSamples.end());
    if (!gpu.empty()) {
        std::sort(gpu.begin(), gpu.end());
        const std::size_t n = gpu.size();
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
    drag->complaints = raised.complaints;
    driverDragCentre(drag, [drag] { driverDragSettle(drag); });
}

void driverDragLoop(std::shared_ptr<DriverDrag> drag) {
    if (!drag->window) return InteractionTest::finish(2);
    FrameCounter& counter = FrameCounter::shared();
    const double elapsed = driverNow() - drag->t0;
    if (elapsed < drag->seconds) {
        const double theta = 2 * std::numbers::pi * elapsed / 2.4;
        const double r = std::min(0.25 * drag->window->height(), 140.0);
        const QPoint next = drag->centre + QPoint(int(std::lround(r * std::sin(theta))),
                                                  int(std::lround(0.5 * r * std::sin(2 * theta))));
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
            const float d = std::min(std::abs(a.ix * now.ix + a.iy * now.iy + a.iz * now.iz + a.r * now.r), 1.0f);
            drag->degrees += 2 * std::acos(double(d)) * 180 / std::numbers::pi;
            drag->previous = now;
            const std::int64_t width = FrameCounter::shared().drawableWidth;
            if (width != drag->lastWidth) {
                drag->widthChanges += 1;
                drag->lastWidth = width;
            }
            driverDragLoop(drag);
        });
    }
    drag->stampsAtRelease = counter.frameStamps.size();
    drag->released = driverNow();
    drag->sentencesMoving = InteractionTest::dragSentences - drag->sentences;
    drag->tracedDelta = counter.tracedFrames - drag->traced;
    drag->tracedNewDelta = counter.tracedNewFrames - drag->tracedNew;
    drag->rasterDelta = counter.rasterFrames - drag->raster;
    drag->scenesDelta = FrameCounter::sceneBuilds - drag->scenes;
    drag->tracersDelta = FrameCounter::tracerBuilds - drag->tracers;
    InteractionTest::releasedOrientation.reset();
    SyntheticInput::button(1, false);
    driverLater(1, [drag] { driverDragReport(drag); });
}

void driverDragTest(double seconds, const InteractionTest::CameraSource& camera) {
    QPointer<QWidget> window = driverMeasuredWindow("drag");
    if (!window || driverDeclineIfLocked("drag")) return;
    driverActivate(window);
    auto drag = std::make_shared<DriverDrag>();
    drag->window = window;
    drag->camera = camera;
    drag->seconds = seconds;
    driverAfterActivating(window, 0.5, [drag] {
        if (!drag->window) return InteractionTest::finish(2);
        if (const DriverStanding standing = driverStanding(drag->window); !standing.active || !standing.key) {
            driverSay(dragNotActive(standing.frontmost));
            return InteractionTest::finish(2);
        }
        FrameTest::installGPUTimeSink(true);
        InteractionTest::mainActorWorst.clear();
        ImpostorRenderer::cpuTimeSink = [](const std::string& label, double ms) {
            MainActor::scheduler().after(0, [label, ms] {
                auto& worst = InteractionTest::mainActorWorst;
                const auto found = worst.find(label);
                if (found == worst.end() ? ms > 0 : ms > found->second) worst[label] = ms;
            });
        };
        InteractionTest::listenForPassTimings(LaunchArguments::current());
        // The stall watch: the event loop stamps every 2 ms while it is free to.
        InteractionTest::actorWatch.start();
        drag->watch = std::make_shared<QTimer>();
        drag->watch->setTimerType(Qt::PreciseTimer);
        QObject::connect(drag->watch.get(), &QTimer::timeout,
                         [] { InteractionTest::actorWatch.stamps.push_back(driverNow()); });
        drag->watch->start(2);
        CanvasSurface* canvas = driverCanvas(drag->window);
        drag->centre =
            canvas ? driverViewport(canvas).center() : drag->window->mapToGlobal(drag->window->rect().center());
        if (!driverInside(drag->window, drag->centre)) {
            driverSay(harnessFormat("drag      COULD NOT MEASURE \u2014 the point (%d, %d) lies outside QUIB's window",
                                    drag->centre.x(), drag->centre.y()));
            return InteractionTest::finish(2);
        }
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
                    drag->restWidth = drag->lastWidth = counter.drawableWidth;
                    counter.recordingFrames = true;
                    drag->previous = drag->camera().orientation;
                    drag->t0 = driverNow();
                    drag->last = drag->centre;
                    SyntheticInput::moveTo(drag->centre.x(), drag->centre.y());
                    SyntheticInput::button(1, true);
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

} // namespace quib::driver
