/*
 * Turns the measurements of an interaction test run into printed report lines, verdicts and exit
 * statuses. Nearly all of it is stateless: figures gathered elsewhere come in, are compared with
 * fixed limits, and go out as text. The judges of the drag, settling, centre and title-bar tests
 * collect complaints, and an empty list means a pass; the zoom, reset and ligand reports also set
 * a status. In the zoom report and the check before a reset, status 2 marks a run that could not
 * be measured, kept apart from 1 for a failure. StallWatch and PointerTravel are the exceptions
 * that gather state between calls.
 */
#include "QUIBApp/Harness/HarnessReports.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <numbers>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBCore/Numbers.hpp"

namespace quib {

// Formats into a fixed buffer of 1024 bytes, so longer text is cut. Callers append lists of
// unknown length outside the call for that reason. The arguments must match the printf format
// exactly, which is why 64-bit counts are cast to long long before they are passed.
std::string harnessFormat(const char* format, ...) {
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (written < 0) return {};
    // vsnprintf returns the length the full text would have had, not what it stored. A text of
    // 1500 characters gives 1500, and the cap brings that down to the 1023 that are really in the
    // buffer.
    return std::string(buffer, std::size_t(std::min<int>(written, int(sizeof buffer) - 1)));
}

namespace {

constexpr std::string_view kHarnessDash = " \u2014 ";

std::string harnessCount(std::int64_t value) { return numbers::integer(value); }

// Takes the values by copy because it sorts them, and the caller's order in time has to survive.
// An index past the end gives the largest value, and an empty list gives 0.
double harnessSortedAt(std::vector<double> values, std::size_t index) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, index)];
}

} // namespace

// MARK: verdicts

std::string HarnessVerdicts::line(const Result& result) {
    return std::string(result.passed ? "ok   " : "FAIL ") + result.name + std::string(kHarnessDash) + result.note;
}

// Produces a line such as "interaction 16/18 passed on" followed by the name. The total is the
// number of results handed in, so a check that gave no result is not counted as failed here.
std::string HarnessVerdicts::summary(const std::vector<Result>& results, const std::string& name) {
    const auto passed = std::count_if(results.begin(), results.end(), [](const Result& r) { return r.passed; });
    return "interaction " + harnessCount(passed) + "/" + harnessCount(std::int64_t(results.size())) + " passed on " +
           name;
}

// The value given to --open is used as it stands, so the summary shows whatever was typed there.
std::string HarnessVerdicts::structureName(const std::vector<std::string>& arguments) {
    return LaunchArguments::value(arguments, "--open").value_or("no structure");
}

// The names repeat the literals that modelMeter, splashDoor, sequenceCells, lasso, selection and
// ResidueClicks::verdict put in their results, so renaming a check means changing it in both
// places. The returned views point at string literals and therefore stay valid.
std::vector<std::string_view> HarnessVerdicts::checks(bool withStructure) {
    if (!withStructure)
        return {"the ANE meter lights while the model is asked", "a door on the splash opens a structure",
                "a statement does not move the camera"};
    return {"the ANE meter lights while the model is asked",
            "one rectangle for the viewport",
            "the canvas centre takes the click",
            "the first drag turns as far as the second",
            "drag rotates the camera",
            "a sequence cell selects its own residue",
            "the figure is centred on the visible canvas",
            "a pan moves the picture as far as the pointer",
            "a selection reaches the renderer",
            "a zoom survives the next statement",
            "the scroll wheel zooms",
            "zooming does not empty the canvas",
            "the command bar fits inside the window",
            "the two entry boxes are two boxes",
            "pointing at a residue names it",
            "a lasso round the molecule selects it",
            "a click opens a residue and a second click closes it",
            "the canvas follows the appearance switch"};
}

// all_of is true for an empty list, so the second test is needed: a run that produced no results
// exits with 1 and not with success.
int HarnessVerdicts::status(const std::vector<Result>& results) {
    const bool all = std::all_of(results.begin(), results.end(), [](const Result& r) { return r.passed; });
    return all && !results.empty() ? 0 : 1;
}

// Three outcomes: nothing was drawn, the bar reached full height, or it stayed short. The first is
// also returned as not passed, so an inconclusive meter still makes the status 1. A highest
// reading of 0.80 fails, and the text quotes it together with the redraw count.
HarnessVerdicts::Result HarnessVerdicts::modelMeter(std::optional<double> drawn, std::int64_t redraws) {
    const std::string name = "the ANE meter lights while the model is asked";
    if (!drawn)
        return {name, false, "INCONCLUSIVE: the margin has not been drawn at all, so there is no meter to light."};
    if (*drawn >= 1.0)
        return {name, true,
                harnessFormat("the bar drew at %.2f after the call began, over %lld redraws", *drawn,
                              static_cast<long long>(redraws))};
    return {name, false,
            harnessFormat("the bar never drew above %.2f in 2 s (%lld redraws of the margin): a call began and the "
                          "view that shows it was never asked to draw again",
                          *drawn, static_cast<long long>(redraws))};
}

// The result counts as failed although nothing was measured. A run with such a point therefore
// cannot exit with 0.
HarnessVerdicts::Result HarnessVerdicts::outsideWindow(std::string_view name, double x, double y) {
    return Result{std::string(name), false,
                  harnessFormat("COULD NOT MEASURE \u2014 the point (%.0f, %.0f) lies outside QUIB's window", x, y)};
}

namespace {

std::string harnessFrontmost(std::string_view frontmost) {
    return frontmost.empty() ? "another application" : std::string(frontmost);
}

} // namespace

// Replaces the verdicts when the window lacks focus, and gives the active and key states
// separately because one can hold without the other. The last line has the place of the summary
// but carries no pass count.
std::vector<std::string> HarnessVerdicts::notActive(bool active, bool key, std::string_view frontmost) {
    return {"COULD NOT MEASURE \u2014 QUIB did not become active: " + harnessFrontmost(frontmost) +
                " is frontmost and the window manager does not let a background launch take focus from it. The X "
                "server hands each pointer event to the window on top, or to the client holding the pointer, so "
                "every synthetic event would be discarded and every check below would blame the app for a mouse it "
                "never saw.",
            std::string("          active ") + (active ? "true" : "false") + ", key " + (key ? "true" : "false") +
                ". Re-run with QUIB able to come to the front.",
            "interaction COULD NOT MEASURE"};
}

std::string HarnessVerdicts::locked(std::string_view stage) {
    return std::string(stage) +
           "    NOT VERIFIED \u2014 the session is LOCKED, so no application can take focus and a posted click "
           "reaches nothing. This says nothing about the control. Unlock the screen and re-run this stage.";
}

// The mere presence of a value turns the hold on, even an empty one or "0". afterReset below is
// stricter and accepts nothing but "1".
std::optional<double> HarnessHold::afterDrag(const char* value) { return value ? std::optional(8.0) : std::nullopt; }

std::optional<double> HarnessHold::afterReset(const char* value) {
    return value && std::string_view(value) == "1" ? std::optional(10.0) : std::nullopt;
}

// MARK: the click checks

namespace {

// The separator depends on whether any text has been gathered yet, so empty lines at the start add
// no separator. clickJoined further down goes by position instead and does separate empty parts.
std::string harnessJoined(const std::vector<std::string>& lines, std::string_view by) {
    std::string joined;
    for (const std::string& line : lines) joined += (joined.empty() ? "" : std::string(by)) + line;
    return joined;
}

bool harnessBegins(const std::string& text, std::string_view prefix) { return text.starts_with(prefix); }

} // namespace

// Needs two independent proofs: a line beginning with "load " among those the click wrote, and a
// structure that arrived. Keeping them apart tells a statement that was written but had no effect
// from a click that wrote something else.
ClickJudgements::Result ClickJudgements::splashDoor(const std::vector<std::string>& written, bool arrived) {
    const std::string name = "a door on the splash opens a structure";
    const auto load = std::find_if(written.begin(), written.end(),
                                   [](const std::string& line) { return harnessBegins(line, "load "); });
    if (load != written.end() && arrived)
        return {name, true,
                harnessFormat("one click wrote %zu lines beginning `%s`, and the structure arrived", written.size(),
                              load->c_str())};
    if (load != written.end())
        return {name, false,
                "`" + *load + "` reached the script and no structure arrived, so the sentence is written and not run"};
    // The written lines are joined on after harnessFormat returns, so its buffer limit cannot cut
    // the list.
    return {name, false,
            harnessFormat("the click wrote %zu line(s) and none of them is a load: ", written.size()) +
                harnessJoined(written, " \u00b7 ")};
}

// Searches from the newest statement back. The prefix has no trailing space, so any statement that
// starts with "select" counts, "select nothing" included.
std::optional<std::string> ClickJudgements::lastSelection(const std::vector<std::string>& statements) {
    for (auto it = statements.rbegin(); it != statements.rend(); ++it)
        if (harnessBegins(*it, "select")) return *it;
    return std::nullopt;
}

