#pragma once

// Small traced images drawn from a function of the pixel, for the reuse and composition tests.

#include <functional>

#include "QUIBRender/Traced/RayTracedTierC.hpp"

namespace quib::test {

inline TracedImage imageOf(int width, int height, const std::function<Vec4(int, int)>& value) {
    TracedImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Vec4 v = value(x, y);
            float* p = &image.rgba[(std::size_t(y) * width + x) * 4];
            p[0] = v.x, p[1] = v.y, p[2] = v.z, p[3] = v.w;
        }
    return image;
}

} // namespace quib::test
