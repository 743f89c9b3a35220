#pragma once

// The neighbour grid: atoms bucketed into cubic cells for radius queries.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "QUIBData/Geometry/Vec3.hpp"

namespace quib {

// Buckets a chosen list of atoms into cubic cells over their bounding box, so
// that a query looks only at the 3 × 3 × 3 cells around its point. A query is
// exact when its radius is at most the cell size asked for at build time.
//
// Atoms with a NaN or infinite coordinate cannot be placed and are left out, as
// are listed indices outside the columns.
//
// When the box is so large that its cells would not fit in memory (far-flung or
// huge coordinates), the atoms farthest out are first left outside the box, a
// few at a time along the axis where that shrinks it most per atom, as long as
// each atom left out more than halves the cells, until the cells fit or about √n
// atoms are out (at least 32). A point outside the box belongs to the nearest
// edge cell, so those atoms sit in edge cells and are still found: one far-flung
// atom costs about what any atom costs, and the rest keep the cells they would
// have without it. Only if the box of the rest is still too large is the cell
// edge widened until the cells fit. Either way queries within the size asked
// for stay exact.
class NeighbourGrid {
public:
    using Point = Vec3;
    struct Dims {
        std::int64_t x = 1, y = 1, z = 1;
    };

    // `atoms` lists the indices of the columns to grid; the same index listed twice is found twice.
    NeighbourGrid(std::span<const float> x, std::span<const float> y, std::span<const float> z,
                  std::span<const std::int64_t> atoms, float cellSize);

    float cell() const { return cell_; }
    Point origin() const { return origin_; }
    Dims dims() const { return dims_; }
    std::int64_t bucketCount() const { return dims_.x * dims_.y * dims_.z; }
    // The cell a point belongs to, at ix + nx·(iy + ny·iz); a point outside the box
    // belongs to the nearest edge cell. -1 for a point with a non-finite coordinate.
    std::int64_t cellIndex(float x, float y, float z) const {
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return -1;
        return binOf(x, origin_.x, dims_.x) +
               dims_.x * (binOf(y, origin_.y, dims_.y) + dims_.y * binOf(z, origin_.z, dims_.z));
    }
    // The atoms of cell (ix, iy, iz) at ix + nx·(iy + ny·iz), in the order they were listed.
    std::span<const std::int32_t> bucket(std::int64_t cellIndex) const {
        const auto& c = *cells_;
        return {c.atoms.data() + c.starts[std::size_t(cellIndex)],
                c.atoms.data() + c.starts[std::size_t(cellIndex) + 1]};
    }

    // Gridded atoms at most `radius` from the point, cell by cell (z, then y, then
    // x ascending), within a cell in list order. A non-finite point or a negative
    // or NaN radius finds nothing.
    std::vector<std::int64_t> neighbours(float x, float y, float z, float radius) const {
        std::vector<std::int64_t> out;
        forEachNeighbour(x, y, z, radius, [&out](std::int32_t atom) { out.push_back(atom); });
        return out;
    }

    // The same search without allocating: visit(atom) for each atom found, in the same order.
    template <typename Visit>
    void forEachNeighbour(float x, float y, float z, float radius, Visit&& visit) const {
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !(radius >= 0)) return;
        const float r2 = radius * radius;
        const std::int64_t cx = binOf(x, origin_.x, dims_.x), cy = binOf(y, origin_.y, dims_.y),
                           cz = binOf(z, origin_.z, dims_.z);
        const Point* at = cells_->positions.data();
        const std::int32_t* atoms = cells_->atoms.data();
        const std::uint32_t* starts = cells_->starts.data();
        for (std::int64_t iz = std::max<std::int64_t>(cz - 1, 0); iz <= std::min(cz + 1, dims_.z - 1); ++iz) {
            for (std::int64_t iy = std::max<std::int64_t>(cy - 1, 0); iy <= std::min(cy + 1, dims_.y - 1); ++iy) {
                const std::int64_t row = dims_.x * (iy + dims_.y * iz);
                const std::int64_t x0 = std::max<std::int64_t>(cx - 1, 0), x1 = std::min(cx + 1, dims_.x - 1);
                // The cells of one x run are adjacent, so their atoms are one stretch.
                for (std::uint32_t k = starts[row + x0], end = starts[row + x1 + 1]; k < end; ++k) {
                    const float dx = at[k].x - x, dy = at[k].y - y, dz = at[k].z - z;
                    if (dx * dx + dy * dy + dz * dz <= r2) visit(atoms[k]);
                }
            }
        }
    }

private:
    // Cells in compressed form: cell k holds atoms[starts[k] ..< starts[k + 1]].
    // Positions are copied into the same order, so a query reads its candidates
    // from one contiguous stretch instead of gathering from the columns.
    struct Cells {
        std::vector<std::uint32_t> starts;
        std::vector<std::int32_t> atoms;
        std::vector<Point> positions;
    };

    // Truncated toward zero and clamped in double precision, so no NaN, infinity
    // or huge quotient is ever converted to an integer.
    std::int64_t binOf(float c, float o, std::int64_t count) const {
        const double t = (double(c) - double(o)) / double(cell_);
        if (!(t > 0)) return 0;
        if (t >= double(count - 1)) return count - 1;
        return std::int64_t(t);
    }

    float cell_ = 0.5f;
    Point origin_;
    Dims dims_;
    std::shared_ptr<const Cells> cells_;
};

} // namespace quib
