/*
 * Writes a colour as hex text, measures its lightness and hashes every field that equality
 * compares.
 */
#include "QUIBStyle/Colour/Colour.hpp"

#include <cmath>
#include <functional>

#include "QUIBStyle/Colour/OKLab.hpp"

namespace quib {

namespace {

// Testing the upper end first keeps huge values and infinity away from the int cast. A channel of
// 0.5 rounds 127.5 up to 128, which hex() writes as 80.
int byteOf(float x) {
    if (x >= 1) return 255;
    return int(std::round((x > 0 ? x : 0.0f) * 255.0f));
}

} // namespace

std::string Colour::hex() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "#";
    for (float channel : {r, g, b}) {
        const int byte = byteOf(channel);
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

float Colour::measuredLightness() const { return OKLab::lightness(r, g, b); }

} // namespace quib

std::size_t std::hash<quib::Colour>::operator()(const quib::Colour& colour) const noexcept {
    std::size_t seed = std::hash<bool>()(colour.gamutMapped);
    for (float field : {colour.r, colour.g, colour.b, colour.L, colour.C, colour.H}) {
        const float value = field == 0 ? 0.0f : field;
        seed ^= std::hash<float>()(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}
