/*
 * Provides the entry field, the chips and the wrapping rows of a start page. Text typed into an
 * AccessionField is matched against its candidates to draw a ghost completion; on sending it is
 * trimmed, expanded by one callback and handed line by line to another. FlowRow measures and
 * places its items with the same function, so the height it asks for agrees with where the items
 * land. ChipRow fills such a row and tells the session observer where its first chip is. The
 * widgets that paint themselves hold the theme by reference, so it must outlive them.
 */
#include "QUIBApp/Widgets/Start/DoorControls.hpp"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBStyle/Panels/ContextBar.hpp"

namespace quib {

using widgets::colour;
using widgets::ink;
using widgets::plainLabel;
using widgets::qtext;
using widgets::utf8;

// The painter here ends when the function returns. A caller may therefore open its own painter on
// the same widget afterwards, as Chip does for its text, but must not have one active during the
// call.
void paintEdged(QWidget* widget, const Colour& fill, const Colour& edge, double radius) {
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF inside = QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A negative radius gives a capsule: a widget 21 high has an inside height of 20 and so
    // corners of radius 10.
    const double r = radius < 0 ? inside.height() / 2 : radius;
    p.setPen(QPen(colour(edge), 1));
    p.setBrush(colour(fill));
    p.drawRoundedRect(inside, r, r);
}

// MARK: bay

Bay::Bay(const Theme& theme, const std::string& kicker, const std::string& title, const std::string& blurb,
         QWidget* content, QWidget* parent)
    : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 32, 24, 32);
    stack->setSpacing(8);
    kicker_ = plainLabel(qtext(kicker).toUpper(), 11, QFont::DemiBold, theme.secondaryText, this);
    // The letter spacing is set on a copy of the label's font, which must be set back on the label
    // to take effect.
    QFont tracked = kicker_->font();
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    kicker_->setFont(tracked);
    stack->addWidget(kicker_);
    QLabel* named = plainLabel(qtext(title), 16, QFont::DemiBold, theme.text, this);
    named->setWordWrap(true);
    stack->addWidget(named);
    blurb_ = plainLabel(qtext(blurb), 13, QFont::Normal, theme.secondaryText, this);
    blurb_->setWordWrap(true);
    blurb_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    // A short blurb still takes 56, so the controls of neighbouring bays start level as long as
    // their titles are equally tall and no blurb needs more.
    blurb_->setMinimumHeight(56);
    stack->addWidget(blurb_);
    // Null content leaves a bay with its heading alone. Otherwise the bay becomes the parent and
    // deletes the content with itself.
    if (content) {
        content->setParent(this);
        stack->addWidget(content);
    }
    // A bay taller than its stack keeps the stack at its top.
    stack->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// MARK: accession field

AccessionField::AccessionField(const Theme& theme, const std::string& placeholder, std::vector<std::string> completions,
                               Statements statements, std::function<void(const std::string&)> onStatement,
                               QWidget* parent)
    : QWidget(parent), theme_(theme), statements_(std::move(statements)), onStatement_(std::move(onStatement)) {
    // The placeholder is itself a candidate, so it can be completed like the others. If it is also
    // among the completions it stands in the list twice; nothing here removes duplicates.
    candidates_.push_back(placeholder);
    candidates_.insert(candidates_.end(), completions.begin(), completions.end());
    setFixedHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    field_ = new QLineEdit(this);
    field_->setFrame(false);
    field_->setFont(widgets::font(16, QFont::Normal, true));
    field_->setPlaceholderText(qtext(placeholder));
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Text, colour(theme.text));
    palette.setColor(QPalette::PlaceholderText, colour(theme.secondaryText));
    field_->setPalette(palette);
    // The filter sees Tab before the line edit does, and also tells when the field's size changes.
    field_->installEventFilter(this);
    row->addWidget(field_, 1);
    // The ghost is a child of the line edit, so it is positioned in the edit's coordinates. It
    // lets the mouse through, and a click on it still sets the cursor in the field.
    ghost_ = plainLabel(QString(), 16, QFont::Normal, theme.secondaryText, field_, true);
    ghost_->setAttribute(Qt::WA_TransparentForMouseEvents);
    ghost_->hide();
    send_ = new QPushButton(QStringLiteral("\u21B5"), this);
    send_->setFlat(true);
    send_->setFont(widgets::font(13));
    send_->setCursor(Qt::PointingHandCursor);
    send_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"));
    row->addWidget(send_);
    connect(field_, &QLineEdit::textChanged, this, [this] { typed(); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { send(); });
    connect(send_, &QPushButton::clicked, this, [this] { send(); });
    // Puts the empty field in its starting state: send button disabled, ghost hidden.
    typed();
}

