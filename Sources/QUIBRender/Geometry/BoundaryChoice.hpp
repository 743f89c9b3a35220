#pragma once

// Which colour a two- or three-colour cartoon triangle shows at a point, in C++ and GLSL alike.

#include <array>
#include <cstdint>
#include <string_view>

#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBRender/Geometry/SIMDMaths.hpp"

namespace quib {

// Which colour a two- or three-colour cartoon triangle shows at a point, the
// same way in the traced tier and the raster cartoon shaders. `first` is the
// corner whose colour holds the most barycentric weight (ties: corner 0, then
// 1); `second` the heaviest corner of another colour, or `first` when all
// three agree. Softened, `inward` is how the weight difference between the
// two colours changes one pixel right and one down, and `share` in [0.5, 1]
// how much of the pixel belongs to `first`; otherwise share 1, inward 0.
struct BoundaryChoice {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    float share = 1;
    Vec2 inward;

    friend bool operator==(const BoundaryChoice&, const BoundaryChoice&) = default;
};

BoundaryChoice boundaryChoice(std::array<std::uint32_t, 3> slot, Vec3 w, Vec3 dx, Vec3 dy, bool soft);

// The GLSL text of the same function and structure, included word for word
// by the ribbon shaders; it declares no #version and no bindings.
extern const std::string_view boundaryChoiceSource;

} // namespace quib
