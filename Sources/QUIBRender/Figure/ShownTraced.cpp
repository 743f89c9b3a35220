/*
 * Holds one picture with its size and hands it out by copy, to a texture, a byte span, a PNG file
 * or a grain measurement. Both ways of keeping a picture replace size and bytes together, after
 * the input has been accepted. The readers take the stored size as the layout of the bytes.
 */
#include "QUIBRender/Figure/ShownTraced.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "QUIBCore/Files.hpp"
#include "QUIBRender/Export/RasterExport.hpp"
#include "QUIBRender/GL/Drawable.hpp"

namespace quib {

bool ShownTraced::keepShownTraced(int width, int height, std::span<const std::uint8_t> bgra) {
    // Negative sides are turned away before the casts, which would make them huge, and the product
    // is taken in size_t rather than int.
    if (width < 0 || height < 0 || bgra.size() != std::size_t(width) * std::size_t(height) * 4) return false;
    width_ = width;
    height_ = height;
    bytes_.assign(bgra.begin(), bgra.end());
    return true;
}

bool ShownTraced::keepShownTraced(const GLTexture& drawable) {
    auto bytes = readDrawableBGRA(drawable);
    if (!bytes) return false;
    width_ = drawable.width();
    height_ = drawable.height();
    bytes_ = std::move(*bytes);
    return true;
}

bool ShownTraced::copyShownTraced(const GLTexture& drawable) const {
    return !bytes_.empty() && writeDrawableBGRA(drawable, width_, height_, bytes_);
}

bool ShownTraced::copyShownTraced(int width, int height, std::span<std::uint8_t> target) const {
    if (bytes_.empty() || width != width_ || height != height_ || target.size() != bytes_.size()) return false;
    std::copy(bytes_.begin(), bytes_.end(), target.begin());
    return true;
}

bool ShownTraced::saveShownTraced(const std::filesystem::path& path) const {
    if (width_ < 1 || height_ < 1) return false;
    try {
        files::writeAtomically(
            path, RasterExport::encodePNG(bytes_.data(), width_, height_, 72, RasterExport::ByteOrder::bgra));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::optional<double> ShownTraced::shownGrain(int window) const {
    if (width_ < 3 || height_ < 3) return std::nullopt;
    // A window below 3 leaves no pixel with eight neighbours inside the square, so nothing is
    // counted and the result is none.
    const int n = std::max(0, std::min({height_, width_, window}));
    const int left = (width_ - n) / 2, top = (height_ - n) / 2;
    const auto luma = [&](int x, int y) {
        const std::uint8_t* p = &bytes_[(std::size_t(top + y) * std::size_t(width_) + std::size_t(left + x)) * 4];
        // Red is the third byte and blue the first. The weights sum to 1000, which keeps luma
        // within 0 to 255.
        return (299.0 * p[2] + 587.0 * p[1] + 114.0 * p[0]) / 1000.0;
    };
    double sum = 0;
    std::int64_t count = 0;
    // The outer ring of the square serves only as neighbours: n = 5 measures the inner 3 × 3
    // pixels.
    for (int y = 1; y + 1 < n; ++y)
        for (int x = 1; x + 1 < n; ++x) {
            double brightest = 0, neighbours = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const double l = luma(x + dx, y + dy);
                    brightest = std::max(brightest, l);
                    if (dx != 0 || dy != 0) neighbours += l;
                }
            // The whole 3 × 3 block is tested, so a dark pixel beside a bright one still counts.
            if (brightest < 12) continue;
            sum += std::fabs(luma(x, y) - neighbours / 8);
            ++count;
        }
    // Both statics are shared by all instances. They are written even when no pixel counted, but
    // keep their old values when the picture is too small.
    lastGrainPixels = count;
    lastGrainWindow = n;
    if (count == 0) return std::nullopt;
    return sum / double(count);
}

} // namespace quib
