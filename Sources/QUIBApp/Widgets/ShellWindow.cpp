#include "QUIBApp/Widgets/ShellWindow.hpp"

#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <iostream>
#include <set>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Base/ProcessExit.hpp"
#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Batch/BatchRun.hpp"
#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBApp/Session/CommandBarModel.hpp"
#include "QUIBApp/Session/OverlayLineSource.hpp"
#include "QUIBApp/Session/Snapshot.hpp"
#include "QUIBApp/Widgets/Canvas/CanvasSurface.hpp"
#include "QUIBApp/Widgets/Canvas/OverlayLineView.hpp"
#include "QUIBApp/Widgets/GlassSurface.hpp"
#include "QUIBApp/Widgets/Margin/AppearanceSwitch.hpp"
#include "QUIBApp/Widgets/Margin/FeaturePanel.hpp"
#include "QUIBApp/Widgets/Margin/MarginView.hpp"
#include "QUIBApp/Widgets/Panels/CommandBar.hpp"
#include "QUIBApp/Widgets/Panels/ScriptWorkspaceView.hpp"
#include "QUIBApp/Widgets/Panels/SequenceChipsHeader.hpp"
#include "QUIBApp/Widgets/Panels/SequenceRibbonView.hpp"
#include "QUIBApp/Widgets/Panels/SheetAndTimeline.hpp"
#include "QUIBApp/Widgets/Start/AboutCard.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBData/Remote/CurlTransport.hpp"
#include "QUIBRender/Scene/PaletteTexture.hpp"

