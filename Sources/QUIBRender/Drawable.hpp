#pragma once

#include <functional>

#include "QUIBRender/GLDevice.hpp"

namespace quib {

// The headless stand-in for a window's drawable: an RGBA8 texture the live
// frame draws into, and a hook that presents it (the canvas blits it to its
// window; tests count and read it).
class Drawable {
public:
    using Present = std::function<void(const GLTexture&)>;

    Drawable(GLDevice& device, int width, int height, Present present = {})
        : texture_(device.makeTexture2D(GL_RGBA8, width, height)), present_(std::move(present)) {}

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

} // namespace quib
