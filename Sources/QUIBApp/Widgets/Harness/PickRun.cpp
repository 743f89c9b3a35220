// The residue clicks and the pick-agreement measurement of the interaction run.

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

// MARK: the residue clicks

// Whether a click at the global point reaches the canvas and no site marker drawn over it.
bool driverTakesClick(QWidget* window, CanvasSurface* canvas, QPointF global, const QRect& viewport) {
    if (!window || !canvas) return false;
    // childAt works in window coordinates and returns the child found at that point, so a panel
    // lying over the canvas gives another widget and the point is refused.
    if (window->childAt(window->mapFromGlobal(global.toPoint())) != canvas) return false;
    // Marker points are relative to the viewport, so the global point is shifted before it is
    // compared. The zone round a marker is a square without its edge: a marker at (100, 100)
    // refuses (147, 147) but not (148, 100).
    const double x = global.x() - viewport.x(), y = global.y() - viewport.y();
    return std::none_of(
        InteractionTest::siteMarkerPoints.begin(), InteractionTest::siteMarkerPoints.end(),
        [x, y](const InteractionTest::Point& m) { return std::abs(m.x - x) < 48 && std::abs(m.y - y) < 48; });
}

// A point that was tried and the residue found under it, which stays empty when there is no lookup
// or nothing resolves there.
struct DriverRing {
    QPointF at; // global
    std::optional<std::int32_t> residue;
};

// Tries the points of rings round the centre, each radius in turn, every `step` degrees, until one qualifies.
std::optional<DriverRing> driverRing(QPointF centre, const std::vector<double>& radii, double step,
                                     const QRect& viewport, double scale, const InteractionTest::ResidueAt& residueAt,
                                     const std::function<bool(const DriverRing&)>& qualifies) {
    // The order of the radii decides the preference: a rising list finds the point nearest the
    // centre first, a falling one the farthest.
    for (const double r : radii)
        for (double a = 0; a < 360; a += step) {
            const double theta = a * std::numbers::pi / 180;
            const QPointF p(centre.x() + r * std::cos(theta), centre.y() + r * std::sin(theta));
            // The lookup takes pixels of the drawable, counted from the viewport's corner. With a
            // scale of 2 and a viewport at x 100, the global x 250 becomes pixel 300.
            const int px = int(scale * (p.x() - viewport.x())), py = int(scale * (p.y() - viewport.y()));
            const DriverRing point{p, residueAt ? residueAt(px, py) : std::nullopt};
            // The predicate is called once per tried point, in order, until it accepts one.
            // Callers rely on this to count points as they go by.
            if (qualifies(point)) return point;
            // At radius 0 all angles give the same point, so it is tried once.
            if (r == 0) break;
        }
    return std::nullopt;
}

// Builds a rising or a falling list depending on the sign of the step, with the end included when
// a step lands on it: 0 to 10 by 4 gives 0, 4, 8, and 240 to 0 by -6 gives 41 radii. The step must
// not be 0, since r would then stand still.
std::vector<double> driverRadii(double from, double to, double by) {
    std::vector<double> radii;
    if (by > 0)
        for (double r = from; r <= to; r += by) radii.push_back(r);
    else
        for (double r = from; r >= to; r += by) radii.push_back(r);
    return radii;
}

// What the steps of the residue-click test share, kept alive by the callbacks that capture it. The
// run is held by plain pointer, so it has to outlive the whole chain of callbacks.
struct DriverOpening {
    DriverRun* run = nullptr;
    Judged judged;
    InteractionTest::ResidueAt residueAt;
    QRect viewport;
    double scale = 1;
    // problems goes into the final verdict, while tries records the Ctrl-clicks that landed on the
    // residue already open.
    std::vector<std::string> problems, tries;
    int attempt = 0;
    // The residue the opening click was aimed at, used when the script names no open residue.
    std::optional<std::int64_t> fallback;
    std::optional<std::int32_t> aimed;
};
using Opening = std::shared_ptr<DriverOpening>;

std::optional<QPointF> driverOpeningCentre(const Opening& o) {
    // The centre comes as fractions of the viewport and is turned into a global point: (0.5, 0.5)
    // in an 800 by 600 viewport at (100, 50) gives (500, 350). A count below 1 means there is no
    // figure to aim at.
    const auto c = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
    if (!c || c->count < 1) return std::nullopt;
    return QPointF(o->viewport.x() + c->x * o->viewport.width(), o->viewport.y() + c->y * o->viewport.height());
}

// Rings of up to this radius reach every corner of the viewport from any centre inside it; 800 by
// 600 gives 1000.
double driverDiagonal(const QRect& r) { return std::hypot(double(r.width()), double(r.height())); }