namespace quib {

using widgets::colour;
using widgets::ink;
using widgets::qtext;

ShellWindow::ShellWindow(QWidget* parent) : QWidget(parent), shell_(std::make_unique<ShellView>()) {
    // The application's network: HTTPS through libcurl, limited in time and size.
    shell_->fetches.installTransport([] { return std::make_unique<CurlTransport>(fetchTimeout, fetchMaximumBytes); });
    // The environment's scheme, for the "System" appearance.
    shell_->panels.colorScheme = QGuiApplication::palette().color(QPalette::Window).lightness() < 128
                                     ? Theme::Appearance::dark
                                     : Theme::Appearance::light;
    shown_ = chosenTheme();
    setWindowTitle(QStringLiteral("QUIB"));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);
    // The chrome ground behind everything.
    setAutoFillBackground(true);
    // `save the session` asks where through the save panel.
    shell_->launch.installSaveChooser([this](const std::string& name, const std::string& message) {
        return widgets::chooseSaveFile(this, message, name, "quib");
    });

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("workspaceArea"));
    rows->addWidget(area, 1);
    auto* across = new QHBoxLayout(area);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(0);

    // The workspace on the viewport ground, and the bottom strip over its foot.
    zone_ = new QWidget(area);
    zone_->setAutoFillBackground(true);
    across->addWidget(zone_, 1);
    auto* layers = new QGridLayout(zone_);
    layers->setContentsMargins(0, 0, 0, 0);
    layers->setSpacing(0);
    workspaces_ = new QStackedWidget(zone_);
    canvas_ = new CanvasSurface(*shell_, workspaces_);
    canvas_->onScriptChanged = [this] { refresh(); };
    canvas_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // In the order of the workspaces.
    workspaces_->addWidget(canvas_);
    scriptView_ = new ScriptWorkspaceView(shell_->script, theme(), workspaces_);
    scriptView_->setObjectName(QStringLiteral("scriptWorkspace"));
    scriptView_->onChange = [this] {
        shell_->rebuildFromScript();
        refresh();
    };
    scriptView_->onRefusal = [this](const std::string& why) {
        overlay_->setLine(OverlayLine::Line{OverlayLine::Level::problem, why, "", {}});
    };
    workspaces_->addWidget(scriptView_);
    timeline_ = new TimelineView(theme(), workspaces_);
    timeline_->setObjectName(QStringLiteral("timelineWorkspace"));
    timeline_->onStatement = [this](const std::string& statement) {
        shell_->submit(statement);
        refresh();
    };
    workspaces_->addWidget(timeline_);
    sheet_ = new SheetView(theme(), workspaces_);
    sheet_->setObjectName(QStringLiteral("sheetWorkspace"));
    workspaces_->addWidget(sheet_);
    layers->addWidget(workspaces_, 0, 0);
    canvasCalls_ = CanvasCallbacks::of(*shell_, [this] {
        refresh();
        canvas_->refreshOverlays();
    });
    canvas_->setCallbacks(canvasCalls_);

    strip_ = new QWidget(zone_);
    strip_->setObjectName(QStringLiteral("bottomStrip"));
    layers->addWidget(strip_, 0, 0, Qt::AlignBottom);
    auto* stripRows = new QVBoxLayout(strip_);
    const int pad = int(WindowLayout::stripPadding);
    stripRows->setContentsMargins(pad, pad, pad, pad);
    stripRows->setSpacing(int(WindowLayout::stripSpacing));
    ribbon_ = new SequenceRibbonView(theme(), strip_);
    ribbon_->setObjectName(QStringLiteral("ribbonBlock"));
    ribbon_->onGesture = [this](const RibbonGesture& gesture) {
        shell_->handleRibbon(gesture);
        if (gesture.mutatesState()) refresh();
    };
    ribbon_->onScrub = [this](double fraction) {
        shell_->scrubWindow(fraction);
        syncRibbon();
    };
    ribbon_->onWidth = [this](double width) {
        shell_->sequence.laidOut(width);
        if (!shell_->sequence.ribbon()) return;
        if (!shell_->sequence.window() || shell_->sequence.window()->total != shell_->sequence.ribbon()->columnCount())
            shell_->fitWindow(shell_->sequence.ribbon()->columnCount(), width);
        else
            shell_->refitWindow(width);
        syncRibbon();
    };
    chips_ = new SequenceChipsHeader(*shell_, theme());
    chips_->onChanged = [this] { refresh(); };
    ribbon_->setHeader(chips_);
    ribbon_->hide();
    stripRows->addWidget(ribbon_);
    capsule_ = new GlassSurface(theme(), Shell::capsuleCornerRadius, WindowLayout::capsuleOpacity, strip_);
    capsule_->setObjectName(QStringLiteral("commandCapsule"));
    // As wide as the strip within its bounds, centred: the stretches either
    // side take only what the capsule cannot.
    capsule_->setMinimumWidth(int(Shell::capsuleMinWidth));
    capsule_->setMaximumWidth(int(Shell::capsuleMaxWidth));
    auto* capsuleRow = new QHBoxLayout;
    capsuleRow->setContentsMargins(0, 0, 0, 0);
    capsuleRow->setSpacing(0);
    capsuleRow->addStretch(0);
    capsuleRow->addWidget(capsule_, 1);
    capsuleRow->addStretch(0);
    stripRows->addLayout(capsuleRow);
    auto* capsuleRows = new QVBoxLayout(capsule_);
    capsuleRows->setContentsMargins(0, 0, 0, 0);
    capsuleRows->setSpacing(0);
    overlay_ = new OverlayLineView(theme(), capsule_);
    overlay_->onStatement = [this](const std::string& statement) {
        shell_->submit(statement);
        refresh();
    };
    overlay_->onDismiss = [this] {
        if (shell_->cards.liveProblem()) {
            shell_->cards.dismissProblem();
        } else {
            shell_->panels.toolMode = Shell::Tool::select;
            shell_->measurements.dropPick();
        }
        refresh();
    };
    capsuleRows->addWidget(overlay_);
    auto* commandRow = new QHBoxLayout;
    commandRow->setContentsMargins(pad, pad, pad, pad);
    commandRow->setSpacing(pad);
    search_ = new SequenceSearchField(*shell_, theme(), capsule_);
    search_->setFixedWidth(int(WindowLayout::searchWellWidth));
    search_->onChanged = [this] { refresh(); };
    commandRow->addWidget(search_, 0, Qt::AlignBottom);
    commandBar_ = new CommandBar(*shell_, theme(), capsule_);
    commandBar_->onRan = [this] { refresh(); };
    command_ = commandBar_->field();
    commandRow->addWidget(commandBar_, 1);
    capsuleRows->addLayout(commandRow);
    // Loads and lookups land on the main actor between window refreshes;
    // the ribbon follows them here, and what they said or brought (a map
    // that came, a note) reaches the margin and the overlay line.
    auto* follow = new QTimer(this);
    connect(follow, &QTimer::timeout, this, [this] {
        if (ribbonRevision_ != shell_->sequence.ribbon().revision()) syncRibbon();
        if (landed_ != std::pair(shell_->cards.size(), shell_->shown.revision())) refresh();
    });
    follow->start(100);
    strip_->raise();

    marginMemo_ = std::make_unique<MarginMemo>();
    const std::vector<std::string>& launchArguments = LaunchArguments::current();
    marginView_ = new MarginView(theme(), MarginCallbacks::of(*shell_, [this] { refresh(); }), launchArguments, area);
    marginView_->onPreview = [](const std::optional<std::string>& subject) {
        if (auto* engine = CanvasEngine::current()) engine->previewHover(subject);
    };
    margin_ = marginView_;
    margin_->setObjectName(QStringLiteral("marginColumn"));
    panel_ = marginView_->featurePanel();
    // The light/dark switch sits at the head of the column, to the right.
    appearance_ = new AppearanceSwitch(theme(), shell_->requests, marginView_->appearanceSlot());
    marginView_->appearanceSlot()->layout()->addWidget(appearance_);
    across->addWidget(margin_);

    // Out of sight: it only carries the shortcut and its label.
    focusButton_ = new QPushButton(this);
    focusButton_->setFlat(true);
    focusButton_->setFixedSize(0, 0);
    focusButton_->setFocusPolicy(Qt::NoFocus);
    focusButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    focusButton_->setAccessibleName(QString::fromUtf8(focusCommandLabel));
    connect(focusButton_, &QPushButton::clicked, this, [this] { focusCommandBar(); });
    // A button's shortcut clicks it 100 ms later, as it animates the press;
    // the keys typed in between would go to the canvas, so the filter moves
    // the focus the moment the shortcut comes.
    focusButton_->installEventFilter(this);

    about_ = new AboutCard(
        theme(), [this] { shell_->requests.showingAbout = false; }, canvas_);
    about_->hide();

    margin_->installEventFilter(this);
    strip_->installEventFilter(this);
    capsule_->installEventFilter(this);
    search_->installEventFilter(this);
    command_->installEventFilter(this);
    observation_ = shell_->requests.observe([this](const FileRequests::Change& change) { answer(change); });
    applyTheme();
    refresh();
}

