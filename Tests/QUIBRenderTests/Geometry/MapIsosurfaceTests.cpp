/*
 * Checks contouring of density maps at a level given in σ: sampling a map into bricks, meshing
 * them, carving the mesh to the surroundings of points, drawing its edges as lines, and colouring
 * a flat slice. Maps come mostly from synthetic, where a simple formula such as value = x gives
 * counts, samples and volumes that can be worked out by hand; the last test reads map files from
 * the fixtures directory. Malformed input is expected to throw, while a well-formed map that
 * yields no contour comes back as a refusal, the same one from field and from mesh.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "QUIBData/Files/MapReader.hpp"
#include "QUIBRender/Geometry/MapIsosurface.hpp"
#include "QUIBRender/Geometry/SurfaceError.hpp"
#include "QUIBRender/Geometry/VolumeError.hpp"

using namespace quib;
namespace MI = MapIsosurface;

namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

// The defaults give a 0.5 Å step (20 / 40) and nodes 0 to 39, at 0 to 19.5 Å. Interpolation needs
// a next node on each axis, so values exist below 19.5 Å, not up to the cell edge at 20.
struct Box {
    float cell = 20;            // Å, cubic, right angles
    std::int64_t sampling = 40; // intervals along each cell edge
    std::int64_t start = 0;     // first stored node on each axis
    std::int64_t extent = 40;   // stored nodes on each axis
    float mean = 0, sigma = 1;
};

// A cubic map whose value at each node is valueAt(Cartesian position of the node).
VolumeMap synthetic(const Box& b, const std::function<float(Vec3)>& valueAt) {
    std::vector<float> samples;
    const float step = b.cell / float(b.sampling);
    // x runs fastest, then y, then z, to match the axis order {1, 2, 3} passed below; another
    // nesting would swap the axes of the values.
    for (std::int64_t k = 0; k < b.extent; ++k)
        for (std::int64_t j = 0; j < b.extent; ++j)
            for (std::int64_t i = 0; i < b.extent; ++i)
                samples.push_back(
                    valueAt({float(b.start + i) * step, float(b.start + j) * step, float(b.start + k) * step}));
    // Mean and sigma are whatever the box states, not computed from the samples, so a test can
    // place the contour freely: level = mean + sigmaLevel × sigma.
    return VolumeMap(std::move(samples), b.extent, b.extent, b.extent, {b.sampling, b.sampling, b.sampling},
                     {b.cell, b.cell, b.cell}, {90, 90, 90}, {b.start, b.start, b.start}, {1, 2, 3}, -10, 10, b.mean,
                     b.sigma, 1);
}

float alongX(Vec3 p) { return p.x; }

std::function<float(Vec3)> blob(Vec3 centre, float height) {
    // Falls to exp(-0.5), about 0.61 of its height, at 2 Å from the centre and keeps the sign of
    // height, so a peak has no negative values around it.
    return [=](Vec3 p) {
        const Vec3 d = p - centre;
        return height * std::exp(-dot(d, d) / 8.0f);
    };
}

// Sums the signed tetrahedra between the origin and the triangles. For a closed mesh the parts
// outside it cancel, and the result is positive when faces wind counter-clockwise seen from
// outside. An incomplete last triangle is skipped.
double signedVolume(const SurfaceMesh& m) {
    double v = 0;
    for (std::size_t c = 0; c + 2 < m.indices.size(); c += 3)
        v +=
            double(dot(m.positions[m.indices[c]], cross(m.positions[m.indices[c + 1]], m.positions[m.indices[c + 2]])));
    return v / 6;
}

std::vector<std::uint32_t> edgePairs(std::initializer_list<std::uint32_t> v) { return v; }

} // namespace

TEST(MapContour, DescribeReadsAsTheReport) {
    struct Case {
        MI::Contour contour;
        const char* text;
    };
    // The σ value is written with a sign, even at 0, and one decimal; the absolute level has
    // three. 0.0005f is stored slightly above 0.0005, so it rounds up to 0.001. The nouns stay
    // plural for a count of 1.
    const Case cases[] = {
        {{1.5f, 0.41234f, "whole map", 12, 6144},
         "+1.5σ = 0.412 absolute (σ over the whole map), 12 bricks, 6144 voxels"},
        {{2.0f, 1.0f, "whole map", 1, 512}, "+2.0σ = 1.000 absolute (σ over the whole map), 1 bricks, 512 voxels"},
        {{-3.0f, -0.9f, "box", 3, 7}, "-3.0σ = -0.900 absolute (σ over the box), 3 bricks, 7 voxels"},
        {{0.0f, 0.1f, "whole map", 0, 0}, "+0.0σ = 0.100 absolute (σ over the whole map), 0 bricks, 0 voxels"},
        {{0.1f, 0.0005f, "whole map", 2, 9}, "+0.1σ = 0.001 absolute (σ over the whole map), 2 bricks, 9 voxels"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.contour.describe(), c.text);
}

TEST(MapContour, BricksTileTheStoredBoxWhereverItLies) {
    struct Case {
        const char* name;
        Box box;
        float voxelSize;
        std::int64_t bricks, voxels;
        BrickIndex lowest;
    };
    // A brick has 8 nodes a side, so 39 nodes need 5 bricks per axis and 5³ = 125. Nodes -10 to 8
    // fall in bricks -2 to 1: indices round down, not towards zero, and 4³ = 64. With a 2 Å voxel,
    // nodes at 0 to 18 Å make 10 per axis, in 2 bricks.
    const Case cases[] = {
        // Nodes 0 to 38 of 0.5 Å interpolate: 39 per axis.
        {"a 20 Å cell", {}, 0.5f, 125, 39 * 39 * 39, {0, 0, 0}},
        {"a box reaching 20.5 Å", {20, 40, 0, 42}, 0.5f, 216, 41 * 41 * 41, {0, 0, 0}},
        // Nodes -10 to 8 interpolate: -5 to 4 Å.
        {"a box starting below the origin", {20, 40, -10, 20}, 0.5f, 64, 19 * 19 * 19, {-2, -2, -2}},
        {"a coarse voxel", {}, 2.0f, 2 * 2 * 2, 10 * 10 * 10, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MI::FieldOutcome made = MI::field(synthetic(c.box, alongX), 1.0f, c.voxelSize, 2);
        ASSERT_TRUE(made.result.has_value());
        EXPECT_FALSE(made.refusal.has_value());
        EXPECT_EQ(made.result->contour.brickCount, c.bricks);
        // Counts the nodes where the map has a value, not the slots of the bricks: 39³ = 59319 in
        // the first case, against 125 × 512 = 64000 slots.
        EXPECT_EQ(made.result->contour.sampledVoxels, c.voxels);
        EXPECT_EQ(made.result->field.bounds()->first, c.lowest);
        // Bricks are counted from the world origin even when the stored box starts at -5 Å, which
        // is why the lowest index can be negative.
        EXPECT_EQ(made.result->field.origin(), (Vec3{0, 0, 0}));
        for (const auto& [key, brick] : made.result->field.bricks()) {
            EXPECT_EQ(brick.lod, 0);
            EXPECT_TRUE(brick.dirty);
        }
    }
}

TEST(MapContour, SamplesAreSignedDensityDifferences) {
    // Values equal x on a 1 Å grid whose last node, x = 9, has no neighbour to interpolate towards.
    const VolumeMap ramp = synthetic({10, 10, 0, 10, 0.5f, 2.0f}, alongX);
    struct Case {
        float sigmaLevel;
        BrickIndex brick;
        std::int32_t i;
        float expected;
    };
    // Samples are negative inside the contour: above a positive level, below a negative one. Where
    // the map has no value the sample is the brick's edge length, 8 voxels × 1 Å = 8, which is
    // positive and so reads as outside.
    const Case cases[] = {
        {1.5f, {0, 0, 0}, 0, 3.5f},  // L = 0.5 + 1.5 × 2 = 3.5, L − V
        {1.5f, {0, 0, 0}, 5, -1.5f}, // inside the contour
        {1.5f, {1, 0, 0}, 0, -4.5f}, // x = 8
        {1.5f, {1, 0, 0}, 1, 8.0f},  // x = 9: no value, the brick edge
        {-1.0f, {0, 0, 0}, 0, 1.5f}, // L = -1.5, V − L
        {-1.0f, {0, 0, 0}, 3, 4.5f},
    };
    for (const Case& c : cases) {
        const MI::FieldOutcome made = MI::field(ramp, c.sigmaLevel, 1.0f, 1);
        ASSERT_TRUE(made.result.has_value());
        const SDFBrick* brick = made.result->field.find(c.brick);
        ASSERT_NE(brick, nullptr);
        // The ramp depends on x alone, so the choice of y = 2 and z = 3 does not matter. The
        // expected numbers are exact in binary, which allows EXPECT_EQ.
        EXPECT_EQ(brick->at(c.i, 2, 3), c.expected) << c.sigmaLevel << " " << c.i;
    }
}

TEST(MapContour, RefusalsSayWhy) {
    struct Case {
        const char* name;
        VolumeMap map;
        float voxelSize;
        MI::Refusal refusal;
        const char* text;
    };
    // σ is stated as 0 while the samples still vary with x, so the refusal rests on the stated σ
    // and not on the data.
    const Box flat{20, 40, 0, 40, 0, 0};
    // A cell edge of 0 gives the grid no step along x.
    const VolumeMap single(std::vector<float>(8, 1.0f), 2, 2, 2, {4, 4, 4}, {0, 5, 5}, {90, 90, 90}, {0, 0, 0},
                           {1, 2, 3}, 0, 1, 0.5f, 0.5f, 1);
    // A single section leaves no next node along z, so no point can be interpolated.
    const VolumeMap sheet(std::vector<float>(4, 1.0f), 2, 2, 1, {4, 4, 4}, {5, 5, 5}, {90, 90, 90}, {0, 0, 0},
                          {1, 2, 3}, 0, 1, 0.5f, 0.5f, 1);
    // The last refusal also carries the bricks needed, 244³ = 14526784, and the limit. Its 256 MB
    // are 125000 bricks × 512 samples × 4 bytes.
    const std::vector<Case> cases{
        {"no spread",
         synthetic(flat, alongX),
         0.5f,
         {MI::Refusal::Kind::noSpread},
         "The map has no spread (σ is not above 0), so no level in σ can be contoured"},
        {"no cell",
         single,
         0.5f,
         {MI::Refusal::Kind::unplaceable},
         "The map's cell and grid sampling cannot place its samples in space"},
        {"one section",
         sheet,
         0.5f,
         {MI::Refusal::Kind::nothingSampled},
         "No point of the contour field falls inside the map's stored box"},
        // Nodes 0 to 19.5 Å in bricks of 0.08 Å: 244 a side.
        {"too many bricks",
         synthetic({}, alongX),
         0.01f,
         {MI::Refusal::Kind::tooManyBricks, 14'526'784, 125'000},
         "The contour needs 14526784 bricks, above the limit of 125000 (256 MB); a larger voxel size needs fewer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MI::FieldOutcome f = MI::field(c.map, 1.5f, c.voxelSize);
        EXPECT_FALSE(f.result.has_value());
        ASSERT_TRUE(f.refusal.has_value());
        EXPECT_EQ(*f.refusal, c.refusal);
        EXPECT_EQ(f.refusal->description(), c.text);
        const MI::MeshOutcome m = MI::mesh(c.map, 1.5f, c.voxelSize, {}, 0);
        EXPECT_FALSE(m.result.has_value());
        EXPECT_EQ(m.refusal, f.refusal);
    }
    // A slice of a map without spread gives an empty optional, with no reason attached.
    EXPECT_FALSE(MI::slice(synthetic(flat, alongX), {10, 10, 10}, {0, 0, 1}, 5, 8, [](float) { return 1; }));
}

TEST(MapContour, OutsideDataIsRefusedBeforeSampling) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto colour = [](float) -> std::uint8_t { return 1; };
    // Axis 3 appears twice and axis 2 is missing, so the order is no permutation of the axes.
    const VolumeMap badOrder(std::vector<float>(8, 1.0f), 2, 2, 2, {2, 2, 2}, {5, 5, 5}, {90, 90, 90}, {0, 0, 0},
                             {1, 3, 3}, 0, 1, 0.5f, 0.5f, 1);
    // A 2 × 2 × 2 grid needs 8 samples; with 7, reading the last node would run past the end.
    const VolumeMap shortSamples(std::vector<float>(7, 1.0f), 2, 2, 2, {2, 2, 2}, {5, 5, 5}, {90, 90, 90}, {0, 0, 0},
                                 {1, 2, 3}, 0, 1, 0.5f, 0.5f, 1);
    for (const VolumeMap* map : {&badOrder, &shortSamples}) {
        EXPECT_THROW(MI::field(*map, 1, 0.5f), VolumeError);
        EXPECT_THROW(MI::mesh(*map, 1, 0.5f, {}, 0), VolumeError);
        EXPECT_THROW(MI::slice(*map, {1, 1, 1}, {0, 0, 1}, 2, 4, colour), VolumeError);
    }
    const VolumeMap ramp = synthetic({}, alongX);
    // The voxel size must be finite and above 0, and fails as a SurfaceError; a NaN level in the
    // same call fails as a VolumeError.
    for (const float voxel : {0.0f, -0.5f, nan, std::numeric_limits<float>::infinity()})
        EXPECT_THROW(MI::field(ramp, 1, voxel), SurfaceError) << voxel;
    EXPECT_THROW(MI::field(ramp, nan, 0.5f), VolumeError);
    // A try block rather than EXPECT_THROW, because the message is checked too; ADD_FAILURE runs
    // if nothing was thrown.
    try {
        MI::slice(ramp, {1, 1, 1}, {0, 0, 0}, 2, 4, colour);
        ADD_FAILURE();
    } catch (const VolumeError& e) {
        EXPECT_EQ(std::string(e.what()), "The slice normal must be a finite direction, not the zero vector");
    }
    EXPECT_THROW(MI::slice(ramp, {nan, 1, 1}, {0, 0, 1}, 2, 4, colour), SurfaceError);
    // Too many samples throw, whereas a single sample gives an empty optional, as the slice test
    // further down expects.
    EXPECT_THROW(MI::slice(ramp, {1, 1, 1}, {0, 0, 1}, 2, 5000, colour), VolumeError);
    // The points are checked even when the mesh is empty and there is nothing to carve.
    const std::vector<Vec3> farPoint{{nan, 0, 0}};
    EXPECT_THROW(MI::carved(SurfaceMesh{}, farPoint, 1), SurfaceError);
    SurfaceMesh broken;
    broken.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    broken.indices = {0, 1, 7};
    try {
        MI::carved(broken, std::vector<Vec3>{{0, 0, 0}}, 1);
        ADD_FAILURE();
    } catch (const VolumeError& e) {
        EXPECT_EQ(std::string(e.what()), "Index 7 names no vertex of the mesh's 3");
    }
}

TEST(MapContour, MeshEnclosesDensityAboveAPositiveLevelAndBelowANegativeOne) {
    struct Case {
        const char* name;
        float height, sigmaLevel;
    };
    // σ 0.1: a peak of 1 is 10σ above the mean, a well of -1 10σ below it.
    const Case cases[] = {{"peak at +3σ", 1, 3}, {"well at -3σ", -1, -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mean 0 and σ 0.1 put the contour at 0.3 for the peak and at -0.3 for the well.
        const VolumeMap map = synthetic({20, 40, 0, 40, 0, 0.1f}, blob({10, 10, 10}, c.height));
        const MI::MeshOutcome made = MI::mesh(map, c.sigmaLevel, 0.5f, {}, 0, 2);
        ASSERT_TRUE(made.result.has_value());
        const SurfaceMesh& m = made.result->mesh;
        ASSERT_FALSE(m.isEmpty());
        // exp(-r² / 8) = 0.3 at r = 3.10 Å; faces turn outward, so the volume is positive.
        const double r = std::sqrt(-8 * std::log(0.3));
        // About 125 Å³, give or take 10: flat triangles from a 0.5 Å voxel only approximate the
        // sphere.
        EXPECT_NEAR(signedVolume(m), 4.0 / 3.0 * std::numbers::pi * r * r * r,
                    0.08 * 4.0 / 3.0 * std::numbers::pi * r * r * r);
        const Manifoldness shape = m.manifoldness(false);
        // The edge count is compared with itself, so this checks the other three: one component,
        // no open edges and no edge shared by more than two triangles.
        EXPECT_EQ(shape, (Manifoldness{1, 0, 0, shape.edges}));
        // The other sign finds nothing to enclose.
        const MI::MeshOutcome opposite = MI::mesh(map, -c.sigmaLevel, 0.5f, {}, 0);
        ASSERT_TRUE(opposite.result.has_value());
        EXPECT_TRUE(opposite.result->mesh.isEmpty());
        // Paired quads leave out the diagonal of each pair in the (p, q, r), (p, r, s) form.
        std::int64_t pairs = 0;
        // Six indices make a quad. In the form counted here the second triangle repeats the first
        // one's start and goes on from its last corner, as in (0, 1, 2), (0, 2, 3).
        for (std::size_t t = 0; t + 6 <= m.indices.size(); t += 6)
            pairs += m.indices[t + 3] == m.indices[t] && m.indices[t + 4] == m.indices[t + 2];
        EXPECT_GT(pairs, 0);
        const std::vector<std::uint32_t> wires = MI::wireIndices(m.indices, true);
        // A counted quad loses one line, its diagonal. Quads in the other form keep theirs, so the
        // difference is pairs and not the number of quads.
        EXPECT_EQ(std::int64_t(wires.size() / 2), shape.edges - pairs);
        EXPECT_EQ(std::int64_t(MI::wireIndices(m.indices, false).size() / 2), shape.edges);
    }
}

TEST(MapContour, CarvingKeepsTrianglesWithANearCorner) {
    SurfaceMesh strip;
    // A lone triangle near the origin and a unit square that starts at x = 10, at least 9 Å away,
    // so a small radius reaches one without the other.
    strip.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {10, 0, 0}, {11, 0, 0}, {10, 1, 0}, {11, 1, 0}};
    // The lengths 1 to 7 show which vertex a copied normal came from; carving must not rescale
    // them.
    strip.normals = {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}, {0, 0, 5}, {0, 0, 6}, {0, 0, 7}};
    // The square's pair starts at index 3, not at a multiple of 6. Both its triangles use vertices
    // 3 and 6, and the last index 4 belongs to no triangle.
    strip.indices = {0, 1, 2, 3, 4, 6, 3, 6, 5, 4};
    struct Case {
        const char* name;
        std::vector<Vec3> near;
        float radius;
        std::vector<Vec3> positions;
        std::vector<std::uint32_t> indices;
    };
    // Kept vertices are renumbered in order of first use: 3, 4, 6, 5 become 0, 1, 2, 3. Point
    // (11.5, 1.5, 0) is 0.71 from vertex 6, which both triangles of the square share, so both
    // stay. The radius is inclusive: (11, 3, 0) is exactly 2 from vertex 6. One near corner keeps
    // the whole triangle, uncut.
    const std::vector<Case> cases{
        {"nothing near", {{50, 50, 50}}, 2, {}, {}},
        {"one corner of the first pair",
         {{11.5f, 1.5f, 0}},
         0.75f,
         {{10, 0, 0}, {11, 0, 0}, {11, 1, 0}, {10, 1, 0}},
         {0, 1, 2, 0, 2, 3}},
        {"at exactly the radius",
         {{11, 3, 0}},
         2,
         {{10, 0, 0}, {11, 0, 0}, {11, 1, 0}, {10, 1, 0}},
         {0, 1, 2, 0, 2, 3}},
        {"the lone triangle", {{-0.5f, 0, 0}, {100, 0, 0}}, 0.6f, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}},
        {"a zero radius on a vertex", {{0, 1, 0}}, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SurfaceMesh out = MI::carved(strip, c.near, c.radius);
        EXPECT_EQ(out.positions, c.positions);
        EXPECT_EQ(out.indices, c.indices);
        ASSERT_EQ(out.normals.size(), out.positions.size());
        // The strip's positions are all different, so an equal position identifies the source
        // vertex.
        for (std::size_t v = 0; v < out.positions.size(); ++v)
            for (std::size_t w = 0; w < strip.positions.size(); ++w)
                if (strip.positions[w] == out.positions[v]) {
                    EXPECT_EQ(out.normals[v], strip.normals[w]);
                }
    }
    // Two indices form no triangle, so nothing is left although both corners are within reach.
    // This mesh also has no normals, which carving must accept.
    SurfaceMesh two;
    two.positions = strip.positions;
    two.indices = {0, 1};
    EXPECT_TRUE(MI::carved(two, std::vector<Vec3>{{0, 0, 0}}, 5).isEmpty());

    // Through the whole road: no points or no radius leaves the contour's mesh as it is.
    const VolumeMap map = synthetic({20, 40, 0, 40, 0, 0.1f}, blob({10, 10, 10}, 1));
    const SurfaceMesh whole = MI::mesh(map, 3, 0.5f, {}, 0).result->mesh;
    // This point is 3.1 Å from the centre, practically on the contour. A reach of 1.5 Å covers
    // about 1.5² / (4 × 3.1²) = 6 % of the sphere, well under the quarter allowed below.
    const std::vector<Vec3> corner{{10, 10, 13.1f}};
    // Calling carved with radius 0 still cuts the mesh down to triangles that touch a point, as
    // the table shows; in mesh, 0 or less turns carving off.
    for (const float carve : {0.0f, -1.0f}) {
        const SurfaceMesh same = MI::mesh(map, 3, 0.5f, corner, carve).result->mesh;
        EXPECT_EQ(same.positions, whole.positions);
        EXPECT_EQ(same.indices, whole.indices);
    }
    // An empty point list turns carving off as well; carving to no points would leave no triangle
    // near one.
    EXPECT_EQ(MI::mesh(map, 3, 0.5f, {}, 4).result->mesh.indices, whole.indices);
    const SurfaceMesh cap = MI::mesh(map, 3, 0.5f, corner, 1.5f).result->mesh;
    EXPECT_GT(cap.triangleCount(), 0);
    EXPECT_LT(cap.triangleCount(), whole.triangleCount() / 4);
}

TEST(MapContour, WireFrames) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> indices;
        bool paired;
        std::vector<std::uint32_t> lines;
    };
    // Lines come in order of first use, lower index first and without repeats: edge 2–0 is written
    // 0, 2. Pairing drops the diagonal when (p, r, s) follows (p, q, r); (1, 2, 3) after (0, 1, 2)
    // does not fit. An edge from a vertex to itself gives no line, and leftover indices are
    // ignored.
    const std::vector<Case> cases{
        {"a quad", {0, 1, 2, 0, 2, 3}, true, edgePairs({0, 1, 1, 2, 2, 3, 0, 3})},
        {"a quad unpaired", {0, 1, 2, 0, 2, 3}, false, edgePairs({0, 1, 1, 2, 0, 2, 2, 3, 0, 3})},
        {"not a pair", {0, 1, 2, 1, 2, 3}, true, edgePairs({0, 1, 1, 2, 0, 2, 2, 3, 1, 3})},
        {"a tetrahedron", {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}, false, edgePairs({0, 2, 1, 2, 0, 1, 1, 3, 0, 3, 2, 3})},
        {"a degenerate triangle", {4, 4, 1}, false, edgePairs({1, 4})},
        {"a trailing part", {5, 6, 7, 5, 7}, true, edgePairs({5, 6, 6, 7, 5, 7})},
        {"too few", {0, 1}, true, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(MI::wireIndices(c.indices, c.paired), c.lines) << c.name;
}

TEST(MapContour, SlicesNoteHowMuchLiesInsideTheMap) {
    // Values equal x; nodes 0 to 19.5 Å, of which x below 19.5 interpolate.
    const VolumeMap ramp = synthetic({20, 40, 0, 40, 1, 2}, alongX);
    // Receives the value in σ from the mean: x = 10 gives (10 - 1) / 2 = 4.5, rounded to 5, so
    // slot 105. The offset of 100 keeps colours apart from 0, the slot of points without a value.
    const auto colour = [](float sigmas) { return std::uint8_t(100 + std::lround(sigmas)); };
    struct Case {
        Vec3 through;
        float halfWidth;
        std::int64_t samples;
        // The share is cut down, not rounded. Through x = 19.25 with 1 Å steps, 6 of 11 rows lie
        // below 19.5: 66 / 121 = 54.5 %, noted as 54. With 64 samples over 30 Å, 41 fall inside on
        // both axes: 1681 / 4096 = 41 %.
        const char* note;
    };
    // With normal z, columns run along y and rows along -x.
    const Case cases[] = {
        {{10, 10, 10}, 5, 11, "11×11 plane, 10.0 Å across, 100% inside the map (σ over the whole map)"},
        {{19.25f, 10, 10}, 5, 11, "11×11 plane, 10.0 Å across, 54% inside the map (σ over the whole map)"},
        {{10, 10, 10}, 15, 64, "64×64 plane, 30.0 Å across, 41% inside the map (σ over the whole map)"},
        {{10, 10, 10}, 0.05f, 2, "2×2 plane, 0.1 Å across, 100% inside the map (σ over the whole map)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // The normal passed in has length 2; the vertices must carry it at length 1, as the nz
        // check below expects.
        const std::optional<MI::Slice> s = MI::slice(ramp, c.through, {0, 0, 2}, c.halfWidth, c.samples, colour);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->note, c.note);
        const std::size_t n = std::size_t(c.samples * c.samples);
        // The first samples² vertices are the grid points; further ones may follow and are not
        // checked here.
        ASSERT_GE(s->mesh.vertices.size(), n);
        for (std::size_t v = 0; v < n; ++v) {
            const MeshVertex& at = s->mesh.vertices[v];
            // Reads the map at the vertex's own position, so the check does not depend on the
            // order of rows and columns.
            const std::optional<float> value = ramp.value({at.x, at.y, at.z});
            EXPECT_EQ(at.slot, value ? float(colour((*value - 1) / 2)) : 0.0f);
            EXPECT_EQ(at.nz, 1.0f);
        }
        // The first triangle faces along the normal.
        const auto p = [&](std::size_t i) {
            const MeshVertex& m = s->mesh.vertices[s->mesh.indices[i]];
            return Vec3{m.x, m.y, m.z};
        };
        EXPECT_GT(cross(p(1) - p(0), p(2) - p(0)).z, 0);
    }
    // Requests that are well formed but have nothing to show: a plane outside the map, a single
    // sample, or a half-width of 0 or less. They give an empty optional and do not throw.
    const auto none = [&](Vec3 through, float halfWidth, std::int64_t samples) {
        return !MI::slice(ramp, through, {0, 0, 1}, halfWidth, samples, colour).has_value();
    };
    EXPECT_TRUE(none({100, 100, 100}, 5, 8));
    EXPECT_TRUE(none({10, 10, 10}, 5, 1));
    EXPECT_TRUE(none({10, 10, 10}, 0, 8));
    EXPECT_TRUE(none({10, 10, 10}, -1, 8));
}

TEST(MapContour, FixtureMapsInObliqueAndReorderedCellsGiveContours) {
    struct Case {
        const char* file;
        float sigmaLevel, voxelSize;
    };
    // The levels are positive, which the sample check below relies on: for a negative level the
    // field stores the value less the level.
    const Case cases[] = {{"3pqr.ccp4", 1.5f, 0.5f}, {"5i55_tiny.ccp4", 1.0f, 0.25f}, {"emd_3001.map", 1.5f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const VolumeMap map = MapReader::read(fixtures / "maps" / c.file);
        const MI::FieldOutcome f = MI::field(map, c.sigmaLevel, c.voxelSize, 3);
        ASSERT_TRUE(f.result.has_value()) << (f.refusal ? f.refusal->description() : "");
        // Every stored sample is the level less the map's own value there.
        std::int64_t checked = 0;
        // The step of 37 shares no factor with 8, so the 14 samples taken per brick spread over
        // all three axes.
        for (const auto& [key, brick] : f.result->field.bricks())
            for (std::int32_t i = 0; i < 512; i += 37) {
                // Sample i sits at x = i % 8, y = i / 8 % 8, z = i / 64: sample 74 is (2, 1, 1).
                // The comparison below is exact, so a position computed in another way could fail
                // it by rounding.
                const Vec3 p = f.result->field.worldOrigin(key) +
                               c.voxelSize * Vec3{float(i % 8), float(i / 8 % 8), float(i / 64)};
                const std::optional<float> v = map.value(p);
                if (!v) continue;
                EXPECT_EQ(brick.samples[std::size_t(i)], f.result->contour.absolute - *v);
                ++checked;
            }
        // Without this, a field in which no tested sample has a map value would pass unchecked.
        EXPECT_GT(checked, 0);
        const MI::MeshOutcome m = MI::mesh(map, c.sigmaLevel, c.voxelSize, {}, 0, 3);
        ASSERT_TRUE(m.result.has_value());
        EXPECT_FALSE(m.result->mesh.isEmpty());
        EXPECT_EQ(m.result->contour, f.result->contour);
        // The same mesh on one thread.
        const MI::MeshOutcome one = MI::mesh(map, c.sigmaLevel, c.voxelSize, {}, 0, 1);
        // Exact equality: splitting the work over 3 threads must give the same vertices in the
        // same order.
        EXPECT_EQ(one.result->mesh.positions, m.result->mesh.positions);
        EXPECT_EQ(one.result->mesh.indices, m.result->mesh.indices);
    }
}
