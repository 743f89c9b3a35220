#pragma once

// The canvas widget: the engine's frames shown as they are read back, and the pointer's camera gestures.

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "QUIBApp/Export/CanvasWorkspace.hpp"
#include "QUIBApp/Canvas/CameraGestures.hpp"
#include "QUIBApp/Widgets/GlassSurface.hpp"
#include "QUIBApp/Canvas/CanvasPointer.hpp"
#include "QUIBApp/Canvas/LayerHost.hpp"
#include "QUIBApp/Canvas/SiteMarks.hpp"
#include "QUIBApp/Canvas/ViewportClicks.hpp"
#include "QUIBApp/Session/SampleShelf.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBApp/Session/WindowLayout.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"
#include "QUIBStyle/Panels/RamachandranPlot.hpp"

class QNativeGestureEvent;
class QPainter;

namespace quib {

class CanvasEngine;

class CanvasTitleRow;
class HelpPage;
class StartScreen;
class ZoomControl;

// The 3-D canvas of the window. While it is in a visible window a timer at
// the display's rate ticks the process's one canvas engine: the figure is
// rebuilt when the window's structure or figure lines change, a frame is
// drawn into the engine's drawable on the EGL device and read back into the
// picture this widget paints. No GL context of the display's own: the batch
// path and this one share the surfaceless device. A drag turns the view, a
// shift-drag pans it, the wheel, a pinch and the zoom control zoom; each
// lands in the script as a camera sentence. A resting pointer names the
// residue under it; a dropped file is opened. Over the figure stand the
// title row, or the help page while the window asks for it. Without the
// store shot or an engine it paints the ground (and says why there is no
// engine).
class CanvasSurface : public QWidget {
public:
    CanvasSurface(ShellView& shell, QWidget* parent = nullptr);
    ~CanvasSurface() override;

    const Theme* theme = nullptr;
    // Called after the canvas changed the session (a camera sentence, a
    // statement from the help page, a reset) through its own callbacks.
    std::function<void()> onScriptChanged;
    // Where the canvas's sentences, notices and findings go; until the
    // window hands its own, straight into the session, then `onScriptChanged`.
    void setCallbacks(CanvasCallbacks calls);
    // The height of the window's title strip, read at each change of a drag.
    std::function<double()> titleStripHeight = [] { return windowTitleStrip(); };

    // True once any canvas was in a visible window.
    static inline bool everHadWindow = false;
    static constexpr const char* noDeviceText = "No OpenGL 4.5 device available";
    // The title strip of the key window, else of the first visible one.
    static double windowTitleStrip();

    // One frame now, as the timer would draw it.
    void tick();
    const std::optional<QImage>& picture() const noexcept { return picture_; }
    // What lies behind a glass panel of this window: the frosted picture under it.
    std::optional<GlassSurface::Behind> behind(const QWidget& panel, const QRectF& shape);
    void setTheme(const Theme& theme);
    // Shows the overlays the session and the request bus ask for.
    void refreshOverlays();

    ZoomControl* zoomControl() const { return zoom_; }
    CanvasTitleRow* titleRow() const { return title_; }
    HelpPage* helpPage() const { return help_; }
    // Shown while nothing is loaded; null until first shown.
    StartScreen* startScreen() const { return start_; }
    const CameraGestures& gestures() const { return gestures_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Brings the engine's figure in line with the window's structure and scene.
    void sync();
    // The first appearance: told to the session's watcher, and the engine
    // brought up to date with the session unless a stress run replaces that.
    void startUp();
    // Shows the session's structure on the engine, builds its figure, hands
    // the findings back and applies the script's camera.
    void showStructure(CanvasEngine& engine, const char* timing);
    // The engine's notices to the window, then its figure's ribbon colours.
    void handOn(CanvasEngine& engine, bool colours);
    void pointerRested(std::optional<PointerRest::Pixel> pixel);
    void nativeGesture(QNativeGestureEvent* event);
    void placeOverlays();
    void showStartScreen(bool wanted);
    void dropStartScreen();
    void refitToChrome();
    void performReorient();
    void noteFrame();
    // Tells the host the canvas's size only when it differs from what the host has.
    void sizeHost(CanvasEngine& engine);
    void changedSession();

    // Pointing, overlays and export (CanvasClicks.cpp, CanvasOverlays.cpp).
    ViewportClicks& pointing();
    ViewportClicks::Inputs pointingInputs(LivePicks* picks) const;
    // A click or a drag's end reached a site disc or the Ramachandran plot: acted on there.
    bool overlayPressed(QPointF at) const;
    void overlayReleased(QPointF at);
    void overlayHovered(std::optional<QPointF> at);
    void clickedAt(QPointF at, Qt::KeyboardModifiers modifiers);
    void madeStatement(const std::string& statement);
    void performExport();
    // The halo and the window's summary follow the scene's selection.
    void applySelection();
    void paintOverlays(QPainter& painter);
    void refreshRamachandran();

    ShellView& shell_;
    CanvasCallbacks calls_;
    QTimer timer_;
    std::optional<QImage> picture_;
    // The picture frosted for the glass panels over it, and the picture it was made from.
    QImage frosted_;
    qint64 frostedFrom_ = 0;
    // What lies behind a glass panel of this window: the frosted picture under it.
    bool noEngine_ = false;
    // The harness's export, asked for before the canvas had a size: taken on the first sized tick.
    bool exportAwaitsSize_ = false;
    bool started_ = false;
    CameraGestures gestures_;
    ClickTracker clicks_;
    PointerRest rest_;
    PinchTracker pinch_;
    QPointF pressedAt_;
    bool pressed_ = false, dragging_ = false, panning_ = false;
    std::optional<std::int64_t> shownRevision_;
    std::optional<std::int64_t> sceneRevision_;
    std::int64_t mapGeneration_ = 0;
    double spinTick_ = 0;
    std::int64_t observation_ = -1;
    ZoomControl* zoom_ = nullptr;
    CanvasTitleRow* title_ = nullptr;
    HelpPage* help_ = nullptr;
    std::unique_ptr<ViewportClicks> pointing_;
    ViewportSiteOverlay sites_;
    std::vector<ViewportSiteOverlay::Mark> marks_;
    std::vector<RamachandranPlot::Placed> ramaPoints_;
    std::optional<std::int64_t> ramaRevision_;
    std::set<std::int64_t> ramaSelected_;
    // The plot square of the Ramachandran panel as last painted; empty when absent.
    QRectF ramaPlot_;
    bool overlayPress_ = false;
    StartScreen* start_ = nullptr;
    SampleShelf samples_;
};

} // namespace quib
