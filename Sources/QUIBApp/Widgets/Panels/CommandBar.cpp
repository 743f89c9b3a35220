/*
 * Keeps the command row's widgets in step with one session held by reference: edits go into
 * `shell_.utterance`, and `refresh()` reads the session back to decide what stands above the
 * field. Typing, Return, accepting a completion and running a plan first change the session and
 * then call `refresh()`, so the widgets hold no truth of their own. An echo outranks the
 * completions, and so does a waiting plan, while focus mode hides all three. The sequence search
 * field follows the same pattern over `shell_.sequence`.
 */
#include "QUIBApp/Widgets/Panels/CommandBar.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "QUIBApp/Session/CommandBarModel.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"

namespace quib {

using widgets::qtext;
using widgets::utf8;

// Leaves the labels blank until `present()` fills them. The theme is kept by pointer, so it must
// outlive the card or be replaced through `setTheme()`.
PlanCard::PlanCard(const Theme& theme, QWidget* parent) : QWidget(parent), theme_(&theme) {
    setObjectName(QStringLiteral("planCard"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(4);
    // Script text from another program: shown as it is, never as markup.
    lines_ = new QLabel(this);
    lines_->setTextFormat(Qt::PlainText);
    lines_->setWordWrap(true);
    lines_->setFont(widgets::font(13));
    lines_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    why_ = new QLabel(this);
    why_->setTextFormat(Qt::PlainText);
    why_->setWordWrap(true);
    why_->setFont(widgets::font(12));
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    chip_ = new QLabel(this);
    chip_->setTextFormat(Qt::PlainText);
    chip_->setFont(widgets::font(11));
    chip_->setContentsMargins(8, 4, 8, 4);
    chip_->setAutoFillBackground(true);
    run_ = new QPushButton(QStringLiteral("Run"), this);
    run_->setFlat(true);
    run_->setCursor(Qt::PointingHandCursor);
    run_->setFont(widgets::font(12, QFont::DemiBold));
    // Qt fires a button's shortcut only while the button is visible, so the keys do nothing when
    // the card is hidden.
    run_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    run_->setToolTip(QStringLiteral("Run the translated statements (Ctrl+Return)"));
    // `onRun` is looked up at the click, so the owner may set it after construction or leave it
    // empty.
    connect(run_, &QPushButton::clicked, this, [this] {
        if (onRun) onRun();
    });
    actions->addWidget(chip_);
    actions->addWidget(run_);
    actions->addStretch(1);
    rows->addWidget(lines_);
    rows->addWidget(why_);
    rows->addLayout(actions);
    setTheme(theme);
}

// Each statement gets a newline and `trimmed()` drops the last one, so two statements make exactly
// two lines. The card shows itself here, but hiding it is the caller's job.
void PlanCard::present(const ForeignPlan& plan) {
    QString text;
    for (const std::string& line : plan.lines) text += qtext(line) + QLatin1Char('\n');
    lines_->setText(text.trimmed());
    why_->setText(qtext(plan.waiting()));
    chip_->setText(qtext(ForeignPlan::chipLabel + std::string(" \u00b7 ") + plan.file));
    setVisible(true);
}

void PlanCard::setTheme(const Theme& theme) {
    theme_ = &theme;
    widgets::ink(lines_, theme.text);
    widgets::ink(why_, theme.secondaryText);
    widgets::ink(chip_, theme.secondaryText);
    // The background is changed on a copy of the chip's current palette, so its other roles stay.
    // It shows only because the constructor turned on `autoFillBackground`.
    QPalette ground = chip_->palette();
    ground.setColor(QPalette::Window, widgets::colour(theme.chip));
    chip_->setPalette(ground);
    run_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; color: %1; }").arg(widgets::colour(theme.accent).name()));
}

CommandBar::CommandBar(ShellView& shell, const Theme& theme, QWidget* parent)
    : QWidget(parent), shell_(shell), theme_(&theme) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    list_ = new QListWidget(this);
    // The arrow keys keep going to the field, where `eventFilter()` turns them into moves in this
    // list.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFont(widgets::font(12));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->hide();
    echo_ = new QLabel(this);
    echo_->setTextFormat(Qt::PlainText);
    echo_->setWordWrap(true);
    echo_->setFont(widgets::font(12));
    echo_->hide();
    plan_ = new PlanCard(theme, this);
    plan_->hide();
    // The bar is refreshed before `onRan`, so the owner finds it already showing the state after
    // the run.
    plan_->onRun = [this] {
        shell_.runForeignPlan();
        refresh();
        if (onRan) onRan();
    };
    field_ = new QLineEdit(this);
    field_->setFont(widgets::font(13));
    field_->setPlaceholderText(qtext(CommandBarModel::placeholder(Workspace::canvas)));
    field_->installEventFilter(this);
    rows->addWidget(list_);
    rows->addWidget(echo_);
    rows->addWidget(plan_);
    rows->addWidget(field_);

    // `textEdited` fires for the user's edits but not for `setText()`, so `refresh()` can rewrite
    // the field without coming back into `typed()`.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { typed(text); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { returnPressed(); });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { accept(list_->row(item)); });
    // The session holds a callback that captures this widget, which is why the destructor has to
    // clear it.
    shell_.bar.completionsChanged = [this] { refresh(); };
    setTheme(theme);
}

CommandBar::~CommandBar() { shell_.bar.completionsChanged = nullptr; }

void CommandBar::setTheme(const Theme& theme) {
    theme_ = &theme;
    widgets::ink(field_, theme.text);
    widgets::ink(list_, theme.text);
    plan_->setTheme(theme);
}

// The session must take the text before `refresh()` runs: that call overwrites the field wherever
// the two differ, and would undo the keystroke.
void CommandBar::typed(const QString& text) {
    shell_.utterance.type(utf8(text));
    shell_.updateCompletions();
    refresh();
}

// Hands over the field's text again, which also covers text set by code, since that never passes
// through `typed()`. `onRan` is called whatever came of the compile.
void CommandBar::returnPressed() {
    shell_.utterance.type(utf8(field_->text()));
    shell_.bar.setCompletions({});
    shell_.compileFromBar();
    refresh();
    if (onRan) onRan();
}

// A row stands for the completion at the same index, because `refresh()` adds one item for each in
// order. A row out of range, such as -1 for no item, is ignored.
void CommandBar::accept(int row) {
    if (row < 0 || row >= int(shell_.bar.completions().size())) return;
    shell_.acceptCompletion(shell_.bar.completions()[std::size_t(row)]);
    refresh();
    field_->setFocus();
}

// Settles the rows from the top priority down: the plan first, then an echo, which returns early,
// then the completions if no plan is waiting. Safe to repeat, as it reads the session and changes
// only widgets.
void CommandBar::refresh() {
    // `setText()` moves the cursor to the end, so the text is replaced only when it differs.
    // Otherwise typing in the middle of a sentence would throw the cursor to its end at each key.
    if (utf8(field_->text()) != shell_.utterance.text()) field_->setText(qtext(shell_.utterance.text()));
    field_->setPlaceholderText(qtext(CommandBarModel::placeholder(shell_.panels.workspace)));
    // A waiting plan stays in sight under any echo; either hides the completions.
    const bool planShown = shell_.foreignPlan() && !shell_.panels.focusMode();
    if (planShown)
        plan_->present(*shell_.foreignPlan());
    else
        plan_->hide();
    if (shell_.utterance.echo() && !shell_.panels.focusMode()) {
        const EchoPanel panel = EchoPanel::of(*shell_.utterance.echo());
        QString text;
        for (const std::string& line : panel.lines) text += qtext(line) + QLatin1Char('\n');
        if (panel.problemLine) text += qtext(*panel.problemLine);
        echo_->setText(text.trimmed());
        echo_->show();
        list_->hide();
        return;
    }
    echo_->hide();
    // Clearing also drops the highlighted row, so after a refresh Tab accepts nothing until an
    // arrow key picks a row again.
    list_->clear();
    if (planShown) {
        list_->hide();
        return;
    }
    for (const AccessionSuggestion& row : shell_.bar.completions())
        list_->addItem(qtext(row.accession + "  \u00b7  " + CommandBarModel::sourceLabel(row)));
    const bool shown = !shell_.bar.completions().empty() && !shell_.panels.focusMode();
    list_->setVisible(shown);
    // At most eight rows show and the rest scroll. With rows 20 pixels high, 3 completions give 64
    // and 12 give 164. `shown` ensures there is a row 0 to measure.
    if (shown) list_->setFixedHeight(std::min(list_->count(), 8) * list_->sizeHintForRow(0) + 4);
}

// Takes keys from the field only while the list is visible; otherwise they keep their usual
// meaning there.
bool CommandBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress && list_->isVisible()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int count = list_->count();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            const int step = key == Qt::Key_Down ? 1 : -1;
            // With nothing highlighted the current row is -1, so Down gives 0 and Up gives -2,
            // clamped to 0. The ends do not wrap round.
            list_->setCurrentRow(std::clamp(list_->currentRow() + step, 0, count - 1));
            return true;
        }
        // Without a highlighted row Tab falls through and moves the focus as usual.
        if (key == Qt::Key_Tab && list_->currentRow() >= 0) {
            accept(list_->currentRow());
            return true;
        }
        if (key == Qt::Key_Escape) {
            shell_.bar.setCompletions({});
            refresh();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Here too the session owns the query; the label beside the field shows the summary of its result.
SequenceSearchField::SequenceSearchField(ShellView& shell, const Theme& theme, QWidget* parent)
    : QWidget(parent), shell_(shell) {
    setFixedWidth(fixedWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);
    field_ = new QLineEdit(this);
    field_->setFont(widgets::font(13));
    field_->setPlaceholderText(QString::fromUtf8(placeholder));
    summary_ = new QLabel(this);
    summary_->setTextFormat(Qt::PlainText);
    summary_->setFont(widgets::font(11, QFont::Normal, true));
    row->addWidget(field_, 1);
    row->addWidget(summary_);
    // The query is stored before `refresh()`, which would otherwise put the old one back into the
    // field.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        shell_.setSearchQuery(utf8(text));
        refresh();
        if (onChanged) onChanged();
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        shell_.submitSearch();
        if (onChanged) onChanged();
    });
    setTheme(theme);
}

void SequenceSearchField::setTheme(const Theme& theme) {
    widgets::ink(field_, theme.text);
    widgets::ink(summary_, theme.secondaryText);
}

// The summary needs both a result and a query that is not empty, so clearing the field hides it
// even if a result is still held.
void SequenceSearchField::refresh() {
    if (utf8(field_->text()) != shell_.sequence.searchQuery()) field_->setText(qtext(shell_.sequence.searchQuery()));
    const bool shown = shell_.sequence.searchResult() && !shell_.sequence.searchQuery().empty();
    summary_->setText(shown ? qtext(shell_.sequence.searchResult()->summary) : QString());
    summary_->setVisible(shown);
}

} // namespace quib
