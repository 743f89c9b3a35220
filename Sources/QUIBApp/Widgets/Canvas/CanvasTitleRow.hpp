#pragma once

// The row over the canvas's top edge: the product word and the "reset" and "help" links.

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

// "QUIB" at the leading end, "reset" and "help" at the trailing end, 24
// points apart, inside 32 points of side and 24 of top padding. The row
// takes no pointer input of its own: presses and drags beside the links
// reach the canvas under it. The "reset" link's frame, in global
// coordinates, goes to the session's watcher whenever it changes.
class CanvasTitleRow : public QWidget {
public:
    CanvasTitleRow(const Theme& theme, std::function<void()> onReset, std::function<void()> onHelp,
                   QWidget* parent = nullptr);
    void setTheme(const Theme& theme);

    QLabel* word() const { return word_; }
    QPushButton* resetLink() const { return reset_; }
    QPushButton* helpLink() const { return help_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void noteResetFrame();

    QLabel* word_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* help_ = nullptr;
};

} // namespace quib
