#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Model/VolumeMap.hpp"
#include "QUIBRender/InterleavedMesh.hpp"
#include "QUIBRender/SparseSDF.hpp"

namespace quib {

// Contours, slices and wire frames of a density map, in the map's Cartesian
// frame (Å). A map whose sigma is not above 0 has no contour and no slice.
namespace MapIsosurface {

struct Contour {
    float sigmaLevel = 0;
    float absolute = 0;
    std::string sigmaBasis;
    std::int64_t brickCount = 0;
    std::int64_t sampledVoxels = 0;
    // "+1.5σ = 0.412 absolute (σ over the whole map), 96 bricks, 49152 voxels"
    std::string describe() const;
};

struct Field {
    SparseSDF field;
    Contour contour;
};

// The map sampled in 8 × 8 × 8 bricks over its stored box at the absolute
// level mean + sigmaLevel × σ, negative inside: level − density for a level
// of 0 or more, density − level below. Samples outside the map hold
// 8 × voxelSize. None for σ or a voxel size not above 0, or no brick sampled.
std::optional<Field> field(const VolumeMap& map, float sigmaLevel, float voxelSize);

struct Mesh {
    InterleavedMesh mesh; // every vertex in slot 0
    Contour contour;
};

// The field's zero level by marching cubes, keeping only the triangles within
// `carve` Å of a near point when carve is above 0 and there are near points.
std::optional<Mesh> mesh(const VolumeMap& map, float sigmaLevel, float voxelSize, std::span<const Vec3> near,
                         float carve);

struct Slice {
    InterleavedMesh mesh;
    // "64×64 plane, 30.0 Å across, 87% inside the map (σ over the whole map)"
    std::string note;
};

// A samples × samples grid on the plane through `through`, two triangles per
// cell; a vertex inside the map takes colourFor(density in σ), outside slot 0.
// None for samples ≤ 1, halfWidth ≤ 0, σ not above 0, or no sample inside.
std::optional<Slice> slice(const VolumeMap& map, Vec3 through, Vec3 normal, float halfWidth, int samples,
                           const std::function<std::uint8_t(float)>& colourFor);

// Triangle indices to line pairs, each undirected edge once, degenerate edges
// left out; with paired quads, triangles (p, q, r), (p, r, s) are outlined as
// the quad p-q-r-s without its diagonal.
std::vector<std::uint32_t> wireIndices(std::span<const std::uint32_t> triangles, bool pairedQuads);

} // namespace MapIsosurface

} // namespace quib
