/*
 * Runs the molecular canvas as a Qt widget. A timer drives tick(), which sizes the render host,
 * brings the engine in line with the shell's session through sync(), draws a frame and copies the
 * newest finished one into an image that paintEvent() paints. Revision marks kept from the last
 * pass decide whether sync() rebuilds everything, re-applies the scene or does nothing. Mouse,
 * wheel and pinch input goes to the camera gestures, the lasso or the overlays, and a drag in
 * progress holds back the camera update in sync(). The help page, start screen, title row and zoom
 * control are child widgets whose visibility is decided together in refreshOverlays().
 */
#include "QUIBApp/Widgets/Canvas/CanvasSurface.hpp"

#include <QApplication>
#include <QPointer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Base/ProcessExit.hpp"
#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBApp/Canvas/FrameBudget.hpp"
#include "QUIBApp/Launch/FrameTest.hpp"
#include "QUIBApp/Launch/LaunchSequence.hpp"
#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBApp/Session/Snapshot.hpp"
#include "QUIBApp/Widgets/Canvas/CanvasTitleRow.hpp"
#include "QUIBApp/Widgets/Canvas/ZoomControl.hpp"
#include "QUIBApp/Widgets/Panels/HelpPage.hpp"
#include "QUIBApp/Widgets/QUIBApp.hpp"
#include "QUIBApp/Widgets/Start/StartScreen.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBRender/GL/Drawable.hpp"

