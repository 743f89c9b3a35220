/*
 * Compares three of a material's nominal numbers with what its TierAAppearance uses and keeps the
 * largest absolute difference. The check over all materials accepts a difference equal to the
 * tolerance, so exactly 0.25 still passes.
 */
#include "QUIBStyle/Look/MaterialApproximation.hpp"

#include <algorithm>
#include <cmath>

#include "QUIBStyle/Look/TierAAppearance.hpp"

namespace quib {

float MaterialApproximation::discontinuity(Material material) {
    const TierAAppearance t(material);
    return std::max({std::fabs(t.specularStrength() - material.specular()),
                     std::fabs(t.ssaoWeight() - material.ambientOcclusionWeight()),
                     std::fabs(t.transparency() - material.transmission())});
}

bool MaterialApproximation::allMaterialsAreContinuous() {
    return std::ranges::all_of(Material::allCases(),
                               [](Material m) { return discontinuity(m) <= continuityTolerance; });
}

} // namespace quib
