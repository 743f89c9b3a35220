#pragma once

// The sequence part of the window: the annotation ribbon, the sequence window and its search.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Model/Structure.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"
#include "QUIBStyle/Panels/OverlayLine.hpp"
#include "QUIBStyle/Panels/SequenceRibbon.hpp"
#include "QUIBStyle/Panels/SequenceSearch.hpp"

namespace quib {

// The session's ribbon and a count of its changes, so a view can tell it
// has moved on without comparing every column. Read-only through the
// pointer operators: every change goes through assignment or `reset`.
class RevisedRibbon {
public:
    RevisedRibbon& operator=(std::optional<AnnotationRibbon> next) {
        if (next == value_) return *this;
        value_ = std::move(next);
        ++revision_;
        return *this;
    }
    void reset() { *this = std::nullopt; }

    explicit operator bool() const noexcept { return value_.has_value(); }
    bool has_value() const noexcept { return value_.has_value(); }
    const AnnotationRibbon& operator*() const { return *value_; }
    const AnnotationRibbon* operator->() const { return &*value_; }
    operator const std::optional<AnnotationRibbon>&() const noexcept { return value_; }
    const std::optional<AnnotationRibbon>& get() const noexcept { return value_; }
    // Grows by one at every change of the ribbon, its absence included.
    std::uint64_t revision() const noexcept { return revision_; }

private:
    std::optional<AnnotationRibbon> value_;
    std::uint64_t revision_ = 0;
};

struct ShellSequence {
    RevisedRibbon ribbon;
    std::string ribbonChain = "A";
    std::optional<OverlayLine::Pointed> pointed;
    std::vector<std::uint8_t> ribbonColours;
    std::optional<Ramp> ribbonScale;
    std::optional<SequenceWindow> seqWindow;
    bool seqWindowZoomed = false;
    // The ribbon block's width as the window last laid it out, kept while the
    // block is hidden, so a ribbon that arrives gets its window at once.
    std::optional<double> ribbonBlockWidth;
    std::string searchQuery;
    // What the search field finds for `searchQuery` in the ribbon; kept by `updateSearch`.
    std::optional<SequenceSearch::Result> searchResult;
    bool searchFocused = false;

    // The width the ribbon rows get of the block's width.
    static constexpr double ribbonLabelAllowance = 88;

    static std::optional<float> meanB(std::int64_t residue, const Structure& structure);
};

} // namespace quib
