/*
 * Turns a full canvas size into the drawable size for the current interaction state, with one
 * scale applied to both sides independently.
 */
#include "QUIBRender/Figure/ResolutionPolicy.hpp"

#include <cmath>

namespace quib {

namespace {

std::int64_t scaledSide(float scale, std::int64_t side) {
    const float scaled = std::round(scale * float(side));
    // 2^62 keeps the even rounding below inside the range.
    constexpr float ceiling = 4611686018427387904.0f;
    if (!(scaled >= 2)) return 2; // also NaN
    if (scaled >= ceiling) return std::int64_t(ceiling);
    // Integer halving drops an odd last pixel: a side of 1001 at scale 0.7 rounds from 700.7 to
    // 701 and becomes 700.
    return std::int64_t(scaled) / 2 * 2;
}

} // namespace

std::pair<std::int64_t, std::int64_t> ResolutionPolicy::dimensions(std::int64_t width, std::int64_t height,
                                                                   bool interacting) const {
    const float s = scale(interacting);
    return {scaledSide(s, width), scaledSide(s, height)};
}

} // namespace quib
