#include "QUIBData/Geometry/NeighbourGrid.hpp"

#include <limits>
#include <stdexcept>

namespace quib {

namespace {

// Enough cells for a well-filled box, never so many that sparse, far-flung
// atoms make the cell table outgrow the atoms themselves.
std::int64_t cellBudget(std::size_t atoms) { return std::max<std::int64_t>(std::int64_t(1) << 16, 8 * std::int64_t(atoms)); }

} // namespace

NeighbourGrid::NeighbourGrid(std::span<const float> x, std::span<const float> y, std::span<const float> z,
                             std::span<const std::int64_t> atoms, float cellSize) {
    cell_ = cellSize > 0.5f ? cellSize : 0.5f; // NaN falls to 0.5 too

    // The atoms that can be placed: valid indices with finite coordinates.
    const std::size_t columns = std::min({x.size(), y.size(), z.size()});
    const float* xs = x.data();
    const float* ys = y.data();
    const float* zs = z.data();
    std::vector<std::int32_t> placed;
    placed.reserve(atoms.size());
    for (std::int64_t a : atoms) {
        if (a < 0 || std::uint64_t(a) >= columns || a > std::numeric_limits<std::int32_t>::max()) continue;
        if (!std::isfinite(xs[a]) || !std::isfinite(ys[a]) || !std::isfinite(zs[a])) continue;
        placed.push_back(std::int32_t(a));
    }
    if (placed.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many atoms for one neighbour grid");

    auto cells = std::make_shared<Cells>();
    if (placed.empty()) {
        cells->starts = {0, 0};
        cells_ = std::move(cells);
        return;
    }

    float lo[3] = {xs[placed[0]], ys[placed[0]], zs[placed[0]]};
    float hi[3] = {lo[0], lo[1], lo[2]};
    for (std::int32_t a : placed) {
        const float p[3] = {xs[a], ys[a], zs[a]};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    origin_ = {lo[0], lo[1], lo[2]};

    // Extents in double: the difference of two huge floats can overflow a float.
    const double extent[3] = {double(hi[0]) - lo[0], double(hi[1]) - lo[1], double(hi[2]) - lo[2]};
    const std::int64_t budget = cellBudget(placed.size());
    std::int64_t n[3];
    for (;;) {
        double total = 1;
        for (int k = 0; k < 3; ++k) {
            const double count = std::floor(extent[k] / double(cell_)) + 1;
            total *= count;
            n[k] = count < double(budget) ? std::int64_t(count) : budget;
        }
        if (total <= double(budget)) break;
        // Widen the cell by the cube root of the excess, and a little more so the loop ends.
        cell_ = float(double(cell_) * std::cbrt(total / double(budget)) * 1.01);
    }
    dims_ = {std::max<std::int64_t>(n[0], 1), std::max<std::int64_t>(n[1], 1), std::max<std::int64_t>(n[2], 1)};

    // Count, then place, so each bucket keeps the list order.
    const std::size_t cellCount = std::size_t(bucketCount());
    cells->starts.assign(cellCount + 1, 0);
    auto cellOf = [&](std::int32_t a) {
        return std::size_t(binOf(xs[a], origin_.x, dims_.x) +
                           dims_.x * (binOf(ys[a], origin_.y, dims_.y) + dims_.y * binOf(zs[a], origin_.z, dims_.z)));
    };
    for (std::int32_t a : placed) ++cells->starts[cellOf(a) + 1];
    for (std::size_t k = 0; k < cellCount; ++k) cells->starts[k + 1] += cells->starts[k];
    cells->atoms.resize(placed.size());
    cells->positions.resize(placed.size());
    std::vector<std::uint32_t> fill(cells->starts.begin(), cells->starts.end() - 1);
    for (std::int32_t a : placed) {
        const std::uint32_t k = fill[cellOf(a)]++;
        cells->atoms[k] = a;
        cells->positions[k] = {xs[a], ys[a], zs[a]};
    }
    cells_ = std::move(cells);
}

} // namespace quib
