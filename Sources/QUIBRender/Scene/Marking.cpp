/*
 * Paints an outline just inside the selected atoms' pixels, working from the ID image. apply first
 * reduces the IDs to a mask of selected pixels, then asks edge about each pixel and overwrites the
 * colour where it reports an inner edge. The mask stays fixed while painting, so the visiting
 * order does not affect the result.
 */
#include "QUIBRender/Scene/Marking.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace quib {

namespace Marking {

Edge edge(int x, int y, int width, int height, int scale, const std::function<bool(int, int)>& marked) {
    if (width < 1 || height < 1) return Edge::none;
    const int s = std::max(scale, 1);
    // Clamping repeats the border pixel beyond the frame, so a marked area cut off by the image
    // border gets no line along that border.
    auto at = [&](int px, int py) { return marked(std::clamp(px, 0, width - 1), std::clamp(py, 0, height - 1)); };
    if (!at(x, y)) return Edge::none;
    // Looking s pixels away in four directions sets the line's thickness: with scale 2, the two
    // outermost marked pixels of a wide straight side are inner.
    if (!at(x + s, y) || !at(x - s, y) || !at(x, y + s) || !at(x, y - s)) return Edge::inner;
    return Edge::none;
}

std::optional<RGB> colour(Edge edge) {
    switch (edge) {
    case Edge::none: return std::nullopt;
    case Edge::outer: return edgeColour;
    case Edge::inner: {
        RGB out{};
        // The cap at 255 comes before the narrowing, so a brightened channel saturates instead of
        // wrapping.
        for (std::size_t c = 0; c < 3; ++c)
            out[c] = std::uint8_t(std::lround(std::min(float(edgeColour[c]) * innerEdgeFactor, 255.0f)));
        return out;
    }
    }
    return std::nullopt;
}

int apply(std::vector<std::uint8_t>& colour, const std::vector<std::uint32_t>& ids, int width, int height, int scale,
          const std::function<bool(int)>& isSelected) {
    if (width < 1 || height < 1) return 0;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    if (colour.size() < pixels * 4 || ids.size() < pixels) return 0;
    std::vector<std::uint8_t> marked(pixels);
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::uint32_t id = ids[p];
        // Dropping bit 31 lets a bond half follow its own atom. A zero atom part is refused below,
        // since it would ask isSelected about atom -1.
        const std::uint32_t atomPart = id & 0x7FFFFFFFu;
        marked[p] = id != 0 && id != 0xFFFFFFFFu && atomPart != 0 && isSelected(int(atomPart - 1));
    }
    auto isMarked = [&](int x, int y) { return marked[std::size_t(x) + std::size_t(y) * std::size_t(width)] != 0; };
    const RGB paint = *Marking::colour(Edge::inner);
    int painted = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (edge(x, y, width, height, scale, isMarked) != Edge::inner) continue;
            const std::size_t at = (std::size_t(x) + std::size_t(y) * std::size_t(width)) * 4;
            // The paint is red first and the image blue first, hence the reversed indices; the
            // alpha byte is left alone.
            colour[at] = paint[2];
            colour[at + 1] = paint[1];
            colour[at + 2] = paint[0];
            ++painted;
        }
    return painted;
}

bool selectedIn(const std::vector<std::uint8_t>& bits, std::int64_t atom) {
    if (atom < 0) return false;
    const auto byte = std::size_t(atom / 8);
    // Atoms past the end of the bits count as unselected. Atom 10 reads bit 2 of byte 1, the
    // layout GPUGeometry uses for its selection.
    return byte < bits.size() && ((bits[byte] >> (atom % 8)) & 1u) != 0;
}

} // namespace Marking

} // namespace quib