// The space after the number keeps a longer number from matching. For residue 11, "select residue
// 11 in chain A" matches and "select residue 110 in chain A" does not. It also means that a line
// ending right after the number does not match.
bool ClickJudgements::selects(const std::optional<std::string>& selection, std::int64_t residue) {
    return selection && selection->find("residue " + std::to_string(residue) + " ") != std::string::npos;
}

// The list of problems alone decides the result, and the row is used only to describe a failure.
// The cell numbers in the passing text are fixed words, so they have to be kept in step with the
// cells that are really clicked.
ClickJudgements::Result ClickJudgements::sequenceCells(const Row& row, const std::vector<std::string>& problems) {
    const std::string name = "a sequence cell selects its own residue";
    if (problems.empty()) return {name, true, "cells 11, 31, 51 and 71 each selected their own residue"};
    return {name, false,
            harnessFormat("DISPLACED: row %.0fx%.0f at (%.0f, %.0f), showing %lld..%lld \u2014 ", row.width, row.height,
                          row.x, row.y, static_cast<long long>(row.lower), static_cast<long long>(row.upper)) +
                harnessJoined(problems, "; ")};
}

// Passes when the gesture wrote exactly one real selection, at least three points of the loop were
// drawn, and the same loop over a hidden molecule selected no residue. The failures are tested in
// order and the first one is reported: with two drawn points and two written lines, the text
// speaks of the drawing alone.
ClickJudgements::Result ClickJudgements::lasso(const std::vector<std::string>& first, std::int64_t drawn,
                                               const std::vector<std::string>& hidden) {
    const std::string name = "a lasso round the molecule selects it";
    // The word "nothing" is used when no line was written, so the last message below still reads
    // as a sentence.
    const std::string last = first.empty() ? "nothing" : first.back();
    // Only lines beginning with "select residue" count against the hidden molecule. A loop that
    // wrote "select nothing" there has behaved correctly.
    const bool clean = std::none_of(hidden.begin(), hidden.end(),
                                    [](const std::string& line) { return harnessBegins(line, "select residue"); });
    if (first.size() == 1 && harnessBegins(last, "select ") && last != "select nothing" && drawn >= 3 && clean)
        return {name, true,
                harnessFormat("one line: `%s`, %lld points drawn while the loop was open, and the same loop over a "
                              "hidden molecule selected nothing",
                              last.c_str(), static_cast<long long>(drawn))};
    if (drawn < 3)
        return {name, false,
                harnessFormat("NOTHING WAS DRAWN: 24 points into the loop the overlay had drawn %lld of them, so the "
                              "only feedback is the selection appearing afterwards and a loop that missed looks like "
                              "a tool that is not listening",
                              static_cast<long long>(drawn))};
    if (!clean)
        return {name, false,
                "IT SELECTS WHAT IS NOT THERE: after `hide everything` the same loop wrote " +
                    harnessJoined(hidden, " / ")};
    // Two or more lines mean that something followed the selection, so the whole list is shown and
    // not just its last line.
    if (first.size() >= 2)
        return {name, false,
                harnessFormat("THE GESTURE WROTE %zu LINES, so closing the loop fired a click that replaced what the "
                              "lasso had just selected: ",
                              first.size()) +
                    harnessJoined(first, " / ")};
    return {name, false,
            "THE LOOP SELECTED NOTHING \u2014 the app's last act was `" + last +
                "`. The loop is being matched against a different rectangle from the one it was drawn in."};
}

// Judges by the atoms marked in the geometry being drawn, not by the statement having run. One
// marked atom is enough to pass.
ClickJudgements::Result ClickJudgements::selection(const std::string& residues, std::int64_t marked) {
    const std::string name = "a selection reaches the renderer";
    if (marked < 1)
        return {name, false,
                "NOTHING IS MARKED: the statement ran and the renderer's geometry has no selected atoms, so the "
                "outline has nothing to draw. The scene rebuild replaces the geometry; the selection has to come "
                "with it."};
    return {name, true,
            harnessFormat("`select %s` marked %lld atoms in the geometry being drawn", residues.c_str(),
                          static_cast<long long>(marked))};
}

// MARK: phases and the stall watch

double Phase::at(double q) const {
    // The fraction becomes an index by truncation after scaling with the count. With 10 intervals,
    // 0.5 gives index 5, the sixth smallest, and 0.95 gives 9.5 and so index 9, the largest. A
    // negative fraction is raised to 0, and harnessSortedAt limits the upper end.
    if (intervals.empty()) return 0;
    const double scaled = std::max(0.0, q * double(intervals.size()));
    return harnessSortedAt(intervals, std::size_t(scaled));
}

double Phase::worst() const { return intervals.empty() ? 0 : *std::max_element(intervals.begin(), intervals.end()); }

// Takes stamps in seconds from the half-open range [from, to) and gives the gaps in milliseconds,
// so n stamps make n - 1 intervals. An end past the list is cut back, and a range with fewer than
// two stamps gives an empty phase, whose figures all read 0.
Phase Phase::between(const std::vector<double>& stamps, std::size_t from, std::size_t to) {
    Phase phase;
    to = std::min(to, stamps.size());
    for (std::size_t i = from + 1; i < to; ++i) phase.intervals.push_back((stamps[i] - stamps[i - 1]) * 1000);
    return phase;
}

// The old stamps are cleared first, so that a second watch does not measure the pause between the
// two as a stall.
void StallWatch::start() {
    stamps.clear();
    watching = true;
}

// Finds the longest gap and where it began, and separately the longest gap around the release.
// Fewer than three stamps, which is fewer than two gaps, give no summary at all.
std::optional<StallWatch::Summary> StallWatch::stop(double released) {
    watching = false;
    if (stamps.size() < 3) return std::nullopt;
    Summary summary;
    bool any = false;
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        const double a = stamps[i - 1], b = stamps[i];
        const double gap = (b - a) * 1000;
        // Only positive gaps count, and the first one is taken whatever the summary starts with.
        // An equal gap later on does not replace it, so worstAt names the earliest.
        if (gap > 0 && (!any || gap > summary.worst)) {
            summary.worst = gap;
            summary.worstAt = a;
            any = true;
        }
        // Counts a gap that ends at or after the release and starts no later than half a second
        // after it. With the release at 10.0 s, a gap from 9.98 to 10.20 counts as 220 ms, while
        // one from 10.60 to 10.90 starts too late.
        if (a - released <= 0.5 && released <= b) summary.atRelease = std::max(summary.atRelease, gap);
    }
    return summary;
}

std::optional<std::filesystem::path> HarnessExport::destination(const std::vector<std::string>& arguments) {
    const std::optional<std::string> path = LaunchArguments::value(arguments, "--exportto");
    if (!path) return std::nullopt;
    return std::filesystem::path(*path);
}

// MARK: settling

bool SettleSpeckle::exceeds(double grain, double settled) { return grain > settled * ratio && grain - settled > floor; }

std::optional<SettleSpeckle::Reading> SettleSpeckle::persistent(const std::vector<Reading>& readings, double settled,
                                                                std::optional<double> handover) {
    // Leading readings within 0.005 of the handover grain still show the frame held from the drag
    // and are passed over. The skipping ends at the first reading that differs, so a later one
    // that happens to have the same grain is judged as usual.
    std::size_t first = 0;
    if (handover)
        while (first < readings.size() && std::abs(readings[first].grain - *handover) <= 0.005) ++first;
    std::optional<Reading> best;
    std::optional<Reading> previous; // the last considered reading, when it exceeded
    bool previousExceeded = false;
    for (std::size_t i = first; i < readings.size(); ++i) {
        const Reading& reading = readings[i];
        // Readings at 256 samples or more are left out without touching the remembered state, so
        // the readings on either side of one count as neighbours.
        if (reading.samples >= 256) continue;
        const bool exceeding = exceeds(reading.grain, settled);
        if (exceeding && previousExceeded) {
            // The earlier reading is set whenever previousExceeded is true, because both are
            // assigned together at the end of a pass through the loop.
            const double grain = std::max(previous->grain, reading.grain);
            if (grain > 0 && (!best || grain > best->grain)) best = Reading{reading.samples, grain};
        }
        previousExceeded = exceeding;
        previous = reading;
    }
    return best;
}

// MARK: the drag test

void DragComplaints::phases(const std::vector<double>& stamps, std::size_t baseline, std::size_t atRelease, double t0,
                            DragFigures& figures) {
    // The release index is limited to the list first and the baseline to the release afterwards.
    // The other order could leave the baseline beyond the release.
    atRelease = std::min(atRelease, stamps.size());
    baseline = std::min(baseline, atRelease);
    figures.drag = Phase::between(stamps, baseline, atRelease);
    // The press ends at the first stamp more than 0.25 s after t0, and that stamp is left out.
    // With t0 at 5.0 and stamps 5.1, 5.2 and 5.3, it holds the one interval from 5.1 to 5.2. When
    // no stamp is that late, the press covers the whole drag.
    std::size_t pressEnd = atRelease;
    for (std::size_t i = baseline; i < atRelease; ++i)
        if (stamps[i] > t0 + 0.25) {
            pressEnd = i;
            break;
        }
    figures.press = Phase::between(stamps, baseline, pressEnd);
    // Starts one stamp before the release so that the interval across it is counted here. With
    // atRelease at 40, the drag's last interval runs from stamp 38 to 39 and the release's first
    // from 39 to 40, so none is lost or counted twice.
    figures.release = Phase::between(stamps, atRelease > 0 ? atRelease - 1 : 0, stamps.size());
}

