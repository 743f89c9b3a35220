#pragma once

// The sequence row's header above the ribbon: the word "sequence" and its chips.

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "QUIBApp/Window/SequenceChips.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

class ShellView;

// One chip: its label on the glass surface, stroked along the inside of its
// border, a plain button without the platform's chrome.
class SequenceChipButton : public QAbstractButton {
public:
    static constexpr int padX = 12, padY = 4;
    static constexpr double radius = 8;

    SequenceChipButton(const Theme& theme, QWidget* parent = nullptr);
    void setTheme(const Theme& theme);
    void setChip(const SequenceChips::Chip& chip);
    const SequenceChips::Chip& chip() const { return chip_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    const Theme* theme_;
    SequenceChips::Chip chip_;
};

// The header row handed to the ribbon block: the title, a flexible space
// and the chip group, rebuilt from the session on every refresh.
class SequenceChipsHeader : public QWidget {
public:
    SequenceChipsHeader(ShellView& shell, const Theme& theme, QWidget* parent = nullptr);

    // After a press, so the owner can show what it changed.
    std::function<void()> onChanged;

    void setTheme(const Theme& theme);
    void refresh();
    const std::vector<SequenceChipButton*>& chips() const { return chips_; }
    QLabel* title() const { return title_; }

private:
    ShellView& shell_;
    const Theme* theme_;
    QLabel* title_;
    QWidget* group_;
    std::vector<SequenceChipButton*> chips_;
    // The ligand ranking is read once per structure revision.
    std::optional<std::int64_t> rankedRevision_;
    bool hasLigand_ = false;
};

} // namespace quib
