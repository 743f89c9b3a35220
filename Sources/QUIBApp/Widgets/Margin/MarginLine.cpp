/*
 * Lays out, measures and paints script lines, each with its number, wrapped statement, notes
 * toggle and swatch, and shows them either one to a widget or as rows of a list. geometryOf is the
 * one source of positions: heights, toggle hits and painting go through it, so they agree when
 * given the same width and expanded state. In the list, the model holds the lines and the set of
 * expanded ones, the delegate measures, paints and flips that set on a click, and ScriptColumn
 * leaves clear the foot where a row would be cut.
 */
#include "QUIBApp/Widgets/Margin/MarginLine.hpp"

#include <QAbstractItemView>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include "QUIBApp/Session/MarginText.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBCore/Numbers.hpp"

namespace quib {

using widgets::colour;
using widgets::qtext;

namespace {

constexpr int linePad = 8, lineGap = 8, numberBox = 24, swatchSide = 7, notesIndent = 26, lineSpacingExtra = 7;

QFont numberFont() {
    QFont font = widgets::font(11);
    return font;
}

// What a line shows, worked out from its data. A continuation has no number, swatch or emphasis.
struct LineParts {
    bool continuation = false;
    QString number;
    QString statement;
    std::optional<Colour> swatch;
    QVector<QTextLayout::FormatRange> emphasis;
};

LineParts partsOf(const MarginLineData& data) {
    LineParts parts;
    parts.continuation = MarginScript::isContinuation(data.line);
    parts.number = parts.continuation ? QString() : qtext(numbers::integer(data.index + 1));
    parts.statement = qtext(data.line);
    if (parts.continuation) return parts;
    parts.swatch = data.swatch;
    for (const std::string& phrase : data.emphasised) {
        const QString word = qtext(phrase);
        // The search runs on the converted text because format ranges count QString units, not
        // bytes. Only the first occurrence is emphasised, and a phrase not found is passed over.
        const qsizetype at = parts.statement.indexOf(word, 0, Qt::CaseSensitive);
        if (at < 0) continue;
        QTextLayout::FormatRange range;
        range.start = int(at);
        range.length = int(word.size());
        range.format.setFontWeight(QFont::Medium);
        parts.emphasis.push_back(range);
    }
    return parts;
}

QString toggleText(const MarginLineData& data, bool expanded) {
    return QString::fromUtf8(expanded ? "\u2304 " : "\u203a ") +
           qtext(MarginScript::notesLabel(data.notices.size(), expanded));
}

int toggleWidth(const MarginLineData& data, bool expanded) {
    if (data.notices.empty()) return 0;
    return int(std::ceil(QFontMetricsF(widgets::font(11)).horizontalAdvance(toggleText(data, expanded)))) + 2;
}

// The statement's text laid out in the width, lines 7 points apart; its height.
double layOutStatement(QTextLayout& layout, double width) {
    // Steps by the font's height rather than each line's own, so the layout must already carry its
    // font. Three lines of 16 give 16 + 7 + 16 + 7 + 16 = 62.
    const double lineHeight = QFontMetricsF(layout.font()).height();
    double y = 0;
    layout.beginLayout();
    for (bool first = true;; first = false) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1.0, width));
        if (!first) y += lineSpacingExtra;
        line.setPosition(QPointF(0, y));
        y += lineHeight;
    }
    layout.endLayout();
    return y;
}

struct LineGeometry {
    QRectF number, statement, toggle, swatch;
    double rowHeight = 0;
};

