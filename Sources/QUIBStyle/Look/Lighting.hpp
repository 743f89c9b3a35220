#pragma once

// The lighting presets.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "QUIBCore/RawValues.hpp"

namespace quib {

struct LightingCases {
    enum Value : std::uint8_t { threePoint, flat, rim, dramatic, ambientOnly };
    static constexpr auto rawValues =
        std::to_array<std::string_view>({"three point", "flat", "rim", "dramatic", "ambient only"});
};

// A lighting preset. Statements name it as its word followed by " lighting"
// ("with rim lighting"); the renderers read the word back exactly.
class Lighting : public RawValueEnum<Lighting, LightingCases> {
public:
    using RawValueEnum::RawValueEnum;

    struct Intensities {
        float key, fill, rim;
        friend bool operator==(const Intensities&, const Intensities&) = default;
    };

    static constexpr Lighting defaultCase() { return threePoint; }

    // Nominal values; the rig the renderers light with has its own.
    Intensities intensities() const;
    float ambient() const;
    bool hasDirectionalLight() const;
};

} // namespace quib

template <>
struct std::hash<quib::Lighting> {
    size_t operator()(quib::Lighting l) const noexcept { return std::hash<std::string_view>()(l.rawValue()); }
};
