/*
 * Builds a tabbed panel whose selection and expanded state live with the host and are reached
 * through bindings. A click writes a binding and then calls refresh, which reads both bindings
 * back and restyles the title, the expand button and the tab strip from them. The host's content
 * factory runs only when the selected tab differs from the one last shown, so other refreshes
 * leave the content widget in place. Icons are painted on demand by featureIcon from line
 * drawings. A separate label states what a tab needs.
 */
#include "QUIBApp/Widgets/Margin/FeaturePanel.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "QUIBApp/Widgets/Margin/MarginKit.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"

namespace quib {

using widgets::colour;
using widgets::qtext;

namespace {

// Line drawings on a 24-point square, one per symbol the panel uses.
void drawSymbol(QPainter& p, std::string_view symbol) {
    // The caller sets the pen and an empty brush, so the shapes come out as outlines in its
    // colour.
    if (symbol == "bubble.left.and.text.bubble.right") {
        p.drawRoundedRect(QRectF(2, 4, 13, 9), 3, 3);
        p.drawRoundedRect(QRectF(9, 11, 13, 9), 3, 3);
        p.drawLine(QLineF(12, 14.5, 19, 14.5));
        p.drawLine(QLineF(12, 17, 17, 17));
    } else if (symbol == "chart.dots.scatter") {
        p.drawLine(QLineF(3, 3, 3, 21));
        p.drawLine(QLineF(3, 21, 21, 21));
        for (auto [x, y] : {std::pair{7.0, 15.0}, {11.0, 9.0}, {15.0, 13.0}, {18.0, 6.0}, {9.0, 17.0}})
            p.drawEllipse(QPointF(x, y), 1.3, 1.3);
    } else if (symbol == "square.grid.3x3") {
        p.drawRect(QRectF(3, 3, 18, 18));
        for (double at : {9.0, 15.0}) {
            p.drawLine(QLineF(at, 3, at, 21));
            p.drawLine(QLineF(3, at, 21, at));
        }
    } else if (symbol == "doc.text") {
        QPainterPath page;
        page.moveTo(5, 2);
        page.lineTo(14, 2);
        page.lineTo(19, 7);
        page.lineTo(19, 22);
        page.lineTo(5, 22);
        page.closeSubpath();
        p.drawPath(page);
        for (double y : {10.0, 14.0, 18.0}) p.drawLine(QLineF(8, y, 16, y));
    } else if (symbol == "atom") {
        p.drawEllipse(QPointF(12, 12), 1.6, 1.6);
        for (int k = 0; k < 3; ++k) {
            // Saving and restoring keeps the turns from adding up: the ellipses lie at 0, 60 and
            // 120 degrees about the centre (12, 12).
            p.save();
            p.translate(12, 12);
            p.rotate(60.0 * k);
            p.drawEllipse(QPointF(0, 0), 10, 4);
            p.restore();
        }
    } else if (symbol == "point.3.connected.trianglepath.dotted") {
        const QPointF a(5, 18), b(12, 5), c(19, 18);
        p.drawEllipse(a, 2, 2);
        p.drawEllipse(b, 2, 2);
        p.drawEllipse(c, 2, 2);
        // The pen turns dotted only after the three circles, which therefore keep solid outlines.
        QPen dotted = p.pen();
        dotted.setStyle(Qt::DotLine);
        p.setPen(dotted);
        p.drawLine(a, b);
        p.drawLine(b, c);
        p.drawLine(c, a);
    } else if (symbol == "arrow.up.left.and.arrow.down.right" || symbol == "arrow.down.right.and.arrow.up.left") {
        // Outward arrows expand, inward ones shrink.
        const bool outward = symbol == "arrow.up.left.and.arrow.down.right";
        p.drawLine(QLineF(4, 4, 10, 10));
        p.drawLine(QLineF(14, 14, 20, 20));
        const QPointF tipA = outward ? QPointF(4, 4) : QPointF(10, 10);
        const QPointF tipB = outward ? QPointF(20, 20) : QPointF(14, 14);
        // The sign turns the barbs back along the shaft. Outward, the tip at (4, 4) gets barbs to
        // (9, 4) and (4, 9); inward, the tip at (10, 10) gets them to (5, 10) and (10, 5).
        const double s = outward ? 1 : -1;
        p.drawLine(tipA, tipA + QPointF(5 * s, 0));
        p.drawLine(tipA, tipA + QPointF(0, 5 * s));
        p.drawLine(tipB, tipB - QPointF(5 * s, 0));
        p.drawLine(tipB, tipB - QPointF(0, 5 * s));
    } else {
        p.drawEllipse(QPointF(12, 12), 3, 3);
    }
}

} // namespace

// The 48-pixel pixmap at a ratio of 2 measures 24 by 24 in painter units, the square drawSymbol
// draws in, with two pixels to each unit.
QIcon featureIcon(std::string_view symbol, const QColor& ink) {
    QPixmap pixmap(48, 48);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    drawSymbol(p, symbol);
    p.end();
    return QIcon(pixmap);
}

// Both bindings need a working get and set, since the constructor already reads them through
// refresh and clicks write them without a check; content may be empty. The theme is held by
// reference and must outlive the panel.
FeaturePanel::FeaturePanel(const Theme& theme, Binding<FeatureTab> tab, Binding<bool> expanded,
                           std::function<QWidget*(FeatureTab)> content, QWidget* parent)
    : margin::ShrinkColumn(parent), theme_(theme), tab_(std::move(tab)), expanded_(std::move(expanded)),
      content_(std::move(content)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    title_ = new QLabel(this);
    title_->setFont(widgets::font(11, QFont::DemiBold));
    expand_ = new QToolButton(this);
    expand_->setAutoRaise(true);
    expand_->setIconSize(QSize(12, 12));
    head->addWidget(title_);
    head->addStretch(1);
    head->addWidget(expand_);
    column->addLayout(head);
    connect(expand_, &QToolButton::clicked, this, [this] {
        // The value is read back through get in refresh, so the host's set must have taken effect
        // by the time it returns.
        expanded_.set(!expanded_.get());
        refresh();
    });

    auto* strip = new QHBoxLayout;
    strip->setSpacing(2);
    // Buttons are added in allCases order, and refresh pairs tabs_[k] with allCases()[k] by
    // position.
    for (const FeatureTab each : FeatureTab::allCases()) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setIconSize(QSize(14, 14));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setToolTip(qtext(each.label()));
        button->setAccessibleName(qtext(each.label()));
        strip->addWidget(button, 1);
        tabs_.push_back(button);
        connect(button, &QToolButton::clicked, this, [this, each] {
            tab_.set(each);
            refresh();
        });
    }
    column->addLayout(strip);

