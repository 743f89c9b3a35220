#include "QUIBStyle/Look/TierAAppearance.hpp"

#include <algorithm>

namespace quib {

namespace {

// Roughness both lowers the shininess and scales it again, so the exponent
// falls with the square of smoothness lost; the floor keeps the lobe finite.
float exponentFor(float roughness) {
    const float smoothness = 1.0f - roughness;
    const float shininess = 128.0f * smoothness;
    return std::max(shininess * smoothness, 2.0f);
}

} // namespace

TierAAppearance::TierAAppearance(Material material)
    : specularExponent_(exponentFor(material.roughness())), specularStrength_(material.specular()),
      ssaoWeight_(material.ambientOcclusionWeight()), posterise_(material == Material::toon),
      // Blending passes a little less than the material transmits, since the
      // raster tier has no refraction to dim what shows through.
      transparency_(0.9f * material.transmission()) {}

} // namespace quib
