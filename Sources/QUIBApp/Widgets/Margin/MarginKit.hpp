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

// The entry-well look: 12 points in left and right, 6 above and below, on a
// rounded rectangle of chrome ground at 62 % edged by the border at 70 %.
class EntryWell : public QWidget {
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
// A vertical scrolling area with visible indicators, its content as wide as it is.
QScrollArea* scrolling(QWidget* content, QWidget* parent = nullptr);
// "A\tB" pairs in a row: the label in a box of fixed width, the value wrapping beside it.
QWidget* pairRow(std::string_view label, std::string_view value, int labelWidth, int gap, const Theme& theme,
                 bool selectable);

} // namespace quib::margin
