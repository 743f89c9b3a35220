#pragma once

// The interaction harness's verdicts, frame phases, settling rules and instrument reports, free of any toolkit.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBRender/GL/PassTimer.hpp"

namespace quib {

// A point and a rectangle the harness measures: the session's own, one pair
// of types for every instrument and report.
using HarnessPoint = ScreenPoint;
using HarnessBox = ScreenBox;

// printf-style text for the harness's report lines.
std::string harnessFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The verdict of one interaction check, its printed line and the run's summary.
struct HarnessVerdicts {
    HarnessVerdicts() = delete;

    struct Result {
        std::string name;
        bool passed = false;
        std::string note;
    };

    // "ok   <name> — <note>" or "FAIL <name> — <note>".
    static std::string line(const Result& result);
    // "interaction <passed>/<judged> passed on <name>".
    static std::string summary(const std::vector<Result>& results, const std::string& name);
    // The argument after the first "--open"; "no structure" when there is none or it is last.
    static std::string structureName(const std::vector<std::string>& arguments);
    // The checks' printed names in the order they run, the model-meter check first.
    static std::vector<std::string_view> checks(bool withStructure);
    // 0 when every judged check passed, 1 otherwise (an empty run judged nothing and passed nothing).
    static int status(const std::vector<Result>& results);
    // The window never came to the front: 2, or 1 when the model-meter check had already failed.
    static int couldNotMeasureStatus(bool meterPassed) { return meterPassed ? 2 : 1; }
    // The model-meter check: none when the margin never read its meter,
    // else the highest activity drawn after a call began, over the margin's
    // redraws since.
    static Result modelMeter(std::optional<double> drawn, std::int64_t redraws);
    // "COULD NOT MEASURE — the point (x, y) lies outside QUIB's window".
    static Result outsideWindow(std::string_view name, double x, double y);
    // The window could not take the run's events: the could-not-measure report's three lines, from whether it
    // holds the focus (active), whether it is on top with the pointer free to reach it (key), and the class of
    // the window on top instead (empty when none or unnamed).
    static std::vector<std::string> notActive(bool active, bool key, std::string_view frontmost);
    // The refusal of a measuring run whose session is locked: the stage, then its NOT VERIFIED sentence.
    static std::string locked(std::string_view stage);
};

// How long a run stays up after its verdict, for a screenshot, from the value
// of its environment variable (null when the variable is unset).
struct HarnessHold {
    HarnessHold() = delete;
    // QUIB_DRAG_HOLD: 8 s whenever it is set, even to nothing.
    static std::optional<double> afterDrag(const char* value);
    // QUIB_RESET_HOLD: 10 s when it is exactly "1".
    static std::optional<double> afterReset(const char* value);
    static constexpr std::string_view dragLine = "drag      holding after release, for a screenshot";
};

// The judgements of the checks that click the start screen, the sequence
// row and the lasso, from what the window wrote in reply.
struct ClickJudgements {
    ClickJudgements() = delete;
    using Result = HarnessVerdicts::Result;

    // The statements a click on the splash's first chip wrote, and whether a structure arrived.
    static Result splashDoor(const std::vector<std::string>& written, bool arrived);
    // The last statement beginning "select", if any.
    static std::optional<std::string> lastSelection(const std::vector<std::string>& statements);
    // Whether that selection names the 1-based residue: "residue <n> " with the blank.
    static bool selects(const std::optional<std::string>& selection, std::int64_t residue);
    // The sequence check's verdict from its row, shown range and cell problems.
    struct Row {
        double x = 0, y = 0, width = 0, height = 0;
        std::int64_t lower = 0, upper = 0;
    };
    static Result sequenceCells(const Row& row, const std::vector<std::string>& problems);
    // The first loop's statements, the points drawn while it was open, and
    // what the same loop wrote round a hidden molecule.
    static Result lasso(const std::vector<std::string>& first, std::int64_t drawn,
                        const std::vector<std::string>& hidden);
    // The selection check, from the residues asked for and the atoms the geometry marks.
    static Result selection(const std::string& residues, std::int64_t marked);
};

// The residue-click check: the script lines it reads and the pieces of its note.
struct ResidueClicks {
    ResidueClicks() = delete;
    using Result = HarnessVerdicts::Result;
    using Point = HarnessPoint;

