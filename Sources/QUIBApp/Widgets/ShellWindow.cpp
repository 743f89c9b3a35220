#include "QUIBApp/Widgets/ShellWindow.hpp"

#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <iostream>

#include "QUIBApp/Core/BatchRun.hpp"
#include "QUIBApp/Core/CommandBarModel.hpp"
#include "QUIBApp/Core/LaunchArguments.hpp"
#include "QUIBApp/Core/MainActor.hpp"
#include "QUIBApp/Core/OverlayLineSource.hpp"
#include "QUIBApp/Core/ProcessExit.hpp"
#include "QUIBApp/Core/Snapshot.hpp"
#include "QUIBApp/Widgets/AboutCard.hpp"
#include "QUIBApp/Widgets/CanvasSurface.hpp"
#include "QUIBApp/Widgets/FeaturePanel.hpp"
#include "QUIBApp/Widgets/GlassSurface.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBData/Remote/CurlTransport.hpp"

namespace quib {

using widgets::colour;
using widgets::ink;
using widgets::qtext;

namespace {

// A workspace that another part of the window will fill.
QLabel* workspacePlaceholder(const char* name, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("The %1 workspace is not built yet.").arg(QLatin1String(name)), parent);
    label->setObjectName(QStringLiteral("%1Workspace").arg(QLatin1String(name)));
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setFont(widgets::font(13));
    return label;
}

QString lineText(const OverlayLine::Line& line) {
    return line.detail.empty() ? qtext(line.subject) : qtext(line.subject + " \u2014 " + line.detail);
}

} // namespace

ShellWindow::ShellWindow(QWidget* parent) : QWidget(parent), shell_(std::make_unique<ShellView>()) {
    // The application's network: HTTPS through libcurl, limited in time and size.
    shell_->makeTransport = [] { return std::make_unique<CurlTransport>(fetchTimeout, fetchMaximumBytes); };
    // The environment's scheme, for the "System" appearance.
    shell_->colorScheme = QGuiApplication::palette().color(QPalette::Window).lightness() < 128
                              ? EnvironmentColourScheme::dark
                              : EnvironmentColourScheme::light;
    setWindowTitle(QStringLiteral("QUIB"));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);
    // The chrome ground behind everything.
    setAutoFillBackground(true);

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
    for (const char* name : {"script", "timeline", "sheet"})
        workspaces_->addWidget(workspacePlaceholder(name, workspaces_));
    layers->addWidget(workspaces_, 0, 0);
    canvasCalls_ = CanvasCallbacks::of(*shell_, [this] { refresh(); });

    strip_ = new QWidget(zone_);
    strip_->setObjectName(QStringLiteral("bottomStrip"));
    layers->addWidget(strip_, 0, 0, Qt::AlignBottom);
    auto* stripRows = new QVBoxLayout(strip_);
    const int pad = int(WindowLayout::stripPadding);
    stripRows->setContentsMargins(pad, pad, pad, pad);
    stripRows->setSpacing(int(WindowLayout::stripSpacing));
    ribbon_ = new QWidget(strip_);
    ribbon_->setObjectName(QStringLiteral("ribbonBlock"));
    // Until the ribbon is drawn here, the pointer reaches the canvas through its place.
    ribbon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    stripRows->addWidget(ribbon_);
    capsule_ = new GlassSurface(theme(), WindowLayout::capsuleRadius, WindowLayout::capsuleOpacity, strip_);
    capsule_->setObjectName(QStringLiteral("commandCapsule"));
    stripRows->addWidget(capsule_);
    auto* capsuleRows = new QVBoxLayout(capsule_);
    capsuleRows->setContentsMargins(0, 0, 0, 0);
    capsuleRows->setSpacing(0);
    overlay_ = new QLabel(capsule_);
    overlay_->setFont(widgets::font(12));
    overlay_->setTextFormat(Qt::PlainText);
    overlay_->setContentsMargins(pad, pad, pad, pad);
    capsuleRows->addWidget(overlay_);
    auto* commandRow = new QHBoxLayout;
    commandRow->setContentsMargins(pad, pad, pad, pad);
    commandRow->setSpacing(pad);
    search_ = new QLineEdit(capsule_);
    search_->setFont(widgets::font(13));
    search_->setFixedWidth(int(WindowLayout::searchWellWidth));
    search_->setPlaceholderText(QStringLiteral("find a residue, name or motif"));
    connect(search_, &QLineEdit::textChanged, this,
            [this](const QString& text) { shell_->searchQuery = widgets::utf8(text); });
    commandRow->addWidget(search_);
    command_ = new QLineEdit(capsule_);
    command_->setFont(widgets::font(13));
    commandRow->addWidget(command_, 1);
    capsuleRows->addLayout(commandRow);
    connect(command_, &QLineEdit::returnPressed, this, [this] {
        shell_->utterance = widgets::utf8(command_->text());
        shell_->compile();
        shell_->run();
        command_->clear();
        refresh();
    });
    strip_->raise();

    margin_ = new QWidget(area);
    margin_->setObjectName(QStringLiteral("marginColumn"));
    margin_->setFixedWidth(int(WindowLayout::marginColumnWidth));
    margin_->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(margin_);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    scriptLines_ = new QLabel(margin_);
    scriptLines_->setFont(widgets::font(12, QFont::Normal, true));
    scriptLines_->setWordWrap(true);
    scriptLines_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    scriptLines_->setTextFormat(Qt::PlainText);
    column->addWidget(scriptLines_, 1);
    panel_ = new FeaturePanel(
        theme(), Binding<FeatureTab>{[this] { return tab_; }, [this](FeatureTab t) { tab_ = t; }},
        Binding<bool>{[this] { return expanded_; }, [this](bool e) { expanded_ = e; }},
        [this](FeatureTab tab) -> QWidget* { return new FeatureEmpty(theme(), tab); }, margin_);
    column->addWidget(panel_, 1);
    across->addWidget(margin_);

    // Out of sight: it only carries the shortcut and its label.
    focusButton_ = new QPushButton(this);
    focusButton_->setFlat(true);
    focusButton_->setFixedSize(0, 0);
    focusButton_->setFocusPolicy(Qt::NoFocus);
    focusButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    focusButton_->setAccessibleName(QString::fromUtf8(focusCommandLabel));
    connect(focusButton_, &QPushButton::clicked, this, [this] {
        shell_->commandFocused.focused = true;
        command_->setFocus(Qt::ShortcutFocusReason);
    });

    about_ = new AboutCard(
        theme(), [this] { shell_->requests.showingAbout = false; }, canvas_);
    about_->hide();

    margin_->installEventFilter(this);
    strip_->installEventFilter(this);
    capsule_->installEventFilter(this);
    observation_ = shell_->requests.observe([this](const FileRequests::Change& change) { answer(change); });
    applyTheme();
    refresh();
}

