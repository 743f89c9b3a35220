#include "QUIBApp/Widgets/Margin/MarginKit.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "QUIBApp/Widgets/WidgetKit.hpp"

namespace quib::margin {

using widgets::colour;
using widgets::qtext;

EntryWell::EntryWell(const Theme& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
    setAttribute(Qt::WA_TranslucentBackground, false);
}

void paintWell(QPainter& p, const QRectF& box, const Theme& theme) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, colour(theme.chromeGround, 0.62));
    p.setPen(QPen(colour(theme.border, 0.7), 1));
    p.drawPath(path);
}

void EntryWell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintWell(p, QRectF(rect()), theme_);
}

QVBoxLayout* stack(QWidget* on, int spacing, QMargins margins, bool atTop) {
    auto* column = new QVBoxLayout(on);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    if (atTop) column->setAlignment(Qt::AlignTop);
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
    old->setParent(nullptr);
    old->deleteLater();
}

void openOrRun(const MarginCallbacks& calls, const std::vector<std::string>& residues,
               const std::optional<std::string>& statement) {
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
    if (wraps) out->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return out;
}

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
    return QStringLiteral("<p style='white-space:pre-wrap'>") + qtext(text).toHtmlEscaped() + QStringLiteral("</p>");
}

QScrollArea* scrolling(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return area;
}

QWidget* pairRow(std::string_view name, std::string_view value, int labelWidth, int gap, const Theme& theme,
                 bool selectable) {
    auto* row = new QWidget;
    auto* across = new QHBoxLayout(row);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(gap);
    QLabel* key = label(name, 11, theme.secondaryText);
    key->setFixedWidth(labelWidth);
    across->addWidget(key, 0, Qt::AlignTop);
    QLabel* shown = label(value, 11, theme.text, QFont::Normal, true);
    if (selectable) shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    across->addWidget(shown, 1, Qt::AlignTop);
    return row;
}

} // namespace quib::margin