QLineEdit* ShellWindow::searchField() const { return search_->field(); }
QWidget* ShellWindow::ribbonBlock() const { return ribbon_; }

ShellWindow::~ShellWindow() {
    if (observation_ >= 0) shell_->requests.stopObserving(observation_);
    // The child widgets hold the session by reference, and some let go of it
    // as they close: they go before it does, not after, as members would.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

const Theme& ShellWindow::chosenTheme() const {
    return Theme::of(shell_->requests.appearance.get(), shell_->panels.colorScheme);
}

void ShellWindow::applyTheme() {
    shown_ = chosenTheme();
    const Theme& t = shown_;
    canvas_->setTheme(t);
    capsule_->setTheme(t);
    QPalette ground = palette();
    // Scroll bars, buttons and empty fields take these too, in both themes.
    const std::pair<QPalette::ColorRole, const Colour*> roles[] = {
        {QPalette::Window, &t.chromeGround}, {QPalette::Base, &t.glass},
        {QPalette::Text, &t.text},           {QPalette::WindowText, &t.text},
        {QPalette::PlaceholderText, &t.secondaryText},
        {QPalette::Button, &t.chip},         {QPalette::ButtonText, &t.text},
        {QPalette::Light, &t.border},        {QPalette::Midlight, &t.border},
        {QPalette::Mid, &t.border},          {QPalette::Dark, &t.border},
        {QPalette::Shadow, &t.border},       {QPalette::AlternateBase, &t.chip},
    };
    for (const auto& [role, value] : roles) ground.setColor(role, colour(*value));
    setPalette(ground);
    themeMenus();
    QPalette viewport = zone_->palette();
    viewport.setColor(QPalette::Window, colour(t.viewportGround));
    zone_->setPalette(viewport);
    scriptView_->setTheme(t);
    ribbon_->setTheme(t);
    commandBar_->setTheme(t);
    search_->setTheme(t);
    overlay_->setTheme(t);
    appearance_->setTheme(t);
    chips_->setTheme(t);
    // The rest draw from the shown theme when they paint, or are made again from it.
    marginView_->restyle();
    for (QWidget* part : findChildren<QWidget*>()) part->update();
}

void ShellWindow::firstAppearance() {
    if (appeared_) return;
    appeared_ = true;
    launch_ = std::make_unique<LaunchContext>();
    launch_->arguments = {LaunchArguments::program()};
    const auto& given = LaunchArguments::current();
    launch_->arguments.insert(launch_->arguments.end(), given.begin(), given.end());
    launch_->out = &std::cout;
    launch_->err = &std::cerr;
    launch_->end = [](int status) { exitProcess(status); };
    launch_->batch = BatchRun::unattendedRuns();
    // The delays are for a window settling on a display, and a screenshot's
    // picture is what stands at its settle time; everywhere else the steps
    // run back to back in their order.
    const bool offscreen = QGuiApplication::platformName() == QStringLiteral("offscreen");
    const bool screenshot = launch_->has("--screenshot") || launch_->has("--storeshot");
    launch_->windowOnScreen = !offscreen;
    launch_->scheduler = std::make_shared<LaunchScheduler>(
        offscreen && !screenshot ? nullptr : MainActor::sharedScheduler(), MainActor::sharedClock());
    WindowRequests::readLaunchRecipe(shell_->requests, launch_->arguments);
    LaunchSequence::onShellAppear(*shell_, *launch_);
}

void ShellWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    themeMenus();
    firstAppearance();
}

