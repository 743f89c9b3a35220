/*
 * Decodes the ID image of a read-back frame into atom indices, searches it by pixel, lasso or
 * rectangle, and merges two frames by depth. The searches first turn an ID into a zero-based atom
 * index through pickable, and return nothing when ids is shorter than width × height. Merging
 * compares depth pixel by pixel and lets the second frame win where it is strictly nearer, so
 * equal depths keep the first one.
 */
#include "QUIBRender/Scene/Frame.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quib {

std::optional<int> Frame::pickable(std::uint32_t id) {
    // Bit 31 becomes the sign, so one test rejects 0, bond halves and surfaces: ID 5 picks atom 4,
    // while 0x80000005 is negative and picks nothing.
    const auto signedID = std::int32_t(id);
    if (signedID <= 0) return std::nullopt;
    return signedID - 1;
}

std::optional<int> Frame::marking(std::uint32_t id) {
    // A bare bondFlag has no atom part and would decode to -1 below. With the flag masked off,
    // 0x80000005 marks atom 4.
    if (id == 0 || id == bondSentinel || id == bondFlag) return std::nullopt;
    return int(id & ~bondFlag) - 1;
}

Frame::RGB Frame::rgb(int x, int y) const {
    const std::size_t at = (std::size_t(x) + std::size_t(y) * std::size_t(width)) * 4;
    return {colour[at + 2], colour[at + 1], colour[at]};
}

int Frame::atomPixelCount() const {
    return int(std::count_if(ids.begin(), ids.end(), [](std::uint32_t id) { return id != 0; }));
}

int Frame::bondPixelCount() const { return int(std::count(ids.begin(), ids.end(), bondSentinel)); }

std::optional<int> Frame::pick(int x, int y, int tolerance) const {
    if (ids.size() < std::size_t(width) * std::size_t(height)) return std::nullopt;
    return picking::ringSearch(x, y, tolerance, 0, 0, width - 1, height - 1,
                               [&](int px, int py) { return id(px, py); });
}

bool Frame::contains(const std::vector<Vec2>& polygon, Vec2 point) {
    bool inside = false;
    const std::size_t n = polygon.size();
    // j trails i by one and starts at the last vertex, which closes the polygon. For an empty
    // polygon n - 1 wraps around, but the loop body never runs.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vec2 a = polygon[i], b = polygon[j];
        // The first test passes only when the edge's ends lie on different sides of point.y, so
        // b.y - a.y cannot be zero in the division. For an edge from (0, 0) to (4, 4) and the
        // point (1, 2), the crossing is at x = 2, right of the point, and inside flips.
        if ((a.y > point.y) != (b.y > point.y) && point.x < a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y))
            inside = !inside;
    }
    return inside;
}

std::set<int> Frame::atoms(const std::vector<Vec2>& lasso) const {
    std::set<int> found;
    if (lasso.size() < 3 || ids.size() < std::size_t(width) * std::size_t(height)) return found;
    float minX = lasso[0].x, maxX = minX, minY = lasso[0].y, maxY = minY;
    for (const Vec2& p : lasso)
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    // Clamping to the frame keeps id(x, y) in bounds. A lasso wholly outside leaves an empty
    // range, and the loops do not run.
    const int x0 = std::max(0, int(std::floor(minX))), x1 = std::min(width - 1, int(std::ceil(maxX)));
    const int y0 = std::max(0, int(std::floor(minY))), y1 = std::min(height - 1, int(std::ceil(maxY)));
    // Pixels are tested at their centres: a lasso spanning x from 10 to 12 takes columns 10 and
    // 11, since 12.5 falls outside.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (auto atom = pickable(id(x, y)); atom && contains(lasso, {float(x) + 0.5f, float(y) + 0.5f}))
                found.insert(*atom);
    return found;
}

std::set<int> Frame::atomsInRect(int x, int y, int w, int h) const {
    const float fx = float(x), fy = float(y), fw = float(w), fh = float(h);
    // A negative w or h describes the same area from the opposite corner, because atoms takes the
    // minimum and maximum of the points.
    return atoms({{fx, fy}, {fx + fw, fy}, {fx + fw, fy + fh}, {fx, fy + fh}});
}

Frame::Blend Frame::blended(const Frame& base, const Frame& layer, float alpha) {
    if (base.width != layer.width || base.height != layer.height || base.depth.size() != layer.depth.size())
        return {base, 0};
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    Blend out{base, 0};
    for (std::size_t p = 0; p < base.depth.size(); ++p) {
        // The negated comparison also keeps the base pixel when either depth is NaN.
        if (!(layer.depth[p] < base.depth[p])) continue;
        for (std::size_t c = 0; c < 4; ++c) {
            // With alpha 0.25, a layer byte of 200 over a base byte of 100 gives 50 + 75 = 125.
            // The fourth byte is mixed in the same way.
            const float v = std::round(a * float(layer.colour[4 * p + c]) + (1 - a) * float(base.colour[4 * p + c]));
            out.frame.colour[4 * p + c] = std::uint8_t(std::clamp(v, 0.0f, 255.0f));
        }
        ++out.pixels;
        // At 0.5 or below the colour is mixed but the pixel still picks the base atom and keeps
        // the base depth.
        if (a > 0.5f) {
            // The early check compares depth sizes and not ids sizes, so both ID arrays are
            // bounded here.
            if (p < out.frame.ids.size() && p < layer.ids.size()) out.frame.ids[p] = layer.ids[p];
            out.frame.depth[p] = layer.depth[p];
        }
    }
    return out;
}

Frame Frame::composited(const Frame& first, const Frame& second, float) {
    if (first.width != second.width || first.height != second.height || first.depth.size() != second.depth.size())
        return first;
    Frame out = first;
    // Frames without depth give no iterations, and the first one is returned as it was.
    for (std::size_t p = 0; p < first.depth.size(); ++p) {
        if (!(second.depth[p] < first.depth[p])) continue;
        std::copy_n(second.colour.begin() + std::ptrdiff_t(4 * p), 4, out.colour.begin() + std::ptrdiff_t(4 * p));
        if (p < out.ids.size() && p < second.ids.size()) out.ids[p] = second.ids[p];
        out.depth[p] = second.depth[p];
    }
    return out;
}

} // namespace quib