// Holds the drag's figures against independent limits, so one gesture can gather several
// complaints. The time limits scale with the display: at 60 Hz an interval is 16.7 ms, which
// allows 25 ms for the 95th percentile, about 67.7 ms for the worst frame and 75 ms for the
// release.
DragComplaints DragComplaints::of(const DragFigures& f) {
    DragComplaints out;
    std::vector<std::string>& c = out.complaints;
    // The rate is raised to at least 1 Hz, so a display that reports 0 cannot cause a division by
    // zero.
    const double display = 1000 / std::max(f.displayRate, 1.0);
    // A drag should write its sentence once, when the button comes up. This test covers the time
    // the pointer is moving and the next one the total left behind, so both too many writes and
    // none at all are reported.
    if (f.sentencesMoving != 0)
        c.push_back("the drag wrote its sentence " + harnessCount(f.sentencesMoving) +
                    " times while the pointer was still moving");
    if (f.sentencesByNow != 1)
        c.push_back("the gesture left " + harnessCount(f.sentencesByNow) + " writes of its sentence behind, not one");
    if (f.jump > 0.2)
        c.push_back(harnessFormat("the view jumped %.2f\u00b0 when the button came up: the sentence was applied as a "
                                  "rotation and not as where the camera already was",
                                  f.jump));
    // Five percent below the display's rate is tolerated: at 60 Hz, 57 frames a second pass and 56
    // do not.
    if (f.fps < 0.95 * f.displayRate)
        c.push_back(harnessFormat("%.1f frames a second on a %.0f Hz display", f.fps, f.displayRate));
    if (f.drag.at(0.95) > 1.5 * display)
        c.push_back(harnessFormat("the 95th percentile frame took %.1f ms, more than one and a half display intervals",
                                  f.drag.at(0.95)));
    if (f.degrees < 10)
        c.push_back("the view turned " + harnessCount(std::int64_t(f.degrees)) + "\u00b0 in " +
                    harnessCount(std::int64_t(f.seconds)) + " s of dragging: the camera is not following the mouse");
    // A figure that is not traced has no share of new samples to judge. That goes into notMeasured
    // and not into the complaints, so it does not fail the drag. For a traced figure, 94 new
    // samples over 100 frames fall short of the 95 required.
    if (!f.wantsTracing)
        out.notMeasured = "drag      NOT MEASURED \u2014 this figure is not one the viewport traces, so the traced "
                          "share says nothing";
    else if (double(f.tracedNew) < 0.95 * double(f.frames))
        c.push_back("only " + harnessCount(f.tracedNew) + " of " + harnessCount(f.frames) +
                    " frames traced a new sample while the figure turned");
    if (f.widthChanges > 0)
        c.push_back("the drag changed resolution " + harnessCount(f.widthChanges) +
                    " times while the button was held, and a drag now renders every pixel from beginning to end");
    // Turning the camera changes no scene data, so a single rebuild of either kind is already a
    // complaint.
    if (f.sceneBuilds > 0 || f.tracerBuilds > 0)
        c.push_back("the scene was rebuilt " + harnessCount(f.sceneBuilds) + " times and the tracer " +
                    harnessCount(f.tracerBuilds) + " times by a gesture that changed nothing but the camera");
    if (f.drag.worst() > 4 * display + 1)
        c.push_back(harnessFormat("the worst frame took %.1f ms, a visible hitch", f.drag.worst()));
    // The length is also given in display frames, rounded: 100 ms at 60 Hz reads as 6 frames.
    if (f.release.worst() > 4.5 * display)
        c.push_back(harnessFormat("the release took %.1f ms, %.0f frames after the hand stopped", f.release.worst(),
                                  std::round(f.release.worst() / display)));
    return out;
}

// No complaints give one ok line; otherwise each complaint gets a FAIL line of its own, in the
// order it was found.
std::vector<std::string> dragVerdict(const std::vector<std::string>& complaints) {
    if (complaints.empty()) return {"ok   drag \u2014 traced and smooth"};
    std::vector<std::string> lines;
    for (const std::string& complaint : complaints) lines.push_back("FAIL drag \u2014 " + complaint);
    return lines;
}

// Keeps the slowest frame. The first must have taken some time to be kept at all, and a later one
// must be strictly slower, so on a tie the earlier frame stays.
bool PassFrame::replaces(const std::optional<PassFrame>& kept, double total) {
    return kept ? total > kept->total : total > 0;
}

// Lays the worst frame out along time: a line for each pass in order of its start, with lines
// between them for stretches in which nothing ran. Without a kept frame it gives a single line
// explaining why there are no figures.
std::vector<std::string> passTimingReport(const std::optional<PassFrame>& worst) {
    if (!worst)
        return {"drag      --passtiming: no frame reported its passes. Either no frame was traced, or this GPU has no "
                "timestamp counter set."};
    const double total = worst->total;
    // A plain sum of the durations, without regard to overlap. This is a different measure from
    // the covered time further down, which follows the clock.
    double attributed = 0;
    for (const PassTimer::Span& span : worst->spans) attributed += span.ms;
    const auto share = [total](double ms) { return total > 0 ? ms / total * 100 : 0.0; };
    std::vector<std::string> lines{
        harnessFormat("drag      --passtiming: the worst frame was %.1f ms on the GPU, of which %.1f ms is attributed "
                      "to %d pass(es). The frame intervals above are inflated by this instrument.",
                      total, attributed, int(worst->spans.size()))};
    // A sorted copy, since the report is constant. The sort is stable, so passes that start at the
    // same moment keep the order they were recorded in.
    std::vector<PassTimer::Span> spans = worst->spans;
    std::stable_sort(spans.begin(), spans.end(),
                     [](const PassTimer::Span& a, const PassTimer::Span& b) { return a.atMs < b.atMs; });
    // The latest end of any pass so far. For passes at 0 to 4, 2 to 3 and 6 to 8 ms in a frame of
    // 10 ms, it stays at 4 through the second pass, so a gap of 2 ms is reported before the third
    // and another 2 ms after the last. Gaps of 1 ms or less are not listed.
    double covered = 0;
    for (const PassTimer::Span& span : spans) {
        if (span.atMs - covered > 1)
            lines.push_back(harnessFormat("drag        %6.2f ms         \u2014 nothing this frame encoded was running",
                                          span.atMs - covered));
        lines.push_back(harnessFormat("drag        %6.2f ms  %4.1f%%  %s (at %.1f ms)", span.ms, share(span.ms),
                                      span.label.c_str(), span.atMs));
        // The maximum matters for a short pass inside a longer one; taking its end alone would
        // move the mark back and report a gap that was busy.
        covered = std::max(covered, span.atMs + span.ms);
    }
    if (total - covered > 1)
        lines.push_back(harnessFormat(
            "drag        %6.2f ms         \u2014 after the last pass, before the buffer completed", total - covered));
    // What remains of the total after the summed passes. It includes the idle stretches listed
    // above, so those lines and this one are not to be added together.
    lines.push_back(harnessFormat("drag        %6.2f ms  %4.1f%%  unattributed (blits, which this GPU cannot time, "
                                  "and any pass that did not attach)",
                                  total - attributed, share(total - attributed)));
    return lines;
}

std::string dragNotActive(std::string_view frontmost) {
    return "drag      COULD NOT MEASURE \u2014 QUIB did not become active (" + harnessFrontmost(frontmost) +
           " is frontmost), so synthetic mouse events would be discarded.";
}

// Puts the missing redraw first, since it explains whatever follows, and then lists the drag's
// other complaints in the form dragVerdict uses.
std::vector<std::string> nudgeNotDrawn(std::int64_t shown, const std::vector<std::string>& complaints) {
    std::vector<std::string> lines{
        "FAIL drag \u2014 the figure did not redraw while the hand moved: " + harnessCount(shown) +
        " frame(s) reached the screen across 8 drag events. The camera turns and the "
        "screen keeps the picture from before the gesture."};
    for (const std::string& complaint : complaints) lines.push_back("FAIL drag \u2014 " + complaint);
    return lines;
}

// MARK: the settling steps

