/*
 * Converts between encoded sRGB, linear sRGB and OKLab, and builds colours that carry both their
 * channels and their lightness, chroma and hue. One direction starts from OKLCh and may give up
 * chroma to fit sRGB; the other measures channels and stores them as given.
 */
#include "QUIBStyle/Colour/OKLab.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quib {

OKLab::Lab OKLab::oklab(float r, float g, float b) {
    const float l = 0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b;
    const float m = 0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b;
    const float s = 0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b;
    // Unlike std::pow with a fractional exponent, std::cbrt accepts the negative values that
    // out-of-range channels can produce.
    const float l_ = std::cbrt(l), m_ = std::cbrt(m), s_ = std::cbrt(s);
    return {0.2104542553f * l_ + 0.7936177850f * m_ - 0.0040720468f * s_,
            1.9779984951f * l_ - 2.4285922050f * m_ + 0.4505937099f * s_,
            0.0259040371f * l_ + 0.7827717662f * m_ - 0.8086757660f * s_};
}

OKLab::RGB OKLab::linearRGB(float L, float a, float bb) {
    const float l_ = L + 0.3963377774f * a + 0.2158037573f * bb;
    const float m_ = L - 0.1055613458f * a - 0.0638541728f * bb;
    const float s_ = L - 0.0894841775f * a - 1.2914855480f * bb;
    const float l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
            -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
            -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

float OKLab::decode(float x) { return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f); }

// Negative input takes the linear branch, so std::pow never gets a negative base.
float OKLab::encode(float x) { return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f; }

float OKLab::lightness(float r, float g, float b) { return oklab(decode(r), decode(g), decode(b)).L; }

bool OKLab::inGamut(const RGB& linear) {
    constexpr float tolerance = 1e-4f;
    // The negated range test makes a NaN channel fail; testing for x outside the range would let
    // it through.
    for (float x : {linear.r, linear.g, linear.b})
        if (!(x >= -tolerance && x <= 1 + tolerance)) return false;
    return true;
}

Colour OKLab::resolve(float L, float C, float H) {
    const float h = H * std::numbers::pi_v<float> / 180.0f;
    const float cosH = std::cos(h), sinH = std::sin(h);
    float chroma = C;
    const bool mapped = !inGamut(linearRGB(L, C * cosH, C * sinH));
    if (mapped) {
        // Only a chroma that passed the gamut test is stored in lo, so the final value comes from
        // lo, not mid or hi. The starting 0 is not tested: if no probe passes, the result is the
        // grey at L. After 24 halvings the interval is C / 2^24 wide, up to rounding.
        float lo = 0, hi = C;
        for (int step = 0; step < 24; ++step) {
            const float mid = (lo + hi) / 2;
            (inGamut(linearRGB(L, mid * cosH, mid * sinH)) ? lo : hi) = mid;
        }
        chroma = lo;
    }
    const RGB linear = linearRGB(L, chroma * cosH, chroma * sinH);
    // The gamut test lets a channel stray by 1e-4, so the encoded value still needs clamping.
    const auto channel = [](float x) { return std::clamp(encode(x), 0.0f, 1.0f); };
    return {channel(linear.r), channel(linear.g), channel(linear.b), L, chroma, H, mapped};
}

Colour OKLab::fromSRGB(float r, float g, float b) {
    const Lab lab = oklab(decode(r), decode(g), decode(b));
    // atan2 gives -180 to 180 degrees, so a result of -90 becomes 270 below.
    float H = std::atan2(lab.b, lab.a) * 180.0f / std::numbers::pi_v<float>;
    if (H < 0) H += 360;
    // A hair below zero rounds up to 360 in single precision.
    if (H >= 360) H = 0;
    return {r, g, b, lab.L, std::sqrt(lab.a * lab.a + lab.b * lab.b), H, false};
}

} // namespace quib
