/*
 * Builds the whole help page once, in the constructor, from the texts in `HelpContent`: a fixed
 * strip with the close link on top and a scrolling column of sections below. Small helpers make
 * the labels, links and layouts, and the constructor puts them together. Clicks leave through the
 * two callbacks and change nothing on the page. Label and link colours are taken from the theme at
 * construction, while the ground is read from it at each paint.
 */
#include "QUIBApp/Widgets/Panels/HelpPage.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBStyle/Script/HelpContent.hpp"

namespace quib {

using widgets::plainLabel;
using widgets::qtext;

namespace {

// Capitals are made here, so callers may pass either case. The spacing is set on a copy of the
// label's font, which must be put back to take effect.
QLabel* eyebrow(const QString& text, const Theme& theme, QWidget* parent) {
    QLabel* label = plainLabel(text.toUpper(), 11, QFont::DemiBold, theme.secondaryText, parent);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    label->setFont(font);
    return label;
}

// Text wraps at the width it gets, but never grows wider than 720 pixels, which keeps lines
// readable in a wide window.
QLabel* body(std::string_view text, const Theme& theme, QWidget* parent) {
    QLabel* label = plainLabel(qtext(text), 13, QFont::Normal, theme.secondaryText, parent);
    label->setWordWrap(true);
    label->setMaximumWidth(720);
    return label;
}

QPushButton* plainLink(const QString& text, const Colour& ink, QWidget* parent) {
    auto* link = new QPushButton(text, parent);
    link->setFlat(true);
    link->setFont(widgets::font(13, QFont::Normal, true));
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; "
                                       "text-align: left; }"));
    widgets::ink(link, ink);
    return link;
}

// The layout comes back without a parent, so the caller must add it to another layout, which then
// owns it.
QVBoxLayout* column(int spacing) {
    auto* layout = new QVBoxLayout;
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    // No alignment of the layout itself: it would give wrapped text its
    // preferred height rather than its height at the width it gets.
    return layout;
}

// The labels belong to `parent` at once, but the layout belongs to nobody until the caller adds
// it. `parent` should be the widget whose layout receives the section.
QVBoxLayout* textSection(const QString& top, const QString& title, std::string_view text, const Theme& theme,
                         QWidget* parent) {
    QVBoxLayout* section = column(8);
    section->addWidget(eyebrow(top, theme, parent));
    section->addWidget(plainLabel(title, 16, QFont::DemiBold, theme.text, parent));
    section->addWidget(body(text, theme, parent));
    return section;
}

} // namespace

