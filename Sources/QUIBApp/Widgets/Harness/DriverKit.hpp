#pragma once

// The interaction harness's shared steps: waits, polls, gestures through the X server, and the checks' run.

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QUIBApp/Harness/HarnessReports.hpp"
#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBApp/Widgets/Canvas/CanvasSurface.hpp"

namespace quib::driver {

using Result = HarnessVerdicts::Result;
using Next = std::function<void()>;
using Judged = std::function<void(Result)>;

// Seconds on the steady clock.
double driverNow();
// Runs the next step after a pause, on the event loop.
void driverLater(double seconds, Next next);
// Looks every `every` seconds until `done` holds or `deadline` passes; then hands on whether it held.
void driverPoll(std::function<bool()> done, double deadline, double every, std::function<void(bool)> next);
void driverSay(const std::string& line);
QWidget* driverWindow();
// The window a measuring run drives; without one, says "<run> COULD NOT
// MEASURE — no visible window" (the run's name in its ten-column field),
// ends the test with status 2 and gives null.
QWidget* driverMeasuredWindow(const std::string& run);
CanvasSurface* driverCanvas(QWidget* window);
void driverActivate(QWidget* window);
// Whether the window can take the run's events, as the X server tells it:
// active when it holds the input focus, key when it is on top at its centre
// and no other client holds the pointer; with the class of the window on top
// there when that is not QUIB's.
struct DriverStanding {
    bool active = false, key = false;
    std::string frontmost;
};
DriverStanding driverStanding(QWidget* window);
// Waits up to `limit` seconds for the window to become active and key, then hands on its standing.
void driverBecameActive(QWidget* window, double limit, std::function<void(DriverStanding)> next);
// Once the window has become active and key (or 10 s have passed), a pause of `settle` seconds, then the next step.
void driverAfterActivating(QWidget* window, double settle, Next next);
// On a locked session: the stage's NOT VERIFIED line, the run ended with status 2, and true.
bool driverDeclineIfLocked(const std::string& stage);
double driverDisplayRate(QWidget* window);
// Whether a synthetic event may go to the global point: only inside QUIB's own window frame.
bool driverInside(QWidget* window, QPoint global);
// Moves the pointer with no button down, when the point lies inside QUIB's window.
bool driverWarp(QWidget* window, QPoint global);

// A left-button gesture through the X server: press at the first point,
// moves to the others, release at the last. Every point is checked first.
struct DriverGesture {
    std::vector<QPoint> points;
    double afterPress = 0.06, betweenMoves = 0.025, afterRelease = 0.3;
    bool shift = false, control = false;
    // With the button still down after the last move: a pause, then a look.
    double hold = 0;
    Next beforeRelease;
};
void driverGesture(QWidget* window, const DriverGesture& gesture, Next done, std::function<void(QPoint)> refused);
// The plain turning drag: 72 points to the right in twelve steps.
DriverGesture driverDragFrom(QPoint start);
QRect driverViewport(CanvasSurface* canvas);
double driverAngle(const Camera& a, const Camera& b);
// Waits until two readings of the figure's centre 100 ms apart agree to a
// pixel, or the limit passes: a statement's new framing is drawn by then.
void driverStillFigure(double limit, Next next);
void driverStatement(const std::string& text);

struct DriverRun {
    QPointer<QWidget> window;
    QPointer<CanvasSurface> canvas;
    InteractionTest::CameraSource camera;
    InteractionTest::AtomAt atomAt;
    InteractionTest::ResidueAt residueAt;
    std::vector<Result> results;
};

using Check = std::function<void(DriverRun&, Judged)>;

// The step every check that aims at the canvas starts with: its name, the
// viewport it needs, and its verdict for an aim outside QUIB's window.
struct DriverAim {
    std::string name;
    Judged judged;
    std::function<void(QPoint)> refused() const {
        return [judged = judged, name = name](QPoint p) { judged(HarnessVerdicts::outsideWindow(name, p.x(), p.y())); };
    }
};

// None, the check judged failed with `missing`, when the window shows no canvas.
inline std::optional<DriverAim> driverAim(const DriverRun& run, std::string name, const Judged& judged,
                                          const char* missing = "no viewport") {
    if (!run.canvas) {
        judged({name, false, missing});
        return std::nullopt;
    }
    return DriverAim{std::move(name), judged};
}

// The interaction run's checks, in the files of their kind.
void modelMeterLights(DriverRun& run, Judged judged);
void oneViewportRectangle(DriverRun& run, Judged judged);
void centreTakesTheClick(DriverRun& run, Judged judged);
void firstDragDoesNotLurch(DriverRun& run, Judged judged);
void dragRotatesTheCamera(DriverRun& run, Judged judged);
void figureIsCentred(DriverRun& run, Judged judged);
void panMovesAsFarAsThePointer(DriverRun& run, Judged judged);
void zoomSurvivesTheNextStatement(DriverRun& run, Judged judged);
void theWheelZooms(DriverRun& run, Judged judged);
void zoomKeepsTheFigure(DriverRun& run, Judged judged);
void commandBarFits(DriverRun& run, Judged judged);
void twoEntryBoxes(DriverRun& run, Judged judged);
void canvasFollowsTheAppearance(DriverRun& run, Judged judged);
void statementDoesNotMoveTheCamera(DriverRun& run, Judged judged);
void splashDoorOpensAStructure(DriverRun& run, Judged judged);
void aSequenceCellSelectsItsResidue(DriverRun& run, Judged judged);
void aSelectionReachesTheRenderer(DriverRun& run, Judged judged);
void pointingNamesWhatIsUnderIt(DriverRun& run, Judged judged);
void aLassoRoundTheMoleculeSelectsIt(DriverRun& run, Judged judged);
void clickOpensAndClosesAResidue(DriverRun& run, Judged judged);
// How often a click's pick agrees with what the canvas shows under it, reported after the checks.
void measurePickAgreement(QWidget* window, CanvasSurface* canvas, const InteractionTest::ResidueAt& residueAt);

// The runs the launch switches start.
void driverInteraction(InteractionTest::Window&, const InteractionTest::CameraSource& camera,
                       const InteractionTest::AtomAt& atomAt, const InteractionTest::ResidueAt& residueAt);
void driverZoom(double seconds, const InteractionTest::CameraSource& camera);
void driverReset();
void driverLigand();
void driverDragTest(double seconds, const InteractionTest::CameraSource& camera);
void driverMoveTest();

} // namespace quib::driver
