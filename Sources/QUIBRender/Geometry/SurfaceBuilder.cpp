/*
 * Builds a coloured triangle mesh of a molecular surface from a structure's atoms, and trims or
 * measures finished meshes. The mesh functions call field to fill a sparse distance field and
 * optionally erode it, then meshed to extract, smooth and colour the surface. Having no atoms or
 * needing too large a grid comes back as a refusal carried through to the outcome, while malformed
 * numbers throw. AtomColourField answers nearest-atom colour lookups for the second mesh overload.
 * It and the field and carve steps all hash positions into cubic cells, so that each query looks
 * only at nearby ones.
 */
#include "QUIBRender/Geometry/SurfaceBuilder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Model/Element.hpp"
#include "QUIBRender/Geometry/MarchingCubes.hpp"
#include "QUIBRender/Geometry/SolventExcluded.hpp"
#include "QUIBRender/Geometry/SurfaceError.hpp"
#include "QUIBRender/Geometry/SurfaceWorkers.hpp"

namespace quib::SurfaceBuilder {

namespace {

constexpr std::int64_t int32Low = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32High = std::numeric_limits<std::int32_t>::max();

bool fitsInt32(std::int64_t v) { return v >= int32Low && v <= int32High; }

// floor(v / cell) when it fits comfortably in 32 bits.
std::optional<std::int64_t> cellOf(float v, float cell) {
    const double c = std::floor(double(v / cell));
    // The limit stays below 2^31 so that a neighbouring cell, one step either way, still fits in
    // 32 bits; carve relies on this when it casts. The negated comparison also turns NaN away.
    if (!(std::fabs(c) < 2.0e9)) return std::nullopt;
    return std::int64_t(c);
}

// Takes the field by value so that its bricks can be released before the smoothing and colouring
// allocate more. Smoothing comes before the interleaved copy, which would otherwise carry the
// unsmoothed normals. Colouring has its own thread count, because the two mesh overloads choose it
// differently.
MeshOutcome meshed(FieldOutcome built, const Parameters& parameters, bool measuring, const SurfaceColouring& colourFor,
                   std::size_t colourThreads, std::size_t threads) {
    MeshOutcome out;
    if (!built.field) {
        out.refusal = built.refusal;
        return out;
    }
    SurfaceMesh surface =
        MarchingCubes::mesh(*built.field, {MeshRequest::Reason::vectorExport, parameters.contour, 0}, threads);
    built.field.reset(); // the bricks are not needed past this point
    surface = surface.smoothingNormals(2);
    out.mesh = InterleavedMesh(surface, colourFor, colourThreads);
    if (measuring) out.mesh.manifoldness = surface.manifoldness(false);
    return out;
}

} // namespace

std::string Refusal::description() const {
    if (kind == Kind::noAtoms) return "No atoms to make a surface from";
    return "The solvent-excluded surface needs " + numbers::integer(cellsNeeded) + " grid cells, above the limit of " +
           numbers::integer(limit) + " — NOT DRAWN";
}

// Regroups the atoms so that each cell's coordinates lie together in xs_, ys_ and zs_, with
// atomOf_ giving the original index of each entry. Atoms 0, 1 and 2 in cells A, B and A are stored
// as 0, 2, 1, with run {0, 2} for A and {2, 1} for B. Cells are at least 0.5 wide, whatever is
// asked for.
AtomColourField::AtomColourField(std::vector<Vec3> positions, std::vector<std::uint8_t> colours, float cell,
                                 std::uint8_t fallback)
    : cell_(std::max(cell, 0.5f)), positions_(std::move(positions)), colours_(std::move(colours)), fallback_(fallback) {
    if (!std::isfinite(cell)) throw SurfaceError::spacing("colour cell", cell);
    if (colours_.size() != positions_.size())
        throw SurfaceError::colourCount(std::int64_t(colours_.size()), std::int64_t(positions_.size()));
    std::unordered_map<BrickIndex, std::vector<std::uint32_t>, BrickIndexHash> cells;
    std::vector<BrickIndex> order; // cells in the order first met, so the layout never depends on hashing
    for (std::size_t i = 0; i < positions_.size(); ++i) {
        const Vec3 p = positions_[i];
        const auto x = cellOf(p.x, cell_), y = cellOf(p.y, cell_), z = cellOf(p.z, cell_);
        if (!isFinite(p) || !x || !y || !z) throw SurfaceError::nonFinitePosition("coloured atoms", std::int64_t(i));
        const BrickIndex key{std::int32_t(*x), std::int32_t(*y), std::int32_t(*z)};
        auto& atoms = cells[key];
        // The list is empty only on the first visit to a cell, so this must run before the push
        // for each key to enter the order once.
        if (atoms.empty()) order.push_back(key);
        atoms.push_back(std::uint32_t(i));
    }
    for (const BrickIndex& key : order) {
        const auto& atoms = cells[key];
        buckets_[key] = Run{std::uint32_t(atomOf_.size()), std::uint32_t(atoms.size())};
        for (std::uint32_t i : atoms) {
            xs_.push_back(positions_[i].x);
            ys_.push_back(positions_[i].y);
            zs_.push_back(positions_[i].z);
            atomOf_.push_back(i);
        }
    }
}

// Searches outwards in cubic shells of cells around the point's own cell, until no unsearched cell
// can hold a nearer atom or the shell limit is reached. At equal distance the atom visited first
// wins. A point with no atom inside the searched shells gets the fallback colour.
std::uint8_t AtomColourField::colour(Vec3 p) const {
    if (positions_.empty() || !isFinite(p)) return fallback_;
    const auto hx = cellOf(p.x, cell_), hy = cellOf(p.y, cell_), hz = cellOf(p.z, cell_);
    if (!hx || !hy || !hz) return fallback_;
    const std::int64_t h[3] = {*hx, *hy, *hz};
    float best = std::numeric_limits<float>::infinity();
    std::int64_t nearest = -1;
    const auto visit = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
        if (!fitsInt32(x) || !fitsInt32(y) || !fitsInt32(z)) return;
        // A cell whose nearest face is farther than the best atom cannot hold a
        // nearer one, nor an equal one, which would lose the tie anyway.
        if (nearest >= 0) {
            const auto gap = [&](std::int64_t c, float v) {
                const float lowFace = float(double(c) * cell_), highFace = float(double(c + 1) * cell_);
                return v < lowFace ? lowFace - v : v > highFace ? v - highFace : 0.0f;
            };
            const float gx = gap(x, p.x), gy = gap(y, p.y), gz = gap(z, p.z);
            // Both sides are squared distances. The small factor keeps a cell whose gap came out
            // slightly too large through rounding.
            if (gx * gx + gy * gy + gz * gz > best * 1.0001f) return;
        }
        const auto it = buckets_.find({std::int32_t(x), std::int32_t(y), std::int32_t(z)});
        if (it == buckets_.end()) return;
        const std::uint32_t end = it->second.begin + it->second.count;
        for (std::uint32_t k = it->second.begin; k < end; ++k) {
            const Vec3 d = p - Vec3{xs_[k], ys_[k], zs_[k]};
            const float squared = dot(d, d);
            if (squared < best) {
                best = squared;
                nearest = atomOf_[k];
            }
        }
    };
    for (std::int64_t s = 0; s < shells; ++s) {
        for (std::int64_t dz = -s; dz <= s; ++dz)
            for (std::int64_t dy = -s; dy <= s; ++dy) {
                const bool face = std::max(std::abs(dz), std::abs(dy)) == s;
                // Visits only the shell's surface, since the inside was covered by smaller shells.
                // Where dz or dy is already at the edge the whole row belongs to it; otherwise
                // only the two ends do. For s = 1 that makes 8 full rows of 3 plus 2 ends, or 26
                // cells.
                for (std::int64_t dx = -s; dx <= s; dx += face || s == 0 ? 1 : 2 * s)
                    visit(h[0] + dx, h[1] + dy, h[2] + dz);
            }
        if (nearest < 0) continue;
        // Shell s + 1 and beyond lie outside the cube of cells searched so far;
        // once that cube's nearest face is no nearer than the best atom, stop.
        double reach = std::numeric_limits<double>::infinity();
        // With cells of 4 and a point at 5 on each axis, the home cell spans 4 to 8 and the reach
        // after shell 0 is 1. An atom 0.8 away ends the search, but one 1.5 away does not, as a
        // neighbouring cell could hold a nearer one. After shell 1 the reach is 5.
        for (std::size_t a = 0; a < 3; ++a) {
            const double below = double(p[a]) - double(h[a] - s) * cell_,
                         above = double(h[a] + s + 1) * cell_ - double(p[a]);
            reach = std::min({reach, below, above});
        }
        if (reach * reach > double(best) * (1 + 1e-6)) break;
    }
    return nearest < 0 ? fallback_ : colours_[std::size_t(nearest)];
}