namespace quib {

using widgets::colour;

namespace {

// The session's other structures for the engine to compose beside the figure; none without any.
std::optional<StructureSet> peersOf(const ShellView& shell) {
    return shell.members.set().names().empty() ? std::nullopt : std::optional<StructureSet>(shell.members.set());
}

} // namespace

// The lambdas handed to the members look up calls_ when they run, not now, so a later
// setCallbacks() reaches them too, and calls_ may be filled in the body.
CanvasSurface::CanvasSurface(ShellView& shell, QWidget* parent)
    : QWidget(parent), shell_(shell),
      gestures_(CameraGestures::Callbacks{[this](const Statement& statement) { calls_.onCameraSentence(statement); },
                                          [this] { calls_.onCameraReset(); }}),
      rest_([this](std::optional<PointerRest::Pixel> pixel) { pointerRested(pixel); }),
      samples_(QUIBApp::resourceFolder().empty() ? std::filesystem::path()
                                                 : QUIBApp::resourceFolder() / "fixtures" / "cif",
               [](const std::filesystem::path& folder) { return QUIBApp::bundledSamples(folder); }) {
    calls_ = CanvasCallbacks::of(shell_, [this] { changedSession(); });
    // The glass panels of a window frost the picture of its canvas.
    GlassSurface::backdrop() = [](const QWidget& panel, const QRectF& shape) -> std::optional<GlassSurface::Behind> {
        // Every panel paints with every frame: the canvas found last is asked
        // first, and the window searched only for a panel of another window.
        static QPointer<CanvasSurface> last;
        // The cached canvas is held by a QPointer, so a destroyed one reads as null here and the
        // search starts again.
        QWidget* top = panel.window();
        if (!last || last->window() != top) {
            last = nullptr;
            // The panel's own canvas (the zoom control's), else its window's
            // (the type has no meta-object to find it by).
            for (const QWidget* at = &panel; at && !last; at = at->parentWidget())
                last = dynamic_cast<CanvasSurface*>(const_cast<QWidget*>(at));
            // Reached with nothing found only when the panel has no canvas among its ancestors;
            // the first canvas among the window's descendants is then taken.
            if (top && !last)
                for (QWidget* child : top->findChildren<QWidget*>())
                    if ((last = dynamic_cast<CanvasSurface*>(child))) break;
        }
        return last ? last->behind(panel, shape) : std::nullopt;
    };
    // Promises Qt that paintEvent() covers every pixel, so Qt does not erase first. The full fill
    // at the top of paintEvent() keeps that promise.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends moves only while a button is down, and the hover branch of
    // mouseMoveEvent() would not run.
    setMouseTracking(true);
    setAcceptDrops(true);
    // Coarse timers may drift by some percent of the interval, which would show as uneven frames.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });

    const Theme& look = theme ? *theme : Theme::dark();
    zoom_ = new ZoomControl(look,
                            ZoomControl::Actions{[this] { gestures_.zoomIn(CanvasEngine::existing()); },
                                                 [this] { gestures_.zoomOut(CanvasEngine::existing()); },
                                                 [this](double travel) {
                                                     gestures_.zoomDragged(CanvasEngine::existing(), travel);
                                                 }},
                            this);
    title_ = new CanvasTitleRow(
        look, [this] { calls_.onResetSession(); }, [this] { shell_.requests.showingHelp = true; }, this);
    // The returned id is kept because the lambda captures this: the destructor must end the
    // observation before the widget is gone.
    observation_ = shell_.requests.observe([this](const FileRequests::Change& change) {
        using F = FileRequests::Field;
        if (change.field == F::showingHelp || change.field == F::showingAbout) refreshOverlays();
        if (change.field == F::chromeInsetsChanged) refitToChrome();
        if (change.field == F::reorientRequested) performReorient();
        if (change.field == F::exportRequested) performExport();
        if (change.field == F::siteMarkersVisible) update();
    });
    // Comes last because it uses title_ and zoom_ without a null check.
    refreshOverlays();
}

// Finds which part of the blurred picture lies under a panel. With a canvas of 800 by 600 and a
// frosted image of 200 by 150, both factors are 0.25, so a shape at (400, 300) sized 80 by 40
// becomes (100, 75) sized 20 by 10.
std::optional<GlassSurface::Behind> CanvasSurface::behind(const QWidget& panel, const QRectF& shape) {
    // The size test also keeps the scale factors below from dividing by zero.
    if (!picture_ || picture_->isNull() || panel.window() != window() || width() < 1 || height() < 1)
        return std::nullopt;
    // A QImage gets a new cache key when its contents change, so each picture is blurred once
    // however many panels ask for it.
    if (frostedFrom_ != picture_->cacheKey() || frosted_.isNull()) {
        frosted_ = GlassSurface::frosted(*picture_);
        frostedFrom_ = picture_->cacheKey();
    }
    // The way goes through global coordinates because the panel need not be a child of the canvas.
    const QPointF topLeft = mapFromGlobal(panel.mapToGlobal(shape.topLeft()));
    const QRectF under(topLeft, shape.size());
    // A shape that only partly overlaps is passed on unclipped, so the rectangle returned may
    // reach past the edges of the frosted image.
    if (!under.intersects(QRectF(rect()))) return std::nullopt;
    const double sx = frosted_.width() / double(width()), sy = frosted_.height() / double(height());
    return GlassSurface::Behind{frosted_, QRectF(under.x() * sx, under.y() * sy, under.width() * sx, under.height() * sy)};
}

CanvasSurface::~CanvasSurface() {
    // A negative id stands for no observation.
    if (observation_ >= 0) shell_.requests.stopObserving(observation_);
    if (auto* observer = SessionObserver::current()) observer->canvasClosing();
}

// Replaces the set as a whole, including the link to changedSession() that the constructor put in.
void CanvasSurface::setCallbacks(CanvasCallbacks calls) { calls_ = std::move(calls); }

void CanvasSurface::changedSession() {
    if (onScriptChanged) onScriptChanged();
    refreshOverlays();
}

// Keeps the address of the theme, not a copy: the object must live until another theme is set or
// the canvas is gone.
void CanvasSurface::setTheme(const Theme& look) {
    theme = &look;
    zoom_->setTheme(look);
    title_->setTheme(look);
    // The help page and start screen receive their theme when built, so they are thrown away here
    // and refreshOverlays() builds them again if they are wanted.
    if (help_) {
        delete help_;
        help_ = nullptr;
    }
    if (start_) dropStartScreen();
    refreshOverlays();
}

// MARK: overlays

void CanvasSurface::refreshOverlays() {
    // The order of these three lines sets the precedence: a snapshot figure suppresses both pages,
    // and the about page wins over help.
    const bool snapshot = Snapshot::snapshotFigure.has_value();
    const bool about = shell_.requests.showingAbout.get() && !snapshot;
    const bool helping = !about && shell_.requests.showingHelp.get() && !snapshot;
    // Built on first use, then kept and only hidden or shown until the theme changes.
    if (helping && !help_) {
        help_ = new HelpPage(
            theme ? *theme : Theme::dark(),
            [this](const std::string& sentence) {
                // Help is closed before the statement goes out, so its effect appears on an
                // uncovered canvas.
                shell_.requests.showingHelp = false;
                calls_.onStatement(sentence);
            },
            [this] { shell_.requests.showingHelp = false; }, this);
        help_->setGeometry(rect());
    }
    if (help_) help_->setVisible(helping);
    if (helping) help_->raise();
    // The start screen needs the absence of a structure and the title row its presence, so the two
    // are not wanted at the same time.
    showStartScreen(!about && !helping && !snapshot && !shell_.shown.structure());
    title_->setVisible(!about && !helping && !snapshot && shell_.shown.structure().has_value());
    CanvasEngine* engine = CanvasEngine::existing();
    // Tests the engine's scene, not the session's structure, so callers that build or forget a
    // scene must refresh the overlays afterwards.
    zoom_->setVisible(!Snapshot::isRenderingSnapshot && !helping && engine && engine->scene().has_value());
    placeOverlays();
}

void CanvasSurface::dropStartScreen() {
    // Later, not now: this may run inside one of the screen's own callbacks.
    start_->hide();
    start_->deleteLater();
    // Cleared at once, though the old screen lives until the event loop deletes it, so that
    // showStartScreen() can build its successor straight away.
    start_ = nullptr;
}

void CanvasSurface::showStartScreen(bool wanted) {
    if (!wanted) {
        // isHidden() tells whether the screen itself was hidden; isVisible() would also be false
        // whenever the canvas around it is not on screen.
        if (start_ && !start_->isHidden()) {
            // A structure has come in: what was typed at the doors is done with.
            if (shell_.shown.structure()) start_->clearEntries();
            start_->hide();
        }
        return;
    }
    // The sample folder is read again only when it changed.
    if (start_ && samples_.stale()) dropStartScreen();
    // Worked out after a stale screen is dropped and before a new one is built, so a rebuilt
    // screen counts as appearing. One that is already up returns early below and does not have the
    // keyboard focus moved while somebody types.
    const bool appearing = !start_ || start_->isHidden();
    if (!start_) {
        start_ = new StartScreen(
            theme ? *theme : Theme::dark(), [this](const std::string& statement) { calls_.onStatement(statement); },
            shell_.requests, samples_.names(), this);
        // The margin stands beside the canvas here, so only what of it lies
        // over the canvas keeps the doors clear of it.
        start_->marginCover = [] { return ChromeInsets::trailing; };
        start_->repad();
        start_->setGeometry(rect());
    }
    if (!appearing) return;
    start_->show();
    start_->raise();
    start_->focusArchive();
}

void CanvasSurface::placeOverlays() {
    title_->setGeometry(0, 0, width(), title_->sizeHint().height());
    if (start_) start_->setGeometry(rect());
    if (help_) help_->setGeometry(rect());
    // At the trailing edge, clear of the panels over it, with 8 points of padding.
    const int trailing = int(std::lround(std::max(0.0, ChromeInsets::trailing))) + 8;
    const int bottom = int(std::lround(std::max(0.0, ChromeInsets::bottom)));
    const QSize size = zoom_->sizeHint();
    // Centred in the height left above the bottom panels. For a canvas of 1000 by 600, insets of
    // 240 trailing and 100 bottom and a control of 40 by 120, x is 1000 - 248 - 40 = 712 and y is
    // (600 - 100 - 120) / 2 = 190. The lower bound of 0 keeps the top of the control in view on a
    // short canvas.
    zoom_->move(width() - trailing - size.width(), std::max(0, (height() - bottom - size.height()) / 2));
}

void CanvasSurface::noteFrame() {
    // The observer is given the box in window coordinates, which is why a move must report it as
    // well as a resize.
    const QPoint origin = mapTo(window(), QPoint(0, 0));
    if (auto* observer = SessionObserver::current())
        observer->partPlaced(SessionObserver::Part::canvas,
                             ScreenBox{double(origin.x()), double(origin.y()), double(width()), double(height())});
    // The host learns the canvas's size here, before any framing reads it: a
    // structure framed against an unsized host fills a quarter of the canvas.
    if (CanvasEngine* engine = CanvasEngine::existing()) {
        sizeHost(*engine);
        ChromeInsets::apply(*engine);
    }
}

// A move of the window and every frame's tick come here too: only a new size
// or backing scale is news to the host.
void CanvasSurface::sizeHost(CanvasEngine& engine) {
    const double scale = devicePixelRatioF();
    if (!engine.host().holds(width(), height(), scale)) engine.host().resize(width(), height(), scale);
}

void CanvasSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
    noteFrame();
}

