#pragma once

// The sequence part of the window: the annotation ribbon, the sequence window and its search.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

// The window's sequence part: the ribbon and the chain it reads, what the
// pointer rests on, the colours and scale the canvas gives the ribbon's
// letters, the ribbon window and the search. Each changes only through the
// operation of the one that moves it: the road's hooks the ribbon, the
// pointer the pointed label, the canvas the colours, the block's layout and
// the zoom requests the window, the search field the search.
class ShellSequence {
public:
    // The width the ribbon rows get of the block's width.
    static constexpr double ribbonLabelAllowance = 88;

    static std::optional<float> meanB(std::int64_t residue, const Structure& structure);

    const RevisedRibbon& ribbon() const noexcept { return ribbon_; }
    // The chain the ribbon reads: the adopted structure's first.
    const std::string& ribbonChain() const noexcept { return ribbonChain_; }
    // What the pointer rests on, on the ribbon, the canvas or the margin.
    const std::optional<OverlayLine::Pointed>& pointed() const noexcept { return pointed_; }
    // The figure's palette index per residue, and its scale, as the canvas last gave them.
    const std::vector<std::uint8_t>& ribbonColours() const noexcept { return ribbonColours_; }
    const std::optional<Ramp>& ribbonScale() const noexcept { return ribbonScale_; }
    // The columns the ribbon shows, and whether the user zoomed it (then a new width does not refit it).
    const std::optional<SequenceWindow>& window() const noexcept { return window_; }
    bool windowZoomed() const noexcept { return windowZoomed_; }
    // The ribbon block's width as the window last laid it out, kept while the
    // block is hidden, so a ribbon that arrives gets its window at once.
    const std::optional<double>& blockWidth() const noexcept { return blockWidth_; }
    const std::string& searchQuery() const noexcept { return searchQuery_; }
    // What the search field finds for the query in the ribbon; kept by the window's `updateSearch`.
    const std::optional<SequenceSearch::Result>& searchResult() const noexcept { return searchResult_; }
    bool searchFocused() const noexcept { return searchFocused_; }

    // The ribbon of the structure adopted or changed, or of its claims and domains; none without one.
    void showRibbon(std::optional<AnnotationRibbon> ribbon) { ribbon_ = std::move(ribbon); }
    // A structure adopted: the chain its ribbon reads.
    void showChain(std::string chain) { ribbonChain_ = std::move(chain); }
    // The pointer moved onto something, or off everything.
    void point(std::optional<OverlayLine::Pointed> pointed) { pointed_ = std::move(pointed); }
    // The canvas's figure coloured the residues, on this scale.
    void takeColours(std::vector<std::uint8_t> colours) { ribbonColours_ = std::move(colours); }
    void takeScale(std::optional<Ramp> scale) { ribbonScale_ = std::move(scale); }

    // The block laid out at this width.
    void laidOut(double width) { blockWidth_ = width; }
    // A window fitted afresh to the block: no longer zoomed.
    void fit(SequenceWindow window) {
        window_ = window;
        windowZoomed_ = false;
    }
    // The block's width changed: the window keeps its centre, unless the user zoomed it.
    void refit(double width);
    // The user zooms the window by a factor, or fits the whole chain again.
    void zoom(double by);
    void fitChain();
    // The window centred on the column at a fraction of the chain, keeping its span.
    void scrub(double fraction);

    // The search field's text, and what it finds.
    void setQuery(std::string query) { searchQuery_ = std::move(query); }
    void found(std::optional<SequenceSearch::Result> result) { searchResult_ = std::move(result); }
    // Ctrl+F: the search field takes the focus.
    void focusSearch() { searchFocused_ = true; }

    // A reset: back as at launch, but the block's width and the search's focus, which are the window's.
    void reset();

private:
    RevisedRibbon ribbon_;
    std::string ribbonChain_ = "A";
    std::optional<OverlayLine::Pointed> pointed_;
    std::vector<std::uint8_t> ribbonColours_;
    std::optional<Ramp> ribbonScale_;
    std::optional<SequenceWindow> window_;
    bool windowZoomed_ = false;
    std::optional<double> blockWidth_;
    std::string searchQuery_;
    std::optional<SequenceSearch::Result> searchResult_;
    bool searchFocused_ = false;
};

} // namespace quib