    contentHolder_ = new QWidget(this);
    auto* holder = new QVBoxLayout(contentHolder_);
    holder->setContentsMargins(12, 0, 12, 0);
    column->addWidget(contentHolder_, 1);
    // Runs last because it touches the title, both kinds of button and the content holder.
    refresh();
}

void FeaturePanel::refresh() {
    const FeatureTab selected = tab_.get();
    const bool isExpanded = expanded_.get();
    title_->setText(qtext(selected.title()));
    QPalette titleInk = title_->palette();
    titleInk.setColor(QPalette::WindowText, colour(theme_.accent));
    title_->setPalette(titleInk);

    expand_->setIcon(
        featureIcon(isExpanded ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right",
                    colour(theme_.secondaryText)));
    expand_->setToolTip(isExpanded ? QStringLiteral("shrink this panel")
                                   : QStringLiteral("give this panel the column"));

    // HexArgb keeps the 0.18 opacity in the colour's name; the default name format drops alpha and
    // would give a solid fill.
    const QString accentFill = colour(theme_.accent, 0.18).name(QColor::HexArgb);
    for (std::size_t k = 0; k < tabs_.size(); ++k) {
        const FeatureTab each = FeatureTab::allCases()[k];
        const bool on = each == selected;
        tabs_[k]->setIcon(featureIcon(each.symbol(), colour(on ? theme_.accent : theme_.secondaryText)));
        tabs_[k]->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 5px; padding: 4px 0; "
                                               "background: %1; }")
                                    .arg(on ? accentFill : QStringLiteral("transparent")));
    }

    // Pressing the selected tab again sets the same value and keeps what is shown.
    if (!shownTab_ || *shownTab_ != selected) {
        // Out of the column at once; the old tab may hold the button whose click brought us here.
        if (shown_) margin::retire(shown_);
        // A missing factory or a null result leaves the panel without content. The tab is still
        // recorded below, so the factory is not asked again until another tab is selected.
        shown_ = content_ ? content_(selected) : nullptr;
        if (shown_) {
            shown_->setParent(contentHolder_);
            contentHolder_->layout()->addWidget(shown_);
        }
        shownTab_ = selected;
    }
}

QString FeatureEmpty::sentence(FeatureTab tab) { return QStringLiteral("needs ") + qtext(tab.requirement()); }

FeatureEmpty::FeatureEmpty(const Theme& theme, FeatureTab tab, QWidget* parent) : QLabel(sentence(tab), parent) {
    setFont(widgets::font(11));
    setWordWrap(true);
    // AlignLeading puts the text at the left in a left-to-right layout and at the right in a
    // right-to-left one.
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    setContentsMargins(0, 2, 0, 0);
    QPalette ink = palette();
    ink.setColor(QPalette::WindowText, colour(theme.secondaryText));
    setPalette(ink);
}

} // namespace quib
