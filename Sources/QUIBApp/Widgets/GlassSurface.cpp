#include "QUIBApp/Widgets/GlassSurface.hpp"

#include <QPainter>
#include <QPainterPath>

#include "QUIBApp/Session/Snapshot.hpp"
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

void GlassSurface::paint(QPainter& p, const QRectF& shape, const Theme& theme, double radius, double opacity) {
    const Fill f = fill(theme, opacity, Snapshot::isRenderingSnapshot);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(shape, radius, radius);
    p.fillPath(path, widgets::colour(f.colour, f.alpha));
    if (f.edge) {
        // A hairline just inside the shape, so the edge is not clipped.
        QPainterPath edge;
        edge.addRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        p.setPen(QPen(widgets::colour(theme.border), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(edge);
    }
    p.restore();
}

void GlassSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), *theme_, radius_, opacity_);
}

} // namespace quib
