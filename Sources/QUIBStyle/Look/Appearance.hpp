#pragma once

// The value form of one subject's look: how it is drawn and coloured.

#include <optional>
#include <vector>

#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Look/Decoration.hpp"
#include "QUIBStyle/Look/Lighting.hpp"
#include "QUIBStyle/Look/Material.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"
#include "QUIBStyle/Look/Style.hpp"

namespace quib {

// The value form of one subject's look: how it is drawn and coloured.
struct Appearance {
    Style style;
    std::optional<Colour> colour;
    std::optional<Ramp> ramp;
    Material material;
    Lighting lighting;
    std::vector<Decoration> decorations; // in the order stated

    // The fraction of the first transparency decoration; 0 without one.
    float transparency() const;
    // The decorations, in order, that do not apply to the style.
    std::vector<Decoration> inapplicableDecorations() const;

    friend bool operator==(const Appearance&, const Appearance&) = default;
};

} // namespace quib
