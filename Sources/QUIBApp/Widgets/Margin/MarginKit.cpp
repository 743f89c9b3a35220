/*
 * Builds the small widgets, layouts and painting helpers that margin views are put together from.
 * The recurring problem is wrapped text, whose height is known only once its width is.
 * ShrinkColumn and Scroller therefore compute their hints from the width they have, and call
 * updateGeometry when it changes so that the parent layout asks again. Both remember the last
 * width handled, so a change of height alone starts no further round.
 */
#include "QUIBApp/Widgets/Margin/MarginKit.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "QUIBApp/Widgets/WidgetKit.hpp"

namespace quib::margin {

using widgets::colour;
using widgets::qtext;

namespace {

// The height a widget's vertical box layout needs at the widget's width:
// the items that wrap at their height for it, the others at their least or
// natural height.
int columnHeight(const QWidget* column, bool least) {
    // Without a box layout the plain QWidget hints serve. They are named with their class because
    // ShrinkColumn's own hints call this function and would recurse.
    const auto* box = qobject_cast<const QBoxLayout*>(column->layout());
    if (!box) return least ? column->QWidget::minimumSizeHint().height() : column->QWidget::sizeHint().height();
    const QMargins margins = box->contentsMargins();
    const int width = std::max(1, column->width() - margins.left() - margins.right());
    int height = margins.top() + margins.bottom(), shown = 0;
    for (int k = 0; k < box->count(); ++k) {
        QLayoutItem* item = box->itemAt(k);
        // Empty items, such as hidden widgets, must not count towards the gaps either.
        if (item->isEmpty()) continue;
        height += item->hasHeightForWidth() ? item->heightForWidth(width)
                  : least                   ? item->minimumSize().height()
                                            : item->sizeHint().height();
        ++shown;
    }
    // Spacing falls between items, so n shown items have n - 1 gaps. With margins of 6 and 6,
    // items of 20, 30 and 40 and spacing 8, the sum is 12 + 90 + 16 = 118.
    return height + std::max(0, box->spacing()) * std::max(0, shown - 1);
}

} // namespace

QSize ShrinkColumn::sizeHint() const { return {QWidget::sizeHint().width(), columnHeight(this, false)}; }

QSize ShrinkColumn::minimumSizeHint() const {
    return {QWidget::minimumSizeHint().width(), columnHeight(this, true)};
}

// hasHeightForWidth is false for this class, so the hints read the width already set and a new
// width has to be announced. The first resize counts as new, since laidOutWidth_ starts at -1.
void ShrinkColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Wrapped items are as tall as the width makes them.
    if (width() != laidOutWidth_) {
        laidOutWidth_ = width();
        updateGeometry();
    }
}

// The theme is kept by reference and read at each paint, so it must outlive the well.
EntryWell::EntryWell(const Theme& theme, QWidget* parent) : ShrinkColumn(parent), theme_(theme) {
    setAttribute(Qt::WA_TranslucentBackground, false);
}

void paintWell(QPainter& p, const QRectF& box, const Theme& theme) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a point in on each side keeps the one-point edge inside the box and on pixel centres,
    // where it is sharp.
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, colour(theme.chromeGround, 0.62));
    p.setPen(QPen(colour(theme.border, 0.7), 1));
    p.drawPath(path);
}

void EntryWell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintWell(p, QRectF(rect()), theme_);
}

namespace {

// A column whose items sit at its top at their natural heights. A layout's
// own top alignment sizes it by its items' plain size hints, which for
// wrapped text are one line's: the wrapped items were squeezed and cut.
// This one takes the height its items need at its width.
class TopColumn : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;
    void setGeometry(const QRect& rect) override {
        // A rectangle taller than needed leaves the rest blank at the foot: 90 needed in 140
        // leaves 50. A shorter one is handed on whole.
        const int needed = hasHeightForWidth() ? heightForWidth(rect.width()) : sizeHint().height();
        QVBoxLayout::setGeometry(QRect(rect.topLeft(), QSize(rect.width(), std::min(rect.height(), needed))));
    }
};

} // namespace

QVBoxLayout* stack(QWidget* on, int spacing, QMargins margins, bool atTop) {
    // Constructing the layout on the widget installs it there, so the widget must not have a
    // layout yet.
    auto* column = atTop ? new TopColumn(on) : new QVBoxLayout(on);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return column;
}

QHBoxLayout* row(QWidget* on, int spacing) {
    auto* across = new QHBoxLayout(on);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(spacing);
    return across;
}

void retire(QWidget* old) {
    old->hide();
    // The parent no longer owns the widget from here on, so deleteLater has to free it, once
    // control is back in the event loop and handlers still running on it have returned.
    old->setParent(nullptr);
    old->deleteLater();
}

void openOrRun(const MarginCallbacks& calls, const std::vector<std::string>& residues,
               const std::optional<std::string>& statement) {
    // Residues win even when onOpen is unset: the statement is not tried then. An absent or empty
    // statement does nothing.
    if (!residues.empty()) {
        if (calls.onOpen) calls.onOpen(residues);
    } else if (statement && !statement->empty()) {
        if (calls.onStatement) calls.onStatement(*statement);
    }
}

