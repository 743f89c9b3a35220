#pragma once

// The loaded structure's one-line provenance and map contour levels, and the accession completion.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Model/Structure.hpp"

namespace quib {

// The loaded structure's one-line provenance under its name, and the contour
// levels the line offers for a map.
struct ContextBar {
    ContextBar() = delete;
    // In sigma units, in menu order.
    static constexpr std::array<double, 5> offeredContours{1.0, 1.5, 2.0, 2.5, 3.0};
    // "X-ray · 1.80 Å · 1 chain · 76 residues · 58 waters · 660 atoms"; with a
    // colour-vision simulation named, a warning that the screen is not the figure.
    static std::string provenance(const Structure& structure, const std::optional<std::string>& simulating);
};

// The one-line completion of the start screen's accession field.
struct Completion {
    Completion() = delete;
    // The first candidate longer than the trimmed text that begins with it,
    // ignoring case, in its own case; the first candidate for blank text.
    static std::optional<std::string> suggest(const std::string& typed, const std::vector<std::string>& among);
};

} // namespace quib
