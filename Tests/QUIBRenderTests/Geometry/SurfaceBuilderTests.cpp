/*
 * Checks the path from atoms to a coloured triangle mesh: a distance field is built, optionally
 * eroded by the probe, meshed and given one palette slot per vertex. Results are measured against
 * known answers, such as the area and volume of a sphere, a separately computed accessible area,
 * or the same build on another number of threads. The remaining tests cover the nearest-atom
 * colour lookup that feeds the vertex slots, and the carving that thins a finished mesh. Requests
 * that cannot be met come back as a refusal with its reason, while invalid parameters throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "../../QUIBDataTests/BuiltStructures.hpp"
#include "QUIBData/Analysis/SASA.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBRender/Geometry/MarchingCubes.hpp"
#include "QUIBRender/Geometry/SolventExcluded.hpp"
#include "QUIBRender/Geometry/SurfaceBuilder.hpp"
#include "QUIBRender/Geometry/SurfaceError.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

const std::string fixtures = QUIB_TEST_FIXTURES;

std::uint8_t constant(Vec3) { return 5; }

// Half the cross product of two edges is a triangle's area, whichever way it winds. Writing c + 2
// < size avoids unsigned wraparound on an empty index list and ignores an incomplete last triple.
double areaOf(const InterleavedMesh& m) {
    double area = 0;
    for (std::size_t c = 0; c + 2 < m.indices.size(); c += 3) {
        const auto at = [&](std::uint32_t i) { return Vec3{m.vertices[i].x, m.vertices[i].y, m.vertices[i].z}; };
        const Vec3 a = at(m.indices[c]), b = at(m.indices[c + 1]), d = at(m.indices[c + 2]);
        area += 0.5 * double(norm(cross(b - a, d - a)));
    }
    return area;
}

// Sums the signed volumes of the tetrahedra between the origin and each triangle. The parts
// outside the body cancel only if the mesh is closed and wound one way throughout, and the total
// is positive only if that winding faces outward, so this also tests orientation.
double volumeOf(const InterleavedMesh& m) {
    double v = 0;
    for (std::size_t c = 0; c + 2 < m.indices.size(); c += 3) {
        const auto at = [&](std::uint32_t i) { return Vec3{m.vertices[i].x, m.vertices[i].y, m.vertices[i].z}; };
        v += double(dot(at(m.indices[c]), cross(at(m.indices[c + 1]), at(m.indices[c + 2])))) / 6.0;
    }
    return v;
}

std::vector<std::int64_t> allAtoms(const Structure& s) {
    std::vector<std::int64_t> out;
    for (std::int64_t i = 0; i < s.atomCount(); ++i) out.push_back(i);
    return out;
}

} // namespace

TEST(SurfaceBuilder, RefusalsSayWhy) {
    const Structure carbon = StructureBuilder().atom("CA", "C", 0, 0, 0).build();
    const SurfaceBuilder::Parameters defaults;
    // In a structure of one atom the numbers -1, 1 and 7 are all out of range, so the second list
    // is as good as empty and must be refused the same way.
    for (const std::vector<std::int64_t>& atoms : {std::vector<std::int64_t>{}, std::vector<std::int64_t>{-1, 1, 7}}) {
        const auto f = SurfaceBuilder::field(carbon, atoms, defaults);
        EXPECT_FALSE(f.field.has_value());
        ASSERT_TRUE(f.refusal.has_value());
        EXPECT_EQ(f.refusal->description(), "No atoms to make a surface from");
        const auto m = SurfaceBuilder::mesh(carbon, atoms, defaults, true, constant);
        EXPECT_TRUE(m.mesh.vertices.empty() && m.mesh.indices.empty() && !m.mesh.manifoldness);
    }
    // Two atoms 300 Å apart need far more than 64,000,000 cells: refused with the count, not as "no atoms".
    const Structure apart = StructureBuilder().atom("CA", "C", 0, 0, 0).atom("CB", "C", 300, 300, 300).build();
    const auto wide = SurfaceBuilder::field(apart, allAtoms(apart), defaults);
    EXPECT_FALSE(wide.field.has_value());
    ASSERT_TRUE(wide.refusal.has_value());
    EXPECT_EQ(wide.refusal->kind, SurfaceBuilder::Refusal::Kind::tooManyCells);
    EXPECT_EQ(wide.refusal->limit, 64'000'000);
    // With a carbon radius of 1.7, a probe of 1.4 and a margin of one 4 Å brick, the inflated
    // atoms run from 4.0 to 310.2 Å past the origin. That is bricks 1 to 77 on each axis, 77 × 8 =
    // 616 cells.
    EXPECT_EQ(wide.refusal->cellsNeeded, 616LL * 616 * 616);
    EXPECT_EQ(wide.refusal->description(),
              "The solvent-excluded surface needs 233744896 grid cells, above the limit of 64000000 — NOT DRAWN");
    const auto m = SurfaceBuilder::mesh(apart, allAtoms(apart), defaults, false, constant);
    // The mesh call hands on the field's refusal unchanged, so a caller that asks only for the
    // mesh still learns why there is none.
    EXPECT_EQ(m.refusal, wide.refusal);
    SurfaceBuilder::Parameters accessible;
    accessible.excluded = false;
    // The same atoms are accepted without the erosion: their bricks are sparse, and the cell limit
    // guards the step that works on the full box.
    EXPECT_TRUE(SurfaceBuilder::field(apart, allAtoms(apart), accessible).field.has_value());
    SurfaceBuilder::Parameters coarse;
    coarse.voxelSize = 0;
    EXPECT_THROW(SurfaceBuilder::field(carbon, allAtoms(carbon), coarse), SurfaceError);
}

TEST(SurfaceBuilder, OneCarbonFieldLayout) {
    const Structure carbon = StructureBuilder().atom("CA", "C", 0, 0, 0).atom("CB", "C", 0, 0, 0).build();
    SurfaceBuilder::Parameters accessible;
    accessible.excluded = false;
    const auto one = SurfaceBuilder::field(carbon, std::vector<std::int64_t>{0}, accessible);
    ASSERT_TRUE(one.field.has_value());
    // The terms are grouped as the field groups them, because the origin is compared exactly and
    // another order could round differently.
    const float low = 0 - 1.7f - (1.4f + 8 * 0.5f); // -7.1 as the field rounds it
    EXPECT_EQ(one.field->origin(), (Vec3{low, low, low}));
    // The sphere's box covers 4.0 to 10.2 Å from the origin, which is bricks 1 and 2 on each axis,
    // 8 in all. Brick 0 is the empty margin.
    EXPECT_EQ(one.field->sortedIndices().front(), (BrickIndex{1, 1, 1}));
    EXPECT_EQ(one.field->sortedIndices().back(), (BrickIndex{2, 2, 2}));
    EXPECT_EQ(one.field->brickCount(), 8);
    // A duplicate atom, or a repeated number, is the same sphere twice: the same field.
    const auto twice = SurfaceBuilder::field(carbon, std::vector<std::int64_t>{0, 1, 0, -4}, accessible);
    for (const auto& [k, brick] : one.field->bricks()) EXPECT_EQ(twice.field->find(k)->samples, brick.samples);
}

TEST(SurfaceBuilder, LoneAtomSurfaceIsItsSphere) {
    // Radius 3 Å, made the way the builder makes a field, then eroded and meshed.
    const float r = 3.0f, probe = 1.4f;
    const std::vector<Vec3> atom{{0.2f, -0.1f, 0.3f}};
    const std::vector<float> radius{r};
    // The erosion measures from grid nodes, so its zero level is good to a
    // fraction of a voxel; where the atom sits against the grid decides whether
    // a face of four near-zero nodes comes out as a checkerboard, which a dual
    // mesher cannot close without a shared edge. This placement has none.
    SparseSDF field(0.5f, Vec3{-8.4f, -8.4f, -8.4f});
    field.allocate(atom, radius, probe);
    // Allocation only makes dirty bricks; each must be computed before the erosion reads the
    // field, and the erosion must finish before meshing.
    for (BrickIndex k : field.sortedIndices()) field.compute(k, atom, radius, probe);
    ASSERT_TRUE(SolventExcluded::apply(field, probe, 64'000'000));
    const SurfaceMesh surface = MarchingCubes::mesh(field, {}).smoothingNormals(2);
    InterleavedMesh m(surface, constant);
    const double pi = std::numbers::pi;
    // At r = 3 area and volume both come to about 113.1. Had the erosion not taken the probe back
    // off, the radius would be 4.4 and the area about 243, far outside the tolerance.
    EXPECT_NEAR(areaOf(m), 4 * pi * r * r, 0.04 * 4 * pi * r * r);
    EXPECT_NEAR(volumeOf(m), 4.0 / 3.0 * pi * r * r * r, 0.06 * 4.0 / 3.0 * pi * r * r * r);
    const Manifoldness shape = surface.manifoldness(false);
    EXPECT_EQ(shape.components, 1);
    EXPECT_EQ(shape.boundary, 0);
    EXPECT_EQ(shape.seam, 0);
    // Vertices minus edges plus triangles is 2 for a closed surface without handles, so a hole or
    // a tunnel would show here.
    EXPECT_EQ(std::int64_t(surface.positions.size()) - shape.edges + surface.triangleCount(), 2);
}

TEST(SurfaceBuilder, ProbeInflatedMeshMatchesTheAccessibleArea) {
    for (const char* entry : {"1crn", "1ubq"}) {
        const Structure s = StructureFile::read(fixtures + "/mmcif/" + entry + ".cif");
        // The atoms the accessible area counts: no hydrogens, no waters.
        std::vector<std::int64_t> atoms;
        for (std::int64_t i = 0; i < s.atomCount(); ++i) {
            const std::string& code = s.residue(i).compID;
            // This filter has to match what the reference calculation leaves out of the whole
            // structure; otherwise the ratio below would compare two different sets of atoms.
            if (s.atoms.elementZ[i] != 1 && code != "HOH" && code != "DOD") atoms.push_back(i);
        }
        SurfaceBuilder::Parameters accessible;
        accessible.excluded = false;
        const auto made = SurfaceBuilder::mesh(s, atoms, accessible, true, constant);
        const double meshArea = areaOf(made.mesh);
        const double reference = ShrakeRupley::compute(s, 256, 1.4f, false, std::nullopt).total();
        // Flat triangles cut across the curved spheres, so the mesh may fall up to a tenth short
        // of the reference but must not exceed it.
        EXPECT_GE(meshArea / reference, 0.90) << entry;
        EXPECT_LE(meshArea / reference, 1.00) << entry;
        ASSERT_TRUE(made.mesh.manifoldness.has_value());
    }
}

TEST(SurfaceBuilder, SameMeshWhateverTheThreadCount) {
    const Structure s = StructureFile::read(fixtures + "/mmcif/1crn.cif");
    std::vector<Vec3> positions;
    std::vector<std::uint8_t> colours;
    for (std::int64_t i = 0; i < s.atomCount(); ++i) {
        positions.push_back({s.atoms.x[i], s.atoms.y[i], s.atoms.z[i]});
        // Spreads the elements over slots 1 to 4: carbon gives 1 + 6 % 4 = 3, nitrogen 4 and
        // oxygen 1.
        colours.push_back(std::uint8_t(1 + s.atoms.elementZ[i] % 4));
    }
    const SurfaceBuilder::AtomColourField byAtom(positions, colours, 6, 1);
    const auto one = SurfaceBuilder::mesh(s, allAtoms(s), {}, true, byAtom, 1);
    const auto many = SurfaceBuilder::mesh(s, allAtoms(s), {}, true, byAtom, 5);
    // Two empty meshes would compare equal and prove nothing.
    ASSERT_FALSE(one.mesh.indices.empty());
    EXPECT_EQ(one.mesh.indices, many.mesh.indices);
    // The sizes must agree before the byte comparison, which reads the first mesh's length from
    // both arrays. A vertex is eight floats, 32 bytes.
    ASSERT_EQ(one.mesh.vertices.size(), many.mesh.vertices.size());
    EXPECT_EQ(std::memcmp(one.mesh.vertices.data(), many.mesh.vertices.data(), one.mesh.vertices.size() * 32), 0);
    EXPECT_EQ(one.mesh.manifoldness, many.mesh.manifoldness);
    EXPECT_GT(SurfaceBuilder::distinctColours(one.mesh), 1);
}

TEST(AtomColourField, NearestAtomColour) {
    using Field = SurfaceBuilder::AtomColourField;
    struct Case {
        const char* name;
        std::vector<Vec3> positions;
        float cell;
        Vec3 at;
        std::uint8_t colour;
    };
    // The search must not stop at the first shell that holds an atom. In the third case the query
    // at 5.9 shares cell 0 with an atom 7.27 Å away, while the atom at 12.1, in cell 2, is only
    // 6.2 Å away and must win. In the second case 100 / 6 puts the query in cell 16, sixteen cells
    // from the atom, and the fallback 99 is returned.
    const std::vector<Case> cases{
        {"no atoms", {}, 6, {0, 0, 0}, 99},
        {"beyond sixteen shells", {{0, 0, 0}}, 6, {100, 0, 0}, 99},
        {"nearer atom two shells out", {{0, 0, 0}, {12.1f, 3, 3}}, 6, {5.9f, 3, 3}, 2},
        {"nearer atom one shell out", {{0.1f, 0.1f, 0.1f}, {6.5f, 1, 1}}, 6, {5.5f, 1, 1}, 2},
        {"tie goes to the first met", {{1, 0.25f, 0.25f}, {3, 0.25f, 0.25f}}, 6, {2, 0.25f, 0.25f}, 1},
        {"tiny cells widen to half an angstrom", {{0, 0, 0}, {7.9f, 0, 0}}, 0.1f, {7.0f, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> colours;
        // Atom i gets colour i + 1, so the expected colour names the winning atom and cannot be
        // confused with the fallback 99.
        for (std::size_t i = 0; i < c.positions.size(); ++i) colours.push_back(std::uint8_t(i + 1));
        const Field f(c.positions, colours, c.cell, 99);
        EXPECT_EQ(f.colour(c.at), c.colour) << c.name;
    }
    EXPECT_EQ(Field({}, {}, 0.1f, 0).cell(), 0.5f);
    try {
        Field({{0, 0, 0}, {1, 0, 0}}, {4}, 6, 0);
        ADD_FAILURE();
    } catch (const SurfaceError& e) {
        EXPECT_EQ(e.description(), "The colour field has 1 colours for 2 positions; every position needs one");
    }
    EXPECT_THROW(Field({{std::nanf(""), 0, 0}}, {1}, 6, 0), SurfaceError);
    EXPECT_THROW(Field({{0, 0, 0}}, {1}, std::nanf(""), 0), SurfaceError);
}

TEST(SurfaceBuilder, CarvingAndCountingColours) {
    InterleavedMesh m;
    // The corners are (0, 0, 0), (1, 0, 0), (0, 1, 0) and (10, 0, 0); the size test in the loop
    // lifts the third one to y = 1.
    for (float x : {0.0f, 1.0f, 0.0f, 10.0f})
        m.vertices.push_back(MeshVertex{x, x == 0 && m.vertices.size() == 2 ? 1.0f : 0.0f, 0, 3});
    m.vertices[2].slot = 7;
    m.vertices[3].slot = 300;
    m.indices = {0, 1, 2, 1, 3, 2};
    m.manifoldness = Manifoldness{1, 4, 0, 5};
    // The slots are 3, 3, 7 and 300: three different colours on four vertices.
    EXPECT_EQ(SurfaceBuilder::distinctColours(m), 3);
    EXPECT_EQ(SurfaceBuilder::distinctColours(InterleavedMesh{}), 0);
    const std::vector<Vec3> origin{{0, 0, 0}};
    // A distance of 0, or an empty list of centres, means no carving: the mesh keeps its indices
    // and its manifoldness.
    const InterleavedMesh same = SurfaceBuilder::carve(m, origin, 0);
    EXPECT_EQ(same.indices, m.indices);
    EXPECT_EQ(same.manifoldness, m.manifoldness);
    EXPECT_EQ(SurfaceBuilder::carve(m, {}, 5).indices, m.indices);
    const std::vector<Vec3> far{{500, 500, 500}};
    const InterleavedMesh none = SurfaceBuilder::carve(m, far, 2);
    EXPECT_TRUE(none.indices.empty());
    // Carving drops triangles but keeps the vertices, so the remaining indices need no
    // renumbering. The manifoldness is cleared because it described the uncarved triangles.
    EXPECT_EQ(none.vertices.size(), 4u);
    EXPECT_FALSE(none.manifoldness.has_value());
    // Only the first triangle has every corner within 1.5 Å of the origin.
    EXPECT_EQ(SurfaceBuilder::carve(m, origin, 1.5f).indices, (std::vector<std::uint32_t>{0, 1, 2}));
}
