/*
 * Builds the annotations, interactions and model panels as columns of labels and buttons. Each
 * show compares its input with what the panel last kept and returns early when nothing differs;
 * otherwise it keeps the input and builds a whole new body. Folding changes only the panel's open
 * state and rebuilds from the kept input, while clicks on chips and rows go out through
 * MarginCallbacks. A panel's layout has to exist before its first build, so the constructors stack
 * it first.
 */
#include "QUIBApp/Widgets/Margin/MarginPanelViews.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

#include "QUIBApp/Session/MarginText.hpp"
#include "QUIBApp/Widgets/Margin/FlowLayout.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBCore/Numbers.hpp"

namespace quib {

using widgets::colour;
using widgets::qtext;

namespace {

// Replaces the panel's body under its frame, which keeps its 12 and 6 point insets.
QWidget* freshPanelBody(QWidget* panel, QWidget*& body) {
    // The old body may hold the head or chip whose click asked for this.
    if (body) margin::retire(body);
    // The reference writes the new body into the panel's own member, so the next build finds this
    // one and retires it. The panel's layout must already be set, as it is used on the next line.
    body = new margin::ShrinkColumn(panel);
    panel->layout()->addWidget(body);
    return body;
}

// A chip's capsule: the chip colour behind the text, and its edge inside.
// One line at its natural width; narrower than that, the text wraps (at
// words, or anywhere in a word longer than the line) and the chip grows
// taller, so none of it is cut.
class ChipFace : public QLabel {
public:
    ChipFace(const Theme& theme, const MarginPanels::Chip& chip) : theme_(theme), live_(chip.isLive()) {
        setTextFormat(Qt::PlainText);
        setText(qtext(chip.display()));
        setFont(widgets::font(11));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Rounds the text up and adds a spare pixel before the padding: a natural width of 40.3 asks
    // for 41 + 1 + 14 = 56. Laid out again at 56, the text gets 42 and stays on one line.
    QSize sizeHint() const override {
        // Measured as it is laid out, so the text keeps to one line at this width.
        QTextLayout layout(text(), font());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) line.setLineWidth(1e6);
        const double natural = line.isValid() ? line.naturalTextWidth() : 0;
        layout.endLayout();
        return {int(std::ceil(natural)) + 1 + 2 * padX, int(std::ceil(QFontMetricsF(font()).height())) + 2 * padY};
    }
    // Far below the natural width on purpose: a layout may squeeze the chip down to 2 * 7 + 8 =
    // 22, and the text wraps instead of forcing the row wider.
    QSize minimumSizeHint() const override { return {2 * padX + 8, sizeHint().height()}; }
    bool hasHeightForWidth() const override { return true; }
    // Uses the same lay as paintEvent, with the same padding taken off, so the height asked for is
    // the height the text will fill.
    int heightForWidth(int width) const override {
        QTextLayout layout(text(), font());
        return int(std::ceil(lay(layout, width - 2 * padX))) + 2 * padY;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset puts the centre of the one pixel pen inside the widget, so the edge
        // is not clipped.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A chip of one line gets round ends, while a wrapped one stops at 9: a box 17 high has
        // radius 8.5, one 40 high has 9 and not 20.
        const double radius = std::min(box.height() / 2, 9.0);
        QPainterPath capsule;
        capsule.addRoundedRect(box, radius, radius);
        p.fillPath(capsule, colour(theme_.chip, live_ ? 1 : 0.45));
        p.setPen(QPen(live_ ? colour(theme_.accent, 0.55) : colour(theme_.border, 0.4), 1));
        p.drawPath(capsule);
        QTextLayout layout(text(), font());
        const double used = lay(layout, width() - 2 * padX);
        p.setPen(colour(live_ ? theme_.text : theme_.secondaryText));
        // Centres the text in whatever height the layout gave, which may be more than
        // heightForWidth asked.
        layout.draw(&p, QPointF(padX, (height() - used) / 2));
    }

private:
    static constexpr int padX = 7, padY = 2;
    // Lays the text out in the width; its height.
    static double lay(QTextLayout& layout, double width) {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        // Lines step by the font's height, the measure sizeHint uses too, so a chip of one line
        // comes out equally tall by either route.
        const double line = QFontMetricsF(layout.font()).height();
        double y = 0;
        layout.beginLayout();
        for (QTextLine next = layout.createLine(); next.isValid(); next = layout.createLine()) {
            // A chip narrower than its padding would pass zero or a negative width; at least 1
            // keeps the layout going, with the text broken as finely as it can be.
            next.setLineWidth(std::max(1.0, width));
            next.setPosition(QPointF(0, y));
            y += line;
        }
        layout.endLayout();
        return y;
    }
    const Theme& theme_;
    bool live_;
};

// The summary at the row's trailing edge: a long one wraps under itself
// rather than running past the panel's edge.
QLabel* trailingSummary(std::string_view summary, const Theme& theme) {
    QLabel* shown = margin::label(summary, 11, theme.secondaryText, QFont::Normal, true, 1);
    shown->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    return shown;
}

} // namespace

QWidget* marginPanelHead(std::string_view title, const std::optional<std::string>& summary, const Theme& theme) {
    auto* row = new QWidget;
    QHBoxLayout* across = margin::row(row, 6);
    across->addWidget(margin::label(title, 11, theme.accent, QFont::DemiBold), 0, Qt::AlignTop);
    // Either branch puts one stretching item after the title, so the title stays at the leading
    // edge with or without a summary.
    if (summary)
        across->addWidget(trailingSummary(*summary, theme), 1);
    else
        across->addStretch(1);
    return row;
}

// MARK: annotations

AnnotationsPanel::AnnotationsPanel(const Theme& theme, MarginCallbacks calls, QWidget* parent)
    : margin::EntryWell(theme, parent), theme_(theme), calls_(std::move(calls)),
      open_(MarginPanels::expandedByDefault()) {
    margin::stack(this, 5, {12, 6, 12, 6});
    rebuild();
}

void AnnotationsPanel::show(const std::vector<MarginPanels::Chip>& annotations, bool offline) {
    // The constructor has already built an empty panel, so the flag is what makes the first show
    // draw even when it brings no chips. forgetShown relies on it too, since unchanged chips alone
    // would end here.
    if (shown_ && annotations == chips_ && offline == offline_) return;
    chips_ = annotations;
    offline_ = offline;
    shown_ = true;
    rebuild();
}

void AnnotationsPanel::toggle(const std::string& source) {
    // erase returns how many names it removed: 1 means the group was open and is now shut, 0 means
    // it was shut and is opened by the insert. Names stay in the set when their group is absent,
    // so a group that returns keeps its fold.
    if (!open_.erase(source)) open_.insert(source);
    rebuild();
}

QAbstractButton* AnnotationsPanel::chipView(const MarginPanels::Chip& chip) {
    auto* button = new margin::PlainButton(new ChipFace(theme_, chip));
    button->setEnabled(chip.isLive());
    button->setToolTip(margin::plainTip(MarginScript::chipTooltip(chip)));
    // Copied for the handler, because the chip belongs to a list that the next show may replace.
    // The handler also reads this panel's callbacks, so the button must not outlive the panel.
    const std::vector<std::string> residues = chip.residues;
    const std::optional<std::string> statement = chip.statement;
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [this, residues, statement] { margin::openOrRun(calls_, residues, statement); });
    return button;
}