    // "show residue …" ending "as sticks".
    static bool opens(const std::string& line);
    static std::vector<std::string> openLines(const std::vector<std::string>& lines);
    // The run of digits right after the prefix, when there is one.
    static std::optional<std::int64_t> number(const std::string& line, std::string_view prefix);
    // The residue of the last "select residue " line, none without one or without its number.
    static std::optional<std::int64_t> lastSelected(const std::vector<std::string>& script);
    // ["a", "b"], quotation marks and backslashes inside an entry escaped.
    static std::string quoted(const std::vector<std::string>& entries);
    static std::string point(double x, double y);

    // Nothing under the first search to click: the whole note.
    struct Figure {
        double x = 0, y = 0; // drawable pixels
        std::int64_t count = 0;
    };
    static std::string nothingToClick(std::int64_t withResidue, Point centre, const std::optional<Figure>& figure);
    static std::string firstClick(std::int64_t wrote, std::optional<std::int64_t> atAim,
                                  const std::vector<std::string>& statements, Point clicked,
                                  const std::vector<Point>& markersNow, const std::vector<Point>& markersAtAim);
    static std::string secondClickUntried(std::int64_t matched, std::int64_t blocked,
                                          std::optional<std::int64_t> target, const std::optional<std::string>& opened);
    static std::string leftOpen(const std::string& opened);
    static std::string addingReplaced(std::size_t after, std::optional<std::int64_t> landed, std::int64_t open,
                                      const std::vector<std::string>& before, const std::vector<std::string>& now);
    static std::string addingUntried(const std::vector<std::string>& tries);
    // Passed with no problem, counting every "show residue " line of the script.
    static Result verdict(const std::vector<std::string>& problems, const std::vector<std::string>& script);
};

// Where a trial of the pick measurement clicks. A plain click on the residue
// already open closes it, which tests the opening and not the pick, and each
// click frames the view on the residue it opened: so the probe, which starts
// at the trial's angle and radius from the figure's centre, moves out along
// its direction, then in from where it began, then along directions turned
// 15° at a time either way, to the first point of a residue not open.
struct PickProbe {
    PickProbe() = delete;
    using Point = HarnessPoint;
    struct Aim {
        Point at;
        std::int64_t residue = 0;
    };
    // The residue under a point of the viewport a click reaches; none where nothing is or no click gets through.
    using Look = std::function<std::optional<std::int64_t>(Point)>;
    // Trial k's angle, 137.5° × k, and radius, 18 + 22 × (k mod 5) points.
    static double angle(int trial);
    static double radius(int trial);
    // None when no point inside the viewport (width × height, from its top left) qualifies.
    static std::optional<Aim> aim(int trial, Point centre, double width, double height,
                                  const std::vector<std::int64_t>& open, const Look& look);
};

// One phase of a gesture's frame intervals, in milliseconds.
struct Phase {
    std::vector<double> intervals;

    // The value at quantile q of the sorted intervals (index min(n − 1, ⌊q·n⌋)); 0 when empty.
    double at(double q) const;
    // The largest interval, 0 when empty.
    double worst() const;

    // Consecutive differences of times in seconds, in milliseconds, of stamps [from, to).
    static Phase between(const std::vector<double>& stamps, std::size_t from, std::size_t to);
};

// The main actor's stall watch over the times (seconds) at which it woke.
struct StallWatch {
    struct Summary {
        double worst = 0;     // ms, the largest gap
        double worstAt = 0;   // s, where that gap began
        double atRelease = 0; // ms, the largest gap ending at or after the release and beginning within 0.5 s of it
    };
    std::vector<double> stamps;
    bool watching = false;

