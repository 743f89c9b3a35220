/*
 * Turns a field that is negative inside the accessible surface into one for the solvent-excluded
 * surface, by a Euclidean distance transform over the box around its bricks. `apply` marks outside
 * cells as seeds, runs `pass` along x, y and z to find each cell's nearest seed, then rewrites the
 * bricks' samples from that distance. The workers share one `Grid` without locks: tasks within a
 * stage write separate cells, and each stage relies on `runTasks` having finished the one before.
 */
#include "QUIBRender/Geometry/SolventExcluded.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "QUIBRender/Geometry/SurfaceWorkers.hpp"

namespace quib {

namespace {

// Squared distance of a cell with no seed yet. It is finite so that subtracting two of them gives
// 0 and not NaN, and so large that adding a squared offset below about 3e10 is lost in float
// rounding, which lets the value pass through unchanged.
constexpr float unreached = 1e18f;

// Lower envelope of the parabolas (q - i)² + f[i], carrying each minimum's seed.
struct LineTransform {
    std::vector<float> f, z, outF;
    std::vector<std::int32_t> seed, v, outSeed;

    void resize(std::size_t n) {
        f.resize(n);
        seed.resize(n);
        outF.resize(n);
        outSeed.resize(n);
        v.resize(n);
        // One entry more than there are parabolas, since z[k + 1] closes the last interval.
        z.resize(n + 1);
    }

    // Needs n of at least 1. Parabola v[k] is the lowest between z[k] and z[k + 1]. With seeds at
    // cells 0 and 3 of a four-cell line, the two parabolas meet at 9 / 6 = 1.5, so cells 0 and 1
    // take the first seed, 2 and 3 the second, and outF is 0, 1, 1, 0.
    void run(std::size_t n) {
        std::size_t k = 0;
        v[0] = 0;
        z[0] = -unreached;
        z[1] = unreached;
        const auto meet = [&](std::size_t q, std::size_t at) {
            const float fq = float(q), fv = float(at);
            return ((fq * fq + f[q]) - (fv * fv + f[at])) / (2.0f * fq - 2.0f * fv);
        };
        for (std::size_t q = 1; q < n; ++q) {
            float t = meet(q, std::size_t(v[k]));
            // A parabola that the new one undercuts from its very start is lowest nowhere and is
            // dropped. The k > 0 test keeps the bottom one, so the stack never empties.
            while (k > 0 && t <= z[k]) {
                --k;
                t = meet(q, std::size_t(v[k]));
            }
            ++k;
            v[k] = std::int32_t(q);
            z[k] = t;
            z[k + 1] = unreached;
        }
        // Cells are visited in ascending order, so k only moves forward and the read-out stays
        // linear; the `unreached` bound after the last parabola stops it.
        k = 0;
        for (std::size_t q = 0; q < n; ++q) {
            while (z[k + 1] < float(q)) ++k;
            const float d = float(q) - float(v[k]);
            outF[q] = d * d + f[std::size_t(v[k])];
            outSeed[q] = seed[std::size_t(v[k])];
        }
    }
};

// The box as one dense array of cells, x fastest. `squared` is in cells, not ångström, and
// `nearest` holds a cell number or -1. The brick pointers borrow from the field, which must not
// gain or lose bricks while the grid is in use.
struct Grid {
    BrickIndex lo;
    std::int64_t bx = 0, by = 0, bz = 0; // extent in bricks
    std::int64_t nx = 0, ny = 0, nz = 0; // extent in cells
    std::vector<SDFBrick*> brickAt;      // per brick slot of the box; null where none
    std::vector<float> squared;
    std::vector<std::int32_t> nearest;

