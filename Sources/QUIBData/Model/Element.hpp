#pragma once

// Element symbols, atomic numbers and van der Waals radii.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quib {

// Element symbols, atomic numbers and van der Waals radii.
struct Element {
    Element() = delete;

    // Upper-case symbol to atomic number; "D" is hydrogen.
    static const std::unordered_map<std::string, std::uint8_t>& z();
    // Atomic number to radius in Å, for the 21 elements that have one.
    static const std::unordered_map<std::uint8_t, float>& vdwRadius();
    static float widestRadius();
    static const std::unordered_set<std::uint8_t>& coordinatingMetals();
    // What a selection counts as a metal atom: the coordinating metals and lithium.
    static const std::unordered_set<std::uint8_t>& metals();

    // 0 for an absent, empty or unknown symbol; any letter case.
    static std::uint8_t number(std::optional<std::string_view> symbol);
    // Upper case ("FE"); none for 0 and unknown numbers; 1 is "H", never "D".
    static std::optional<std::string> symbol(std::uint8_t z);
    static bool isCoordinatingMetal(std::uint8_t z);
    // 1.7 Å for an element without a radius of its own.
    static float radius(std::uint8_t z);
};

} // namespace quib
