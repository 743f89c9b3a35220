#pragma once

// The rounded, translucent ground of a floating panel: the command capsule and the colouring chips.

#include <QPainter>
#include <QWidget>

#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

// A floating panel's ground, drawn behind its child widgets: a rounded
// rectangle, anti-aliased. On screen it is the theme's chrome ground at
// 0.52 with a hairline edge of the theme's border, whatever the opacity:
// there is no platform blur to put behind it, so what lies under the panel
// shows through the tint. While a screenshot is rendered it is the theme's
// glass colour at the panel's opacity and nothing else, so a screenshot
// never depends on what was behind the window.
class GlassSurface : public QWidget {
public:
    static constexpr double screenTint = 0.52;

    struct Fill {
        Colour colour;
        double alpha = 1;
        bool edge = false;
    };
    static Fill fill(const Theme& theme, double opacity, bool snapshot);
    // The ground in a shape of the given radius, for a panel that paints its own.
    static void paint(QPainter& painter, const QRectF& shape, const Theme& theme, double radius, double opacity);

    GlassSurface(const Theme& theme, double radius, double opacity, QWidget* parent = nullptr);

    void setTheme(const Theme& theme);
    double radius() const noexcept { return radius_; }
    double opacity() const noexcept { return opacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Theme* theme_;
    double radius_, opacity_;
};

} // namespace quib