void driverOpeningClick(const Opening& o, QPointF at, bool adding, Next then) {
    DriverGesture click;
    click.points = {at.toPoint()};
    click.afterPress = 0.05;
    click.afterRelease = 0.5;
    // The control key is what separates the adding click from the plain one.
    click.control = adding;
    driverGesture(o->run->window, click, std::move(then), [o, then](QPoint) { then(); });
}

void driverOpeningFinish(const Opening& o) {
    // Copied to a local first, so that the callback does not depend on the shared state while it
    // runs.
    const Judged judged = o->judged;
    judged(ResidueClicks::verdict(o->problems, InteractionTest::liveScript));
}

// Any residue under a point that takes a click, nearest the figure's centre first.
std::optional<DriverRing> driverOpeningAny(const Opening& o, double by) {
    const auto centre = driverOpeningCentre(o);
    if (!centre) return std::nullopt;
    return driverRing(*centre, driverRadii(0, driverDiagonal(o->viewport), by), 15, o->viewport, o->scale, o->residueAt,
                      [o](const DriverRing& p) {
                          return p.residue && driverTakesClick(o->run->window, o->run->canvas, p.at, o->viewport);
                      });
}

// Reads the open lines from the newest back and returns the first residue number it can parse. The
// fallback is where the click was aimed, which need not be what it opened, so it comes last.
std::optional<std::int64_t> driverOpenedNow(const Opening& o) {
    const auto lines = ResidueClicks::openLines(InteractionTest::liveScript);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (const auto n = ResidueClicks::number(*it, "show residue ")) return n;
    return o->fallback;
}

void driverOpeningAttempt(const Opening& o);

void driverOpeningUntried(const Opening& o) {
    // The note that adding was not tried goes in only when nothing else was found, so it never
    // stands beside a real problem.
    if (o->problems.empty()) o->problems.push_back(ResidueClicks::addingUntried(o->tries));
    driverOpeningFinish(o);
}

