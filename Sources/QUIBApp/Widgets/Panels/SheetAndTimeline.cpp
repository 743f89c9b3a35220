/*
 * Fills two workspace widgets from values their owner hands in. The sheet rebuilds its whole grid
 * of labels on each call, while the timeline replaces its numbered buttons and keeps the rest.
 * Both constructors finish by running their setter with empty input, so a fresh widget already
 * shows its header or count. A click in the timeline passes through one method that notes the
 * model, recolours the buttons and then hands the statement to the owner. The theme is held by
 * pointer, so it must outlive both widgets.
 */
#include "QUIBApp/Widgets/Panels/SheetAndTimeline.hpp"

#include <QVBoxLayout>

#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBStyle/Panels/WorkspaceViews.hpp"

namespace quib {

using widgets::colour;
using widgets::qtext;

namespace {

// The parent owns the label. Plain text format keeps Qt from reading a subject with angle brackets
// in it as markup.
QLabel* sheetCell(const QString& text, const QFont& font, const Colour& ink, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setContentsMargins(0, 4, 0, 4);
    widgets::ink(label, ink);
    return label;
}

} // namespace

SheetView::SheetView(const Theme& theme, QWidget* parent) : QWidget(parent), theme_(&theme) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(8, 8, 8, 8);
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(0);
    grid_->setColumnStretch(0, 1);
    grid_->setColumnMinimumWidth(1, 110);
    grid_->setColumnMinimumWidth(2, 190);
    setMeasurements({});
}

void SheetView::setMeasurements(const std::vector<MeasureResult>& measurements) {
    // takeAt passes the layout item to the caller but leaves its label a child of this view, so
    // both are deleted; otherwise the old labels would stay on screen with the new ones. The loop
    // ends when the emptied grid returns null.
    while (QLayoutItem* item = grid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const Theme& t = *theme_;
    const QFont head = widgets::font(11, QFont::DemiBold);
    grid_->addWidget(sheetCell("measurement", head, t.secondaryText, Qt::AlignLeft, this), 0, 0);
    grid_->addWidget(sheetCell("value", head, t.secondaryText, Qt::AlignRight, this), 0, 1);
    grid_->addWidget(sheetCell("method", head, t.secondaryText, Qt::AlignLeft, this), 0, 2);
    const QFont body = widgets::font(13), digits = widgets::font(13, QFont::Normal, true);
    for (std::size_t k = 0; k < measurements.size(); ++k) {
        const MeasureResult& m = measurements[k];
        // Row 0 holds the header, so measurement 0 goes to row 1.
        const int row = int(k) + 1;
        std::vector<QLabel*> cells{
            sheetCell(qtext(m.subject), body, t.text, Qt::AlignLeft, this),
            sheetCell(qtext(SheetRows::valueText(m)), digits, t.text, Qt::AlignRight, this),
            sheetCell(qtext(SheetRows::methodText(m)), body, t.secondaryText, Qt::AlignLeft, this)};
        for (int c = 0; c < 3; ++c) {
            QLabel* cell = cells[std::size_t(c)];
            if (SheetRows::isStriped(k)) {
                // A label does not fill its background by default, so the stripe colour would not
                // show without this.
                cell->setAutoFillBackground(true);
                QPalette p = cell->palette();
                p.setColor(QPalette::Window, colour(t.chip, 0.4));
                cell->setPalette(p);
            }
            grid_->addWidget(cell, row, c);
        }
    }
    grid_->setRowStretch(int(measurements.size()) + 1, 1);
}

QString SheetView::cell(int row, int column) const {
    QLayoutItem* item = grid_->itemAtPosition(row, column);
    auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    return label ? label->text() : QString();
}

// Counts filled cells down the first column, header included, so an empty sheet gives 1. The
// layout's own count would not do, since it also takes in the stretched row below the last
// measurement.
int SheetView::rowCount() const {
    int rows = 0;
    while (grid_->itemAtPosition(rows, 0)) ++rows;
    return rows;
}

TimelineView::TimelineView(const Theme& theme, QWidget* parent) : QWidget(parent), theme_(&theme) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    count_ = new QLabel(this);
    count_->setTextFormat(Qt::PlainText);
    count_->setFont(widgets::font(11));
    widgets::ink(count_, theme.secondaryText);
    row_ = new QHBoxLayout;
    row_->setSpacing(4);
    row_->setAlignment(Qt::AlignLeft);
    all_ = new QPushButton(QString::fromUtf8(TimelineStrip::allModelsLabel), this);
    all_->setFlat(true);
    all_->setFont(widgets::font(11));
    widgets::ink(all_, theme.accent);
    // Model 0 stands for all models; the numbered buttons start at 1, so this choice leaves none
    // of them highlighted.
    connect(all_, &QPushButton::clicked, this, [this] { choose(0, TimelineStrip::allModelsStatement); });
    placeholder_ = new QLabel(qtext(WorkspacePlaceholder::text(Workspace::timeline)), this);
    placeholder_->setTextFormat(Qt::PlainText);
    placeholder_->setFont(widgets::font(12));
    widgets::ink(placeholder_, theme.secondaryText);
    column->addWidget(count_);
    column->addLayout(row_);
    column->addWidget(all_, 0, Qt::AlignLeft);
    column->addWidget(placeholder_);
    setFrames(0);
}

void TimelineView::setFrames(std::int64_t frames) {
    frames_ = frames;
    count_->setText(qtext(TimelineStrip::countText(frames)));
    // Deleting a button also takes it out of the row's layout. The current model is kept, so after
    // a rebuild its button is highlighted again if there still is one.
    for (QPushButton* button : buttons_) delete button;
    buttons_.clear();
    for (std::int64_t i = 1; i <= TimelineStrip::buttonCount(frames); ++i) {
        auto* button = new QPushButton(QString::number(i), this);
        button->setFont(widgets::font(13, QFont::Normal, true));
        button->setMinimumWidth(24);
        button->setFlat(true);
        button->setAutoFillBackground(true);
        connect(button, &QPushButton::clicked, this, [this, i] { choose(i, TimelineStrip::modelStatement(i)); });
        row_->addWidget(button);
        buttons_.push_back(button);
    }
    paintButtons();
}

// Button indices start at 0 and models at 1: with model 3 current, only button 2 answers true.
bool TimelineView::isHighlighted(std::size_t button) const { return current_ == std::int64_t(button) + 1; }

void TimelineView::choose(std::int64_t model, const std::string& statement) {
    current_ = model;
    paintButtons();
    // Called last, so an owner that asks for the current model from here gets the new one.
    if (onStatement) onStatement(statement);
}

void TimelineView::paintButtons() {
    for (std::size_t k = 0; k < buttons_.size(); ++k) {
        QPalette p = buttons_[k]->palette();
        p.setColor(QPalette::Button, isHighlighted(k) ? colour(theme_->accent, 0.35) : colour(theme_->chip));
        p.setColor(QPalette::ButtonText, colour(theme_->text));
        buttons_[k]->setPalette(p);
    }
}

} // namespace quib
