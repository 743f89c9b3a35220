/*
 * Shows one line as a subject, an optional detail and a row of controls, and turns clicks into
 * statements or a dismissal. setLine stores the line and its sites, then rebuild throws the old
 * controls away and makes new ones for the line's kind. place sets the geometry by hand, after
 * each rebuild and each resize, giving the controls their full width first and the text what is
 * left. Statement clicks pass through send, which drops them while no onStatement is set. Themes
 * are held by address, so a theme must outlive the bar.
 */
#include "QUIBApp/Widgets/Canvas/OverlayLineView.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QtGlobal>

#include "QUIBApp/Session/Snapshot.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBStyle/Panels/ContextBar.hpp"
#include "QUIBStyle/Script/MenuCatalogue.hpp"

namespace quib {

using widgets::colour;
using widgets::qtext;

namespace {

constexpr int overlayHeight = 32, overlayPadding = 12, overlaySpacing = 8;

// The "frozen" badge: chrome-ground text on an accent capsule.
class FrozenBadge : public QLabel {
public:
    FrozenBadge(const Theme& theme, QWidget* parent) : QLabel(QStringLiteral("frozen"), parent), theme_(theme) {
        setTextFormat(Qt::PlainText);
        setFont(widgets::font(11));
        setContentsMargins(4, 1, 4, 1);
        setAlignment(Qt::AlignCenter);
        widgets::ink(this, theme.chromeGround);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour(theme_.accent));
        const QRectF r(rect());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // Ended before the label's own paintEvent opens a painter on the same widget, since only
        // one may be active at a time. The text then lands on top of the capsule.
        p.end();
        QLabel::paintEvent(event);
    }

private:
    // Never repointed: when the bar's theme changes, rebuild makes a new badge.
    const Theme& theme_;
};

} // namespace

// MARK: elided text

ElidedText::ElidedText(Qt::TextElideMode mode, QWidget* parent) : QWidget(parent), mode_(mode) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedText::setText(const QString& text) {
    text_ = text;
    updateGeometry();
    update();
}

void ElidedText::setInk(const QColor& ink) {
    ink_ = ink;
    update();
}

// Worked out from the current width at each call, so a resize leaves nothing stale. Text that fits
// comes back whole.
QString ElidedText::shown() const { return fontMetrics().elidedText(text_, mode_, width()); }

// One pixel more than the text's advance, so that text given its hinted width is not elided.
QSize ElidedText::sizeHint() const { return {fontMetrics().horizontalAdvance(text_) + 1, fontMetrics().height()}; }

void ElidedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(ink_);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter, shown());
}

// MARK: the bar

OverlayLineView::OverlayLineView(const Theme& theme, QWidget* parent) : QWidget(parent), theme_(&theme) {
    setObjectName(QStringLiteral("overlayLine"));
    setFixedHeight(overlayHeight);
    subject_ = new ElidedText(Qt::ElideMiddle, this);
    subject_->setFont(widgets::font(13, QFont::DemiBold));
    detail_ = new ElidedText(Qt::ElideRight, this);
    QFont digits = widgets::font(12);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    // Asks for figures of equal width, so a changing number does not shift the text after it.
    // QFont has this call only from Qt 6.7 on.
    digits.setFeature(QFont::Tag("tnum"), 1);
#endif
    detail_->setFont(digits);
}

// Walks the UTF-8 text by code point, so a letter of several bytes is changed as a whole. Whatever
// is not a letter is copied and starts a new word, hyphens and digits included: "ball-and-stick"
// becomes "Ball-And-Stick".
std::string OverlayLineView::capitalised(std::string_view text) {
    std::string out;
    bool wordStart = true;
    for (std::size_t k = 0; k < text.size();) {
        const auto [point, length] = text::decodeAt(text, k);
        const std::string_view character = text.substr(k, length);
        k += length;
        if (!text::isLetter(point)) {
            out += character;
            wordStart = true;
            continue;
        }
        out += wordStart ? text::uppercased(character) : text::lowercased(character);
        wordStart = false;
    }
    return out;
}

// A "#" is refused only at the start or straight after a space: "A#1" passes, "A #1" does not.
// Tabs and line breaks fall under the control characters. The bytes are read as unsigned, because
// a signed char would make the bytes of non-ASCII letters negative and refuse them as well. An
// empty subject passes.
bool OverlayLineView::speakable(std::string_view subject) {
    bool afterBlank = true;
    for (unsigned char c : subject) {
        if (c < 0x20 || c == 0x7F) return false;
        if (c == '#' && afterBlank) return false;
        afterBlank = c == ' ';
    }
    return true;
}

