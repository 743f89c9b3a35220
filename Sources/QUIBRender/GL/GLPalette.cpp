/*
 * Uploads the palette as a one-row RGBA8 texture, rewrites its scale texels in place when the ramp
 * changes, and reads the texels back.
 */
#include "QUIBRender/GL/GLPalette.hpp"

#include "QUIBRender/Scene/GPUError.hpp"

namespace quib {

GLTexture GLPalette::make(GLDevice& device) {
    const std::vector<Colour> colours = PaletteTexture::indices(std::nullopt);
    const int width = int(colours.size());
    GLTexture texture = device.makeTexture1D(GL_RGBA8, width);
    const auto bytes = PaletteTexture::bytes(colours);
    glTextureSubImage1D(texture.name(), 0, 0, width, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    // makeTexture1D returns with the flags drained, so an error here comes from the upload.
    if (!device.takeErrors().empty()) throw GPUError::allocationFailed(std::int64_t(width) * 4);
    return texture;
}

void GLPalette::write(const Ramp& scale, const GLTexture& texture) {
    // The scale texels must end within the texture; an empty handle is skipped too.
    if (!texture || texture.width() < PaletteSlots::scaleBase + PaletteTexture::rampSteps) return;
    const auto bytes = PaletteTexture::bytes(PaletteSlots::scaleSamples(scale));
    glTextureSubImage1D(texture.name(), 0, PaletteSlots::scaleBase, PaletteTexture::rampSteps, GL_RGBA,
                        GL_UNSIGNED_BYTE, bytes.data());
}

std::vector<std::uint8_t> GLPalette::read(const GLTexture& texture) {
    // One-dimensional textures carry height 1, so the same product fits both kinds.
    std::vector<std::uint8_t> bytes(std::size_t(texture.width()) * std::size_t(texture.height()) * 4);
    glGetTextureImage(texture.name(), 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(bytes.size()), bytes.data());
    return bytes;
}

} // namespace quib
