#pragma once

// The raster renderers' stand-in for a material, handed to the shaders' uniform blocks.

#include "QUIBStyle/Look/Material.hpp"

namespace quib {

// The raster renderers' stand-in for a material: Blinn–Phong terms, an
// occlusion weight, a posterising switch and a transparency, handed to the
// shaders through their uniform blocks.
class TierAAppearance {
public:
    explicit TierAAppearance(Material material);

    float specularExponent() const { return specularExponent_; } // never below 2
    float specularStrength() const { return specularStrength_; } // 0 turns the highlight off
    float ssaoWeight() const { return ssaoWeight_; }
    bool posterise() const { return posterise_; }
    float transparency() const { return transparency_; }

    friend bool operator==(const TierAAppearance&, const TierAAppearance&) = default;

private:
    float specularExponent_;
    float specularStrength_;
    float ssaoWeight_;
    bool posterise_;
    float transparency_;
};

} // namespace quib