std::vector<SettleSteps::Picture> SettleSteps::pictures(const std::vector<Reading>& readings) {
    // Groups neighbouring readings that carry the same shown value. A value that comes back after
    // another has been shown starts a new picture.
    std::vector<Picture> out;
    for (const Reading& reading : readings) {
        // A new picture takes its sample count and time from its first reading, and its list of
        // grains starts empty.
        if (out.empty() || out.back().shown != reading.shown)
            out.push_back(Picture{reading.shown, reading.samples, reading.at, {}});
        // A grain is taken only from a reading at least `late` after the picture's first one. A
        // picture replaced sooner than that keeps an empty list, and steps then drops it.
        if (reading.at - out.back().at >= late) out.back().grains.push_back(reading.grain);
    }
    return out;
}

// Makes one step of each picture that has grains, using the first of them. The later grains are
// left to the search for speckle that lasts.
std::vector<SettleSteps::Step> SettleSteps::steps(const std::vector<Picture>& pictures) {
    std::vector<Step> out;
    for (const Picture& picture : pictures)
        if (!picture.grains.empty()) out.push_back(Step{picture.samples, picture.grains.front()});
    return out;
}

// The grains come in by copy because they are sorted for the median. With an even count the upper
// of the two middle values is taken, so of 1, 2, 3 and 4 the median is 3.
std::vector<std::string> SettleSteps::nudge(std::vector<double> grains, const std::vector<double>& times) {
    std::vector<std::string> lines;
    if (!grains.empty()) {
        std::sort(grains.begin(), grains.end());
        lines.push_back(harnessFormat("drag      moving grain %.2f min, %.2f median, %.2f worst over %zu presented "
                                      "frame(s)",
                                      grains.front(), grains[grains.size() / 2], grains.back(), grains.size()));
    }
    // Three times are the least that give two gaps, and with a single gap the median and the worst
    // would be the same figure. The times have to be in order, or the gaps turn negative.
    if (times.size() > 2) {
        std::vector<double> gaps;
        for (std::size_t i = 1; i < times.size(); ++i) gaps.push_back((times[i] - times[i - 1]) * 1000);
        std::sort(gaps.begin(), gaps.end());
        lines.push_back(harnessFormat("drag      presented every %.0f ms median, %.0f worst (%zu gap(s)) \u2014 a "
                                      "stutter is the worst one, not the median",
                                      gaps[gaps.size() / 2], gaps.back(), gaps.size()));
    }
    return lines;
}

// Judges how the picture refines after a drag. It takes the settled grain, reduces the readings to
// steps, finds the worst step short of the full sample count, and complains about fades that are
// too quick or speckle that lasts. Everything else it finds is printed without failing the test.
HarnessJudged SettleSteps::judge(const Figures& f) {
    HarnessJudged out;
    std::vector<std::string>& lines = out.lines;
    // The newest reading at the full sample count, found by searching from the back, is preferred
    // to the settled grain passed in. The passed value serves when no reading got that far.
    double settled = f.settled.value_or(0);
    for (auto reading = f.readings.rbegin(); reading != f.readings.rend(); ++reading)
        if (reading->samples >= full) {
            settled = reading->grain;
            break;
        }
    const std::vector<Picture> shown = pictures(f.readings);
    const std::vector<Step> all = steps(shown);
    // The first step is left out because it is the frame held at the release, a product of the
    // drag. Full steps are left out because they are what the others are compared with.
    std::vector<Step> judged;
    for (std::size_t i = 1; i < all.size(); ++i)
        if (all[i].samples < full) judged.push_back(all[i]);
    if (!f.settled || judged.empty()) {
        lines.push_back("drag      NOT MEASURED \u2014 " + harnessCount(std::int64_t(all.size())) +
                        " picture(s) stayed up long enough to read, of " + harnessCount(std::int64_t(shown.size())) +
                        " shown; nothing to judge");
        // Without a settled grain nothing more can be said. When there is one and only the judged
        // steps are missing, the closing line about the held frame is still printed.
        if (!f.settled) return out;
    } else {
        // Strictly greater, so of two equally grainy steps the earlier one is named.
        Step worst = judged.front();
        for (const Step& step : judged)
            if (step.grain > worst.grain) worst = step;
        std::string byStep = "drag      grain by step:";
        for (const Step& step : all)
            byStep += harnessFormat(" %lld:%.2f", static_cast<long long>(step.samples), step.grain);
        lines.push_back(byStep);
        // At least 1, so a run without a recorded change does not divide by zero.
        const std::int64_t changes = std::max<std::int64_t>(f.shown, 1);
        const double perChange = double(f.presented) / double(changes);
        // The measure of a fade: 20 presented frames over 10 changes make 2.0 for each change,
        // which counts as a swap and is complained about; from 3 upwards it passes.
        if (perChange < 3)
            out.complaints.push_back(
                harnessFormat("each new picture arrived over %.1f frame(s): ", perChange) + harnessCount(f.presented) +
                " presented across " + harnessCount(changes) +
                " change(s). A refinement that lands in one frame is a swap, not a fade: "
                "TracedPresentation::fadeSeconds should spread each one over about a dozen frames.");
        lines.push_back(
            harnessFormat("drag      grain %.2f at %lld samples at worst, %.2f settled (%zu readings, %lld px "
                          "of a %lld pt square)",
                          worst.grain, static_cast<long long>(worst.samples), settled, f.readings.size(),
                          static_cast<long long>(f.grainPixels), static_cast<long long>(f.grainWindow)));
        // Goes back from steps to all the late grains of every picture, in order, because a step
        // keeps only one grain and persistent needs neighbouring readings to compare.
        std::vector<SettleSpeckle::Reading> evidence;
        for (const Picture& picture : shown)
            for (double grain : picture.grains) evidence.push_back({picture.samples, grain});
        // A judged step has at least one step before it, so the first one exists here. Its grain
        // tells persistent which leading readings still show the held frame.
        const std::optional<double> handover = all.front().grain;
        const std::optional<SettleSpeckle::Reading> persistent = SettleSpeckle::persistent(evidence, settled, handover);
        lines.push_back(harnessFormat("drag      worst step is %.2f\u00d7 the settled picture and %+.2f grain above it "
                                      "(gated over %.2f\u00d7 AND %+.2f)",
                                      worst.grain / settled, worst.grain - settled, SettleSpeckle::ratio,
                                      SettleSpeckle::floor));
        // These two tests choose the wording of an explanation only. Whether there is a complaint
        // depends on the persistent result, which needs both limits broken twice in a row.
        const bool overRatio = worst.grain > settled * SettleSpeckle::ratio;
        const bool overFloor = worst.grain - settled > SettleSpeckle::floor;
        if (overRatio && overFloor && !persistent)
            lines.push_back(harnessFormat("drag      one reading of %.2f at %lld samples broke both limits and the "
                                          "next did not \u2014 a part-written frame, not speckle, and NOT gated",
                                          worst.grain, static_cast<long long>(worst.samples)));
        else if (overRatio && !overFloor)
            lines.push_back(harnessFormat("drag      %.2f at %lld samples clears the ratio and not the floor \u2014 "
                                          "the filter's own hump between 8 samples and 30, NOT gated",
                                          worst.grain, static_cast<long long>(worst.samples)));
        if (persistent)
            out.complaints.push_back(harnessFormat(
                "a settling step was %.2f grainy against the finished picture's %.2f \u2014 %.2f\u00d7, %+.2f grain "
                "\u2014 in two consecutive readings, so speckle is visible that is not in the figure",
                persistent->grain, settled, persistent->grain / settled, persistent->grain - settled));
    }
    // Stands outside the branch above, so the held frame is described even when no step could be
    // judged.
    if (!all.empty())
        lines.push_back(harnessFormat("drag      the frame held at the release was %.2f grainy against %.2f settled "
                                      "(%.2f\u00d7) \u2014 the drag path's own image, not a settling step",
                                      all.front().grain, settled, all.front().grain / settled));
    return out;
}

// MARK: the centre probe while turning

double CentreTurn::orientationChange(const std::array<double, 4>& a, const std::array<double, 4>& b) {
    // A quaternion and its negative are the same rotation, so the largest component difference is
    // taken for both signs and the smaller one kept. For (1, 0, 0, 0) and (-1, 0, 0, 0) the plain
    // difference is 2 and the sum is 0, so the change is 0.
    double sum = 0, difference = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        sum = std::max(sum, std::abs(a[i] + b[i]));
        difference = std::max(difference, std::abs(a[i] - b[i]));
    }
    return std::min(sum, difference);
}

// Measures from the first point and not between the two farthest apart. For (0, 0), (3, 4) and
// (-3, -4) the result is 5, although the last two are 10 apart. An empty list gives 0.
double CentreTurn::spread(const std::vector<Point>& points) {
    double out = 0;
    for (const Point& p : points) out = std::max(out, std::hypot(p.x - points.front().x, p.y - points.front().y));
    return out;
}

