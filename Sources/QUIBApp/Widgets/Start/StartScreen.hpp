#pragma once

// The start screen over an empty canvas: four doors, the built-in samples, starter sentences and the footer.

#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QUIBApp/Session/FileRequests.hpp"
#include "QUIBApp/Widgets/Start/DoorControls.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"

class QScrollArea;
class QVBoxLayout;

namespace quib {

// The "Built in" chips: the widest of the rows of 4, 3, 2 and 1 samples
// that fits the width it is given, else the one-chip row.
class FittingChips : public QWidget {
public:
    FittingChips(const Theme& theme, const std::vector<std::string>& samples,
                 std::function<void(const std::string&)> action, QWidget* parent = nullptr);
    // The row on show.
    ChipRow* shown() const { return rows_[shown_]; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    std::vector<ChipRow*> rows_;
    std::size_t shown_ = 0;
};

// The view of SplashDoors, laid over the canvas while nothing is loaded. It
// keeps no state beyond what is typed: every door and chip hands statement
// texts to onStatement in order; "help" raises the bus's help flag and
// "Browse…" asks for the open panel. It draws no background, and scrolls
// when the canvas is too short for it.
class StartScreen : public QWidget {
public:
    StartScreen(const Theme& theme, std::function<void(const std::string&)> onStatement, FileRequests& requests,
                const std::vector<std::string>& bundledSamples, QWidget* parent = nullptr);
    ~StartScreen() override;

    // Called by "Browse…"; the system's open panel unless replaced.
    std::function<void()> onBrowse;
    // How much of the margin column lies over the screen on its trailing
    // side; the bus's margin width unless replaced (then call repad).
    std::function<double()> marginCover;
    void repad() { pad(); }

    const std::vector<std::string>& samples() const { return samples_; }
    AccessionField* archiveField() const { return archive_; }
    AccessionField* predictedField() const { return predicted_; }
    AccessionField* smilesField() const { return smiles_; }
    // Null when there are no samples.
    FittingChips* builtIn() const { return builtIn_; }
    QLabel* sampleNote() const { return note_; }
    QLabel* startersText() const { return startersText_; }
    const std::vector<Chip*>& starterChips() const { return starters_; }
    const std::vector<ChipRow*>& exampleRows() const { return exampleRows_; }
    QPushButton* helpButton() const { return help_; }
    QPushButton* browseButton() const { return browse_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The four doors, the starters and the footer, in that order.
    const std::vector<QWidget*>& blocks() const { return blocks_; }

    // Puts the keyboard in the archive door's field.
    void focusArchive();
    // A structure has loaded: what was typed is done with.
    void clearEntries();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void pad();
    void clip();
    QWidget* archiveDoor(const Theme& theme);
    QWidget* predictedDoor(const Theme& theme);
    QWidget* localDoor(const Theme& theme);
    QWidget* smilesDoor(const Theme& theme);
    QWidget* startersBlock(const Theme& theme);
    QWidget* footer(const Theme& theme);
    void say(const std::vector<std::string>& statements) const;

    std::function<void(const std::string&)> onStatement_;
    FileRequests& requests_;
    std::int64_t observation_ = -1;
    std::vector<std::string> samples_;
    // Its margins are the padding over the margin column and the bottom strip.
    QVBoxLayout* padding_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::vector<QWidget*> blocks_;
    std::vector<QWidget*> tall_;
    AccessionField* archive_ = nullptr;
    AccessionField* predicted_ = nullptr;
    AccessionField* smiles_ = nullptr;
    FittingChips* builtIn_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* startersText_ = nullptr;
    std::vector<Chip*> starters_;
    std::vector<ChipRow*> exampleRows_;
    QPushButton* help_ = nullptr;
    QPushButton* browse_ = nullptr;
};

} // namespace quib
