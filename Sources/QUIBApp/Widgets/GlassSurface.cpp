#include "QUIBApp/Widgets/GlassSurface.hpp"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <vector>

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

GlassSurface::Backdrop& GlassSurface::backdrop() {
    static Backdrop lent;
    return lent;
}

namespace {

// One pass of a box blur of the given radius along rows (or columns), edges clamped.
void boxPass(std::vector<float>& values, int width, int height, int radius, bool alongRows) {
    const int length = alongRows ? width : height, lines = alongRows ? height : width;
    const auto at = [&](int line, int k) -> std::size_t {
        return alongRows ? std::size_t(line) * std::size_t(width) + std::size_t(k)
                         : std::size_t(k) * std::size_t(width) + std::size_t(line);
    };
    std::vector<float> row(std::size_t(length) * 3);
    for (int line = 0; line < lines; ++line) {
        for (int k = 0; k < length; ++k)
            for (int c = 0; c < 3; ++c) row[std::size_t(k) * 3 + std::size_t(c)] = values[at(line, k) * 3 + std::size_t(c)];
        for (int k = 0; k < length; ++k)
            for (int c = 0; c < 3; ++c) {
                float sum = 0;
                for (int d = -radius; d <= radius; ++d)
                    sum += row[std::size_t(std::clamp(k + d, 0, length - 1)) * 3 + std::size_t(c)];
                values[at(line, k) * 3 + std::size_t(c)] = sum / float(2 * radius + 1);
            }
    }
}

} // namespace

QImage GlassSurface::frosted(const QImage& picture) {
    if (picture.isNull()) return {};
    const int width = std::max(1, picture.width() / shrink), height = std::max(1, picture.height() / shrink);
    const QImage small =
        picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    std::vector<float> values(std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(small.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
            values[i] = float(qRed(line[x]));
            values[i + 1] = float(qGreen(line[x]));
            values[i + 2] = float(qBlue(line[x]));
        }
    }
    // Three box passes each way come close to a Gaussian of about 16 pixels at full size.
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(values, width, height, 2, true);
        boxPass(values, width, height, 2, false);
    }
    QImage out(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
            line[x] = qRgb(int(values[i] + 0.5f), int(values[i + 1] + 0.5f), int(values[i + 2] + 0.5f));
        }
    }
    return out;
}

double GlassSurface::materialTint(const QImage& picture, const QRectF& source, const Theme& theme) {
    // Values in the encoded space QPainter blends in, 0 to 255.
    const auto value = [](double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
    const double chrome = 255 * value(theme.chromeGround.r, theme.chromeGround.g, theme.chromeGround.b);
    const double limit = 255 * value(theme.chip.r, theme.chip.g, theme.chip.b);
    // The picture's value that the screen tint brings just to the limit.
    const double allowed = (limit - screenTint * chrome) / (1 - screenTint);
    const bool dark = limit > chrome;
    const QRect area = source.toAlignedRect().intersected(picture.rect());
    if (area.isEmpty()) return 0;
    double extreme = dark ? 0 : 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb px = picture.pixel(x, y);
            const double v = value(qRed(px), qGreen(px), qBlue(px));
            extreme = dark ? std::max(extreme, v) : std::min(extreme, v);
        }
    const bool passes = dark ? extreme > allowed : extreme < allowed;
    if (!passes || extreme == chrome) return 0;
    return std::clamp((extreme - allowed) / (extreme - chrome), 0.0, 1.0);
}

void GlassSurface::paint(QPainter& p, const QWidget& panel, const QRectF& shape, const Theme& theme, double radius,
                         double opacity) {
    const bool snapshot = Snapshot::isRenderingSnapshot;
    const Fill f = fill(theme, opacity, snapshot);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(shape, radius, radius);
    if (!snapshot && backdrop())
        if (const std::optional<Behind> behind = backdrop()(panel, shape)) {
            p.save();
            p.setClipPath(path, Qt::IntersectClip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(shape, behind->picture, behind->source);
            if (const double tint = materialTint(behind->picture, behind->source, theme); tint > 0)
                p.fillPath(path, widgets::colour(theme.chromeGround, tint));
            p.restore();
        }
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
    paint(p, *this, QRectF(rect()), *theme_, radius_, opacity_);
}

} // namespace quib
