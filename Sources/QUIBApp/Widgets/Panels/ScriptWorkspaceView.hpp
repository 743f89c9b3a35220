#pragma once

// The script workspace: the window's statements as cards to switch off, edit, move or delete.

#include <QAbstractListModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "QUIBStyle/Panels/DesignTokens.hpp"
#include "QUIBStyle/Script/ScriptWorkspace.hpp"

namespace quib {

// The cards of a script as list rows. A move of rows is made by the
// workspace, which may refuse it; the rows then stay as they were.
class ScriptCardModel : public QAbstractListModel {
public:
    static constexpr int enabledRole = Qt::UserRole + 1, bindingsRole = Qt::UserRole + 2;

    ScriptCardModel(ScriptWorkspace& workspace, QObject* parent = nullptr);

    std::function<void()> onChange;
    std::function<void(const std::string&)> onRefusal;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    // `destination` is the row before which the card goes, counted before the move.
    bool moveRows(const QModelIndex& sourceParent, int source, int count, const QModelIndex& destinationParent,
                  int destination) override;
    // The workspace changed outside the model.
    void reload();

private:
    ScriptWorkspace& workspace_;
};

class ScriptWorkspaceView : public QWidget {
public:
    ScriptWorkspaceView(ScriptWorkspace& workspace, const Theme& theme, QWidget* parent = nullptr);

    // After every change: the owner rebuilds the figure from the enabled cards.
    std::function<void()> onChange;
    // Why a delete or a move was refused, for the overlay line.
    std::function<void(const std::string&)> onRefusal;

    void setTheme(const Theme& theme);
    void refresh();

    // The card actions, by row.
    void toggle(int row);
    void beginEdit(int row);
    // Keeps the editor open, with the parser's message, when the draft does not read.
    bool commitEdit();
    void abandonEdit();
    void remove(int row);

    QLabel* header() const { return header_; }
    QLabel* emptyLine() const { return empty_; }
    QListView* list() const { return list_; }
    ScriptCardModel* model() const { return model_; }
    QLineEdit* editor() const { return editor_; }
    QLabel* editorProblem() const { return problem_; }
    std::optional<std::int64_t> editing() const { return editing_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMenu(const QPoint& at);
    void changed();

    ScriptWorkspace& workspace_;
    const Theme* theme_;
    ScriptCardModel* model_;
    QLabel* header_;
    QLabel* empty_;
    QListView* list_;
    QLineEdit* editor_;
    QLabel* problem_;
    std::optional<std::int64_t> editing_;
};

} // namespace quib
