// The sequence part: what it reads from a structure alone, and how its window moves.

#include "QUIBApp/Session/Shell/ShellSequence.hpp"

#include <algorithm>

#include "QUIBStyle/Panels/RibbonDrawing.hpp"

namespace quib {

// Averages a residue's B factors straight from the structure, and moves the ribbon's column window
// by replacing it with a new value, while the zoomed flag decides whether a later width change may
// refit it.
std::optional<float> ShellSequence::meanB(std::int64_t residue, const Structure& structure) {
    if (residue < 0 || residue >= structure.residueCount()) return std::nullopt;
    const IndexRange range = structure.residues[static_cast<std::size_t>(residue)].atoms;
    // A residue without atoms has no mean, and the division below would be by zero.
    if (range.isEmpty()) return std::nullopt;
    float sum = 0;
    for (std::int64_t atom = range.lower; atom < range.upper; ++atom)
        sum += structure.atoms.bFactor[static_cast<std::size_t>(atom)];
    return sum / static_cast<float>(range.upper - range.lower);
}

void ShellSequence::refit(double width) {
    if (width <= 1 || windowZoomed_ || !window_) return;
    // The columns get the width less the allowance of 88: 500 leaves 412, while 60 is held at 1
    // instead of going negative.
    window_ = window_->refitted(std::max(width - ribbonLabelAllowance, 1.0));
}

void ShellSequence::zoom(double by) {
    if (window_) window_ = window_->zoomed(by);
    windowZoomed_ = true;
}

void ShellSequence::fitChain() {
    if (window_) window_ = window_->fitted();
    windowZoomed_ = false;
}

void ShellSequence::scrub(double fraction) {
    if (window_) window_ = ChainOverviewDrawing::scrubbed(*window_, fraction);
}

void ShellSequence::reset() {
    ribbon_.reset();
    searchResult_.reset();
    ribbonChain_ = "A";
    pointed_.reset();
    ribbonColours_.clear();
    ribbonScale_.reset();
    window_.reset();
    windowZoomed_ = false;
    searchQuery_.clear();
}

} // namespace quib
