#include "QUIBApp/Widgets/ShellWindow.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <iostream>

#include "QUIBApp/Core/BatchRun.hpp"
#include "QUIBApp/Core/LaunchArguments.hpp"
#include "QUIBApp/Core/MainActor.hpp"
#include "QUIBApp/Core/ProcessExit.hpp"
#include "QUIBApp/Core/Snapshot.hpp"
#include "QUIBApp/Widgets/AboutCard.hpp"
#include "QUIBApp/Widgets/CanvasSurface.hpp"
#include "QUIBApp/Widgets/CommandBar.hpp"
#include "QUIBApp/Widgets/FeaturePanel.hpp"
#include "QUIBApp/Widgets/ScriptWorkspaceView.hpp"
#include "QUIBApp/Widgets/SequenceRibbonView.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBData/Remote/CurlTransport.hpp"
#include "QUIBRender/Scene/PaletteTexture.hpp"
#include "QUIBStyle/Script/MeasureDispatch.hpp"

namespace quib {

using widgets::colour;
using widgets::ink;
using widgets::qtext;

namespace {

// Menu sentences speak of "the protein"; the window names the loaded polymer.
std::string withSubject(std::string sentence, const std::optional<Structure>& structure) {
    if (!structure) return sentence;
    const std::string subject = LoadDefaults::polymerSubject(*structure);
    const std::string word = "the protein";
    for (std::size_t at = sentence.find(word); at != std::string::npos; at = sentence.find(word, at + subject.size()))
        sentence.replace(at, word.size(), subject);
    return sentence;
}

} // namespace

ShellWindow::ShellWindow(QWidget* parent) : QWidget(parent), shell_(std::make_unique<ShellView>()) {
    // The application's network: HTTPS through libcurl, limited in time and size.
    shell_->makeTransport = [] { return std::make_unique<CurlTransport>(fetchTimeout, fetchMaximumBytes); };
    setWindowTitle(QStringLiteral("QUIB"));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);
    setAutoFillBackground(true);

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    canvas_ = new CanvasSurface(*shell_, this);
    canvas_->onScriptChanged = [this] { refresh(); };
    canvas_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    body->addWidget(canvas_, 1);

    margin_ = new QWidget(this);
    margin_->setFixedWidth(320);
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
    scriptView_ = new ScriptWorkspaceView(shell_->script, theme(), margin_);
    scriptView_->onChange = [this] {
        shell_->rebuildFromScript();
        refresh();
    };
    scriptView_->onRefusal = [this](const std::string& why) { overlay_->setText(qtext(why)); };
    column->addWidget(scriptView_, 1);
    panel_ = new FeaturePanel(
        theme(), Binding<FeatureTab>{[this] { return tab_; }, [this](FeatureTab t) { tab_ = t; }},
        Binding<bool>{[this] { return expanded_; }, [this](bool e) { expanded_ = e; }},
        [this](FeatureTab tab) -> QWidget* { return new FeatureEmpty(theme(), tab); }, margin_);
    column->addWidget(panel_, 1);
    body->addWidget(margin_);
    rows->addLayout(body, 1);

    auto* strip = new QWidget(this);
    strip->setAutoFillBackground(true);
    auto* stripRows = new QVBoxLayout(strip);
    stripRows->setContentsMargins(12, 8, 12, 10);
    stripRows->setSpacing(6);
    ribbon_ = new SequenceRibbonView(theme(), strip);
    ribbon_->onGesture = [this](const RibbonGesture& gesture) {
        shell_->handleRibbon(gesture);
        if (gesture.mutatesState()) refresh();
    };
    ribbon_->onScrub = [this](double fraction) {
        shell_->scrubWindow(fraction);
        syncRibbon();
    };
    ribbon_->onWidth = [this](double width) {
        if (!shell_->ribbon) return;
        if (!shell_->seqWindow || shell_->seqWindow->total != shell_->ribbon->columnCount())
            shell_->fitWindow(shell_->ribbon->columnCount(), width);
        else
            shell_->refitWindow(width);
        syncRibbon();
    };
    ribbon_->hide();
    overlay_ = new QLabel(strip);
    overlay_->setFont(widgets::font(12));
    overlay_->setTextFormat(Qt::PlainText);
    search_ = new SequenceSearchField(*shell_, theme(), strip);
    search_->onChanged = [this] { refresh(); };
    commandBar_ = new CommandBar(*shell_, theme(), strip);
    commandBar_->onRan = [this] { refresh(); };
    command_ = commandBar_->field();
    auto* commandRow = new QHBoxLayout;
    commandRow->setSpacing(8);
    commandRow->addWidget(search_, 0, Qt::AlignBottom);
    commandRow->addWidget(commandBar_, 1);
    stripRows->addWidget(ribbon_);
    stripRows->addWidget(overlay_);
    stripRows->addLayout(commandRow);
    rows->addWidget(strip);
    // Loads and lookups land on the main actor between window refreshes;
    // the ribbon follows them here.
    auto* follow = new QTimer(this);
    connect(follow, &QTimer::timeout, this, [this] {
        const auto& shown = ribbon_->ribbon();
        if (bool(shell_->ribbon) != bool(shown) || (shown && !(*shown == *shell_->ribbon))) syncRibbon();
    });
    follow->start(100);

    about_ = new AboutCard(
        theme(), [this] { shell_->requests.showingAbout = false; }, canvas_);
    about_->hide();

    observation_ = shell_->requests.observe([this](const FileRequests::Change& change) { answer(change); });
    applyTheme();
    refresh();
}

ShellWindow::~ShellWindow() {
    if (observation_ >= 0) shell_->requests.stopObserving(observation_);
}

