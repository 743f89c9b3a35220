#include "QUIBData/Geometry/NeighbourGrid.hpp"

#include <limits>
#include <stdexcept>

namespace quib {

namespace {

// Enough cells for a well-filled box, never so many that sparse, far-flung
// atoms make the cell table outgrow the atoms themselves.
std::int64_t cellBudget(std::size_t atoms) {
    return std::max<std::int64_t>(std::int64_t(1) << 16, 8 * std::int64_t(atoms));
}

// At most this many atoms are left outside an oversized box. They share the edge
// cells, so even when all of them fall in one, they cost about one sweep of the atoms.
std::size_t outsideAllowance(std::size_t atoms) {
    return std::max<std::size_t>(32, std::size_t(std::sqrt(double(atoms))));
}

// The cells a box needs at this edge, in double: it may be far beyond any integer.
double cellsFor(const float lo[3], const float hi[3], double cell) {
    double total = 1;
    for (int k = 0; k < 3; ++k) total *= std::floor((double(hi[k]) - lo[k]) / cell) + 1;
    return total;
}

// Shrinks the box [lo, hi] of the placed atoms by leaving atoms out at its faces,
// until its cells fit the budget or `allowance` atoms are out. Each step leaves
// out the atoms outermost along one axis, at either face or both, that shrink the
// box most per atom left out, so that a few atoms together far off go out
// together. Each atom left out must more than halve the cells, which atoms merely
// at the edge of a large box never do. On a tie, the first axis, then the fewer
// atoms, then the fewer at the lower face.
void shrinkBox(const float* const coords[3], const std::vector<std::int32_t>& placed, double cell, std::int64_t budget,
               std::size_t allowance, float lo[3], float hi[3]) {
    const std::size_t n = placed.size();
    // Only the allowance + 1 atoms outermost at a face can ever be on it. Atoms are
    // named by slot in `placed`, since an index listed twice has two slots.
    const std::size_t m = std::min(n, allowance + 1);

    // A cut is taken only if the atoms left in span less than half the box along
    // its axis, plus half a cell, so that one of the two outer quarters of that axis
    // (less a quarter cell) holds only atoms left out. When every outer quarter holds
    // more than the allowance, nothing lies far out: leave the box as it is.
    {
        double below[3], above[3];
        for (int k = 0; k < 3; ++k) {
            const double quarter = (double(hi[k]) - lo[k] - cell) / 4;
            below[k] = quarter > 0 ? lo[k] + quarter : -std::numeric_limits<double>::infinity();
            above[k] = quarter > 0 ? hi[k] - quarter : std::numeric_limits<double>::infinity();
        }
        std::size_t outer[3][2] = {};
        for (std::int32_t a : placed)
            for (int k = 0; k < 3; ++k) {
                const double c = coords[k][a];
                outer[k][0] += c < below[k];
                outer[k][1] += c > above[k];
            }
        bool sparse = false;
        for (int k = 0; k < 3; ++k) sparse = sparse || outer[k][0] <= allowance || outer[k][1] <= allowance;
        if (!sparse) return;
    }
    // The m outermost at each face, outermost first, by partial sorting on
    // (coordinate, slot), the coordinate negated for the upper faces.
    std::vector<float> along[3];            // by slot
    std::vector<std::uint32_t> faces[3][2]; // [axis][0: lowest first, 1: highest first]
    std::vector<std::pair<float, std::uint32_t>> keyed(n);
    for (int k = 0; k < 3; ++k) {
        along[k].resize(n);
        for (std::size_t slot = 0; slot < n; ++slot) along[k][slot] = coords[k][placed[slot]];
        for (int side = 0; side < 2; ++side) {
            for (std::size_t slot = 0; slot < n; ++slot)
                keyed[slot] = {side ? -along[k][slot] : along[k][slot], std::uint32_t(slot)};
            std::nth_element(keyed.begin(), keyed.begin() + std::ptrdiff_t(m - 1), keyed.end());
            std::sort(keyed.begin(), keyed.begin() + std::ptrdiff_t(m));
            for (std::size_t j = 0; j < m; ++j) faces[k][side].push_back(keyed[j].second);
        }
    }
    auto at = [&](int k, std::uint32_t slot) { return along[k][slot]; };

    std::vector<char> out(n, 0);
    std::size_t left = 0;
    // The atoms still in at one face, outermost first, at most `most` of them.
    const auto stillIn = [&](int k, int side, std::size_t most, std::vector<std::uint32_t>& run) {
        run.clear();
        for (std::uint32_t slot : faces[k][side]) {
            if (run.size() == most) break;
            if (!out[slot]) run.push_back(slot);
        }
    };
    const auto cellsAlong = [&](double extent) { return std::floor(extent / cell) + 1; };
    std::vector<std::uint32_t> lower, upper;
    for (;;) {
        for (int k = 0; k < 3; ++k) {
            stillIn(k, 0, 1, lower);
            stillIn(k, 1, 1, upper);
            lo[k] = at(k, lower[0]);
            hi[k] = at(k, upper[0]);
        }
        if (cellsFor(lo, hi, cell) <= double(budget) || left == allowance) return;

        // The best cut along each axis: s atoms at the lower face and t at the upper,
        // leaving at least one atom in. Its atoms may lie on other faces too, which
        // only shrinks the box further.
        const std::size_t most = std::min(allowance - left, n - left - 1);
        int bestAxis = -1;
        std::size_t bestLower = 0, bestUpper = 0;
        double bestScore = -std::log(2.0); // log of the cells' shrinking per atom left out
        for (int k = 0; k < 3; ++k) {
            stillIn(k, 0, most + 1, lower);
            stillIn(k, 1, most + 1, upper);
            const double now = std::log(cellsAlong(double(hi[k]) - lo[k]));
            for (std::size_t r = 1; r <= most; ++r) {
                // Of the cuts of r atoms, the one leaving the shortest extent.
                double shortest = std::numeric_limits<double>::infinity();
                std::size_t cutLower = 0;
                const std::size_t sLow = r >= upper.size() ? r - (upper.size() - 1) : 0;
                for (std::size_t s = sLow; s <= r && s < lower.size(); ++s) {
                    const double extent = double(at(k, upper[r - s])) - at(k, lower[s]);
                    if (extent >= 0 && extent < shortest) {
                        shortest = extent;
                        cutLower = s;
                    }
                }
                if (!(shortest < std::numeric_limits<double>::infinity())) continue;
                const double score = (std::log(cellsAlong(shortest)) - now) / double(r);
                if (score < bestScore) {
                    bestAxis = k;
                    bestLower = cutLower;
                    bestUpper = r - cutLower;
                    bestScore = score;
                }
            }
        }
        if (bestAxis < 0) return; // nothing lies far enough out
        stillIn(bestAxis, 0, bestLower, lower);
        stillIn(bestAxis, 1, bestUpper, upper);
        for (const auto* run : {&lower, &upper})
            for (std::uint32_t slot : *run) {
                left += !out[slot];
                out[slot] = 1;
            }
    }
}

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
    const std::int64_t budget = cellBudget(placed.size());
    if (cellsFor(lo, hi, double(cell_)) > double(budget)) {
        const float* const coords[3] = {xs, ys, zs};
        shrinkBox(coords, placed, double(cell_), budget, outsideAllowance(placed.size()), lo, hi);
    }
    origin_ = {lo[0], lo[1], lo[2]};

    // Extents in double: the difference of two huge floats can overflow a float.
    const double extent[3] = {double(hi[0]) - lo[0], double(hi[1]) - lo[1], double(hi[2]) - lo[2]};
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
    // Atoms left outside the box fall in its edge cells.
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
