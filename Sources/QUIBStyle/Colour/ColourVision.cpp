/*
 * Simulates how a dichromat sees an encoded sRGB colour and measures how far apart two colours
 * stay once both are simulated. A colour is decoded to linear light, taken to LMS, projected,
 * brought back and encoded again.
 */
#include "QUIBStyle/Colour/ColourVision.hpp"

#include <algorithm>
#include <cmath>

#include "QUIBStyle/Colour/OKLab.hpp"

namespace quib {

namespace {

ColourVision::RGB times(const ColourVision::Matrix& m, ColourVision::RGB v) {
    return {m[0][0] * v.r + m[0][1] * v.g + m[0][2] * v.b, m[1][0] * v.r + m[1][1] * v.g + m[1][2] * v.b,
            m[2][0] * v.r + m[2][1] * v.g + m[2][2] * v.b};
}

} // namespace

std::array<float, 12> ColourVision::projectionColumns() const {
    std::array<float, 12> columns{};
    // The matrix is stored by rows, so this transposes it: row 0 of column 1 lands at index 4.
    // Indices 3, 7 and 11 keep their initial zero.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row) columns[column * 4 + row] = projection()[row][column];
    return columns;
}

ColourVision::RGB ColourVision::simulate(float r, float g, float b) const {
    const RGB linear{OKLab::decode(r), OKLab::decode(g), OKLab::decode(b)};
    const RGB seen = times(lmsToRGB, times(projection(), times(rgbToLMS, linear)));
    // The projection can push a linear channel outside 0...1, so it is clamped before encoding.
    const auto channel = [](float x) { return OKLab::encode(std::clamp(x, 0.0f, 1.0f)); };
    return {channel(seen.r), channel(seen.g), channel(seen.b)};
}

float ColourVision::separation(RGB first, RGB second) const {
    const RGB a = simulate(first.r, first.g, first.b), b = simulate(second.r, second.g, second.b);
    const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

} // namespace quib
