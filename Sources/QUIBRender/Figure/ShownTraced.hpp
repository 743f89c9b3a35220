#pragma once

// A copy of exactly what the viewport last showed of a traced picture.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "QUIBRender/GL/GLDevice.hpp"

namespace quib {

// A copy of exactly what the viewport last showed of a traced picture:
// blue, green, red, alpha bytes (alpha premultiplied), rows top first. It is
// put back between new pictures, saved as PNG and measured for grain.
class ShownTraced {
public:
    // Keeps a copy of the shown picture; false, keeping the old one, when the
    // bytes are not width × height × 4.
    bool keepShownTraced(int width, int height, std::span<const std::uint8_t> bgra);
    // Reads back an 8-bit RGBA drawable texture as blue, green, red, alpha
    // bytes; false, keeping the old picture, for a texture of another format.
    // On the GL device's thread.
    bool keepShownTraced(const GLTexture& drawable);
    // Copies the kept picture onto a target of its size; false when nothing of
    // that size is kept.
    bool copyShownTraced(int width, int height, std::span<std::uint8_t> target) const;
    // The same onto an 8-bit RGBA drawable texture; false for another size or format.
    bool copyShownTraced(const GLTexture& drawable) const;
    // Writes the kept picture as a PNG at 72 dots per inch with no text
    // chunks, atomically; false on any failure, nothing thrown.
    bool saveShownTraced(const std::filesystem::path& path) const;
    // Mean absolute difference of each pixel's luma from its eight
    // neighbours' mean, over the centred square of side min(width, height,
    // window) and pixels not in dark empty background; none without a kept
    // picture of at least 3 × 3 or when no pixel counts.
    std::optional<double> shownGrain(int window) const;

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }

    // The pixels counted and the square's side of the last grain measurement.
    static inline std::int64_t lastGrainPixels = 0;
    static inline std::int64_t lastGrainWindow = 0;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> bytes_;
};

} // namespace quib