void CanvasSurface::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    noteFrame();
}

// MARK: appearance

void CanvasSurface::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    everHadWindow = true;
    if (const QScreen* main = QGuiApplication::primaryScreen()) FrameBudget::screenRate = main->refreshRate();
    const QScreen* screen = this->screen();
    // A reported rate of 1 or less is taken as unknown and replaced by 60.
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    // Rounded down so the timer does not lag behind the screen: 60 Hz gives 16 ms and 144 Hz gives
    // 6 ms. An interval of 0 would fire on every pass of the event loop, hence the minimum of 1.
    timer_.start(int(std::max(1.0, std::floor(1000.0 / rate))));
    noteFrame();
    // Show events come again after each hide, but the start-up work runs once.
    if (!started_) {
        started_ = true;
        startUp();
    }
    if (start_ && !start_->isHidden()) start_->focusArchive();
}

void CanvasSurface::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The timer starts again in showEvent(); cancelling the rest keeps a pending hover from
    // reporting on a hidden canvas.
    timer_.stop();
    rest_.cancel();
}

double CanvasSurface::windowTitleStrip() {
    // A Qt window's content never runs under the title bar the window
    // manager draws, so no strip lies over the canvas here.
    const auto described = [](const QWindow* window) {
        return TitleStrip::Window{double(window->frameGeometry().height()), double(window->geometry().height()), false};
    };
    std::optional<TitleStrip::Window> key;
    // The focused window decides; the full list is gathered only when no window has the focus.
    if (const QWindow* focused = QGuiApplication::focusWindow()) key = described(focused);
    std::vector<TitleStrip::Listed> listed;
    if (!key)
        for (const QWindow* window : QGuiApplication::topLevelWindows())
            listed.push_back({described(window), window->isVisible()});
    return TitleStrip::height(TitleStrip::choose(key, listed));
}

