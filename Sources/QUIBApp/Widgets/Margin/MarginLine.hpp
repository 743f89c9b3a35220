#pragma once

// One numbered script line of the margin with its renderer notes, and the lazy list that shows the script.

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

// One line of the column: its place in the whole script, its text and notes,
// and the tokens read from its statement (none without one, and none for a
// continuation line).
struct MarginLineData {
    std::int64_t index = 0;
    std::string line;
    std::vector<std::string> notices;
    std::optional<Colour> swatch{};
    std::vector<std::string> emphasised{};
    std::optional<std::string> subject{};
    friend bool operator==(const MarginLineData&, const MarginLineData&) = default;
};

// A script line, painted: number, typeset statement, notes toggle, swatch,
// and the notes under it while expanded. The painting is shared with the
// lazy list's delegate, so both draw the same line.
class MarginLine : public QWidget {
public:
    MarginLine(const Theme& theme, MarginLineData data, bool expanded, QWidget* parent = nullptr);

    std::function<void(bool expanded)> onToggle;
    std::function<void(const std::optional<std::string>& subject)> onHover;
    const MarginLineData& data() const { return data_; }
    bool expanded() const { return expanded_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static int heightFor(const MarginLineData& data, bool expanded, int width);
    static void paint(QPainter& p, const QRect& frame, const Theme& theme, const MarginLineData& data, bool expanded);
    // Where the notes toggle sits; empty without notes.
    static QRect toggleRect(const QRect& frame, const MarginLineData& data, bool expanded);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const Theme& theme_;
    MarginLineData data_;
    bool expanded_;
};

// The lines of the column: the filter note first when there is a filter.
class ScriptLinesModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    void set(std::vector<MarginLineData> lines, std::optional<std::string> filterNote);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The line at a row; none for the filter note.
    const MarginLineData* line(int row) const;
    const std::optional<std::string>& filterNote() const { return note_; }
    // The row of a script index, when it is shown.
    std::optional<int> row(std::int64_t scriptIndex) const;
    std::set<std::int64_t> expanded; // script indices whose notes are open

private:
    std::vector<MarginLineData> lines_;
    std::optional<std::string> note_;
};

class MarginLineDelegate : public QStyledItemDelegate {
public:
    MarginLineDelegate(const Theme& theme, ScriptLinesModel& model, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), theme_(theme), model_(model) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    const Theme& theme_;
    ScriptLinesModel& model_;
    // The list asks every row's height whenever its lines are set again, and
    // typesetting a line costs far more than looking it up: heights already
    // laid out at this width, by what decides them.
    mutable std::unordered_map<std::string, int> heights_;
    mutable int heightsWidth_ = -1;
};

// The live column: it scrolls line by line and shows only whole lines,
// the top one at its top edge and none cut at its foot, where it leaves the
// room a part of the next line would take. It asks for all its lines'
// height, giving way down to three lines (and never below its tallest)
// when the margin is short.
class ScriptColumn : public QListView {
public:
    explicit ScriptColumn(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    static constexpr int leastLines = 3;
    // The room left under the last whole line shown.
    int footRoom() const { return foot_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    int linesHeight(int most) const;
    void fitFoot();
    int laidOutWidth_ = -1;
    int foot_ = 0;
    bool fitting_ = false;
};

// The filter note: "showing <n> of <m> — filtered to <subject>".
void paintFilterNote(QPainter& p, const QRect& frame, const Theme& theme, const std::string& note);
int filterNoteHeight();

} // namespace quib
