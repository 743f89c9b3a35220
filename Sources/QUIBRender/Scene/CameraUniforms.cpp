/*
 * Packs a camera, a viewport and a look into the block that draws bind, and holds the light
 * strengths of each preset. The exposure curve takes the same four factors that the constructor
 * stores as lighting.
 */
#include "QUIBRender/Scene/CameraUniforms.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quib {

namespace {

// Columns of the preset table in case order: threePoint, flat, rim, dramatic, ambientOnly.
constexpr std::array<float, Lighting::caseCount> keys{1.0f, 0.6f, 0.5f, 1.2f, 0.0f};
constexpr std::array<float, Lighting::caseCount> fills{0.45f, 0.6f, 0.2f, 0.08f, 0.0f};
constexpr std::array<float, Lighting::caseCount> rims{0.3f, 0.0f, 1.0f, 0.5f, 0.0f};
constexpr std::array<float, Lighting::caseCount> ambients{0.25f, 0.5f, 0.2f, 0.05f, 1.0f};

float flag(bool on) { return on ? 1.0f : 0.0f; }

} // namespace

float CameraUniforms::exposed(float light, const Vec4& rig) {
    float longest = 0;
    // The length of the weighted sum is the most light any facing can get from it; both signs are
    // tried so fill and rim count from either side.
    for (const float fill : {rig.y, -rig.y})
        for (const float rim : {rig.z, -rig.z})
            longest = std::max(longest, norm(keyDirection * rig.x + fillDirection * fill + rimDirection * rim));
    const float peak = rig.w + longest;
    // Ambient alone at 1 peaks at exactly 1 and passes unchanged.
    if (!(peak > 1)) return light;
    // Only peaks above 1.4 are scaled down: a light of 1.8 at peak 1.8 becomes 1.4, then eases to
    // about 0.99.
    const float x = light * std::min(1.4f / peak, 1.0f);
    return x <= 0.8f ? x : 0.8f + 0.2f * (1 - std::exp(-(x - 0.8f) / 0.2f));
}

Vec4 CameraUniforms::lightingFactors(Lighting lighting) {
    // The preset's value is the column index, so the tables must follow the order of its cases.
    const auto k = std::size_t(Lighting::Value(lighting));
    return {keys[k], fills[k], rims[k], ambients[k]};
}

CameraUniforms::CameraUniforms(const Camera& camera, int width, int height, std::int64_t atomCount,
                               std::int64_t instanceCount, Vec2 jitter, const TierAAppearance& appearance,
                               Lighting preset, bool boundaryAA) {
    const int hc = height > 1 ? height : 1;
    const float aspect = float(width) / float(hc);
    projection = camera.projectionMatrix(aspect, jitter);
    view = camera.viewMatrix();
    viewProjection = projection * view;
    const Vec3 e = camera.eye();
    eye = {e.x, e.y, e.z, 1};
    // Sizes below 2 give a reciprocal of 1, which avoids dividing by zero.
    viewport = {float(width), float(height), width < 2 ? 1.0f : 1 / float(width), 1 / float(hc)};
    depthParams = {camera.nearPlane, camera.farPlane, flag(camera.isOrthographic), 0};
    instancing = {float(atomCount), float(instanceCount), 0, 0};
    material = {appearance.specularExponent(), appearance.specularStrength(), flag(appearance.posterise()),
                flag(boundaryAA)};
    lighting = lightingFactors(preset);
}

} // namespace quib
