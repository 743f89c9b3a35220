// The window side of the harness's runs on the canvas: scheduled when it first
// appears, with the probes they read installed over its engine.

#include <QApplication>
#include <QWidget>
#include <iostream>
#include <memory>
#include <vector>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Base/ProcessExit.hpp"
#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBApp/Canvas/CanvasPointer.hpp"
#include "QUIBApp/Harness/HarnessSwitches.hpp"
#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBApp/Widgets/Harness/InteractionDriver.hpp"
#include "QUIBRender/Figure/ShownTraced.hpp"

namespace quib {

namespace {

// What the canvas handed over when it appeared, and the runs scheduled then.
SessionObserver::CanvasReach canvasReach;
std::vector<std::shared_ptr<ScheduledWork>> scheduledRuns;

void installProbes(CanvasEngine& engine);
void installCentreProbe(CanvasEngine& engine);

// The window the interaction checks drive.
class CanvasHarnessWindow final : public InteractionTest::Window {
public:
    explicit CanvasHarnessWindow(QWidget* window) : window(window) {}
    QWidget* window;
};

// A copy of the engine's live camera, for the harness runs.
Camera canvasLiveCamera() {
    CanvasEngine* live = CanvasEngine::existing();
    return live ? live->camera() : CanvasEngine::defaultCamera();
}

// A copy of what the viewport last showed of a traced picture, for the probes that measure or save it.
std::optional<ShownTraced> canvasShownTraced(CanvasEngine& engine) {
    TracedPresentation* presentation = engine.presentation();
    if (!presentation) return std::nullopt;
    ShownTraced shown;
    if (!shown.keepShownTraced(presentation->shownWidth(), presentation->shownHeight(), presentation->shownTraced()))
        return std::nullopt;
    return shown;
}

void startInteractionChecks() {
    QWidget* shown = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) {
            shown = top;
            break;
        }
    if (!shown) {
        std::cout << "FAIL no visible window to test\n";
        std::cout.flush();
        if (InteractionTest::endProcess)
            InteractionTest::endProcess(1);
        else
            exitProcess(1);
        return;
    }
    CanvasEngine* engine = CanvasEngine::existing();
    if (engine) installProbes(*engine);
    const InteractionTest::CameraSource camera = canvasLiveCamera;
    InteractionTest::AtomAt atomAt = [](int x, int y) {
        CanvasEngine* live = CanvasEngine::existing();
        return live && live->renderer().pickLive(x, y, 0).has_value();
    };
    InteractionTest::ResidueAt residueAt = [](int x, int y) -> std::optional<std::int32_t> {
        CanvasEngine* live = CanvasEngine::existing();
        if (!live) return std::nullopt;
        const std::optional<int> atom = live->renderer().pickLive(x, y, CanvasHover::tolerance);
        if (!atom || *atom < 0 || std::size_t(*atom) >= InteractionTest::residueOfAtom.size()) return std::nullopt;
        const std::int32_t residue = InteractionTest::residueOfAtom[std::size_t(*atom)];
        if (residue < 0 || std::size_t(residue) >= InteractionTest::residueNumber.size()) return std::nullopt;
        const std::int32_t number = InteractionTest::residueNumber[std::size_t(residue)];
        if (number < 0) return std::nullopt;
        return number;
    };
    CanvasHarnessWindow window(shown);
    InteractionTest::run(window, camera, atomAt, residueAt);
}

void installProbes(CanvasEngine& engine) {
    CanvasEngine* live = &engine;
    InteractionTest::figureCentre = [live]() -> std::optional<InteractionTest::Centre> {
        const auto size = live->renderer().liveIDBufferSize();
        const auto centroid = live->renderer().liveAtomCentroid();
        if (!size || !centroid || size->first <= 0 || size->second <= 0) return std::nullopt;
        return InteractionTest::Centre{centroid->x / size->first, centroid->y / size->second, centroid->count};
    };
    InteractionTest::idBufferSize = [live] { return live->renderer().liveIDBufferSize(); };
    InteractionTest::nearestAtomPixel = [live](double x, double y) {
        return live->renderer().liveNearestPickable(x, y);
    };
    InteractionTest::zoomBy = canvasReach.zoomBy;
    InteractionTest::selectedAtoms = [live]() -> std::int64_t {
        return live->geometry() ? std::int64_t(live->geometry()->selectedAtomIndices().size()) : 0;
    };
    InteractionTest::canvasCorner = [live]() -> std::optional<std::array<double, 3>> {
        const auto ground = live->shownGround();
        if (!ground) return std::nullopt;
        return std::array<double, 3>{ground->r, ground->g, ground->b};
    };
}

void installCentreProbe(CanvasEngine& engine) {
    CanvasEngine* live = &engine;
    InteractionTest::CentreProbe probe;
    probe.pivot = [live]() -> std::optional<InteractionTest::Point> {
        const LayerHost::PointSize size = live->host().pointSize();
        if (size.width <= 1 || size.height <= 1) return std::nullopt;
        const Camera& camera = live->camera();
        const auto fraction = camera.screenFraction(camera.target, float(size.width / size.height));
        if (!fraction) return std::nullopt;
        return InteractionTest::Point{fraction->x * size.width, fraction->y * size.height};
    };
    probe.figure = [live]() -> std::optional<InteractionTest::Centre> {
        if (!live->presentation()) return std::nullopt;
        const auto centroid = live->presentation()->liveTracedCentroid();
        if (!centroid) return std::nullopt;
        const LayerHost::PointSize size = live->host().pointSize();
        return InteractionTest::Centre{centroid->x * size.width, centroid->y * size.height, centroid->count};
    };
    probe.bounds = [live]() -> std::optional<InteractionTest::Rect> {
        if (!live->presentation()) return std::nullopt;
        const auto bounds = live->presentation()->liveTracedBounds();
        if (!bounds) return std::nullopt;
        const LayerHost::PointSize size = live->host().pointSize();
        return InteractionTest::Rect{size.width * bounds->minX, size.height * bounds->minY,
                                     size.width * (bounds->maxX - bounds->minX),
                                     size.height * (bounds->maxY - bounds->minY)};
    };
    probe.viewport = [live] {
        const LayerHost::PointSize size = live->host().pointSize();
        return InteractionTest::Point{size.width, size.height};
    };
    probe.holdScale = [live](std::optional<double> scale) { live->host().setResolutionScale(scale.value_or(1)); };
    probe.scale = [live] { return live->host().resolutionScale(); };
    probe.resizes = [live] { return std::pair{live->host().resizeCalls(), live->host().resizeNoChange()}; };
    probe.chrome = [live] {
        const Vec2 shift = live->camera().viewportShift;
        return InteractionTest::Chrome{ChromeInsets::trailing, ChromeInsets::bottom, shift.x, shift.y};
    };
    probe.grain = [live]() -> std::optional<double> {
        const std::optional<ShownTraced> shown = canvasShownTraced(*live);
        return shown ? shown->shownGrain(400) : std::nullopt;
    };
    InteractionTest::centreProbe = std::move(probe);
    InteractionTest::saveShownFrame = [live](const std::filesystem::path& path) {
        const std::optional<ShownTraced> shown = canvasShownTraced(*live);
        return shown && shown->saveShownTraced(path);
    };
}

} // namespace

void InteractionDriver::canvasAppeared(const SessionObserver::CanvasReach& reach) {
    canvasReach = reach;
    const std::vector<HarnessSwitches::Scheduled> plan = HarnessSwitches::plan(LaunchArguments::current());
    const InteractionTest::CameraSource camera = canvasLiveCamera;
    HarnessSwitches::Runs runs;
    runs.interaction = [] { startInteractionChecks(); };
    runs.dragOrMove = [camera](std::optional<double> seconds) {
        if (CanvasEngine* live = CanvasEngine::existing()) installCentreProbe(*live);
        if (seconds)
            InteractionTest::runDragTest(*seconds, camera);
        else
            InteractionTest::runMoveTest();
    };
    runs.reset = [] { InteractionTest::runResetTest(); };
    runs.ligand = [] { InteractionTest::runLigandTest(); };
    runs.zoom = [camera](double seconds) { InteractionTest::runZoomTest(seconds, camera); };
    // The stress run is the canvas's own.
    scheduledRuns = HarnessSwitches::schedule(plan, MainActor::scheduler(), runs);
}

void InteractionDriver::canvasClosing() {
    for (const auto& run : scheduledRuns) run->cancel();
    scheduledRuns.clear();
    canvasReach = {};
}

} // namespace quib
