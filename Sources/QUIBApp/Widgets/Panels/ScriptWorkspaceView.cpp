/*
 * Shows the workspace's cards as a list that can be reordered, switched on and off, edited and
 * deleted. The workspace is the one store: the model reads each row from it on demand, and edits
 * call it directly. It refuses a change by throwing; the refusal is caught here and, for moves,
 * edits and deletions, put into words. After a change the path is `changed()`, which reloads the
 * model and then tells the owner through `onChange`. Rows are positions that shift, so changes are
 * addressed to the workspace by card id.
 */
#include "QUIBApp/Widgets/Panels/ScriptWorkspaceView.hpp"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBCore/Error.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "QUIBStyle/Panels/WorkspaceViews.hpp"

namespace quib {

using widgets::colour;
using widgets::qtext;
using widgets::utf8;

namespace {

// The program's own `Error` carries a `description()` for the user; any other exception falls back
// to `what()`.
std::string worded(const std::exception& error) {
    if (const auto* typed = dynamic_cast<const Error*>(&error)) return typed->description();
    return error.what();
}

// The frozen-criteria lines.
Colour cardAmber() {
    // The palette may have no angle for this name, in which case fixed values stand in, so
    // painting never fails on it.
    const auto angle = Palette::angle("orange");
    return angle ? OKLab::resolve(0.55f, 0.15f, *angle) : OKLab::resolve(0.6f, 0, 0);
}

// The statement, struck out when disabled, with its frozen criteria beneath in amber.
class CardDelegate : public QStyledItemDelegate {
public:
    // Takes a reference to the view's theme pointer, not a copy of the pointer, so a later
    // `setTheme()` reaches the delegate by itself. The argument must be a variable that outlives
    // the delegate; a temporary would leave the reference dangling.
    CardDelegate(const Theme* const& theme, QObject* parent) : QStyledItemDelegate(parent), theme_(theme) {}

