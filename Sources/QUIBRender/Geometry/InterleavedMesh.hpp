#pragma once

// A triangulated surface as it leaves the geometry builders, one mesh vertex per vertex.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "QUIBRender/Geometry/Manifoldness.hpp"
#include "QUIBRender/Geometry/MeshVertex.hpp"
#include "QUIBRender/Geometry/SurfaceMesh.hpp"

namespace quib {

// Maps a world position to the palette slot of the surface there.
using SurfaceColouring = std::function<std::uint8_t(Vec3)>;

// A triangulated surface as it leaves the geometry builders: one MeshVertex
// per vertex (position, palette slot, normal, pick 0) and three indices per
// triangle in the winding of the source mesh.
struct InterleavedMesh {
    static constexpr std::size_t floatsPerVertex = MeshVertex::floats;

    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    // Absent unless a builder measured the mesh.
    std::optional<Manifoldness> manifoldness;

    InterleavedMesh() = default;

    // Colours every vertex and cuts each triangle with exactly two colours at
    // the colour boundary, found by six bisection probes along its crossed
    // edges. Triangles on both sides of an edge share its crossing vertices,
    // so no crack opens. Surface vertices keep their numbers; crossing
    // vertices follow in the order they were made. A missing normal is
    // (0, 1, 0). With `threads` other than 1 (0: one per core) the colouring
    // is called from several threads at once: only for one that is safe so.
    InterleavedMesh(const SurfaceMesh& surface, const SurfaceColouring& colourFor, std::size_t threads = 1);

    std::int64_t vertexCount() const noexcept { return std::int64_t(vertices.size()); }
    std::int64_t triangleCount() const noexcept { return std::int64_t(indices.size() / 3); }

    // The two meshes as one; an empty side gives the other whole. Keeps this
    // mesh's manifoldness. Throws std::length_error past 32-bit vertex numbers.
    InterleavedMesh appending(const InterleavedMesh& other) const;
};

} // namespace quib