const Theme& ShellWindow::theme() const {
    const auto& preference = shell_->requests.appearance.get();
    return Theme::of(preference && *preference == ThemeAppearance::light ? Theme::Appearance::light
                                                                         : Theme::Appearance::dark);
}

void ShellWindow::applyTheme() {
    const Theme& t = theme();
    canvas_->theme = &t;
    QPalette ground = palette();
    ground.setColor(QPalette::Window, colour(t.chromeGround));
    ground.setColor(QPalette::Base, colour(t.glass));
    ground.setColor(QPalette::Text, colour(t.text));
    ground.setColor(QPalette::WindowText, colour(t.text));
    setPalette(ground);
    ink(scriptLines_, t.text);
    scriptView_->setTheme(t);
    ribbon_->setTheme(t);
    commandBar_->setTheme(t);
    search_->setTheme(t);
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

void ShellWindow::placeAbout() {
    const QRect area = canvas_->rect().adjusted(48, 48, -48, -48);
    const QSize wanted = about_->sizeHint().boundedTo(area.size());
    about_->setGeometry(QRect(area.topLeft(), QSize(std::min(area.width(), about_->maximumWidth()), wanted.height())));
}

void ShellWindow::refresh() {
    LaunchSequence::noteSessionForHarness(*shell_, FrameCounter::shared());
    const bool snapshot = Snapshot::isRenderingSnapshot;
    QString script;
    const std::vector<std::string>& lines =
        snapshot ? (Snapshot::snapshotScript ? *Snapshot::snapshotScript : std::vector<std::string>{})
                 : shell_->scene.scene().script;
    for (const std::string& line : lines) script += qtext(line) + QLatin1Char('\n');
    scriptLines_->setText(script.trimmed());
    // A headless render shows the recorded script; the window its cards.
    scriptLines_->setVisible(snapshot);
    scriptView_->setVisible(!snapshot);
    if (!snapshot) scriptView_->refresh();
    margin_->setVisible(shell_->showScript && !shell_->focusMode);
    if (snapshot && Snapshot::snapshotUtterance) command_->setText(qtext(*Snapshot::snapshotUtterance));
    QString line;
    if (shell_->liveAnswer)
        line = qtext(shell_->liveAnswer->value);
    else if (!shell_->cards.empty())
        line = qtext(shell_->cards.back().title + " \u2014 " + shell_->cards.back().body.text());
    overlay_->setText(line);
    commandBar_->refresh();
    search_->refresh();
    syncRibbon();
    about_->setVisible(shell_->requests.showingAbout.get());
    if (about_->isVisible()) {
        placeAbout();
        about_->raise();
    }
    canvas_->update();
}

void ShellWindow::syncRibbon() {
    const bool shown =
        shell_->ribbon && shell_->workspace == Workspace::canvas && shell_->showSequence && !shell_->focusMode;
    if (!shown) {
        ribbon_->hide();
        return;
    }
    const bool changed = !ribbon_->ribbon() || !(*ribbon_->ribbon() == *shell_->ribbon);
    if (changed) {
        const bool columnsChanged =
            !ribbon_->ribbon() || ribbon_->ribbon()->columnCount() != shell_->ribbon->columnCount();
        ribbon_->setRibbon(shell_->ribbon);
        if (columnsChanged && ribbon_->width() > 1) shell_->fitWindow(shell_->ribbon->columnCount(), ribbon_->width());
    }
    ribbon_->setColouring(shell_->requests.sequenceColouring.get(), shell_->figureResidueColours(),
                          PaletteTexture::indices(shell_->ribbonScale));
    std::set<std::int64_t> found;
    if (shell_->searchResult) found.insert(shell_->searchResult->columns.begin(), shell_->searchResult->columns.end());
    ribbon_->setMarks(shell_->selectedSpan(), std::move(found));
    ribbon_->setWindow(shell_->seqWindow);
    const bool whole = !shell_->seqWindow || shell_->seqWindow->isWholeChain();
    ribbon_->setFixedHeight(whole ? ribbonHeight : ribbonHeightWithOverview);
    ribbon_->show();
}

void ShellWindow::submitAll(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) shell_->submit(withSubject(line, shell_->structure));
}

void ShellWindow::answer(const FileRequests::Change& change) {
    if (!MainActor::isCurrent()) return;
    FileRequests& bus = shell_->requests;
    using F = FileRequests::Field;
    switch (change.field) {
    case F::statementRequested:
        if (const auto sentence = bus.statementRequested.get()) {
            bus.statementRequested = std::nullopt;
            submitAll({*sentence});
        }
        break;
    case F::recipeRequested:
        if (const auto lines = bus.recipeRequested.get()) {
            bus.recipeRequested = std::nullopt;
            submitAll(*lines);
        }
        break;
    case F::toOpen:
        if (const auto path = bus.toOpen.get()) {
            bus.toOpen = std::nullopt;
            shell_->submit("load \"" + path->string() + "\"");
        }
        break;
    case F::toggleScript: shell_->showScript = !shell_->showScript; break;
    case F::toggleSequence: shell_->showSequence = !shell_->showSequence; break;
    case F::toggleFocus:
        if (!shell_->focusMode) {
            shell_->focusRestoreScript = shell_->showScript;
            shell_->focusRestoreSequence = shell_->showSequence;
            shell_->focusMode = true;
        } else {
            shell_->focusMode = false;
            shell_->showScript = shell_->focusRestoreScript;
            shell_->showSequence = shell_->focusRestoreSequence;
        }
        break;
    case F::appearance: applyTheme(); break;
    case F::showingAbout:
    case F::undo:
    case F::redo:
    case F::recoverRequested: break;
    default: return;
    }
    refresh();
}

} // namespace quib
