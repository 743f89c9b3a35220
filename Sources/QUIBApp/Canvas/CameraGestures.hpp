#pragma once

// The canvas's camera gestures and the camera sentences they write back into the script.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

namespace quib {

// The owner of the live camera, as the gestures see it: the canvas engine.
class CameraHost {
public:
    struct VisibleFrame {
        float aspect = 1;
        float padding = 1;
    };

    virtual ~CameraHost() = default;
    virtual Camera& camera() = 0;
    // The orientation the host's last show or reorient chose, if any.
    virtual std::optional<Quat> home() const = 0;
    virtual void beginInteraction() = 0;
    virtual void settle() = 0;
    // Frames the camera on the spheres (x, y, z, radius).
    virtual void fitVisible(const std::vector<Vec4>& spheres) = 0;
    virtual VisibleFrame visibleFrame() const = 0;
};

// Turn, pan and zoom of the live camera, and the sentences that make the
// script alone rebuild the view: "turn the view …", "pan the view to …" and
// "zoom the view to … angstroms". A turn sentence always states the whole
// rotation from the orientation the script's earlier camera lines reach, so
// the window, replacing the trailing line of the same verb, keeps one turn
// line however many drags there were. Writers of a burst of changes run once,
// 0.25 s after its last change, on the main actor's scheduler. Every
// operation does nothing without a host. Main actor only.
class CameraGestures {
public:
    struct Callbacks {
        // The camera statement a gesture made, read once where the gesture wrote it.
        std::function<void(const Statement&)> onCameraSentence;
        std::function<void()> onCameraReset;
    };

    static constexpr double pauseSeconds = 0.25;
    // A drag moves the camera only after this many points of travel.
    static constexpr double dragThreshold = 10;

    explicit CameraGestures(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}
    // A writer still pending when the canvas goes never runs.
    ~CameraGestures();
    CameraGestures(const CameraGestures&) = delete;
    CameraGestures& operator=(const CameraGestures&) = delete;

    // The drag's translation since it began and where it began, in the
    // canvas's points; a drag begun in the title strip moves nothing.
    void turnChanged(CameraHost* host, Vec2 translation, Vec2 start, double titleStripHeight);
    void turnEnded(CameraHost* host);
    void panChanged(CameraHost* host, Vec2 translation, Vec2 start, double titleStripHeight, double viewHeight);
    void panEnded(CameraHost* host);
    void pinchChanged(CameraHost* host, double magnification);
    void pinchEnded(CameraHost* host);
    // The wheel's zoom factor, from its delta: pixels when precise, else lines.
    static float wheelFactor(double deltaY, bool precise);
    void wheel(CameraHost* host, float factor);
    // The zoom control's buttons, and its drag by the vertical translation since it began.
    void zoomIn(CameraHost* host);
    void zoomOut(CameraHost* host);
    void zoomDragged(CameraHost* host, double translationY);

    // Rebuilds the live camera from the script's camera lines, and records
    // the orientation turn sentences are measured from and the turn line
    // that ends the script.
    void applyCamera(CameraHost* host, const Structure* structure, const SceneState& scene, bool refit);

    // Runs the work; with a watcher installed, tells it the milliseconds
    // the work took under the key.
    static void timedForDragTest(const std::string& key, const std::function<void()>& work);

    void writeDragSentence(CameraHost* host);
    void writeZoomSentence(CameraHost* host);

    // Sentence numbers: whole values as integer digits, else the float's
    // shortest digits; coordinates first rounded to a tenth, halves away from zero.
    static std::string degrees(float value);
    static std::string coordinate(float value);

    const std::optional<Quat>& cameraBaseline() const { return cameraBaseline_; }
    const std::optional<float>& dragSentenceAngle() const { return dragSentenceAngle_; }
    const std::optional<std::string>& dragSentenceLine() const { return dragSentenceLine_; }
    bool dragWriterPending() const { return dragPauseWork_ && !dragPauseWork_->isCancelled(); }
    bool zoomWriterPending() const { return zoomPauseWork_ && !zoomPauseWork_->isCancelled(); }

private:
    void scheduleDragSentence(CameraHost* host);
    void scheduleZoomSentence(CameraHost* host);
    // Sends the line when it is a camera sentence that parses; true when sent.
    bool send(const std::string& line) const;
    std::optional<std::string> zoomLine(const Camera& camera) const;
    std::optional<std::string> panLine(const Camera& camera) const;

    Callbacks callbacks_;
    Vec2 lastDrag_{0, 0};
    double lastMagnification_ = 1;
    std::optional<Quat> cameraBaseline_;
    std::optional<float> dragSentenceAngle_;
    std::optional<std::string> dragSentenceLine_;
    std::shared_ptr<ScheduledWork> dragPauseWork_;
    std::shared_ptr<ScheduledWork> zoomPauseWork_;
};

} // namespace quib
