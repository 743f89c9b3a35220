/*
 * Turns drags, pinches and wheel steps into camera movement at once, and into camera sentences for
 * the script once the movement pauses or ends. Gestures move the host's camera directly; the
 * sentence is then built from where the camera stands, parsed by send and handed to a callback. In
 * the other direction, applyCamera replays the script's statements onto the camera. It also sets
 * the baseline orientation that drag sentences are measured from, so it has to run before a drag
 * can be written.
 */
#include "QUIBApp/Canvas/CameraGestures.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Analysis/RenderAttributes.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBRender/Scene/ViewStatements.hpp"

namespace quib {

namespace {

// Decides both what send lets through and where applyCamera splits the script, so a verb added
// here changes both.
bool isCameraVerb(Verb verb) { return verb == Verb::turn || verb == Verb::pan || verb == Verb::zoom; }

// Tests where the drag began, not where it is now: a drag begun in the strip stays ignored after
// leaving it. A height of 0 turns the test off.
bool inTitleStrip(Vec2 start, double titleStripHeight) {
    return titleStripHeight > 0 && start.y >= 0 && start.y < titleStripHeight;
}

} // namespace

// Runs the work exactly once on either path; only the timing depends on an observer.
void CameraGestures::timedForDragTest(const std::string& key, const std::function<void()>& work) {
    SessionObserver* observer = SessionObserver::current();
    if (!observer) {
        work();
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    work();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    observer->mainActorHeld(key, ms);
}

// The delayed calls capture `this`, so they must be cancelled before the object goes.
CameraGestures::~CameraGestures() {
    if (dragPauseWork_) dragPauseWork_->cancel();
    if (zoomPauseWork_) zoomPauseWork_->cancel();
}

std::string CameraGestures::degrees(float value) { return numbers::wholeOrShortestFloat(value); }

// Keeps one decimal: 12.34 becomes 123.4, rounds to 123 and is written from 12.3; -0.25 becomes
// -0.3.
std::string CameraGestures::coordinate(float value) {
    const float tenths = std::round(value * 10.0f); // halves away from zero
    return numbers::wholeOrShortestFloat(tenths / 10.0f);
}

// True means the line parsed as a camera statement, even when no callback is set to receive it.
bool CameraGestures::send(const std::string& line) const {
    const std::optional<Statement> statement = Canon::tryParse(line);
    if (!statement || !isCameraVerb(statement->verb)) return false;
    if (callbacks_.onCameraSentence) callbacks_.onCameraSentence(*statement);
    return true;
}

// A non-finite camera value has no sentence form: it sends nothing.
std::optional<std::string> CameraGestures::zoomLine(const Camera& camera) const {
    if (!std::isfinite(camera.distance)) return std::nullopt;
    return "zoom the view to " + coordinate(camera.distance) + " angstroms";
}

std::optional<std::string> CameraGestures::panLine(const Camera& camera) const {
    const Vec3 t = camera.target;
    if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.z)) return std::nullopt;
    return "pan the view to " + coordinate(t.x) + " " + coordinate(t.y) + " " + coordinate(t.z);
}

// MARK: gestures

void CameraGestures::turnChanged(CameraHost* host, Vec2 translation, Vec2 start, double titleStripHeight) {
    // Reported ahead of the guard, so drags that are then ignored are still counted as arrived.
    if (auto* observer = SessionObserver::current())
        observer->cameraMoved(SessionObserver::CameraMove::dragArrived, std::nullopt);
    if (!host || inTitleStrip(start, titleStripHeight)) return;
    host->beginInteraction();
    // The translation is the total since the drag began, so only the difference from the last
    // event is applied: 10 then 25 points orbits by 10, then 15.
    host->camera().orbit((translation.x - lastDrag_.x) * Camera::radiansPerPoint,
                         (translation.y - lastDrag_.y) * Camera::radiansPerPoint);
    lastDrag_ = translation;
    scheduleDragSentence(host);
}

void CameraGestures::turnEnded(CameraHost* host) {
    // Cleared even without a host, since turns and pans share this value and the next drag starts
    // from zero.
    lastDrag_ = {0, 0};
    // The release writes the sentence itself, so the pending pause is dropped first.
    if (dragPauseWork_) dragPauseWork_->cancel();
    dragPauseWork_.reset();
    if (!host) return;
    if (auto* observer = SessionObserver::current())
        observer->cameraMoved(SessionObserver::CameraMove::released, host->camera().orientation);
    timedForDragTest("writeDragSentence at the release", [&] { writeDragSentence(host); });
    timedForDragTest("settle at the release", [&] { host->settle(); });
}