// With a null layout the text is laid out in a local one and only the rectangles survive. A layout
// passed in must already hold parts.statement, and comes back ready to draw at the statement's
// corner. Of the frame only left, right and top are read, so its height has no effect.
LineGeometry geometryOf(const MarginLineData& data, const LineParts& parts, bool expanded, const QRect& frame,
                        QTextLayout* layout) {
    LineGeometry g;
    const double left = frame.left() + linePad + (parts.continuation ? linePad : 0);
    // QRect::right() is one less than left plus width, hence the + 1. In a frame 272 wide from 0,
    // right is 264 and a numbered line's statement starts at 40. A toggle 50 wide and a swatch
    // take 58 and 15 with their gaps, so the text ends at 191, the toggle spans 199 to 249 and the
    // swatch 257 to 264.
    const double right = frame.right() + 1 - linePad;
    const double top = frame.top() + 2;
    const int toggle = toggleWidth(data, expanded);
    double end = right;
    if (parts.swatch) end -= swatchSide + lineGap;
    if (toggle) end -= toggle + lineGap;
    const double statementLeft = left + numberBox + lineGap;
    QTextLayout own(parts.statement, widgets::font(13));
    QTextLayout& used = layout ? *layout : own;
    used.setFont(widgets::font(13));
    used.setFormats(parts.emphasis);
    const double height = layOutStatement(used, end - statementLeft);
    const double firstLine = QFontMetricsF(widgets::font(13)).height();
    g.number = QRectF(left, top, numberBox, firstLine);
    g.statement = QRectF(statementLeft, top, end - statementLeft, height);
    double x = end + lineGap;
    if (toggle) {
        g.toggle = QRectF(x, top, toggle, firstLine);
        x += toggle + lineGap;
    }
    if (parts.swatch) g.swatch = QRectF(x, top + (firstLine - swatchSide) / 2, swatchSide, swatchSide);
    g.rowHeight = height + 4;
    return g;
}

// Repeats the sums paint makes for the notes, a gap of 1 and then the wrapped height at the same
// width, so a change in one must be made in both. The height of 10000 leaves the text room
// downwards.
int notesHeight(const MarginLineData& data, int width) {
    const QFontMetrics metrics(widgets::font(11));
    int h = 0;
    for (const std::string& note : data.notices)
        h += 1 + metrics
                     .boundingRect(QRect(0, 0, std::max(1, width - notesIndent - linePad), 10000), Qt::TextWordWrap,
                                   qtext(note))
                     .height();
    return h;
}

} // namespace

MarginLine::MarginLine(const Theme& theme, MarginLineData data, bool expanded, QWidget* parent)
    : QWidget(parent), theme_(theme), data_(std::move(data)), expanded_(expanded) {
    // Not fixed in height: a layout caps a fixed widget's height for its width at its hint.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(true);
}

QSize MarginLine::sizeHint() const { return {272, heightForWidth(272)}; }
int MarginLine::heightForWidth(int width) const { return heightFor(data_, expanded_, width); }

int MarginLine::heightFor(const MarginLineData& data, bool expanded, int width) {
    const LineParts parts = partsOf(data);
    const LineGeometry g = geometryOf(data, parts, expanded, QRect(0, 0, width, 100), nullptr);
    int h = int(std::ceil(g.rowHeight));
    if (expanded && !data.notices.empty()) h += notesHeight(data, width);
    return h;
}

QRect MarginLine::toggleRect(const QRect& frame, const MarginLineData& data, bool expanded) {
    if (data.notices.empty()) return {};
    const LineParts parts = partsOf(data);
    return geometryOf(data, parts, expanded, frame, nullptr).toggle.toAlignedRect();
}

void MarginLine::paint(QPainter& p, const QRect& frame, const Theme& theme, const MarginLineData& data, bool expanded) {
    const LineParts parts = partsOf(data);
    // Built with the text alone: geometryOf sets the font and emphasis and breaks the lines, so it
    // must run before draw.
    QTextLayout layout(parts.statement);
    const LineGeometry g = geometryOf(data, parts, expanded, frame, &layout);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(numberFont());
    p.setPen(colour(theme.secondaryText));
    p.drawText(g.number, Qt::AlignRight | Qt::AlignVCenter, parts.number);
    p.setPen(colour(parts.continuation ? theme.secondaryText : theme.text));
    layout.draw(&p, g.statement.topLeft());
    if (!g.toggle.isEmpty()) {
        p.setFont(widgets::font(11));
        p.setPen(colour(theme.secondaryText));
        p.drawText(g.toggle, Qt::AlignLeft | Qt::AlignVCenter, toggleText(data, expanded));
    }
    if (parts.swatch) {
        p.setBrush(colour(*parts.swatch));
        p.setPen(QPen(colour(theme.border), 0.5));
        p.drawEllipse(g.swatch);
    }
    if (expanded && !data.notices.empty()) {
        p.setFont(widgets::font(11));
        p.setPen(colour(theme.secondaryText));
        const QFontMetrics metrics(p.font());
        // Starts at the rounded-up row height, where heightFor begins adding the notes.
        int y = frame.top() + int(std::ceil(g.rowHeight));
        const int width = std::max(1, frame.width() - notesIndent - linePad);
        for (const std::string& note : data.notices) {
            y += 1;
            const QRect box(frame.left() + notesIndent, y, width, 10000);
            const QRect used = metrics.boundingRect(box, Qt::TextWordWrap, qtext(note));
            p.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, qtext(note));
            y += used.height();
        }
    }
    p.restore();
}

void MarginLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    widgets::holdHeightForWidth(this);
}

void MarginLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), theme_, data_, expanded_);
}

void MarginLine::mouseReleaseEvent(QMouseEvent* event) {
    // Tested with the state now painted, before it flips. A release elsewhere goes to QWidget,
    // which ignores it and so lets the parent have it.
    if (toggleRect(rect(), data_, expanded_).contains(event->position().toPoint())) {
        expanded_ = !expanded_;
        updateGeometry();
        update();
        if (onToggle) onToggle(expanded_);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void MarginLine::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (onHover) onHover(MarginScript::isContinuation(data_.line) ? std::nullopt : data_.subject);
}

void MarginLine::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (onHover) onHover(std::nullopt);
}

// MARK: the lazy list

void ScriptLinesModel::set(std::vector<MarginLineData> lines, std::optional<std::string> filterNote) {
    // Equal contents spare the view a full reset. A real change leaves the expanded set alone,
    // which is keyed by script index and not by row.
    if (lines == lines_ && filterNote == note_) return;
    beginResetModel();
    lines_ = std::move(lines);
    note_ = std::move(filterNote);
    endResetModel();
}

int ScriptLinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(lines_.size()) + (note_ ? 1 : 0);
}

QVariant ScriptLinesModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    if (const MarginLineData* shown = line(index.row())) return qtext(shown->line);
    return note_ ? qtext(*note_) : QVariant();
}

const MarginLineData* ScriptLinesModel::line(int row) const {
    // The note, when there is one, is row 0 and moves the lines down by one: row 0 gives -1 and so
    // null, row 1 the first line. The pointer is into lines_ and must not be kept past a change of
    // the lines.
    const int at = row - (note_ ? 1 : 0);
    return at >= 0 && at < int(lines_.size()) ? &lines_[std::size_t(at)] : nullptr;
}

std::optional<int> ScriptLinesModel::row(std::int64_t scriptIndex) const {
    // Rows and script indexes differ once lines are left out: with a note above lines of index 3
    // and 7, index 7 is found at 1 and answered as row 2. An index not listed gives nothing.
    for (std::size_t k = 0; k < lines_.size(); ++k)
        if (lines_[k].index == scriptIndex) return int(k) + (note_ ? 1 : 0);
    return std::nullopt;
}

void MarginLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (const MarginLineData* shown = model_.line(index.row()))
        MarginLine::paint(*painter, option.rect, theme_, *shown, model_.expanded.count(shown->index) > 0);
    else if (model_.filterNote())
        paintFilterNote(*painter, option.rect, theme_, *model_.filterNote());
}

QSize MarginLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The row wraps at the width it is painted in: the view's, when the
    // option carries none yet or a stale one.
    int width = option.rect.width();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) width = view->viewport()->width();
    width = std::max(1, width > 0 ? width : 272);
    const MarginLineData* shown = model_.line(index.row());
    if (!shown) return {width, filterNoteHeight()};
    const bool expanded = model_.expanded.count(shown->index) > 0;
    // Heights are kept for one width at a time, and dropped wholesale past 262144 entries so that
    // edits cannot grow the map without end.
    if (width != heightsWidth_ || heights_.size() > std::size_t(1) << 18) {
        heights_.clear();
        heightsWidth_ = width;
    }
    // A swatch takes room from the text beside it.
    std::string key = std::to_string(shown->index) + (expanded ? "+" : "-") + (shown->swatch ? "*" : " ") + shown->line;
    for (const std::string& note : shown->notices) key += '\n' + note;
    const auto [at, added] = heights_.try_emplace(std::move(key), 0);
    if (added) at->second = MarginLine::heightFor(*shown, expanded, width);
    return {width, at->second};
}

