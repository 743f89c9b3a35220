#pragma once

// The margin column beside the canvas: meters, state in force, the feature tabs and the three panels.

#include <QListView>
#include <QScrollArea>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QUIBApp/Session/FeatureTab.hpp"
#include "QUIBApp/Session/MarginText.hpp"
#include "QUIBApp/Widgets/Margin/MarginKit.hpp"
#include "QUIBApp/Widgets/Margin/MarginTabs.hpp"
#include "QUIBApp/Widgets/Margin/RamachandranView.hpp"
#include "QUIBApp/Window/MarginInputs.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

class AnnotationsPanel;
class FeaturePanel;
class InteractionsPanel;
class MarginLineDelegate;
class MeterView;
class ModelPanel;
class ScriptLinesModel;

// The column, 304 points wide. It draws what the host hands in and reports
// every action through its callbacks: it never edits the script, changes
// the scene or fetches anything. The selected tab, the expanded flag and
// the ask box's draft are its own and survive new inputs.
class MarginView : public QWidget {
public:
    static constexpr int columnWidth = 304;

    MarginView(const Theme& theme, MarginCallbacks calls, const std::vector<std::string>& launchArguments,
               QWidget* parent = nullptr);
    ~MarginView() override;

    // Rebuilds what changed; `snapshot` leaves out everything interactive and lays the lines out eagerly.
    void show(const MarginInputs& inputs, bool snapshot);
    // Makes every part of the column again from the inputs it shows, for a
    // theme whose colours have just changed, and re-themes its scroll bars;
    // the chat's draft stays. The caller repaints what stands.
    void restyle();
    // Asked to preview the subject under the pointer; none while nothing is.
    std::function<void(const std::optional<std::string>&)> onPreview;

    FeatureTab tab() const { return tab_; }
    void setTab(FeatureTab tab);
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    // The place of the light and dark switch, at the top right; empty until it lands.
    QWidget* appearanceSlot() const { return appearance_; }
    FeaturePanel* featurePanel() const { return panel_; }
    ScriptLinesModel* lines() const { return lines_; }
    QListView* column() const { return column_; }
    AskBox* askBox() const { return ask_; }
    MeterView* modelMeter() const { return modelMeter_; }
    MeterView* gpuMeter() const { return gpuMeter_; }
    QWidget* stateSection() const { return state_; }
    // The sections' own scroll, for a column too short to show them whole.
    QScrollArea* scroller() const { return scroller_; }
    AnnotationsPanel* annotationsPanel() const { return annotations_; }
    InteractionsPanel* interactionsPanel() const { return interactions_; }
    ModelPanel* modelPanel() const { return model_; }
    // The widget the selected tab shows now.
    QWidget* tabContent() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* content(FeatureTab tab);
    QWidget* chatTab();
    QWidget* chatLog(QWidget* tab);
    void fillTab(QWidget* holder, FeatureTab tab);
    void rebuildState(bool rows, bool chipRow);
    // Whether the tab shown now was filled from inputs equal to these, so it may stay.
    bool tabStands(const MarginInputs& inputs, bool snapshot) const;
    void hovered(const std::optional<std::string>& subject, std::int64_t index);
    void scrollToLast();

    const Theme& theme_;
    MarginCallbacks calls_;
    FeatureTab tab_ = FeatureTab::chat;
    bool expanded_ = false;
    std::string asking_;
    // The Ramachandran caption's last measured height, for the tab's next layout.
    double ramaCaptionHeight_ = MarginScript::unmeasuredCaption;
    bool snapshot_ = false;
    std::optional<std::size_t> lineCount_;
    // Set when a line is added: the column keeps its end in view while its
    // rows settle their heights and their notes arrive, until the user
    // scrolls it or chooses a filter.
    bool followEnd_ = false;
    MarginInputs in_;
    // Copies of what the tabs keep beyond one rebuild.
    std::vector<RamachandranPlot::Placed> rama_;
    std::vector<ContactTable::Row> contacts_;
    std::vector<LigandChoice::Candidate> ligands_;
    std::vector<LigandContacts::Halo> halos_;
    std::vector<ChatExchange> chat_;
    std::vector<ModelDetails::Row> modelRows_;
    std::vector<Interactions::Kind> kinds_;
    // A copy shares the atom columns: the tabs never read the session's own.
    std::optional<Structure> structure_;
    std::optional<ChemComponent> component_;
    std::optional<PredictedAlignedError> pae_;
    std::optional<ValidationReport> validation_;

    QScrollArea* scroller_ = nullptr;
    QWidget* appearance_ = nullptr;
    MeterView* modelMeter_ = nullptr;
    MeterView* gpuMeter_ = nullptr;
    QWidget* state_ = nullptr;
    QWidget* stateBox_ = nullptr;
    QWidget* stateChips_ = nullptr;
    // What the tab content was last filled for.
    std::optional<FeatureTab> filledTab_;
    bool filledSnapshot_ = false;
    bool shownOnce_ = false;
    // Whether the last inputs brought another chat log than the one shown.
    bool chatChanged_ = true;
    FeaturePanel* panel_ = nullptr;
    AnnotationsPanel* annotations_ = nullptr;
    InteractionsPanel* interactions_ = nullptr;
    ModelPanel* model_ = nullptr;
    ScriptLinesModel* lines_ = nullptr;
    MarginLineDelegate* delegate_ = nullptr;
    QPointer<QListView> column_;
    QPointer<QObject> columnViewport_;
    QPointer<QWidget> chipsViewport_;
    QPointer<AskBox> ask_;
    QPointer<QWidget> holder_;
    QPointer<QWidget> chatTab_;
    QPointer<QWidget> chatLog_;
};

} // namespace quib
