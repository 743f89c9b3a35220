/*
 * Draws a sun and a moon button side by side and turns a click on either into a written appearance
 * preference. The click handlers only write to the requests object; neither changes the drawing.
 * What is lit changes when setTheme is called, which hands the theme to both halves, marks one of
 * them as current and repaints. The switch and its halves keep pointers to the theme and the
 * handlers keep a reference to the requests, so both objects must outlive their use here.
 */
#include "QUIBApp/Widgets/Margin/AppearanceSwitch.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <numbers>

#include "QUIBApp/Widgets/Start/DoorControls.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"

namespace quib {

using widgets::colour;

namespace {

// One half: its symbol drawn in a 28 × 24 frame, on a chip capsule when current.
class SwitchHalf : public QPushButton {
public:
    SwitchHalf(bool sun, QWidget* parent) : QPushButton(parent), sun_(sun) {
        setFlat(true);
        setFixedSize(28, 24);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(sun ? QStringLiteral("Light appearance") : QStringLiteral("Dark appearance"));
    }
    // Null until AppearanceSwitch::setTheme fills it in; paintEvent draws nothing before that.
    const Theme* theme = nullptr;
    bool current = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!theme) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(rect());
        if (current) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour(theme->chip));
            p.drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);
        }
        const QColor ink = colour(current ? theme->text : theme->secondaryText);
        const QPointF centre = frame.center();
        // Medium weight at 12 points: strokes of about 1.4 points.
        p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap));
        if (sun_) {
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(centre, 2.8, 2.8);
            for (int k = 0; k < 8; ++k) {
                const double angle = k * std::numbers::pi / 4;
                const QPointF direction(std::cos(angle), std::sin(angle));
                p.drawLine(centre + direction * 4.6, centre + direction * 6.2);
            }
        } else {
            // The crescent is a disc of radius 5.2 less a circle of radius 4.4 set about 3.6 up
            // and to the right. The bite passes the disc's upper right edge and stops about 0.8
            // beyond the centre on the other side, which leaves roughly 4.4 at the thickest point,
            // lower left.
            QPainterPath disc;
            disc.addEllipse(centre, 5.2, 5.2);
            QPainterPath bite;
            bite.addEllipse(centre + QPointF(2.8, -2.2), 4.4, 4.4);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawPath(disc.subtracted(bite));
        }
    }

private:
    bool sun_;
};

} // namespace

AppearanceSwitch::AppearanceSwitch(const Theme& theme, FileRequests& requests, QWidget* parent)
    : QWidget(parent), theme_(&theme) {
    setObjectName(QStringLiteral("appearanceSwitch"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sun_ = new SwitchHalf(true, this);
    moon_ = new SwitchHalf(false, this);
    row->addWidget(sun_, 0, Qt::AlignVCenter);
    row->addWidget(moon_, 0, Qt::AlignVCenter);
    setFixedSize(56, 24);
    connect(sun_, &QPushButton::clicked, this, [&requests] { requests.appearance = Theme::Appearance::light; });
    connect(moon_, &QPushButton::clicked, this, [&requests] { requests.appearance = Theme::Appearance::dark; });
    // Must follow the creation of both halves, since setTheme dereferences them.
    setTheme(theme);
}

QString AppearanceSwitch::tooltip(Theme::Appearance appearance) {
    return appearance == Theme::Appearance::dark ? QStringLiteral("Dark. Click the sun for light.")
                                                 : QStringLiteral("Light. Click the moon for dark.");
}

void AppearanceSwitch::setTheme(const Theme& theme) {
    theme_ = &theme;
    const bool dark = theme.appearance == Theme::Appearance::dark;
    for (auto* half : {static_cast<SwitchHalf*>(sun_), static_cast<SwitchHalf*>(moon_)}) {
        half->theme = &theme;
        // For the sun, half == moon_ is false, so it is current when dark is false; for the moon
        // it is true, so it is current when dark is true. Exactly one half is lit.
        half->current = (half == moon_) == dark;
        half->update();
    }
    setToolTip(tooltip(theme.appearance));
    update();
}

QPushButton* AppearanceSwitch::currentHalf() const {
    return theme_->appearance == Theme::Appearance::dark ? moon_ : sun_;
}

void AppearanceSwitch::paintEvent(QPaintEvent*) { paintEdged(this, theme_->chromeGround, theme_->border, -1); }

} // namespace quib
