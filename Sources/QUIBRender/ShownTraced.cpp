/*
 * Holds one picture as BGRA bytes with its width and height, taken from a caller's buffer or read
 * back from a GL texture. The same bytes can then go to a texture or buffer of equal size, into a
 * PNG file, or through a measure of pixel noise. Both ways of keeping check their input before
 * assigning the members, so a refused picture leaves the former one in place.
 */
#include "QUIBRender/ShownTraced.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <string>

#include "QUIBCore/Files.hpp"

namespace quib {

namespace {

// 72 dots per inch in the unit PNG stores.
constexpr png_uint_32 pixelsPerMetre = 2835;

// libpng hands over the file in successive pieces; the io pointer is the string that encode passes
// to png_set_write_fn.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// With a null flush callback libpng would use its own, which takes the io pointer for a FILE*.
void noFlush(png_structp) {}

// PNG holds straight alpha; the kept bytes are premultiplied.
std::vector<png_byte> straightRGBA(const std::vector<std::uint8_t>& bgra) {
    std::vector<png_byte> rgba(bgra.size());
    for (std::size_t p = 0; p < bgra.size(); p += 4) {
        const unsigned a = bgra[p + 3];
        const auto unpremultiply = [a](unsigned c) -> png_byte {
            if (a == 255) return png_byte(c);
            if (a == 0) return 0;
            // Adding a / 2 rounds to nearest: c = 64 at a = 128 gives 16384 / 128 = 128. A colour
            // above its alpha would pass 255, hence the clamp.
            return png_byte(std::min(255u, (c * 255 + a / 2) / a));
        };
        rgba[p + 0] = unpremultiply(bgra[p + 2]);
        rgba[p + 1] = unpremultiply(bgra[p + 1]);
        rgba[p + 2] = unpremultiply(bgra[p + 0]);
        rgba[p + 3] = png_byte(a);
    }
    return rgba;
}

// The whole file in memory, or false when libpng refuses.
bool encode(int width, int height, const std::vector<png_byte>& rgba, std::string& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Built before setjmp, so a jump back on error does not skip this vector's destructor.
    std::vector<png_const_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) rows[std::size_t(y)] = rgba.data() + std::size_t(y) * std::size_t(width) * 4;
    // libpng reports errors by jumping back here with a nonzero result. By then `out` may hold
    // part of a file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool ShownTraced::keepShownTraced(int width, int height, std::span<const std::uint8_t> bgra) {
    // The signs are tested first because a negative int would turn into a huge size_t.
    if (width < 0 || height < 0 || bgra.size() != std::size_t(width) * std::size_t(height) * 4) return false;
    width_ = width;
    height_ = height;
    bytes_.assign(bgra.begin(), bgra.end());
    return true;
}

namespace {

bool bytesPerPixelFour(const GLTexture& texture) {
    return texture && texture.target() == GL_TEXTURE_2D &&
           (texture.format() == GL_RGBA8 || texture.format() == GL_SRGB8_ALPHA8);
}

} // namespace

bool ShownTraced::keepShownTraced(const GLTexture& drawable) {
    if (!bytesPerPixelFour(drawable)) return false;
    // Read into a local vector, so a GL error leaves the kept picture untouched.
    std::vector<std::uint8_t> bytes(std::size_t(drawable.width()) * std::size_t(drawable.height()) * 4);
    // Rows must be tightly packed to fit the buffer: at width 3 a row is 12 bytes, which an
    // alignment of 8 would pad to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTextureImage(drawable.name(), 0, GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(bytes.size()), bytes.data());
    if (glGetError() != GL_NO_ERROR) return false;
    width_ = drawable.width();
    height_ = drawable.height();
    bytes_ = std::move(bytes);
    return true;
}

bool ShownTraced::copyShownTraced(const GLTexture& drawable) const {
    if (bytes_.empty() || !bytesPerPixelFour(drawable) || drawable.width() != width_ || drawable.height() != height_)
        return false;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTextureSubImage2D(drawable.name(), 0, 0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, bytes_.data());
    return glGetError() == GL_NO_ERROR;
}

bool ShownTraced::copyShownTraced(int width, int height, std::span<std::uint8_t> target) const {
    if (bytes_.empty() || width != width_ || height != height_ || target.size() != bytes_.size()) return false;
    std::copy(bytes_.begin(), bytes_.end(), target.begin());
    return true;
}

bool ShownTraced::saveShownTraced(const std::filesystem::path& path) const {
    // PNG has no zero-sized images, so an empty picture is refused before encoding.
    if (width_ < 1 || height_ < 1) return false;
    std::string file;
    if (!encode(width_, height_, straightRGBA(bytes_), file)) return false;
    try {
        // Reached only once encoding has succeeded, so a libpng failure leaves the path alone.
        files::writeAtomically(path, file);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Averages how far each counted pixel's luma lies from the mean of its eight neighbours: 20 among
// neighbours of 12 adds 8, a flat area adds 0.
std::optional<double> ShownTraced::shownGrain(int window) const {
    if (width_ < 3 || height_ < 3) return std::nullopt;
    // The centred square is cut to the picture: 101 by 50 with window 40 gives n = 40, left = 30,
    // top = 5. A window below 3 has no inner pixels and ends in nullopt.
    const int n = std::max(0, std::min({height_, width_, window}));
    const int left = (width_ - n) / 2, top = (height_ - n) / 2;
    const auto luma = [&](int x, int y) {
        const std::uint8_t* p = &bytes_[(std::size_t(top + y) * std::size_t(width_) + std::size_t(left + x)) * 4];
        return (299.0 * p[2] + 587.0 * p[1] + 114.0 * p[0]) / 1000.0;
    };
    double sum = 0;
    std::int64_t count = 0;
    for (int y = 1; y + 1 < n; ++y)
        for (int x = 1; x + 1 < n; ++x) {
            double brightest = 0, neighbours = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const double l = luma(x + dx, y + dy);
                    brightest = std::max(brightest, l);
                    if (dx != 0 || dy != 0) neighbours += l;
                }
            // Skips a pixel only when its whole 3 by 3 block is dark, so dark pixels beside a lit
            // one still count.
            if (brightest < 12) continue;
            sum += std::fabs(luma(x, y) - neighbours / 8);
            ++count;
        }
    // Set even when no pixel counted, but not after the early return for a tiny picture, which
    // leaves the previous call's values.
    lastGrainPixels = count;
    lastGrainWindow = n;
    if (count == 0) return std::nullopt;
    return sum / double(count);
}

} // namespace quib
