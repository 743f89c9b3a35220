#include "QUIBApp/Widgets/Margin/MarginPanelViews.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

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
    body = new QWidget(panel);
    panel->layout()->addWidget(body);
    return body;
}

// A chip's capsule: the chip colour behind the text, and its edge inside.
class ChipFace : public QLabel {
public:
    ChipFace(const Theme& theme, const MarginPanels::Chip& chip) : theme_(theme), live_(chip.isLive()) {
        setTextFormat(Qt::PlainText);
        setText(qtext(chip.display()));
        QFont font = widgets::font(11);
        setFont(font);
        setContentsMargins(7, 2, 7, 2);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, colour(live_ ? theme.text : theme.secondaryText));
        setPalette(palette);
        setForegroundRole(QPalette::WindowText);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
        p.fillPath(capsule, colour(theme_.chip, live_ ? 1 : 0.45));
        p.setPen(QPen(live_ ? colour(theme_.accent, 0.55) : colour(theme_.border, 0.4), 1));
        p.drawPath(capsule);
        p.end();
        QLabel::paintEvent(event);
    }

private:
    const Theme& theme_;
    bool live_;
};

} // namespace

QWidget* marginPanelHead(std::string_view title, const std::optional<std::string>& summary, const Theme& theme) {
    auto* row = new QWidget;
    QHBoxLayout* across = margin::row(row, 6);
    across->addWidget(margin::label(title, 11, theme.accent, QFont::DemiBold));
    across->addStretch(1);
    if (summary) across->addWidget(margin::label(*summary, 11, theme.secondaryText, QFont::Normal, false, 1));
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
    if (shown_ && annotations == chips_ && offline == offline_) return;
    chips_ = annotations;
    offline_ = offline;
    shown_ = true;
    rebuild();
}

void AnnotationsPanel::toggle(const std::string& source) {
    if (!open_.erase(source)) open_.insert(source);
    rebuild();
}

QAbstractButton* AnnotationsPanel::chipView(const MarginPanels::Chip& chip) {
    auto* button = new margin::PlainButton(new ChipFace(theme_, chip));
    button->setEnabled(chip.isLive());
    button->setToolTip(margin::plainTip(MarginScript::chipTooltip(chip)));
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
        across->addWidget(margin::label(open ? "\u25be" : "\u25b8", 9, theme_.secondaryText, QFont::DemiBold));
        across->addWidget(margin::label(source, 11, theme_.secondaryText, QFont::DemiBold));
        across->addStretch(1);
        across->addWidget(
            margin::label(MarginPanels::summary(chips), 11, theme_.secondaryText, QFont::Normal, false, 1));
        auto* button = new margin::PlainButton(head);
        button->setAccessibleName(qtext(source + " annotations"));
        button->setAccessibleDescription(open ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
        const std::string name = source;
        connect(button, &QAbstractButton::clicked, this, [this, name] { toggle(name); });
        stack->addWidget(button);
        if (!open) continue;
        std::vector<QWidget*> views;
        for (const MarginPanels::Chip& chip : chips) views.push_back(chipView(chip));
        stack->addWidget(new FlowChips(views));
    }
    column->addWidget(margin::scrolling(groups), 1);
}

// MARK: interactions

InteractionsPanel::InteractionsPanel(const Theme& theme, MarginCallbacks calls, QWidget* parent)
    : margin::EntryWell(theme, parent), theme_(theme), calls_(std::move(calls)) {
    margin::stack(this, 5, {12, 6, 12, 6});
    show({});
}

void InteractionsPanel::show(const std::vector<Interactions::Kind>& kinds) {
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
        across->addWidget(margin::label(kind.name, 11, kind.count ? theme_.text : theme_.secondaryText));
        across->addStretch(1);
        across->addWidget(margin::label(kind.count ? numbers::integer(*kind.count) : "not computed", 11,
                                        theme_.secondaryText, QFont::Normal, false, 1));
        auto* button = new margin::PlainButton(face);
        button->setEnabled(!kind.residues.empty());
        button->setToolTip(margin::plainTip(kind.note ? *kind.note : kind.criteria));
        const std::vector<std::string> residues = kind.residues;
        connect(button, &QAbstractButton::clicked, this, [this, residues] {
            if (calls_.onOpen) calls_.onOpen(residues);
        });
        rows->addWidget(button);
    }
    column->addWidget(margin::scrolling(list), 1);
}

// MARK: model

ModelPanel::ModelPanel(const Theme& theme, MarginCallbacks calls, QWidget* parent)
    : margin::EntryWell(theme, parent), theme_(theme), calls_(std::move(calls)) {
    margin::stack(this, 5, {12, 6, 12, 6});
    rebuild();
}

void ModelPanel::show(const std::vector<ModelDetails::Row>& rows, const std::string& summary) {
    if (shown_ && rows == rows_ && summary == summary_) return;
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
    across->addWidget(
        marginPanelHead("model", summary_.empty() ? std::nullopt : std::optional<std::string>(summary_), theme_), 1);
    auto* head = new margin::PlainButton(headFace);
    head->setAccessibleName(QStringLiteral("Model details"));
    head->setAccessibleDescription(open_ ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    connect(head, &QAbstractButton::clicked, this, [this] { toggle(); });
    column->addWidget(head);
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
        button->setToolTip(margin::plainTip(!row.residues.empty() ? "show and select " + row.value
                                            : row.statement       ? *row.statement
                                                                  : row.value));
        const std::vector<std::string> residues = row.residues;
        const std::optional<std::string> statement = row.statement;
        connect(button, &QAbstractButton::clicked, this,
                [this, residues, statement] { margin::openOrRun(calls_, residues, statement); });
        stack->addWidget(button);
    }
    column->addWidget(margin::scrolling(list), 1);
}

} // namespace quib
