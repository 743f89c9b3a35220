/*
 * Checks how a triangle surface becomes one interleaved vertex array when a function of position
 * picks the colours. byX has a known border at x = 0.3, so vertex and triangle counts can be
 * worked out by hand: a triangle with two colours is cut where the colour changes, other triangles
 * pass whole. The later tests look at the exact index order of a cut and at how two such meshes
 * join into one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "QUIBRender/Geometry/InterleavedMesh.hpp"

using namespace quib;

namespace {

// Colour 1 left of x = 0.3, 2 right of it, 3 above y = 5.
std::uint8_t byX(Vec3 p) { return p.y > 5 ? 3 : p.x < 0.3f ? 1 : 2; }

SurfaceMesh surfaceOf(std::vector<Vec3> positions, std::vector<std::uint32_t> indices) {
    SurfaceMesh m;
    m.positions = std::move(positions);
    m.normals.assign(m.positions.size(), Vec3{0, 0, 1});
    m.indices = std::move(indices);
    return m;
}

} // namespace

TEST(InterleavedMesh, TrianglesKeepOrSplitByTheirCornersColours) {
    struct Case {
        const char* name;
        std::vector<Vec3> positions;
        std::vector<std::uint32_t> indices;
        std::int64_t vertices, triangles;
    };
    // A crossed edge gets two vertices, one per colour. A two-coloured triangle has two such
    // edges, so 3 + 2 × 2 = 7 vertices and three triangles: a tip and a halved quad.
    const std::vector<Case> cases{
        {"empty", {}, {}, 0, 0},
        {"two indices", {{0, 0, 0}, {0, 1, 0}}, {0, 1}, 2, 0},
        {"one colour", {{0, 0, 0}, {0.1f, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 3, 1},
        {"three colours", {{0, 0, 0}, {1, 0, 0}, {0, 9, 0}}, {0, 1, 2}, 3, 1},
        {"two colours", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 1, 2}, 7, 3},
        // The second triangle shares the crossed edge 0–2 and adds only its other crossing.
        {"two sharing an edge", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}}, {0, 1, 2, 0, 2, 3}, 10, 6},
        {"incomplete tail", {{0, 0, 0}, {0, 1, 0}, {0.1f, 0, 0}}, {0, 1, 2, 0}, 3, 1},
    };
    for (const Case& c : cases) {
        const InterleavedMesh m(surfaceOf(c.positions, c.indices), byX);
        EXPECT_EQ(m.vertexCount(), c.vertices) << c.name;
        EXPECT_EQ(m.triangleCount(), c.triangles) << c.name;
        EXPECT_FALSE(m.manifoldness.has_value());
    }
}

TEST(InterleavedMesh, SplitCornersAndCrossings) {
    // Colours (1, 1, 2): o is the third corner, then m = i, n = j.
    const InterleavedMesh m(surfaceOf({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 1, 2}), byX);
    // Vertices 3 and 4 lie on edge 2–0, 5 and 6 on edge 2–1. The tip (2, 3, 5) has colour 2, the
    // other two triangles colour 1, wound like the input.
    ASSERT_EQ(m.indices, (std::vector<std::uint32_t>{2, 3, 5, 4, 0, 1, 4, 1, 6}));
    // Each crossing pair sits where the colour changes, coloured like the corner it faces.
    for (std::uint32_t v = 3; v < 7; ++v) {
        // Both crossed edges run from x = 0 to x = 1, so the tolerance is 1/128 of their length.
        EXPECT_LE(std::fabs(m.vertices[v].x - 0.3f), 1.0f / 128.0f) << v;
        EXPECT_EQ(m.vertices[v].slot, v % 2 == 1 ? 2.0f : 1.0f) << v;
        EXPECT_EQ(m.vertices[v].pick, 0.0f);
    }
    EXPECT_EQ(m.vertices[0].slot, 1.0f);
    EXPECT_EQ(m.vertices[2].slot, 2.0f);
    // Missing normals come out as (0, 1, 0).
    SurfaceMesh bare = surfaceOf({{0, 0, 0}, {0.1f, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    bare.normals.clear();
    const InterleavedMesh b(bare, byX);
    for (const MeshVertex& v : b.vertices) EXPECT_TRUE(v.nx == 0 && v.ny == 1 && v.nz == 0);
}

TEST(InterleavedMesh, Appending) {
    const InterleavedMesh one(surfaceOf({{0, 0, 0}, {0.1f, 0, 0}, {0, 1, 0}}, {0, 1, 2}), byX);
    InterleavedMesh measured = one;
    measured.manifoldness = Manifoldness{1, 3, 0, 3};
    const InterleavedMesh empty;
    const InterleavedMesh a = empty.appending(measured);
    EXPECT_EQ(a.indices, measured.indices);
    EXPECT_EQ(a.manifoldness, measured.manifoldness);
    EXPECT_EQ(one.appending(empty).indices, one.indices);
    // The second mesh's indices move up by the first one's 3 vertices. The measured value passes
    // on as it is, without a recount.
    const InterleavedMesh both = measured.appending(one);
    EXPECT_EQ(both.vertexCount(), 6);
    EXPECT_EQ(both.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(both.manifoldness, measured.manifoldness);
}