QString OverlayLineView::text() const {
    if (!line_) return {};
    return line_->detail.empty() ? qtext(line_->subject) : qtext(line_->subject + " \u2014 " + line_->detail);
}

QString OverlayLineView::plainMenuTitle(const QString& title) { return title + QStringLiteral("  \u2304"); }

void OverlayLineView::setTheme(const Theme& theme) {
    theme_ = &theme;
    // Before the first setLine there is nothing to rebuild, and rebuild reads the line without
    // checking for it.
    if (line_) rebuild(sites_);
}

void OverlayLineView::setLine(const OverlayLine::Line& line, std::vector<Site> sites) {
    line_ = line;
    sites_ = std::move(sites);
    rebuild(sites_);
}

void OverlayLineView::send(const std::string& statement) {
    if (onStatement) onStatement(statement);
}

// The button belongs to controlRow_, so rebuild must have made the row before this is called, and
// the button goes when the row is next replaced.
QPushButton* OverlayLineView::plainButton(const QString& text, bool semibold, const Colour& ink) {
    auto* button = new QPushButton(text, controlRow_);
    button->setFlat(true);
    button->setFont(widgets::font(12, semibold ? QFont::DemiBold : QFont::Normal));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"));
    widgets::ink(button, ink);
    return button;
}

QWidget* OverlayLineView::menu(const QString& title, const std::vector<std::pair<QString, std::string>>& items) {
    // A snapshot gets a plain label with no menu behind it. Its text carries the added mark, so
    // control finds it by plainMenuTitle(title), not by the bare title.
    if (Snapshot::isRenderingSnapshot) {
        auto* plain = new QLabel(plainMenuTitle(title), controlRow_);
        plain->setTextFormat(Qt::PlainText);
        plain->setFont(widgets::font(12));
        widgets::ink(plain, theme_->accent);
        return plain;
    }
    QPushButton* button = plainButton(title, false, theme_->accent);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"
                                         "QPushButton::menu-indicator { image: none; width: 0; }"));
    auto* list = new QMenu(button);
    for (const auto& item : items) {
        // Shown as it is: an "&" from a file's names is no shortcut mark.
        QAction* action = list->addAction(QString(item.first).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The statement is copied into the handler, because the list of items is a local of
        // rebuild and is gone by the time of a click.
        connect(action, &QAction::triggered, this, [this, statement = item.second] { send(statement); });
    }
    button->setMenu(list);
    return button;
}