    // Adds 8 above the text, 18 for the statement, 16 for each binding, 8 below, and 8 for the gap
    // between cards. No bindings give 42 and two give 74. `paint()` uses the same numbers, so
    // change both together or lines will be cut off.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int bindings = index.data(ScriptCardModel::bindingsRole).toStringList().size();
        return {option.rect.width(), 8 + 18 + bindings * 16 + 8 + 8};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const Theme& theme = *theme_;
        // Four pixels off the top and bottom of each row leave eight between neighbouring cards.
        const QRectF card = QRectF(option.rect).adjusted(0, 4, 0, -4);
        // The view uses one painter for all rows, so pen, brush and font must be put back before
        // the next row is drawn.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour(theme.glass));
        painter->drawRoundedRect(card, 16, 16);
        if (option.state & QStyle::State_Selected) {
            painter->setPen(QPen(colour(theme.accent, 0.6), 1));
            painter->setBrush(Qt::NoBrush);
            // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it
            // inside the card.
            painter->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        }
        const bool enabled = index.data(ScriptCardModel::enabledRole).toBool();
        QFont line = widgets::font(13);
        line.setStrikeOut(!enabled);
        painter->setFont(line);
        painter->setPen(colour(enabled ? theme.text : theme.secondaryText));
        const QRectF text = card.adjusted(8, 8, -8, -8);
        painter->drawText(QRectF(text.x(), text.y(), text.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        painter->setFont(widgets::font(12, QFont::Normal, true));
        painter->setPen(colour(cardAmber()));
        double y = text.y() + 18;
        for (const QString& binding : index.data(ScriptCardModel::bindingsRole).toStringList()) {
            painter->drawText(QRectF(text.x() + 16, y, text.width() - 16, 16), Qt::AlignLeft | Qt::AlignVCenter,
                              binding);
            y += 16;
        }
        painter->restore();
    }

private:
    const Theme* const& theme_;
};

// Internal moves go to the model as one row and a destination, and Qt
// removes nothing itself: the workspace decides.
class CardListView : public QListView {
public:
    using QListView::QListView;

protected:
    // Turns the drop point into an insertion index counted before the move. Drops from another
    // source, or with nothing selected, are left to Qt.
    void dropEvent(QDropEvent* event) override {
        const QModelIndexList chosen = selectedIndexes();
        if (event->source() != this || chosen.isEmpty()) return QListView::dropEvent(event);
        const QPoint at = event->position().toPoint();
        const QModelIndex over = indexAt(at);
        // A drop below the last card hits no index and means the end of the list.
        int destination = model()->rowCount();
        if (over.isValid()) {
            const QRect box = visualRect(over);
            // The upper half of a card means before it and the lower half after it: over row 2
            // that is 2 or 3.
            destination = at.y() < box.center().y() ? over.row() : over.row() + 1;
        }
        model()->moveRows({}, chosen.front().row(), 1, {}, destination);
        // A drag that ends as a move makes the view remove the source rows afterwards; reporting
        // no action prevents that.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    }
};

} // namespace

ScriptCardModel::ScriptCardModel(ScriptWorkspace& workspace, QObject* parent)
    : QAbstractListModel(parent), workspace_(workspace) {}

// A flat list: a valid parent is a card, and cards have no children.
int ScriptCardModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(workspace_.cards().size());
}

QVariant ScriptCardModel::data(const QModelIndex& index, int role) const {
    // A view may still hold an index from before the cards changed, so the row is checked against
    // the current count.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ScriptWorkspace::Card& card = workspace_.cards()[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return qtext(card.line());
    case enabledRole: return card.enabled;
    case bindingsRole: {
        QStringList lines;
        for (const FreezeBinding& binding : card.bindings()) lines << qtext(binding.render());
        return lines;
    }
    default: return {};
    }
}

// Only the invalid root index accepts drops, so a card can land between others but not on one.
Qt::ItemFlags ScriptCardModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// Moves the single row `source`, whatever larger `count` is given. With no target from
// `moveTarget()` it returns false before any reset or callback. A refused move also returns false,
// but still closes the reset and calls `onChange`.
bool ScriptCardModel::moveRows(const QModelIndex&, int source, int count, const QModelIndex&, int destination) {
    const auto target = ScriptCardList::moveTarget(source, destination, rowCount());
    if (count < 1 || !target) return false;
    bool moved = false;
    try {
        beginResetModel();
        workspace_.move(workspace_.cards()[std::size_t(source)].id, std::ptrdiff_t(*target));
        moved = true;
    } catch (const std::exception& refusal) {
        // Called while the reset is still open, so the views have not yet read the cards again.
        if (onRefusal) onRefusal(worded(refusal));
    }
    // Stands after the catch so that it closes the reset on success and refusal alike; an open
    // reset would leave the views waiting.
    endResetModel();
    // Must follow `endResetModel()`, because the view's handler calls `reload()`, which opens a
    // reset of its own.
    if (onChange) onChange();
    return moved;
}

// The rows are read live from the workspace, so an empty reset is enough to make the views ask
// again. It also clears their selection.
void ScriptCardModel::reload() {
    beginResetModel();
    endResetModel();
}

ScriptWorkspaceView::ScriptWorkspaceView(ScriptWorkspace& workspace, const Theme& theme, QWidget* parent)
    : QWidget(parent), workspace_(workspace), theme_(&theme) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    header_ = new QLabel(this);
    header_->setTextFormat(Qt::PlainText);
    header_->setFont(widgets::font(11, QFont::DemiBold, true));
    empty_ = new QLabel(QString::fromUtf8(ScriptCardList::emptyText), this);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setFont(widgets::font(12));
    model_ = new ScriptCardModel(workspace_, this);
    model_->onChange = [this] { changed(); };
    // Wrapped rather than copied, since the view's own `onRefusal` may be set after construction.
    model_->onRefusal = [this](const std::string& why) {
        if (onRefusal) onRefusal(why);
    };
    list_ = new CardListView(this);
    list_->setModel(model_);
    // Passes the member `theme_` and not the parameter, because the delegate keeps a reference to
    // that very pointer.
    list_->setItemDelegate(new CardDelegate(theme_, list_));
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setSpacing(0);
    editor_ = new QLineEdit(this);
    editor_->setFont(widgets::font(13));
    editor_->installEventFilter(this);
    editor_->hide();
    problem_ = new QLabel(this);
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);
    problem_->setFont(widgets::font(12));
    problem_->hide();
    column->addWidget(header_);
    column->addWidget(empty_);
    column->addWidget(list_, 1);
    column->addWidget(editor_);
    column->addWidget(problem_);
    connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& at) { showMenu(at); });
    connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) { beginEdit(index.row()); });
    connect(editor_, &QLineEdit::returnPressed, this, [this] { commitEdit(); });
    // Both calls touch the labels, the editor and the list, so they come once all of these exist.
    setTheme(theme);
    refresh();
}