    // Empties the stamps (keeping their storage) and starts watching.
    void start();
    // Stops watching; none with fewer than three stamps.
    std::optional<Summary> stop(double released);
};

// The launch's export destination for the main window.
struct HarnessExport {
    HarnessExport() = delete;
    // The path after the first "--exportto"; none when the switch is absent or last.
    static std::optional<std::filesystem::path> destination(const std::vector<std::string>& arguments);
};

// The rules that tell visible speckle in a settling picture from the filter's own hump.
struct SettleSpeckle {
    SettleSpeckle() = delete;

    struct Reading {
        std::int64_t samples = 0;
        double grain = 0;
        friend bool operator==(const Reading&, const Reading&) = default;
    };
    static constexpr double ratio = 1.1;
    static constexpr double floor = 0.5;

    static bool exceeds(double grain, double settled);
    // The largest grain excess that holds over two consecutive readings below 256 samples.
    static std::optional<Reading> persistent(const std::vector<Reading>& readings, double settled,
                                             std::optional<double> handover);
};

// A stage's printed lines and the complaints it adds to the drag test's.
struct HarnessJudged {
    std::vector<std::string> lines;
    std::vector<std::string> complaints;
};

// The settling picture after a release, read at intervals: the pictures it
// showed, the steps of those that stayed up long enough to read, and whether
// one of them was grainier than the finished picture.
struct SettleSteps {
    SettleSteps() = delete;

    // Samples and pictures shown so far when read, the time in seconds and the grain.
    struct Reading {
        std::int64_t samples = 0, shown = 0;
        double at = 0, grain = 0;
    };
    // A run of readings of one shown picture: the first one's samples and
    // time, and the grains read at least `late` seconds after it (earlier ones
    // may be part-written or still fading in).
    struct Picture {
        std::int64_t shown = 0, samples = 0;
        double at = 0;
        std::vector<double> grains;
    };
    // A picture with a late grain, reduced to its samples and first late grain.
    struct Step {
        std::int64_t samples = 0;
        double grain = 0;
        friend bool operator==(const Step&, const Step&) = default;
    };
    static constexpr double late = 0.2;
    static constexpr std::int64_t full = 256;

    static std::vector<Picture> pictures(const std::vector<Reading>& readings);
    static std::vector<Step> steps(const std::vector<Picture>& pictures);

    // The small drag made while settling: the grains of the pictures it put
    // on screen and the times they arrived, as report lines.
    static std::vector<std::string> nudge(std::vector<double> grains, const std::vector<double>& times);

    struct Figures {
        // The grain of the converged picture; none when nothing could measure grain.
        std::optional<double> settled;
        std::vector<Reading> readings;
        // Pictures shown and frames presented between the release and convergence.
        std::int64_t shown = 0, presented = 0;
        // The pixels and the square's side of the last grain measurement.
        std::int64_t grainPixels = 0, grainWindow = 0;
    };
    // The steps' lines and complaints, from the reference grain to the
    // handover's line; the crawl and the time allowance are judged apart.
    static HarnessJudged judge(const Figures& figures);
};

// The centre probe while a drag turns the figure: where the pivot, the
// traced picture's centroid and its bounds lay on the canvas, with a rest, a
// forced resolution drop and a statement made while the button was down.
struct CentreTurn {
    CentreTurn() = delete;

    // Canvas points, origin at the top left.
    using Point = HarnessPoint;
    using Box = HarnessBox;
    struct Reading {
        Point pivot;
        std::optional<Point> figure;
        std::optional<Box> box;
        double scale = 1;
    };
    struct Drop {
        Reading before, after;
    };
    struct Figures {
        std::vector<Reading> readings;
        std::optional<Drop> drop;
        std::int64_t restSentences = 0;
        double restChange = 0, statementChange = 0;
        double turned = 0; // degrees from the start of the drag to its end
        // The canvas less the chrome over its trailing side and bottom.
        double visibleWidth = 0, visibleHeight = 0;
    };

