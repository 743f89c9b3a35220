/*
 * Samples a density map into sparse bricks, turns the level surface into a triangle mesh, cuts
 * flat coloured slices, and reduces triangles to line pairs. mesh calls field, which first finds
 * the box of the stored samples and then fills bricks with signed differences from the level;
 * marching cubes follows their zero crossing. slice reads the map directly on a plane grid and
 * needs no bricks. Both report failure as an empty optional, while wireIndices works on plain
 * triangle indices.
 */
#include "QUIBRender/MapIsosurface.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>

#include "QUIBCore/Numbers.hpp"
#include "QUIBRender/MarchingCubes.hpp"
#include "QUIBRender/SurfaceBuilder.hpp"

namespace quib::MapIsosurface {

namespace {

constexpr double degrees = 3.14159265358979323846 / 180.0;

// The Cartesian box that holds the map's stored samples.
std::optional<std::pair<Vec3, Vec3>> storedBox(const VolumeMap& map) {
    const auto& lengths = map.cellLengths();
    const auto& angles = map.cellAngles();
    const auto& grid = map.gridSampling();
    if (grid.x < 1 || grid.y < 1 || grid.z < 1) return std::nullopt;
    const double ca = std::cos(angles.alpha * degrees), cb = std::cos(angles.beta * degrees);
    const double cg = std::cos(angles.gamma * degrees), sg = std::sin(angles.gamma * degrees);
    // A gamma near 0° or 180° flattens the cell and would divide by almost zero below; the negated
    // test also refuses NaN.
    if (!(std::fabs(sg) > 1e-9)) return std::nullopt;
    const double cx = lengths.c * cb, cy = lengths.c * (ca - cb * cg) / sg;
    // What is left of c² after its x and y parts is the height squared; angles that cannot form a
    // cell leave nothing above 0.
    const double czz = double(lengths.c) * lengths.c - cx * cx - cy * cy;
    if (!(czz > 0)) return std::nullopt;
    const double cz = std::sqrt(czz);
    const std::array<std::int64_t, 3> counts = {map.columns(), map.rows(), map.sections()};
    const std::array<std::int64_t, 3> starts = {map.origin().col, map.origin().row, map.origin().sect};
    const std::array<std::int64_t, 3> order = {map.axisOrder().col, map.axisOrder().row, map.axisOrder().sect};
    const std::array<std::int64_t, 3> intervals = {grid.x, grid.y, grid.z};
    std::array<std::array<double, 2>, 3> fractional{};
    for (int f = 0; f < 3; ++f) {
        // Columns, rows and sections are matched to the cell axes by numbers 1 to 3. A start of
        // -10 with 50 samples on 100 intervals spans -0.10 to 0.39, as the last sample is start +
        // count - 1.
        const std::int64_t axis = order[std::size_t(f)] - 1;
        if (axis < 0 || axis > 2) return std::nullopt;
        const double n = double(intervals[std::size_t(axis)]);
        fractional[std::size_t(axis)] = {double(starts[std::size_t(f)]) / n,
                                         double(starts[std::size_t(f)] + counts[std::size_t(f)] - 1) / n};
    }
    constexpr double big = std::numeric_limits<double>::max();
    std::array<double, 3> lo{big, big, big}, hi{-big, -big, -big};
    // The bits of corner pick one end per axis. A skewed cell turns the block into a
    // parallelepiped, so all eight corners are needed for the box.
    for (int corner = 0; corner < 8; ++corner) {
        const double u = fractional[0][corner & 1], v = fractional[1][(corner >> 1) & 1],
                     w = fractional[2][(corner >> 2) & 1];
        const std::array<double, 3> p = {lengths.a * u + lengths.b * cg * v + cx * w, lengths.b * sg * v + cy * w,
                                         cz * w};
        for (int k = 0; k < 3; ++k) {
            lo[std::size_t(k)] = std::min(lo[std::size_t(k)], p[std::size_t(k)]);
            hi[std::size_t(k)] = std::max(hi[std::size_t(k)], p[std::size_t(k)]);
        }
    }
    return std::make_pair(Vec3{float(lo[0]), float(lo[1]), float(lo[2])}, Vec3{float(hi[0]), float(hi[1]), float(hi[2])});
}

} // namespace

std::string Contour::describe() const {
    return std::string(sigmaLevel >= 0 ? "+" : "") + numbers::shortest(sigmaLevel) + "σ = " +
           numbers::fixed(absolute, 3) + " absolute (σ over the " + sigmaBasis + "), " + std::to_string(brickCount) +
           " bricks, " + std::to_string(sampledVoxels) + " voxels";
}

std::optional<Field> field(const VolumeMap& map, float sigmaLevel, float voxelSize) {
    if (!(map.sigma() > 0) || !(voxelSize > 0)) return std::nullopt;
    const auto box = storedBox(map);
    if (!box) return std::nullopt;
    const float level = map.absolute(sigmaLevel);
    const bool above = sigmaLevel >= 0;
    // Positive, so a sample outside the map reads as outside the surface for either sign of level.
    const float outside = 8 * voxelSize;
    const Vec3 origin = box->first;
    SparseSDF sdf(voxelSize, origin);
    const float brickSpan = 8 * voxelSize;
    // A box 30 Å wide at 0.5 Å voxels has 4 Å bricks: floor(7.5) + 1 = 8. Adding 1 also covers a
    // far face that lies exactly on a brick border.
    const std::array<std::int32_t, 3> bricks = {
        std::int32_t(std::floor((box->second.x - origin.x) / brickSpan)) + 1,
        std::int32_t(std::floor((box->second.y - origin.y) / brickSpan)) + 1,
        std::int32_t(std::floor((box->second.z - origin.z) / brickSpan)) + 1};
    std::int64_t voxels = 0;
    for (std::int32_t bz = 0; bz < bricks[2]; ++bz)
        for (std::int32_t by = 0; by < bricks[1]; ++by)
            for (std::int32_t bx = 0; bx < bricks[0]; ++bx) {
                SDFBrick brick(BrickIndex{bx, by, bz});
                const Vec3 base = sdf.worldOrigin(brick.index);
                std::int64_t inside = 0;
                for (std::int32_t z = 0; z < 8; ++z)
                    for (std::int32_t y = 0; y < 8; ++y)
                        for (std::int32_t x = 0; x < 8; ++x) {
                            const Vec3 p{base.x + voxelSize * float(x), base.y + voxelSize * float(y),
                                         base.z + voxelSize * float(z)};
                            const auto density = map.value(p);
                            float sample = outside;
                            if (density) {
                                // With a level of 0.4, a density of 0.5 gives -0.1, inside; for a
                                // negative sigmaLevel whose level is -0.6, a density of -0.8 gives
                                // -0.2, inside too.
                                sample = above ? level - *density : *density - level;
                                ++inside;
                            }
                            brick.at(x, y, z) = sample;
                        }
                // A brick with no sample in the map is left out, which keeps the field sparse; the
                // voxel count takes only samples the map answered.
                if (inside == 0) continue;
                brick.dirty = false;
                voxels += inside;
                sdf.insert(std::move(brick));
            }
    if (sdf.brickCount() == 0) return std::nullopt;
    // The brick count must be read before sdf is moved into the result.
    Contour contour{sigmaLevel, level, std::string(map.sigmaBasis()), sdf.brickCount(), voxels};
    return Field{std::move(sdf), std::move(contour)};
}

std::optional<Mesh> mesh(const VolumeMap& map, float sigmaLevel, float voxelSize, std::span<const Vec3> near,
                         float carve) {
    auto sampled = field(map, sigmaLevel, voxelSize);
    if (!sampled) return std::nullopt;
    const SurfaceMesh surface = MarchingCubes::mesh(sampled->field, MeshRequest{});
    // One slot everywhere means no triangle is cut at a colour border.
    InterleavedMesh interleaved(surface, [](Vec3) -> std::uint8_t { return 0; });
    if (carve > 0 && !near.empty()) interleaved = SurfaceBuilder::carve(interleaved, near, carve);
    return Mesh{std::move(interleaved), std::move(sampled->contour)};
}

std::optional<Slice> slice(const VolumeMap& map, Vec3 through, Vec3 normal, float halfWidth, int samples,
                           const std::function<std::uint8_t(float)>& colourFor) {
    if (samples <= 1 || !(halfWidth > 0) || !(map.sigma() > 0)) return std::nullopt;
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    if (!(length > 0)) return std::nullopt;
    const Vec3 n{normal.x / length, normal.y / length, normal.z / length};
    // Two unit directions in the plane: the axis least along the normal, crossed twice.
    const Vec3 seed = std::fabs(n.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    auto cross = [](Vec3 a, Vec3 c) { return Vec3{a.y * c.z - a.z * c.y, a.z * c.x - a.x * c.z, a.x * c.y - a.y * c.x}; };
    // The seed keeps clear of the normal, so vl stays above 0.43: its square is 1 - n.x² > 0.19
    // with the x axis, and at least 0.81 with y.
    Vec3 v = cross(n, seed);
    const float vl = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    v = {v.x / vl, v.y / vl, v.z / vl};
    // u × v gives n back, so the triangles below wind counter-clockwise seen from the side the
    // normal points to.
    const Vec3 u = cross(v, n);
    Slice out;
    std::int64_t inside = 0;
    out.mesh.vertices.reserve(std::size_t(samples) * std::size_t(samples));
    for (int j = 0; j < samples; ++j)
        for (int i = 0; i < samples; ++i) {
            // The ends are included: 5 samples over a half width of 10 fall at -10, -5, 0, 5 and
            // 10.
            const float s = -halfWidth + 2 * halfWidth * float(i) / float(samples - 1);
            const float t = -halfWidth + 2 * halfWidth * float(j) / float(samples - 1);
            const Vec3 p{through.x + u.x * s + v.x * t, through.y + u.y * s + v.y * t, through.z + u.z * s + v.z * t};
            std::uint8_t slot = 0;
            if (const auto density = map.value(p)) {
                ++inside;
                slot = colourFor(map.sigmaValue(*density));
            }
            out.mesh.vertices.push_back({p.x, p.y, p.z, float(slot), n.x, n.y, n.z, 0});
        }
    if (inside == 0) return std::nullopt;
    for (int j = 0; j + 1 < samples; ++j)
        for (int i = 0; i + 1 < samples; ++i) {
            // With 4 samples per side, cell i = 2, j = 1 has a = 6, b = 7, c = 11, d = 10. Both
            // triangles start at a and share a–c, the pattern wireIndices takes for a quad.
            const std::uint32_t a = std::uint32_t(j * samples + i), b = a + 1, c = a + std::uint32_t(samples) + 1,
                                d = a + std::uint32_t(samples);
            out.mesh.indices.insert(out.mesh.indices.end(), {a, b, c, a, c, d});
        }
    const std::int64_t total = std::int64_t(samples) * samples;
    char width[32];
    std::snprintf(width, sizeof width, "%s", numbers::shortest(2 * halfWidth).c_str());
    std::string across = width;
    if (across.find('.') == std::string::npos) across += ".0";
    // The percentage is rounded down: 3570 of 4096 gives 87.
    out.note = std::to_string(samples) + "×" + std::to_string(samples) + " plane, " + across + " Å across, " +
               std::to_string(inside * 100 / total) + "% inside the map (σ over the " + std::string(map.sigmaBasis()) +
               ")";
    return out;
}

std::vector<std::uint32_t> wireIndices(std::span<const std::uint32_t> triangles, bool pairedQuads) {
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    std::vector<std::uint32_t> lines;
    auto edge = [&](std::uint32_t a, std::uint32_t b) {
        if (a == b) return;
        // Keyed by the sorted pair, so a shared edge met backwards is dropped; the line keeps the
        // direction met first.
        if (seen.insert({std::min(a, b), std::max(a, b)}).second) {
            lines.push_back(a);
            lines.push_back(b);
        }
    };
    const std::size_t count = triangles.size() / 3;
    for (std::size_t t = 0; t < count; ++t) {
        const std::uint32_t p = triangles[3 * t], q = triangles[3 * t + 1], r = triangles[3 * t + 2];
        // (0, 1, 2) followed by (0, 2, 3) gives 0-1, 1-2, 2-3, 3-0, and the extra ++t skips the
        // second triangle.
        if (pairedQuads && t + 1 < count && triangles[3 * t + 3] == p && triangles[3 * t + 4] == r) {
            const std::uint32_t s = triangles[3 * t + 5];
            edge(p, q);
            edge(q, r);
            edge(r, s);
            edge(s, p);
            ++t;
            continue;
        }
        edge(p, q);
        edge(q, r);
        edge(r, p);
    }
    return lines;
}

} // namespace quib::MapIsosurface
