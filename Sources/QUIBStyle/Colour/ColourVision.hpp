#pragma once

// The colour-vision deficiencies a figure can be previewed under.

#include <array>
#include <cstdint>
#include <string_view>

#include "QUIBCore/RawValues.hpp"

namespace quib {

struct ColourVisionCases {
    enum Value : std::uint8_t { protanopia, deuteranopia, tritanopia };
    static constexpr auto rawValues = std::to_array<std::string_view>({"protanopia", "deuteranopia", "tritanopia"});
};

// A dichromacy to preview the figure under: colours go into LMS cone space,
// are projected onto the plane the reader can tell apart, and come back.
class ColourVision : public RawValueEnum<ColourVision, ColourVisionCases> {
public:
    using RawValueEnum::RawValueEnum;
    // Rows of a 3 × 3 matrix, applied to a column vector.
    using Matrix = std::array<std::array<float, 3>, 3>;
    struct RGB {
        float r, g, b;
    };

    // Linear sRGB to LMS, and back.
    static constexpr Matrix rgbToLMS{{{0.31399021f, 0.63951296f, 0.04649755f},
                                      {0.15537241f, 0.75789446f, 0.08670142f},
                                      {0.01775239f, 0.10944209f, 0.87256920f}}};
    static constexpr Matrix lmsToRGB{{{5.47221184f, -4.64196014f, 0.16963708f},
                                      {-1.12524188f, 2.29317093f, -0.16789520f},
                                      {0.02980165f, -0.19318072f, 1.16364789f}}};

    constexpr std::string_view displayLabel() const { return labels[value()]; }
    constexpr const Matrix& projection() const { return projections[value()]; }
    // The projection as the shader takes it: three columns of four floats,
    // the fourth of each padding (48 bytes).
    std::array<float, 12> projectionColumns() const;

    // The simulated colour of a gamma-encoded sRGB colour, clamped into 0...1.
    RGB simulate(float r, float g, float b) const;
    // How far apart two colours stay for this reader: the distance between
    // their simulations over the encoded channels.
    float separation(RGB first, RGB second) const;

private:
    static constexpr auto labels = perCase<RawValueEnum, std::string_view>(
        {"protanopia (red-blind)", "deuteranopia (green-blind)", "tritanopia (blue-blind)"});
    static constexpr auto projections = perCase<RawValueEnum, Matrix>({
        Matrix{{{0, 1.05118299f, -0.05116099f}, {0, 1, 0}, {0, 0, 1}}},
        Matrix{{{1, 0, 0}, {0.95130920f, 0, 0.04866992f}, {0, 0, 1}}},
        Matrix{{{1, 0, 0}, {0, 1, 0}, {-0.86744738f, 1.86727095f, 0}}},
    });
};

} // namespace quib
