#pragma once

// A layout placing its items left to right in wrapping rows, and the chip row built on it.

#include <QLayout>
#include <QWidget>
#include <vector>

namespace quib {

// Items in wrapping rows at their natural sizes; the wrap maths is FlowWrap's.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent, double spacing = 4);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    double gap_;
    std::vector<QLayoutItem*> items_;
};

// The views of a list of items, laid out by a FlowLayout at 4 points and
// taking the full width offered.
class FlowChips : public QWidget {
public:
    explicit FlowChips(const std::vector<QWidget*>& chips, QWidget* parent = nullptr);
};

} // namespace quib
