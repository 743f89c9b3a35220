#pragma once

// The main window widget with its canvas view, margin column and bottom strip.

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

#include "QUIBApp/Core/FeatureTab.hpp"
#include "QUIBApp/Core/LaunchSequence.hpp"
#include "QUIBApp/Core/ShellView.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

class AboutCard;
class CommandBar;
class ScriptWorkspaceView;
class SequenceRibbonView;
class SequenceSearchField;
class CanvasSurface;
class FeaturePanel;

// The main window: one session (ShellView) with its canvas, margin column
// and bottom strip. Everything it is asked to do arrives on the request bus.
class ShellWindow : public QWidget {
public:
    static constexpr int defaultWidth = 1440, defaultHeight = 900, minimumWidth = 960, minimumHeight = 640;
    static constexpr int ribbonHeight = 80, ribbonHeightWithOverview = 112;

    explicit ShellWindow(QWidget* parent = nullptr);
    ~ShellWindow() override;

    ShellView& shell() { return *shell_; }
    const Theme& theme() const;
    // What the window does the first time it appears; run by hand when it
    // is rendered without being shown.
    void firstAppearance();
    // Re-reads the session and the snapshot record into the views.
    void refresh();

    QLineEdit* commandField() const { return command_; }
    QLabel* overlayLine() const { return overlay_; }
    QWidget* margin() const { return margin_; }
    AboutCard* aboutCard() const { return about_; }
    CanvasSurface* canvas() const { return canvas_; }
    CommandBar* commandBar() const { return commandBar_; }
    SequenceRibbonView* ribbonView() const { return ribbon_; }
    SequenceSearchField* searchField() const { return search_; }
    ScriptWorkspaceView* scriptView() const { return scriptView_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void answer(const FileRequests::Change& change);
    void submitAll(const std::vector<std::string>& lines);
    void placeAbout();
    void applyTheme();
    // The ribbon block follows the session: its ribbon, marks, window and colours.
    void syncRibbon();

    std::unique_ptr<ShellView> shell_;
    std::unique_ptr<LaunchContext> launch_;
    std::int64_t observation_ = -1;
    bool appeared_ = false;
    FeatureTab tab_ = FeatureTab::chat;
    bool expanded_ = false;
    CanvasSurface* canvas_ = nullptr;
    QWidget* margin_ = nullptr;
    QLabel* scriptLines_ = nullptr;
    FeaturePanel* panel_ = nullptr;
    QLabel* overlay_ = nullptr;
    QLineEdit* command_ = nullptr;
    CommandBar* commandBar_ = nullptr;
    SequenceRibbonView* ribbon_ = nullptr;
    SequenceSearchField* search_ = nullptr;
    ScriptWorkspaceView* scriptView_ = nullptr;
    AboutCard* about_ = nullptr;
};

} // namespace quib
