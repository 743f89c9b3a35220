#pragma once

// The command bar with its completion list and echo, and the sequence search field beside it.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

// An opened foreign script waiting to run, in the echo's place: its
// statements, why it waits, a chip naming the file and the Run button
// (Ctrl+Return). It shows what the session holds and keeps nothing.
class PlanCard : public QWidget {
public:
    PlanCard(const Theme& theme, QWidget* parent = nullptr);

    std::function<void()> onRun;

    void present(const ForeignPlan& plan);
    void setTheme(const Theme& theme);
    QPushButton* runButton() const { return run_; }
    // The statements as shown, one a line.
    QLabel* lines() const { return lines_; }
    QLabel* chip() const { return chip_; }

private:
    const Theme* theme_;
    QLabel* lines_;
    QLabel* why_;
    QLabel* chip_;
    QPushButton* run_;
};

// The command capsule's rows over one session: the completion list, the
// pending echo or a foreign script's plan, then the field. Every keystroke
// recomputes the completions; Return compiles and runs. The list never takes
// the focus from the field.
class CommandBar : public QWidget {
public:
    CommandBar(ShellView& shell, const Theme& theme, QWidget* parent = nullptr);
    ~CommandBar() override;

    // After Return, so the owner can show what the run changed.
    std::function<void()> onRan;

    QLineEdit* field() const { return field_; }
    QListWidget* completionList() const { return list_; }
    QLabel* echoLine() const { return echo_; }
    PlanCard* planCard() const { return plan_; }
    void setTheme(const Theme& theme);
    // Re-reads the session: the typed text, the completions and the pending echo.
    void refresh();
    void accept(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void typed(const QString& text);
    void returnPressed();

    ShellView& shell_;
    const Theme* theme_;
    QListWidget* list_;
    QLabel* echo_;
    PlanCard* plan_;
    QLineEdit* field_;
};

// The search field left of the command bar: it finds residues, names and
// motifs in the ribbon as it is typed, and Return selects and frames them.
class SequenceSearchField : public QWidget {
public:
    static constexpr int fixedWidth = 288;
    static constexpr const char* placeholder = "find a residue, name or motif";

    SequenceSearchField(ShellView& shell, const Theme& theme, QWidget* parent = nullptr);

    std::function<void()> onChanged;

    QLineEdit* field() const { return field_; }
    QLabel* summary() const { return summary_; }
    void setTheme(const Theme& theme);
    void refresh();

private:
    ShellView& shell_;
    QLineEdit* field_;
    QLabel* summary_;
};

} // namespace quib
