/*
 * Turns a sparse field into a triangle mesh by placing one vertex in each cell the level passes
 * through and joining neighbouring vertices into quads. The work is cut into units, one voxel
 * slice of one layer of bricks each, and runs in two parallel passes with a serial step between
 * them. The first pass finds vertices and records their unit-local numbers in the bricks. The
 * serial step sums the counts into unit offsets, and the second pass reads both to write indices.
 * Joining the units in order then gives arrays that match those offsets.
 */
#include "QUIBRender/Geometry/MarchingCubes.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "QUIBRender/Geometry/SurfaceWorkers.hpp"

namespace quib {

namespace {

// A brick with its 26 neighbours, so every node within a brick's width of it
// is a pointer read, not a hash lookup.
struct BrickInfo {
    BrickIndex key;
    // Null where there is no brick. The order is that of slot(), so entry 13 is the brick itself.
    std::array<const SDFBrick*, 27> around{};
    // Same order as around, but holding positions in Mesher::info, with -1 for no brick.
    std::array<std::int32_t, 27> aroundInfo{};
    std::int32_t layer = 0;
    // The vertex of each cell, numbered within its (layer, z slice) unit; -1
    // for none. One array per slice, made only where the slice has a vertex,
    // and each written by its own unit alone.
    std::array<std::vector<std::int32_t>, 8> vertexOf;
};

// Shifting by 3 floors negatives too, so -8..-1, 0..7 and 8..15 become 0, 1 and 2 on each axis.
// For example (8, 0, -1) gives 2 + 3 + 0 = 5. Coordinates outside -8..15 would index past the 27
// entries.
constexpr int slot(std::int32_t i, std::int32_t j, std::int32_t k) {
    return ((i >> 3) + 1) + 3 * ((j >> 3) + 1) + 9 * ((k >> 3) + 1);
}

// Node (i, j, k) in the brick's local coordinates, -8 to 15 on each axis.
std::optional<float> nodeNear(const BrickInfo& b, std::int32_t i, std::int32_t j, std::int32_t k) {
    const SDFBrick* brick = b.around[std::size_t(slot(i, j, k))];
    if (!brick) return std::nullopt;
    // The mask wraps into the neighbour's own range: -1 becomes 7 and 8 becomes 0.
    return brick->at(i & 7, j & 7, k & 7);
}

// One voxel slice of one layer, the piece of work a single task handles. Vertex numbers in a
// brick's vertexOf count from the start of this unit's positions.
struct Unit {
    std::int32_t layer = 0, z = 0;
    std::vector<std::int32_t> rowsBegin; // indices into the layer's bricks, one row of equal y each
    std::vector<Vec3> positions, normals;
    std::vector<std::uint32_t> indices;
};

struct Mesher {
    // Held by reference, so the field must outlive the mesher.
    const SparseSDF& field;
    float t;
    float s;
    Vec3 o;
    std::vector<BrickInfo> info;           // sorted by z, y, x
    std::vector<std::int32_t> layerBegin;  // into info, one per distinct brick z, plus the end
    std::vector<std::uint32_t> unitOffset; // first vertex of each unit
    std::unordered_map<BrickIndex, std::int32_t, BrickIndexHash> infoOf;

    explicit Mesher(const SparseSDF& f, float level) : field(f), t(level), s(f.voxelSize()), o(f.origin()) {
        const auto keys = field.sortedIndices();
        info.resize(keys.size());
        infoOf.reserve(keys.size());
        for (std::size_t n = 0; n < keys.size(); ++n) {
            info[n].key = keys[n];
            infoOf.emplace(keys[n], std::int32_t(n));
            // Needs keys sorted by z first. Keys with z of 0, 0, 3 give layerBegin 0, 2 and, with
            // the end added below, 3; the bricks get layers 0, 0, 1.
            if (n == 0 || keys[n].z != keys[n - 1].z) layerBegin.push_back(std::int32_t(n));
            info[n].layer = std::int32_t(layerBegin.size() - 1);
        }
        layerBegin.push_back(std::int32_t(keys.size()));
        // Runs only once infoOf is complete: the tasks just read the map, and each writes to its
        // own brick alone.
        runTasks(info.size(), 0, [&](std::size_t n) {
            BrickInfo& b = info[n];
            for (int dz = -1; dz <= 1; ++dz)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const std::size_t at = std::size_t((dx + 1) + 3 * (dy + 1) + 9 * (dz + 1));
                        // Widened to 64 bits so that a key at the edge of the 32-bit range can
                        // step past it without overflow.
                        const std::int64_t x = std::int64_t(b.key.x) + dx, y = std::int64_t(b.key.y) + dy,
                                           z = std::int64_t(b.key.z) + dz;
                        // Set before either early exit, since the initial 0 would name a real
                        // brick.
                        b.aroundInfo[at] = -1;
                        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX || z < INT32_MIN ||
                            z > INT32_MAX)
                            continue;
                        const auto it = infoOf.find({std::int32_t(x), std::int32_t(y), std::int32_t(z)});
                        if (it == infoOf.end()) continue;
                        b.aroundInfo[at] = it->second;
                        b.around[at] = field.find(it->first);
                    }
        });
    }

