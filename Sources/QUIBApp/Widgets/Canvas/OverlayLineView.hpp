#pragma once

// The one-line bar over the canvas: the line of the moment and the verbs that fit it.

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBStyle/Panels/DesignTokens.hpp"
#include "QUIBStyle/Panels/OverlayLine.hpp"

namespace quib {

// One line of text cut to its width, in its middle or at its end.
class ElidedText : public QWidget {
public:
    ElidedText(Qt::TextElideMode mode, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    // What is drawn at the current width.
    QString shown() const;
    void setInk(const QColor& ink);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor ink_;
    Qt::TextElideMode mode_;
};

// Draws an OverlayLine::Line and turns its controls into statements: each
// click sends exactly one statement or makes one call of onDismiss; nothing
// is sent while it is drawn. It keeps nothing between two lines.
class OverlayLineView : public QWidget {
public:
    struct Site {
        std::string label, evidence, statement;
        friend bool operator==(const Site&, const Site&) = default;
    };

    explicit OverlayLineView(const Theme& theme, QWidget* parent = nullptr);

    std::function<void(const std::string&)> onStatement;
    std::function<void()> onDismiss;

    void setLine(const OverlayLine::Line& line, std::vector<Site> sites = {});
    void setTheme(const Theme& theme);
    const std::optional<OverlayLine::Line>& line() const { return line_; }
    const std::vector<Site>& sites() const { return sites_; }
    // The line as one text: the subject, then " — " and the detail when there is one.
    QString text() const;

    ElidedText* subject() const { return subject_; }
    ElidedText* detail() const { return detail_; }
    // The controls on show, in order: buttons, menus (a button holding its
    // QMenu, or a plain label in a headless render) and the badge.
    const std::vector<QWidget*>& controls() const { return controls_; }
    // The control whose text is this, else null.
    QWidget* control(const QString& text) const;

    // Every word's first letter in upper case, the rest in lower case.
    static std::string capitalised(std::string_view text);
    // True when the subject stands in a statement as it is: no line break or
    // other control character, and no "#" that would begin a comment.
    static bool speakable(std::string_view subject);
    // A menu's title as a headless render draws it.
    static QString plainMenuTitle(const QString& title);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild(const std::vector<Site>& sites);
    QPushButton* plainButton(const QString& text, bool semibold, const Colour& ink);
    QWidget* menu(const QString& title, const std::vector<std::pair<QString, std::string>>& items);
    void send(const std::string& statement);
    void place();

    const Theme* theme_;
    std::optional<OverlayLine::Line> line_;
    std::vector<Site> sites_;
    ElidedText* subject_ = nullptr;
    ElidedText* detail_ = nullptr;
    QWidget* controlRow_ = nullptr;
    std::vector<QWidget*> controls_;
};

} // namespace quib