void OverlayLineView::rebuild(const std::vector<Site>& sites) {
    // Deleting the row deletes the controls in it, so the pointers in controls_ must be dropped
    // with it. On the first call the row is null and the delete does nothing.
    delete controlRow_;
    controls_.clear();
    controlRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(controlRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(overlaySpacing);
    const OverlayLine::Line& line = *line_;
    subject_->setText(qtext(line.subject));
    subject_->setInk(colour(line.isProblem() ? theme_->warning : theme_->text));
    detail_->setText(qtext(line.detail));
    detail_->setInk(colour(theme_->secondaryText));
    // place asks for this flag and gives a hidden detail neither width nor gap.
    detail_->setVisible(!line.detail.empty());

    using Kind = OverlayLine::Controls::Kind;
    // The statements name the selection by its phrase, not by the reading the line shows.
    const std::string& subject = line.controls.phrase.empty() ? line.subject : line.controls.phrase;
    switch (line.controls.kind) {
    case Kind::none: break;
    case Kind::dismiss:
    case Kind::cancel: {
        QPushButton* button =
            plainButton(line.controls.kind == Kind::dismiss ? QStringLiteral("Dismiss") : QStringLiteral("Cancel"),
                        true, theme_->secondaryText);
        // The same callback serves "Dismiss" and "Cancel"; it is looked up at the click, so it can
        // be set after the line.
        connect(button, &QPushButton::clicked, this, [this] {
            if (onDismiss) onDismiss();
        });
        controls_.push_back(button);
        break;
    }
    case Kind::verbs: {
        std::vector<std::pair<QString, std::string>> styles, colourings;
        for (const std::string& name : MenuCatalogue::styles())
            styles.emplace_back(qtext(capitalised(name)), "show " + subject + " as " + name);
        for (const std::string& phrase : MenuCatalogue::ramps())
            colourings.emplace_back(qtext(capitalised(phrase)), "colour " + subject + " " + phrase);
        controls_.push_back(menu(QStringLiteral("Show as"), styles));
        controls_.push_back(menu(QStringLiteral("Colour"), colourings));
        QPushButton* hide = plainButton(QStringLiteral("Hide"), false, theme_->accent);
        // Captures the subject by value: it is a reference into the stored line here, and the
        // handler needs a string of its own.
        connect(hide, &QPushButton::clicked, this, [this, subject] { send("hide " + subject); });
        controls_.push_back(hide);
        QPushButton* look = plainButton(QStringLiteral("Look at"), false, theme_->accent);
        connect(look, &QPushButton::clicked, this, [this, subject] { send("look at " + subject); });
        controls_.push_back(look);
        // The language has no quotation marks: a subject that would not read
        // back as itself (a line break, a comment mark from a file's names)
        // offers no verb rather than send a statement other than the one shown.
        if (!speakable(subject))
            for (QWidget* control : controls_) control->setEnabled(false);
        break;
    }
    case Kind::provenance: controls_.push_back(new FrozenBadge(*theme_, controlRow_)); break;
    case Kind::structure: {
        // The title shows the line's own count, while the entries come from the sites handed to
        // setLine, so the caller keeps the two in step. With a count of 0 there is no menu.
        if (line.controls.sites >= 1) {
            std::vector<std::pair<QString, std::string>> entries;
            for (const Site& site : sites)
                entries.emplace_back(qtext(site.label + " \u2014 " + site.evidence), site.statement);
            controls_.push_back(menu(
                QStringLiteral("Sites (") + qtext(numbers::integer(line.controls.sites)) + QLatin1Char(')'), entries));
        }
        if (line.controls.hasMap) {
            std::vector<std::pair<QString, std::string>> levels;
            // Label and statement format the level alike, so the menu names what is sent: 1.5 is
            // offered as "1.5 σ" and sends "show the map at 1.5 sigma".
            for (double level : ContextBar::offeredContours)
                levels.emplace_back(qtext(numbers::fixed(level, 1) + " \u03C3"),
                                    "show the map at " + numbers::fixed(level, 1) + " sigma");
            controls_.push_back(menu(QStringLiteral("Contour"), levels));
        }
        break;
    }
    }
    for (QWidget* control : controls_) row->addWidget(control, 0, Qt::AlignVCenter);
    // A child made after its parent was shown stays hidden until it is shown itself.
    controlRow_->show();
    place();
}

// Compares the whole text exactly. Buttons, menu buttons, plain labels and the badge are found;
// the entries inside a menu are not searched.
QWidget* OverlayLineView::control(const QString& text) const {
    for (QWidget* widget : controls_) {
        if (auto* button = qobject_cast<QPushButton*>(widget); button && button->text() == text) return widget;
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->text() == text) return widget;
    }
    return nullptr;
}

void OverlayLineView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// With a width of 400 and controls 120 wide, the inner width is 376 and the text gets 376 - 120 -
// 8 = 248. A subject of 100 then leaves the detail at most 140; a subject of 300 is cut to 248 and
// the detail gets 0. The controls start at 268, 8 points after the text's end at 260. Before the
// first line there is no control row, and a resize places only the text.
void OverlayLineView::place() {
    const int inner = std::max(0, width() - 2 * overlayPadding);
    const QSize controlsSize = controlRow_ ? controlRow_->sizeHint() : QSize();
    const int controlsWidth = controls_.empty() ? 0 : controlsSize.width();
    // The text keeps at least the flexible space's 8 points before the controls.
    const int room = std::max(0, inner - controlsWidth - overlaySpacing);
    // Asks whether the detail would show with the bar, so the answer holds even before the bar
    // itself is visible.
    const bool detailed = detail_->isVisibleTo(this);
    const int subjectWidth = std::min(subject_->sizeHint().width(), room);
    const int detailWidth =
        detailed ? std::clamp(room - subjectWidth - overlaySpacing, 0, detail_->sizeHint().width()) : 0;
    const auto centred = [this](int h) { return (height() - h) / 2; };
    subject_->setGeometry(overlayPadding, centred(subject_->sizeHint().height()), subjectWidth,
                          subject_->sizeHint().height());
    if (detailed)
        detail_->setGeometry(overlayPadding + subjectWidth + overlaySpacing, centred(detail_->sizeHint().height()),
                             detailWidth, detail_->sizeHint().height());
    if (controlRow_)
        controlRow_->setGeometry(width() - overlayPadding - controlsWidth, centred(controlsSize.height()),
                                 controlsWidth, controlsSize.height());
}

} // namespace quib
