#pragma once

// The raster shaders' table of every material's terms, and the per-atom codes that pick a row of it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QUIBRender/Geometry/SIMDMaths.hpp"
#include "QUIBStyle/Look/Material.hpp"

namespace quib {

// One row per material in case order, each (specular exponent, specular
// strength, posterise flag, ambient-occlusion weight) of its TierAAppearance,
// in std140 layout. A draw whose atoms carry material codes reads each atom's
// terms from here; code 0 keeps the draw's own terms (`CameraUniforms.material`),
// so buffers that never heard of materials draw as they always have.
struct MaterialTable {
    std::array<Vec4, Material::caseCount> rows;

    static constexpr std::size_t bytes = 16 * Material::caseCount;
    static constexpr int bindingPoint = 4;
    // The per-atom code storage buffer's binding and the uniform location of
    // the switch saying the draw's code buffer is bound.
    static constexpr int codeBinding = 7;
    static constexpr int codesOnLocation = 5;

    // Every shader that lights atoms includes this text. `materialTerms(i)`
    // gives element i's (exponent, strength, posterise) from the code buffer,
    // or the draw's own when the draw has no codes or element i's code is 0.
    static constexpr std::string_view glslBlock = R"(layout(std140, binding = 4) uniform MaterialTable {
    vec4 rows[8];
} materialTable;
layout(std430, binding = 7) readonly buffer MaterialCodes { uint materialCodeWords[]; };
layout(location = 5) uniform uint materialCodesOn;
vec3 materialTerms(uint i) {
    if (materialCodesOn == 0u) return camera.material.xyz;
    const uint code = (materialCodeWords[i >> 2u] >> ((i & 3u) * 8u)) & 0xFFu;
    return code == 0u ? camera.material.xyz : materialTable.rows[min(code - 1u, 7u)].xyz;
}
)";

    static const MaterialTable& standard();
    // The byte a code buffer holds for an element in this material.
    static constexpr std::uint8_t code(Material material) { return std::uint8_t(Material::Value(material) + 1); }
};

static_assert(sizeof(MaterialTable) == MaterialTable::bytes, "the material table is std140 rows of 16 bytes");
static_assert(Material::caseCount == 8, "the GLSL table declares eight rows");

} // namespace quib
