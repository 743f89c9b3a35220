/*
 * Turns a lighting preset into unit light directions and intensities taken from a constant table,
 * then sums them for a surface normal. The constructor copies everything out of the preset's row,
 * so intensity() works on the rig's own members and never returns to the table.
 */
#include "QUIBStyle/Look/LightRig.hpp"

#include <algorithm>
#include <cstddef>

namespace quib {

namespace {

struct RigRow {
    Vec3 key;
    float keyIntensity;
    Vec3 fill;
    float fillIntensity;
    Vec3 rim;
    float rimIntensity;
    float ambient;
};

// Directions as authored; the rig normalises them. These intensities are the
// ones drawn, independent of the preset's nominal values.
constexpr auto rigRows = perCase<Lighting, RigRow>({
    {{-0.45f, 0.55f, 1.0f}, 0.75f, {0.6f, -0.2f, 0.8f}, 0.25f, {0.1f, 0.3f, -1.0f}, 0.35f, 0.2f}, // three point
    {{0, 0, 1}, 0.35f, {0, 0, 1}, 0.0f, {0, 0, 1}, 0.0f, 0.65f},                                  // flat
    {{-0.45f, 0.55f, 1.0f}, 0.35f, {0.6f, -0.2f, 0.8f}, 0.15f, {0, 0.2f, -1.0f}, 0.9f, 0.15f},    // rim
    {{-0.8f, 0.5f, 0.5f}, 1.0f, {0.8f, -0.3f, 0.5f}, 0.05f, {0.2f, 0.4f, -1.0f}, 0.3f, 0.08f},    // dramatic
    {{0, 0, 1}, 0.0f, {0, 0, 1}, 0.0f, {0, 0, 1}, 0.0f, 1.0f},                                    // ambient only
});

// Divides by the length, so no direction in the table may be all zeros, even for a light of
// intensity 0.
Vec3 unit(Vec3 v) { return v / norm(v); }

const RigRow& rigRow(Lighting l) { return rigRows[std::size_t(LightingCases::Value(l))]; }

} // namespace

LightRig::LightRig(Lighting lighting)
    : key_(unit(rigRow(lighting).key)), keyIntensity_(rigRow(lighting).keyIntensity),
      fill_(unit(rigRow(lighting).fill)), fillIntensity_(rigRow(lighting).fillIntensity),
      rim_(unit(rigRow(lighting).rim)), rimIntensity_(rigRow(lighting).rimIntensity),
      ambient_(rigRow(lighting).ambient) {}

float LightRig::intensity(Vec3 normal) const {
    // A light behind the surface adds nothing instead of darkening it. With rim lighting and
    // normal (0, 0, 1) the rim light points away and drops out: 0.15 + 0.35 * 0.815 + 0.15 * 0.784
    // is about 0.55.
    const float sum = ambient_ + keyIntensity_ * std::max(0.0f, dot(key_, normal)) +
                      fillIntensity_ * std::max(0.0f, dot(fill_, normal)) +
                      rimIntensity_ * std::max(0.0f, dot(rim_, normal));
    return std::min(sum, 1.0f);
}

} // namespace quib
