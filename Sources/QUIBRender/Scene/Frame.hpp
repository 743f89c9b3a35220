#pragma once

// An offscreen image read back to memory: colour, atom IDs and depth, with searches over the IDs.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "QUIBRender/Geometry/SIMDMaths.hpp"

namespace quib {

// An offscreen image read back to memory. Pixel (x, y) is element
// x + y·width, rows top to bottom. `colour` holds four bytes per pixel in
// blue, green, red, alpha order; `ids` the atom-ID image (0 = nothing,
// atom + 1, bond halves with bit 31 set, all ones for a surface); `depth`
// window depth, 1 where nothing was drawn. Surface-only frames have no ids
// or depth. Reads take coordinates inside the frame.
struct Frame {
    static constexpr std::uint32_t bondSentinel = 0xFFFFFFFFu;
    static constexpr std::uint32_t bondFlag = 0x80000000u;

    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> colour;
    std::vector<std::uint32_t> ids;
    std::vector<float> depth;

    // The atom an ID picks: positive as a signed number, so bond halves and
    // surfaces never pick.
    static std::optional<int> pickable(std::uint32_t id);
    // The atom an ID outlines: a bond half marks its own atom.
    static std::optional<int> marking(std::uint32_t id);

    std::uint32_t id(int x, int y) const { return ids[std::size_t(x) + std::size_t(y) * std::size_t(width)]; }
    std::optional<int> atom(int x, int y) const { return pickable(id(x, y)); }
    float depthAt(int x, int y) const { return depth[std::size_t(x) + std::size_t(y) * std::size_t(width)]; }
    bool isCovered(int x, int y) const { return id(x, y) != 0; }
    struct RGB {
        std::uint8_t r, g, b;
        friend bool operator==(const RGB&, const RGB&) = default;
    };
    RGB rgb(int x, int y) const;

    // Both count every drawn pixel (atoms, bonds, cartoon and surfaces).
    int atomPixelCount() const;
    int coveredCount() const { return atomPixelCount(); }
    // Pixels of a molecular surface.
    int bondPixelCount() const;

    // The atom at (x, y), else the nearest pickable pixel of the first
    // square ring around it (rings 1 … tolerance) that holds one; ties go to
    // the first visited, rows top to bottom and each row left to right.
    std::optional<int> pick(int x, int y, int tolerance) const;
    std::set<int> atoms(const std::vector<Vec2>& lasso) const;
    std::set<int> atomsInRect(int x, int y, int width, int height) const;
    // Even-odd rule; an empty polygon contains nothing.
    static bool contains(const std::vector<Vec2>& polygon, Vec2 point);

    // The layer laid over the base with alpha where it is nearer; above 0.5
    // such pixels take the layer's ID and depth too. Frames of different
    // sizes come back unchanged with a count of 0.
    struct Blend;
    static Blend blended(const Frame& base, const Frame& layer, float alpha);
    // Pixels where `second` is strictly nearer take its colour, ID and depth.
    static Frame composited(const Frame& first, const Frame& second, float ground);
};

struct Frame::Blend {
    Frame frame;
    int pixels = 0;
};

// The shared searches over an ID window: `idAt(x, y)` is called only for
// pixels inside [x0, x1] × [y0, y1].
namespace picking {

template <class IdAt>
std::optional<int> ringSearch(int x, int y, int tolerance, int x0, int y0, int x1, int y1, IdAt idAt) {
    if (x1 < x0 || y1 < y0) return std::nullopt;
    auto inside = [&](int px, int py) { return px >= x0 && px <= x1 && py >= y0 && py <= y1; };
    if (inside(x, y))
        if (auto atom = Frame::pickable(idAt(x, y))) return atom;
    for (int r = 1; r <= tolerance; ++r) {
        std::optional<int> best;
        int bestDistance = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                if (std::max(std::abs(dx), std::abs(dy)) != r || !inside(x + dx, y + dy)) continue;
                const auto atom = Frame::pickable(idAt(x + dx, y + dy));
                const int distance = dx * dx + dy * dy;
                if (atom && (!best || distance < bestDistance)) best = atom, bestDistance = distance;
            }
        if (best) return best;
    }
    return std::nullopt;
}

} // namespace picking

} // namespace quib
