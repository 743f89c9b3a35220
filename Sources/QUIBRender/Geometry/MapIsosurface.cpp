/*
 * Samples a density map into bricks of signed differences, meshes the zero level, and builds
 * slices and wire frames. field bounds the stored box, counts the bricks before allocating any,
 * samples them in parallel and inserts them on the calling thread. mesh runs field, passes any
 * refusal on, and hands the triangulated surface to carved if a neighbourhood was asked for. slice
 * reads the map directly and wireIndices needs only a triangle list, so neither depends on the
 * contour path. No state outlives a call.
 */
#include "QUIBRender/Geometry/MapIsosurface.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Geometry/CrystalFrame.hpp"
#include "QUIBRender/Geometry/MarchingCubes.hpp"
#include "QUIBRender/Geometry/SurfaceError.hpp"
#include "QUIBRender/Geometry/SurfaceWorkers.hpp"
#include "QUIBRender/Geometry/VolumeError.hpp"

namespace quib::MapIsosurface {

namespace {

void requireVoxelSize(float voxelSize) {
    if (!std::isfinite(voxelSize) || !(voxelSize > 0)) throw SurfaceError::spacing("voxel size", voxelSize);
}

// The bricks that cover the Cartesian bounding box of the stored box's grid
// nodes: lowest and highest brick coordinate per axis. None when the cell or
// sampling cannot place the nodes, or they lie beyond 32-bit brick numbers.
struct BrickRange {
    std::array<std::int32_t, 3> lo{}, hi{};
    std::int64_t count() const { return std::int64_t(hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1); }
};

// Placing the eight corners is enough: the step from grid nodes to Cartesian space is linear, so
// every other node lies between them even in a skewed cell.
std::optional<std::array<std::array<double, 2>, 3>> storedBox(const VolumeMap& map) {
    const std::optional<VolumeMap::GridFrame> grid = map.gridFrame();
    if (!grid) return std::nullopt;
    const std::array<std::int64_t, 3> start{map.origin().col, map.origin().row, map.origin().sect};
    const std::array<std::int64_t, 3> extent{map.columns(), map.rows(), map.sections()};
    std::array<std::array<double, 2>, 3> box{};
    // Starts inverted, so the first corner sets both ends.
    for (auto& axis : box) axis = {HUGE_VAL, -HUGE_VAL};
    for (int corner = 0; corner < 8; ++corner) {
        std::array<double, 3> fractional{};
        for (std::size_t k = 0; k < 3; ++k) {
            // Each bit of the corner number picks the near or far end of one stored axis; corner 5
            // is far along the first and third. The last node is extent - 1 steps from the first.
            const double node = double(start[k]) + ((corner >> k) & 1 ? double(extent[k] - 1) : 0.0);
            // Stored axes may run along the cell axes in any order, so the node is divided by the
            // intervals of the cell axis it belongs to: node 30 of 60 lies at 0.5.
            const std::size_t axis = grid->cellAxisOf[k];
            fractional[axis] = node / grid->intervals[axis];
        }
        for (std::size_t j = 0; j < 3; ++j) {
            double x = 0;
            for (std::size_t i = 0; i < 3; ++i) x += grid->frame.toCartesian[j][i] * fractional[i];
            box[j][0] = std::min(box[j][0], x);
            box[j][1] = std::max(box[j][1], x);
        }
    }
    return box;
}

// A brick covers from its own number times the edge up to the next brick. With an edge of 4 Å, a
// box from -3 to 9 needs bricks -1 to 2, four along that axis. The total goes to needed, which is
// left untouched when there is no range.
std::optional<BrickRange> bricksOver(const std::array<std::array<double, 2>, 3>& box, float edge,
                                     std::int64_t& needed) {
    BrickRange range;
    // Counted in floating point, since the product of three 32-bit spans can exceed 64 bits.
    double count = 1;
    for (std::size_t k = 0; k < 3; ++k) {
        const double lo = std::floor(box[k][0] / double(edge)), hi = std::floor(box[k][1] / double(edge));
        // Written as a negated test so that NaN is turned away too, before the casts, which are
        // undefined for values out of range.
        if (!(lo >= -2147483647.0 && hi <= 2147483647.0)) return std::nullopt;
        range.lo[k] = std::int32_t(lo);
        range.hi[k] = std::int32_t(hi);
        count *= hi - lo + 1;
    }
    needed = count > 9e18 ? INT64_MAX : std::int64_t(count);
    return range;
}

struct SampledBrick {
    std::unique_ptr<SDFBrick> brick; // null when no point had a value
    std::int64_t sampled = 0;
};

// Fills one brick of 8 × 8 × 8 samples, one voxel apart. The eighth step would land on the first
// sample of the next brick, so neighbours do not repeat points.
SampledBrick sampleBrick(const VolumeMap& map, BrickIndex at, float level, bool below, float voxelSize) {
    const float edge = 8 * voxelSize;
    SampledBrick out;
    auto brick = std::make_unique<SDFBrick>(at, 0);
    for (std::int32_t k = 0; k < 8; ++k)
        for (std::int32_t j = 0; j < 8; ++j)
            for (std::int32_t i = 0; i < 8; ++i) {
                const Vec3 p{edge * float(at.x) + voxelSize * float(i), edge * float(at.y) + voxelSize * float(j),
                             edge * float(at.z) + voxelSize * float(k)};
                const std::optional<float> v = map.value(p);
                float& sample = brick->at(i, j, k);
                if (!v) {
                    // A point outside the map counts as outside the contour, one brick edge in
                    // value, so a region that reaches the border of the map is closed there. It is
                    // not counted as sampled.
                    sample = edge;
                    continue;
                }
                // Inside is negative either way: above the level for a contour at or over the
                // mean, below it for a negative one. At level 2, a value of 3 gives -1, or +1 when
                // below is set.
                sample = below ? *v - level : level - *v;
                ++out.sampled;
            }
    if (out.sampled > 0) out.brick = std::move(brick);
    return out;
}

struct CellKey {
    std::int64_t x, y, z;
    friend bool operator==(const CellKey&, const CellKey&) = default;
};

// The final shift folds high bits into the low ones, which matter most where a table takes few
// bits of the hash.
struct CellKeyHash {
    std::size_t operator()(const CellKey& k) const noexcept {
        std::uint64_t h = std::uint64_t(k.x);
        h = h * 0x9E3779B97F4A7C15ull ^ std::uint64_t(k.y);
        h = h * 0x9E3779B97F4A7C15ull ^ std::uint64_t(k.z);
        return std::size_t(h ^ (h >> 29));
    }
};

// Clamped well inside 64 bits so a neighbour's key cannot overflow; far
// points that share a clamped key are still compared by exact distance.
std::int64_t cellOf(float v, float cell) {
    // The clamp comes before the cast, which is undefined for a double outside the 64-bit range.
    const double c = std::floor(double(v) / double(cell));
    return std::int64_t(std::clamp(c, -4e18, 4e18));
}

} // namespace

std::string Contour::describe() const {
    return std::string(sigmaLevel >= 0 ? "+" : "") + numbers::shortestFloat(sigmaLevel) + "σ = " + numbers::fixed(absolute, 3) +
           " absolute (σ over the " + sigmaBasis + "), " + numbers::integer(brickCount) + " bricks, " +
           numbers::integer(sampledVoxels) + " voxels";
}

std::string Refusal::description() const {
    switch (kind) {
    case Kind::noSpread: return "The map has no spread (σ is not above 0), so no level in σ can be contoured";
    case Kind::unplaceable: return "The map's cell and grid sampling cannot place its samples in space";
    case Kind::tooManyBricks:
        return "The contour needs " + numbers::integer(bricksNeeded) + " bricks, above the limit of " +
               numbers::integer(limit) + " (256 MB); a larger voxel size needs fewer";
    case Kind::nothingSampled: return "No point of the contour field falls inside the map's stored box";
    }
    return {};
}

// Argument errors throw, while a map that cannot be contoured returns a Refusal. The checks run
// from cheap to costly, and the brick limit is tested before anything is allocated per brick.
FieldOutcome field(const VolumeMap& map, float sigmaLevel, float voxelSize, std::size_t threads) {
    VolumeError::requireConsistent(map);
    requireVoxelSize(voxelSize);
    if (!std::isfinite(sigmaLevel)) throw VolumeError::notFinite("contour level", sigmaLevel);
    // Negated so that a NaN σ is refused along with zero and negative ones.
    if (!(map.sigma() > 0)) return {std::nullopt, Refusal{Refusal::Kind::noSpread}};
    const float level = map.meanValue() + sigmaLevel * map.sigma();
    const float edge = 8 * voxelSize;

    const auto box = storedBox(map);
    if (!box) return {std::nullopt, Refusal{Refusal::Kind::unplaceable}};
    std::int64_t needed = 0;
    const std::optional<BrickRange> range = bricksOver(*box, edge, needed);
    if (!range) return {std::nullopt, Refusal{Refusal::Kind::unplaceable}};
    if (needed > brickLimit) return {std::nullopt, Refusal{Refusal::Kind::tooManyBricks, needed, brickLimit}};

    // The limit just passed also bounds each axis, as every factor is at least 1, so these
    // differences are small.
    const std::int64_t nx = range->hi[0] - range->lo[0] + 1, ny = range->hi[1] - range->lo[1] + 1;
    auto sampled = std::vector<SampledBrick>(std::size_t(needed));
    // Task numbers run x fastest, then y, then z: with nx = 3 and ny = 2, task 10 is offset (1, 1,
    // 1). Each task writes only its own slot, so no lock is needed.
    runTasks(std::size_t(needed), threads, [&](std::size_t t) {
        const auto n = std::int64_t(t);
        const BrickIndex at{range->lo[0] + std::int32_t(n % nx), range->lo[1] + std::int32_t(n / nx % ny),
                            range->lo[2] + std::int32_t(n / (nx * ny))};
        sampled[t] = sampleBrick(map, at, level, sigmaLevel < 0, voxelSize);
    });

    SparseSDF field(voxelSize, {0, 0, 0});
    std::int64_t voxels = 0;
    // Inserted in task order on one thread, which makes the field independent of the thread count.
    // Bricks without a single value inside the map are dropped.
    for (SampledBrick& s : sampled) {
        if (!s.brick) continue;
        voxels += s.sampled;
        field.insert(std::move(*s.brick));
    }
    if (field.brickCount() == 0) return {std::nullopt, Refusal{Refusal::Kind::nothingSampled}};
    // Built before the return statement moves the field away, since it reads the brick count from
    // it.
    Contour contour{sigmaLevel, level, std::string(map.sigmaBasis()), field.brickCount(), voxels};
    return {ContourField{std::move(field), std::move(contour)}, std::nullopt};
}

MeshOutcome mesh(const VolumeMap& map, float sigmaLevel, float voxelSize, std::span<const Vec3> near, float carve,
                 std::size_t threads) {
    FieldOutcome made = field(map, sigmaLevel, voxelSize, threads);
    if (!made.result) return {std::nullopt, made.refusal};
    SurfaceMesh surface =
        MarchingCubes::mesh(made.result->field, MeshRequest{MeshRequest::Reason::vectorExport, 0, 0}, threads);
    // A NaN distance fails this test as well and leaves the mesh whole.
    if (carve > 0 && !near.empty()) surface = carved(surface, near, carve);
    return {ContourMesh{std::move(surface), std::move(made.result->contour)}, std::nullopt};
}

// Sorts the points into cubic cells, tests vertices against the cells around them, then copies the
// triangles that have a near corner.
SurfaceMesh carved(const SurfaceMesh& mesh, std::span<const Vec3> near, float radius) {
    if (std::isnan(radius)) throw VolumeError::notFinite("carve radius", radius);
    for (std::size_t i = 0; i < near.size(); ++i)
        if (!isFinite(near[i])) throw SurfaceError::nonFinitePosition("carving points", std::int64_t(i));
    // One or two indices left over at the end are ignored. The rest are checked up front, because
    // the loops below use them unchecked.
    const std::size_t whole = mesh.indices.size() / 3 * 3;
    for (std::size_t c = 0; c < whole; ++c)
        if (mesh.indices[c] >= mesh.positions.size())
            throw VolumeError::vertexIndex(mesh.indices[c], mesh.positions.size());
    SurfaceMesh out;
    if (mesh.indices.size() < 3) return out;

    // A cell is never smaller than the radius, so a point in reach is at most one cell away on
    // each axis and 27 cells suffice. With radius 2, x = 3.9 lies in cell 1 and a point at 5.8 in
    // cell 2. The floor of 0.001 avoids dividing by zero.
    const float cell = std::max(radius, 0.001f);
    std::unordered_map<CellKey, std::vector<std::uint32_t>, CellKeyHash> grid;
    for (std::size_t i = 0; i < near.size(); ++i)
        grid[{cellOf(near[i].x, cell), cellOf(near[i].y, cell), cellOf(near[i].z, cell)}].push_back(std::uint32_t(i));
    const double reach = double(radius) * double(radius);
    // 0 unknown, 1 near, 2 far.
    std::vector<std::uint8_t> nearness(mesh.positions.size(), 0);
    // Remembers its answer, so a vertex shared by several triangles is searched for only once.
    const auto isNear = [&](std::uint32_t v) {
        if (nearness[v] == 0) {
            const Vec3 p = mesh.positions[v];
            bool found = false;
            // A vertex that is not finite is near nothing, and neither is any vertex under a
            // negative radius, whose square would otherwise pass as a reach.
            if (isFinite(p) && radius >= 0) {
                const CellKey c{cellOf(p.x, cell), cellOf(p.y, cell), cellOf(p.z, cell)};
                for (std::int64_t dz = -1; dz <= 1 && !found; ++dz)
                    for (std::int64_t dy = -1; dy <= 1 && !found; ++dy)
                        for (std::int64_t dx = -1; dx <= 1 && !found; ++dx) {
                            const auto it = grid.find({c.x + dx, c.y + dy, c.z + dz});
                            if (it == grid.end()) continue;
                            for (const std::uint32_t i : it->second) {
                                const double ex = double(p.x) - near[i].x, ey = double(p.y) - near[i].y,
                                             ez = double(p.z) - near[i].z;
                                // Compares squares in double, so no root is taken, and a point
                                // exactly at the radius counts as near.
                                if (ex * ex + ey * ey + ez * ez <= reach) {
                                    found = true;
                                    break;
                                }
                            }
                        }
            }
            nearness[v] = found ? 1 : 2;
        }
        return nearness[v] == 1;
    };

    // Normals are carried over only if there is one per vertex; otherwise the result has none,
    // rather than some that no longer match.
    const bool withNormals = mesh.normals.size() == mesh.positions.size();
    // UINT32_MAX marks a vertex not copied yet. A vertex gets its new number when the first kept
    // triangle uses it, so unused ones never reach the result.
    std::vector<std::uint32_t> renumbered(mesh.positions.size(), UINT32_MAX);
    for (std::size_t c = 0; c < whole; c += 3) {
        const std::uint32_t* t = mesh.indices.data() + c;
        if (!isNear(t[0]) && !isNear(t[1]) && !isNear(t[2])) continue;
        for (int k = 0; k < 3; ++k) {
            std::uint32_t& to = renumbered[t[k]];
            if (to == UINT32_MAX) {
                to = std::uint32_t(out.positions.size());
                out.positions.push_back(mesh.positions[t[k]]);
                if (withNormals) out.normals.push_back(mesh.normals[t[k]]);
            }
            out.indices.push_back(to);
        }
    }
    return out;
}

std::optional<Slice> slice(const VolumeMap& map, Vec3 through, Vec3 normal, float halfWidth, std::int64_t samples,
                           const std::function<std::uint8_t(float)>& colourFor) {
    VolumeError::requireConsistent(map);
    if (!isFinite(through)) throw SurfaceError::nonFinitePosition("slice points", 0);
    const float length = norm(normal);
    if (!isFinite(normal) || !(length > 0) || !std::isfinite(length)) throw VolumeError::zeroNormal();
    // Tested before samples is squared. At the limit of 4096 there are 16,777,216 vertices, which
    // fit 32-bit indices.
    if (samples > sliceSampleLimit) throw VolumeError::sliceSamples(samples, sliceSampleLimit);
    // A NaN half width fails the comparison and gives no slice, so the check below only ever meets
    // infinity.
    if (samples < 2 || !(halfWidth > 0) || !(map.sigma() > 0)) return std::nullopt;
    if (!std::isfinite(halfWidth)) throw VolumeError::notFinite("slice half width", halfWidth);

    const Vec3 n = normal * (1 / length);
    // The helper axis must not be parallel to the normal, or the cross product would vanish and
    // its scaling divide by zero. A normal along x therefore takes y.
    const Vec3 h = std::abs(n.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    const Vec3 across = cross(n, h);
    const Vec3 e1 = across * (1 / norm(across));
    const Vec3 e2 = cross(n, e1);
    // There is one step fewer than there are samples, which puts the outer vertices on the border:
    // 5 samples over a half width of 2 are 1 apart, from -2 to 2.
    const float w = 2 * halfWidth / float(samples - 1);

    SurfaceMesh plane;
    const auto count = std::size_t(samples * samples);
    plane.positions.reserve(count);
    plane.normals.assign(count, n);
    std::int64_t inside = 0;
    for (std::int64_t j = 0; j < samples; ++j)
        for (std::int64_t k = 0; k < samples; ++k) {
            const Vec3 p = through + e1 * (float(k) * w - halfWidth) + e2 * (float(j) * w - halfWidth);
            plane.positions.push_back(p);
            inside += map.value(p).has_value();
        }
    if (inside == 0) return std::nullopt;
    plane.indices.reserve(std::size_t((samples - 1) * (samples - 1) * 6));
    for (std::int64_t j = 0; j + 1 < samples; ++j)
        for (std::int64_t k = 0; k + 1 < samples; ++k) {
            // e1, e2 and the normal are right-handed, so this winding faces along the normal. The
            // two triangles share the diagonal from m to m + s + 1 in the order that wireIndices
            // recognises as a quad.
            const auto m = std::uint32_t(j * samples + k), s = std::uint32_t(samples);
            plane.indices.insert(plane.indices.end(), {m, m + 1, m + s + 1, m, m + s + 1, m + s});
        }
    const float mean = map.meanValue(), sigma = map.sigma();
    // Called for points between the vertices too, as InterleavedMesh searches for the colour
    // boundaries. It holds references to locals, so it must not outlive this call.
    const SurfaceColouring colour = [&](Vec3 at) -> std::uint8_t {
        const std::optional<float> v = map.value(at);
        return v ? colourFor((*v - mean) / sigma) : 0;
    };
    // A thread count of 1 is what keeps colourFor on the calling thread.
    Slice out{InterleavedMesh(plane, colour, 1), {}};
    // The share is a whole-number division that rounds down, so 1 vertex inside out of 4096 reads
    // 0%.
    out.note = numbers::integer(samples) + "×" + numbers::integer(samples) + " plane, " + numbers::shortestFloat(2 * halfWidth) +
               " Å across, " + numbers::integer(inside * 100 / (samples * samples)) + "% inside the map (σ over the " +
               std::string(map.sigmaBasis()) + ")";
    return out;
}

std::vector<std::uint32_t> wireIndices(std::span<const std::uint32_t> indices, bool pairedQuads) {
    std::vector<std::uint32_t> lines;
    if (indices.size() < 3) return lines;
    std::unordered_set<std::uint64_t> written;
    const auto edge = [&](std::uint32_t a, std::uint32_t b) {
        // A triangle that repeats a vertex adds no line from that vertex to itself.
        if (a == b) return;
        if (b < a) std::swap(a, b);
        if (!written.insert(std::uint64_t(a) << 32 | b).second) return;
        lines.push_back(a);
        lines.push_back(b);
    };
    std::size_t c = 0;
    while (c + 3 <= indices.size()) {
        const std::uint32_t p = indices[c], q = indices[c + 1], r = indices[c + 2];
        if (pairedQuads && c + 6 <= indices.size() && indices[c + 3] == p && indices[c + 4] == r) {
            const std::uint32_t s = indices[c + 5];
            edge(p, q);
            edge(q, r);
            edge(r, s);
            edge(s, p);
            c += 6;
        } else {
            edge(p, q);
            edge(q, r);
            edge(r, p);
            c += 3;
        }
    }
    return lines;
}

} // namespace quib::MapIsosurface
