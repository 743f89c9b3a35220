// The move test: the window moved and resized while the canvas keeps drawing.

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

// Moves and resizes the window in small steps and checks that the figure keeps its place and its
// accumulated samples. driverMoveTest makes 60 moves, driverResizePhase 20 resizes, and
// driverTitleBarPhase drags the window by its title bar. They hand on one shared DriverMove, whose
// notes gather the complaints of all three. The waits are timed callbacks, so the event loop runs
// and the canvas can draw between steps. driverMoveEnd turns the notes into the status, 0 when
// there are none and 1 otherwise, while status 2 ends a run that lost its window or had nothing to
// measure at the start.
struct DriverMove {
    QPointer<QWidget> window;
    InteractionTest::CentreProbe probe;
    std::vector<std::string> notes;
    // s0 is the settled-sample count at the start of a phase and previous the count at the last
    // step; a count below previous is a restart. Readings of 128, 140 and 6 give one restart and,
    // in the resize phase, a worst drop of 134.
    std::int64_t s0 = 0, previous = 0, restarts = 0, viewportChanges = 0, worstDrop = 0;
    InteractionTest::Point f0, v0;
    // The probe's two counts at the start of a phase: resizes asked of the host, and those for a
    // size it already had. The reports subtract them from later readings.
    std::pair<std::int64_t, std::int64_t> resizes0;
    QPoint origin;
    QSize size;
    // The largest distance of the figure's centre from f0 at any step, not a sum over the steps.
    double drift = 0;
    PointerTravel travel;
};

// Waits for 128 settled samples or the limit, then hands on the samples it found.
void driverSettled(double limit, std::function<void(std::int64_t)> next) {
    // The poll's result is ignored and the count itself handed on, so the caller has to judge it:
    // after a timeout it can be below 128, even 0.
    driverPoll([] { return FrameCounter::shared().settledSamples > 127; }, driverNow() + limit, 0.03,
               [next = std::move(next)](bool) { next(FrameCounter::shared().settledSamples); });
}

// The notes of earlier phases count as well, so a title-bar drag that is called off still ends
// with 1 if the moves or the resizes left a complaint.
void driverMoveEnd(std::shared_ptr<DriverMove> move) { InteractionTest::finish(move->notes.empty() ? 0 : 1); }