void CameraGestures::panChanged(CameraHost* host, Vec2 translation, Vec2 start, double titleStripHeight,
                                double viewHeight) {
    if (!host || inTitleStrip(start, titleStripHeight)) return;
    host->beginInteraction();
    // Movement is measured in half view heights: 100 points in a view 800 high pans by 0.25. The
    // minimum of 1 keeps a view without height from dividing by zero.
    const float half = float(std::max(viewHeight, 1.0) / 2);
    host->camera().pan((translation.x - lastDrag_.x) / half, (translation.y - lastDrag_.y) / half);
    lastDrag_ = translation;
}

void CameraGestures::panEnded(CameraHost* host) {
    lastDrag_ = {0, 0};
    if (!host) return;
    host->settle();
    if (const auto line = panLine(host->camera())) send(*line);
}

void CameraGestures::pinchChanged(CameraHost* host, double magnification) {
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // values.
    if (!host || !(magnification > 0) || !(lastMagnification_ > 0)) return;
    host->beginInteraction();
    host->camera().zoom(float(magnification / lastMagnification_));
    lastMagnification_ = magnification;
}

void CameraGestures::pinchEnded(CameraHost* host) {
    lastMagnification_ = 1;
    if (!host) return;
    host->settle();
    if (const auto line = zoomLine(host->camera())) send(*line);
}

// The exponential keeps the factor positive, and equal steps up and down multiply to 1. One coarse
// step of 1 gives about 0.92; a precise delta of 10 gives about 0.96.
float CameraGestures::wheelFactor(double deltaY, bool precise) {
    return float(std::exp(-deltaY * (precise ? 0.004 : 0.08)));
}

// No release follows a wheel step, so the pause stands in for it: writeZoomSentence both sends the
// sentence and settles the host.
void CameraGestures::wheel(CameraHost* host, float factor) {
    if (!host || !std::isfinite(factor) || factor <= 0) return;
    host->camera().zoom(factor);
    host->beginInteraction();
    scheduleZoomSentence(host);
}

void CameraGestures::zoomIn(CameraHost* host) { wheel(host, 0.8f); }

void CameraGestures::zoomOut(CameraHost* host) { wheel(host, 1.25f); }

void CameraGestures::zoomDragged(CameraHost* host, double translationY) {
    // Dragging by -100 gives k = 0.25 and a factor of 0.8. The clamp holds the factor between
    // about 0.67 and 2 and keeps the divisor away from zero.
    const double k = std::clamp(translationY / -400.0, -0.5, 0.5);
    wheel(host, float(1.0 / (1.0 + k)));
}

// MARK: writers

void CameraGestures::scheduleDragSentence(CameraHost* host) {
    // Each movement restarts the wait, so a sentence is written only after the drag has rested for
    // pauseSeconds.
    if (dragPauseWork_) dragPauseWork_->cancel();
    dragPauseWork_ = MainActor::scheduler().after(pauseSeconds, [this, host] { writeDragSentence(host); });
}

void CameraGestures::scheduleZoomSentence(CameraHost* host) {
    if (zoomPauseWork_) zoomPauseWork_->cancel();
    zoomPauseWork_ = MainActor::scheduler().after(pauseSeconds, [this, host] { writeZoomSentence(host); });
}

void CameraGestures::writeDragSentence(CameraHost* host) {
    if (!host || !cameraBaseline_) return;
    // Measured from the baseline, not from the last sentence: 30 degrees and then 20 more about
    // the same axis reads as 50.
    const std::optional<Camera::Turn> turn = Camera::rotation(*cameraBaseline_, host->camera().orientation);
    // Back at the baseline there is no turn to state. If a turn sentence stood, the reset callback
    // is called and the memory of it cleared, so the reset is not repeated.
    if (!turn) {
        if (dragSentenceAngle_) {
            if (callbacks_.onCameraReset) callbacks_.onCameraReset();
            if (auto* observer = SessionObserver::current())
                observer->cameraMoved(SessionObserver::CameraMove::dragSentence, std::nullopt);
            dragSentenceAngle_.reset();
            dragSentenceLine_.reset();
        }
        return;
    }
    const std::string line = "turn the view " + degrees(turn->degrees) + " degrees " + Camera::axisPhrase(turn->axis);
    // A pause followed by a release without further movement gives the same line, which is not
    // sent twice.
    if (line == dragSentenceLine_) return;
    if (!send(line)) return;
    if (auto* observer = SessionObserver::current())
        observer->cameraMoved(SessionObserver::CameraMove::dragSentence, std::nullopt);
    dragSentenceAngle_ = turn->degrees;
    dragSentenceLine_ = line;
}