// Judges in stages, and each stage needs more than the one before: enough readings, a forced drop
// in resolution, the pivot, the picture's centroid, and at last its edges. A missing later
// measurement ends the judgement early but keeps the complaints already found.
HarnessJudged CentreTurn::judge(const Figures& f) {
    HarnessJudged out;
    std::vector<std::string>& lines = out.lines;
    std::vector<std::string>& c = out.complaints;
    const std::int64_t count = std::int64_t(f.readings.size());
    // These conditions also protect the code below, which reads the drop and the first reading
    // without testing them. Written as "not greater than 20", the last one also rejects a turn
    // that is not a number.
    if (count < 12 || !f.drop || !(f.turned > 20)) {
        lines.push_back("drag      centre COULD NOT MEASURE \u2014 " + harnessCount(count) + " readings and " +
                        harnessCount(std::int64_t(f.turned)) +
                        "\u00b0 turned; the gesture did not arrive or the camera has no target on screen");
        c.push_back("the centre could not be measured while turning");
        return out;
    }
    const Reading& before = f.drop->before;
    const Reading& after = f.drop->after;
    // The drop has to go from full scale to 0.7, each within 0.01. Otherwise the comparison of the
    // picture before and after would pass without having tried anything.
    if (std::abs(after.scale - 0.7) >= 0.01 || std::abs(before.scale - 1) >= 0.01) {
        lines.push_back(harnessFormat("drag      centre COULD NOT MEASURE \u2014 the resolution was %.2f before the "
                                      "forced drop and %.2f after, so the step the defect shows on was not taken",
                                      before.scale, after.scale));
        c.push_back("the resolution drop could not be forced");
        return out;
    }
    lines.push_back(harnessFormat("drag      a 0.45 s rest with the button down wrote %lld sentence(s) and changed the "
                                  "orientation by %.6f; a statement arriving mid-drag changed it by %.6f (largest "
                                  "quaternion component)",
                                  static_cast<long long>(f.restSentences), f.restChange, f.statementChange));
    // Exactly one sentence is expected at a rest: none means the script lags behind the view, and
    // more than one means repeated writes.
    if (f.restSentences != 1)
        c.push_back("a hand resting mid-drag wrote " + harnessCount(f.restSentences) +
                    " sentences, not one: the script is not right at a moment it could be read");
    // The limit is one millionth of a quaternion component, which leaves room for rounding and
    // nothing else. The same limit holds for a statement that arrives during the drag.
    if (f.restChange > 0.000001)
        c.push_back(harnessFormat("writing the sentence at a rest changed the orientation by %.5f under the pointer",
                                  f.restChange));
    if (f.statementChange > 0.000001)
        c.push_back(harnessFormat("a statement that arrived mid-drag changed the orientation by %.4f: the camera was "
                                  "rebuilt from a script that does not have this drag in it yet",
                                  f.statementChange));

    std::vector<Point> pivots;
    for (const Reading& reading : f.readings) pivots.push_back(reading.pivot);
    const double s = spread(pivots);
    lines.push_back(harnessFormat("drag      the pivot stayed within %.2f pt of (%.0f, %.0f) through %.0f\u00b0 and a "
                                  "drop to %.1f\u00d7 (%lld readings)",
                                  s, pivots.front().x, pivots.front().y, f.turned, after.scale,
                                  static_cast<long long>(count)));
    // One point of movement is tolerated, measured from where the pivot was at the first reading.
    if (s > 1)
        c.push_back(harnessFormat("the point the figure turns about moved %.0f pt on the glass while it was being "
                                  "turned",
                                  s));

    // Compares the picture on either side of the drop, and is skipped when either centroid is
    // missing. The limit of 2 pt is wider than the pivot's.
    if (before.figure && after.figure) {
        const double d = std::hypot(after.figure->x - before.figure->x, after.figure->y - before.figure->y);
        lines.push_back(harnessFormat("drag      the picture moved %.2f pt when the resolution dropped with the camera "
                                      "still, (%.0f, %.0f) to (%.0f, %.0f)",
                                      d, before.figure->x, before.figure->y, after.figure->x, after.figure->y));
        if (d > 2)
            c.push_back(harnessFormat("the figure jumped %.0f pt when the drag's resolution changed and the camera did "
                                      "not",
                                      d));
    }

    // Every reading needs a centroid, because the code below takes them without a test. A single
    // one missing ends the judgement after the pivot.
    const bool traced = std::all_of(f.readings.begin(), f.readings.end(), [](const Reading& r) { return r.figure; });
    if (!traced) {
        lines.push_back("drag      the picture's centroid NOT MEASURED \u2014 this figure is not traced, so only the "
                        "pivot was read");
        return out;
    }
    const double w = f.visibleWidth, h = f.visibleHeight;
    const Point middle{w / 2, h / 2};
    // The distance from the middle and the wandering are printed for the reader and lead to no
    // complaint.
    double farthest = 0;
    double minX = f.readings.front().figure->x, maxX = minX, minY = f.readings.front().figure->y, maxY = minY;
    for (const Reading& reading : f.readings) {
        const Point& p = *reading.figure;
        farthest = std::max(farthest, std::hypot(p.x - middle.x, p.y - middle.y));
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The wandering is the diagonal of the box around all the centroids: a range of 3 pt across
    // and 4 pt down prints as 5.
    lines.push_back(harnessFormat("drag      the picture's centroid was at most %.0f pt from the middle of the visible "
                                  "canvas (%.0f, %.0f) and wandered %.0f pt over the turn",
                                  farthest, middle.x, middle.y, std::hypot(maxX - minX, maxY - minY)));
    const std::int64_t boxed =
        std::count_if(f.readings.begin(), f.readings.end(), [](const Reading& r) { return bool(r.box); });
    // The edges are judged only when every reading has a box, so that a clipped moment cannot hide
    // in a reading without one.
    if (boxed < count) {
        lines.push_back("drag      the figure's edges NOT MEASURED \u2014 " + harnessCount(boxed) + " of " +
                        harnessCount(count) + " readings carried them, so clipping was not judged");
        return out;
    }
    // Holds the first reading that crossed an edge; the search stops there, so the complaint
    // describes one moment and not the worst.
    std::optional<Box> offending;
    std::string sides;
    for (const Reading& reading : f.readings) {
        const Box& b = *reading.box;
        std::vector<std::string> crossed;
        // Half a point of overhang is allowed on each side. On a canvas 800 pt wide, a box that
        // ends at 800.4 passes and one that ends at 801 has crossed the right edge.
        if (b.x < -0.5) crossed.push_back("left");
        if (b.y < -0.5) crossed.push_back("top");
        if (b.x + b.width > w + 0.5) crossed.push_back("right");
        if (b.y + b.height > h + 0.5) crossed.push_back("bottom");
        if (crossed.empty()) continue;
        offending = b;
        // Several crossed sides are joined for the sentence, as in "left and top".
        for (std::size_t i = 0; i < crossed.size(); ++i) sides += (i ? " and " : "") + crossed[i];
        break;
    }
    const Box& first = *f.readings.front().box;
    lines.push_back(harnessFormat("drag      the figure filled %.0f\u00d7%.0f pt of a %.0f\u00d7%.0f canvas and stayed "
                                  "inside it at every orientation: %s",
                                  first.width, first.height, w, h, offending ? "NO" : "yes"));
    if (offending)
        c.push_back(harnessFormat("the figure ran off the %s of the canvas while it was turned \u2014 it reaches "
                                  "(%.0f, %.0f) to (%.0f, %.0f) of a %.0f\u00d7%.0f canvas",
                                  sides.c_str(), offending->x, offending->y, offending->x + offending->width,
                                  offending->y + offending->height, w, h));
    return out;
}

// Adds up the distance between positions that could be read. A move without a position is counted
// but leaves the last known point alone, so the next readable one adds the straight line across
// the gap. From (0, 0), an unread move and then (3, 4) add 5 pt.
void PointerTravel::moved(std::optional<std::pair<double, double>> at) {
    moves += 1;
    if (!at) return;
    read += 1;
    if (last) travelled += std::hypot(at->first - last->first, at->second - last->second);
    last = at;
}

// Reports how many moves were read beside the distance, since unread moves can make the path look
// shorter than it was.
std::string PointerTravel::line(std::string_view tag) const {
    return std::string(tag) + harnessFormat("the pointer travelled %.1f pt as the server read it back (", travelled) +
           harnessCount(read) + " of " + harnessCount(moves) + " moves read)";
}

// MARK: the zoom test

HarnessReport zoomReport(const ZoomFigures& f) {
    HarnessReport report;
    std::vector<std::string>& lines = report.lines;
    // Takes the farthest point reached as well as the end, so a zoom in and back out to the
    // starting distance still counts as having moved the camera.
    const float farthest = std::max(std::abs(f.endDistance - f.startDistance),
                                    f.farthestDistance ? std::abs(*f.farthestDistance - f.startDistance) : 0.0f);
    if (farthest < 0.001f) {
        lines.push_back("zoom      COULD NOT MEASURE \u2014 " + harnessCount(f.events) +
                        " scroll events left the camera at " + numbers::shortestFloat(f.endDistance) +
                        " \u00c5, so they are not reaching the viewport. This says nothing about the app.");
        // Status 2 marks an instrument that did not work. It returns before the frame figures,
        // which would mean nothing for a camera that stayed still.
        report.status = 2;
        return report;
    }
    const std::int64_t frames = f.stamps.empty() ? 0 : std::int64_t(f.stamps.size());
    const double rate = f.duration > 0 ? double(frames) / f.duration : 0;
    const Phase phase = Phase::between(f.stamps, 0, f.stamps.size());
    const double display = 1000 / std::max(f.displayRate, 1.0);
    const double gpuMedian = harnessSortedAt(f.gpu, f.gpu.size() / 2);
    // The part of the median frame explained neither by waiting for the display nor by the GPU.
    // Only the larger of the two is taken off, because they can overlap. With a median of 30 ms, a
    // display interval of 16.7 and a GPU median of 9, 13.3 ms remain.
    const double unexplained = std::max(0.0, phase.at(0.5) - std::max(display, gpuMedian));
    // XTest's wheel is whole notches; the pixel-precise scroll is posted as Qt wheel events with pixel deltas.
    lines.push_back(harnessFormat("zoom      %lld frames in %.1f s (%.1f fps) over %lld scroll events; the camera "
                                  "went %.1f \u00c5 to %.1f \u00c5 (pixel-delta wheel events posted to the canvas)",
                                  static_cast<long long>(frames), f.duration, rate, static_cast<long long>(f.events),
                                  double(f.startDistance), double(f.endDistance)));
    lines.push_back(
        harnessFormat("zoom      frame interval %.1f ms median, %.1f ms p95, %.1f ms worst (the display's is %.1f ms)",
                      phase.at(0.5), phase.at(0.95), phase.worst(), display));
    // New samples are a part of the traced frames, so the held ones come from subtraction: 100
    // traced frames with 80 new samples leave 20 that showed the held image.
    lines.push_back("zoom      " + harnessCount(f.traced) + " of " + harnessCount(frames) + " frames path traced (" +
                    harnessCount(f.tracedNew) + " a new sample, " + harnessCount(f.traced - f.tracedNew) +
                    " the held image), " + harnessCount(f.raster) + " rastered");
    lines.push_back("zoom      scene rebuilt " + harnessCount(f.sceneBuilds) + " times and the tracer " +
                    harnessCount(f.tracerBuilds) + " times while only the camera moved");
    if (!f.gpu.empty()) {
        const std::size_t n = f.gpu.size();
        lines.push_back(harnessFormat("zoom      gpu %.2f ms median, %.2f ms p95, %.2f ms worst over %zu frames ",
                                      gpuMedian, harnessSortedAt(f.gpu, std::size_t(0.95 * double(n))),
                                      harnessSortedAt(f.gpu, n - 1), n) +
                        "(" + f.budget + ")");
    }
    lines.push_back("zoom      " + harnessCount(f.sentencesMoving) +
                    " sentence(s) written while the scroll was moving and " + harnessCount(f.sentencesTotal) +
                    " by the time it stopped");
    lines.push_back(harnessFormat(
        "zoom      %.1f ms of the median frame was neither the GPU drawing it nor waiting for the display",
        unexplained));
    std::vector<std::string> complaints;
    // One write during the scroll is accepted here, unlike in the drag test, which accepts none.
    // The total must still be exactly one.
    if (f.sentencesMoving >= 2)
        complaints.push_back("the scroll wrote its sentence " + harnessCount(f.sentencesMoving) +
                             " times while it was still moving");
    if (f.sentencesTotal != 1)
        complaints.push_back("the gesture left " + harnessCount(f.sentencesTotal) +
                             " writes of its sentence behind, not one");
    // Needs GPU times to be judged at all, since without them slow drawing would be taken for lost
    // time. At 60 Hz the limit is about 8.3 ms, so the 13.3 ms of the example above would be
    // complained about.
    if (gpuMedian > 0 && unexplained > 0.5 * display)
        complaints.push_back(harnessFormat("%.1f ms of the median %.1f ms frame was spent neither drawing nor waiting "
                                           "for the display, with the GPU taking %.1f ms: the gesture is costing the "
                                           "main thread",
                                           unexplained, phase.at(0.5), gpuMedian));
    if (f.sceneBuilds > 0 || f.tracerBuilds > 0)
        complaints.push_back("the scene was rebuilt " + harnessCount(f.sceneBuilds) + " times and the tracer " +
                             harnessCount(f.tracerBuilds) + " times by a gesture that changed nothing but the camera");
    if (complaints.empty()) {
        lines.push_back("ok   zoom \u2014 one sentence, and smooth");
        report.status = 0;
    } else {
        for (const std::string& complaint : complaints) lines.push_back("FAIL zoom \u2014 " + complaint);
        report.status = 1;
    }
    return report;
}

// MARK: the reset test

// MARK: the title-bar drag

namespace {

// Window and screen coordinates print as whole points, truncated.
std::string titleWhole(double value) { return harnessCount(std::int64_t(value)); }

} // namespace

// The window must fit the work area in height, and in width with `room` to spare for the drag.
// Nothing is returned when it fits; otherwise the text explains why the test cannot be made.
std::optional<std::string> TitleBarDrag::tooLarge(const Box& frame, const Box& area) {
    if (frame.height <= area.height && area.width >= frame.width + room) return std::nullopt;
    return "move      COULD NOT MEASURE the title-bar drag \u2014 the window is " + titleWhole(frame.width) + "x" +
           titleWhole(frame.height) + " in a " + titleWhole(area.width) + "x" + titleWhole(area.height) +
           " work area, so its title bar cannot be both on screen and free to travel 96 pt";
}

// Moves the window as little as needed to lie inside the work area with `room` free on its right.
// For an area from y 30 to 1080 and a window 900 high, a top at 400 moves up to 180 and one at 10
// moves down to 30. It is meant for a window that tooLarge has accepted; otherwise the left and
// top limits win.
TitleBarDrag::Point TitleBarDrag::staged(const Box& frame, const Box& area) {
    return {std::max(area.x, std::min(frame.x, area.right() - frame.width - room)),
            std::max(area.y, std::min(frame.y, area.bottom() - frame.height))};
}

// Takes both the box the window opened with and the one it has now, because staging may have moved
// it in between. The y axis runs downwards, so a top smaller than the work area's means that the
// title bar was off screen.
std::vector<std::string> TitleBarDrag::placement(const Box& opened, const Box& frame, const Box& content,
                                                 const Box& area, bool active, bool key) {
    const bool offScreen = opened.y < area.y;
    return {harnessFormat("move      window %.0f\u00d7%.0f, content layout %.0f\u00d7%.0f at y %.0f \u2014 title strip "
                          "%.0f pt",
                          frame.width, frame.height, content.width, content.height, content.y - frame.y,
                          frame.height - content.height),
            "move      the window opened at " + titleWhole(opened.x) + "," + titleWhole(opened.y) +
                " with its top at " + titleWhole(opened.y) + " \u2014 the work area ends at " + titleWhole(area.y) +
                ", so the title bar was " +
                (offScreen ? "OFF SCREEN, and this instrument staged the window to reach it" : "reachable"),
            "move      the window sits at " + titleWhole(frame.x) + "," + titleWhole(frame.y) + " in a work area of " +
                titleWhole(area.width) + "x" + titleWhole(area.height) + " at " + titleWhole(area.x) + "," +
                titleWhole(area.y) + "; the app is " + (active ? "active" : "NOT ACTIVE") + " and the window is " +
                (key ? "key" : "not key")};
}

// The middle of the strip between the top of the window and the top of its content. With the
// window at y 100 and the content at y 130, the press lands at y 115.
TitleBarDrag::Point TitleBarDrag::grab(const Box& frame, const Box& content) {
    return {frame.x + frame.width / 2, frame.y + (content.y - frame.y) / 2};
}

// Goes 96 pt to the right in 24 steps of 4 pt, with a small wobble in both directions. The wobble
// runs through -3, 0, 3 and -6, so the first point is 1 pt right and 3 pt up. The last point has
// none and returns to the height of the grab.
std::vector<TitleBarDrag::Point> TitleBarDrag::path(Point grab) {
    std::vector<Point> points;
    for (int i = 1; i <= 24; ++i) {
        const double j = ((i % 4) - 2) * 3;
        points.push_back({grab.x + 4 * i + j, grab.y + j});
    }
    points.push_back({grab.x + reach, grab.y});
    return points;
}

// A title-bar drag should move the window and leave the figure, the accumulated samples and the
// camera's eye as they were. Any of these four expectations can fail on its own, and each failure
// is printed as a line as well as returned as a complaint.
HarnessJudged TitleBarDrag::judge(const Figures& f) {
    const double drift = f.figureBefore && f.figureAfter
                             ? std::hypot(f.figureAfter->x - f.figureBefore->x, f.figureAfter->y - f.figureBefore->y)
                             : 0;
    // The eye's move in the camera's own single precision.
    const float dx = f.eyeAfter[0] - f.eyeBefore[0], dy = f.eyeAfter[1] - f.eyeBefore[1],
                dz = f.eyeAfter[2] - f.eyeBefore[2];
    const float eye = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Fewer samples than before mean that the accumulation started again. An equal or higher count
    // means it went on through the drag.
    const bool discarded = f.after < f.before;
    HarnessJudged judged;
    judged.lines = {
        harnessFormat("move      a title-bar drag of 96 pt left the figure %.2f pt from where it was; accumulation %s "
                      "(%lld samples before, %lld after), host resized %lld time(s)",
                      drift, discarded ? "was discarded" : "survived", static_cast<long long>(f.before),
                      static_cast<long long>(f.after), static_cast<long long>(f.resizes)),
        harnessFormat("move      the window itself travelled %.1f pt and the camera's eye moved %.4f \u00c5", f.travel,
                      double(eye)),
        harnessFormat("move      chrome insets %.2f/%.2f \u2192 %.2f/%.2f, camera shift (%.5f, %.5f) \u2192 (%.5f, "
                      "%.5f)",
                      f.chromeBefore.trailing, f.chromeBefore.bottom, f.chromeAfter.trailing, f.chromeAfter.bottom,
                      f.chromeBefore.shiftX, f.chromeBefore.shiftY, f.chromeAfter.shiftX, f.chromeAfter.shiftY)};
    std::vector<std::string>& notes = judged.complaints;
    if (drift > 0.25)
        notes.push_back(harnessFormat("a title-bar drag moved the figure %.2f pt inside its own window", drift));
    if (discarded)
        notes.push_back("a title-bar drag discarded the settled image (" + harnessCount(f.before) + " samples \u2192 " +
                        harnessCount(f.after) + "), so the figure re-converges in full view after every window move");
    if (f.travel < 1)
        notes.push_back(harnessFormat("a 96 pt drag on the title bar moved the window %.1f pt. The figure and the "
                                      "camera did not move either, so NOTHING took the gesture \u2014 the press "
                                      "reached neither the window nor the canvas",
                                      f.travel));
    if (eye > 0.01f)
        notes.push_back(harnessFormat("a drag on the title bar turned the camera (the eye moved %.4f \u00c5), which is "
                                      "the figure moving under a hand that was moving the window",
                                      double(eye)));
    if (notes.empty())
        judged.lines.push_back("ok   move \u2014 a title-bar drag disturbs neither the figure nor the settled image");
    for (const std::string& note : notes) judged.lines.push_back("FAIL move \u2014 " + note);
    return judged;
}

// Checks that there is something to clear before the reset is tried; an empty session would pass
// the later test without proving anything. Cards are reported but not required.
HarnessReport resetBefore(bool structure, std::int64_t statements, std::int64_t cards) {
    if (structure && statements > 0)
        return {{"reset     before: structure yes, " + harnessCount(statements) + " statement(s), " +
                 harnessCount(cards) + " card(s)"},
                0};
    return {{"reset     COULD NOT MEASURE \u2014 nothing loaded in 20 s (structure " +
             std::string(structure ? "true" : "false") + ", " + harnessCount(statements) +
             " statements), so a cleared session would be indistinguishable from a link that does nothing"},
            2};
}

// Each kind of leftover is tested separately, so one failed reset can list several. Only an empty
// canvas with no structure, statements or cards gives status 0.
HarnessReport resetReport(const ResetAfter& a) {
    HarnessReport report;
    report.lines.push_back("reset     after:  " + harnessCount(a.atoms) + " atom(s) on the canvas, structure " +
                           (a.structure ? "yes" : "no") + ", " + harnessCount(a.statements) + " statement(s), " +
                           harnessCount(a.cards) + " card(s)");
    std::vector<std::string> problems;
    if (a.structure) problems.push_back("the structure is still loaded, so the splash did not come back");
    if (a.statements > 0)
        problems.push_back(harnessCount(a.statements) +
                           " statement(s) survived the reset, so the new session is holding the old one's script");
    if (a.cards > 0) problems.push_back(harnessCount(a.cards) + " card(s) survived the reset");
    if (a.atoms >= 1)
        problems.push_back("the canvas still holds " + harnessCount(a.atoms) +
                           " atoms, so the splash came back over the molecule it was supposed to clear");
    if (problems.empty()) report.lines.push_back("ok   reset \u2014 the session is empty and the splash is back");
    for (const std::string& problem : problems) report.lines.push_back("FAIL reset \u2014 " + problem);
    report.status = problems.empty() ? 0 : 1;
    return report;
}

} // namespace quib

