/*
 * Runs the canvas as a timer loop: each tick brings the shared engine in line with the shell,
 * draws a frame, and copies the newest finished readback into the picture that paintEvent shows.
 * Revision numbers kept from the last sync decide how much of the figure is rebuilt. Mouse and
 * wheel input goes to the camera gestures, whose callbacks record sentences or a reset in the
 * shell and then call onScriptChanged. While a drag lasts, sync does not apply the script's
 * camera, so the two do not fight.
 */
#include "QUIBApp/Widgets/CanvasSurface.hpp"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <chrono>
#include <cmath>
#include <cstring>

#include "QUIBApp/Core/CanvasEngine.hpp"
#include "QUIBApp/Core/FrameBudget.hpp"
#include "QUIBApp/Core/Snapshot.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBRender/GL/Drawable.hpp"

namespace quib {

using widgets::colour;

CanvasSurface::CanvasSurface(ShellView& shell, QWidget* parent)
    : QWidget(parent), shell_(shell), gestures_(CameraGestures::Callbacks{[this](const std::string& line) {
                                                                              shell_.recordCameraSentence(line);
                                                                              if (onScriptChanged) onScriptChanged();
                                                                          },
                                                                          [this] {
                                                                              shell_.cameraReset();
                                                                              if (onScriptChanged) onScriptChanged();
                                                                          }}) {
    // Qt no longer clears the widget before painting, so paintEvent has to cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

CanvasSurface::~CanvasSurface() = default;

void CanvasSurface::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    everHadWindow = true;
    if (const QScreen* main = QGuiApplication::primaryScreen()) FrameBudget::screenRate = main->refreshRate();
    const QScreen* screen = this->screen();
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    // Rounded down so the timer is not slower than the display: 60 Hz gives 16 ms, 144 Hz gives 6
    // ms. A screen that reports no usable rate counts as 60 Hz, and the interval is never below 1
    // ms.
    timer_.start(int(std::max(1.0, std::floor(1000.0 / rate))));
}

void CanvasSurface::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

// Needs an engine: tick checks for one before calling. It takes one of three paths: no structure,
// a structure not yet shown, or a change to the scene or map of the one on show.
void CanvasSurface::sync() {
    CanvasWorkspace::Engine& engine = *CanvasWorkspace::Engine::shared();
    const SceneState& scene = shell_.scene.scene();
    if (!shell_.structure) {
        // The engine forgets once, not on every empty tick. With both revisions unset, the next
        // structure counts as new whatever its number.
        if (shownRevision_) engine.forget();
        shownRevision_.reset();
        sceneRevision_.reset();
        engine.handOnNotices(shell_);
        return;
    }
    const Structure& structure = *shell_.structure;
    if (shownRevision_ != shell_.structureRevision) {
        engine.selfName = shell_.structureName;
        engine.map = shell_.volumeMap;
        engine.peers = shell_.structures;
        engine.show(structure);
        engine.apply(scene, structure);
        engine.composePeers(scene, shell_.memberOrder, shell_.alignments, shell_.structureName);
        engine.handOnNotices(shell_);
        engine.figureChanged(scene);
        shownRevision_ = shell_.structureRevision;
        sceneRevision_ = scene.revision;
        mapGeneration_ = shell_.mapGeneration;
        gestures_.applyCamera(&engine, &structure, scene.script, false);
        return;
    }
    const bool newMap = mapGeneration_ != shell_.mapGeneration;
    // The usual tick ends here. Past this point a new map alone applies the scene again but leaves
    // the peers as they are, and a new scene revision that does not change the figure only applies
    // the camera.
    if (sceneRevision_ == scene.revision && !newMap) return;
    sceneRevision_ = scene.revision;
    mapGeneration_ = shell_.mapGeneration;
    const bool figure = engine.figureChanged(scene);
    if (figure || newMap) {
        engine.map = shell_.volumeMap;
        if (figure) engine.peers = shell_.structures;
        engine.apply(scene, structure);
        if (figure) engine.composePeers(scene, shell_.memberOrder, shell_.alignments, shell_.structureName);
        engine.handOnNotices(shell_);
    }
    // A gesture in progress keeps the live camera.
    if (!dragging_) gestures_.applyCamera(&engine, &structure, scene.script, false);
}

void CanvasSurface::tick() {
    if (!isVisible() || Snapshot::isRenderingSnapshot) return;
    CanvasWorkspace::Engine* engine = CanvasWorkspace::Engine::shared();
    if (!engine) {
        noEngine_ = true;
        update();
        return;
    }
    sync();
    engine->host().resize(width(), height(), devicePixelRatioF());
    const LayerHost::FrameStart start = engine->host().beginFrame();
    // No drawable this time: the frame is skipped and the last picture stays on screen.
    if (start.kind != LayerHost::StartKind::ready) return;
    CanvasWorkspace::Engine::FrameInputs inputs;
    inputs.structure = shell_.structure ? &*shell_.structure : nullptr;
    inputs.scene = &shell_.scene.scene();
    inputs.appearance.background = inputs.scene->ground.value_or("white");
    if (theme) {
        inputs.viewportGround = theme->viewportGround;
        // Compares addresses, so a copy of the dark theme would not count as dark.
        inputs.darkAppearance = theme == &Theme::dark();
    }
    if (shell_.spinAxis) inputs.spinAxis = Vec3{(*shell_.spinAxis)[0], (*shell_.spinAxis)[1], (*shell_.spinAxis)[2]};
    inputs.lastSpinTick = &spinTick_;
    // Kept at the present while nothing spins, so a spin that starts finds a recent time and not 0
    // or the end of an earlier spin.
    if (!inputs.spinAxis)
        spinTick_ = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    engine->drawFrame(*start.drawable, inputs);
    // The newest frame read back, blue-green-red-alpha rows top first, as the
    // picture this widget paints; until one has finished the last one stays.
    if (const FrameReadback::Image* finished = engine->host().collectFrame()) {
        QImage image(finished->width, finished->height, QImage::Format_ARGB32_Premultiplied);
        // Copies the pixels row by row into memory the image owns, so the picture does not depend
        // on the readback's buffer. At a width of 800, row 2 starts at byte 2 × 800 × 4 = 6400.
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(image.scanLine(y), finished->bgra.data() + std::size_t(y) * std::size_t(image.width()) * 4,
                        std::size_t(image.width()) * 4);
        image.setDevicePixelRatio(devicePixelRatioF());
        picture_ = std::move(image);
    }
    // No return lies between a ready start and this line, so each started frame is completed.
    start.token->complete();
    update();
}

void CanvasSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme ? colour(theme->viewportGround) : QColor(Qt::black));
    if (Snapshot::isRenderingSnapshot && Snapshot::snapshotFigure) {
        const SnapshotImage& figure = *Snapshot::snapshotFigure;
        const QImage image(figure.bgra.data(), figure.width, figure.height, figure.width * 4,
                           QImage::Format_ARGB32_Premultiplied);
        // Filled, centred, aspect kept: the figure was drawn at the window's aspect.
        const QSizeF fitted = QSizeF(figure.width, figure.height).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, image);
        return;
    }
    if (picture_) {
        p.drawImage(QRectF(rect()), *picture_);
        return;
    }
    if (noEngine_) {
        if (theme) p.setPen(colour(theme->secondaryText));
        p.setFont(widgets::font(13));
        p.drawText(rect(), Qt::AlignCenter, QString::fromUtf8(noDeviceText));
    }
}