void CanvasSurface::startUp() {
    CanvasEngine* engine = CanvasEngine::shared();
    // The observer keeps a lambda that captures this, and the destructor's canvasClosing() is its
    // counterpart.
    if (auto* observer = SessionObserver::current())
        observer->canvasAppeared(SessionObserver::CanvasReach{[this](float factor) {
            if (CanvasEngine* live = CanvasEngine::existing()) gestures_.wheel(live, factor);
        }});
    const std::optional<std::int64_t> stress = FrameTest::stressAtoms(LaunchArguments::current());
    if (stress && engine) engine->stress(*stress);
    // Without a structure there is nothing to show yet; the first tick that finds one shows it
    // through sync().
    if (!engine || !shell_.shown.structure()) return;
    // Copying the current marks makes sync() find nothing new, and so it leaves the stress figure
    // alone.
    if (stress) {
        // The stress figure stands instead of the structure until the session changes.
        shownRevision_ = shell_.shown.revision();
        sceneRevision_ = shell_.scene.scene().revision;
        mapGeneration_ = shell_.map.generation();
        return;
    }
    showStructure(*engine, "applyCamera after selection");
}

// Rebuilds everything for a newly shown structure. A structure must be present, as it is
// dereferenced unchecked; startUp() and sync() test for it first.
void CanvasSurface::showStructure(CanvasEngine& engine, const char* timing) {
    const Structure& structure = *shell_.shown.structure();
    const SceneState& scene = shell_.scene.scene();
    engine.show(structure);
    // Peers, name and map are set before the scene is applied and the peers are composed, so that
    // both steps work from the new session.
    engine.peers = peersOf(shell_);
    engine.selfName = shell_.shown.name();
    engine.map = shell_.map.volume();
    engine.apply(scene, structure);
    engine.composePeers(scene, shell_.members.order(), shell_.members.alignments(), shell_.shown.name());
    engine.figureChanged(scene);
    handOn(engine, true);
    // Recording all three marks keeps the next sync() from doing the same work again.
    shownRevision_ = shell_.shown.revision();
    sceneRevision_ = scene.revision;
    mapGeneration_ = shell_.map.generation();
    CameraGestures::timedForDragTest(timing, [&] { gestures_.applyCamera(&engine, &structure, scene, false); });
    applySelection();
    // Runs after the scene is built, since the zoom control's visibility depends on it.
    refreshOverlays();
}