    // Quaternions (x, y, z, w): the smaller of the largest absolute
    // component of a + b and of a − b, so q and −q are one orientation.
    static double orientationChange(const std::array<double, 4>& a, const std::array<double, 4>& b);
    // The largest distance of any point from the first; 0 for none.
    static double spread(const std::vector<Point>& points);
    static HarnessJudged judge(const Figures& figures);
};

// The drag test's figures at the release, and what they complain of.
struct DragFigures {
    std::int64_t sentencesMoving = 0, sentencesByNow = 0;
    double jump = 0;
    double fps = 0, displayRate = 60;
    Phase drag, press, release;
    double degrees = 0, seconds = 0;
    bool wantsTracing = false;
    std::int64_t frames = 0, tracedNew = 0;
    std::int64_t widthChanges = 0, sceneBuilds = 0, tracerBuilds = 0;
};

struct DragComplaints {
    std::vector<std::string> complaints;
    // Printed where the traced share would have been judged, when the figure is not traced.
    std::optional<std::string> notMeasured;

    static DragComplaints of(const DragFigures& figures);
    // The drag, press and release phases of the frame stamps: from the baseline to the release,
    // the first 0.25 s after the press, and from the stamp before the release to the newest.
    static void phases(const std::vector<double>& stamps, std::size_t baseline, std::size_t atRelease, double t0,
                       DragFigures& figures);
};

// "FAIL drag — <complaint>" for each, or the ok line; 0 when none, else 1.
std::vector<std::string> dragVerdict(const std::vector<std::string>& complaints);
// The drag test's line when its window could not take the focus or the pointer.
std::string dragNotActive(std::string_view frontmost);

// One traced frame's timed GPU passes and the frame's whole GPU time, in milliseconds.
struct PassFrame {
    std::vector<PassTimer::Span> spans;
    double total = 0;

    // Whether a frame of this total takes the place of the one kept: the
    // first with a total above 0, then only a longer one.
    static bool replaces(const std::optional<PassFrame>& kept, double total);
};

// The drag test's GPU pass report of the worst frame it kept: the frame's
// passes in the order they ran, with the time no pass accounts for.
std::vector<std::string> passTimingReport(const std::optional<PassFrame>& worst);

// The settle stage's nudge was not drawn: its FAIL line, then the complaints
// the drag test had gathered by then, so none is lost when the run ends at once.
std::vector<std::string> nudgeNotDrawn(std::int64_t shown, const std::vector<std::string>& complaints);

// The pointer's travel as the X server reports it after each move, not the
// path that was asked for: a move the server did not carry out adds nothing.
struct PointerTravel {
    double travelled = 0;
    std::int64_t moves = 0, read = 0;
    std::optional<std::pair<double, double>> last;

    // One move asked for, and where the server says the pointer is after it (none when it could not say).
    void moved(std::optional<std::pair<double, double>> at);
    // "<tag>the pointer travelled %.1f pt as the server read it back (<read> of <moves> moves read)".
    std::string line(std::string_view tag) const;
};

// The move test's drag on the window's title bar. Rectangles and points are
// in the screen's coordinates, origin at the top left, y downwards.
struct TitleBarDrag {
    TitleBarDrag() = delete;

    using Point = HarnessPoint;
    using Box = HarnessBox;
    // How far the pointer carries the title bar, and the room it needs beside the window.
    static constexpr double reach = 96, room = 120;

