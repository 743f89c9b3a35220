#pragma once

// The margin's feature panel widget, its tab icons and the bindings it reads and writes.

#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "QUIBApp/Session/FeatureTab.hpp"
#include "QUIBApp/Widgets/Margin/MarginKit.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

// A value the host keeps, read and written through the panel.
template <class T>
struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;
};

// The icon of a feature symbol, drawn here in the given colour; an unknown
// name draws a plain dot.
QIcon featureIcon(std::string_view symbol, const QColor& colour);

// The margin's feature panel: a head row with the selected tab's title and
// the expand button, a strip of tab buttons, and the host's content for the
// selected tab. The panel keeps no state: `refresh` re-reads the bindings.
class FeaturePanel : public margin::ShrinkColumn {
public:
    FeaturePanel(const Theme& theme, Binding<FeatureTab> tab, Binding<bool> expanded,
                 std::function<QWidget*(FeatureTab)> content, QWidget* parent = nullptr);

    void refresh();

    QLabel* headTitle() const { return title_; }
    QToolButton* expandButton() const { return expand_; }
    const std::vector<QToolButton*>& tabButtons() const { return tabs_; }
    QWidget* contentWidget() const { return shown_; }

private:
    const Theme& theme_;
    Binding<FeatureTab> tab_;
    Binding<bool> expanded_;
    std::function<QWidget*(FeatureTab)> content_;
    QLabel* title_;
    QToolButton* expand_;
    std::vector<QToolButton*> tabs_;
    QWidget* contentHolder_;
    QWidget* shown_ = nullptr;
    std::optional<FeatureTab> shownTab_;
};

// What a tab needs when it has nothing to show.
class FeatureEmpty : public QLabel {
public:
    FeatureEmpty(const Theme& theme, FeatureTab tab, QWidget* parent = nullptr);
    static QString sentence(FeatureTab tab);
};

} // namespace quib
