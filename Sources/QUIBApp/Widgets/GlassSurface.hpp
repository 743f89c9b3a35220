#pragma once

// The rounded, translucent ground of a floating panel: the command capsule and the colouring chips.

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <optional>

#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

// A floating panel's ground, drawn behind its child widgets: a rounded
// rectangle, anti-aliased. On screen it is frosted glass: what lies behind
// the panel, blurred past reading, under the theme's chrome ground at 0.52,
// with a hairline edge of the theme's border, whatever the opacity. The
// platform has no glass material, so the canvas lends its picture, blurred
// (`backdrop`); with nothing lent, the window's ground shows through the
// tint. Like the platform material it stands for, the glass keeps its ground
// in its appearance whatever lies behind: a picture brighter than the theme's
// chip colour would come through in a dark appearance (darker, in a light
// one) is first tinted toward the chrome ground until it does not, so the
// panel's text reads over a white or a black figure. While a screenshot is
// rendered it is the theme's glass colour at the panel's opacity and nothing
// else, so a screenshot never depends on what was behind the window.
class GlassSurface : public QWidget {
public:
    static constexpr double screenTint = 0.52;

    struct Fill {
        Colour colour;
        double alpha = 1;
        bool edge = false;
    };
    static Fill fill(const Theme& theme, double opacity, bool snapshot);
    // The ground in a shape of the given radius, in the panel's coordinates,
    // for a panel that paints its own.
    static void paint(QPainter& painter, const QWidget& panel, const QRectF& shape, const Theme& theme, double radius,
                      double opacity);

    // What lies behind a shape of a panel: a blurred picture and the part of
    // it under the shape, or nothing where no picture lies behind it.
    struct Behind {
        QImage picture;
        QRectF source;
    };
    using Backdrop = std::function<std::optional<Behind>(const QWidget& panel, const QRectF& shape)>;
    // Lent by the canvas while it exists; empty otherwise.
    static Backdrop& backdrop();
    // A picture blurred so that no detail of a few points reads through:
    // shrunk by `shrink`, box-blurred three times, to be drawn back smoothly.
    static QImage frosted(const QImage& picture);
    // How much of the chrome ground goes over the frosted picture's part
    // `source` so that, under the screen tint, none of it passes the theme's
    // chip colour away from the chrome ground; 0 when none would.
    static double materialTint(const QImage& picture, const QRectF& source, const Theme& theme);
    static constexpr int shrink = 8;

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