std::optional<std::string> AccessionField::suggestion() const {
    return Completion::suggest(utf8(field_->text()), candidates_);
}

// Visibility is asked relative to the field, so the answer is right even while the window itself
// is not on screen.
QString AccessionField::ghost() const { return ghost_->isVisibleTo(field_) ? ghost_->text() : QString(); }

// Brings the send button and the ghost in line with the text. It runs on each text change and on
// each resize of the field.
void AccessionField::typed() {
    const QString text = field_->text();
    const bool empty = text.isEmpty();
    send_->setEnabled(!empty);
    ink(send_, empty ? theme_.secondaryText : theme_.accent);
    const std::optional<std::string> suggested = empty ? std::nullopt : suggestion();
    if (!suggested) {
        ghost_->hide();
        return;
    }
    // The suggestion past as many user-perceived characters as are typed.
    const std::vector<std::string> typedCharacters = text::graphemes(utf8(text));
    const std::vector<std::string> suggestedCharacters = text::graphemes(*suggested);
    std::string rest;
    // The typed part is skipped by count, not compared again: "1A" against "1ABC" leaves "BC".
    // When at least as many characters are typed as suggested, the rest is empty and the ghost is
    // hidden below.
    for (std::size_t k = typedCharacters.size(); k < suggestedCharacters.size(); ++k) rest += suggestedCharacters[k];
    ghost_->setText(qtext(rest));
    const QMargins margins = field_->textMargins();
    const int x = margins.left() + 2 + field_->fontMetrics().horizontalAdvance(text);
    // The ghost must take the size of its new text first, because the next line uses its height to
    // centre it.
    ghost_->adjustSize();
    ghost_->move(x, (field_->height() - ghost_->height()) / 2);
    ghost_->setVisible(!rest.empty());
}

// An entry of white space alone does nothing. Without a statements callback no line is sent, yet
// the field is still cleared unless the entry is to be kept.
void AccessionField::send() {
    const std::string typedText = utf8(field_->text());
    const std::string entry(text::trimmedWhiteSpace(typedText));
    if (entry.empty()) return;
    const std::vector<std::string> lines = statements_ ? statements_(entry) : std::vector<std::string>{};
    for (const std::string& line : lines)
        if (onStatement_) onStatement_(line);
    if (!keepsEntryAfterSending) field_->clear();
}

bool AccessionField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Tab is swallowed only when it changes the text. With no suggestion, or one already typed
        // in full, it goes on and moves the focus as usual. Setting the text also runs typed(),
        // which refreshes the ghost.
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
            const std::optional<std::string> suggested = suggestion();
            if (suggested && qtext(*suggested) != field_->text()) {
                field_->setText(qtext(*suggested));
                return true;
            }
        }
    }
    // The ghost is centred by the field's height, so a new size means placing it again.
    if (watched == field_ && event->type() == QEvent::Resize) typed();
    return QWidget::eventFilter(watched, event);
}

void AccessionField::paintEvent(QPaintEvent*) { paintEdged(this, theme_.chromeGround, theme_.border, 12); }

// MARK: chips

Chip::Chip(const Theme& theme, const std::string& text, bool mono, std::function<void()> action, QWidget* parent)
    // Shown as it is: an "&" in a sample's file name is no shortcut mark.
    : QPushButton(qtext(text).replace(QLatin1Char('&'), QStringLiteral("&&")), parent), theme_(theme),
      label_(qtext(text)) {
    setFlat(true);
    setFont(widgets::font(11, QFont::Normal, mono));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

// Measures label_ and not text(), which holds each "&" doubled and would come out too wide. A
// label 60 wide in a font 14 high gives a chip of 76 by 20.
QSize Chip::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(label_) + 16, metrics.height() + 6};
}