QLabel* label(std::string_view text, double points, const Colour& ink, QFont::Weight weight, bool wraps,
              double opacity) {
    auto* out = new QLabel(qtext(text));
    out->setTextFormat(Qt::PlainText);
    QFont font = widgets::font(points, weight);
    out->setFont(font);
    out->setWordWrap(wraps);
    out->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    QPalette palette = out->palette();
    palette.setColor(QPalette::WindowText, colour(ink, opacity));
    out->setPalette(palette);
    // Inside a button a label would take the button's text role.
    out->setForegroundRole(QPalette::WindowText);
    if (wraps) {
        // Its height follows its width, so a layout gives it all its lines.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        out->setSizePolicy(policy);
    }
    return out;
}

// Takes ownership of content, which must not be null. No layout manages it: resizeEvent stretches
// it over the button, and the size hints are passed through from it.
PlainButton::PlainButton(QWidget* content, QWidget* parent) : QAbstractButton(parent), content_(content) {
    content_->setParent(this);
    // Clicks land on the button, wherever inside its content they fall.
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(content_->sizePolicy().hasHeightForWidth() || content_->hasHeightForWidth());
    setSizePolicy(policy);
}

QSize PlainButton::sizeHint() const { return content_->sizeHint(); }
QSize PlainButton::minimumSizeHint() const { return content_->minimumSizeHint(); }
bool PlainButton::hasHeightForWidth() const { return content_->hasHeightForWidth(); }
int PlainButton::heightForWidth(int width) const { return content_->heightForWidth(width); }

void PlainButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    content_->setGeometry(rect());
}

QString plainTip(std::string_view text) {
    // Only the text is escaped, not the frame, so its angle brackets show as characters while the
    // paragraph tag still works.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + qtext(text).toHtmlEscaped() + QStringLiteral("</p>");
}

Scroller::Scroller(const Theme& theme, QWidget* content, int least, QWidget* parent)
    : QScrollArea(parent), least_(least) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidget(content);
    // Only as tall as its content asks, so a column's spare height goes elsewhere.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    // setWidget turns the content's background fill on, so this has to come after it.
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    themeScrollBars(this, theme);
}

int Scroller::contentHeight() const {
    const QWidget* content = widget();
    if (!content) return 0;
    // Before the first layout the viewport may have no useful width, and the area's own stands in.
    const int width = std::max(1, viewport()->width() > 1 ? viewport()->width() : this->width());
    const int forWidth = content->hasHeightForWidth() ? content->heightForWidth(width) : -1;
    return forWidth > 0 ? forWidth : content->sizeHint().height();
}

QSize Scroller::sizeHint() const {
    const QSize base = QScrollArea::sizeHint();
    return {base.width(), contentHeight()};
}

QSize Scroller::minimumSizeHint() const {
    // The width of 0 lets the column be narrower than the content's hint. With least_ 60, content
    // of 34 asks for 34 and content of 400 for 60.
    return {0, std::min(contentHeight(), least_)};
}

bool Scroller::eventFilter(QObject* watched, QEvent* event) {
    // The content's height follows what it holds: the column lays out again.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

void Scroller::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Wrapped content is as tall as its width makes it.
    if (viewport()->width() != laidOutWidth_) {
        laidOutWidth_ = viewport()->width();
        updateGeometry();
    }
}

Scroller* scrolling(const Theme& theme, QWidget* content, int least, QWidget* parent) {
    return new Scroller(theme, content, least, parent);
}

void themeScrollBars(QAbstractScrollArea* area, const Theme& theme) {
    // The form with alpha keeps the opacity, which a colour's plain name drops.
    const QString handle = colour(theme.secondaryText, 0.45).name(QColor::HexArgb);
    const QString pressed = colour(theme.secondaryText, 0.7).name(QColor::HexArgb);
    const QString sheet = QStringLiteral(
                              "QScrollBar { background: transparent; border: none; margin: 0; }"
                              "QScrollBar:vertical { width: 8px; } QScrollBar:horizontal { height: 8px; }"
                              "QScrollBar::handle { background: %1; border-radius: 3px; margin: 1px; }"
                              "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }"
                              "QScrollBar::handle:vertical { min-height: 24px; }"
                              "QScrollBar::handle:horizontal { min-width: 24px; }"
                              "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                              "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
                              .arg(handle, pressed);
    // The sheet goes on the bars themselves, since one set on the area would cascade to the
    // content inside it.
    area->verticalScrollBar()->setStyleSheet(sheet);
    area->horizontalScrollBar()->setStyleSheet(sheet);
}

QWidget* pairRow(std::string_view name, std::string_view value, int labelWidth, int gap, const Theme& theme,
                 bool selectable) {
    auto* row = new QWidget;
    auto* across = new QHBoxLayout(row);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(gap);
    QLabel* key = label(name, 11, theme.secondaryText);
    // The name does not wrap, so one wider than this is cut off. Rows given the same width have
    // their values lined up.
    key->setFixedWidth(labelWidth);
    across->addWidget(key, 0, Qt::AlignTop);
    QLabel* shown = label(value, 11, theme.text, QFont::Normal, true);
    if (selectable) shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    across->addWidget(shown, 1, Qt::AlignTop);
    return row;
}

} // namespace quib::margin
