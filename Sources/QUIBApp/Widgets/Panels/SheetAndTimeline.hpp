#pragma once

// The sheet of measurements, the timeline of models and the placeholder of a workspace still to come.

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "QUIBData/Analysis/Measurements.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"
#include "QUIBStyle/Script/Workspace.hpp"

namespace quib {

// The measurements of the window, one row each, under a header row.
class SheetView : public QWidget {
public:
    explicit SheetView(const Theme& theme, QWidget* parent = nullptr);
    void setMeasurements(const std::vector<MeasureResult>& measurements);
    // The text of a cell: row 0 is the header; columns subject, value, method.
    QString cell(int row, int column) const;
    int rowCount() const;

private:
    const Theme* theme_;
    QGridLayout* grid_;
};

// One button per model; each sends the statement that shows that model.
class TimelineView : public QWidget {
public:
    TimelineView(const Theme& theme, QWidget* parent = nullptr);

    std::function<void(const std::string&)> onStatement;

    void setFrames(std::int64_t frames);
    std::int64_t current() const { return current_; }
    QLabel* countLine() const { return count_; }
    const std::vector<QPushButton*>& modelButtons() const { return buttons_; }
    QPushButton* allModelsButton() const { return all_; }
    QLabel* placeholder() const { return placeholder_; }
    // Whether the model's button is drawn as the one shown.
    bool isHighlighted(std::size_t button) const;

private:
    void choose(std::int64_t model, const std::string& statement);
    void paintButtons();

    const Theme* theme_;
    std::int64_t frames_ = 0;
    std::int64_t current_ = 0;
    QLabel* count_;
    QHBoxLayout* row_;
    std::vector<QPushButton*> buttons_;
    QPushButton* all_;
    QLabel* placeholder_;
};

} // namespace quib
