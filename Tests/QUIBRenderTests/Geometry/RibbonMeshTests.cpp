/*
 * Checks the cross-section table behind each ribbon style and the triangle and line buffers swept
 * from ribbon geometry. One helper builds geometry from a short alpha-carbon chain, and another
 * meshes it with constant slot, selection and atom callbacks, so the expected vertex values are
 * known beforehand. The rung tests add a hand-made nucleotide to that chain and rely on the
 * ribbon's vertices coming first in the buffer: the vertex count of a mesh without rungs is then
 * the index of the first rung vertex. Expected counts follow from rings of 16 vertices for the
 * ribbon and 8 for sticks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../../QUIBDataTests/BuiltStructures.hpp"
#include "QUIBRender/Geometry/RibbonBuilder.hpp"
#include "QUIBRender/Geometry/RibbonMesh.hpp"

namespace quib {
namespace {

using testing::StructureBuilder;
using Kind = SecondaryStructureKind;

// Places one CA per residue 3.8 apart along x and gives the whole chain a single kind, so the
// profile has no change of kind to blend across. The y offset alternates between 0 and 0.3, which
// keeps the points from being exactly collinear. Residue numbers start at 1, but residue indices
// start at 0.
RibbonGeometry straightChain(int residues, Kind kind = Kind::coil) {
    StructureBuilder b;
    b.chain("A");
    for (int i = 0; i < residues; ++i) b.residue("ALA", i + 1).atom("CA", "C", 3.8f * float(i), 0.3f * float(i % 2), 0);
    const Structure s = b.build();
    SecondaryStructure ss;
    ss.codes.assign(s.residues.size(), kind);
    return RibbonBuilder::build(s, ss, std::nullopt);
}

// The default atom 41 with selection on gives a pick value of 85 on ribbon vertices. The three
// callbacks ignore the residue index they receive, so a wrong index passed by the mesh does not
// show in tests that use this helper.
RibbonMesh meshOf(const RibbonGeometry& g, Style style = Style::cartoon, RibbonOptions options = {},
                  std::uint8_t slot = 7, std::int64_t atom = 41, bool selected = true) {
    RibbonMesh mesh;
    // The callbacks go in as slot, selected, atom, which differs from this helper's own parameter
    // order of slot, atom, selected. Their results convert to one another implicitly, so a swap
    // would still compile.
    mesh.build(
        g, style, options, [&](std::int32_t) { return slot; }, [&](std::int32_t) { return selected; },
        [&](std::int32_t) { return atom; });
    return mesh;
}

TEST(RibbonProfile, DimensionsExponentsAndArrowHeads) {
    struct Case {
        const char* what;
        Style style;
        Kind kind;
        bool nucleic;
        // Position along an arrowhead, falling to 0 at the tip. Values of 1 and above, infinity
        // included, mean plain body; the rows with 0.875, 0.5 and 0 lie inside a head.
        float tail;
        // The first flag picks how a head ends: blended into the coil's 0.2 section, or narrowed
        // to zero width at full thickness. With the second flag off, a tail of 0.25 still gives
        // the plain body.
        bool intoLoop, arrows;
        float width, thickness, exponent;
    };
    // Half extents, like the expected values in the table, so a strand is 2.8 wide and 0.8 thick.
    // A head opens at 1.5 w, which is 2.1.
    const float w = 1.4f, h = 0.4f, inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"cartoon helix", Style::cartoon, Kind::alphaHelix, false, inf, false, true, 1.35f, 0.25f, 5},
        {"cartoon 3-10 helix", Style::cartoon, Kind::helix310, false, inf, false, true, 1.35f, 0.25f, 5},
        {"cartoon strand body", Style::cartoon, Kind::betaStrand, false, 2, true, true, w, h, 5},
        {"cartoon coil", Style::cartoon, Kind::coil, false, inf, false, true, 0.2f, 0.2f, 2},
        {"cartoon nucleotide", Style::cartoon, Kind::coil, true, inf, false, true, 0.5f, 0.5f, 2},
        {"ribbon squared off whatever the kind", Style::ribbon, Kind::turn, false, inf, false, true, 0.9f, 0.08f, 5},
        {"tube is round", Style::tube, Kind::alphaHelix, false, inf, false, true, 0.4f, 0.4f, 2},
        {"worm", Style::worm, Kind::betaStrand, false, inf, false, true, 0.5f, 0.5f, 2},
        {"trace", Style::trace, Kind::coil, true, inf, false, true, 0.15f, 0.15f, 2},
        {"another style", Style::sticks, Kind::coil, false, inf, false, true, 0.4f, 0.4f, 2},
        // Into a loop: 0.2 + x (1.5 w - 0.2), down to the coil's own section.
        {"head into a loop at 0.875", Style::cartoon, Kind::betaStrand, false, 0.875f, true, true,
         0.2f + 0.875f * (1.5f * w - 0.2f), 0.2f + 0.875f * (h - 0.2f), 2 + 0.875f * 3},
        {"head into a loop at 0.5", Style::cartoon, Kind::isolatedBridge, false, 0.5f, true, true,
         0.2f + 0.5f * (1.5f * w - 0.2f), 0.2f + 0.5f * (h - 0.2f), 3.5f},
        {"head into a loop at its tip", Style::cartoon, Kind::betaStrand, false, 0, true, true, 0.2f, 0.2f, 2},
        // At a segment end: 1.5 w x tail, to a point.
        {"head at a segment end", Style::cartoon, Kind::betaStrand, false, 0.5f, false, true, 1.5f * w * 0.5f, h, 5},
        {"point at a segment end", Style::cartoon, Kind::betaStrand, false, 0, false, true, 0, h, 5},
        {"arrows off", Style::cartoon, Kind::betaStrand, false, 0.25f, true, false, w, h, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For the tail of 0.875 into a loop this gives a half width of 0.2 + 0.875 * 1.9 = 1.8625,
        // a half thickness of 0.375 and an exponent of 4.625. At a segment end with a tail of 0.5
        // the half width is 1.05 and the thickness stays at 0.4.
        const RibbonCrossSection p =
            RibbonProfile::arrowProfile(c.style, c.kind, c.nucleic, c.tail, c.intoLoop, c.arrows);
        EXPECT_FLOAT_EQ(p.halfWidth, c.width);
        EXPECT_FLOAT_EQ(p.halfThickness, c.thickness);
        EXPECT_FLOAT_EQ(p.exponent, c.exponent);
    }
    // Given base dimensions replace the table's.
    const RibbonDimensions blended{1.0f, 0.3f};
    // The head scales from the given width of 1.0 instead of 1.4, so it opens at 1.5 and has come
    // down to 0.85 halfway along.
    EXPECT_FLOAT_EQ(
        RibbonProfile::arrowProfile(Style::cartoon, Kind::betaStrand, false, 0.5f, true, true, &blended).halfWidth,
        0.2f + 0.5f * (1.5f - 0.2f));
}

TEST(RibbonMesh, SweptTubeCarriesSlotPickAndOutwardUnitNormals) {
    const RibbonGeometry g = straightChain(6);
    const RibbonMesh mesh = meshOf(g, Style::tube);
    ASSERT_EQ(std::size_t(mesh.vertexCount()), g.samples.size() * 16);
    // Neighbouring rings are joined by 16 quads of two triangles, hence 96 indices for each gap
    // between samples. The exact count also shows that the tube has no end caps.
    EXPECT_EQ(std::size_t(mesh.indexCount()), (g.samples.size() - 1) * 16 * 6);
    EXPECT_EQ(mesh.residentBytes(), mesh.vertexCount() * 32 + mesh.indexCount() * 4);
    for (std::size_t v = 0; v < mesh.vertices().size(); ++v) {
        const MeshVertex& x = mesh.vertices()[v];
        EXPECT_EQ(x.slot, 7.0f);
        // The pick packs atom and selection as 2 * (atom + 1) + selected, here 2 * 42 + 1.
        EXPECT_EQ(x.pick, 85.0f);
        const Vec3 n{x.nx, x.ny, x.nz};
        EXPECT_NEAR(norm(n), 1, 1e-4);
        // Rings follow sample order, so dividing the vertex number by 16 finds the sample it was
        // swept around. This holds here because the chain forms one unbroken run of samples.
        const RibbonSample& s = g.samples[v / 16];
        const Vec3 off = Vec3{x.x, x.y, x.z} - s.position;
        EXPECT_GT(dot(n, off), 0) << v;
        // Equal half extents and an exponent of 2 make the section a true circle, so the distance
        // is the same at every angle.
        EXPECT_NEAR(norm(off), 0.4f, 1e-4);
    }
    for (const std::uint32_t i : mesh.indices()) EXPECT_LT(i, mesh.vertexCount());
}

// A float holds consecutive integers exactly up to 2^24. Atom 8,388,606 when selected packs to
// 16,777,215, just below that limit; the next atom would pack to 16,777,216 or more and gets 0,
// the same value as having no atom.
TEST(RibbonMesh, PickValuesBeyondWhatAFloatHoldsAreNotPickable) {
    const RibbonGeometry g = straightChain(3);
    struct Case {
        std::int64_t atom;
        bool selected;
        float pick;
    };
    const Case cases[] = {{41, true, 85},        {41, false, 84},     {-1, false, 0}, {8'388'606, true, 16'777'215},
                          {8'388'607, false, 0}, {8'388'607, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atom);
        const RibbonMesh mesh = meshOf(g, Style::cartoon, {}, 3, c.atom, c.selected);
        // An empty mesh would let the loop below pass without comparing anything.
        ASSERT_FALSE(mesh.isEmpty());
        for (const MeshVertex& v : mesh.vertices()) EXPECT_EQ(v.pick, c.pick);
    }
}

// The mesh is filled first so that the failed build has something to clear. A build that yields
// nothing must not leave the previous triangles on display.
TEST(RibbonMesh, NothingToDrawLeavesTheMeshEmpty) {
    RibbonMesh mesh;
    const std::vector<MeshVertex> one(3);
    ASSERT_TRUE(mesh.upload(one, {0, 1, 2}));
    EXPECT_FALSE(mesh.build(
        RibbonGeometry(), Style::cartoon, {}, [](std::int32_t) { return std::uint8_t(0); },
        [](std::int32_t) { return false; }, [](std::int32_t) { return std::int64_t(-1); }));
    EXPECT_TRUE(mesh.isEmpty());
    EXPECT_EQ(mesh.indexCount(), 0);
}

// The x coordinate serves as a tag that tells which batch a vertex came from once several batches
// share one buffer.
std::vector<MeshVertex> verticesAt(std::initializer_list<float> xs) {
    std::vector<MeshVertex> out;
    for (const float x : xs) out.push_back(MeshVertex{x, 0, 0, 0, 0, 0, 1, 0});
    return out;
}

TEST(RibbonMesh, AppendsOffsetIndicesAndKeepEveryLineList) {
    RibbonMesh mesh;
    // On an empty mesh, append is upload.
    EXPECT_TRUE(mesh.append(verticesAt({0, 1, 2}), std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(mesh.indices(), (std::vector<std::uint32_t>{0, 1, 2}));
    // A map wire frame, then the unit cell: both line lists stay.
    EXPECT_TRUE(mesh.appendLines(verticesAt({10, 11}), std::vector<std::uint32_t>{0, 1}));
    EXPECT_TRUE(mesh.appendLines(verticesAt({20, 21, 22}), std::vector<std::uint32_t>{0, 1, 1, 2}));
    // The first line batch starts after three triangle vertices and the second after five, so {0,
    // 1, 1, 2} becomes {5, 6, 6, 7}. Triangles and lines share one vertex buffer but keep separate
    // index lists.
    EXPECT_EQ(mesh.lineIndices(), (std::vector<std::uint32_t>{3, 4, 5, 6, 6, 7}));
    // More triangles later keep the lines and count from the combined vertices.
    EXPECT_TRUE(mesh.append(verticesAt({30, 31, 32}), std::vector<std::uint32_t>{2, 1, 0}));
    // Eight vertices were already held, so {2, 1, 0} moves to {10, 9, 8} with its winding order
    // kept.
    EXPECT_EQ(mesh.indices(), (std::vector<std::uint32_t>{0, 1, 2, 10, 9, 8}));
    EXPECT_EQ(mesh.lineIndices(), (std::vector<std::uint32_t>{3, 4, 5, 6, 6, 7}));
    EXPECT_EQ(mesh.vertexCount(), 11);
    for (const std::uint32_t i : mesh.lineIndices()) EXPECT_GE(mesh.vertices()[i].x, 10);
    EXPECT_EQ(mesh.vertices()[10].x, 32);
    // Eleven vertices and six triangle indices make 376 bytes; the six line indices are not part
    // of this sum.
    EXPECT_EQ(mesh.residentBytes(), 11 * 32 + 6 * 4);

    // Empty inputs, indices past their own vertices and broken primitives are
    // refused and change nothing.
    EXPECT_FALSE(mesh.append({}, std::vector<std::uint32_t>{0}));
    EXPECT_FALSE(mesh.appendLines(verticesAt({1}), {}));
    // Index 3 would exist in the combined buffer of 11 vertices, but the check is against the
    // three vertices of this batch, before any offset is added.
    EXPECT_FALSE(mesh.append(verticesAt({1, 2, 3}), std::vector<std::uint32_t>{0, 1, 3}));
    // Triangles need a multiple of three indices and lines an even number, so four here and three
    // in the line case below are refused.
    EXPECT_FALSE(mesh.append(verticesAt({1, 2, 3}), std::vector<std::uint32_t>{0, 1, 2, 0}));
    EXPECT_FALSE(mesh.appendLines(verticesAt({1, 2}), std::vector<std::uint32_t>{0, 1, 1}));
    EXPECT_FALSE(mesh.appendLines(verticesAt({1, 2}), std::vector<std::uint32_t>{0, 2}));
    EXPECT_FALSE(mesh.upload(verticesAt({1, 2, 3}), {0, 1, 5}));
    EXPECT_EQ(mesh.vertexCount(), 11);
    EXPECT_EQ(mesh.indexCount(), 6);
    EXPECT_EQ(mesh.lineIndexCount(), 6);

    // Upload replaces everything, lines included.
    EXPECT_TRUE(mesh.upload(verticesAt({0, 1, 2}), {0, 1, 2}));
    EXPECT_TRUE(mesh.lineIndices().empty());
    // An upload without vertices also returns false, yet it empties the mesh, unlike the upload
    // with an index out of range above, which left the old contents in place.
    EXPECT_FALSE(mesh.upload({}, {0}));
    EXPECT_TRUE(mesh.isEmpty());

    // Lines alone: vertices and lines held, no triangles.
    RibbonMesh lines;
    EXPECT_TRUE(lines.appendLines(verticesAt({0, 1}), std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(lines.indexCount(), 0);
    EXPECT_EQ(lines.vertexCount(), 2);
    EXPECT_EQ(lines.lineIndexCount(), 2);
}

TEST(RibbonMesh, SticksAndPlatesAddTheirVerticesAndTriangles) {
    std::vector<Vec3> hexagon;
    for (int k = 0; k < 6; ++k)
        hexagon.push_back({1.4f * std::cos(float(k) * 1.0471976f), 1.4f * std::sin(float(k) * 1.0471976f), 0});
    struct Case {
        const char* what;
        std::function<void(std::vector<MeshVertex>&, std::vector<std::uint32_t>&)> add;
        std::size_t vertices, triangles;
    };
    const Case cases[] = {
        {"stick",
         [](auto& v, auto& i) {
             RibbonMesh::appendStick({0, 0, 0}, {0, 0, 2}, 0.25f, 4, v, i);
         },
         16, 16},
        {"stick with touching ends",
         [](auto& v, auto& i) {
             // A length of 0.00005 gives no usable axis direction, so nothing is added.
             RibbonMesh::appendStick({0, 0, 0}, {0, 0, 5e-5f}, 0.25f, 4, v, i);
         },
         0, 0},
        // Two faces of 7 vertices and 6 triangles, then six rim tubes.
        {"filled 6-ring",
         [&](auto& v, auto& i) {
             // The totals are 110 vertices and 108 triangles, since each of the six edges adds a
             // stick of 16 vertices and 16 triangles.
             RibbonMesh::appendPlate(hexagon, {0, 0, 0}, {0, 0, 1}, 0.0625f, 0.1875f, 4, v, i);
         },
         14 + 6 * 16, 12 + 6 * 16},
        // Two faces of 5 vertices and 4 triangles, then four side quads.
        {"block",
         [&](auto& v, auto& i) {
             // The outline reduces the six ring points to four corners. With the rim value at 0
             // the edges get flat side walls in place of tubes, four vertices to a wall so that
             // corners keep sharp normals.
             const RingPlate plate{hexagon, {0, 0, 0}, {0, 0, 1}};
             RibbonMesh::appendPlate(plate.blockOutline(), {0, 0, 0}, {0, 0, 1}, 0.25f, 0, 4, v, i);
         },
         10 + 4 * 4, 8 + 4 * 2},
        {"ring of two points",
         [](auto& v, auto& i) {
             RibbonMesh::appendPlate({{0, 0, 0}, {1, 0, 0}}, {0.5f, 0, 0}, {0, 0, 1}, 0.25f, 0, 4, v, i);
         },
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Five vertices are present beforehand, so indices that were not offset by the current
        // buffer size would fall below 5 and be caught.
        std::vector<MeshVertex> v(5);
        std::vector<std::uint32_t> i;
        c.add(v, i);
        EXPECT_EQ(v.size() - 5, c.vertices);
        ASSERT_EQ(i.size(), 3 * c.triangles);
        for (const std::uint32_t k : i) {
            EXPECT_GE(k, 5u);
            EXPECT_LT(k, v.size());
        }
        for (std::size_t k = 5; k < v.size(); ++k) {
            EXPECT_EQ(v[k].slot, 4.0f);
            // These functions take a slot but no atom, so the pick stays at 0.
            EXPECT_EQ(v[k].pick, 0.0f);
        }
    }
    // Side walls face away from the centre.
    std::vector<MeshVertex> v;
    std::vector<std::uint32_t> i;
    const RingPlate plate{hexagon, {0, 0, 0}, {0, 0, 1}};
    RibbonMesh::appendPlate(plate.blockOutline(), {0, 0, 0}, {0, 0, 1}, 0.25f, 0, 4, v, i);
    // The first ten vertices belong to the two faces, whose normals run along z. The plate is
    // centred on the origin, so a wall vertex's own x and y give the outward direction.
    for (std::size_t k = 10; k < v.size(); ++k) EXPECT_GT(v[k].nx * v[k].x + v[k].ny * v[k].y, 0);
}

// A short protein chain (residues 0..4) and one nucleotide rung.
RibbonGeometry chainWithRung(std::int32_t rungResidue, Vec3 p5, Vec3 p3) {
    RibbonGeometry g = straightChain(5);
    RibbonRung rung;
    rung.phosphate5 = p5;
    rung.phosphate3 = p3;
    rung.residueIndex = rungResidue;
    rung.glycosidic = p5 + Vec3{0, 0, 6};
    rung.anchor = p5 + Vec3{0, 0, 5};
    rung.sugarAtom = p5 + Vec3{0, 0, 4};
    // Steps of one radian end at 5, short of a full turn, so the six points go once round the
    // circle in order.
    for (int k = 0; k < 6; ++k)
        rung.base.ring.push_back(rung.glycosidic + Vec3{std::cos(float(k)), std::sin(float(k)), 1});
    rung.base.centre = rung.glycosidic + Vec3{0, 0, 1};
    rung.base.planeNormal = {0, 0, 1};
    g.rungs.push_back(rung);
    return g;
}

// The chain lies near y = 0 and the rung's phosphates at y = 30 and 34, so the y coordinate alone
// tells the two possible starts apart. Residue 5 is one past the last drawn residue, 4, and
// attaches to the ribbon's end; residue 40 has no neighbour there.
TEST(RibbonMesh, RungsStartOnTheRibbonOnlyWhenTheirResidueIsDrawnNearby) {
    struct Case {
        const char* what;
        std::int32_t residue;
        bool onRibbon;
    };
    const Case cases[] = {
        {"residue beside a drawn one", 5, true},
        {"no drawn residue within one: the stick starts at its own backbone point", 40, false},
    };
    const Vec3 p5{8, 30, 0}, p3{8, 34, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RibbonGeometry g = chainWithRung(c.residue, p5, p3);
        const Vec3 own = g.rungs[0].backbonePoint(false);
        const Vec3 start = RibbonMesh::rungStart(g, g.rungs[0], false);
        if (c.onRibbon)
            EXPECT_NEAR(start.y, g.samples.back().position.y, 0.5f);
        else
            EXPECT_EQ(start, own);

        // The ladder stick's near ring is centred on that start.
        const RibbonMesh ribbonOnly = meshOf(g, Style::tube);
        const RibbonMesh mesh = meshOf(g, Style::cartoon, RibbonOptions(true, BaseStyle::ladder));
        const std::size_t first = std::size_t(ribbonOnly.vertexCount());
        ASSERT_EQ(std::size_t(mesh.vertexCount()), first + 16);
        Vec3 centre;
        // The stick stores its near and far ring alternately, so the even offsets pick out the
        // eight near vertices, and their mean is the ring's centre.
        for (std::size_t k = first; k < first + 16; k += 2) {
            const MeshVertex& x = mesh.vertices()[k];
            centre = centre + Vec3{x.x, x.y, x.z};
        }
        EXPECT_NEAR(norm(centre / 8 - start), 0, 1e-4);
    }
}

TEST(RibbonMesh, BaseStylesAndStylesDecideTheRungGeometry) {
    const RibbonGeometry g = chainWithRung(5, {8, 30, 0}, {8, 34, 0});
    // Tube style draws no rungs, which makes this the size of the ribbon part alone.
    const std::int64_t ribbon = meshOf(g, Style::tube).vertexCount();
    struct Case {
        Style style;
        BaseStyle bases;
        std::int64_t added;
    };
    const Case cases[] = {
        {Style::cartoon, BaseStyle::hidden, 0},
        {Style::tube, BaseStyle::filled, 0},
        {Style::worm, BaseStyle::blocks, 0},
        {Style::cartoon, BaseStyle::ladder, 16},
        {Style::ribbon, BaseStyle::ladder, 16},
        // A stick, the base plate (14 + six rims) and the anchor stick.
        {Style::cartoon, BaseStyle::filled, 16 + 14 + 6 * 16 + 16},
        // A stick and the block (10 face vertices, 4 side quads).
        {Style::cartoon, BaseStyle::blocks, 16 + 10 + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.style.rawValue()) + " " + std::string(c.bases.rawValue()));
        // The ring count is the same in every style: only rungs differ.
        EXPECT_EQ(meshOf(g, c.style, RibbonOptions(true, c.bases)).vertexCount() - ribbon, c.added);
        // Every rung vertex picks the rung's own nucleotide, with its
        // selection, as the backbone's vertices pick theirs: a click on a
        // base selects it.
        RibbonMesh mesh;
        // Residue 5 maps to atom 105 and is selected, packing to 213. The nearest drawn residue,
        // 4, would give 210, so a rung that borrowed its pick from the ribbon would fail.
        mesh.build(
            g, c.style, RibbonOptions(true, c.bases), [](std::int32_t) { return std::uint8_t(7); },
            [](std::int32_t r) { return r == 5; }, [](std::int32_t r) { return std::int64_t(100 + r); });
        for (std::size_t k = std::size_t(ribbon); k < mesh.vertices().size(); ++k)
            EXPECT_EQ(mesh.vertices()[k].pick, MeshVertex::packPick(105, true)) << k;
    }
}

} // namespace
} // namespace quib