ShellWindow::~ShellWindow() {
    if (observation_ >= 0) shell_->requests.stopObserving(observation_);
}

const Theme& ShellWindow::theme() const {
    return WindowLayout::theme(shell_->requests.appearance.get(), shell_->colorScheme);
}

void ShellWindow::applyTheme() {
    const Theme& t = theme();
    canvas_->setTheme(t);
    capsule_->setTheme(t);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, colour(t.chromeGround));
    ground.setColor(QPalette::Base, colour(t.glass));
    ground.setColor(QPalette::Text, colour(t.text));
    ground.setColor(QPalette::WindowText, colour(t.text));
    setPalette(ground);
    QPalette viewport = zone_->palette();
    viewport.setColor(QPalette::Window, colour(t.viewportGround));
    zone_->setPalette(viewport);
    for (int k = 1; k < workspaces_->count(); ++k) ink(workspaces_->widget(k), t.secondaryText);
    ink(scriptLines_, t.text);
    ink(overlay_, t.secondaryText);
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
    launch_->batch = BatchRun::launchBatch();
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
    firstAppearance();
}

void ShellWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeAbout();
}

bool ShellWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A minimised window hides its children too; only the layout's own hiding counts.
    if ((type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide) && !event->spontaneous())
        measure(watched, type);
    if (watched == capsule_ && (type == QEvent::Resize || type == QEvent::Move)) maskStrip();
    return QWidget::eventFilter(watched, event);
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
    LaunchSequence::noteSessionForHarness(*shell_, FrameCounter::shared());
    const bool snapshot = Snapshot::isRenderingSnapshot;
    workspaces_->setCurrentIndex(int(shell_->workspace));
    QString script;
    const std::vector<std::string>& lines =
        Snapshot::snapshotScript ? *Snapshot::snapshotScript : shell_->scene.scene().script;
    for (const std::string& line : lines) script += qtext(line) + QLatin1Char('\n');
    scriptLines_->setText(script.trimmed());
    margin_->setVisible(WindowLayout::showsMarginColumn(*shell_));
    strip_->setVisible(WindowLayout::showsBottomStrip(*shell_));
    ribbon_->setVisible(WindowLayout::showsRibbonBlock(*shell_));
    ribbon_->setFixedHeight(int(WindowLayout::ribbonBlockHeight(shell_->seqWindow, snapshot)));
    search_->setVisible(!snapshot);
    command_->setPlaceholderText(qtext(CommandBarModel::placeholder(shell_->workspace)));
    if (snapshot && Snapshot::snapshotUtterance) command_->setText(qtext(*Snapshot::snapshotUtterance));
    const std::optional<OverlayLine::Line> line = shell_->focusMode ? std::nullopt : quib::overlayLine(*shell_);
    overlay_->setVisible(line.has_value());
    overlay_->setText(line ? lineText(*line) : QString());
    about_->setVisible(shell_->requests.showingAbout.get());
    if (about_->isVisible()) {
        placeAbout();
        about_->raise();
    }
    canvas_->update();
}

void ShellWindow::answer(const FileRequests::Change& change) {
    if (!MainActor::isCurrent()) return;
    WindowRequests::Hooks hooks;
    hooks.focusCommandBar = [this] {
        command_->setText(qtext(shell_->utterance));
        command_->setFocus(Qt::OtherFocusReason);
    };
    hooks.focusSearch = [this] { search_->setFocus(Qt::OtherFocusReason); };
    hooks.themeChanged = [this] { applyTheme(); };
    hooks.err = &std::cerr;
    if (WindowRequests::answer(*shell_, change, hooks)) refresh();
}

} // namespace quib
