#pragma once

// The main window widget with its workspace area, margin column and bottom strip.

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>
#include <memory>
#include <utility>
#include <optional>

#include "QUIBApp/Launch/LaunchSequence.hpp"
#include "QUIBApp/Session/FeatureTab.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBApp/Session/WindowLayout.hpp"
#include "QUIBApp/Widgets/Canvas/OverlayLineView.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

class AboutCard;
class AppearanceSwitch;
class CanvasSurface;
class CommandBar;
class ScriptWorkspaceView;
class SequenceChipsHeader;
class SequenceRibbonView;
class SequenceSearchField;
class SheetView;
class TimelineView;
class FeaturePanel;
class GlassSurface;
class MarginView;
struct MarginMemo;

// The main window: one session (ShellView) shown as the workspace area (the
// canvas or another workspace), the margin column on its trailing side and,
// over the workspace's foot, the bottom strip with the sequence ribbon and
// the command capsule. Everything it is asked to do arrives on the request
// bus; the measured sizes of the margin and the strip go back to the canvas.
class ShellWindow : public QWidget {
public:
    static constexpr int defaultWidth = 1440, defaultHeight = 900, minimumWidth = 960, minimumHeight = 640;
    static constexpr const char* focusCommandLabel = "Focus the command layer";

    explicit ShellWindow(QWidget* parent = nullptr);
    ~ShellWindow() override;

    ShellView& shell() { return *shell_; }
    // The theme every view of the window draws with: one object, whose
    // colours a switch of appearance replaces, so no view keeps the old ones.
    const Theme& theme() const { return shown_; }
    // What the window does the first time it appears; run by hand when it
    // is rendered without being shown.
    void firstAppearance();
    // Re-reads the session and the snapshot record into the views.
    void refresh();
    // Tells the session's watcher the frames of the command capsule and its
    // two entry fields in window coordinates, none for a hidden one.
    static void tellEntryFrames(const QWidget* capsule, const QWidget* find, const QWidget* command);

    // What the canvas hands back, answered by the window.
    const CanvasCallbacks& canvasCallbacks() const { return canvasCalls_; }

    QLineEdit* commandField() const { return command_; }
    QLineEdit* searchField() const;
    CommandBar* commandBar() const { return commandBar_; }
    SequenceRibbonView* ribbonView() const { return ribbon_; }
    SequenceChipsHeader* sequenceChips() const { return chips_; }
    SequenceSearchField* sequenceSearch() const { return search_; }
    ScriptWorkspaceView* scriptView() const { return scriptView_; }
    SheetView* sheetView() const { return sheet_; }
    TimelineView* timelineView() const { return timeline_; }
    OverlayLineView* overlayLine() const { return overlay_; }
    AppearanceSwitch* appearanceSwitch() const { return appearance_; }
    QWidget* margin() const { return margin_; }
    MarginView* marginView() const { return marginView_; }
    QStackedWidget* workspaceArea() const { return workspaces_; }
    QWidget* bottomStrip() const { return strip_; }
    QWidget* ribbonBlock() const;
    GlassSurface* capsule() const { return capsule_; }
    QPushButton* focusCommandButton() const { return focusButton_; }
    AboutCard* aboutCard() const { return about_; }
    CanvasSurface* canvas() const { return canvas_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(const FileRequests::Change& change);
    void placeAbout();
    void applyTheme();
    void themeMenus();
    void measure(QObject* watched, QEvent::Type type);
    // Ctrl+K: the keyboard goes to the command bar.
    void focusCommandBar();
    void maskStrip();
    // The frames of the capsule, the search well, the command field and the ribbon row, for the session's watcher.
    void tellFrames() const;
    // The ribbon block follows the session: its ribbon, marks, window and colours.
    void syncRibbon();

    // The theme the appearance preference and the system's scheme choose.
    const Theme& chosenTheme() const;

    std::unique_ptr<ShellView> shell_;
    Theme shown_ = Theme::dark();
    std::unique_ptr<LaunchContext> launch_;
    CanvasCallbacks canvasCalls_;
    std::int64_t observation_ = -1;
    // The session ribbon's revision the ribbon block shows.
    std::uint64_t ribbonRevision_ = 0;
    // What a landing moves on, as the window last showed it: the cards and the structure's revision.
    std::pair<std::size_t, std::int64_t> landed_{0, 0};
    bool appeared_ = false;
    std::optional<double> measuredMargin_;
    std::optional<double> measuredStrip_;
    QWidget* zone_ = nullptr;
    QStackedWidget* workspaces_ = nullptr;
    CanvasSurface* canvas_ = nullptr;
    QWidget* margin_ = nullptr;
    MarginView* marginView_ = nullptr;
    std::unique_ptr<MarginMemo> marginMemo_;
    FeaturePanel* panel_ = nullptr;
    QWidget* strip_ = nullptr;
    SequenceRibbonView* ribbon_ = nullptr;
    SequenceChipsHeader* chips_ = nullptr;
    GlassSurface* capsule_ = nullptr;
    OverlayLineView* overlay_ = nullptr;
    AppearanceSwitch* appearance_ = nullptr;
    SequenceSearchField* search_ = nullptr;
    CommandBar* commandBar_ = nullptr;
    ScriptWorkspaceView* scriptView_ = nullptr;
    TimelineView* timeline_ = nullptr;
    SheetView* sheet_ = nullptr;
    QLineEdit* command_ = nullptr;
    QPushButton* focusButton_ = nullptr;
    AboutCard* about_ = nullptr;
};

} // namespace quib
