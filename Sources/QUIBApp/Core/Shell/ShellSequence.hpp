#pragma once

// The sequence part of the window: the annotation ribbon, the sequence window and its search.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QUIBApp/Core/ShellStandIns.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"
#include "QUIBStyle/Panels/OverlayLine.hpp"
#include "QUIBStyle/Panels/SequenceRibbon.hpp"
#include "QUIBStyle/Panels/SequenceSearch.hpp"

namespace quib {

struct ShellSequence {
    std::optional<AnnotationRibbon> ribbon;
    std::string ribbonChain = "A";
    std::optional<OverlayLine::Pointed> pointed;
    std::vector<std::uint8_t> ribbonColours;
    std::optional<Ramp> ribbonScale;
    std::optional<SequenceWindow> seqWindow;
    bool seqWindowZoomed = false;
    std::string searchQuery;
    // What the search field finds for `searchQuery` in the ribbon; kept by `updateSearch`.
    std::optional<SequenceSearch::Result> searchResult;
    FocusState searchFocused;

    // The width the ribbon rows get of the block's width.
    static constexpr double ribbonLabelAllowance = 88;

    static std::optional<float> meanB(std::int64_t residue, const Structure& structure);
    static std::optional<std::string> someResidues(const Structure& structure);
};

} // namespace quib
