#include "QUIBApp/Widgets/GlassSurface.hpp"

#include <QPainter>
#include <QPainterPath>

#include "QUIBApp/Core/Snapshot.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"

namespace quib {

GlassSurface::Fill GlassSurface::fill(const Theme& theme, double opacity, bool snapshot) {
    if (snapshot) return {theme.glass, opacity, false};
    return {theme.chromeGround, screenTint, true};
}

GlassSurface::GlassSurface(const Theme& theme, double radius, double opacity, QWidget* parent)
    : QWidget(parent), theme_(&theme), radius_(radius), opacity_(opacity) {
    // The panel paints only its shape; outside the corners the window shows.
    setAttribute(Qt::WA_NoSystemBackground);
}

void GlassSurface::setTheme(const Theme& theme) {
    theme_ = &theme;
    update();
}

void GlassSurface::paintEvent(QPaintEvent*) {
    const Fill f = fill(*theme_, opacity_, Snapshot::isRenderingSnapshot);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect());
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(shape, radius_, radius_);
    p.fillPath(path, widgets::colour(f.colour, f.alpha));
    if (f.edge) {
        // A hairline just inside the shape, so the edge is not clipped.
        QPainterPath edge;
        edge.addRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), radius_ - 0.5, radius_ - 0.5);
        p.setPen(QPen(widgets::colour(theme_->border), 1));
        p.drawPath(edge);
    }
}

} // namespace quib