// Collects the usable atoms, allocates bricks around them, computes the bricks in parallel and, if
// asked, erodes the result to the solvent-excluded surface. The outcome holds either a field or a
// refusal. The voxel size is checked by the SparseSDF constructor.
FieldOutcome field(const Structure& structure, std::span<const std::int64_t> atoms, const Parameters& parameters,
                   std::size_t threads) {
    FieldOutcome out;
    if (!std::isfinite(parameters.probeRadius) || parameters.probeRadius < 0)
        throw SurfaceError::spacing("probe radius", parameters.probeRadius);
    std::vector<Vec3> positions;
    std::vector<float> radii;
    const auto& table = structure.atoms;
    for (std::int64_t a : atoms) {
        // Indices outside the structure are skipped silently, so a selection made up only of such
        // indices ends in the noAtoms refusal.
        if (a < 0 || a >= structure.atomCount()) continue;
        const Vec3 p{table.x[a], table.y[a], table.z[a]};
        if (!isFinite(p)) throw SurfaceError::nonFinitePosition("atoms", a);
        positions.push_back(p);
        radii.push_back(Element::radius(table.elementZ[a]));
    }
    if (positions.empty()) {
        out.refusal = Refusal{Refusal::Kind::noAtoms, 0, 0};
        return out;
    }
    const float probe = parameters.probeRadius, voxel = parameters.voxelSize;
    Vec3 lo = positions[0] - Vec3{radii[0], radii[0], radii[0]};
    float widest = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Vec3 low = positions[i] - Vec3{radii[i], radii[i], radii[i]};
        lo = {std::min(lo.x, low.x), std::min(lo.y, low.y), std::min(lo.z, low.z)};
        widest = std::max(widest, radii[i]);
    }
    // Places the origin one whole brick below the lowest inflated atom corner. With probe 1.4 and
    // voxel 0.5 the margin is 5.4, of which 1.4 is the probe and 4 the brick.
    const float margin = probe + 8 * voxel;
    SparseSDF f(voxel, lo - Vec3{margin, margin, margin});
    f.allocate(positions, radii, probe);

    // Each brick sees only the atoms bucketed within `reach` bricks of it.
    const double bricksAcross = std::ceil(double((probe + widest) / (8 * voxel)));
    // With probe 1.4, widest radius 1.8 and voxel 0.5, 3.2 / 4 rounds up to 1, so a brick looks at
    // 27 buckets. An atom farther off than that has its inflated sphere wholly outside the brick,
    // so leaving it out cannot alter a negative sample, though positive ones may come out larger
    // than the true distance. The cap at 1e6 keeps the cast in range.
    const std::int64_t reach = std::max<std::int64_t>(1, std::int64_t(std::min(bricksAcross, 1e6)));
    std::unordered_map<BrickIndex, std::vector<std::uint32_t>, BrickIndexHash> buckets;
    for (std::size_t i = 0; i < positions.size(); ++i) buckets[f.brickIndex(positions[i])].push_back(std::uint32_t(i));
    const std::vector<BrickIndex> keys = f.sortedIndices();
    // Each task writes one brick, and the keys are distinct. The map, buckets and atom lists are
    // only read meanwhile, so no locking is needed; inserting or removing bricks in here would
    // break that.
    runTasks(keys.size(), threads, [&](std::size_t n) {
        // Kept per thread to reuse their memory between bricks, which is why they must be cleared
        // at the start of every task.
        thread_local std::vector<Vec3> near;
        thread_local std::vector<float> nearRadii;
        near.clear();
        nearRadii.clear();
        const BrickIndex k = keys[n];
        for (std::int64_t z = std::int64_t(k.z) - reach; z <= std::int64_t(k.z) + reach; ++z)
            for (std::int64_t y = std::int64_t(k.y) - reach; y <= std::int64_t(k.y) + reach; ++y)
                for (std::int64_t x = std::int64_t(k.x) - reach; x <= std::int64_t(k.x) + reach; ++x) {
                    if (!fitsInt32(x) || !fitsInt32(y) || !fitsInt32(z)) continue;
                    const auto it = buckets.find({std::int32_t(x), std::int32_t(y), std::int32_t(z)});
                    if (it == buckets.end()) continue;
                    for (std::uint32_t i : it->second) {
                        near.push_back(positions[i]);
                        nearRadii.push_back(radii[i]);
                    }
                }
        if (!near.empty()) f.compute(k, near, nearRadii, probe);
    });

    // At least one atom was allocated, so the field has bricks and a false result can only mean
    // too many cells. The failed call leaves the field untouched, so cellsNeeded below measures
    // the same grid that was refused.
    if (parameters.excluded && !SolventExcluded::apply(f, probe, maximumCells, threads)) {
        out.refusal = Refusal{Refusal::Kind::tooManyCells, SolventExcluded::cellsNeeded(f), maximumCells};
        return out;
    }
    out.field = std::move(f);
    return out;
}

