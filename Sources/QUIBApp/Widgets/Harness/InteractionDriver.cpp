/*
 * Runs the interaction checks one after another against the real window and reports their
 * verdicts. Installing hands a set of functions to the harness; its run function finds and
 * activates the window, picks a check list by whether a structure is loaded, and starts the chain.
 * Each check gets the shared run state and a callback, and the next one starts only once that
 * callback delivers a result. The state travels in shared pointers, because the steps run from the
 * event loop after the function that queued them has returned.
 */
#include "QUIBApp/Widgets/Harness/InteractionDriver.hpp"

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

#include "QUIBApp/Widgets/Harness/DriverKit.hpp"

namespace quib {

namespace driver {

// Order matters in both lists. The runner treats the first entry specially, so the model meter
// stays in front. Without a structure, the splash check comes before the camera check, which needs
// the figure that the splash click loads.
std::vector<Check> driverChecks(bool withStructure) {
    if (!withStructure) return {modelMeterLights, splashDoorOpensAStructure, statementDoesNotMoveTheCamera};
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

// Runs check i and queues i + 1 from its callback, so a check that never calls back stalls the
// run. The window is tested again on each entry because it can go away between steps.
void driverRunChecks(std::shared_ptr<DriverRun> run, std::shared_ptr<std::vector<Check>> checks, std::size_t i) {
    if (!run->window) return InteractionTest::finish(1);
    if (i == checks->size()) {
        // Starts at 1 because the first result was printed as soon as it came in.
        for (std::size_t k = 1; k < run->results.size(); ++k) driverSay(HarnessVerdicts::line(run->results[k]));
        driverSay(HarnessVerdicts::summary(run->results, HarnessVerdicts::structureName(LaunchArguments::current())));
        return InteractionTest::finish(HarnessVerdicts::status(run->results));
    }
    (*checks)[i](*run, [run, checks, i](Result result) {
        run->results.push_back(std::move(result));
        // The next check starts from a fresh turn of the event loop.
        if (i > 0) return driverLater(0, [run, checks, i] { driverRunChecks(run, checks, i + 1); });
        // The model-meter line goes out at once; the others with the summary. The
        // rest need a window the server hands the pointer's events to.
        driverSay(HarnessVerdicts::line(run->results.back()));
        driverBecameActive(run->window, 10, [run, checks](DriverStanding standing) {
            if (!run->window) return InteractionTest::finish(1);
            // Both flags are required. Otherwise the run ends here with a status that still
            // depends on whether the first check passed.
            if (!standing.active || !standing.key) {
                for (const std::string& line :
                     HarnessVerdicts::notActive(standing.active, standing.key, standing.frontmost))
                    driverSay(line);
                return InteractionTest::finish(HarnessVerdicts::couldNotMeasureStatus(run->results.front().passed));
            }
            // With a structure loaded and this variable set, the pick measurement replaces the
            // remaining checks.
            if (!InteractionTest::residueOfAtom.empty() && LaunchArguments::environmentHas("QUIB_PICK_MEASURE"))
                return measurePickAgreement(run->window, run->canvas, run->residueAt);
            driverLater(0, [run, checks] { driverRunChecks(run, checks, 1); });
        });
    });
}

void driverInteraction(InteractionTest::Window&, const InteractionTest::CameraSource& camera,
                       const InteractionTest::AtomAt& atomAt, const InteractionTest::ResidueAt& residueAt) {
    QWidget* window = driverWindow();
    if (!window) {
        driverSay("FAIL no visible window to test");
        return InteractionTest::finish(1);
    }
    auto run = std::make_shared<DriverRun>();
    run->window = window;
    run->canvas = driverCanvas(window);
    run->camera = camera;
    run->atomAt = atomAt;
    run->residueAt = residueAt;
    driverActivate(window);
    driverLater(0.3, [run] {
        if (!SyntheticInput::available()) {
            driverSay("COULD NOT MEASURE \u2014 QUIB's display has no XTest, so no synthetic event can reach the "
                      "window.");
            driverSay("interaction COULD NOT MEASURE");
            return InteractionTest::finish(2);
        }
        // Read after the wait, and only once, so a structure that the splash check loads later
        // does not change the list.
        const bool loaded = !InteractionTest::residueOfAtom.empty();
        driverRunChecks(run, std::make_shared<std::vector<Check>>(driverChecks(loaded)), 0);
    });
}

} // namespace driver

using namespace driver;

bool InteractionDriver::aimable(const QWidget* window, const QPoint& global) {
    // A null or hidden window gives false, so callers need no test of their own.
    return window && window->isVisible() && window->frameGeometry().contains(global);
}

void InteractionDriver::install() {
    InteractionTest::Driver driver;
    driver.run = driverInteraction;
    driver.zoom = driverZoom;
    driver.reset = driverReset;
    driver.ligand = driverLigand;
    driver.drag = driverDragTest;
    driver.move = driverMoveTest;
    driver.appeared = canvasAppeared;
    driver.closing = canvasClosing;
    InteractionTest::driver = std::move(driver);
}

std::unique_ptr<InteractionTest::Recording> InteractionDriver::launched(const std::vector<std::string>& arguments) {
    std::unique_ptr<InteractionTest::Recording> recording = InteractionTest::recordingFor(arguments);
    // Without a harness switch nothing is installed, and the harness's driver stays as it was.
    if (recording) install();
    return recording;
}

} // namespace quib
