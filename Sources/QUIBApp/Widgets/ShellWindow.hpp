#pragma once

// The main window widget with its canvas view, margin column and bottom strip.

#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <memory>
#include <optional>

#include "QUIBApp/Core/FeatureTab.hpp"
#include "QUIBApp/Core/LaunchSequence.hpp"
#include "QUIBApp/Core/ShellView.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

class AboutCard;
class CanvasSurface;
class FeaturePanel;

// The main window: one session (ShellView) with its canvas, margin column
// and bottom strip. Everything it is asked to do arrives on the request bus.
class ShellWindow : public QWidget {
public:
    static constexpr int defaultWidth = 1440, defaultHeight = 900, minimumWidth = 960, minimumHeight = 640;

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

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void answer(const FileRequests::Change& change);
    void submitAll(const std::vector<std::string>& lines);
    void placeAbout();
    void applyTheme();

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
    AboutCard* about_ = nullptr;
};

} // namespace quib
