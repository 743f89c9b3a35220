/*
 * Serves a material's nominal numbers from a constant table with one row per case; each accessor
 * reads a single field of the row that row() selects.
 */
#include "QUIBStyle/Look/Material.hpp"

namespace quib {

namespace {

struct MaterialRow {
    float roughness, specular, transmission, ambientOcclusionWeight;
    bool celShaded, ambientOcclusionOnly;
};

// Rows must keep the order of the enum's cases, because the case value is the index. The fields
// are filled by position, and four neighbouring floats swap without a compile error. Clay alone
// sets the last flag and toon alone the one before it.
constexpr auto materialRows = perCase<Material, MaterialRow>({
    {0.85f, 0.05f, 0.0f, 0.7f, false, false}, // matte
    {0.25f, 0.6f, 0.0f, 0.4f, false, false},  // glossy
    {0.2f, 0.9f, 0.0f, 0.4f, false, false},   // metallic
    {0.05f, 0.7f, 0.75f, 0.2f, false, false}, // glass
    {0.55f, 0.25f, 0.0f, 0.7f, false, false}, // waxy
    {1.0f, 0.0f, 0.0f, 1.0f, false, true},    // clay
    {1.0f, 0.0f, 0.0f, 0.5f, true, false},    // toon
    {0.7f, 0.15f, 0.45f, 0.8f, false, false}, // frosted
});

const MaterialRow& row(Material m) { return materialRows[std::size_t(MaterialCases::Value(m))]; }

} // namespace

float Material::roughness() const { return row(*this).roughness; }
float Material::specular() const { return row(*this).specular; }
float Material::transmission() const { return row(*this).transmission; }
float Material::ambientOcclusionWeight() const { return row(*this).ambientOcclusionWeight; }
bool Material::celShaded() const { return row(*this).celShaded; }
bool Material::ambientOcclusionOnly() const { return row(*this).ambientOcclusionOnly; }

} // namespace quib
