#pragma once

// A float32 image of one value a pixel, rows top first: the traced tier's shadow shares.

#include <cstddef>
#include <vector>

namespace quib {

// A float32 image of one value a pixel, rows top first, such as the share of
// the direct light the shadow left.
struct TracedPlane {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    TracedPlane() = default;
    TracedPlane(int width, int height) : width(width), height(height), values(std::size_t(width) * height, 0.0f) {}
    float at(int x, int y) const { return values[std::size_t(y) * width + x]; }
};

} // namespace quib
