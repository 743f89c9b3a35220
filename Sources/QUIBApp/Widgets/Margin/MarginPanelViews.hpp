#pragma once

// The foot of the margin: the annotations, interactions and model panels with their shared head row.

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "QUIBApp/Widgets/Margin/MarginKit.hpp"
#include "QUIBData/Analysis/Interactions.hpp"
#include "QUIBStyle/Panels/MarginPanels.hpp"
#include "QUIBStyle/Panels/ModelDetails.hpp"

namespace quib {

// "title … summary": the head row of the three panels.
QWidget* marginPanelHead(std::string_view title, const std::optional<std::string>& summary, const Theme& theme);

// Chips grouped by source, each group folding open and shut by its source name.
class AnnotationsPanel : public margin::EntryWell {
public:
    AnnotationsPanel(const Theme& theme, MarginCallbacks calls, QWidget* parent = nullptr);
    // Redrawn only when the chips or the offline flag differ from the last ones.
    void show(const std::vector<MarginPanels::Chip>& annotations, bool offline);
    // The next show draws anew, as after a change of theme.
    void forgetShown() { shown_ = false; }
    void toggle(const std::string& source);
    const std::set<std::string>& openSources() const { return open_; }
    QAbstractButton* chipView(const MarginPanels::Chip& chip);

private:
    void rebuild();
    const Theme& theme_;
    MarginCallbacks calls_;
    std::set<std::string> open_;
    std::vector<MarginPanels::Chip> chips_;
    bool offline_ = false;
    bool shown_ = false;
    QWidget* body_ = nullptr;
};

// The interaction kinds of the ligand with their counts.
class InteractionsPanel : public margin::EntryWell {
public:
    InteractionsPanel(const Theme& theme, MarginCallbacks calls, QWidget* parent = nullptr);
    void show(const std::vector<Interactions::Kind>& kinds);
    void forgetShown() { kinds_.reset(); }

private:
    const Theme& theme_;
    MarginCallbacks calls_;
    std::optional<std::vector<Interactions::Kind>> kinds_;
    QWidget* body_ = nullptr;
};

// The model summary over its folding detail rows.
class ModelPanel : public margin::EntryWell {
public:
    ModelPanel(const Theme& theme, MarginCallbacks calls, QWidget* parent = nullptr);
    void show(const std::vector<ModelDetails::Row>& rows, const std::string& summary);
    void forgetShown() { shown_ = false; }
    void toggle();
    bool isOpen() const { return open_; }

private:
    void rebuild();
    const Theme& theme_;
    MarginCallbacks calls_;
    bool open_ = false;
    bool shown_ = false;
    std::vector<ModelDetails::Row> rows_;
    std::string summary_;
    QWidget* body_ = nullptr;
};

} // namespace quib
