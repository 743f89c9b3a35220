#pragma once

// The surface-nets mesher of a sparse signed distance field.

#include <array>
#include <cstddef>
#include <cstdint>

#include "QUIBRender/Geometry/SparseSDF.hpp"
#include "QUIBRender/Geometry/SurfaceMesh.hpp"

namespace quib {

// What a mesh is asked for: the surface lies at the field value isoLevel - carveDistance.
struct MeshRequest {
    enum class Reason : std::uint8_t { vectorExport };
    Reason reason = Reason::vectorExport;
    float isoLevel = 0;
    float carveDistance = 0;

    friend bool operator==(const MeshRequest&, const MeshRequest&) = default;
};

// A dual mesher of the surface-nets kind: one vertex per crossed voxel cell at
// the mean of its edge crossings, one quad per crossed lattice edge joining
// the four cells around it. Below the level is inside; at or above it, and
// wherever no brick holds a value, is outside.
//
// Cells come out sorted by z, then y, then x, so the arrays are the same
// whatever order the bricks are stored in and however many threads (0: one
// per core) share the work. Every quad turns counter-clockwise seen from
// outside, and the first triangle of a pair always starts at its own cell.
namespace MarchingCubes {

inline constexpr std::array<std::array<std::int32_t, 3>, 8> cornerOffsets{
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};
inline constexpr std::array<std::array<std::int32_t, 2>, 12> edges{
    {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};

SurfaceMesh mesh(const SparseSDF& field, const MeshRequest& request, std::size_t threads = 0);

} // namespace MarchingCubes

} // namespace quib
