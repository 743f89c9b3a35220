#pragma once

// The secondary-structure code of one residue, with its one-letter text.

#include <array>
#include <cstdint>
#include <string_view>

#include "QUIBCore/RawValues.hpp"

namespace quib {

struct SecondaryStructureKindCases {
    enum Value : std::uint8_t { alphaHelix, betaStrand, isolatedBridge, helix310, piHelix, turn, coil };
    static constexpr auto rawValues = std::to_array<std::string_view>({"H", "E", "B", "G", "I", "T", "-"});
};

// The secondary-structure code of one residue, with its one-letter text.
class SecondaryStructureKind : public RawValueEnum<SecondaryStructureKind, SecondaryStructureKindCases> {
public:
    using RawValueEnum::RawValueEnum;
    constexpr SecondaryStructureKind() : RawValueEnum(coil) {}

    constexpr bool isHelix() const { return value() == alphaHelix || value() == helix310 || value() == piHelix; }
    constexpr bool isSheet() const { return value() == betaStrand || value() == isolatedBridge; }
    constexpr bool isLoop() const { return !isHelix() && !isSheet(); }
};

} // namespace quib
