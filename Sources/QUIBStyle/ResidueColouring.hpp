#pragma once

#include <cstdint>
#include <string_view>

#include "QUIBStyle/Colour.hpp"

namespace quib {

// The chemistry classes of residues that the chemistry scheme colours by.
struct ResidueColouring {
    ResidueColouring() = delete;

    enum class Chemistry : std::uint8_t { positive, negative, aromatic, hydrophobic, polar, other };

    // Upper-cased first; the classes are tested in declaration order.
    static Chemistry chemistry(std::string_view residueName);
    static Colour colour(Chemistry chemistry);
};

} // namespace quib
