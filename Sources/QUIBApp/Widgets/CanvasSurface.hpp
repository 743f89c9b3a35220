#pragma once

// The canvas widget: the engine's frames shown as they are read back, and the pointer's camera gestures.

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "QUIBApp/Core/CameraGestures.hpp"
#include "QUIBApp/Core/LayerHost.hpp"
#include "QUIBApp/Core/ShellView.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

// The 3-D canvas of the window. While it is in a visible window a timer at
// the display's rate ticks the process's one canvas engine: the figure is
// rebuilt when the window's structure or figure lines change, a frame is
// drawn into the engine's drawable on the EGL device and read back into the
// picture this widget paints. No GL context of the display's own: the batch
// path and this one share the surfaceless device. A drag turns the view, a
// shift-drag pans it, the wheel zooms; each lands in the script as a camera
// sentence. Without the store shot or an engine it paints the ground (and
// says why there is no engine).
class CanvasSurface : public QWidget {
public:
    CanvasSurface(ShellView& shell, QWidget* parent = nullptr);
    ~CanvasSurface() override;

    const Theme* theme = nullptr;
    // Called after a camera sentence changed the script.
    std::function<void()> onScriptChanged;

    // True once any canvas was in a visible window.
    static inline bool everHadWindow = false;
    static constexpr const char* noDeviceText = "No OpenGL 4.5 device available";

    // One frame now, as the timer would draw it.
    void tick();
    const std::optional<QImage>& picture() const noexcept { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Brings the engine's figure in line with the window's structure and scene.
    void sync();

    ShellView& shell_;
    QTimer timer_;
    std::optional<QImage> picture_;
    bool noEngine_ = false;
    CameraGestures gestures_;
    ClickTracker clicks_;
    QPointF pressedAt_;
    bool pressed_ = false, dragging_ = false, panning_ = false;
    std::optional<std::int64_t> shownRevision_;
    std::optional<std::int64_t> sceneRevision_;
    std::int64_t mapGeneration_ = 0;
    double spinTick_ = 0;
};

} // namespace quib
