#pragma once

// The full-canvas help page: every verb of the language with an example sentence to click.

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

// The page that lists every sentence the language understands, drawn from
// the help texts: a top strip with "close", then the introduction, one row
// per verb with its example, the notes on molecules and the chat, and the
// margin's panels. It keeps no state and never closes itself: "close" and
// a clicked example only call back.
class HelpPage : public QWidget {
public:
    HelpPage(const Theme& theme, std::function<void(const std::string&)> onStatement, std::function<void()> onClose,
             QWidget* parent = nullptr);

    QPushButton* closeButton() const { return close_; }
    // The example buttons, in grammar order.
    const std::vector<QPushButton*>& examples() const { return examples_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Theme& theme_;
    QPushButton* close_ = nullptr;
    std::vector<QPushButton*> examples_;
};

} // namespace quib