// Passes a colour thread count of 1, as an arbitrary callable may keep state that several threads
// must not share. The other stages still get the full count.
MeshOutcome mesh(const Structure& structure, std::span<const std::int64_t> atoms, const Parameters& parameters,
                 bool measuring, const SurfaceColouring& colourFor, std::size_t threads) {
    return meshed(field(structure, atoms, parameters, threads), parameters, measuring, colourFor, 1, threads);
}

MeshOutcome mesh(const Structure& structure, std::span<const std::int64_t> atoms, const Parameters& parameters,
                 bool measuring, const AtomColourField& colours, std::size_t threads) {
    // The lookup only reads the colour field, so colouring is given the same thread count as the
    // rest.
    const SurfaceColouring lookup = [&colours](Vec3 p) { return colours.colour(p); };
    return meshed(field(structure, atoms, parameters, threads), parameters, measuring, lookup, threads, threads);
}

// Keeps the triangles whose three corners all lie within the distance of some point. All vertices
// are copied, used or not, so the surviving indices need no renumbering. Without points, or with a
// distance of zero or less, the mesh comes back whole.
InterleavedMesh carve(const InterleavedMesh& mesh, std::span<const Vec3> points, float within) {
    if (std::isnan(within)) throw SurfaceError::spacing("carve distance", within);
    if (points.empty() || within <= 0) return mesh;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!isFinite(points[i])) throw SurfaceError::nonFinitePosition("carve points", std::int64_t(i));
    InterleavedMesh out;
    out.vertices = mesh.vertices;
    if (mesh.indices.size() < 3) return out;
    const float squaredWithin = within * within;
    // Points bucketed in cells of the carve distance: a qualifying point lies in one of the 27 around a vertex.
    const float cell = std::isfinite(within) ? std::max(within, 1e-3f) : 0.0f;
    std::unordered_map<BrickIndex, std::vector<Vec3>, BrickIndexHash> grid;
    const auto key = [&](Vec3 p) -> std::optional<std::array<std::int64_t, 3>> {
        // A cell size of 0 marks an infinite distance: every point shares one bucket, and the
        // search below looks at that bucket alone.
        if (cell == 0) return std::array<std::int64_t, 3>{0, 0, 0};
        const auto x = cellOf(p.x, cell), y = cellOf(p.y, cell), z = cellOf(p.z, cell);
        if (!x || !y || !z) return std::nullopt;
        return std::array<std::int64_t, 3>{*x, *y, *z};
    };
    // Points too far out for a cell number are set aside and compared with every vertex rather
    // than lost. With a distance of 0.001, a coordinate of 3e6 would need cell 3e9, past the limit
    // in cellOf.
    std::vector<Vec3> unbucketed;
    for (const Vec3& p : points) {
        const auto k = key(p);
        if (k)
            grid[{std::int32_t((*k)[0]), std::int32_t((*k)[1]), std::int32_t((*k)[2])}].push_back(p);
        else
            unbucketed.push_back(p);
    }
    const auto close = [&](Vec3 v, Vec3 p) {
        const Vec3 d = v - p;
        return dot(d, d) <= squaredWithin;
    };
    std::vector<std::uint8_t> qualifies(mesh.vertices.size(), 0);
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        const Vec3 p{mesh.vertices[v].x, mesh.vertices[v].y, mesh.vertices[v].z};
        bool near = std::any_of(unbucketed.begin(), unbucketed.end(), [&](Vec3 q) { return close(p, q); });
        const auto k = key(p);
        const int span = cell == 0 ? 0 : 1;
        // A vertex without a cell of its own cannot use the grid, so it is compared with all
        // points directly.
        if (!k) near = near || std::any_of(points.begin(), points.end(), [&](Vec3 q) { return close(p, q); });
        // Testing k here keeps the inner loops from reading an empty key. With a distance of 5, a
        // vertex at x = 9.9 is in cell 1 and a point at 14.8 in cell 2; they are 4.9 apart, which
        // is why the neighbours must be searched too.
        for (int dz = -span; dz <= span && !near && k; ++dz)
            for (int dy = -span; dy <= span && !near; ++dy)
                for (int dx = -span; dx <= span && !near; ++dx) {
                    const std::int64_t x = (*k)[0] + dx, y = (*k)[1] + dy, z = (*k)[2] + dz;
                    const auto it = grid.find({std::int32_t(x), std::int32_t(y), std::int32_t(z)});
                    if (it != grid.end())
                        near = std::any_of(it->second.begin(), it->second.end(), [&](Vec3 q) { return close(p, q); });
                }
        qualifies[v] = near;
    }
    // A leftover of one or two indices is ignored, and a triangle that names a vertex outside the
    // mesh is dropped before the flags are read.
    for (std::size_t c = 0; c + 3 <= mesh.indices.size(); c += 3) {
        const std::uint32_t i = mesh.indices[c], j = mesh.indices[c + 1], k = mesh.indices[c + 2];
        if (i < qualifies.size() && j < qualifies.size() && k < qualifies.size() && qualifies[i] && qualifies[j] &&
            qualifies[k])
            out.indices.insert(out.indices.end(), {i, j, k});
    }
    return out;
}

std::int64_t distinctColours(const InterleavedMesh& mesh) {
    std::array<bool, 256> seen{};
    std::int64_t count = 0;
    for (const MeshVertex& v : mesh.vertices) {
        // Slots are cut to whole numbers in 0 to 255 to index the table: 3.7 counts as 3, -2 as 0
        // and 300 as 255. NaN needs its own case because clamp would pass it through to the cast.
        const float slot = std::isnan(v.slot) ? 0.0f : std::clamp(std::trunc(v.slot), 0.0f, 255.0f);
        bool& was = seen[std::size_t(slot)];
        count += !was;
        was = true;
    }
    return count;
}

} // namespace quib::SurfaceBuilder