    SDFBrick* brickOfCell(std::int64_t cell) const {
        const std::int64_t gx = cell % nx, gy = (cell / nx) % ny, gz = cell / (nx * ny);
        return brickAt[std::size_t(gx / 8 + bx * (gy / 8 + by * (gz / 8)))];
    }
    float valueOfCell(std::int64_t cell) const {
        const std::int64_t gx = cell % nx, gy = (cell / nx) % ny, gz = cell / (nx * ny);
        const SDFBrick* b = brickAt[std::size_t(gx / 8 + bx * (gy / 8 + by * (gz / 8)))];
        return b ? b->at(std::int32_t(gx % 8), std::int32_t(gy % 8), std::int32_t(gz % 8)) : 0.0f;
    }
};

// One pass along an axis: line l starts at cell `first(l)` and steps by
// `stride`. Lines are taken in groups of up to 16 neighbours in memory, so a
// strided pass still reads whole cache lines.
template <typename First>
void pass(Grid& g, std::int64_t length, std::int64_t stride, std::int64_t lines, First first, std::size_t threads) {
    constexpr std::int64_t group = 16;
    const std::int64_t groups = (lines + group - 1) / group;
    runTasks(std::size_t(groups), threads, [&](std::size_t task) {
        // Kept per thread to reuse the buffers between tasks. Old contents don't matter: the first
        // `length` entries of `f` and `seed` are refilled before each run.
        thread_local std::vector<LineTransform> work(group);
        const std::int64_t begin = std::int64_t(task) * group, width = std::min(lines, begin + group) - begin;
        std::int64_t start[group];
        for (std::int64_t l = 0; l < width; ++l) {
            start[l] = first(begin + l);
            work[std::size_t(l)].resize(std::size_t(length));
        }
        float* squared = g.squared.data();
        std::int32_t* nearest = g.nearest.data();
        for (std::int64_t q = 0; q < length; ++q)
            for (std::int64_t l = 0; l < width; ++l) {
                const std::int64_t c = start[l] + q * stride;
                work[std::size_t(l)].f[std::size_t(q)] = squared[c];
                work[std::size_t(l)].seed[std::size_t(q)] = nearest[c];
            }
        for (std::int64_t l = 0; l < width; ++l) work[std::size_t(l)].run(std::size_t(length));
        for (std::int64_t q = 0; q < length; ++q)
            for (std::int64_t l = 0; l < width; ++l) {
                const std::int64_t c = start[l] + q * stride;
                squared[c] = work[std::size_t(l)].outF[std::size_t(q)];
                nearest[c] = work[std::size_t(l)].outSeed[std::size_t(q)];
            }
    });
}

} // namespace

std::int64_t SolventExcluded::cellsNeeded(const SparseSDF& field) {
    const auto box = field.bounds();
    if (!box) return 0;
    const auto [lo, hi] = *box;
    // Estimated in double first, because the integer product could overflow. Results near the
    // 64-bit limit saturate and so fail the caller's size check. A single brick gives 512.
    const double cells =
        8.0 * (double(hi.x) - lo.x + 1) * 8.0 * (double(hi.y) - lo.y + 1) * 8.0 * (double(hi.z) - lo.z + 1);
    if (cells >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    return 8 * (std::int64_t(hi.x) - lo.x + 1) * 8 * (std::int64_t(hi.y) - lo.y + 1) * 8 *
           (std::int64_t(hi.z) - lo.z + 1);
}

// False, with the field untouched, when it has no bricks or its box exceeds `maximumCells`. The
// 32-bit limit applies too, since `nearest` stores cell numbers as int32.
bool SolventExcluded::apply(SparseSDF& field, float probeRadius, std::int64_t maximumCells, std::size_t threads) {
    const std::int64_t cells = cellsNeeded(field);
    if (cells < 1 || cells > maximumCells || cells > std::numeric_limits<std::int32_t>::max()) return false;
    // Named, not a structured binding: the workers' lambdas capture the corner.
    const BrickIndex lo = field.bounds()->first, hi = field.bounds()->second;
    Grid g;
    g.lo = lo;
    g.bx = std::int64_t(hi.x) - lo.x + 1;
    g.by = std::int64_t(hi.y) - lo.y + 1;
    g.bz = std::int64_t(hi.z) - lo.z + 1;
    g.nx = 8 * g.bx;
    g.ny = 8 * g.by;
    g.nz = 8 * g.bz;
    g.brickAt.assign(std::size_t(g.bx * g.by * g.bz), nullptr);
    // A flat list, so that workers can address bricks by task number.
    std::vector<SDFBrick*> bricks;
    bricks.reserve(field.bricks().size());
    for (auto& [k, brick] : field.bricks()) {
        g.brickAt[std::size_t((k.x - lo.x) + g.bx * ((k.y - lo.y) + g.by * std::int64_t(k.z - lo.z)))] = &brick;
        bricks.push_back(&brick);
    }

    // Seeds: every sample on or outside the accessible surface, and every cell without a brick.
    g.squared.resize(std::size_t(cells));
    g.nearest.resize(std::size_t(cells));
    runTasks(std::size_t(g.nz), threads, [&](std::size_t gz) {
        for (std::int64_t gy = 0; gy < g.ny; ++gy)
            for (std::int64_t gx = 0; gx < g.nx; ++gx) {
                const std::int64_t c = gx + g.nx * (gy + g.ny * std::int64_t(gz));
                const SDFBrick* b = g.brickAt[std::size_t(gx / 8 + g.bx * (gy / 8 + g.by * (std::int64_t(gz) / 8)))];
                const bool seed = !b || b->at(std::int32_t(gx % 8), std::int32_t(gy % 8), std::int32_t(gz % 8)) >= 0;
                g.squared[std::size_t(c)] = seed ? 0.0f : unreached;
                g.nearest[std::size_t(c)] = seed ? std::int32_t(c) : -1;
            }
    });

    const std::int64_t nx = g.nx, ny = g.ny, nz = g.nz;
    // Each pass adds its own axis's squared offset to what the earlier ones left, so they must run
    // one after another; after the third, `squared` is dx² + dy² + dz².
    pass(
        g, nx, 1, ny * nz, [&](std::int64_t l) { return l * nx; }, threads);
    pass(
        g, ny, nx, nx * nz, [&](std::int64_t l) { return (l % nx) + nx * ny * (l / nx); }, threads);
    pass(
        g, nz, nx * ny, nx * ny, [&](std::int64_t l) { return l; }, threads);

    // New samples go to a side array first: a seed's value may sit in a brick
    // another worker is rewriting.
    const float voxel = field.voxelSize();
    std::vector<std::array<float, 512>> rewritten(bricks.size());
    runTasks(bricks.size(), threads, [&](std::size_t n) {
        const BrickIndex k = bricks[n]->index;
        const std::int64_t x0 = 8 * std::int64_t(k.x - lo.x), y0 = 8 * std::int64_t(k.y - lo.y),
                           z0 = 8 * std::int64_t(k.z - lo.z);
        for (std::int32_t z = 0; z < 8; ++z)
            for (std::int32_t y = 0; y < 8; ++y)
                for (std::int32_t x = 0; x < 8; ++x) {
                    const std::int64_t c = (x0 + x) + nx * ((y0 + y) + ny * (z0 + z));
                    const float sq = g.squared[std::size_t(c)];
                    // Stays this large when the box holds no seed at all, which leaves the sample
                    // far below zero, deep inside.
                    float d = unreached;
                    if (sq < unreached) {
                        d = voxel * std::sqrt(sq);
                        const std::int32_t seed = g.nearest[std::size_t(c)];
                        if (seed >= 0 && seed != c) {
                            // Measure from the accessible surface beside the seed, not from the seed's node.
                            const float s0 = g.valueOfCell(seed);
                            // Only a seed less than one voxel outside is corrected; an unwritten
                            // sample's huge value would otherwise cut d to 0. With voxel 0.5, sq 9
                            // and s0 0.2, d goes from 1.5 to 1.3, and a probe of 1.4 gives a
                            // sample of 0.1.
                            if (g.brickOfCell(seed) && s0 >= 0 && s0 < voxel) d = std::max(d - s0, 0.0f);
                        }
                    }
                    // The zero level lies one probe radius inside the accessible surface. Seeds
                    // have d = 0, so outside samples level off at `probeRadius`.
                    rewritten[n][std::size_t(SDFBrick::position(x, y, z))] = probeRadius - d;
                }
    });
    // Only the samples are replaced; each brick keeps its index, `lod` and `dirty` flag.
    for (std::size_t n = 0; n < bricks.size(); ++n) bricks[n]->samples = rewritten[n];
    return true;
}

} // namespace quib
