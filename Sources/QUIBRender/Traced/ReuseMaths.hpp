#pragma once

// Per-pixel arithmetic and tiling shared by the temporal reuse and the moving-frame composition.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "QUIBRender/Geometry/SIMDMaths.hpp"

namespace quib::reuse {

inline float lerp(float a, float b, float t) { return a + (b - a) * t; }
inline Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline Vec4 lerp(Vec4 a, Vec4 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}
inline Vec3 positive(Vec3 v) { return {std::max(v.x, 0.0f), std::max(v.y, 0.0f), std::max(v.z, 0.0f)}; }
inline Vec4 withAlpha(Vec3 v, float a) { return {v.x, v.y, v.z, a}; }
inline bool isFinite(Vec4 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}
// A weight or factor clamped to 0…1; one that is not a number counts as 0.
inline float unitClamped(float v) { return v > 0 ? std::min(v, 1.0f) : 0.0f; }

// Writes `count` values at `p` unless they are there already, bit for bit.
// The histories written by a blend are those of the blend before last, whose
// ground mostly holds the same values, and a line that is only read is never
// written back.
template <class T, std::size_t count>
[[gnu::always_inline]] inline void storeKept(T* p, const T (&values)[count]) {
    if (std::memcmp(p, values, sizeof values) != 0) std::memcpy(p, values, sizeof values);
}
[[gnu::always_inline]] inline void storeKept(float* p, Vec4 v) {
    const float values[4] = {v.x, v.y, v.z, v.w};
    storeKept(p, values);
}

inline void store(std::vector<float>& rgba, int width, int x, int y, Vec4 v) {
    float* p = &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
    p[0] = v.x, p[1] = v.y, p[2] = v.z, p[3] = v.w;
}

// Runs `tile(x0, x1, y0, y1)` for every TBB tile of 8 × 8 pixels (x0 ≤ x <
// x1, y0 ≤ y < y1) of the calling arena. `cancelled`, when given, is asked
// before each tile; once it has answered true no further tile runs and
// false is returned.
template <class Tile>
bool forEachTile(int width, int height, const std::function<bool()>& cancelled, Tile&& tile) {
    constexpr int side = 8;
    const int across = (width + side - 1) / side, down = (height + side - 1) / side;
    std::atomic<bool> stopped{false};
    tbb::parallel_for(tbb::blocked_range<int>(0, across * down), [&](const tbb::blocked_range<int>& r) {
        for (int t = r.begin(); t < r.end(); ++t) {
            if (stopped.load(std::memory_order_relaxed)) return;
            if (cancelled && cancelled()) {
                stopped.store(true, std::memory_order_relaxed);
                return;
            }
            const int x0 = (t % across) * side, y0 = (t / across) * side;
            tile(x0, std::min(x0 + side, width), y0, std::min(y0 + side, height));
        }
    });
    return !stopped.load();
}

// Runs `row(y)` for every row of the picture, in strips of a few rows over
// the TBB workers of the calling arena. A pass that reads and writes several
// whole images one pixel at a time walks them along their rows: 8 × 8 tiles
// of seven images touch a page of each for every row of a tile. `cancelled`,
// when given, is asked before each strip; once it has answered true no
// further strip runs and false is returned.
template <class Row>
bool forEachRow(int height, const std::function<bool()>& cancelled, Row&& row) {
    constexpr int strip = 2;
    std::atomic<bool> stopped{false};
    tbb::parallel_for(tbb::blocked_range<int>(0, height, strip), [&](const tbb::blocked_range<int>& r) {
        if (stopped.load(std::memory_order_relaxed)) return;
        if (cancelled && cancelled()) {
            stopped.store(true, std::memory_order_relaxed);
            return;
        }
        for (int y = r.begin(); y < r.end(); ++y) row(y);
    });
    return !stopped.load();
}

} // namespace quib::reuse