    // The field across brick faces at a world point, as SparseSDF::sampleAcrossBricks.
    std::optional<float> across(const BrickInfo& b, Vec3 p) const {
        const Vec3 l = (p - o) / s;
        std::int64_t g[3];
        float f[3];
        for (std::size_t a = 0; a < 3; ++a) {
            // Floor, not truncation, keeps the weight in the cell for negative coordinates: -0.25
            // gives base node -1 and weight 0.75.
            const float fl = std::floor(l[a]);
            g[a] = std::int64_t(fl);
            f[a] = l[a] - fl;
        }
        const std::int64_t bx = 8 * std::int64_t(b.key.x), by = 8 * std::int64_t(b.key.y),
                           bz = 8 * std::int64_t(b.key.z);
        float c[8];
        for (int k = 0; k < 8; ++k) {
            // The bits of k pick the corner, x lowest: k = 5 is one step up in x and z. This is
            // not the order of MarchingCubes::cornerOffsets.
            const std::int64_t i = g[0] + (k & 1) - bx, j = g[1] + ((k >> 1) & 1) - by, m = g[2] + ((k >> 2) & 1) - bz;
            std::optional<float> v;
            // The neighbour table covers only -8..15 on each axis; a node beyond that is looked up
            // in the field by its global coordinates.
            if (i >= -8 && i < 16 && j >= -8 && j < 16 && m >= -8 && m < 16)
                v = nodeNear(b, std::int32_t(i), std::int32_t(j), std::int32_t(m));
            else
                v = field.node(g[0] + (k & 1), g[1] + ((k >> 1) & 1), g[2] + ((k >> 2) & 1));
            // One absent node voids the whole sample, which sends normalAt to its fallback.
            if (!v) return std::nullopt;
            c[k] = *v;
        }
        const auto lerp = [](float a, float e, float w) { return a + (e - a) * w; };
        const float c00 = lerp(c[0], c[1], f[0]), c10 = lerp(c[2], c[3], f[0]);
        const float c01 = lerp(c[4], c[5], f[0]), c11 = lerp(c[6], c[7], f[0]);
        return lerp(lerp(c00, c10, f[1]), lerp(c01, c11, f[1]), f[2]);
    }

    // The field's normalised gradient at p, taken from samples half a voxel to either side. Inside
    // is below the level, so it points outward. If a sample is absent or the gradient is nearly
    // zero, it falls back to differences between nodes around the cell's low corner (i, j, k).
    Vec3 normalAt(const BrickInfo& b, Vec3 p, std::int32_t i, std::int32_t j, std::int32_t k) const {
        const float h = s / 2;
        const auto xp = across(b, p + Vec3{h, 0, 0}), xm = across(b, p - Vec3{h, 0, 0});
        const auto yp = across(b, p + Vec3{0, h, 0}), ym = across(b, p - Vec3{0, h, 0});
        const auto zp = across(b, p + Vec3{0, 0, h}), zm = across(b, p - Vec3{0, 0, h});
        if (xp && xm && yp && ym && zp && zm) {
            const Vec3 g{*xp - *xm, *yp - *ym, *zp - *zm};
            const float len = norm(g);
            if (len > 1e-6f) return g / len;
        }
        Vec3 g;
        const auto centre = nodeNear(b, i, j, k);
        for (std::size_t a = 0; a < 3; ++a) {
            const std::int32_t di = a == 0, dj = a == 1, dk = a == 2;
            const auto up = nodeNear(b, i + di, j + dj, k + dk), down = nodeNear(b, i - di, j - dj, k - dk);
            g[a] = up && down ? *up - *down : up && centre ? *up - *centre : centre && down ? *centre - *down : 0.0f;
        }
        const float len = norm(g);
        // A flat or unusable gradient still yields a unit vector.
        return len > 1e-6f ? g / len : Vec3{0, 0, 1};
    }

    // An absent node reads as just outside the level, so a cell at the edge of the stored bricks
    // still gets a vertex. Against an inside value of t - 1 the crossing falls halfway along the
    // edge.
    float value(const BrickInfo& b, std::int32_t i, std::int32_t j, std::int32_t k) const {
        const auto v = nodeNear(b, i, j, k);
        return v ? *v : t + 1;
    }