namespace quib {

// MARK: the ligand test

bool LigandVerdicts::preferred(std::string_view name) {
    // Atom names expected to touch a neighbour. target uses the list to choose what to click, and
    // verdict uses it to demand more than one phrase, so a change here alters both.
    static constexpr std::array<std::string_view, 4> names = {"O2G", "O1B", "O2A", "O3'"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Takes the first preferred name in the order of the given atoms, not in the order of the
// preferred list: for C1, O1B and O2G the answer is index 1. With no preferred name it falls back
// to the first atom, and an empty list gives nothing.
std::optional<std::size_t> LigandVerdicts::target(const std::vector<std::string>& names) {
    if (names.empty()) return std::nullopt;
    const auto found = std::find_if(names.begin(), names.end(), [](const std::string& n) { return preferred(n); });
    return found == names.end() ? 0 : std::size_t(found - names.begin());
}

std::string LigandVerdicts::rectangle(double x, double y, double width, double height) {
    auto whole = [](double v) { return numbers::integer(std::int64_t(std::trunc(v))); };
    return "(" + whole(x) + ", " + whole(y) + ") " + whole(width) + "\u00d7" + whole(height);
}

// Half a point above the closed height of 150 is allowed for rounding, so a drawing must be taller
// than 150.5 pt to show that it uses the panel.
HarnessReport LigandVerdicts::openPanel(double width, double height) {
    auto whole = [](double v) { return numbers::integer(std::int64_t(std::trunc(v))); };
    if (height <= 150.5)
        return {{"ligand    FAIL \u2014 the panel is open and the drawing is " + whole(height) +
                 " pt tall, which is the closed column's height. It is not using the panel."},
                1};
    return {{"ligand    the open panel gives the drawing " + whole(width) + "\u00d7" + whole(height) +
             " pt, against 248\u00d7150 closed"},
            0};
}

// When the click picked nothing, follows its path to find where it was lost: no gesture arrived,
// the hit test found no atom, the margin did not run, or the margin refused. The order matters,
// since each later question makes sense only when the earlier step worked.
HarnessReport LigandVerdicts::verdict(const Click& click) {
    if (!click.pick) {
        std::string line = "ligand    FAIL \u2014 a click on " + click.target + " at (" +
                           numbers::integer(std::int64_t(std::trunc(click.x))) + ", " +
                           numbers::integer(std::int64_t(std::trunc(click.y))) + ") resolved to nothing: ";
        if (click.gestures == 0)
            line += "the gesture never fired, so the click did not reach the card at all \u2014 the aim, the "
                    "coordinate conversion or something drawn on top of it";
        else if (click.hits == 0)
            line += numbers::integer(click.gestures) +
                    " click(s) reached the card and the hit test matched no atom, so the drawing the gesture is "
                    "measured against is not the one on screen";
        else if (!click.refusal)
            line += "the card found the atom and the margin never ran";
        else
            line += "the margin refused it: " + *click.refusal;
        return {{line}, 1};
    }
    const auto& pick = *click.pick;
    HarnessReport report;
    report.lines.push_back("ligand    clicked " + pick.name + ", opened " + numbers::integer(pick.phrases) +
                           " phrase(s), statements " + numbers::integer(click.before) + " \u2192 " +
                           numbers::integer(click.after));
    // Starts as a failure and is set to 0 in the single passing branch, so a new failing branch
    // needs no status of its own.
    report.status = 1;
    // The wrong atom is reported before the statement count, because the statements of another
    // atom's click would say nothing about this one.
    if (pick.name != click.target)
        report.lines.push_back("ligand    FAIL \u2014 clicked " + click.target + " and the card reported " + pick.name +
                               ", so the hit test is reading a different drawing from the one on screen");
    else if (click.after <= click.before)
        report.lines.push_back("ligand    FAIL \u2014 the click resolved and the journal gained no statement, so the "
                               "figure changed without a script line or did not change at all");
    else if (!preferred(click.target) || pick.phrases > 1) {
        // One phrase belongs to the atom itself and the rest to its partners, so 4 phrases mean 3
        // partners. An atom outside the preferred list passes with its own phrase alone, as it may
        // have no partners to show.
        report.lines.push_back("ligand    ok \u2014 the atom selected and " + numbers::integer(pick.phrases - 1) +
                               " partner(s) highlighted");
        report.status = 0;
    } else
        report.lines.push_back("ligand    FAIL \u2014 " + pick.name +
                               " makes interactions in this structure and the click opened only its own phrase, so "
                               "the atom is selected and nothing it touches is highlighted");
    return report;
}

} // namespace quib

namespace quib {

// MARK: the residue clicks

namespace {

// Cuts towards zero and does not round, so 99.9 prints as 99 and -0.5 as 0.
std::string clickWhole(double v) { return numbers::integer(std::int64_t(std::trunc(v))); }

std::string clickMaybe(std::optional<std::int64_t> v) { return v ? numbers::integer(*v) : std::string("none"); }

std::vector<std::string> clickPoints(const std::vector<ResidueClicks::Point>& points) {
    std::vector<std::string> out;
    for (const auto& p : points) out.push_back(ResidueClicks::point(p.x, p.y));
    return out;
}

// Separates by position, so an empty part still shows as a place between two separators.
std::string clickJoined(const std::vector<std::string>& parts, std::string_view by) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(by) : "") + parts[i];
    return out;
}

} // namespace

// Both ends are tested because a line may show a residue in another style. "show residue 12 as
// sticks" counts as open and "show residue 12 as spheres" does not.
bool ResidueClicks::opens(const std::string& line) {
    return line.starts_with("show residue ") && line.ends_with("as sticks");
}

std::vector<std::string> ResidueClicks::openLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(out), [](const std::string& l) { return opens(l); });
    return out;
}

