#pragma once

// The CPU passes that restyle a finished figure in place: flat colour, halftone, hatch, wash, outline.

#include <cstdint>
#include <optional>
#include <span>

namespace quib {

// CPU passes that restyle a finished figure in place: premultiplied B,G,R,A
// bytes, rows top first, with one depth per pixel (below 1 where the subject
// covers it). Only covered pixels change, alpha never. Lightness is measured
// on `source` when one is given, so passes in a row all see the rendered
// figure. Sizes are given at 300 dpi and scaled to the figure's resolution.
// Each returns the pixels it changed or inked, and 0, changing nothing, when
// the lists are shorter than the figure.

using InkSource = std::optional<std::span<const std::uint8_t>>;

// round(d x length / 300), with a dpi below 2 counting as 1.
int inkLength(int dpi, int lengthAt300dpi);

// Colour bands: every covered pixel brought to the middle lightness of its band, hue kept.
struct FlatColourPass {
    static constexpr int defaultLevels = 4;
    static std::int64_t apply(std::span<std::uint8_t> pixels, std::span<const float> depth, int width, int height,
                              int levels, InkSource source = std::nullopt);
};

// A dot screen at 45 degrees whose dots grow with darkness.
struct HalftonePass {
    static constexpr int pitchAt300dpi = 8;
    static constexpr double lightest = 0.9;
    static std::int64_t apply(std::span<std::uint8_t> pixels, std::span<const float> depth, int width, int height,
                              int dpi, InkSource source = std::nullopt);
};

// Diagonal lines whose weight follows darkness, crossed in the darkest tones.
struct HatchPass {
    static constexpr int spacingAt300dpi = 6;
    static constexpr double lightest = 0.82;
    static constexpr double crossBelow = 0.38;
    static std::int64_t apply(std::span<std::uint8_t> pixels, std::span<const float> depth, int width, int height,
                              int dpi);
};

// Lightness box-smoothed over the subject, colour kept.
struct WashPass {
    static constexpr int radiusAt300dpi = 9;
    static std::int64_t apply(std::span<std::uint8_t> pixels, std::span<const float> depth, int width, int height,
                              int dpi, InkSource source = std::nullopt);
};

// Grey ink where depth jumps to the right or below by more than `threshold`,
// and by more than that against the slope from the pixel on the other side
// (a covered one): silhouettes and creases, not a surface seen edge-on.
struct OutlinePass {
    static std::int64_t apply(std::span<std::uint8_t> pixels, std::span<const float> depth, int width, int height,
                              float threshold, std::uint8_t ink);
};

} // namespace quib
