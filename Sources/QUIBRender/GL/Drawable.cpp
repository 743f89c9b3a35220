/*
 * Copies a whole texture to or from tightly packed BGRA bytes, after checking that its format and
 * size suit a four-byte pixel.
 */
#include "QUIBRender/GL/Drawable.hpp"

namespace quib {

namespace {

bool bytesPerPixelFour(const GLTexture& texture) {
    return texture && texture.target() == GL_TEXTURE_2D &&
           (texture.format() == GL_RGBA8 || texture.format() == GL_SRGB8_ALPHA8);
}

} // namespace

std::optional<std::vector<std::uint8_t>> readDrawableBGRA(const GLTexture& texture) {
    if (!bytesPerPixelFour(texture)) return std::nullopt;
    std::vector<std::uint8_t> bytes(std::size_t(texture.width()) * std::size_t(texture.height()) * 4);
    // Rows are a multiple of 4 bytes long, so this alignment adds no padding and the size computed
    // above is exact.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTextureImage(texture.name(), 0, GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(bytes.size()), bytes.data());
    // glGetError also reports flags raised earlier, so a stale error makes this read fail.
    if (glGetError() != GL_NO_ERROR) return std::nullopt;
    return bytes;
}

bool writeDrawableBGRA(const GLTexture& texture, int width, int height, std::span<const std::uint8_t> bgra) {
    // The byte count is checked because GL reads from a bare pointer and cannot see the span's
    // length.
    if (!bytesPerPixelFour(texture) || texture.width() != width || texture.height() != height ||
        bgra.size() != std::size_t(width) * std::size_t(height) * 4)
        return false;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTextureSubImage2D(texture.name(), 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    return glGetError() == GL_NO_ERROR;
}

} // namespace quib
