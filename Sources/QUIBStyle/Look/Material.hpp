#pragma once

// The surface materials of a subject or the whole figure, with their nominal numbers.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "QUIBCore/RawValues.hpp"

namespace quib {

struct MaterialCases {
    enum Value : std::uint8_t { matte, glossy, metallic, glass, waxy, clay, toon, frosted };
    // The statement language's material words, in its order; a test holds them equal.
    static constexpr auto rawValues =
        std::to_array<std::string_view>({"matte", "glossy", "metallic", "glass", "waxy", "clay", "toon", "frosted"});
};

// The surface material of a subject or of the whole figure, with the
// nominal numbers it stands for, each in 0...1.
class Material : public RawValueEnum<Material, MaterialCases> {
public:
    using RawValueEnum::RawValueEnum;

    static constexpr Material defaultCase() { return matte; }

    float roughness() const;              // 1 is fully diffuse
    float specular() const;               // strength of the highlight
    float transmission() const;           // light passed through; only the see-through materials
    float ambientOcclusionWeight() const; // how strongly occlusion darkens it
    bool celShaded() const;               // posterised shading
    bool isStylised() const { return celShaded(); }
    bool ambientOcclusionOnly() const;
};

} // namespace quib

template <>
struct std::hash<quib::Material> {
    size_t operator()(quib::Material m) const noexcept { return std::hash<std::string_view>()(m.rawValue()); }
};