void AnnotationsPanel::rebuild() {
    QWidget* body = freshPanelBody(this, body_);
    QVBoxLayout* column = margin::stack(body, 5);
    column->addWidget(marginPanelHead("annotations", MarginScript::annotationsSummary(chips_), theme_));
    if (offline_) column->addWidget(margin::label(MarginPanels::offlineLine, 11, theme_.warning, QFont::Normal, true));
    auto* groups = new QWidget;
    QVBoxLayout* stack = margin::stack(groups, 5);
    for (const auto& [source, chips] : MarginPanels::grouped(chips_)) {
        const bool open = open_.count(source) > 0;
        auto* head = new QWidget;
        QHBoxLayout* across = margin::row(head, 6);
        across->addWidget(margin::label(open ? "\u25be" : "\u25b8", 9, theme_.secondaryText, QFont::DemiBold), 0,
                          Qt::AlignTop);
        across->addWidget(margin::label(source, 11, theme_.secondaryText, QFont::DemiBold), 0, Qt::AlignTop);
        across->addWidget(trailingSummary(MarginPanels::summary(chips), theme_), 1);
        auto* button = new margin::PlainButton(head);
        button->setAccessibleName(qtext(source + " annotations"));
        button->setAccessibleDescription(open ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
        // The handler runs after the loop has ended, so it captures its own copy of the name.
        const std::string name = source;
        connect(button, &QAbstractButton::clicked, this, [this, name] { toggle(name); });
        stack->addWidget(button);
        // A shut group gets its head and summary only; its chips are not built until it opens.
        if (!open) continue;
        std::vector<QWidget*> views;
        for (const MarginPanels::Chip& chip : chips) views.push_back(chipView(chip));
        stack->addWidget(new FlowChips(views));
    }
    // Only the groups go into the scrolling part; the head row and the offline line stay above it.
    column->addWidget(margin::scrolling(theme_, groups));
}

// MARK: interactions

InteractionsPanel::InteractionsPanel(const Theme& theme, MarginCallbacks calls, QWidget* parent)
    : margin::EntryWell(theme, parent), theme_(theme), calls_(std::move(calls)) {
    margin::stack(this, 5, {12, 6, 12, 6});
    // Builds the empty panel at once: kinds_ holds nothing yet, which differs from holding an
    // empty list, so the early return in show does not apply.
    show({});
}

void InteractionsPanel::show(const std::vector<Interactions::Kind>& kinds) {
    // The optional does the work of a separate shown flag: once reset by forgetShown it matches no
    // list, and the next call draws.
    if (kinds_ && *kinds_ == kinds) return;
    kinds_ = kinds;
    QWidget* body = freshPanelBody(this, body_);
    QVBoxLayout* column = margin::stack(body, 5);
    column->addWidget(marginPanelHead("interactions", MarginScript::interactionsSummary(kinds), theme_));
    auto* list = new QWidget;
    QVBoxLayout* rows = margin::stack(list, 3);
    for (const Interactions::Kind& kind : kinds) {
        auto* face = new QWidget;
        QHBoxLayout* across = margin::row(face, 6);
        // The test is for a count being present, not for its size: a kind counted as zero keeps
        // the text colour and shows its number, while one without a count is dimmed and reads "not
        // computed".
        across->addWidget(margin::label(kind.name, 11, kind.count ? theme_.text : theme_.secondaryText));
        across->addStretch(1);
        across->addWidget(margin::label(kind.count ? numbers::integer(*kind.count) : "not computed", 11,
                                        theme_.secondaryText, QFont::Normal, false, 1));
        auto* button = new margin::PlainButton(face);
        // A kind without residues has nothing to open, so its row takes no clicks but still shows
        // its count.
        button->setEnabled(!kind.residues.empty());
        button->setToolTip(margin::plainTip(kind.note ? *kind.note : kind.criteria));
        const std::vector<std::string> residues = kind.residues;
        connect(button, &QAbstractButton::clicked, this, [this, residues] {
            if (calls_.onOpen) calls_.onOpen(residues);
        });
        rows->addWidget(button);
    }
    column->addWidget(margin::scrolling(theme_, list));
}

// MARK: model

ModelPanel::ModelPanel(const Theme& theme, MarginCallbacks calls, QWidget* parent)
    : margin::EntryWell(theme, parent), theme_(theme), calls_(std::move(calls)) {
    margin::stack(this, 5, {12, 6, 12, 6});
    rebuild();
}

void ModelPanel::show(const std::vector<ModelDetails::Row>& rows, const std::string& summary) {
    if (shown_ && rows == rows_ && summary == summary_) return;
    // Kept even while the panel is shut, so that toggle can later draw the rows without another
    // show.
    rows_ = rows;
    summary_ = summary;
    shown_ = true;
    rebuild();
}

void ModelPanel::toggle() {
    open_ = !open_;
    rebuild();
}

void ModelPanel::rebuild() {
    QWidget* body = freshPanelBody(this, body_);
    QVBoxLayout* column = margin::stack(body, 5);
    auto* headFace = new QWidget;
    QHBoxLayout* across = margin::row(headFace, 6);
    across->addWidget(margin::label(open_ ? "\u25be" : "\u25b8", 8, theme_.secondaryText));
    // An empty summary becomes none, so the head gets a plain stretch instead of an empty label.
    across->addWidget(
        marginPanelHead("model", summary_.empty() ? std::nullopt : std::optional<std::string>(summary_), theme_), 1);
    auto* head = new margin::PlainButton(headFace);
    head->setAccessibleName(QStringLiteral("Model details"));
    head->setAccessibleDescription(open_ ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    connect(head, &QAbstractButton::clicked, this, [this] { toggle(); });
    column->addWidget(head);
    // While shut, the body ends with the head, and no row widgets are made.
    if (!open_) return;
    auto* list = new QWidget;
    QVBoxLayout* stack = margin::stack(list, 3);
    for (const ModelDetails::Row& row : rows_) {
        auto* face = new QWidget;
        QHBoxLayout* line = margin::row(face, 6);
        line->addWidget(margin::label(row.label, 11, theme_.secondaryText), 0, Qt::AlignTop);
        line->addStretch(1);
        QLabel* value = margin::label(row.value, 11, theme_.text, QFont::Normal, true);
        value->setAlignment(Qt::AlignTrailing | Qt::AlignTop);
        line->addWidget(value, 0, Qt::AlignTop);
        auto* button = new margin::PlainButton(face);
        button->setEnabled(row.isLive());
        // The first match wins: with residues the tip is "show and select " and the value, without
        // them the statement, and failing both the bare value, which helps when the label is
        // squeezed.
        button->setToolTip(margin::plainTip(!row.residues.empty() ? "show and select " + row.value
                                            : row.statement       ? *row.statement
                                                                  : row.value));
        // Copies again, since rows_ is replaced by the next show that differs.
        const std::vector<std::string> residues = row.residues;
        const std::optional<std::string> statement = row.statement;
        connect(button, &QAbstractButton::clicked, this,
                [this, residues, statement] { margin::openOrRun(calls_, residues, statement); });
        stack->addWidget(button);
    }
    column->addWidget(margin::scrolling(theme_, list));
}

} // namespace quib