    // A strip above the content shorter than a line of text is a border, not a title bar.
    static bool drawsTitleBar(double strip) { return strip >= 10; }
    // The COULD NOT MEASURE line when the window (its frame) cannot lie in the
    // work area with room to its right; none when it can.
    static std::optional<std::string> tooLarge(const Box& frame, const Box& area);
    // The origin that puts the frame inside the work area with that room to its right.
    static Point staged(const Box& frame, const Box& area);
    // Where the window stood, where it was staged and what it is made of:
    // the frame it opened with, the frame now and its content, the work area,
    // and whether the window holds the focus and is on top.
    static std::vector<std::string> placement(const Box& opened, const Box& frame, const Box& content, const Box& area,
                                              bool active, bool key);
    // The middle of the strip above the content, across the middle of the window.
    static Point grab(const Box& frame, const Box& content);
    // The pointer's path with the button held: 24 moves that wobble 6 pt
    // about a line 96 pt long, then the release at its end.
    static std::vector<Point> path(Point grab);

    struct Chrome {
        double trailing = 0, bottom = 0, shiftX = 0, shiftY = 0;
    };
    struct Figures {
        std::int64_t before = 0, after = 0; // settled samples
        std::optional<Point> figureBefore, figureAfter;
        std::int64_t resizes = 0; // the host's resize calls across the drag
        Chrome chromeBefore, chromeAfter;
        std::array<float, 3> eyeBefore{}, eyeAfter{};
        double travel = 0; // how far the window went, in points
    };
    // The three report lines, then the ok line or a FAIL line for each note; the notes as complaints.
    static HarnessJudged judge(const Figures& figures);
};

// The zoom test's readings and its report.
struct ZoomFigures {
    std::int64_t events = 0;
    float startDistance = 0, endDistance = 0;
    // The distance farthest from the start seen while the wheel turned: a
    // scroll back and forth can end where it began and still have zoomed.
    std::optional<float> farthestDistance;
    std::vector<double> stamps; // frame times in seconds over the measured scroll
    double duration = 0;
    double displayRate = 60;
    std::int64_t traced = 0, tracedNew = 0, raster = 0, sceneBuilds = 0, tracerBuilds = 0;
    std::vector<double> gpu; // ms
    std::int64_t sentencesMoving = 0, sentencesTotal = 0;
    std::string budget;
};

struct HarnessReport {
    std::vector<std::string> lines;
    int status = 0;
};

HarnessReport zoomReport(const ZoomFigures& figures);

// The reset test's readings after the click, and its verdict.
struct ResetAfter {
    std::int64_t atoms = 0;
    bool structure = false;
    std::int64_t statements = 0, cards = 0;
};
HarnessReport resetReport(const ResetAfter& after);
// The before line, or the could-not-measure line when nothing was loaded in 20 s.
HarnessReport resetBefore(bool structure, std::int64_t statements, std::int64_t cards);

// The ligand test's line when the card never placed an atom.
inline constexpr std::string_view ligandNoDepiction =
    "ligand    INCONCLUSIVE \u2014 the depiction never reported an atom position in 20 s, so there was nothing to "
    "aim at. This is the harness failing to find the drawing, not the drawing failing to work.";

// The ligand test's choices and verdicts, from the card's and the margin's hooks.
struct LigandVerdicts {
    LigandVerdicts() = delete;

    // The atoms whose click must also light their partners, in order of preference.
    static bool preferred(std::string_view name);
    // The first atom in the card's own order with a preferred name, else its first; none for no atoms.
    static std::optional<std::size_t> target(const std::vector<std::string>& names);
    // "(x, y) w×h" in whole points, truncated.
    static std::string rectangle(double x, double y, double width, double height);
    // With --expand: the line on the open panel's drawing, status 1 when it is no taller than the closed column.
    static HarnessReport openPanel(double width, double height);

    struct Click {
        std::string target;
        double x = 0, y = 0; // the screen point clicked
        struct Pick {
            std::string name;
            std::int64_t phrases = 0;
        };
        std::optional<Pick> pick;
        std::int64_t gestures = 0, hits = 0;
        std::optional<std::string> refusal;
        std::int64_t before = 0, after = 0; // the script's statements around the click
    };
    static HarnessReport verdict(const Click& click);
};

} // namespace quib
