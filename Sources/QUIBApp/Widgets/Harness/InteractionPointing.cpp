// The interaction run's checks of what the pointer reaches: statements, the start screen, the sequence row, pointing and the lasso.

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

// Whether the drawable pixel and four around it, 5 pixels off, are all atoms.
bool driverCovered(DriverRun& run, int x, int y) {
    // With no way to ask about atoms, nothing counts as covered, so a search built on this finds
    // no target.
    if (!run.atomAt) return false;
    // The margin absorbs rounding between points and pixels. At scale 2, x = 100.7 is probed as
    // pixel 201 but returned as point 100, which is pixel 200; the atom still lies under it
    // because 5 pixels either side were tested.
    for (auto [dx, dy] : {std::pair{0, 0}, {-5, 0}, {5, 0}, {0, -5}, {0, 5}})
        if (!run.atomAt(x + dx, y + dy)) return false;
    return true;
}

// How long the pointing check waits for the figure to be drawn, in seconds.
constexpr double pointingPatience = 30;

// A probe that hit: its point in the window and its drawable pixel.
using DriverProbe = std::pair<QPoint, std::pair<int, int>>;

// The first probe on rings about (cx, cy), in viewport points, whose drawable
// pixel passes `hit`: the centre, then 24 probes 15° apart every 12 pt out to
// the viewport's diagonal, skipping those outside the viewport.
std::optional<DriverProbe> driverRingProbe(DriverRun& run, const QRect& viewport, double cx, double cy,
                                           const std::function<bool(int, int)>& hit) {
    // Probes are laid out in points but tested in drawable pixels, so each coordinate is
    // multiplied by this before the hit test.
    const double scale = run.canvas->devicePixelRatioF();
    // The diagonal lets rings about the middle reach every corner. An 800 by 600 viewport gives
    // 1000, so radii run 0, 12, up to 996: at most 1 + 83 × 24 = 1993 probes, fewer once those
    // outside are skipped.
    const double reach = std::hypot(viewport.width(), viewport.height());
    for (double r = 0; r <= reach; r += 12)
        for (int k = 0; k < (r == 0 ? 1 : 24); ++k) {
            const double a = k * 15 * std::numbers::pi / 180;
            const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
            // Keeps the pixel passed to the hit test from being negative or past the far edge, as
            // outer rings overshoot the shorter side first.
            if (x < 0 || y < 0 || x >= viewport.width() || y >= viewport.height()) continue;
            const int px = int(scale * x), py = int(scale * y);
            // The pixel stays relative to the viewport, while the returned point has the
            // viewport's corner added, so it can be given straight to a gesture or a warp.
            if (hit(px, py)) return DriverProbe{viewport.topLeft() + QPoint(int(x), int(y)), {px, py}};
        }
    return std::nullopt;
}

// The first covered point on rings about the viewport's middle.
std::optional<DriverProbe> driverCoveredNearMiddle(DriverRun& run, const QRect& viewport) {
    // Searches from the middle of the viewport, not of the figure, so it needs no figure centre
    // and works while the figure is still on its way.
    return driverRingProbe(run, viewport, viewport.width() / 2.0, viewport.height() / 2.0,
                           [&run](int x, int y) { return driverCovered(run, x, y); });
}