    // Visits the unit's cells in mesh order: rows of equal brick y, each
    // voxel row across all of the row's bricks.
    template <typename Visit>
    void forCells(const Unit& u, Visit visit) {
        // The extra last entry of layerBegin makes this valid for the top layer as well.
        const std::int32_t end = layerBegin[std::size_t(u.layer) + 1];
        for (std::size_t r = 0; r < u.rowsBegin.size(); ++r) {
            const std::int32_t rowEnd = r + 1 < u.rowsBegin.size() ? u.rowsBegin[r + 1] : end;
            // The voxel row is the outer loop, so two bricks side by side are visited as 16 cells
            // of row 0, then 16 of row 1. Visiting brick by brick would break the y-then-x order
            // of the vertices.
            for (std::int32_t j = 0; j < 8; ++j)
                for (std::int32_t n = u.rowsBegin[r]; n < rowEnd; ++n)
                    for (std::int32_t i = 0; i < 8; ++i) visit(info[std::size_t(n)], i, j, u.z);
        }
    }

    void vertices(Unit& u) {
        forCells(u, [&](BrickInfo& b, std::int32_t i, std::int32_t j, std::int32_t k) {
            float c[8];
            int inside = 0;
            for (int n = 0; n < 8; ++n) {
                const auto& off = MarchingCubes::cornerOffsets[std::size_t(n)];
                c[n] = value(b, i + off[0], j + off[1], k + off[2]);
                inside += c[n] < t;
            }
            // All corners on one side means no edge is crossed. Past this point at least one is,
            // so the division by crossings is sound.
            if (inside == 0 || inside == 8) return;
            Vec3 sum;
            int crossings = 0;
            for (const auto& e : MarchingCubes::edges) {
                const float va = c[e[0]], vb = c[e[1]];
                // The ends lie on different sides here, so vb - va cannot be zero. With t = 0, va
                // = -1 and vb = 3, f is 0.25.
                if ((va < t) == (vb < t)) continue;
                const float f = (t - va) / (vb - va);
                const auto& a = MarchingCubes::cornerOffsets[std::size_t(e[0])];
                const auto& bb = MarchingCubes::cornerOffsets[std::size_t(e[1])];
                sum = sum + Vec3{float(a[0]) + f * float(bb[0] - a[0]), float(a[1]) + f * float(bb[1] - a[1]),
                                 float(a[2]) + f * float(bb[2] - a[2])};
                ++crossings;
            }
            const Vec3 mean = sum / float(crossings);
            // The cell's low corner in global lattice steps. The product is taken in 64 bits
            // because eight times a brick key may not fit in 32.
            const Vec3 cell{float(8 * std::int64_t(b.key.x) + i), float(8 * std::int64_t(b.key.y) + j),
                            float(8 * std::int64_t(b.key.z) + k)};
            const Vec3 p = o + s * (cell + mean);
            auto& slice = b.vertexOf[std::size_t(k)];
            if (slice.empty()) slice.assign(64, -1);
            // Taken before the push below, so the current size is the index this vertex is about
            // to get.
            slice[std::size_t(i + 8 * j)] = std::int32_t(u.positions.size());
            u.positions.push_back(p);
            u.normals.push_back(normalAt(b, p, i, j, k));
        });
    }

    // The global vertex of the cell at local (i, j, k) of b, which may lie one brick up on any axis.
    std::optional<std::uint32_t> vertexAt(const BrickInfo& b, std::int32_t i, std::int32_t j, std::int32_t k) const {
        // A coordinate of 8 selects the brick above. With k = 8 the owner is in the next layer and
        // its slice 0 is read.
        const std::int32_t n = b.aroundInfo[std::size_t(slot(i, j, k))];
        if (n < 0) return std::nullopt;
        const BrickInfo& owner = info[std::size_t(n)];
        const auto& slice = owner.vertexOf[std::size_t(k & 7)];
        if (slice.empty()) return std::nullopt;
        const std::int32_t local = slice[std::size_t((i & 7) + 8 * (j & 7))];
        if (local < 0) return std::nullopt;
        // The index must match the order of units in mesh(), eight slices per layer. Valid only
        // after every unit's vertices are placed and unitOffset is filled.
        return unitOffset[std::size_t(owner.layer) * 8 + std::size_t(k & 7)] + std::uint32_t(local);
    }

