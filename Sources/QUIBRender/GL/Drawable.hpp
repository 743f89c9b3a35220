#pragma once

// The headless drawable the live frame draws into, and the BGRA reads and writes of its texture.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "QUIBRender/GL/GLDevice.hpp"

namespace quib {

// The headless stand-in for a window's drawable: an RGBA8 texture the live
// frame draws into, and a hook that presents it (the canvas blits it to its
// window; tests count and read it).
class Drawable {
public:
    using Present = std::function<void(const GLTexture&)>;

    Drawable(GLDevice& device, int width, int height, Present present = {})
        : texture_(device.makeTexture2D(GL_RGBA8, width, height)), present_(std::move(present)) {}
    // One with no area (a window shrunk to nothing): no texture, 0 × 0.
    explicit Drawable(Present present = {}) : present_(std::move(present)) {}

    const GLTexture& texture() const noexcept { return texture_; }
    int width() const noexcept { return texture_.width(); }
    int height() const noexcept { return texture_.height(); }
    int presentedCount() const noexcept { return presented_; }

    void present() {
        ++presented_;
        if (present_) present_(texture_);
    }

private:
    GLTexture texture_;
    Present present_;
    int presented_ = 0;
};

// The bytes of a four-byte-per-pixel 2-D texture (RGBA8 or sRGB) in blue,
// green, red, alpha order, rows top first; none for another texture or when
// GL reports an error.
std::optional<std::vector<std::uint8_t>> readDrawableBGRA(const GLTexture& texture);
// Writes such bytes over the whole of such a texture of the same size;
// false when the texture or the size does not fit, or GL reports an error.
bool writeDrawableBGRA(const GLTexture& texture, int width, int height, std::span<const std::uint8_t> bgra);

} // namespace quib
