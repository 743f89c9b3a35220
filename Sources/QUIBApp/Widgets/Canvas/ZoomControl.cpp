/*
 * Paints two stacked buttons on a glass panel and tells a click from a drag. A press stores its
 * point; moves past dragStart turn it into a drag that reports vertical travel, and a release that
 * was no drag runs a zoom step. buttonAt is the one hit test, shared by tooltips and clicks, and
 * paintEvent draws to the same measures.
 */
#include "QUIBApp/Widgets/Canvas/ZoomControl.hpp"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

#include "QUIBApp/Widgets/GlassSurface.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"

namespace quib {

using widgets::colour;

ZoomControl::ZoomControl(const Theme& theme, Actions actions, QWidget* parent)
    : QWidget(parent), theme_(&theme), actions_(std::move(actions)) {
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Zoom"));
    setCursor(Qt::PointingHandCursor);
}

void ZoomControl::setTheme(const Theme& theme) {
    theme_ = &theme;
    update();
}

// With button at 30, y from 0 up to 30 is "+", from 31 up to 61 is "−", and the divider's point
// between them belongs to neither. The far edges are excluded, so x = 30 is outside.
std::optional<ZoomControl::Button> ZoomControl::buttonAt(QPointF point) {
    if (point.x() < 0 || point.x() >= button || point.y() < 0) return std::nullopt;
    if (point.y() < button) return Button::zoomIn;
    if (point.y() >= button + 1 && point.y() < 2 * button + 1) return Button::zoomOut;
    return std::nullopt;
}

bool ZoomControl::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto under = buttonAt(help->pos()))
            QToolTip::showText(help->globalPos(), QString::fromUtf8(ZoomControl::help(*under)), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void ZoomControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    GlassSurface::paint(p, *this, QRectF(rect()), *theme_, 8, 1);
    p.fillRect(QRectF((button - 18) / 2.0, button, 18, 1), colour(theme_->border, 0.6));
    p.setPen(colour(theme_->text));
    p.setFont(widgets::font(16, QFont::Medium));
    p.drawText(QRect(0, 0, button, button), Qt::AlignCenter, QStringLiteral("+"));
    p.drawText(QRect(0, button + 1, button, button), Qt::AlignCenter, QString(QChar(0x2212)));
}

void ZoomControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressedAt_ = event->position();
    dragging_ = false;
}

void ZoomControl::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_) return QWidget::mouseMoveEvent(event);
    const QPointF moved = event->position() - *pressedAt_;
    // Travel in any direction counts towards the threshold: (1, 1) is about 1.41 and still a
    // click, (0, -2) starts a drag. Once begun it stays a drag, even back at the starting point.
    if (!dragging_ && std::hypot(moved.x(), moved.y()) < dragStart) return;
    dragging_ = true;
    if (actions_.dragged) actions_.dragged(moved.y());
}

void ZoomControl::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressedAt_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const QPointF from = *pressedAt_;
    // Cleared before any action runs, so the press is over whichever way the release ends.
    pressedAt_.reset();
    if (dragging_) return;
    // A button takes the click when the press and the release both fall on it.
    const auto pressed = buttonAt(from), released = buttonAt(event->position());
    if (!pressed || pressed != released) return;
    const std::function<void()>& action = *pressed == Button::zoomIn ? actions_.zoomIn : actions_.zoomOut;
    if (action) action();
}

} // namespace quib