    // Each cell handles the three lattice edges that end at its upper corner (i+1, j+1, k+1).
    // Every edge has just one such cell, so no quad is written twice, and the other three cells
    // around it lie at the same or higher coordinates.
    void faces(Unit& u) {
        // Cells around each axis's edge; the y row is turned so that all three wind alike.
        static constexpr std::int32_t around[3][3][3] = {
            {{0, 1, 0}, {0, 1, 1}, {0, 0, 1}},
            {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}},
            {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
        };
        forCells(u, [&](const BrickInfo& b, std::int32_t i, std::int32_t j, std::int32_t k) {
            const auto self = vertexAt(b, i, j, k);
            if (!self) return;
            for (int axis = 0; axis < 3; ++axis) {
                const std::int32_t fi = i + 1, fj = j + 1, fk = k + 1;
                const auto upper = nodeNear(b, fi, fj, fk);
                const auto lower = nodeNear(b, fi - (axis == 0), fj - (axis == 1), fk - (axis == 2));
                // Both ends must be stored nodes, unlike in vertices(), where value() stands in
                // for an absent one.
                if (!upper || !lower || ((*lower < t) == (*upper < t))) continue;
                std::uint32_t cell[3];
                bool all = true;
                for (int c = 0; c < 3 && all; ++c) {
                    const auto* d = around[axis][c];
                    const auto v = vertexAt(b, i + d[0], j + d[1], k + d[2]);
                    all = v.has_value();
                    if (all) cell[c] = *v;
                }
                // A quad needs all four cells; if one belongs to an absent brick, the edge gives
                // no triangles.
                if (!all) continue;
                const std::uint32_t P = cell[0], Q = cell[1], R = cell[2];
                // When the lower end is inside, outside lies along the positive axis, and self, P,
                // Q turns counter-clockwise seen from there. Otherwise P, Q and R are taken in
                // reverse.
                if (*lower < t)
                    u.indices.insert(u.indices.end(), {*self, P, Q, *self, Q, R});
                else
                    u.indices.insert(u.indices.end(), {*self, Q, P, *self, R, Q});
            }
        });
    }
};

} // namespace

SurfaceMesh MarchingCubes::mesh(const SparseSDF& field, const MeshRequest& request, std::size_t threads) {
    SurfaceMesh out;
    if (field.brickCount() == 0) return out;
    // A positive carveDistance lowers the level, so fewer nodes count as inside and the surface
    // moves inward.
    Mesher m(field, request.isoLevel - request.carveDistance);
    const std::size_t layers = m.layerBegin.size() - 1;
    std::vector<Unit> units(layers * 8);
    for (std::size_t l = 0; l < layers; ++l) {
        std::vector<std::int32_t> rows;
        // A row starts where y changes. If a layer's bricks from index 4 have y of 0, 0, 2, rows
        // is 4, 6.
        for (std::int32_t n = m.layerBegin[l]; n < m.layerBegin[l + 1]; ++n)
            if (n == m.layerBegin[l] || m.info[std::size_t(n)].key.y != m.info[std::size_t(n) - 1].key.y)
                rows.push_back(n);
        for (std::int32_t z = 0; z < 8; ++z) {
            Unit& u = units[l * 8 + std::size_t(z)];
            u.layer = std::int32_t(l);
            u.z = z;
            u.rowsBegin = rows;
        }
    }
    // Each unit's vertices are one contiguous run of the sorted cells, so
    // numbering them within the unit and offsetting afterwards gives the
    // same numbers as one pass in order.
    runTasks(units.size(), threads, [&](std::size_t n) { m.vertices(units[n]); });
    m.unitOffset.resize(units.size());
    std::uint64_t total = 0;
    for (std::size_t n = 0; n < units.size(); ++n) {
        // A running sum: units with 3, 0 and 5 vertices start at 0, 3 and 3. The sum is 64-bit, so
        // the size test below sees the true total even if an offset stored here has wrapped.
        m.unitOffset[n] = std::uint32_t(total);
        total += units[n].positions.size();
    }
    if (total > UINT32_MAX) return out; // a mesh this large cannot be numbered in 32 bits
    // Must follow the whole vertex pass and the offsets, because a unit's faces read vertices of
    // neighbouring bricks and of the slice above.
    runTasks(units.size(), threads, [&](std::size_t n) { m.faces(units[n]); });
    std::size_t indexCount = 0;
    for (const Unit& u : units) indexCount += u.indices.size();
    out.positions.reserve(total);
    out.normals.reserve(total);
    out.indices.reserve(indexCount);
    // Appending in unit order is what makes the global numbers in the indices point at the right
    // positions.
    for (Unit& u : units) {
        out.positions.insert(out.positions.end(), u.positions.begin(), u.positions.end());
        out.normals.insert(out.normals.end(), u.normals.begin(), u.normals.end());
        out.indices.insert(out.indices.end(), u.indices.begin(), u.indices.end());
        // Drops the unit's arrays once copied, so the mesh is not held twice until the end.
        u = Unit{};
    }
    return out;
}

} // namespace quib