// Reads the digits that directly follow the prefix and stops at the first other character, so
// "select residue 42 in chain B" gives 42 with the prefix "select residue ". A line without the
// prefix gives nothing.
std::optional<std::int64_t> ResidueClicks::number(const std::string& line, std::string_view prefix) {
    if (!line.starts_with(prefix)) return std::nullopt;
    std::size_t end = prefix.size();
    while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
    return numbers::parseInt64(std::string_view(line).substr(prefix.size(), end - prefix.size()));
}

// The newest "select residue" line settles the answer, and older ones are not consulted even when
// its number cannot be read.
std::optional<std::int64_t> ResidueClicks::lastSelected(const std::vector<std::string>& script) {
    for (auto it = script.rbegin(); it != script.rend(); ++it)
        if (it->starts_with("select residue ")) return number(*it, "select residue ");
    return std::nullopt;
}

// Escapes quotes and backslashes, so a statement that contains them cannot be mistaken for two
// entries in the printed list. An empty list prints as a bare pair of brackets.
std::string ResidueClicks::quoted(const std::vector<std::string>& entries) {
    std::string out = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out += i ? ", \"" : "\"";
        for (const char c : entries[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "]";
}

std::string ResidueClicks::point(double x, double y) { return "(" + clickWhole(x) + ", " + clickWhole(y) + ")"; }

// Tells apart two reasons for finding no target: a figure with no atom pixels at all, and one
// whose pixels lie elsewhere. The centre of the search is in viewport coordinates and that of the
// figure in drawable pixels, so the two points cannot be compared directly.
std::string ResidueClicks::nothingToClick(std::int64_t withResidue, Point centre, const std::optional<Figure>& figure) {
    std::string note = "INCONCLUSIVE: " + numbers::integer(withResidue) +
                       " of the points searched had a residue under them and 0 of those were deliverable to the "
                       "viewport; searched around " +
                       point(centre.x, centre.y) + " in the viewport and found no atom to click on. ";
    if (!figure) return note + "the figure reports no atom pixels at all";
    return note + "the figure has " + numbers::integer(figure->count) + " atom pixels centred on " +
           point(figure->x, figure->y) + " in drawable pixels";
}

std::string ResidueClicks::firstClick(std::int64_t wrote, std::optional<std::int64_t> atAim,
                                      const std::vector<std::string>& statements, Point clicked,
                                      const std::vector<Point>& markersNow, const std::vector<Point>& markersAtAim) {
    // At most the last three statements; the limit by the list's size keeps the start from falling
    // before its beginning, so two statements give both.
    const std::vector<std::string> last(statements.end() - std::ptrdiff_t(std::min<std::size_t>(3, statements.size())),
                                        statements.end());
    return "one click on the figure wrote " + numbers::integer(wrote) +
           " `show \u2026 as sticks` line(s), so the residue's atoms did not appear (the click was on residue index " +
           clickMaybe(atAim) + ", and the statements since were " + quoted(last) + "; the click was at " +
           point(clicked.x, clicked.y) + " in the viewport and the " +
           numbers::integer(std::int64_t(markersNow.size())) + " site markers are at " +
           quoted(clickPoints(markersNow)) + ", having been at " + quoted(clickPoints(markersAtAim)) +
           " when the click was aimed)";
}

// A second click needs a pixel that belongs to the opened residue and is covered by nothing else.
// The matched and the covered counts together show which of the two was lacking.
std::string ResidueClicks::secondClickUntried(std::int64_t matched, std::int64_t blocked,
                                              std::optional<std::int64_t> target,
                                              const std::optional<std::string>& opened) {
    return "INCONCLUSIVE for the second click: " + numbers::integer(matched) + " points were residue " +
           clickMaybe(target) + " and " + numbers::integer(blocked) +
           " of those were covered; the residue the first click opened (`" + opened.value_or("none") +
           "`) has no pixel clear of its neighbours and the site markers to click on, so closing it was not tried";
}

std::string ResidueClicks::leftOpen(const std::string& opened) {
    return "a second click on the same residue left it open: the script still says `" + opened + "`";
}

// Shows the script on both sides of the click, so that a replaced residue can be told from one
// that was never added.
std::string ResidueClicks::addingReplaced(std::size_t after, std::optional<std::int64_t> landed, std::int64_t open,
                                          const std::vector<std::string>& before, const std::vector<std::string>& now) {
    return "Ctrl-click left " + numbers::integer(std::int64_t(after)) +
           " residue(s) open, so it replaced the first instead of adding to it \u2014 it landed on residue " +
           clickMaybe(landed) + " with " + numbers::integer(open) + " already open; script before [" +
           clickJoined(before, ", ") + "], after [" + clickJoined(now, ", ") + "]";
}

std::string ResidueClicks::addingUntried(const std::vector<std::string>& tries) {
    return "INCONCLUSIVE for Ctrl-click: no pixel could be made to land on a residue other than the open one after " +
           numbers::integer(std::int64_t(tries.size())) + " tries (" + clickJoined(tries, "; ") + ")";
}

// Any problem fails the check, the inconclusive ones included, and all of them are printed. The
// number in the passing text counts every "show residue" line in the script, whatever its style.
ResidueClicks::Result ResidueClicks::verdict(const std::vector<std::string>& problems,
                                             const std::vector<std::string>& script) {
    const std::string name = "a click opens a residue and a second click closes it";
    if (!problems.empty()) return {name, false, clickJoined(problems, "; ")};
    const auto shown = std::count_if(script.begin(), script.end(),
                                     [](const std::string& line) { return line.starts_with("show residue "); });
    return {name, true,
            "one click opened it, a second closed it, and Ctrl-click opened " + numbers::integer(shown) + " at once"};
}

} // namespace quib

namespace quib {

// MARK: the pick probe

double PickProbe::angle(int trial) { return 137.5 * trial * std::numbers::pi / 180; }

// Runs through 18, 40, 62, 84 and 106 and then starts again, so trials in a row begin at different
// distances as well as in different directions.
double PickProbe::radius(int trial) { return 18 + 22 * (trial % 5); }

// Finds a point whose residue is not yet open, searching along rays from the centre. The trial
// sets the first direction and distance, so repeated trials start from different places, and the
// same trial searches in the same order again. The point comes back with the residue found there,
// so that the caller can compare it with what the click opens.
std::optional<PickProbe::Aim> PickProbe::aim(int trial, Point centre, double width, double height,
                                             const std::vector<std::int64_t>& open, const Look& look) {
    const double first = radius(trial), reach = std::hypot(width, height);
    // Distances in steps of 6, outwards from the starting one to the diagonal and then inwards to
    // the centre. Trial 0 tries 18, 24 and so on, and after those 12, 6 and 0.
    std::vector<double> radii;
    for (double r = first; r <= reach; r += 6) radii.push_back(r);
    for (double r = first - 6; r >= 0; r -= 6) radii.push_back(r);
    // Turns away from the first direction by 15 degrees at a time, to one side and then the other.
    // Twelve turns reach 180 degrees, so both sides together cover the full circle.
    for (int turn = 0; turn <= 12; ++turn)
        for (const int side : {1, -1}) {
            // With no turn both sides are the same ray, so the second is skipped.
            if (turn == 0 && side < 0) continue;
            const double theta = angle(trial) + side * turn * std::numbers::pi / 12;
            for (const double r : radii) {
                const Point p{centre.x + r * std::cos(theta), centre.y + r * std::sin(theta)};
                // A point outside the viewport is passed over without leaving the ray, because the
                // shorter distances come later in the same list. The right and bottom edges
                // themselves count as outside.
                if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) continue;
                const auto residue = look(p);
                // Empty places and residues already open are both rejected. Clicking an open one
                // would close it and not add another.
                if (residue && std::find(open.begin(), open.end(), *residue) == open.end()) return Aim{p, *residue};
            }
        }
    return std::nullopt;
}

} // namespace quib