// Clicks the figure, records the camera, then hides and shows parts by statement and compares the
// camera again. The statements are chosen to change the fitted extent, because only then would a
// refit be visible as a changed camera.
void statementDoesNotMoveTheCamera(DriverRun& run, Judged judged) {
    const auto aim = driverAim(run, "a statement does not move the camera", judged);
    if (!aim) return;
    const std::string& name = aim->name;
    const auto centre = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
    // The two cases are treated alike: no centre at all, and a centre computed from no pixels.
    if (!centre || centre->count < 1)
        return judged({name, false, "INCONCLUSIVE: no atom pixels, so there is no figure to click on."});
    const QRect viewport = driverViewport(run.canvas);
    // The atom pixel nearest the figure's centre, from the whole ID buffer:
    // in sticks the bond halves cover most of each atom and never pick.
    std::optional<QPoint> target;
    // The centre comes as fractions of the ID buffer, so the buffer's size is needed to turn it
    // into a pixel to search from.
    const auto ids = InteractionTest::idBufferSize ? InteractionTest::idBufferSize() : std::nullopt;
    if (ids && InteractionTest::nearestAtomPixel)
        if (const auto pixel = InteractionTest::nearestAtomPixel(centre->x * ids->first, centre->y * ids->second)) {
            // Half a pixel is added to aim at the pixel's middle before dividing. At scale 2,
            // pixel 301 becomes 301.5 / 2 = 150.75, cut to point 150, which covers pixels 300 and
            // 301.
            const double scale = run.canvas->devicePixelRatioF();
            target = viewport.topLeft() + QPoint(int((pixel->first + 0.5) / scale), int((pixel->second + 0.5) / scale));
        }
    if (!target)
        return judged({name, false,
                       harnessFormat("INCONCLUSIVE: found no atom pixel to click near the figure's centre (%lld "
                                     "drawn pixels centred at %.2f, %.2f of an ID buffer of %d×%d).",
                                     static_cast<long long>(centre->count), centre->x, centre->y,
                                     ids ? ids->first : 0, ids ? ids->second : 0)});
    DriverGesture click;
    click.points = {*target};
    click.afterPress = 0.05;
    click.afterRelease = 0.6;
    driverGesture(
        run.window, click,
        [&run, judged, name] {
            // Read after the click has settled, so whatever the click itself did to the view is
            // not blamed on the statements.
            const Camera before = run.camera();
            // Copied by value, since the harness's own extent is expected to change with the
            // statements below.
            const auto extentBefore = InteractionTest::fittedExtent;
            driverStatement("hide the protein");
            // The waits of 1 s and 1.5 s let each statement take effect before the next step reads
            // or changes anything.
            driverLater(1, [&run, judged, name, before, extentBefore] {
                driverStatement("show residues 1 to 10 as sticks");
                driverLater(1.5, [&run, judged, name, before, extentBefore] {
                    const auto extentAfter = InteractionTest::fittedExtent;
                    // A pass needs proof that a refit would have shown. An extent going from 30.2
                    // to 30.6 moved only 0.4, so the result is inconclusive; from 30.2 to 12.0 it
                    // moved 18.2 and the camera is compared. A missing extent is inconclusive too.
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
                    // The distance is judged relatively and the target absolutely. At a distance
                    // of 50, a change up to 0.05 still passes, while the target may move 0.001 at
                    // most. The floor of 0.001 avoids dividing by zero.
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

// Clicks the first chip on the start screen and waits for the structure to arrive. It passes on
// what the click wrote and on whether atoms are loaded, and it leaves a still figure for the check
// after it.
void splashDoorOpensAStructure(DriverRun& run, Judged judged) {
    const std::string name = "a door on the splash opens a structure";
    if (!InteractionTest::residueOfAtom.empty())
        return judged({name, false,
                       harnessFormat("INCONCLUSIVE: %zu atoms are already loaded, so the splash is not on screen",
                                     InteractionTest::residueOfAtom.size())});
    const InteractionTest::Rect k = InteractionTest::splashFirstChip;
    // An all-zero rectangle means that no chip was reported, so clicking its middle would only hit
    // the window's corner.
    if (k.x == 0 && k.y == 0 && k.width == 0 && k.height == 0)
        return judged({name, false, "INCONCLUSIVE: the splash did not report a chip, so there is nothing to click"});
    // Marks where the statement list ends now, so that only lines added after this point are put
    // down to the click.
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
                // The list may have become shorter than the mark, and the cap keeps the start
                // within it. With a mark of 3, a list of 5 yields its last two lines and a list of
                // 1 yields none.
                const auto& all = InteractionTest::statements;
                return std::vector<std::string>(all.begin() + std::ptrdiff_t(std::min(before, all.size())), all.end());
            };
            // A load takes its time on a loaded machine; a click that wrote no load is judged after 1.2 s.
            auto settled = [written, clicked] {
                // There are three cases: atoms present ends the wait at once, a load line without
                // atoms keeps waiting, and no load line ends it after 1.2 s.
                if (!InteractionTest::residueOfAtom.empty()) return true;
                const auto lines = written();
                const bool load = std::any_of(lines.begin(), lines.end(),
                                              [](const std::string& line) { return line.starts_with("load "); });
                return !load && driverNow() - clicked >= 1.2;
            };
            // The poll's own answer is ignored. At the 20 s limit the lines and the atoms are read
            // afresh, so a load that never finished is judged on what is there.
            driverPoll(settled, clicked + 20, 0.1, [judged, written](bool) {
                const Result result = ClickJudgements::splashDoor(written(), !InteractionTest::residueOfAtom.empty());
                // The next check reads the figure the load frames.
                if (result.passed) return driverStillFigure(10, [judged, result] { judged(result); });
                judged(result);
            });
        },
        DriverAim{name, judged}.refused());
}

// Clicks a few cells of the sequence row in turn and compares the selection each one writes with
// the cell aimed at. Mismatches are collected rather than ending the check, so the verdict can
// show whether all cells are off or just one.
void aSequenceCellSelectsItsResidue(DriverRun& run, Judged judged) {
    const std::string name = "a sequence cell selects its own residue";
    const auto row = InteractionTest::sequenceRow;
    const SequenceWindow::ClosedRange shown = InteractionTest::sequenceShown;
    // With fewer than two cells shown, hitting the right one would say little about how positions
    // map to residues.
    if (!row || (row->width == 0 && row->height == 0) || shown.count() < 2)
        return judged({name, false,
                       "INCONCLUSIVE: no sequence row reported its geometry, so there was nothing to click. This "
                       "says nothing about the app."});
    const ClickJudgements::Row r{row->x, row->y, row->width, row->height, shown.lower, shown.upper};
    auto columns = std::make_shared<std::vector<std::int64_t>>();
    // Only columns inside the shown window can be clicked. A window of 0 to 45 keeps 10 and 30. If
    // none fits, the chain goes straight to its verdict.
    for (std::int64_t j : {10, 30, 50, 70})
        if (shown.lower <= j && j <= shown.upper) columns->push_back(j);
    auto problems = std::make_shared<std::vector<std::string>>();
    // The function holds a pointer to itself so that it survives between event loop turns. That is
    // a cycle, so each way out must clear it or the closure is never freed.
    auto cell = std::make_shared<std::function<void(std::size_t)>>();
    *cell = [&run, judged, name, r, columns, problems, cell](std::size_t i) {
        if (i == columns->size()) {
            // Breaking the chain destroys this closure, so what it holds is taken out first.
            const Judged done = judged;
            const Result result = ClickJudgements::sequenceCells(r, *problems);
            *cell = nullptr;
            return done(result);
        }
        const std::int64_t j = (*columns)[i];
        const double n = double(r.upper - r.lower + 1);
        // Aims at the middle of the cell, counted from the first shown column. For a row at x 20,
        // 400 wide, showing 0 to 39, column 10 gives 20 + 10.5 × 400 / 40 = 125.
        const double x = r.x + (double(j - r.lower) + 0.5) * r.width / n;
        const QPoint at = run.window->mapToGlobal(QPoint(int(x), int(r.y + r.height / 2)));
        // Emptied before each click, or the selection from the previous cell would end the wait at
        // once and be judged for this one.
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
                // After 3 s without a selection the callback still runs, finds none and records
                // the cell as a problem, so the chain goes on.
                driverPoll(selected, driverNow() + 3, 0.05, [cell, problems, i, j, x](bool) {
                    const auto last = ClickJudgements::lastSelection(InteractionTest::statements);
                    // Columns count from 0 and the expected residue from 1, so a click on column
                    // 10 must select 11.
                    if (!ClickJudgements::selects(last, j + 1)) {
                        // The row's own account of the click goes beside the posted position, so a
                        // reader can tell a click that landed elsewhere from a wrong selection.
                        // Without one, a default record is printed.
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
                // The chain is already broken here, so no later cell is clicked after a refused
                // point.
                outside(p);
            });
    };
    (*cell)(0);
}

// Selects residues by statement, without the pointer, and then asks how many atoms are marked as
// selected. This tests the path from statement to renderer apart from any aiming.
void aSelectionReachesTheRenderer(DriverRun&, Judged judged) {
    const std::string name = "a selection reaches the renderer";
    InteractionTest::statements.clear();
    const std::string residues = InteractionTest::someResidues;
    if (residues.empty())
        return judged({name, false,
                       "INCONCLUSIVE: the app named no residues of the loaded structure to select, so nothing was "
                       "asked and nothing is known"});
    driverStatement("select " + residues);
    // Without a source for the count this gives 0, so the poll runs to its limit instead of
    // calling an empty function.
    auto marked = [] { return InteractionTest::selectedAtoms ? InteractionTest::selectedAtoms() : std::int64_t(0); };
    // The scene rebuild that carries the selection can trail the statement on a loaded machine.
    driverLater(0.8, [judged, residues, marked] {
        // The poll accepts any count from 1 up, including one left by an earlier selection, which
        // is why the 0.8 s wait comes first. The count is read again for the verdict.
        driverPoll([marked] { return marked() >= 1; }, driverNow() + 8, 0.1,
                   [judged, residues, marked](bool) { judged(ClickJudgements::selection(residues, marked())); });
    });
}

std::string driverPixel(std::optional<std::pair<int, int>> pixel) {
    return pixel ? harnessFormat("(%d, %d)", pixel->first, pixel->second) : std::string("nothing");
}

std::string driverDescribe(const std::optional<InteractionTest::Centre>& centre, double width, double height) {
    if (!centre) return "no atom pixels";
    // The centre's fractions are scaled by the size passed in: (0.5, 0.25) at 800 by 600 prints as
    // (400, 150).
    return harnessFormat("%lld atom pixels centred on (%d, %d)", static_cast<long long>(centre->count),
                         int(centre->x * width), int(centre->y * height));
}

// Tests hover in two halves: a sequence cell must name its residue, then an atom of the figure
// must show a halo preview. A failure in the row is noted and the figure is still tried, so one
// run reports on both. No button is pressed at any point.
void pointingNamesWhatIsUnderIt(DriverRun& run, Judged judged) {
    const auto aim = driverAim(run, "pointing at a residue names it", judged);
    if (!aim) return;
    const std::string& name = aim->name;
    const auto refused = aim->refused();
    const QRect viewport = driverViewport(run.canvas);
    // Remembered so that the real pointer can be put back once both halves are done.
    const auto home = SyntheticInput::pointer();
    // These are shared because the row's half fills them in and returns long before the figure's
    // half reads them.
    auto problems = std::make_shared<std::vector<std::string>>();
    auto rowLabel = std::make_shared<std::string>();
    auto rowTime = std::make_shared<double>(0);
    // Then the figure: its halo preview under the pointer.
    auto figureNow = [&run, judged, name, refused, viewport, home, problems, rowLabel,
                      rowTime](const std::optional<DriverProbe>& found) {
        // Cleared before the pointer moves, so a preview seen by the poll must have appeared after
        // this point.
        InteractionTest::haloAtoms = 0;
        InteractionTest::haloPreview.reset();
        const auto covered = [&run](int x, int y) { return driverCovered(run, x, y); };
        const std::optional<QPoint> target = found ? std::optional(found->first) : std::nullopt;
        const std::pair<int, int> pixel = found ? found->second : std::pair{0, 0};
        if (!target)
            return judged({name, false,
                           "INCONCLUSIVE: nothing is drawn anywhere near the middle of the viewport, so there was "
                           "nothing to point at. This says nothing about hover."});
        // Asks about the same pixel once more, and takes the centre with it, so a failure can tell
        // a figure that changed under the aim from a hover that did not answer.
        const bool stillCovered = covered(pixel.first, pixel.second);
        const auto centreAtChoice = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
        if (!driverWarp(run.window, *target)) return refused(*target);
        const double started = driverNow();
        driverPoll(
            [] { return InteractionTest::haloPreview.has_value(); }, started + 2.0, 0.1,
            [&run, judged, name, viewport, home, problems, rowLabel, rowTime, pixel, stillCovered, centreAtChoice,
             started](bool) {
                // Rounded to tenths of a second for the message: 0.346 becomes 3.46, then 3, then
                // 0.3.
                const double haloTime = std::round((driverNow() - started) * 10) / 10;
                if (!InteractionTest::haloPreview) {
                    // From here on the step only gathers evidence for the message. The pixel the
                    // handler last used is looked up again, and the answer is unknown if the
                    // handler never recorded one.
                    const auto last = InteractionTest::pointerLastPixel;
                    const std::string answer =
                        !last ? "unknown" : (run.atomAt && run.atomAt(last->first, last->second) ? "yes" : "no");
                    const auto size = InteractionTest::idBufferSize ? InteractionTest::idBufferSize() : std::nullopt;
                    const double w = viewport.width(), h = viewport.height();
                    // Taken again so the message can set the figure as it is now against the
                    // figure at the time the target was chosen.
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
                // The pointer goes back only if it started inside the window; otherwise it stays
                // where the check left it.
                if (home && driverInside(run.window, QPoint(home->first, home->second)))
                    SyntheticInput::moveTo(home->first, home->second);
                // A problem from either half fails the check, even when the figure's preview came
                // up as it should.
                if (!problems->empty()) {
                    std::string joined;
                    for (const std::string& p : *problems) joined += (joined.empty() ? "" : "; ") + p;
                    return judged({name, false, joined});
                }
                judged({name, true,
                        harnessFormat("the row named `%s` in %.1f s with no button down, and pointing at the "
                                      "figure previewed `%s` on %lld atoms in %.1f s (the patience is 2.0 s "
                                      "each)",
                                      rowLabel->c_str(), *rowTime, InteractionTest::haloPreview->c_str(),
                                      static_cast<long long>(InteractionTest::haloAtoms), haloTime)});
            });
    };
    // On a loaded machine the figure the last statement asked for can still be
    // on its way: the check waits for a frame whose picking ids hold it, and
    // judges at once when one comes. The limit only bounds a figure that never does.
    auto figure = [&run, viewport, figureNow] {
        // The predicate writes each search's outcome here and the callback reads the last one.
        // After a timeout it is empty, which the next step reports as nothing to point at.
        auto found = std::make_shared<std::optional<DriverProbe>>();
        driverPoll(
            [&run, viewport, found] {
                *found = driverCoveredNearMiddle(run, viewport);
                return found->has_value();
            },
            driverNow() + pointingPatience, 0.1, [figureNow, found](bool) { figureNow(*found); });
    };
    const auto row = InteractionTest::sequenceRow;
    const SequenceWindow::ClosedRange shown = InteractionTest::sequenceShown;
    if (!row || (row->width == 0 && row->height == 0) || shown.count() <= 1) {
        // Counts as a failure, not as inconclusive: the figure is still tried, but the check can
        // no longer pass.
        problems->push_back("no sequence row reported its geometry");
        return figure();
    }
    // Emptied first, since the poll below takes any text here as the row's answer.
    InteractionTest::pointedLabel.clear();
    const std::int64_t half = shown.count() / 2;
    // The pointer rests here first, near the top of the viewport, so that going to the cell is a
    // real movement even if the pointer already lay on it.
    const QPoint above(viewport.center().x(), viewport.top() + 8);
    // The middle of the middle cell: with 40 cells over a width of 400, half is 20 and the point
    // lies 20.5 × 10 = 205 from the row's left edge.
    const QPoint cell = run.window->mapToGlobal(QPoint(
        int(row->x + (double(half) + 0.5) * (row->width / double(shown.count()))), int(row->y + row->height / 2)));
    if (!driverWarp(run.window, above)) return refused(above);
    driverLater(0.15, [&run, refused, cell, problems, rowLabel, rowTime, figure] {
        if (!driverWarp(run.window, cell)) return refused(cell);
        const double started = driverNow();
        driverPoll([] { return !InteractionTest::pointedLabel.empty(); }, started + 2.0, 0.1,
                   [problems, rowLabel, rowTime, figure, started](bool) {
                       *rowTime = std::round((driverNow() - started) * 10) / 10;
                       *rowLabel = InteractionTest::pointedLabel;
                       // No return here: the figure's half must still run, because it is the one
                       // that delivers the verdict.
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
    // The 25 points include the start twice, at i = 0 and i = 24, which closes the loop. Round
    // (400, 300) it starts at (490, 300) and reaches (400, 210) at i = 6; subtracting the sine
    // makes it go up, as y grows downwards on screen.
    for (int i = 0; i <= 24; ++i) {
        const double theta = i * 2 * std::numbers::pi / 24;
        loop.points.push_back(QPoint(int(std::lround(centre.x() + 90 * std::cos(theta))),
                                     int(std::lround(centre.y() - 90 * std::sin(theta)))));
    }
    // The pauses spread the moves over event loop turns, so the window can take them as a path and
    // not as a single jump.
    loop.afterPress = 0.06;
    loop.betweenMoves = 0.02;
    loop.afterRelease = 0.4;
    return loop;
}

// Draws the same loop twice, first round the visible figure and then with everything hidden, and
// judges both outcomes together. The second loop shows what a lasso writes when there is nothing
// inside it.
void aLassoRoundTheMoleculeSelectsIt(DriverRun& run, Judged judged) {
    const auto aim = driverAim(run, "a lasso round the molecule selects it", judged);
    if (!aim) return;
    // This request is shared by the whole app, so both ways out of the check below set it back to
    // select. Otherwise later clicks would draw lassos.
    FileRequests::shared().toolRequested = Shell::Tool::lasso;
    auto refused = [outside = aim->refused()](QPoint p) {
        FileRequests::shared().toolRequested = Shell::Tool::select;
        outside(p);
    };
    driverLater(0.4, [&run, judged, refused] {
        const QRect viewport = driverViewport(run.canvas);
        const auto centre = InteractionTest::figureCentre ? InteractionTest::figureCentre() : std::nullopt;
        // Centres the loop on the drawn figure, turning fractions into points of the viewport.
        // With no atom pixels it falls back to the viewport's middle.
        const QPointF c = centre && centre->count >= 1 ? QPointF(viewport.x() + centre->x * viewport.width(),
                                                                 viewport.y() + centre->y * viewport.height())
                                                       : QPointF(viewport.center());
        InteractionTest::statements.clear();
        // Reset so that the number sampled below can only come from this loop.
        InteractionTest::lassoPathPoints = 0;
        auto drawn = std::make_shared<std::int64_t>(0);
        DriverGesture first = driverLassoLoop(c);
        first.hold = 1.5;
        // Sampled while the button is still down, after the hold, so the verdict knows whether a
        // path was being drawn before the release ended it.
        first.beforeRelease = [drawn] { *drawn = InteractionTest::lassoPathPoints; };
        driverGesture(
            run.window, first,
            [&run, judged, refused, c, drawn] {
                // The selection the loop writes can trail the release on a loaded machine.
                driverPoll([] { return !InteractionTest::statements.empty(); }, driverNow() + 3, 0.05,
                           [&run, judged, refused, c, drawn](bool) {
                               // Copied before the hide statement, which adds its own line to the
                               // same list.
                               const std::vector<std::string> firstLines = InteractionTest::statements;
                               driverStatement("hide everything");
                               auto hidden = [] {
                                   const auto& all = InteractionTest::statements;
                                   return std::find(all.begin(), all.end(), "hide everything") != all.end();
                               };
                               // The list is cleared for the second loop, so the hide line must
                               // have arrived by then or it would be taken for something the loop
                               // wrote. The 0.6 s after it lets the hidden scene take effect.
                               driverPoll(
                                   hidden, driverNow() + 5, 0.05, [&run, judged, refused, c, drawn, firstLines](bool) {
                                       driverLater(0.6, [&run, judged, refused, c, drawn, firstLines] {
                                           InteractionTest::statements.clear();
                                           driverGesture(
                                               run.window, driverLassoLoop(c),
                                               [judged, drawn, firstLines] {
                                                   const std::vector<std::string> again = InteractionTest::statements;
                                                   // Puts the first loop's lines back, so the list does
                                                   // not end up holding the result of the loop drawn
                                                   // round nothing.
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

} // namespace quib::driver
