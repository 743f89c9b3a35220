/*
 * Builds what the margin's tabs hold: a box for questions, the chat log, the header sheet, the
 * contacts and the ligand. Apart from the ask box, each lays out its rows once, in its
 * constructor, from the data passed in, so new data needs a new widget. Clicks do not change a
 * tab; they go out through callbacks, most of which are tested for being set before the call. The
 * contacts come either as plain labels or as a list with a model and delegate, and the ligand tab
 * keeps its inputs because later atom picks read them.
 */
#include "QUIBApp/Widgets/Margin/MarginTabs.hpp"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Session/MarginText.hpp"
#include "QUIBApp/Widgets/Margin/LigandCard.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

using widgets::colour;
using widgets::qtext;
using widgets::utf8;

// MARK: ask box

AskBox::AskBox(const Theme& theme, std::function<void(const std::string&)> onAsk, QWidget* parent)
    : QWidget(parent), theme_(theme), onAsk_(std::move(onAsk)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    row->setSpacing(4);
    field_ = new QLineEdit(this);
    field_->setFrame(false);
    field_->setPlaceholderText(QStringLiteral("ask, or type a statement"));
    field_->setFont(widgets::font(11));
    // The field is transparent so that the rounded ground drawn by paintEvent shows behind it.
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    widgets::ink(field_, theme.text);
    // The placeholder in the secondary text colour, readable on either ground.
    QPalette placeholder = field_->palette();
    // The palette is read after the ink is set and only this one colour is replaced, so the text
    // colour stays.
    placeholder.setColor(QPalette::PlaceholderText, colour(theme.secondaryText));
    field_->setPalette(placeholder);
    row->addWidget(field_, 1);
    send_ = new QToolButton(this);
    send_->setAutoRaise(true);
    send_->setText(QString::fromUtf8("\u2191"));
    send_->setFont(widgets::font(12, QFont::Bold));
    send_->setToolTip(QStringLiteral("send"));
    widgets::ink(send_, theme.accent);
    row->addWidget(send_);
    connect(field_, &QLineEdit::textChanged, this, [this] { follow(); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(send_, &QToolButton::clicked, this, [this] { submit(); });
    // No textChanged comes for the field's initial empty text, so the button's first state is set
    // by hand.
    follow();
}

void AskBox::follow() {
    // Spaces of any kind and tabs are trimmed for the test; line breaks are not.
    const QString typed = field_->text();
    bool blank = true;
    // One character that is not blank settles it: a space and a tab leave the button off, while a
    // space and then "a" turn it on at the second character.
    for (const QChar c : typed)
        if (!(c == QLatin1Char('\t') || (c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r')))) {
            blank = false;
            break;
        }
    // This governs the button alone. Return goes straight to submit, so onAsk_ has to accept blank
    // text as well.
    send_->setEnabled(!blank);
}

void AskBox::submit() {
    // Read before the field is cleared, which would lose it. Clearing also fires textChanged, so
    // the send button is already off when onAsk_ runs.
    const std::string taken = utf8(field_->text());
    field_->clear();
    if (onAsk_) onAsk_(taken);
}

void AskBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(path, colour(theme_.secondaryText, 0.1));
}

// MARK: chat log

ChatLog::ChatLog(const Theme& theme, const std::vector<ChatExchange>& chat, QWidget* parent) : QWidget(parent) {
    QVBoxLayout* column = margin::stack(this, 3);
    for (const ChatExchange& exchange : chat) {
        auto* entry = new QWidget(this);
        // No space within an exchange and 3 between exchanges, so a question, its answer and its
        // source read as one group.
        QVBoxLayout* lines = margin::stack(entry, 0);
        lines->addWidget(margin::label(exchange.asked, 11, theme.accent, QFont::DemiBold, true));
        lines->addWidget(margin::label(exchange.answer, 11, theme.text, QFont::Normal, true));
        if (exchange.source)
            lines->addWidget(margin::label(*exchange.source, 10, theme.secondaryText, QFont::Normal, true, 0.8));
        column->addWidget(entry);
    }
}

// MARK: header

HeaderTab::HeaderTab(const Theme& theme, const PDBHeader& header, QWidget* parent) : QWidget(parent) {
    QVBoxLayout* column = margin::stack(this, 4);
    for (const HeaderSheet::Row& row : HeaderSheet::rows(header)) {
        // A plain row sets label and value side by side; a block puts the label on a line of its
        // own with the wrapped value under it, which gives long text the full width.
        if (!row.block) {
            column->addWidget(margin::pairRow(row.label, row.value, 74, 6, theme, true));
            continue;
        }
        auto* block = new QWidget(this);
        QVBoxLayout* lines = margin::stack(block, 1);
        lines->setContentsMargins(0, 2, 0, 0);
        lines->addWidget(margin::label(row.label, 11, theme.secondaryText));
        QLabel* value = margin::label(row.value, 11, theme.text, QFont::Normal, true);
        // Lets the reader select and copy the value with the mouse.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(value);
        column->addWidget(block);
    }
}

// MARK: contacts

namespace {

// Holds a contact's position in the kept rows, and is left unset on heads. Painting, sizing and
// the click handler all tell the two apart by whether it is valid, so a head must never be given a
// value here.
constexpr int contactRowRole = Qt::UserRole + 1;

// Draws a group head or a contact line; heads are rows without a contact.
class ContactLineDelegate : public QStyledItemDelegate {
public:
    // The rows are held by reference and looked up at each paint, so the vector must outlive the
    // painting and keep the order in which the model's positions were given out.
    ContactLineDelegate(const Theme& theme, const std::vector<ContactTable::Row>& rows, QObject* parent)
        : QStyledItemDelegate(parent), theme_(theme), rows_(rows) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QVariant row = index.data(contactRowRole);
        const QRect r = option.rect;
        // The list hands the same painter to row after row, so font and pen are put back at the
        // end.
        p->save();
        if (!row.isValid()) {
            p->setFont(widgets::font(11, QFont::DemiBold));
            p->setPen(colour(theme_.secondaryText));
            // The top is lowered by 4, the same 4 that sizeHint adds for a head, which sets it off
            // from the contacts above.
            p->drawText(r.adjusted(0, 4, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        } else {
            const ContactTable::Row& c = rows_[std::size_t(row.toInt())];
            const int line = QFontMetrics(widgets::font(11)).height();
            p->setFont(widgets::font(11));
            p->setPen(colour(theme_.text));
            QRect first(r.left(), r.top() + 1, r.width(), line);
            const QString distance = qtext(ContactGroups::distance(c.distance));
            p->drawText(first, Qt::AlignLeft | Qt::AlignVCenter, qtext(c.subject));
            p->setPen(colour(theme_.secondaryText));
            p->drawText(first, Qt::AlignRight | Qt::AlignVCenter, distance);
            QRect second(r.left(), r.top() + 1 + line, r.width(), line);
            p->drawText(second, Qt::AlignLeft | Qt::AlignVCenter, qtext(c.environment));
            if (c.detail) {
                // Measured in the size 11 font that drew the environment, before the painter
                // changes to size 10, so the detail starts 4 pixels after that text.
                const int used = QFontMetrics(widgets::font(11)).horizontalAdvance(qtext(c.environment)) + 4;
                p->setFont(widgets::font(10));
                p->setPen(colour(theme_.secondaryText, 0.7));
                p->drawText(second.adjusted(used, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, qtext(*c.detail));
            }
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int line = QFontMetrics(widgets::font(11)).height();
        return {option.rect.width(), index.data(contactRowRole).isValid() ? 2 * line + 2 : line + 4};
    }

private:
    const Theme& theme_;
    const std::vector<ContactTable::Row>& rows_;
};

} // namespace

// Works from its arguments alone, so the list's click handler can call it without capturing the
// tab.
void ContactsTab::activate(const ContactTable::Row& row, const MarginCallbacks& calls) {
    margin::openOrRun(calls, row.phrases, row.statement);
}

ContactsTab::ContactsTab(const Theme& theme, const std::vector<ContactTable::Row>& rows, bool snapshot,
                         MarginCallbacks calls, QWidget* parent)
    : QWidget(parent) {
    QVBoxLayout* column = margin::stack(this, 0);
    const auto groups = ContactGroups::grouped(rows);
    // The counts include the waters, which a `measure` between two named sides leaves out.
    column->addWidget(margin::label(ContactGroups::scope, 11, theme.secondaryText, QFont::Normal, true));
    // The snapshot form lays out every contact as labels, with no scrolling, tips or clicks, and
    // returns before any model is made.
    if (snapshot) {
        for (const auto& group : groups) {
            QLabel* head = margin::label(ContactGroups::head(group), 11, theme.secondaryText, QFont::DemiBold);
            // The same 4 pixels above a head as the delegate leaves, so both forms space their
            // groups alike.
            head->setContentsMargins(0, 4, 0, 0);
            column->addWidget(head);
            for (const ContactTable::Row& row : group.second) {
                auto* line = new QWidget(this);
                auto* across = new QHBoxLayout(line);
                across->setContentsMargins(0, 1, 0, 1);
                across->setSpacing(4);
                auto* sides = new QVBoxLayout;
                sides->setSpacing(0);
                sides->addWidget(margin::label(row.subject, 11, theme.text));
                auto* partner = new QHBoxLayout;
                partner->setSpacing(4);
                partner->addWidget(margin::label(row.environment, 11, theme.secondaryText));
                if (row.detail)
                    partner->addWidget(margin::label(*row.detail, 10, theme.secondaryText, QFont::Normal, false, 0.7));
                partner->addStretch(1);
                sides->addLayout(partner);
                across->addLayout(sides, 1);
                across->addWidget(margin::label(ContactGroups::distance(row.distance), 11, theme.secondaryText,
                                                QFont::Normal, false, 1),
                                  0, Qt::AlignTop);
                column->addWidget(line);
            }
        }
        return;
    }
    // The rows, in the order the list shows them, belong to this tab.
    auto* kept = new std::vector<ContactTable::Row>;
    // The delegate and the click handler only borrow this vector; the signal sent as the tab is
    // destroyed is what frees it.
    connect(this, &QObject::destroyed, [kept] { delete kept; });
    auto* model = new QStandardItemModel(this);
    for (const auto& group : groups) {
        auto* head = new QStandardItem(qtext(ContactGroups::head(group)));
        head->setEditable(false);
        model->appendRow(head);
        for (const ContactTable::Row& row : group.second) {
            auto* item = new QStandardItem(qtext(row.subject));
            item->setEditable(false);
            // The position is the size before the row is added, so this line must come before
            // push_back. The first contact gets 0 and the third gets 2, however many heads stand
            // between them, since heads are not kept.
            item->setData(int(kept->size()), contactRowRole);
            item->setToolTip(margin::plainTip(row.statement));
            model->appendRow(item);
            kept->push_back(row);
        }
    }
    auto* list = new QListView(this);
    list->setFrameShape(QFrame::NoFrame);
    list->setModel(model);
    list->setItemDelegate(new ContactLineDelegate(theme, *kept, list));
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Heads and contacts differ in height, so the view has to ask for each row's size instead of
    // using one for the whole list.
    list->setUniformItemSizes(false);
    // Rows are not marked as selected, yet the view still emits clicked, which is the signal the
    // handler below needs.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->viewport()->setAutoFillBackground(false);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    margin::themeScrollBars(list, theme);
    // A short margin still shows a kind's head and a few of its lines.
    list->setMinimumHeight(4 * QFontMetrics(widgets::font(11)).height() + 12);
    connect(list, &QListView::clicked, this, [kept, calls](const QModelIndex& index) {
        // A click on a head finds no position and does nothing. The callbacks are captured by
        // copy, so the handler does not depend on the constructor's argument.
        const QVariant row = index.data(contactRowRole);
        if (row.isValid()) activate((*kept)[std::size_t(row.toInt())], calls);
    });
    column->addWidget(list, 1);
}

// MARK: ligand

LigandTab::LigandTab(const Theme& theme, Inputs inputs, MarginCallbacks calls, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), calls_(std::move(calls)) {
    QVBoxLayout* column = margin::stack(this, 4);
    // The inputs must carry a list of ligands here, even if it is empty, because it is
    // dereferenced at once.
    const auto& ligands = *in_.ligands;
    const auto count = std::int64_t(ligands.size());
    // With no ligands the tab stays an empty column, and nothing below may assume a candidate.
    if (count == 0) return;
    // Written back into the kept inputs, so the buttons and pickAtom later use the same valid
    // position and need no check of their own.
    in_.index = LigandChooser::clamp(in_.index, count);
    const LigandChoice::Candidate& shown = ligands[std::size_t(in_.index)];
    // A single candidate leaves nothing to step through, so the buttons and the counter are made
    // only from two upwards.
    if (count >= 2) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        previous_ = new QToolButton(this);
        previous_->setAutoRaise(true);
        previous_->setText(QString::fromUtf8("\u2039"));
        previous_->setFont(widgets::font(11, QFont::DemiBold));
        next_ = new QToolButton(this);
        next_->setAutoRaise(true);
        next_->setText(QString::fromUtf8("\u203a"));
        next_->setFont(widgets::font(11, QFont::DemiBold));
        counter_ =
            margin::label(LigandChooser::counter(in_.index, count), 11, theme.secondaryText, QFont::Normal, false, 1);
        row->addWidget(previous_);
        row->addWidget(counter_);
        row->addWidget(next_);
        row->addStretch(1);
        column->addLayout(row);
        connect(previous_, &QToolButton::clicked, this, [this, count] {
            // Only reports the position wanted. The tab keeps showing the current candidate, and
            // in_.index does not move.
            if (calls_.onLigandIndex) calls_.onLigandIndex(LigandChooser::previous(in_.index, count));
        });
        connect(next_, &QToolButton::clicked, this, [this, count] {
            if (calls_.onLigandIndex) calls_.onLigandIndex(LigandChooser::next(in_.index, count));
        });
    }
    auto* lines = new QWidget;
    QVBoxLayout* labelColumn = margin::stack(lines, 0);
    labelColumn->addWidget(margin::label(shown.label(), 11, theme.text, QFont::DemiBold));
    if (shown.name) labelColumn->addWidget(margin::label(*shown.name, 11, theme.secondaryText, QFont::Normal, true));
    auto* candidate = new margin::PlainButton(lines, this);
    if (const auto statement = shown.statement()) candidate->setToolTip(margin::plainTip(*statement));
    // Taken by value into the handler, which runs long after this constructor.
    const std::optional<std::string> phrase = shown.phrase();
    // A candidate no statement can name opens nothing.
    candidate->setEnabled(phrase.has_value());
    connect(candidate, &QAbstractButton::clicked, this, [this, phrase] {
        if (phrase && calls_.onOpen) calls_.onOpen({*phrase});
    });
    column->addWidget(candidate);
    // The drawing needs a component; without halos it gets an empty list. Without a component
    // there is no card, hence no atom to pick, and a note built from the code and the failure
    // stands in its place.
    if (in_.component) {
        auto* card = new LigandCard(theme, *in_.component, in_.halos ? *in_.halos : std::vector<LigandContacts::Halo>{},
                                    in_.expanded ? 420 : 150, this);
        card->onPick = [this](const std::string& atom) { pickAtom(atom); };
        column->addWidget(card);
    } else {
        column->addWidget(margin::label(LigandChooser::depictionNote(shown.code, in_.failure), 11, theme.secondaryText,
                                        QFont::Normal, true));
    }
    column->addWidget(margin::label(shown.reason, 10, theme.secondaryText, QFont::Normal, true, 0.75));
}

void LigandTab::pickAtom(const std::string& atomName) {
    // Also covers the tab that was built without ligands, where in_.index was never clamped and
    // points at nothing.
    if (!in_.ligands || in_.ligands->empty()) return;
    const LigandChoice::Candidate& shown = (*in_.ligands)[std::size_t(in_.index)];
    // An atom can be placed only in a structure. Without one the pick is reported with a count of
    // 0 and a reason, and neither onOpen nor onNotice is called.
    if (!in_.structure) {
        if (auto* observer = SessionObserver::current())
            observer->ligandAtomAnswered(atomName, 0, "the margin has no structure");
        return;
    }
    // The contacts of all kinds are joined into one list for the lookup. When no interactions are
    // given it stays empty, and the lookup still runs.
    std::vector<Interactions::Contact> contacts;
    if (in_.interactions)
        for (const Interactions::Kind& kind : *in_.interactions)
            contacts.insert(contacts.end(), kind.contacts.begin(), kind.contacts.end());
    // The atom's name alone does not place it, so the residue number and chain of the shown
    // candidate go along.
    const auto target = LigandClick::target(atomName, shown.number, shown.chain, *in_.structure, contacts);
    if (target) {
        // A hit reports the number of phrases and no reason, then opens them; the return keeps it
        // from reaching the notice below.
        if (auto* observer = SessionObserver::current())
            observer->ligandAtomAnswered(atomName, std::int64_t(target->phrases.size()), std::nullopt);
        if (calls_.onOpen) calls_.onOpen(target->phrases);
        return;
    }
    // A miss is told twice: to the observer with the place searched, such as "C7 is not in residue
    // 401 of chain B", and to the user as a notice that names the ligand by its code.
    if (auto* observer = SessionObserver::current())
        observer->ligandAtomAnswered(
            atomName, 0, atomName + " is not in residue " + std::to_string(shown.number) + " of chain " + shown.chain);
    if (calls_.onNotice) calls_.onNotice({LigandChooser::missingAtomNotice(atomName, shown.code)});
}

} // namespace quib
