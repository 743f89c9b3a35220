#pragma once

// A plain triangle mesh: positions, unit normals and triangle indices.

#include <cstdint>
#include <vector>

#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBRender/Geometry/Manifoldness.hpp"

namespace quib {

// A plain triangle mesh: positions in Å, unit normals one per position, and
// three indices per triangle into the positions.
struct SurfaceMesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<std::uint32_t> indices;

    std::int64_t triangleCount() const noexcept { return std::int64_t(indices.size() / 3); }
    bool isEmpty() const noexcept { return indices.empty(); }
    std::int64_t byteSize() const noexcept {
        return 12 * std::int64_t(positions.size()) + 12 * std::int64_t(normals.size()) +
               4 * std::int64_t(indices.size());
    }

    // Each pass replaces a normal by the normalised sum of its own and those of
    // its triangle neighbours (a neighbour across two triangles counts twice).
    // Unchanged for passes <= 0, no indices, or normals not one per position.
    SurfaceMesh smoothingNormals(int passes) const;

    // Components, open and over-shared edges of the complete triangles. When
    // welding, vertices whose positions agree to 1/2048 Å count as one.
    Manifoldness manifoldness(bool weldingByPosition) const;
};

} // namespace quib