bool MarginLineDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const MarginLineData* shown = model_.line(index.row());
    if (!shown) return false;
    const bool open = model_.expanded.count(shown->index) > 0;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (!MarginLine::toggleRect(option.rect, *shown, open).contains(mouse->position().toPoint())) return false;
    // The set is a plain member, so the model signals nothing; the sizeHintChanged below is what
    // makes the view lay out again.
    if (open)
        model_.expanded.erase(shown->index);
    else
        model_.expanded.insert(shown->index);
    // The row's height changes with its notes.
    Q_EMIT sizeHintChanged(index);
    return true;
}

ScriptColumn::ScriptColumn(QWidget* parent) : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    // Scrolling by whole items starts the top row at the top edge, which fitFoot counts from.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::NoSelection);
    setResizeMode(QListView::Adjust);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fitFoot(); });
}

void ScriptColumn::updateGeometries() {
    QListView::updateGeometries();
    fitFoot();
}

// In a room of 100 with rows of 40, two fit and the third would reach 120, so 20 is left clear.
// Next time the viewport is 80 high, and 80 + 20 gives the same room and the same answer. When the
// rows from the top down all fit, or the list is empty, nothing is left clear.
void ScriptColumn::fitFoot() {
    // Setting the margins resizes the viewport, which can bring updateGeometries and so this
    // method back in; the flag ends that round.
    if (fitting_ || !model()) return;
    fitting_ = true;
    // The height the lines have, whatever is left clear at the foot now.
    const int room = viewport()->height() + foot_;
    const QModelIndex top = indexAt(QPoint(1, 1));
    int used = 0, foot = 0;
    if (top.isValid()) {
        for (int row = top.row(); row < model()->rowCount(); ++row) {
            const int h = visualRect(model()->index(row, 0)).height();
            if (used + h > room) {
                // A line would be cut here; one taller than all the room is shown as it is.
                foot = used > 0 ? room - used : 0;
                break;
            }
            used += h;
        }
    }
    if (foot != foot_) {
        foot_ = foot;
        setViewportMargins(0, 0, 0, foot_);
    }
    fitting_ = false;
}

int ScriptColumn::linesHeight(int most) const {
    if (!model()) return 0;
    int height = 0;
    const int rows = model()->rowCount();
    for (int row = 0; row < rows && row < most; ++row) height += std::max(0, sizeHintForRow(row));
    return height;
}

QSize ScriptColumn::sizeHint() const {
    // Long scripts scroll; beyond forty lines the hint stops growing.
    return {QListView::sizeHint().width(), linesHeight(40)};
}

QSize ScriptColumn::minimumSizeHint() const {
    // Three lines, or fewer when the script is shorter; one line's room when
    // it is empty; never less than the tallest line, which would show cut.
    int lines = linesHeight(leastLines);
    // Stops at 400 rows to bound the work on long scripts. With rows of 24, 24, 24 and 90, three
    // lines come to 72 and the fourth raises that to 90.
    if (model())
        for (int row = 0; row < model()->rowCount() && row < 400; ++row) lines = std::max(lines, sizeHintForRow(row));
    return {0, lines > 0 ? lines : MarginLine::heightFor(MarginLineData{0, "show", {}}, false, 272)};
}

void ScriptColumn::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Lines wrap at the column's width, so their height follows it.
    if (viewport()->width() != laidOutWidth_) {
        laidOutWidth_ = viewport()->width();
        updateGeometry();
    }
}

void paintFilterNote(QPainter& p, const QRect& frame, const Theme& theme, const std::string& note) {
    p.save();
    p.setFont(widgets::font(11));
    p.setPen(colour(theme.warning));
    p.drawText(frame.adjusted(0, 4, 0, -4), Qt::AlignLeft | Qt::AlignVCenter, qtext(note));
    p.restore();
}

// The 8 is the 4 above and 4 below that paintFilterNote trims from its frame. The note is drawn
// without wrapping, so one line's height is enough at any width.
int filterNoteHeight() { return QFontMetrics(widgets::font(11)).height() + 8; }

} // namespace quib