void Chip::paintEvent(QPaintEvent*) {
    paintEdged(this, theme_.chip, theme_.border, -1);
    QPainter p(this);
    p.setPen(colour(theme_.text));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, label_);
}

namespace {
// The gap between neighbours in a line and also between lines.
constexpr int flowGap = 8;
} // namespace

FlowRow::FlowRow(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FlowRow::add(QWidget* item) {
    item->setParent(this);
    items_.push_back(item);
    // The items are placed at once, at no less than their one-line width, so they have a usable
    // geometry before the first resize.
    flow(std::max(width(), sizeHint().width()), true);
    updateGeometry();
}

// Each line is as high as the tallest item in the whole row. With items 40, 50 and 30 wide and 20
// high in a width of 100, the second starts at 48 and ends at 98; the third would start at 106, so
// it wraps to y = 28 and the result is 48. An empty row returns 0.
int FlowRow::flow(int width, bool place) const {
    int lineHeight = 0;
    for (const QWidget* item : items_) lineHeight = std::max(lineHeight, item->sizeHint().height());
    int x = 0, y = 0;
    for (QWidget* item : items_) {
        const QSize size = item->sizeHint();
        // An item wider than the whole row still gets a line of its own.
        if (x > 0 && x + size.width() > width) x = 0, y += lineHeight + flowGap;
        if (place) item->setGeometry(x, y + (lineHeight - size.height()) / 2, size.width(), size.height());
        x += size.width() + flowGap;
    }
    return y + lineHeight;
}

// The width that holds everything on one line: items of 40, 50 and 30 give 136 with two gaps, and
// at exactly that width flow() does not wrap.
QSize FlowRow::sizeHint() const {
    int width = 0;
    for (const QWidget* item : items_) width += (width > 0 ? flowGap : 0) + item->sizeHint().width();
    return {width, flow(width, false)};
}

// The narrowest useful width is that of the widest item, and the height is what the wrapped lines
// need there. Items of 40, 50 and 30, each 20 high, give 50 by 76 on three lines.
QSize FlowRow::minimumSizeHint() const {
    int widest = 0;
    for (const QWidget* item : items_) widest = std::max(widest, item->sizeHint().width());
    return {widest, flow(widest, false)};
}

int FlowRow::heightForWidth(int width) const { return flow(width, false); }

void FlowRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    flow(width(), true);
    widgets::holdHeightForWidth(this);
}

ChipRow::ChipRow(const Theme& theme, const std::string& label, const std::vector<std::string>& chips,
                 std::function<void(const std::string&)> action, QWidget* parent)
    : FlowRow(parent) {
    // The label is an ordinary item of the row but is not in chips_, so the first entry there is a
    // real chip.
    add(plainLabel(qtext(label), 11, QFont::Normal, theme.secondaryText, this));
    for (const std::string& text : chips) {
        chips_.push_back(new Chip(
            theme, text, true,
            [action, text] {
                if (action) action(text);
            },
            this));
        add(chips_.back());
    }
    if (!chips_.empty()) chips_.front()->installEventFilter(this);
}

bool ChipRow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Moves made while the chip is hidden are dropped by report(); the Show event then sends the
    // position it ended up with.
    if (!chips_.empty() && watched == chips_.front() &&
        (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize))
        report();
    return QWidget::eventFilter(watched, event);
}

void ChipRow::report() {
    if (chips_.empty() || !reports_) return;
    Chip* first = chips_.front();
    if (!first->isVisible()) return;
    // Coordinates count from the top left of the top-level window, whatever widgets lie between.
    const QPoint origin = first->mapTo(first->window(), QPoint(0, 0));
    if (auto* observer = SessionObserver::current())
        observer->partPlaced(
            SessionObserver::Part::firstStartChip,
            ScreenBox{double(origin.x()), double(origin.y()), double(first->width()), double(first->height())});
}

} // namespace quib