void CanvasSurface::handOn(CanvasEngine& engine, bool colours) {
    // Every tick asks; only news reaches the window.
    if (std::vector<std::string> notices = engine.takeNotices(); !notices.empty()) calls_.onRendererNotice(notices);
    // The call at the end of each tick passes false, so colours and scale go out only when the
    // scene was rebuilt.
    if (!colours) return;
    const std::optional<SceneGPUState>& state = engine.scene();
    // Without a scene an empty list and no scale are sent, which replaces what the receiver had
    // before.
    calls_.onRibbonColours(state ? state->ribbonResidueColours : std::vector<std::uint8_t>{});
    calls_.onRibbonScale(state ? state->scale : std::nullopt);
}

// Compares the session with the marks of the last pass and does the least work that fits: clear,
// show anew, re-apply, or only selection and camera. The engine is dereferenced at once; tick()
// has already returned if there is none.
void CanvasSurface::sync() {
    CanvasEngine& engine = *CanvasEngine::shared();
    const SceneState& scene = shell_.scene.scene();
    if (!shell_.shown.structure()) {
        // The mark is reset below, so the clearing happens once and not on every tick without a
        // structure.
        if (shownRevision_) {
            engine.forget();
            calls_.onRibbonColours({});
            calls_.onRibbonScale(std::nullopt);
            handOn(engine, false);
            refreshOverlays();
        }
        shownRevision_.reset();
        sceneRevision_.reset();
        return;
    }
    const Structure& structure = *shell_.shown.structure();
    // An empty mark differs from any revision, so the first structure after start-up or after a
    // clear takes the full path.
    if (shownRevision_ != shell_.shown.revision()) {
        showStructure(engine, "applyCamera after show");
        return;
    }
    const bool newMap = mapGeneration_ != shell_.map.generation();
    // The way out for an ordinary tick: neither the scene nor the map has moved on.
    if (sceneRevision_ == scene.revision && !newMap) return;
    sceneRevision_ = scene.revision;
    mapGeneration_ = shell_.map.generation();
    const bool changed = engine.figureChanged(scene);
    // A scene revision that leaves the figure as it was skips the rebuild. A new map alone
    // re-applies the scene but leaves the peers alone.
    if (changed || newMap) {
        engine.map = shell_.map.volume();
        if (changed) engine.peers = peersOf(shell_);
        engine.apply(scene, structure);
        if (changed)
            engine.composePeers(scene, shell_.members.order(), shell_.members.alignments(), shell_.shown.name());
        handOn(engine, true);
        refreshOverlays();
    }
    applySelection();
    // A gesture in progress keeps the live camera.
    if (!dragging_)
        CameraGestures::timedForDragTest(changed ? "applyCamera on script change" : "applyCamera",
                                         [&] { gestures_.applyCamera(&engine, &structure, scene, false); });
}

