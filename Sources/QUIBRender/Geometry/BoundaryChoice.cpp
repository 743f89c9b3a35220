/*
 * Finds the colour that dominates a point of a triangle by adding up the barycentric weights of
 * corners with equal slots, and can also estimate how much of the pixel that colour covers. The
 * steps are written twice, in C++ and in GLSL text, so a change to one must be made in the other.
 */
#include "QUIBRender/Geometry/BoundaryChoice.hpp"

#include <algorithm>
#include <cmath>

namespace quib {

namespace {

Vec3 sameColour(const std::array<std::uint32_t, 3>& slot, std::size_t i) {
    return {slot[0] == slot[i] ? 1.0f : 0.0f, slot[1] == slot[i] ? 1.0f : 0.0f, slot[2] == slot[i] ? 1.0f : 0.0f};
}

} // namespace

BoundaryChoice boundaryChoice(std::array<std::uint32_t, 3> slot, Vec3 w, Vec3 dx, Vec3 dy, bool soft) {
    const std::array<Vec3, 3> m = {sameColour(slot, 0), sameColour(slot, 1), sameColour(slot, 2)};
    // Weights are totalled per colour, not per corner. Slots (7, 7, 2) with weights (0.3, 0.25,
    // 0.45) give (0.55, 0.55, 0.45), so corner 0 wins although corner 2 is the heaviest single
    // corner.
    const std::array<float, 3> g = {dot(m[0], w), dot(m[1], w), dot(m[2], w)};

    BoundaryChoice choice;
    for (std::uint32_t i = 1; i < 3; ++i)
        if (g[i] > g[choice.first]) choice.first = i;
    choice.second = choice.first;
    bool other = false;
    for (std::uint32_t i = 0; i < 3; ++i) {
        if (slot[i] == slot[choice.first]) continue;
        // The flag lets the first corner of another colour in unconditionally, since no total
        // exceeds that of the starting value.
        if (!other || g[i] > g[choice.second]) choice.second = i;
        other = true;
    }
    if (!soft || !other) return choice;

    const Vec3 d = m[choice.first] - m[choice.second];
    choice.inward = {dot(d, dx), dot(d, dy)};
    const float length = std::sqrt(choice.inward.x * choice.inward.x + choice.inward.y * choice.inward.y);
    // Dividing by the gradient length turns the weight difference into pixels: a difference of 0.1
    // with length 0.4 gives 0.5 + 0.25 = 0.75. The floor avoids dividing by zero.
    choice.share = std::clamp(0.5f + dot(d, w) / std::max(length, 1e-12f), 0.5f, 1.0f);
    return choice;
}

const std::string_view boundaryChoiceSource = R"GLSL(
struct BoundaryChoice {
    uint first;
    uint second;
    float share;
    vec2 inward;
};

vec3 boundarySameColour(uvec3 slot, uint i) {
    return vec3(slot.x == slot[i] ? 1.0 : 0.0, slot.y == slot[i] ? 1.0 : 0.0, slot.z == slot[i] ? 1.0 : 0.0);
}

BoundaryChoice boundaryChoice(uvec3 slot, vec3 w, vec3 dx, vec3 dy, bool soft) {
    vec3 m[3] = vec3[3](boundarySameColour(slot, 0u), boundarySameColour(slot, 1u), boundarySameColour(slot, 2u));
    float g[3] = float[3](dot(m[0], w), dot(m[1], w), dot(m[2], w));
    BoundaryChoice choice;
    choice.first = 0u;
    for (uint i = 1u; i < 3u; ++i)
        if (g[i] > g[choice.first]) choice.first = i;
    choice.second = choice.first;
    choice.share = 1.0;
    choice.inward = vec2(0.0);
    bool other = false;
    for (uint i = 0u; i < 3u; ++i) {
        if (slot[i] == slot[choice.first]) continue;
        if (!other || g[i] > g[choice.second]) choice.second = i;
        other = true;
    }
    if (!soft || !other) return choice;
    vec3 d = m[choice.first] - m[choice.second];
    choice.inward = vec2(dot(d, dx), dot(d, dy));
    choice.share = clamp(0.5 + dot(d, w) / max(length(choice.inward), 1e-12), 0.5, 1.0);
    return choice;
}
)GLSL";

} // namespace quib