TitleBarDrag::Box driverBox(const QRect& r) {
    return {double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

// Rounds to whole pixels, with halves going away from zero: 10.5 becomes 11 and -10.5 becomes -11.
QPoint driverPoint(TitleBarDrag::Point p) { return QPoint(int(std::lround(p.x)), int(std::lround(p.y))); }

// The title-bar drag: what was read before it, and the frames it works between.
struct DriverTitleBar {
    std::shared_ptr<DriverMove> move;
    TitleBarDrag::Figures figures;
    // The resize calls counted before staging, subtracted again in driverTitleBarJudge.
    std::int64_t calls = 0;
    QPoint opened; // where the window stood before staging
    QRect frame;   // the frame once staged, title bar included
    QPoint last;   // the window's last origin read while it settles after the release
    // The pointer positions of the drag, worked out before the press so that they can be checked
    // first.
    std::vector<QPoint> path;
};

TitleBarDrag::Chrome driverChrome(const InteractionTest::CentreProbe& probe) {
    const InteractionTest::Chrome c = probe.chrome();
    return {c.trailing, c.bottom, c.shiftX, c.shiftY};
}

std::optional<TitleBarDrag::Point> driverFigure(const InteractionTest::CentreProbe& probe) {
    const auto figure = probe.figure();
    // Without a figure the result stays empty, so the judge can tell a missing centre from one at
    // (0, 0).
    if (!figure) return std::nullopt;
    return TitleBarDrag::Point{figure->x, figure->y};
}

// Waits until the window stands at `origin` as the window system reports it, or 10 s pass.
void driverWindowAt(QPointer<QWidget> window, QPoint origin, Next next) {
    // A lost window ends the wait too, and a timeout goes on like an arrival, so next cannot take
    // it for granted that the window exists or stands at the origin.
    driverPoll([window, origin] { return !window || window->pos() == origin; }, driverNow() + 10, 0.02,
               [next = std::move(next)](bool) { next(); });
}

void driverTitleBarJudge(std::shared_ptr<DriverTitleBar> t) {
    const std::shared_ptr<DriverMove>& move = t->move;
    if (!move->window) return InteractionTest::finish(2);
    TitleBarDrag::Figures& f = t->figures;
    // Measured before the window is sent back. The frame was read after staging, so the staging
    // move is left out: from (100, 100) to (130, 140) is a travel of 50. Both positions include
    // the window frame and can be subtracted.
    f.travel = std::hypot(double(move->window->x() - t->frame.x()), double(move->window->y() - t->frame.y()));
    // Undoes the drag and the staging.
    move->window->move(t->opened);
    driverWindowAt(move->window, t->opened, [t] {
        // The readings below wait until the window is back and another 0.6 s have passed, so they
        // describe the canvas after the return, not in the middle of it.
        driverLater(0.6, [t] {
            const std::shared_ptr<DriverMove>& move = t->move;
            TitleBarDrag::Figures& f = t->figures;
            f.after = FrameCounter::shared().settledSamples;
            f.figureAfter = driverFigure(move->probe);
            // The starting count was read before staging, so this difference spans the staging
            // move, the drag and the return.
            f.resizes = move->probe.resizes().first - t->calls;
            f.chromeAfter = driverChrome(move->probe);
            f.eyeAfter = FrameCounter::shared().cameraEye;
            const HarnessJudged judged = TitleBarDrag::judge(f);
            for (const std::string& line : judged.lines) driverSay(line);
            // Added to the complaints of the earlier phases rather than replacing them, since
            // driverMoveEnd looks at the whole list.
            move->notes.insert(move->notes.end(), judged.complaints.begin(), judged.complaints.end());
            driverMoveEnd(move);
        });
    });
}

// After the release the window manager may still be carrying the window: it
// has arrived once two readings 50 ms apart agree, away from where it began.
void driverTitleBarRelease(std::shared_ptr<DriverTitleBar> t) {
    t->last = t->frame.topLeft();
    driverPoll(
        [t] {
            // Ends the poll at once; driverTitleBarJudge tests the window again and finishes with
            // 2.
            if (!t->move->window) return true;
            const QPoint now = t->move->window->pos();
            // A window that has not started to move also reads the same twice, which the second
            // condition rules out. From a start at (40, 40), the readings (40, 40), (40, 40), (90,
            // 70), (90, 70) end the poll at the fourth. A window that never moves runs into the 10
            // s limit and is judged with a travel of 0.
            const bool still = now == t->last && now != t->frame.topLeft();
            t->last = now;
            return still;
        },
        driverNow() + 10, 0.05, [t](bool) { driverTitleBarJudge(t); });
}

// Sends one point of the path per call, 25 ms apart, and sends the last one together with the
// release. With three points, i = 0 and i = 1 take the timed branch and i = 2 lets go. It is
// entered with the button down, so both ways of ending must release it, and the path must not be
// empty.
void driverTitleBarSteps(std::shared_ptr<DriverTitleBar> t, std::size_t i) {
    if (!t->move->window) {
        // The server would keep the button down after the process ends.
        SyntheticInput::button(1, false);
        return InteractionTest::finish(2);
    }
    if (i + 1 < t->path.size()) {
        SyntheticInput::moveTo(t->path[i].x(), t->path[i].y());
        return driverLater(0.025, [t, i] { driverTitleBarSteps(t, i + 1); });
    }
    SyntheticInput::moveTo(t->path.back().x(), t->path.back().y());
    SyntheticInput::button(1, false);
    driverLater(0.4, [t] { driverTitleBarRelease(t); });
}

void driverTitleBarDrag(std::shared_ptr<DriverTitleBar> t) {
    QWidget* window = t->move->window;
    if (!window) return InteractionTest::finish(2);
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        driverSay("move      COULD NOT MEASURE the title-bar drag \u2014 nothing settled");
        return driverMoveEnd(t->move);
    }
    // Read again after staging, because the window may not stand exactly where it was asked to.
    // The grab point, the path and the travel all start from this reading.
    t->frame = window->frameGeometry();
    const TitleBarDrag::Box frame = driverBox(t->frame), content = driverBox(window->geometry());
    const DriverStanding standing = driverStanding(window);
    // The first box joins the position from before staging to the present frame size, so that the
    // placement lines can set the old place beside the new one.
    const std::vector<std::string> placement =
        TitleBarDrag::placement(driverBox(QRect(t->opened, t->frame.size())), frame, content,
                                driverBox(screen->availableGeometry()), standing.active, standing.key);
    for (const std::string& line : placement) driverSay(line);
    const TitleBarDrag::Point grab = TitleBarDrag::grab(frame, content);
    t->path.clear();
    for (const TitleBarDrag::Point& p : TitleBarDrag::path(grab)) t->path.push_back(driverPoint(p));
    const QPoint g = driverPoint(grab);
    // The grab point and the whole path are tested before the button goes down, so nothing has to
    // be released when a point lies outside. In that case the window returns to its old place and
    // no complaint is added.
    std::vector<QPoint> aimed = t->path;
    aimed.push_back(g);
    for (const QPoint& p : aimed)
        if (!driverInside(window, p)) {
            driverSay(harnessFormat("move      COULD NOT MEASURE the title-bar drag \u2014 the point (%d, %d) lies "
                                    "outside QUIB's window",
                                    p.x(), p.y()));
            window->move(t->opened);
            return driverMoveEnd(t->move);
        }
    SyntheticInput::moveTo(g.x(), g.y());
    SyntheticInput::button(1, true);
    driverLater(0.08, [t] { driverTitleBarSteps(t, 0); });
}

// Takes the readings from before the drag, then makes sure that a drag can be measured at all:
// something has settled, there is a screen, a title bar is drawn and the window is not too large
// for the area. A condition that fails logs its reason and ends the run through driverMoveEnd
// without a new complaint.
void driverTitleBarPhase(std::shared_ptr<DriverMove> move) {
    driverSettled(8, [move](std::int64_t u) {
        QWidget* window = move->window;
        if (!window) return InteractionTest::finish(2);
        auto t = std::make_shared<DriverTitleBar>();
        t->move = move;
        TitleBarDrag::Figures& f = t->figures;
        f.before = u;
        f.figureBefore = driverFigure(move->probe);
        t->calls = move->probe.resizes().first;
        f.chromeBefore = driverChrome(move->probe);
        f.eyeBefore = FrameCounter::shared().cameraEye;
        // frameGeometry includes the title bar and geometry does not, so the difference of their
        // tops is the bar's height: a client area at y 128 in a frame at y 100 gives 28.
        const QRect opened = window->frameGeometry();
        t->opened = opened.topLeft();
        const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (u < 1 || !screen) {
            driverSay("move      COULD NOT MEASURE the title-bar drag \u2014 nothing settled");
            return driverMoveEnd(move);
        }
        // Under a bare X server the window's frame is its client area: there is no title bar to take.
        if (!TitleBarDrag::drawsTitleBar(window->geometry().y() - opened.y())) {
            driverSay("move      NOT MEASURED \u2014 no window manager draws a title bar here");
            return driverMoveEnd(move);
        }
        const TitleBarDrag::Box area = driverBox(screen->availableGeometry());
        if (const std::optional<std::string> refused = TitleBarDrag::tooLarge(driverBox(opened), area)) {
            driverSay(*refused);
            return driverMoveEnd(move);
        }
        const QPoint staged = driverPoint(TitleBarDrag::staged(driverBox(opened), area));
        // A window that already stands at the staged position needs neither the move nor the wait
        // for it.
        if (staged == t->opened) return driverTitleBarDrag(t);
        window->move(staged);
        driverWindowAt(move->window, staged, [t] { driverLater(0.4, [t] { driverTitleBarDrag(t); }); });
    });
}

void driverResizePhase(std::shared_ptr<DriverMove> move) {
    driverSettled(8, [move](std::int64_t s0) {
        if (!move->window) return InteractionTest::finish(2);
        // The baselines are taken afresh, so that restarts from the move phase do not enter the
        // resize report. The notes are left alone.
        move->s0 = move->previous = s0;
        move->restarts = 0;
        move->origin = move->window->pos();
        move->size = move->window->size();
        move->resizes0 = move->probe.resizes();
        // The step function lives behind a shared pointer so that it can capture itself and be
        // called from a timer after this function has returned.
        auto step = std::make_shared<std::function<void(int)>>();
        *step = [move, step](int k) {
            if (!move->window) return InteractionTest::finish(2);
            if (k < 20) {
                // The offsets run through 11 widths and 7 heights, at most 35 and 15 away from the
                // starting size: k = 0 gives (-35, -15) and k = 5 gives (0, 10). The width differs
                // from one step to the next, so no request repeats the size before it. Passing the
                // present top left changes the size alone.
                move->window->setGeometry(QRect(move->window->geometry().topLeft(),
                                                move->size + QSize(((k % 11) - 5) * 7, ((k % 7) - 3) * 5)));
                return driverLater(0.04, [move, step, k] {
                    const std::int64_t samples = FrameCounter::shared().settledSamples;
                    // Read 40 ms after the resize. Restarts are counted and printed in this phase
                    // but add no note, unlike in the move phase.
                    if (samples < move->previous) {
                        move->restarts += 1;
                        move->worstDrop = std::max(move->worstDrop, move->previous - samples);
                    }
                    move->previous = samples;
                    (*step)(k + 1);
                });
            }
            // Restores the starting size; the counts are read 0.5 s later, so they include this
            // last resize.
            move->window->resize(move->size);
            driverLater(0.5, [move] {
                const auto [c1, u1] = move->probe.resizes();
                const std::int64_t calls = c1 - move->resizes0.first, unchanged = u1 - move->resizes0.second;
                driverSay("move      resizing 20 times asked the host to resize " + std::to_string(calls) +
                          " time(s), " + std::to_string(unchanged) + " of them for a size it already had");
                driverSay("move      accumulation restarted " + std::to_string(move->restarts) +
                          " time(s) during the resizes, worst drop " + std::to_string(move->worstDrop) + " samples (" +
                          std::to_string(move->s0) + " before)");
                // One request for a size the host already had is enough for a complaint. The
                // title-bar phase follows either way.
                if (unchanged >= 1) {
                    const std::string note = "the host was asked to resize " + std::to_string(unchanged) +
                                             " time(s) for a size it already had";
                    driverSay("FAIL move \u2014 " + note);
                    move->notes.push_back(note);
                }
                driverTitleBarPhase(move);
            });
        };
        (*step)(0);
    });
}

void driverMoveTest() {
    QPointer<QWidget> window = driverMeasuredWindow("move");
    if (!window) return;
    // The probe is copied out of this optional below, so the run has to end here when it is empty.
    if (!InteractionTest::centreProbe) {
        driverSay("move      COULD NOT MEASURE \u2014 no centre probe");
        return InteractionTest::finish(2);
    }
    if (driverDeclineIfLocked("move")) return;
    auto move = std::make_shared<DriverMove>();
    move->window = window;
    move->probe = *InteractionTest::centreProbe;
    driverActivate(window);
    driverLater(0.5, [move] {
        driverSettled(10, [move](std::int64_t s0) {
            if (!move->window) return InteractionTest::finish(2);
            // A restart shows as a fall in the count, so with no samples at the start there would
            // be nothing to lose and nothing to observe.
            if (s0 < 1) {
                driverSay("move      COULD NOT MEASURE \u2014 nothing settled in 10 s");
                return InteractionTest::finish(2);
            }
            // This centre is the point that drift is measured from, so the run cannot go on
            // without it.
            const auto figure = move->probe.figure();
            if (!figure) {
                driverSay("move      COULD NOT MEASURE \u2014 the frame is not traced");
                return InteractionTest::finish(2);
            }
            move->s0 = move->previous = s0;
            move->f0 = {figure->x, figure->y};
            move->v0 = move->probe.viewport();
            move->resizes0 = move->probe.resizes();
            move->origin = move->window->pos();
            // The starting position is entered first, so that the travel of the first step has
            // something to be measured against.
            move->travel.moved(std::pair{double(move->origin.x()), double(move->origin.y())});
            auto step = std::make_shared<std::function<void(int)>>();
            *step = [move, step](int k) {
                if (!move->window) return InteractionTest::finish(2);
                if (k < 60) {
                    // The offsets are taken from the origin, not from the last position, so
                    // rounding does not add up. The x offset changes at each step and repeats
                    // after 21, while y changes at every third: k = 0 gives (-35, -10), k = 1
                    // gives (-32, -10) and k = 10 gives (0, -3).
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
                        // Compared exactly with the first reading and counted at each step that
                        // differs, so a lasting change that begins at k = 50 is counted 10 times.
                        if (v.x != move->v0.x || v.y != move->v0.y) move->viewportChanges += 1;
                        // A step without a figure is passed over and leaves the drift as it was. A
                        // centre 3 to the right of f0 and 4 below it counts as 5.
                        if (const auto f = move->probe.figure())
                            move->drift = std::max(move->drift, std::hypot(f->x - move->f0.x, f->y - move->f0.y));
                        (*step)(k + 1);
                    });
                }
                // The window goes back before the closing counts are read, so the resize counts
                // include any caused by the return.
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
                    // A drift of up to a quarter of a point is accepted: 0.25 passes and 0.26 is a
                    // complaint. For restarts and viewport changes, a single one is enough.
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
                    // Stored before the next phase starts, which appends its own notes and leads
                    // on to the status.
                    move->notes = notes;
                    driverResizePhase(move);
                });
            };
            (*step)(0);
        });
    });
}

} // namespace quib::driver
