#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quib {

// The secondary-structure code of one residue, with its one-letter text.
class SecondaryStructureKind {
public:
    enum Value : std::uint8_t { alphaHelix, betaStrand, isolatedBridge, helix310, piHelix, turn, coil };
    constexpr SecondaryStructureKind(Value v = coil) : value_(v) {}
    constexpr operator Value() const { return value_; }

    constexpr std::string_view rawValue() const { return rawValues[value_]; }
    static constexpr std::optional<SecondaryStructureKind> fromRawValue(std::string_view raw) {
        for (std::size_t k = 0; k < rawValues.size(); ++k)
            if (rawValues[k] == raw) return SecondaryStructureKind(Value(k));
        return std::nullopt;
    }

    constexpr bool isHelix() const { return value_ == alphaHelix || value_ == helix310 || value_ == piHelix; }
    constexpr bool isSheet() const { return value_ == betaStrand || value_ == isolatedBridge; }
    constexpr bool isLoop() const { return !isHelix() && !isSheet(); }

private:
    static constexpr std::array<std::string_view, 7> rawValues{"H", "E", "B", "G", "I", "T", "-"};
    Value value_;
};

} // namespace quib
