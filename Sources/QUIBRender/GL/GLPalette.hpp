#pragma once

// The palette as the one-dimensional RGBA8 texture the raster shaders read.

#include <cstdint>
#include <vector>

#include "QUIBRender/GL/GLDevice.hpp"
#include "QUIBRender/Scene/PaletteTexture.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"

namespace quib {

struct GLPalette {
    GLPalette() = delete;

    // Every slot of the palette, B-factor in the scale slots.
    // GPUError::allocationFailed(4 × width) when the texture cannot be made.
    static GLTexture make(GLDevice& device);
    // Rewrites the 64 scale texels; a texture too narrow to hold them is left alone.
    static void write(const Ramp& scale, const GLTexture& texture);
    // The texture's bytes, four per texel (tests and read-backs).
    static std::vector<std::uint8_t> read(const GLTexture& texture);
};

} // namespace quib
