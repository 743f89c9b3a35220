#pragma once

// The canvas's zoom control: a "+" and a "−" on a glass panel, pressed or dragged.

#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

// Two 30-point buttons, "+" above "−", with an 18 × 1 point divider between.
// A press and release on a button is one step; a drag of at least 2 points
// that began on the control zooms continuously by the vertical travel since
// it began (upwards zooms in) and steps nothing.
class ZoomControl : public QWidget {
public:
    struct Actions {
        std::function<void()> zoomIn;
        std::function<void()> zoomOut;
        // The drag's vertical travel since it began, in points, down positive.
        std::function<void(double)> dragged;
    };
    static constexpr int button = 30;
    static constexpr double dragStart = 2;
    static constexpr const char* inHelp = "Zoom in. Dragging this control zooms continuously.";
    static constexpr const char* outHelp = "Zoom out. Dragging this control zooms continuously.";

    ZoomControl(const Theme& theme, Actions actions, QWidget* parent = nullptr);
    void setTheme(const Theme& theme);
    QSize sizeHint() const override { return {button, 2 * button + 1}; }
    enum class Button { zoomIn, zoomOut };
    // The button under a point of the control, if any.
    static std::optional<Button> buttonAt(QPointF point);
    static const char* help(Button button) { return button == Button::zoomIn ? inHelp : outHelp; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const Theme* theme_;
    Actions actions_;
    std::optional<QPointF> pressedAt_;
    bool dragging_ = false;
};

} // namespace quib
