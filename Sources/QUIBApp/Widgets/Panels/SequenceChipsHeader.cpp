/*
 * Shows the sequence title beside a group of checkable buttons whose look and state come from the
 * session. refresh() computes a list of Chip values from shell_ and pushes them by index into the
 * buttons, adding buttons when the list has grown. A click runs SequenceChips::press, then
 * refresh(), then onChanged, so the owner hears of it once the buttons are up to date. Both
 * classes keep a pointer to the caller's Theme, which has to stay alive until setTheme() replaces
 * it.
 */
#include "QUIBApp/Widgets/Panels/SequenceChipsHeader.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBApp/Widgets/GlassSurface.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"

namespace quib {

using widgets::colour;
using widgets::qtext;

SequenceChipButton::SequenceChipButton(const Theme& theme, QWidget* parent) : QAbstractButton(parent), theme_(&theme) {
    // Checked stands for the chip being the active one, for assistive technology too.
    setCheckable(true);
    // A click leaves the keyboard where it was, in the command field.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SequenceChipButton::setTheme(const Theme& theme) {
    theme_ = &theme;
    update();
}

QFont SequenceChipButton::labelFont() const {
    return widgets::font(11, chip_.emphasised ? QFont::DemiBold : QFont::Normal);
}

void SequenceChipButton::setChip(const SequenceChips::Chip& chip) {
    // Compared before chip_ is overwritten. sizeHint() depends on the label and its weight, so a
    // chip that merely turns active or disabled is repainted without a new layout pass.
    const bool resized = chip.label != chip_.label || chip.emphasised != chip_.emphasised;
    chip_ = chip;
    setText(qtext(chip.label));
    setAccessibleName(qtext(chip.label));
    setToolTip(qtext(chip.help));
    setEnabled(chip.enabled);
    setChecked(chip.active);
    if (resized) updateGeometry();
    update();
}

QSize SequenceChipButton::sizeHint() const {
    // The label at its natural width, never wrapped or cut.
    const QFontMetricsF metrics(labelFont());
    // Rounded up so that a fraction of a pixel does not cut the text: an advance of 41.3 and a
    // height of 13.2 give 42 + 24 = 66 by 14 + 8 = 22.
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 2 * padX, int(std::ceil(metrics.height())) + 2 * padY};
}

void SequenceChipButton::paintEvent(QPaintEvent*) {
    const Theme& theme = *theme_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(rect());
    GlassSurface::paint(p, *this, shape, theme, radius, 1);
    QPainterPath edge;
    // A pen of width 1 straddles its path, so the path is inset by half: a left edge at 0.5 inks 0
    // to 1.
    edge.addRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    p.setPen(QPen(chip_.active ? colour(theme.accent, 0.9) : colour(theme.border, 0.4), 1));
    p.drawPath(edge);
    // Emphasis is tested first, so an emphasised chip keeps the accent colour even when disabled.
    const Colour ink = chip_.emphasised ? theme.accent : chip_.enabled ? theme.secondaryText : theme.border;
    p.setPen(colour(ink));
    p.setFont(labelFont());
    p.drawText(shape, Qt::AlignCenter | Qt::TextSingleLine, text());
}

SequenceChipsHeader::SequenceChipsHeader(ShellView& shell, const Theme& theme, QWidget* parent)
    : QWidget(parent), shell_(shell), theme_(&theme) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    title_ = new QLabel(QString::fromUtf8(SequenceChips::title), this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(widgets::font(11, QFont::DemiBold));
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    group_ = new QWidget(this);
    group_->setToolTip(QString::fromUtf8(SequenceChips::groupHelp));
    auto* chips = new QHBoxLayout(group_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(4);
    row->addWidget(group_, 0, Qt::AlignVCenter);
    setTheme(theme);
    refresh();
}

void SequenceChipsHeader::setTheme(const Theme& theme) {
    theme_ = &theme;
    widgets::ink(title_, theme.accent);
    for (SequenceChipButton* chip : chips_) chip->setTheme(theme);
}

void SequenceChipsHeader::refresh() {
    // Without a structure rankedRevision_ stays empty and the lookup runs on every refresh.
    if (rankedRevision_ != shell_.shown.revision() || !shell_.shown.structure()) {
        hasLigand_ = SequenceChips::hasLigand(shell_);
        rankedRevision_ =
            shell_.shown.structure() ? std::optional<std::int64_t>(shell_.shown.revision()) : std::nullopt;
    }
    const std::vector<SequenceChips::Chip> now =
        SequenceChips::chips(hasLigand_, shell_.scene.scene(), shell_.requests.sequenceColouring.get());
    while (chips_.size() < now.size()) {
        auto* chip = new SequenceChipButton(*theme_, group_);
        connect(chip, &QAbstractButton::clicked, this, [this, chip] {
            // The chip as it was read, not as the first statement left it.
            const SequenceChips::Chip pressed = chip->chip();
            SequenceChips::press(shell_, pressed);
            // Qt has already flipped the checked state of the clicked button; setChip() puts back
            // what the session says.
            refresh();
            if (onChanged) onChanged();
        });
        group_->layout()->addWidget(chip);
        chips_.push_back(chip);
    }
    for (std::size_t k = 0; k < now.size(); ++k) chips_[k]->setChip(now[k]);
}

} // namespace quib