void ShellWindow::themeMenus() {
    // The host's menu bar and its menus, which are windows of their own and
    // so take no palette from the window they belong to.
    auto* host = qobject_cast<QMainWindow*>(window());
    if (!host || host == static_cast<QWidget*>(this) || !host->menuWidget()) return;
    const Theme& t = shown_;
    QPalette menus = palette();
    menus.setColor(QPalette::Highlight, colour(t.accent));
    menus.setColor(QPalette::HighlightedText, colour(t.chromeGround));
    QMenuBar* bar = host->menuBar();
    bar->setPalette(menus);
    for (QMenu* menu : bar->findChildren<QMenu*>()) menu->setPalette(menus);
}

void ShellWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeAbout();
}

void ShellWindow::focusCommandBar() {
    shell_->bar.focused = true;
    command_->setFocus(Qt::ShortcutFocusReason);
}

bool ShellWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == focusButton_ && type == QEvent::Shortcut) {
        focusCommandBar();
        return true;
    }
    // A minimised window hides its children too; only the layout's own hiding counts.
    if ((type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide) && !event->spontaneous())
        measure(watched, type);
    if (watched == capsule_ && (type == QEvent::Resize || type == QEvent::Move)) maskStrip();
    if (type == QEvent::Resize || type == QEvent::Move || type == QEvent::Show) tellFrames();
    return QWidget::eventFilter(watched, event);
}

