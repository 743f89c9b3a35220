/*
 * Builds the row from a horizontal layout: a word label, an expanding spacer and two flat buttons
 * styled as links. The constructor makes the widgets first and colours them last through setTheme,
 * which can run again on a theme change. Clicks go to the two callbacks given at construction, and
 * an empty callback is skipped. An event filter on the reset link reports its screen frame to the
 * current session observer.
 */
#include "QUIBApp/Widgets/Canvas/CanvasTitleRow.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QSpacerItem>

#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"

namespace quib {

using widgets::colour;

namespace {

QPushButton* titleLink(const QString& text, const char* help, QWidget* parent) {
    auto* link = new QPushButton(text, parent);
    link->setFlat(true);
    link->setFont(widgets::font(13, QFont::Normal, true));
    link->setToolTip(QString::fromUtf8(help));
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"));
    return link;
}

} // namespace

CanvasTitleRow::CanvasTitleRow(const Theme& theme, std::function<void()> onReset, std::function<void()> onHelp,
                               QWidget* parent)
    : QWidget(parent) {
    // Moves over the row's empty part go on to the canvas, for its resting pointer.
    setMouseTracking(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(32, 24, 32, 0);
    row->setSpacing(24);
    word_ = new QLabel(QStringLiteral("QUIB"), this);
    word_->setFont(widgets::font(19, QFont::DemiBold));
    word_->setTextFormat(Qt::PlainText);
    row->addWidget(word_, 0, Qt::AlignBaseline);
    // Takes the spare width and so pushes both links to the trailing end; its own 16 points are
    // the least it asks for.
    row->addSpacerItem(new QSpacerItem(16, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    reset_ = titleLink(QStringLiteral("reset"), "Clear the session and go back to the splash", this);
    help_ = titleLink(QStringLiteral("help"), "Every sentence the viewer understands", this);
    row->addWidget(reset_, 0, Qt::AlignBaseline);
    row->addWidget(help_, 0, Qt::AlignBaseline);
    connect(reset_, &QPushButton::clicked, this, [onReset] {
        if (onReset) onReset();
    });
    connect(help_, &QPushButton::clicked, this, [onHelp] {
        if (onHelp) onHelp();
    });
    reset_->installEventFilter(this);
    setTheme(theme);
}

void CanvasTitleRow::setTheme(const Theme& theme) {
    widgets::ink(word_, theme.text);
    widgets::ink(reset_, theme.accent);
    widgets::ink(help_, theme.accent);
}

// Only listens: the event goes on to the base class unconsumed, so the link still handles its own
// moves, resizes and shows.
bool CanvasTitleRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == reset_ &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show))
        noteResetFrame();
    return QWidget::eventFilter(watched, event);
}

// Does nothing without a current observer. The origin is mapped to the screen, while the width and
// height are the link's own, in Qt's logical pixels.
void CanvasTitleRow::noteResetFrame() {
    const QPoint origin = reset_->mapToGlobal(QPoint(0, 0));
    if (auto* observer = SessionObserver::current())
        observer->partPlaced(
            SessionObserver::Part::resetLink,
            ScreenBox{double(origin.x()), double(origin.y()), double(reset_->width()), double(reset_->height())});
}

} // namespace quib