// The panels over the canvas changed: the whole structure is framed anew in the uncovered part.
void CanvasSurface::refitToChrome() {
    placeOverlays();
    CanvasEngine* engine = CanvasEngine::existing();
    if (!engine || !shell_.shown.structure()) return;
    CameraGestures::timedForDragTest("applyCamera refit on chrome insets", [&] {
        // The last argument is true only here; the other applyCamera() calls pass false and do not
        // ask for a new fit.
        gestures_.applyCamera(engine, &*shell_.shown.structure(), shell_.scene.scene(), true);
    });
}

void CanvasSurface::performReorient() {
    // Lowering the flag is itself a change that may reach the observer and call this again; this
    // test ends such a second pass.
    if (!shell_.requests.reorientRequested.get()) return;
    shell_.requests.reorientRequested = false;
    CanvasEngine* engine = CanvasEngine::existing();
    if (!engine || !shell_.shown.structure()) return;
    engine->reorient(*shell_.shown.structure());
    // Turns are measured from the new home, as a replay of the script would see it.
    gestures_.applyCamera(engine, &*shell_.shown.structure(), shell_.scene.scene(), false);
}

// MARK: frames

void CanvasSurface::tick() {
    if (!isVisible() || Snapshot::isRenderingSnapshot) return;
    // A load that landed between refreshes takes the start screen away.
    if (start_ && start_->isVisible() && shell_.shown.structure()) refreshOverlays();
    CanvasEngine* engine = CanvasEngine::shared();
    if (!engine) {
        noEngine_ = true;
        update();
        return;
    }
    // Sized before sync(), so that a structure shown in this tick is framed against the current
    // canvas.
    sizeHost(*engine);
    if (exportAwaitsSize_) performExport();
    sync();
    // A load that ends on its own refreshes nothing else the reset check could read.
    LaunchSequence::noteSessionForHarness(shell_, FrameCounter::shared());
    const LayerHost::FrameStart start = engine->host().beginFrame();
    // Only the drawing is skipped; sync() has already run, so a change in the session is not lost
    // with the frame.
    if (start.kind != LayerHost::StartKind::ready) return;
    CanvasEngine::FrameInputs inputs;
    inputs.structure = shell_.shown.get();
    inputs.scene = &shell_.scene.scene();
    inputs.appearance.background = inputs.scene->ground.value_or("white");
    inputs.colourVision = shell_.requests.colourVision.get();
    if (theme) {
        inputs.viewportGround = theme->viewportGround;
        inputs.darkAppearance = theme->appearance == Theme::Appearance::dark;
    }
    if (const auto& axis = shell_.spinAxis()) inputs.spinAxis = Vec3{(*axis)[0], (*axis)[1], (*axis)[2]};
    inputs.lastSpinTick = &spinTick_;
    // While nothing spins the last tick is kept at the present, so a spin that begins later does
    // not start with a jump over the idle time.
    if (!inputs.spinAxis)
        spinTick_ = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    engine->drawFrame(*start.drawable, inputs);
    // The newest frame read back, blue-green-red-alpha rows top first, as the
    // picture this widget paints; until one has finished the last one stays.
    const double collecting = MainActor::sharedClock()->mediaSeconds();
    if (const FrameReadback::Image* finished = engine->host().collectFrame()) {
        // On a little-endian machine this format stores its bytes as blue, green, red, alpha, so
        // rows can be copied without conversion.
        QImage image(finished->width, finished->height, QImage::Format_ARGB32_Premultiplied);
        // Source rows are packed without padding: at a width of 800 a row is 3200 bytes and row 2
        // starts at byte 6400. The copy lets the picture outlive the host's buffer.
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(image.scanLine(y), finished->bgra.data() + std::size_t(y) * std::size_t(image.width()) * 4,
                        std::size_t(image.width()) * 4);
        image.setDevicePixelRatio(devicePixelRatioF());
        picture_ = std::move(image);
    }
    // Starting this frame's read-back and copying the finished one, frame by frame.
    FrameCounter::shared().recordReadback((MainActor::sharedClock()->mediaSeconds() - collecting) * 1000);
    // Completed once for each frame that was ready, after drawing and read-back.
    start.token->complete();
    handOn(*engine, false);
    update();
}

void CanvasSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme ? colour(theme->viewportGround) : QColor(Qt::black));
    if (Snapshot::isRenderingSnapshot && Snapshot::snapshotFigure) {
        const SnapshotImage& figure = *Snapshot::snapshotFigure;
        // This constructor wraps the figure's bytes without copying them, which holds because the
        // image is used only within this block.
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
        // Drawn to the whole widget whatever its own size, so after a resize the old picture is
        // stretched until a new frame arrives.
        p.drawImage(QRectF(rect()), *picture_);
        paintOverlays(p);
        return;
    }
    if (noEngine_) {
        if (theme) p.setPen(colour(theme->secondaryText));
        p.setFont(widgets::font(13));
        p.drawText(rect(), Qt::AlignCenter, QString::fromUtf8(noDeviceText));
    }
}

// MARK: pointer

void CanvasSurface::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    rest_.cancel();
    pressed_ = true;
    dragging_ = false;
    // Shift is read at the press only, so letting go of it midway does not turn a pan into a
    // rotation.
    panning_ = (event->modifiers() & Qt::ShiftModifier) != 0;
    pressedAt_ = event->position();
    clicks_.press(pressedAt_.x(), pressedAt_.y());
    // The site discs and the Ramachandran plot take their own presses.
    overlayPress_ = overlayPressed(pressedAt_);
}

void CanvasSurface::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (!pressed_) {
        CanvasEngine* engine = CanvasEngine::existing();
        // Picking needs pixels of the rendered frame, so the engine's own resolution scale counts
        // too: a device ratio of 2 at a resolution scale of 0.5 gives 1.
        const double scale = devicePixelRatioF() * (engine ? engine->host().resolutionScale() : 1.0);
        rest_.moved(ClickTracker::backingPixel(at.x(), at.y(), scale));
        overlayHovered(at);
        return QWidget::mouseMoveEvent(event);
    }
    clicks_.drag(at.x(), at.y());
    if (overlayPress_) return;
    const QPointF moved = at - pressedAt_;
    // The threshold holds only until the drag has begun; after that, coming back near the starting
    // point still counts as dragging.
    if (!dragging_ && std::hypot(moved.x(), moved.y()) < CameraGestures::dragThreshold) return;
    dragging_ = true;
    CanvasEngine* engine = CanvasEngine::shared();
    // The distance is the total since the press, not the step since the last event.
    const Vec2 translation{float(moved.x()), float(moved.y())}, start{float(pressedAt_.x()), float(pressedAt_.y())};
    const double strip = titleStripHeight ? titleStripHeight() : 0;
    // With Shift held at the press, the drag pans even while the lasso is the chosen tool.
    if (shell_.panels.toolMode == Shell::Tool::lasso && !panning_) {
        if (pressedAt_.y() < strip) return;
        pointing().lassoDragged(at.x(), at.y());
        update();
        return;
    }
    if (panning_)
        gestures_.panChanged(engine, translation, start, strip, height());
    else
        gestures_.turnChanged(engine, translation, start, strip);
}