void CameraGestures::writeZoomSentence(CameraHost* host) {
    zoomPauseWork_.reset();
    if (!host) return;
    if (const auto line = zoomLine(host->camera())) send(*line);
    host->settle();
}

// MARK: the camera from the script

void CameraGestures::applyCamera(CameraHost* host, const Structure* structure, const SceneState& scene, bool refit) {
    if (!host || !structure) return;
    if (refit && structure->atomCount() > 0) {
        const RenderAttributes attributes = RenderAttributes::make(*structure, std::nullopt, 1.0f);
        std::vector<Vec4> spheres;
        spheres.reserve(attributes.positionRadius.size());
        for (const PositionRadius& p : attributes.positionRadius) spheres.push_back({p.x, p.y, p.z, p.radius});
        host->fitVisible(spheres);
    }
    Camera& camera = host->camera();
    if (const auto home = host->home()) camera.orientation = *home;

    SelectionEngine engine(*structure);
    // A phrase that matches no atoms or fails to resolve yields no spheres, so one bad phrase does
    // not stop the replay.
    const ViewStatements::Spheres spheres = [&](const ObjectPhrase& object) -> std::optional<std::vector<Vec4>> {
        try {
            const std::vector<std::int64_t> atoms = engine.resolve(object).atomIndices();
            if (atoms.empty()) return std::nullopt;
            return Camera::spheres(atoms, *structure);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };

    // The trailing camera run: the statement lines at the end that turn, pan or zoom.
    // Each is replayed as it acted, so `look at the selection` frames what was selected then.
    const std::vector<const Statement*> each = scene.statementOfEachLine();
    const std::vector<Statement> acted = scene.statementsAsActed();
    // Finds the index by pointer distance, so the statement must point into scene.statements, and
    // `acted` must keep the same order.
    const auto asActed = [&](const Statement* statement) -> const Statement& {
        return acted[std::size_t(statement - scene.statements.data())];
    };
    std::vector<Statement> leading, run;
    std::size_t split = each.size();
    // Walks back from the end and stops at the first line that has no statement or another verb.
    // For color, turn, color, turn, zoom the split is 3: the run is the last turn and the zoom,
    // and the earlier turn stays in `leading`.
    while (split > 0 && each[split - 1] && isCameraVerb(each[split - 1]->verb)) {
        run.insert(run.begin(), asActed(each[split - 1]));
        --split;
    }
    for (std::size_t k = 0; k < split; ++k)
        if (each[k]) leading.push_back(asActed(each[k]));

    const CameraHost::VisibleFrame frame = host->visibleFrame();
    ViewStatements::apply(leading, camera, frame.aspect, frame.padding, Camera::Fit::sphereAboutPivot, spheres);
    // Taken between the two parts, so a later drag sentence covers the trailing run's turns as
    // well as the drag.
    cameraBaseline_ = camera.orientation;
    dragSentenceAngle_.reset();
    dragSentenceLine_.reset();
    if (run.empty()) return;
    ViewStatements::apply(run, camera, frame.aspect, frame.padding, Camera::Fit::sphereAboutPivot, spheres);
    for (std::size_t k = 0; k < run.size(); ++k) {
        if (run[k].verb != Verb::turn) continue;
        if (const auto operand = run[k].firstOperand(Modifier::Kind::byAngle))
            if (const auto value = numbers::parseDouble(*operand)) dragSentenceAngle_ = float(*value);
        // run[k] came from script line split + k. Remembering its text lets writeDragSentence
        // recognise an unchanged turn; only the first turn of the run is remembered.
        dragSentenceLine_ = scene.script[split + k];
        break;
    }
}

} // namespace quib
