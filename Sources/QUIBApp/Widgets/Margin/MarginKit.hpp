#pragma once

// Pieces every margin view is made of: the entry well, plain text labels, plain buttons, wrapping rows.

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMargins>
#include <QPainter>
#include <QVBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBApp/Window/MarginInputs.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib::margin {

// A column whose items may wrap their text, yet which may itself be
// squeezed: a Qt box layout holding a wrapping item takes the height it
// needs at its width as its least, and passes that up as the least of the
// whole column, scroll areas and all. This column asks, at its width, for
// its wrapping items' heights and its other items' least (or natural)
// heights, and wraps nothing itself, so the scroll areas in it give way
// while its wrapped text keeps its whole height.
class ShrinkColumn : public QWidget {
public:
    using QWidget::QWidget;
    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int laidOutWidth_ = -1;
};

// The entry-well look: 12 points in left and right, 6 above and below, on a
// rounded rectangle of chrome ground at 62 % edged by the border at 70 %.
class EntryWell : public ShrinkColumn {
public:
    EntryWell(const Theme& theme, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Theme& theme_;
};

// The well's ground, for views that paint their own content over it.
void paintWell(QPainter& p, const QRectF& box, const Theme& theme);
// A column with the given spacing and inner margins, its items at the top
// unless it is to share out its height.
QVBoxLayout* stack(QWidget* on, int spacing, QMargins margins = {}, bool atTop = true);
// A row without inner margins, its items the given spacing apart.
QHBoxLayout* row(QWidget* on, int spacing);
// Out of the tree at once, deleted once the event that may come from it is over.
void retire(QWidget* old);
// A click on a chip or row: its residues open, else its statement runs.
void openOrRun(const MarginCallbacks& calls, const std::vector<std::string>& residues,
               const std::optional<std::string>& statement);
// A label of plain text (never rich text) in the interface font.
QLabel* label(std::string_view text, double points, const Colour& ink, QFont::Weight weight = QFont::Normal,
              bool wraps = false, double opacity = 1.0);
// A button that draws only its content widget, the whole of it taking the
// click; disabled ones keep their look and ignore clicks.
class PlainButton : public QAbstractButton {
public:
    explicit PlainButton(QWidget* content, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override {}
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
};
// A tooltip that shows the text as it stands: tooltips guess at rich text,
// so the text is escaped inside a rich-text frame that keeps its spaces.
QString plainTip(std::string_view text);
// A vertical scrolling area with visible indicators, its content as wide as
// it is. It asks for its content's whole height at its width, and gives way
// down to `least` points of it (all of it when shorter) when the column is
// short, so a few lines always show whole.
class Scroller : public QScrollArea {
public:
    Scroller(const Theme& theme, QWidget* content, int least, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The content's height at the width it is shown in.
    int contentHeight() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int least_;
    int laidOutWidth_ = -1;
};
Scroller* scrolling(const Theme& theme, QWidget* content, int least = 60, QWidget* parent = nullptr);
// Thin scroll bars in the theme's colours: a clear track and a handle in the
// secondary text colour, over nothing but the content's edge.
void themeScrollBars(QAbstractScrollArea* area, const Theme& theme);
// "A\tB" pairs in a row: the label in a box of fixed width, the value wrapping beside it.
QWidget* pairRow(std::string_view label, std::string_view value, int labelWidth, int gap, const Theme& theme,
                 bool selectable);

} // namespace quib::margin
