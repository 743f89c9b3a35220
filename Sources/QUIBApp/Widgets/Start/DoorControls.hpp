#pragma once

// The start screen's door controls: a titled bay, an accession field with inline completion, chips and chip rows.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

// Fills the widget's rectangle, rounded by the radius (a capsule when the
// radius is negative), and edges it inside by a 1 pt line.
void paintEdged(QWidget* widget, const Colour& fill, const Colour& edge, double radius);

// One door: its kicker, title and blurb over the controls it holds. It draws
// no background of its own.
class Bay : public QWidget {
public:
    Bay(const Theme& theme, const std::string& kicker, const std::string& title, const std::string& blurb,
        QWidget* content, QWidget* parent = nullptr);

    QLabel* kickerLabel() const { return kicker_; }
    QLabel* blurbLabel() const { return blurb_; }

private:
    QLabel* kicker_ = nullptr;
    QLabel* blurb_ = nullptr;
};

// A one-line entry that expands what is typed into statements. The ghost
// after the typed text shows the rest of the suggestion; Tab takes it.
class AccessionField : public QWidget {
public:
    using Statements = std::function<std::vector<std::string>(const std::string&)>;

    AccessionField(const Theme& theme, const std::string& placeholder, std::vector<std::string> completions,
                   Statements statements, std::function<void(const std::string&)> onStatement,
                   QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QPushButton* sendButton() const { return send_; }
    // The rest of the suggestion drawn after the typed text; empty when none is shown.
    QString ghost() const;
    std::optional<std::string> suggestion() const;
    // Sends the entry as Return would.
    void send();
    // When set, the entry stays after a send, until the host clears it (the
    // start screen keeps a typed id until a structure has loaded).
    bool keepsEntryAfterSending = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void typed();

    const Theme& theme_;
    std::vector<std::string> candidates_;
    Statements statements_;
    std::function<void(const std::string&)> onStatement_;
    QLineEdit* field_ = nullptr;
    QLabel* ghost_ = nullptr;
    QPushButton* send_ = nullptr;
};

// One capsule button with a short text.
class Chip : public QPushButton {
public:
    Chip(const Theme& theme, const std::string& text, bool mono, std::function<void()> action,
         QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The text as given and as drawn.
    const QString& label() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Theme& theme_;
    QString label_;
};

// Widgets side by side at their own sizes, on as many lines as the width
// needs, so none is ever squeezed below its text.
class FlowRow : public QWidget {
public:
    explicit FlowRow(QWidget* parent = nullptr);
    // Takes `item` as a child, after those already added.
    void add(QWidget* item);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places the items in lines of `width` (when `place`) and returns the
    // height they take.
    int flow(int width, bool place) const;

    std::vector<QWidget*> items_;
};

// A label, then one chip per text, flowing onto further lines in a narrow
// column; the first chip reports its frame in the window to the
// session's watcher whenever it is shown or moves.
class ChipRow : public FlowRow {
public:
    ChipRow(const Theme& theme, const std::string& label, const std::vector<std::string>& chips,
            std::function<void(const std::string&)> action, QWidget* parent = nullptr);

    const std::vector<Chip*>& chips() const { return chips_; }
    // Writes the first chip's frame in window coordinates; done by itself
    // when the chip moves, and by a holder that moves the row under it.
    void report();
    // A row below the screen's first keeps its frame to itself, so the hook
    // names the first chip of the screen whatever order the rows show in.
    void keepFrameToItself() { reports_ = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<Chip*> chips_;
    bool reports_ = true;
};

} // namespace quib
