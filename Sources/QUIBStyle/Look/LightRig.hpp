#pragma once

// The lights a preset is drawn with: three directional lights and an ambient term.

#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBStyle/Look/Lighting.hpp"

namespace quib {

// The lights a preset is drawn with: three directional lights as unit
// vectors towards each light, with their intensities, and an ambient term.
// The renderer that takes the rig fixes the frame the directions live in.
class LightRig {
public:
    explicit LightRig(Lighting lighting);

    Vec3 key() const { return key_; }
    float keyIntensity() const { return keyIntensity_; }
    Vec3 fill() const { return fill_; }
    float fillIntensity() const { return fillIntensity_; }
    Vec3 rim() const { return rim_; }
    float rimIntensity() const { return rimIntensity_; }
    float ambient() const { return ambient_; }

    // Ambient plus each light's Lambert term, clamped to 1. The normal is
    // taken as given, not normalised; the surface shader sums the same way.
    float intensity(Vec3 normal) const;

    friend bool operator==(const LightRig&, const LightRig&) = default;

private:
    Vec3 key_;
    float keyIntensity_;
    Vec3 fill_;
    float fillIntensity_;
    Vec3 rim_;
    float rimIntensity_;
    float ambient_;
};

} // namespace quib
