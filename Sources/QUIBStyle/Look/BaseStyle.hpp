#pragma once

// How the bases of a nucleic-acid cartoon are drawn.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "QUIBCore/RawValues.hpp"

namespace quib {

struct BaseStyleCases {
    enum Value : std::uint8_t { filled, blocks, ladder, hidden };
    static constexpr auto rawValues = std::to_array<std::string_view>({"filled", "blocks", "ladder", "hidden"});
};

// How the bases of a nucleic-acid cartoon are drawn.
class BaseStyle : public RawValueEnum<BaseStyle, BaseStyleCases> {
public:
    using RawValueEnum::RawValueEnum;

    // The phrase the scene builder's report uses ("as filled rings").
    std::string_view describing() const;
    // Base rings drawn as plates (rings or slabs).
    bool fillsRings() const;
    // Radius of the rung from the backbone into the base, in ångström.
    float rungRadius() const;
    // Half the thickness of the base plate, in ångström.
    float halfThickness() const;
};

} // namespace quib

template <>
struct std::hash<quib::BaseStyle> {
    size_t operator()(quib::BaseStyle b) const noexcept { return std::hash<std::string_view>()(b.rawValue()); }
};
