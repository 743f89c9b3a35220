#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "QUIBCore/RawValues.hpp"

namespace quib {

// How a residue that a figure could overstate is drawn. The model-honesty
// annotations choose it per flag; the per-atom buffers carry it as a code.
struct HonestyTextureCases {
    enum Value : std::uint8_t { ghosted, hatched, outlined, dotted, none };
    static constexpr auto rawValues = std::to_array<std::string_view>({"ghosted", "hatched", "outlined", "dotted", "none"});
};

class HonestyTexture : public RawValueEnum<HonestyTexture, HonestyTextureCases> {
public:
    using RawValueEnum::RawValueEnum;
};

} // namespace quib