void ScriptWorkspaceView::setTheme(const Theme& theme) {
    theme_ = &theme;
    widgets::ink(header_, theme.secondaryText);
    widgets::ink(empty_, theme.secondaryText);
    widgets::ink(editor_, theme.text);
    widgets::ink(problem_, theme.warning);
    // The delegate already sees the new theme through its reference; the cards only need
    // repainting.
    list_->viewport()->update();
}

void ScriptWorkspaceView::refresh() {
    header_->setText(qtext(ScriptCardList::headerText(workspace_)));
    empty_->setVisible(workspace_.cards().empty());
    model_->reload();
}

void ScriptWorkspaceView::changed() {
    refresh();
    if (onChange) onChange();
}

// A stale row changes nothing but still refreshes, so the list catches up with the workspace.
void ScriptWorkspaceView::toggle(int row) {
    if (row < 0 || row >= int(workspace_.cards().size())) return changed();
    const ScriptWorkspace::Card& card = workspace_.cards()[std::size_t(row)];
    try {
        workspace_.setEnabled(card.id, !card.enabled);
    } catch (const std::exception&) {}
    changed();
}

void ScriptWorkspaceView::beginEdit(int row) {
    if (row < 0 || row >= int(workspace_.cards().size())) return;
    const ScriptWorkspace::Card& card = workspace_.cards()[std::size_t(row)];
    // The id is kept, not the row, so the edit still reaches the same card if the order changes
    // while the editor is open.
    editing_ = card.id;
    editor_->setText(qtext(card.line()));
    problem_->clear();
    problem_->hide();
    editor_->show();
    editor_->setFocus();
}

// Returns true only when the workspace took the text. After a refusal `editing_` stays set, so
// Return can try again with a corrected draft.
bool ScriptWorkspaceView::commitEdit() {
    if (!editing_) return false;
    try {
        workspace_.edit(*editing_, utf8(editor_->text()));
    } catch (const std::exception& error) {
        // The draft stays in the editor with the reason under it.
        problem_->setText(qtext(worded(error)));
        problem_->show();
        return false;
    }
    // The editor is closed before `changed()`, so the owner's `onChange` runs with no edit
    // pending.
    abandonEdit();
    changed();
    return true;
}

// The text stays in the hidden editor, and the next `beginEdit()` overwrites it.
void ScriptWorkspaceView::abandonEdit() {
    editing_.reset();
    editor_->hide();
    problem_->hide();
}

// Refreshes in every case, so after a refusal the list shows the card still in place.
void ScriptWorkspaceView::remove(int row) {
    if (row < 0 || row >= int(workspace_.cards().size())) return changed();
    try {
        workspace_.remove(workspace_.cards()[std::size_t(row)].id);
    } catch (const std::exception& refusal) {
        if (onRefusal) onRefusal(worded(refusal));
    }
    changed();
}

void ScriptWorkspaceView::showMenu(const QPoint& at) {
    const QModelIndex index = list_->indexAt(at);
    if (!index.isValid()) return;
    const int row = index.row();
    QMenu menu(this);
    const bool enabled = workspace_.cards()[std::size_t(row)].enabled;
    menu.addAction(enabled ? QStringLiteral("Disable") : QStringLiteral("Enable"), this, [this, row] { toggle(row); });
    menu.addAction(QStringLiteral("Edit"), this, [this, row] { beginEdit(row); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Delete"), this, [this, row] { remove(row); });
    // `at` is in the viewport's coordinates, hence the mapping through it. `exec()` returns only
    // when the menu closes, so the menu can live on the stack, and each action checks its row
    // again before using it.
    menu.exec(list_->viewport()->mapToGlobal(at));
}

// Escape gives up the edit and is consumed here, so it reaches neither the editor nor the widgets
// around it.
bool ScriptWorkspaceView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        abandonEdit();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quib
