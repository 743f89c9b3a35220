/*
 * Answers each question about a lighting preset from one constant table row, picked by the
 * preset's case value.
 */
#include "QUIBStyle/Look/Lighting.hpp"

namespace quib {

namespace {

struct LightingRow {
    Lighting::Intensities intensities;
    float ambient;
    bool directional;
};

// Rows must keep the order of the enum's cases. The directional flag is stored, not computed from
// the intensities, so change the two together.
constexpr auto lightingRows = perCase<Lighting, LightingRow>({
    {{1.0f, 0.45f, 0.3f}, 0.25f, true}, // three point
    {{0.6f, 0.6f, 0.0f}, 0.5f, true},   // flat
    {{0.5f, 0.2f, 1.0f}, 0.2f, true},   // rim
    {{1.2f, 0.08f, 0.5f}, 0.05f, true}, // dramatic
    {{0.0f, 0.0f, 0.0f}, 1.0f, false},  // ambient only
});

const LightingRow& lightingRow(Lighting l) { return lightingRows[std::size_t(LightingCases::Value(l))]; }

} // namespace

Lighting::Intensities Lighting::intensities() const { return lightingRow(*this).intensities; }
float Lighting::ambient() const { return lightingRow(*this).ambient; }
bool Lighting::hasDirectionalLight() const { return lightingRow(*this).directional; }

} // namespace quib
