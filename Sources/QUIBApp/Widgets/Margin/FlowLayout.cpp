#include "QUIBApp/Widgets/Margin/FlowLayout.hpp"

#include <cmath>

#include "QUIBApp/Session/MarginText.hpp"

namespace quib {

namespace {

// Natural sizes; an item wider than the row that can wrap its text is
// given the row's width and the height its text needs there, so nothing
// overhangs the row to be cut at its edge.
std::vector<FlowWrap::Size> flowSizes(const std::vector<QLayoutItem*>& items, int width) {
    std::vector<FlowWrap::Size> sizes;
    sizes.reserve(items.size());
    for (const QLayoutItem* item : items) {
        QSize s = item->isEmpty() ? QSize(0, 0) : item->sizeHint();
        if (width > 0 && s.width() > width && item->hasHeightForWidth()) s = {width, item->heightForWidth(width)};
        sizes.push_back({double(s.width()), double(s.height())});
    }
    return sizes;
}

} // namespace

FlowLayout::FlowLayout(QWidget* parent, double spacing) : QLayout(parent), gap_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    for (QLayoutItem* item : items_) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[std::size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

int FlowLayout::heightForWidth(int width) const {
    return int(std::ceil(FlowWrap::measure(flowSizes(items_, width), double(width), gap_).height));
}

QSize FlowLayout::sizeHint() const {
    // The natural width is one row of everything; the height wraps to it.
    double width = 0;
    for (const FlowWrap::Size& s : flowSizes(items_, 0)) width += s.width + gap_;
    const int w = int(std::ceil(std::max(0.0, width - gap_)));
    return {w, heightForWidth(w)};
}

QSize FlowLayout::minimumSize() const {
    // Any width will do: what does not fit a row wraps.
    int widest = 0;
    for (const FlowWrap::Size& s : flowSizes(items_, 0)) widest = std::max(widest, int(std::ceil(s.width)));
    return {0, heightForWidth(widest)};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const auto frames =
        FlowWrap::place({double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())},
                        flowSizes(items_, rect.width()), gap_);
    for (std::size_t k = 0; k < items_.size(); ++k)
        items_[k]->setGeometry(QRect(int(std::lround(frames[k].x)), int(std::lround(frames[k].y)),
                                     int(std::lround(frames[k].width)), int(std::lround(frames[k].height))));
}

FlowChips::FlowChips(const std::vector<QWidget*>& chips, QWidget* parent) : QWidget(parent) {
    auto* flow = new FlowLayout(this, 4);
    for (QWidget* chip : chips) flow->addWidget(chip);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

} // namespace quib
