#pragma once

// How far the raster approximation of a material strays from its own numbers.

#include "QUIBStyle/Look/Material.hpp"

namespace quib {

// How far the raster approximation of a material strays from the
// material's own numbers.
struct MaterialApproximation {
    static constexpr float continuityTolerance = 0.25f;

    // The largest gap among highlight strength, occlusion weight and
    // see-through fraction.
    static float discontinuity(Material material);
    // No material strays beyond the tolerance.
    static bool allMaterialsAreContinuous();
};

} // namespace quib
