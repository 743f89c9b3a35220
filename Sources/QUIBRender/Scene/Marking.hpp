#pragma once

// The selection outline: the CPU band painted from the atom-ID image.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quib {

// The selection outline: a band of fixed colour along the inside edge of
// every selected object, found from the atom-ID image. A pixel is marked
// when its ID names a selected atom (bond halves name their atom; surfaces
// and background never are); it is painted when it is marked and one of its
// four neighbours `scale` pixels away is not. Neighbours are clamped into
// the picture, so the border never makes an edge by itself.
namespace Marking {

enum class Edge : std::uint8_t { none, outer, inner };
using RGB = std::array<std::uint8_t, 3>;

constexpr int edgeScale = 3;
constexpr RGB edgeColour = {200, 48, 107};
constexpr float innerEdgeFactor = 1.5f;

// A scale below 1 acts as 1. Never `outer`: that case is for bands drawn outside.
Edge edge(int x, int y, int width, int height, int scale, const std::function<bool(int, int)>& marked);
std::optional<RGB> colour(Edge edge);
// Paints the inner band into BGRA bytes (alpha kept) and returns how many
// pixels it painted; arrays shorter than the size given change nothing.
int apply(std::vector<std::uint8_t>& colour, const std::vector<std::uint32_t>& ids, int width, int height, int scale,
          const std::function<bool(int)>& isSelected);

// Atom i is selected when bit i mod 8 of byte i div 8 lies in the bytes and is set.
bool selectedIn(const std::vector<std::uint8_t>& bits, std::int64_t atom);

} // namespace Marking

} // namespace quib