void ShellWindow::tellFrames() const {
    tellEntryFrames(capsule_, search_, command_);
    if (ribbon_->isVisible()) ribbon_->tellRowPlaced();
}

void ShellWindow::tellEntryFrames(const QWidget* capsule, const QWidget* find, const QWidget* command) {
    SessionObserver* observer = SessionObserver::current();
    if (!observer) return;
    auto frame = [](const QWidget* widget) -> std::optional<ScreenBox> {
        if (!widget || !widget->isVisible()) return std::nullopt;
        const QPoint origin = widget->mapTo(widget->window(), QPoint(0, 0));
        return ScreenBox{double(origin.x()), double(origin.y()), double(widget->width()), double(widget->height())};
    };
    observer->partPlaced(SessionObserver::Part::commandCapsule, frame(capsule));
    observer->partPlaced(SessionObserver::Part::findField, frame(find));
    observer->partPlaced(SessionObserver::Part::commandField, frame(command));
}

void ShellWindow::maskStrip() {
    // The strip lies over the canvas: only its panels take the pointer, and
    // its padding and the gap between them leave drags to the canvas.
    QRegion panels(capsule_->geometry());
    if (ribbon_->isVisibleTo(strip_) && !ribbon_->testAttribute(Qt::WA_TransparentForMouseEvents))
        panels += ribbon_->geometry();
    strip_->setMask(panels);
}

void ShellWindow::measure(QObject* watched, QEvent::Type type) {
    if (watched == margin_) {
        const bool shown = type != QEvent::Hide && margin_->isVisible();
        const std::optional<double> width = shown ? std::optional<double>(margin_->width()) : std::nullopt;
        if (width.value_or(0) == measuredMargin_.value_or(-1)) return;
        measuredMargin_ = width.value_or(0);
        WindowLayout::marginMeasured(*shell_, width);
    } else if (watched == strip_) {
        // A strip hidden for the help page keeps its last height.
        if (type == QEvent::Hide || !strip_->isVisible()) return;
        // The ribbon block spans the strip inside its padding, shown or not.
        if (!ribbon_->isVisibleTo(strip_)) shell_->sequence.laidOut(strip_->width() - 2 * WindowLayout::stripPadding);
        const double height = strip_->height();
        if (measuredStrip_ == height) return;
        measuredStrip_ = height;
        WindowLayout::bottomStripMeasured(*shell_, height);
    }
}

void ShellWindow::placeAbout() {
    const QRect area = canvas_->rect().adjusted(48, 48, -48, -48);
    const QSize wanted = about_->sizeHint().boundedTo(area.size());
    about_->setGeometry(QRect(area.topLeft(), QSize(std::min(area.width(), about_->maximumWidth()), wanted.height())));
}