void CanvasSurface::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    dragging_ = false;
    // Fixed at the press: letting go of shift during the drag does not turn a pan into a rotation.
    panning_ = (event->modifiers() & Qt::ShiftModifier) != 0;
    pressedAt_ = event->position();
    clicks_.press(pressedAt_.x(), pressedAt_.y());
}

void CanvasSurface::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return QWidget::mouseMoveEvent(event);
    const QPointF at = event->position();
    clicks_.drag(at.x(), at.y());
    // The whole travel since the press, not the step since the last move; the gestures get it
    // together with the starting point.
    const QPointF moved = at - pressedAt_;
    if (!dragging_ && std::hypot(moved.x(), moved.y()) < CameraGestures::dragThreshold) return;
    dragging_ = true;
    CanvasWorkspace::Engine* engine = CanvasWorkspace::Engine::shared();
    const Vec2 translation{float(moved.x()), float(moved.y())}, start{float(pressedAt_.x()), float(pressedAt_.y())};
    if (panning_)
        gestures_.panChanged(engine, translation, start, 0, height());
    else
        gestures_.turnChanged(engine, translation, start, 0);
}

void CanvasSurface::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    CanvasWorkspace::Engine* engine = CanvasWorkspace::Engine::shared();
    const QPointF at = event->position();
    // A click points at the figure; what it selects comes with the viewport's clicks.
    (void)clicks_.release(at.x(), at.y(), devicePixelRatioF());
    if (!dragging_) return;
    // From here sync may apply the script's camera again.
    dragging_ = false;
    if (panning_)
        gestures_.panEnded(engine);
    else
        gestures_.turnEnded(engine);
}

void CanvasSurface::wheelEvent(QWheelEvent* event) {
    const bool precise = !event->pixelDelta().isNull();
    // Without pixel deltas the angle is divided by 120, one notch of a common wheel: 240 gives 2
    // steps, 60 gives 0.5. A purely sideways scroll has dy = 0 and goes to the base class.
    const double dy = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
    if (dy == 0) return QWidget::wheelEvent(event);
    gestures_.wheel(CanvasWorkspace::Engine::shared(), CameraGestures::wheelFactor(dy, precise));
    event->accept();
}

} // namespace quib
