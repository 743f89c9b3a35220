#pragma once

// The OKLab transform from and to linear sRGB, and the sRGB transfer curves.

#include "QUIBStyle/Colour/Colour.hpp"

namespace quib {

// The published OKLab transform between linear sRGB and OKLab (two 3 × 3
// matrices with a cube root between them), in single precision, and the
// standard sRGB transfer curves.
struct OKLab {
    struct Lab {
        float L, a, b;
    };
    struct RGB {
        float r, g, b;
    };

    OKLab() = delete;

    // The only way a colour is made from OKLCh coordinates (H in degrees).
    // A request outside sRGB keeps its L and H and has its chroma bisected
    // down to the last value known to be inside.
    static Colour resolve(float L, float C, float H);
    // A gamma-encoded sRGB colour measured into OKLCh, H in [0, 360).
    static Colour fromSRGB(float r, float g, float b);

    static Lab oklab(float r, float g, float b);
    static RGB linearRGB(float L, float a, float bb);
    // The OKLab L of a gamma-encoded sRGB colour.
    static float lightness(float r, float g, float b);

    static float decode(float x);
    static float encode(float x);

    // Linear channels within 1e-4 of 0...1 count as shown.
    static bool inGamut(const RGB& linear);
};

} // namespace quib