void ShellWindow::refresh() {
    landed_ = {shell_->cards.size(), shell_->shown.revision()};
    LaunchSequence::noteSessionForHarness(*shell_, FrameCounter::shared());
    const bool snapshot = Snapshot::isRenderingSnapshot;
    workspaces_->setCurrentIndex(int(shell_->panels.workspace));
    marginView_->show(MarginInputs::of(*shell_, *marginMemo_,
                                       Snapshot::snapshotScript ? &*Snapshot::snapshotScript : nullptr,
                                       Snapshot::snapshotStatements ? &*Snapshot::snapshotStatements : nullptr,
                                       Snapshot::snapshotScene ? &Snapshot::snapshotScene->scene() : nullptr),
                      snapshot);
    margin_->setVisible(WindowLayout::showsMarginColumn(*shell_));
    strip_->setVisible(WindowLayout::showsBottomStrip(*shell_));
    search_->setVisible(!snapshot);
    if (shell_->panels.workspace == Workspace::script) scriptView_->refresh();
    timeline_->setFrames(shell_->contents().frameCount);
    sheet_->setMeasurements(shell_->measurements.all());
    commandBar_->refresh();
    search_->refresh();
    syncRibbon();
    command_->setPlaceholderText(qtext(CommandBarModel::placeholder(shell_->panels.workspace)));
    if (snapshot && Snapshot::snapshotUtterance) command_->setText(qtext(*Snapshot::snapshotUtterance));
    const std::optional<OverlayLine::Line> line =
        shell_->panels.focusMode() ? std::nullopt : quib::overlayLine(*shell_);
    overlay_->setVisible(line.has_value());
    if (line) {
        std::vector<OverlayLineView::Site> sites;
        if (shell_->shown.structure())
            for (const DerivedAnnotation& site : shell_->annotations.derivedSites())
                if (const std::optional<std::string> phrase = site.phrase(*shell_->shown.structure()))
                    sites.push_back({site.label, site.evidence, "select " + *phrase});
        if (overlay_->line() != line || overlay_->sites() != sites) overlay_->setLine(*line, std::move(sites));
    }
    appearance_->setVisible(!snapshot);
    // Asked, not isVisible(): a window rendered offscreen is never shown, so
    // nothing in it counts as visible, and the card would keep a zero size.
    const bool about = shell_->requests.showingAbout.get();
    about_->setVisible(about);
    if (about) {
        placeAbout();
        about_->raise();
    }
    canvas_->refreshOverlays();
    canvas_->update();
}

void ShellWindow::syncRibbon() {
    const bool snapshot = Snapshot::isRenderingSnapshot;
    if (!shell_->sequence.ribbon() || !WindowLayout::showsRibbonBlock(*shell_)) {
        ribbon_->hide();
        return;
    }
    if (ribbonRevision_ != shell_->sequence.ribbon().revision() || !ribbon_->ribbon()) {
        const bool columnsChanged =
            !ribbon_->ribbon() || ribbon_->ribbon()->columnCount() != shell_->sequence.ribbon()->columnCount();
        ribbon_->setRibbon(shell_->sequence.ribbon().get());
        ribbonRevision_ = shell_->sequence.ribbon().revision();
        // The measured width, not the view's: a block never laid out yet has a made-up one.
        if (columnsChanged && shell_->sequence.blockWidth())
            shell_->fitWindow(shell_->sequence.ribbon()->columnCount(), *shell_->sequence.blockWidth());
    }
    ribbon_->setColouring(shell_->requests.sequenceColouring.get(), shell_->figureResidueColours(),
                          PaletteTexture::indices(shell_->sequence.ribbonScale()));
    std::set<std::int64_t> found;
    if (shell_->sequence.searchResult())
        found.insert(shell_->sequence.searchResult()->columns.begin(), shell_->sequence.searchResult()->columns.end());
    ribbon_->setMarks(shell_->selectedSpan(), std::move(found));
    ribbon_->setWindow(shell_->sequence.window());
    // The chips belong to the live window, not to its rendered pictures.
    chips_->setVisible(!snapshot);
    if (!snapshot) chips_->refresh();
    // Never shorter than its rows, header and overview: a chain with every
    // track would otherwise lose the overview's lower half.
    ribbon_->setFixedHeight(std::max(int(WindowLayout::ribbonBlockHeight(shell_->sequence.window(), snapshot)),
                                     ribbon_->preferredHeight()));
    ribbon_->show();
}

void ShellWindow::answer(const FileRequests::Change& change) {
    if (!MainActor::isCurrent()) return;
    WindowRequests::Hooks hooks;
    hooks.focusCommandBar = [this] {
        command_->setText(qtext(shell_->utterance.text()));
        command_->setFocus(Qt::OtherFocusReason);
    };
    hooks.focusSearch = [this] { search_->field()->setFocus(Qt::OtherFocusReason); };
    hooks.themeChanged = [this] { applyTheme(); };
    hooks.err = &std::cerr;
    if (WindowRequests::answer(*shell_, change, hooks)) refresh();
}

} // namespace quib
