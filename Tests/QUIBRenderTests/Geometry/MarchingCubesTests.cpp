/*
 * Checks the mesh drawn around the negative part of a bricked distance field, and the operations
 * on the resulting surface. fieldOf fills bricks from a function of position, so results can be
 * held against an exact sphere or plane: distance, winding, normals, volume and topology. Further
 * tests require the same arrays whatever the brick order or thread count, and fix the order of the
 * indices within a quad. The last two use small hand-made meshes for normal smoothing and edge
 * counting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "QUIBRender/Geometry/MarchingCubes.hpp"

using namespace quib;

namespace {

using Field = std::function<float(Vec3)>;

// Bricks lo..hi inclusive filled from a function of the world position, inserted in the given order.
SparseSDF fieldOf(const Field& f, BrickIndex lo, BrickIndex hi, float voxel = 0.5f, Vec3 origin = {},
                  bool reversed = false) {
    // Bricks meet without overlap: one stores nodes 0 to 7, and the next one's node 0 follows a
    // voxel later. With voxel 0.5 a brick is 4 wide, so bricks -2 to 1 hold nodes from -8 to 7.5.
    SparseSDF field(voxel, origin);
    std::vector<BrickIndex> keys;
    for (std::int32_t z = lo.z; z <= hi.z; ++z)
        for (std::int32_t y = lo.y; y <= hi.y; ++y)
            for (std::int32_t x = lo.x; x <= hi.x; ++x) keys.push_back({x, y, z});
    // Changes the order of insertion, not the contents.
    if (reversed) std::reverse(keys.begin(), keys.end());
    for (BrickIndex k : keys) {
        SDFBrick b(k);
        const Vec3 base = field.worldOrigin(k);
        for (std::int32_t z = 0; z < 8; ++z)
            for (std::int32_t y = 0; y < 8; ++y)
                for (std::int32_t x = 0; x < 8; ++x)
                    b.at(x, y, z) = f(base + Vec3{voxel * float(x), voxel * float(y), voxel * float(z)});
        field.insert(b);
    }
    return field;
}

// Off the 0.5 lattice on all three axes, so the sphere does not cut the voxels symmetrically.
const Vec3 centre{0.3f, -0.2f, 0.1f};
float sphere(Vec3 p) { return norm(p - centre) - 3.0f; }

double signedVolume(const SurfaceMesh& m) {
    double v = 0;
    for (std::size_t c = 0; c + 2 < m.indices.size(); c += 3) {
        const Vec3 a = m.positions[m.indices[c]], b = m.positions[m.indices[c + 1]], d = m.positions[m.indices[c + 2]];
        v += double(dot(a, cross(b, d))) / 6.0;
    }
    return v;
}

} // namespace

TEST(MarchingCubes, SphereIsClosedOutwardAndOnTheSurface) {
    const SparseSDF field = fieldOf(sphere, {-2, -2, -2}, {1, 1, 1});
    const SurfaceMesh m = MarchingCubes::mesh(field, {});
    ASSERT_FALSE(m.isEmpty());
    ASSERT_EQ(m.normals.size(), m.positions.size());
    for (std::size_t v = 0; v < m.positions.size(); ++v) {
        // Within one voxel of the true surface.
        EXPECT_LT(std::fabs(sphere(m.positions[v])), 0.5f);
        EXPECT_GT(dot(m.normals[v], m.positions[v] - centre), 0.0f);
        EXPECT_NEAR(norm(m.normals[v]), 1.0f, 1e-5f);
    }
    // Every triangle of every axis turns counter-clockwise seen from outside.
    std::int64_t inward = 0;
    for (std::size_t c = 0; c < m.indices.size(); c += 3) {
        const Vec3 a = m.positions[m.indices[c]], b = m.positions[m.indices[c + 1]], d = m.positions[m.indices[c + 2]];
        inward += dot(cross(b - a, d - a), (a + b + d) / 3.0f - centre) <= 0;
    }
    EXPECT_EQ(inward, 0);
    // No welding: triangles must share vertices by index, across brick borders too, or open edges
    // would appear.
    const Manifoldness shape = m.manifoldness(false);
    EXPECT_TRUE(shape.isClosedManifold());
    EXPECT_EQ(shape.components, 1);
    // Euler's formula for a closed surface without handles: vertices - edges + faces = 2.
    EXPECT_EQ(std::int64_t(m.positions.size()) - shape.edges + m.triangleCount(), 2);
    // The sphere's volume is 113.1, and 6 % of it allows an error of 6.8 for the flat triangles.
    EXPECT_NEAR(signedVolume(m), 4.0 / 3.0 * std::numbers::pi * 27.0, 0.06 * 4.0 / 3.0 * std::numbers::pi * 27.0);
}

TEST(MarchingCubes, NormalsDoNotKinkAtBrickFaces) {
    // A plane tilted against every axis: its true normal is the same everywhere,
    // including vertices in each brick's last voxel layer.
    const Vec3 n = Vec3{1, 2, 3} / norm(Vec3{1, 2, 3});
    const SparseSDF field = fieldOf([&](Vec3 p) { return dot(p, n) - 0.37f; }, {-2, -2, -2}, {1, 1, 1});
    const SurfaceMesh m = MarchingCubes::mesh(field, {});
    ASSERT_FALSE(m.isEmpty());
    std::int64_t checked = 0;
    for (std::size_t v = 0; v < m.positions.size(); ++v) {
        // The nodes run from -8 to 7.5, centred on -0.25 with a half-width of 7.75. The limit of
        // 6.5 therefore leaves out the outer 1.25, or 2.5 voxels.
        const Vec3 p = m.positions[v];
        // Away from the field's outer faces, where the lattice fallback applies.
        if (std::max({std::fabs(p.x + 0.25f), std::fabs(p.y + 0.25f), std::fabs(p.z + 0.25f)}) > 6.5f) continue;
        EXPECT_GT(dot(m.normals[v], n), 0.99999f) << p.x << " " << p.y << " " << p.z;
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

TEST(MarchingCubes, SameArraysWhateverBrickOrderOrThreads) {
    const SparseSDF forward = fieldOf(sphere, {-2, -2, -2}, {1, 1, 1});
    const SparseSDF backward = fieldOf(sphere, {-2, -2, -2}, {1, 1, 1}, 0.5f, {}, true);
    const SurfaceMesh a = MarchingCubes::mesh(forward, {}, 1), b = MarchingCubes::mesh(backward, {}, 7);
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.normals, b.normals);
    EXPECT_EQ(a.indices, b.indices);
    // Only the level minus the carve distance matters.
    const SurfaceMesh c = MarchingCubes::mesh(forward, {MeshRequest::Reason::vectorExport, 0.75f, 0.25f}, 3);
    const SurfaceMesh d = MarchingCubes::mesh(forward, {MeshRequest::Reason::vectorExport, 0.5f, 0.0f}, 5);
    EXPECT_EQ(c.indices, d.indices);
    EXPECT_EQ(c.positions, d.positions);
}

TEST(MarchingCubes, LevelValuesCountAsOutsideAndEmptyFieldsGiveNothing) {
    EXPECT_TRUE(MarchingCubes::mesh(SparseSDF(0.5f, {}), {}).positions.empty());
    // Every node at exactly the level: all outside, no crossing.
    const SparseSDF flat = fieldOf([](Vec3) { return 0.0f; }, {0, 0, 0}, {1, 1, 1});
    EXPECT_TRUE(MarchingCubes::mesh(flat, {}).positions.empty());
    // All inside: the field's outer faces, read as outside, close it off.
    const SparseSDF solid = fieldOf([](Vec3) { return -1.0f; }, {0, 0, 0}, {1, 1, 1});
    const SurfaceMesh m = MarchingCubes::mesh(solid, {});
    EXPECT_FALSE(m.positions.empty());
}

TEST(MarchingCubes, LowerInsidePairsShareTheirDiagonal) {
    const SurfaceMesh m = MarchingCubes::mesh(fieldOf(sphere, {-2, -2, -2}, {1, 1, 1}), {});
    ASSERT_EQ(m.indices.size() % 6, 0u);
    std::int64_t shared = 0;
    // Six indices make a quad of two triangles with a common first corner. The sum counts quads of
    // the form (p, q, r), (p, r, s), the form whose diagonal MapIsosurface's paired wireIndices
    // leaves out.
    for (std::size_t c = 0; c < m.indices.size(); c += 6) {
        EXPECT_EQ(m.indices[c], m.indices[c + 3]);
        shared += m.indices[c + 4] == m.indices[c + 2];
    }
    // Inside a sphere every crossed edge has one end inside: which end is lower
    // depends on the side, so both kinds of pair occur.
    EXPECT_GT(shared, 0);
    EXPECT_LT(shared, std::int64_t(m.indices.size() / 6));
}

TEST(SurfaceMesh, SmoothingAveragesNeighboursAndKeepsLoneVertices) {
    SurfaceMesh m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
    m.normals = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 2}};
    m.indices = {0, 1, 2, 0};
    EXPECT_EQ(m.smoothingNormals(0).normals, m.normals);
    // One pass gives a corner the normalised mean of its own and its neighbours' normals, here (1,
    // 1, 1) / √3. Zero passes keep even the length 2 of vertex 3; one pass brings it to length 1.
    const SurfaceMesh once = m.smoothingNormals(1);
    const float third = 1.0f / std::sqrt(3.0f);
    for (std::size_t v = 0; v < 3; ++v) {
        EXPECT_NEAR(once.normals[v].x, third, 1e-6f);
        EXPECT_NEAR(once.normals[v].z, third, 1e-6f);
    }
    EXPECT_EQ(once.normals[3], (Vec3{0, 0, 1}));
    EXPECT_EQ(once.positions, m.positions);
    EXPECT_EQ(once.indices, m.indices);
    // Normals not one per position: unchanged.
    SurfaceMesh short_ = m;
    short_.normals.pop_back();
    EXPECT_EQ(short_.smoothingNormals(2).normals, short_.normals);
    // 12 bytes per position, 12 per normal and 4 per index. The leftover fourth index counts here,
    // but makes no triangle.
    EXPECT_EQ(m.byteSize(), 12 * 4 + 12 * 4 + 4 * 4);
    EXPECT_EQ(m.triangleCount(), 1);
}

TEST(SurfaceMesh, Manifoldness) {
    struct Case {
        const char* name;
        std::vector<Vec3> positions;
        std::vector<std::uint32_t> indices;
        bool welding;
        // In order: connected parts, edges used by one triangle, edges used by more than two, and
        // edges in total. Vertices that no triangle uses form no part.
        Manifoldness expected;
    };
    const std::vector<Vec3> tet{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Two triangles of a unit square, with the ends of their common diagonal stored twice, as 1
    // and 3 and as 2 and 4. Welding joins them by position: 2 parts become 1, 6 open edges become
    // 4, and 6 edges become 5.
    const std::vector<Vec3> split{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // Edge 0–1 belongs to three triangles, so 9 sides make 7 edges: 6 used once and 1 used three
    // times.
    const std::vector<Vec3> fan{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}};
    // The degenerate (0, 0, 1) runs along edge 0–1 twice, so that edge is not open, and its side
    // from 0 to 0 is no edge.
    const std::vector<Case> cases{
        {"tetrahedron", tet, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}, false, {1, 0, 0, 6}},
        {"one triangle", tet, {0, 1, 2}, false, {1, 3, 0, 3}},
        {"duplicated vertices", split, {0, 1, 2, 3, 5, 4}, false, {2, 6, 0, 6}},
        {"duplicated vertices welded", split, {0, 1, 2, 3, 5, 4}, true, {1, 4, 0, 5}},
        {"three on one edge", fan, {0, 1, 2, 0, 1, 3, 1, 0, 4}, false, {1, 6, 1, 7}},
        {"degenerate", tet, {0, 0, 1}, false, {1, 0, 0, 1}},
        {"too few indices", tet, {0, 1}, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SurfaceMesh m;
        m.positions = c.positions;
        m.indices = c.indices;
        EXPECT_EQ(m.manifoldness(c.welding), c.expected) << c.name;
    }
    EXPECT_FALSE((Manifoldness{1, 3, 1, 5}).isClosedManifold());
    // Two separate parts still count as closed, since no edge is open or overused.
    EXPECT_TRUE((Manifoldness{2, 0, 0, 12}).isClosedManifold());
}