// Both callbacks are copied into the button handlers and may be empty, in which case a click does
// nothing. The theme is kept by reference for `paintEvent()`, so it must outlive the page.
HelpPage::HelpPage(const Theme& theme, std::function<void(const std::string&)> onStatement,
                   std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), theme_(theme) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(32, 24, 32, 24);
    strip->setSpacing(24);
    strip->addWidget(plainLabel(QStringLiteral("QUIB"), 19, QFont::DemiBold, theme.text, this), 0, Qt::AlignBaseline);
    strip->addWidget(plainLabel(QStringLiteral("Every sentence the viewer understands"), 13, QFont::Normal,
                                theme.secondaryText, this),
                     0, Qt::AlignBaseline);
    // The expanding spacer takes the spare width and pushes the close link to the right edge.
    strip->addSpacerItem(new QSpacerItem(16, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    close_ = plainLink(QStringLiteral("close"), theme.accent, this);
    close_->setToolTip(QStringLiteral("Back to the figure"));
    connect(close_, &QPushButton::clicked, this, [onClose] {
        if (onClose) onClose();
    });
    strip->addWidget(close_, 0, Qt::AlignBaseline);
    page->addLayout(strip);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, widgets::colour(theme.border));
    divider->setPalette(line);
    page->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is what makes the long texts wrap instead of
    // running off to the side.
    scroll->setWidgetResizable(true);
    // A bar that is always there keeps the wrapping width independent of the content's height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(32, 24, 32, 24);
    sections->setSpacing(24);
    sections->addLayout(textSection(QStringLiteral("start here"), QStringLiteral("The script is the figure"),
                                    HelpContent::introduction, theme, content));

    // The heading's count and the rows come from this one list, so they cannot disagree: 30
    // entries read "All 30 verbs".
    const std::vector<HelpContent::Row> rows = HelpContent::grammar();
    QVBoxLayout* grammar = column(8);
    grammar->addWidget(eyebrow(QStringLiteral("THE GRAMMAR"), theme, content));
    grammar->addWidget(plainLabel(qtext("All " + numbers::integer(std::int64_t(rows.size())) + " verbs"), 16,
                                  QFont::DemiBold, theme.text, content));
    grammar->addWidget(plainLabel(QStringLiteral("Click an example to put it in the script."), 13, QFont::Normal,
                                  theme.secondaryText, content));
    QVBoxLayout* verbs = column(0);
    verbs->setContentsMargins(0, 8, 0, 0);
    for (const HelpContent::Row& row : rows) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(16);
        QLabel* verb = plainLabel(qtext(row.verb), 13, QFont::DemiBold, theme.text, content, true);
        // One fixed width for the verbs lines the examples up in a column.
        verb->setFixedWidth(112);
        line->addWidget(verb, 0, Qt::AlignBaseline);
        // A verb without an example gets a plain note and no entry in `examples_`, so an index
        // there need not match an index in `rows`.
        if (row.example) {
            QPushButton* example = plainLink(qtext(*row.example), theme.accent, content);
            // The sentence is copied into the handler because `rows` is gone once the constructor
            // returns.
            connect(example, &QPushButton::clicked, this, [onStatement, sentence = *row.example] {
                if (onStatement) onStatement(sentence);
            });
            examples_.push_back(example);
            line->addWidget(example, 0, Qt::AlignBaseline);
        } else {
            line->addWidget(
                plainLabel(QStringLiteral("no example yet"), 13, QFont::Normal, theme.secondaryText, content), 0,
                Qt::AlignBaseline);
        }
        line->addStretch(1);
        verbs->addLayout(line);
    }
    grammar->addLayout(verbs);
    sections->addLayout(grammar);

    sections->addLayout(textSection(QStringLiteral("a molecule you type"), QStringLiteral("SMILES, read on this Mac"),
                                    HelpContent::molecules, theme, content));
    sections->addLayout(textSection(QStringLiteral("the chat tab"), QStringLiteral("Asking, as opposed to telling"),
                                    HelpContent::chat, theme, content));
    QVBoxLayout* panels = column(8);
    panels->addWidget(eyebrow(QStringLiteral("THE RIGHT MARGIN"), theme, content));
    // The number in this heading is fixed text, while the entries below come from
    // `HelpContent::panels()`; a change to that list has to be matched here by hand.
    panels->addWidget(plainLabel(QStringLiteral("Six panels, one tab each"), 16, QFont::DemiBold, theme.text, content));
    for (const HelpContent::Panel& panel : HelpContent::panels()) {
        QVBoxLayout* entry = column(4);
        entry->setContentsMargins(0, 4, 0, 0);
        entry->addWidget(plainLabel(qtext(panel.title), 13, QFont::DemiBold, theme.text, content));
        entry->addWidget(body(panel.says, theme, content));
        panels->addLayout(entry);
    }
    sections->addLayout(panels);
    // Spare height collects under the last section instead of spreading the sections apart.
    sections->addStretch(1);
    // Qt wants the content's layout in place before the widget is handed to the scroll area, so
    // this comes after the sections are built.
    scroll->setWidget(content);
    page->addWidget(scroll, 1);
}

// A parent paints before its children, so this ground lies beneath the strip and the divider.
void HelpPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), widgets::colour(theme_.viewportGround));
}

} // namespace quib