// Makes one try at adding a residue with Ctrl-click. It aims at a residue other than the open one,
// clicks, and reads the script after a pause. Two or more open lines end the test, and so does a
// selection that replaced the first. A click that landed on the open residue is tried again, up to
// four tries in all, with attempt running from 0 to 3.
void driverOpeningAttempt(const Opening& o) {
    const std::optional<std::int64_t> open = driverOpenedNow(o);
    const std::vector<std::string> before = ResidueClicks::openLines(InteractionTest::liveScript);
    const auto centre = driverOpeningCentre(o);
    int passed = 0;
    // Searches from radius 240 inwards, the reverse of driverOpeningAny, so the aim starts well
    // away from the centre.
    const auto found = !centre
                           ? std::nullopt
                           : driverRing(*centre, driverRadii(240, 0, -6), 15, o->viewport, o->scale, o->residueAt,
                                        [o, open, &passed](const DriverRing& p) {
                                            if (!p.residue || (open && *p.residue == *open) ||
                                                !driverTakesClick(o->run->window, o->run->canvas, p.at, o->viewport))
                                                return false;
                                            // Lets as many suitable points go by as there were
                                            // tries before, so that a new try aims elsewhere: with
                                            // attempt at 2, the first two are refused and the
                                            // third is taken. Capturing passed by reference works
                                            // because driverRing calls this before it returns.
                                            return passed++ == o->attempt;
                                        });
    if (!found) return driverOpeningUntried(o);
    o->aimed = found->residue;
    driverOpeningClick(o, found->at, true, [o, open, before] {
        driverLater(0.5, [o, open, before] {
            const std::vector<std::string> after = ResidueClicks::openLines(InteractionTest::liveScript);
            const std::optional<std::int64_t> landed = ResidueClicks::lastSelected(InteractionTest::liveScript);
            if (after.size() >= 2) return driverOpeningFinish(o);
            // Fewer than two lines are open here. If the last selection is the residue that was
            // already open, the click missed its aim and says nothing about adding. No selection,
            // or a different one, is recorded as a replacement and ends the test.
            if (!landed || landed != open) {
                o->problems.push_back(
                    ResidueClicks::addingReplaced(after.size(), landed, open.value_or(0), before, after));
                return driverOpeningFinish(o);
            }
            o->tries.push_back("aimed at " + std::to_string(*o->aimed) + ", landed on " + std::to_string(*landed));
            if (o->attempt == 3) return driverOpeningUntried(o);
            o->attempt += 1;
            // A plain click comes before the next try, which then reads afresh which residue is
            // open.
            const auto again = driverOpeningAny(o, 6);
            if (!again) return driverOpeningUntried(o);
            driverOpeningClick(o, again->at, false, [o] {
                driverLater(0.5, [o] { driverStillFigure(3, [o] { driverOpeningAttempt(o); }); });
            });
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
    // Kept for driverOpenedNow, in case the script has no open line to read a number from.
    o->fallback = found->residue;
    driverOpeningClick(o, found->at, false, [o] {
        driverLater(0.5, [o] {
            driverStillFigure(3, [o] {
                o->attempt = 0;
                o->tries.clear();
                driverOpeningAttempt(o);
            });
        });
    });
}

// Checks that a plain click opens a residue and that a second click on the same residue closes it,
// then hands over to driverOpeningAdding for the Ctrl-click, where the verdict is given. Problems
// are collected along the way, so one failure does not hide the next; a figure with nothing to
// click ends the test early.
void clickOpensAndClosesAResidue(DriverRun& run, Judged judged) {
    if (!driverAim(run, "a click opens a residue and a second click closes it", judged, "no viewport to click in"))
        return;
    auto o = std::make_shared<DriverOpening>();
    o->run = &run;
    o->judged = std::move(judged);
    o->residueAt = run.residueAt;
    // Read once and used for all the aiming that follows, so the canvas has to keep its place and
    // size during the test.
    o->viewport = driverViewport(run.canvas);
    const std::string subject =
        InteractionTest::polymerSubject.empty() ? "the protein" : InteractionTest::polymerSubject;
    driverStatement("colour " + subject + " by chain");
    driverLater(0.6, [o, subject] {
        driverStatement("show " + subject + " as cartoon");
        driverLater(1.2, [o] {
            driverStillFigure(3, [o] {
                // Time has passed since the first check, so the canvas is tested again before it
                // is used.
                if (!o->run->canvas)
                    return o->judged(
                        {"a click opens a residue and a second click closes it", false, "no viewport to click in"});
                o->scale = o->run->canvas->devicePixelRatioF();
                const auto figure = driverOpeningCentre(o);
                // Without a figure centre the search starts from the middle of the viewport
                // instead of giving up.
                const QPointF centre = figure.value_or(QPointF(o->viewport.center()));
                std::int64_t withResidue = 0;
                const auto found =
                    driverRing(centre, driverRadii(0, driverDiagonal(o->viewport), 12), 15, o->viewport, o->scale,
                               o->residueAt, [o, &withResidue](const DriverRing& p) {
                                   if (!p.residue) return false;
                                   // Counts points that show a residue even when they cannot be
                                   // clicked, so the failure text can tell an empty picture from a
                                   // covered one.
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
                    return o->judged({"a click opens a residue and a second click closes it", false,
                                      ResidueClicks::nothingToClick(
                                          withResidue, {double(inWindow.x()), double(inWindow.y())}, shown)});
                }
                o->problems.clear();
                // Copied because the markers may change with the click; a failure reports those
                // from before and those from after.
                const std::vector<InteractionTest::Point> markersAtAim = InteractionTest::siteMarkerPoints;
                const std::optional<std::int32_t> atAim = found->residue;
                // Earlier open lines may already be there, so the check below is on growth by one:
                // from 2 to 3 passes, while 2 or 4 is a problem.
                const std::size_t before = ResidueClicks::openLines(InteractionTest::statements).size();
                const QPointF clicked = found->at;
                driverOpeningClick(o, clicked, false, [o, markersAtAim, atAim, before, clicked] {
                    const std::vector<std::string> opened = ResidueClicks::openLines(InteractionTest::statements);
                    auto points = [](const std::vector<InteractionTest::Point>& marks) {
                        std::vector<ResidueClicks::Point> out;
                        for (const auto& m : marks) out.push_back({m.x, m.y});
                        return out;
                    };
                    if (opened.size() != before + 1)
                        o->problems.push_back(ResidueClicks::firstClick(
                            std::int64_t(opened.size()) - std::int64_t(before), atAim, InteractionTest::statements,
                            {clicked.x() - o->viewport.x(), clicked.y() - o->viewport.y()},
                            points(InteractionTest::siteMarkerPoints), points(markersAtAim)));
                    // The newest open line tells which residue the click really opened, which may
                    // not be the one aimed at. The second click has to go to that one.
                    const std::optional<std::string> line =
                        opened.empty() ? std::nullopt : std::optional<std::string>(opened.back());
                    std::optional<std::int64_t> target =
                        line ? ResidueClicks::number(*line, "show residue ") : std::nullopt;
                    // The residue under the aim serves when no number could be read from the line.
                    if (!target && atAim) target = *atAim;
                    std::optional<DriverRing> second;
                    if (target && driverOpeningCentre(o)) {
                        // Set to 0 so that the failure text speaks of this search alone: matched
                        // counts the points showing the wanted residue, and blocked those among
                        // them that cannot take a click.
                        InteractionTest::pixelOfMatched = 0;
                        InteractionTest::pixelOfBlocked = 0;
                        // The rings are 4 apart with a point every 10 degrees, finer than the 12
                        // and 15 of the first search, because a single residue will do here and it
                        // may show only a small patch.
                        second = driverRing(*driverOpeningCentre(o), driverRadii(0, driverDiagonal(o->viewport), 4), 10,
                                            o->viewport, o->scale, o->residueAt, [o, target](const DriverRing& p) {
                                                if (!p.residue || *p.residue != *target) return false;
                                                InteractionTest::pixelOfMatched += 1;
                                                if (driverTakesClick(o->run->window, o->run->canvas, p.at, o->viewport))
                                                    return true;
                                                InteractionTest::pixelOfBlocked += 1;
                                                return false;
                                            });
                    }
                    if (!second) {
                        // A second click that could not be made is noted as a problem, and the
                        // Ctrl-click is still tested.
                        o->problems.push_back(ResidueClicks::secondClickUntried(
                            InteractionTest::pixelOfMatched, InteractionTest::pixelOfBlocked, target, line));
                        return driverOpeningAdding(o);
                    }
                    driverOpeningClick(o, second->at, false, [o, line] {
                        const auto& script = InteractionTest::liveScript;
                        // If the line that opened the residue is still in the live script, the
                        // second click did not close it.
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
    QPointer<QWidget> window;
    QPointer<CanvasSurface> canvas;
    InteractionTest::ResidueAt residueAt;
    QRect viewport; // global
    double scale = 1;
    // clicks counts the gestures begun, agreed those that selected the residue the map gave, and
    // wroteNothing those that left no new selection line. A click that selected another residue
    // raises clicks alone, so the other two need not add up to it.
    std::int64_t clicks = 0, agreed = 0, wroteNothing = 0;
};

void pickSay(const std::string& text) { driverSay("pick      " + text); }

std::string pickRect(const QRectF& r) {
    return harnessFormat("(%.1f, %.1f, %.1f, %.1f)", r.x(), r.y(), r.width(), r.height());
}

// The widget a click at a global point reaches, if any.
QWidget* pickReceiver(QWidget* window, QPoint global) {
    return window ? window->childAt(window->mapFromGlobal(global)) : nullptr;
}

// Names the widget with its position in the window and its size. mapTo requires the hit to be a
// descendant of the window, which holds for what childAt returns.
std::string pickDescribe(QWidget* window, QWidget* hit) {
    if (!hit) return "nothing";
    const std::string type = dynamic_cast<CanvasSurface*>(hit) ? "CanvasSurface" : hit->metaObject()->className();
    const QPoint at = hit->mapTo(window, QPoint(0, 0));
    return harnessFormat("%s (%d,%d,%dx%d)", type.c_str(), at.x(), at.y(), hit->width(), hit->height());
}

// Returns the whole line, not just its number, so that pickTrial can compare the state before a
// click with the state after it.
std::optional<std::string> pickLastSelection() {
    const auto& script = InteractionTest::liveScript;
    for (auto it = script.rbegin(); it != script.rend(); ++it)
        if (it->starts_with("select residue ")) return *it;
    return std::nullopt;
}

// Makes one trial and goes on to k + 1, for k from 0 to 15. At 16, or once the window or the
// figure is gone, the summary prints the totals and finishes with 0: this is a measurement, and
// disagreement does not change the status.
void pickTrial(std::shared_ptr<DriverPick> pick, int k) {
    auto summary = [pick] {
        pickSay(harnessFormat("%lld of %lld agreed, %lld wrote nothing at all", static_cast<long long>(pick->agreed),
                              static_cast<long long>(pick->clicks), static_cast<long long>(pick->wroteNothing)));
        InteractionTest::finish(0);
    };
    if (k == 16 || !pick->window) return summary();
    driverStillFigure(3, [pick, k, summary] {
        const auto centre = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
        if (!centre || centre->count == 0) return summary();
        const QRect v = pick->viewport;
        std::vector<std::int64_t> open;
        for (const std::string& line : ResidueClicks::openLines(InteractionTest::liveScript))
            if (const auto n = ResidueClicks::number(line, "show residue ")) open.push_back(*n);
        // Answers for a point in viewport coordinates: the residue there, or nothing when none
        // resolves or a click would not reach the canvas. Only the lookup needs the scale, since
        // it works in drawable pixels.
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
        // With no point to aim at, the next trial is started through a timer and no click is
        // counted, so the total can stay below 16.
        if (!map) return driverLater(0, [pick, k] { pickTrial(pick, k + 1); });
        const auto before = pickLastSelection();
        // Written before the click, so that if the text is still there afterwards the handler left
        // it untouched; the report for a click without a selection prints it.
        InteractionTest::clickWhyNot = "the handler never ran";
        // Read before the click, which may itself change what lies over the canvas.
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
                // Only a last selection line that differs from the one before the click counts as
                // an answer; an unchanged one is reported as nothing written.
                const auto after = pickLastSelection();
                // Plain values: g++ 12 misreads the optional here as maybe uninitialised.
                const std::optional<std::int64_t> read =
                    after && after != before ? ResidueClicks::number(*after, "select residue ") : std::nullopt;
                const bool wrote = read.has_value();
                const std::int64_t number = read.value_or(0);
                const std::string view = harnessFormat("  view (%d, %d) -> ", inWindow.x(), inWindow.y()) + receiver;
                if (wrote) {
                    // The last column is the clicked residue minus the mapped one, with its sign:
                    // 42 on the map and 45 from the click gives +3.
                    pickSay(harnessFormat("(%4d,%4d)  %6d  %6lld  %+6lld", dx, dy, *map, static_cast<long long>(number),
                                          static_cast<long long>(number - *map)) +
                            view);
                    if (number == *map) pick->agreed += 1;
                } else {
                    const auto& script = InteractionTest::liveScript;
                    std::string ends;
                    // Shows the last two lines at most. The size is tested before subtracting
                    // because it is unsigned and would wrap round: five lines start at index 3, a
                    // single line at 0.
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

// Compares the residue map with what real clicks select. It shows the cartoon, logs which widget
// would receive a click across the viewport and how much of the figure is covered, then starts the
// trials. It finishes with 0 even without a canvas, so the log has to be read to learn whether
// anything was measured.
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
            if (!pick->window || !pick->canvas) return InteractionTest::finish(0);
            const QRect v = pick->viewport;
            const QRectF inWindow(pick->canvas->mapTo(pick->window, QPoint(0, 0)), QSizeF(v.size()));
            // A missing overlay frame is logged as a default rectangle, so the line keeps its
            // form.
            const auto overlays = InteractionTest::overlayFrame.value_or(InteractionTest::Rect{});
            const auto& markers = InteractionTest::siteMarkerPoints;
            pickSay("metal " + pickRect(inWindow) + ", overlays " +
                    pickRect(QRectF(overlays.x, overlays.y, overlays.width, overlays.height)) +
                    harnessFormat(", %zu site markers", markers.size()));
            pickSay("who receives a click, across the viewport:");
            // Draws the viewport as 22 rows of 76 characters: # where the canvas gets the click, a
            // dot where another widget does and a blank where none does. Cells are sampled at
            // their middle, so in a viewport 760 wide the columns stand at 5, 15 and so on up to
            // 755.
            for (int i = 0; i < 22; ++i) {
                std::string row;
                for (int j = 0; j < 76; ++j) {
                    const QPoint at(v.x() + int((j + 0.5) * v.width() / 76), v.y() + int((i + 0.5) * v.height() / 22));
                    QWidget* hit = pickReceiver(pick->window, at);
                    row += !hit ? ' ' : (hit == pick->canvas.data() ? '#' : '.');
                }
                pickSay(row);
            }
            // Each count is a part of the one before: covered points show a residue, offered ones
            // also lie clear of the markers, and blocked ones are those offered points where the
            // canvas does not get the click. With 1800 offered and 90 blocked the line prints 5%;
            // with none offered it prints 0% instead of dividing by zero.
            std::int64_t covered = 0, offered = 0, blocked = 0;
            for (int i = 0; i < 60; ++i)
                for (int j = 0; j < 90; ++j) {
                    const double x = (j + 0.5) * v.width() / 90, y = (i + 0.5) * v.height() / 60;
                    if (!pick->residueAt || !pick->residueAt(int(pick->scale * x), int(pick->scale * y))) continue;
                    covered += 1;
                    // The same 48-point square as in driverTakesClick, applied here without the
                    // widget test, so that the two causes of refusal can be counted apart.
                    const bool nearMarker = std::any_of(markers.begin(), markers.end(), [x, y](const auto& m) {
                        return std::abs(m.x - x) < 48 && std::abs(m.y - y) < 48;
                    });
                    if (nearMarker) continue;
                    offered += 1;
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

} // namespace quib::driver
