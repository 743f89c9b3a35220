#pragma once

// Half-float (IEEE binary16) storage for the traced tier's kept images: conversions and a four-value image.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QUIBRender/Geometry/SIMDMaths.hpp"

namespace quib {

// The nearest half to `value`, ties to even; beyond the largest half an
// infinity, a NaN stays a NaN. Integer work only where it matters, so the
// result does not depend on a thread's denormal flags.
inline std::uint16_t halfOf(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint16_t sign = std::uint16_t((bits >> 16) & 0x8000u);
    std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude >= 0x7F800000u) return std::uint16_t(sign | (magnitude > 0x7F800000u ? 0x7E00u : 0x7C00u));
    // 65520 and above round to infinity.
    if (magnitude >= 0x477FF000u) return std::uint16_t(sign | 0x7C00u);
    if (magnitude < 0x38800000u) {
        // Below the smallest normal half: the sum's low bits are the
        // subnormal half, rounded by the addition itself.
        const float sum = std::bit_cast<float>(magnitude) + 0.5f;
        return std::uint16_t(sign | (std::bit_cast<std::uint32_t>(sum) - 0x3F000000u));
    }
    const std::uint32_t odd = (magnitude >> 13) & 1u;
    magnitude += 0xC8000FFFu + odd; // the exponent rebased from 127 to 15, and rounded
    return std::uint16_t(sign | (magnitude >> 13));
}

// The float a half stands for, exactly.
inline float floatOfHalf(std::uint16_t half) {
    const std::uint32_t sign = std::uint32_t(half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1Fu, mantissa = half & 0x3FFu;
    std::uint32_t bits;
    if (exponent == 0)
        bits = std::bit_cast<std::uint32_t>(float(mantissa) * 0x1p-24f);
    else if (exponent == 31)
        bits = 0x7F800000u | (mantissa << 13);
    else
        bits = ((exponent + 112) << 23) | (mantissa << 13);
    return std::bit_cast<float>(bits | sign);
}

// Four half floats a pixel, rows top first: a guide or a history kept
// between frames in half the memory of a float image.
struct TracedHalfImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> values;

    TracedHalfImage() = default;
    TracedHalfImage(int width, int height)
        : width(width), height(height), values(std::size_t(width) * std::size_t(height) * 4, 0) {}

    Vec4 at(std::size_t pixel) const {
        const std::uint16_t* p = &values[pixel * 4];
        return {floatOfHalf(p[0]), floatOfHalf(p[1]), floatOfHalf(p[2]), floatOfHalf(p[3])};
    }
    Vec4 at(int x, int y) const { return at(std::size_t(y) * std::size_t(width) + std::size_t(x)); }
    void store(std::size_t pixel, const float* rgba) {
        std::uint16_t* p = &values[pixel * 4];
        for (int c = 0; c < 4; ++c) p[c] = halfOf(rgba[c]);
    }
};

// One half float a pixel, rows top first.
struct TracedHalfPlane {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> values;

    TracedHalfPlane() = default;
    TracedHalfPlane(int width, int height)
        : width(width), height(height), values(std::size_t(width) * std::size_t(height), 0) {}
    float at(int x, int y) const { return floatOfHalf(values[std::size_t(y) * std::size_t(width) + std::size_t(x)]); }
};

} // namespace quib