void CanvasSurface::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    CanvasEngine* engine = CanvasEngine::shared();
    const QPointF at = event->position();
    // The tracker is released before the overlay branch, so that every press it was told of is
    // also ended.
    const bool click = clicks_.release(at.x(), at.y(), devicePixelRatioF()).has_value();
    if (overlayPress_) {
        overlayPress_ = false;
        dragging_ = false;
        return overlayReleased(at);
    }
    if (click) clickedAt(at, event->modifiers());
    if (!dragging_) return;
    dragging_ = false;
    if (shell_.panels.toolMode == Shell::Tool::lasso && !panning_) {
        // Built on the stack for this one call; without an engine the lasso is finished with a
        // null pick source.
        std::optional<EnginePicks> picks;
        if (engine) picks.emplace(*engine);
        pointing().finishLasso(pointingInputs(picks ? &*picks : nullptr), width(), height());
        update();
        return;
    }
    if (panning_)
        gestures_.panEnded(engine);
    else
        gestures_.turnEnded(engine);
}

void CanvasSurface::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    rest_.left();
    overlayHovered(std::nullopt);
}

void CanvasSurface::pointerRested(std::optional<PointerRest::Pixel> pixel) {
    CanvasEngine* engine = CanvasEngine::existing();
    const CanvasHover::Pick pick = [engine](int x, int y, int tolerance) -> std::optional<int> {
        if (!engine) return std::nullopt;
        return engine->renderer().pickLive(x, y, tolerance);
    };
    const CanvasHover::Preview preview = [engine](const std::optional<std::string>& phrase) {
        if (engine) engine->previewHover(phrase);
    };
    const Structure* structure = shell_.shown.get();
    CanvasHover::rested(pixel, structure, pick, preview, [this](const std::optional<PointedText>& text) {
        // When nothing is pointed at, an empty value is still sent, so the receiver can drop the
        // earlier text.
        calls_.onPointed(text ? std::optional<OverlayLine::Pointed>(OverlayLine::Pointed{text->label, text->evidence})
                              : std::nullopt);
    });
}

void CanvasSurface::wheelEvent(QWheelEvent* event) {
    const bool precise = !event->pixelDelta().isNull();
    // Trackpads report pixels; a wheel reports eighths of a degree, with 120 to the usual notch,
    // so 240 becomes 2. Purely sideways scrolling leaves 0 and goes to the base class.
    const double dy = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
    if (dy == 0) return QWidget::wheelEvent(event);
    gestures_.wheel(CanvasEngine::shared(), CameraGestures::wheelFactor(dy, precise));
    event->accept();
}

bool CanvasSurface::event(QEvent* event) {
    // QWidget has no handler of its own for native gestures, so they are picked out here.
    if (event->type() == QEvent::NativeGesture) {
        nativeGesture(static_cast<QNativeGestureEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

// Only the zoom gesture is a pinch; a rotation of the fingers turns nothing.
void CanvasSurface::nativeGesture(QNativeGestureEvent* event) {
    CanvasEngine* engine = CanvasEngine::existing();
    switch (event->gestureType()) {
    case Qt::BeginNativeGesture: pinch_.begin(); break;
    case Qt::ZoomNativeGesture:
        if (const std::optional<double> magnification = pinch_.step(event->value()))
            gestures_.pinchChanged(engine, *magnification);
        break;
    case Qt::EndNativeGesture:
        // Begin and end events also enclose rotations, so the camera is told of an end only when
        // pinch_ confirms one.
        if (pinch_.end()) gestures_.pinchEnded(engine);
        break;
    default: break;
    }
    event->accept();
}

// MARK: drops

void CanvasSurface::dragEnterEvent(QDragEnterEvent* event) {
    // Any URL is accepted at this stage; whether it is a local file is tested only at the drop.
    if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CanvasSurface::dragMoveEvent(QDragMoveEvent* event) {
    // Qt asks again while the drag moves, so this test must agree with the one in
    // dragEnterEvent().
    if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

// The first item only; one that is no local file is taken and does nothing.
void CanvasSurface::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->hasUrls() ? event->mimeData()->urls() : QList<QUrl>{};
    if (urls.isEmpty()) return event->ignore();
    event->acceptProposedAction();
    if (!urls.front().isLocalFile()) return;
    // The canvas does not load the file itself; it only leaves the path in the shell's requests.
    shell_.requests.toOpen = std::filesystem::path(widgets::utf8(urls.front().toLocalFile()));
}

} // namespace quib
