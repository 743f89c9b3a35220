/*
 * Builds and paints a rounded card that stacks a name, an optional version, a list of links and a
 * credit line in one vertical layout. The constructor makes the child widgets once, from the theme
 * and from what SplashDoors and SMILES return, and nothing rebuilds them later. The close callback
 * is reached from Done's click and from the Escape key; the card does not hide or delete itself,
 * so closing is the callback's work. Painting reads the theme through a stored reference, so the
 * theme must outlive the card.
 */
#include "QUIBApp/Widgets/Start/AboutCard.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QKeyEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBApp/Window/SplashDoors.hpp"
#include "QUIBData/Chemistry/SMILES.hpp"

namespace quib {

using widgets::colour;
using widgets::ink;
using widgets::qtext;

namespace {

QFrame* divider(const Theme& theme, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(colour(theme.border).name()));
    return line;
}

} // namespace

QString AboutCard::credit() {
    return QStringLiteral("RDKit ") + qtext(SMILES::engineVersion()) +
           QStringLiteral(" reads SMILES and lays a molecule out in two dimensions; it is used under the BSD "
                          "3-clause licence, with parts under the Boost Software License 1.0. Everything else "
                          "here is QUIB's own.");
}

AboutCard::AboutCard(const Theme& theme, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), theme_(theme) {
    // The text column is at most 576 wide; the two side margins of 32 bring the card to 640.
    setMaximumWidth(576 + 2 * 32);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(32, 32, 32, 32);
    stack->setSpacing(16);

    auto* head = new QHBoxLayout;
    auto* name = new QLabel(QStringLiteral("QUIB"), this);
    name->setFont(widgets::font(19, QFont::DemiBold));
    ink(name, theme.text);
    head->addWidget(name, 0, Qt::AlignBaseline);
    // With an empty version no label is made and version_ stays null, so a caller of
    // versionLabel() must be ready for null.
    if (const std::string version = SplashDoors::version(); !version.empty()) {
        version_ = new QLabel(qtext(version), this);
        version_->setFont(widgets::font(13, QFont::Normal, true));
        ink(version_, theme.secondaryText);
        head->addWidget(version_, 0, Qt::AlignBaseline);
    }
    head->addStretch(1);
    done_ = new QPushButton(QStringLiteral("Done"), this);
    done_->setFlat(true);
    done_->setFont(widgets::font(13));
    ink(done_, theme.accent);
    head->addWidget(done_, 0, Qt::AlignBaseline);
    stack->addLayout(head);
    connect(done_, &QPushButton::clicked, this, [onClose] { onClose(); });
    onClose_ = onClose;
    // A plain QWidget takes no keyboard focus by default. With this policy the card can hold it,
    // and keyPressEvent can receive Escape.
    setFocusPolicy(Qt::StrongFocus);

    auto* purpose = new QLabel(
        QStringLiteral("Figures from structures, by sentences you can read. The script is the figure."), this);
    purpose->setFont(widgets::font(13));
    purpose->setWordWrap(true);
    ink(purpose, theme.secondaryText);
    stack->addWidget(purpose);
    stack->addWidget(divider(theme, this));

    auto* linkRows = new QVBoxLayout;
    linkRows->setSpacing(8);
    for (const SplashDoors::Link& link : SplashDoors::links()) {
        // Strict mode makes a malformed address invalid instead of repairing it. A relative
        // address can still be valid, so the scheme is tested as well; a link that fails either
        // test is shown as plain text.
        const QUrl url(qtext(link.address), QUrl::StrictMode);
        auto* row = new QLabel(this);
        row->setFont(widgets::font(13, QFont::Normal, true));
        if (url.isValid() && !url.scheme().isEmpty()) {
            // The three values go in through one arg() call, which replaces all the markers in a
            // single pass. Chained calls could take a percent escape in the encoded address for
            // another marker. The title is escaped so that "<" or "&" in it shows as typed.
            row->setText(QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">%3</a>")
                             .arg(url.toString(QUrl::FullyEncoded), colour(theme.accent).name(),
                                  qtext(link.title).toHtmlEscaped()));
            row->setTextFormat(Qt::RichText);
            row->setOpenExternalLinks(true);
        } else {
            row->setTextFormat(Qt::PlainText);
            row->setText(qtext(link.title));
            ink(row, theme.secondaryText);
        }
        linkRows->addWidget(row);
        links_.push_back(row);
    }
    stack->addLayout(linkRows);
    stack->addWidget(divider(theme, this));

    credit_ = new QLabel(credit(), this);
    credit_->setFont(widgets::font(11));
    credit_->setWordWrap(true);
    ink(credit_, theme.secondaryText);
    stack->addWidget(credit_);
}

// Escape is the cancel action, answered exactly as Done.
void AboutCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && onClose_) {
        onClose_();
        event->accept();
        return;
    }
    // The base class ignores keys it has no use for, which lets them travel on to the parent
    // widget.
    QWidget::keyPressEvent(event);
}

void AboutCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(card, colour(theme_.chromeGround));
    p.setPen(QPen(colour(theme_.border), 1));
    p.drawPath(card);
}

} // namespace quib
