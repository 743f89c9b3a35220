/*
 * Draws small scenes of spheres, bonds, ribbons and lines into a 128 × 128 offscreen target and
 * reads back pick IDs, depth and colour. Each drawing test fills its geometry buffers, binds and
 * clears the target, encodes with a camera block and then compares pixels with geometry worked out
 * on the CPU. An ID of 0 is background, an atom writes its index plus one, and bonds also set the
 * top bit. One renderer is shared by most tests, so those that count its work or break its shaders
 * make their own. Other tests provoke allocation, compile and driver failures and check the
 * resulting errors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

#include "../QUIBDataTests/BuiltStructures.hpp"
#include "GLTestSupport.hpp"
#include "QUIBData/Analysis/HydrogenPlacement.hpp"
#include "QUIBRender/GL/GLPalette.hpp"
#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/GL/ImpostorShaders.hpp"
#include "QUIBRender/Scene/MaterialTable.hpp"
#include "QUIBRender/Scene/PaletteTexture.hpp"
#include "QUIBRender/GL/RenderError.hpp"
#include "QUIBRender/GL/RibbonShaders.hpp"

namespace quib {
namespace {

constexpr int kSize = 128;

// Compiling the programs on llvmpipe is the slow part: one renderer serves the file.
ImpostorRenderer& renderer() {
    static ImpostorRenderer made(test::device());
    return made;
}

// With a field of view of 30° at distance 10, half the view is 10 tan 15° = 2.68 Å at the target,
// in both projections. Many positions and pixel numbers below rest on this.
Camera lookingDownZ(bool orthographic, float distance = 10) {
    return Camera({0, 0, 0}, distance, Quat::identity(), 30, 1, 100, orthographic);
}

CameraUniforms uniforms(const Camera& camera, int atomCount = 1, int instances = 1) {
    return CameraUniforms(camera, kSize, kSize, atomCount, instances, {0, 0}, TierAAppearance(Material::matte),
                          Lighting::threePoint, true);
}

// A miss keeps depth 1, the far end of the depth range.
struct Hit {
    bool covered = false;
    double depth = 1;
};

// The analytic sphere seen through pixel centre (px + dx, py + dy): the
// camera's own matrices, the ray of each projection, the near root.
Hit analyticSphere(const CameraUniforms& u, Vec3 centreWorld, double r, double px, double py) {
    const Vec4 c = u.view * Vec4{centreWorld.x, centreWorld.y, centreWorld.z, 1};
    // Pixel rows count down from the top while normalized y points up, hence the flipped sign.
    const double ndcX = px / (kSize / 2.0) - 1, ndcY = 1 - py / (kSize / 2.0);
    const double p00 = u.projection[0][0], p11 = u.projection[1][1];
    const bool ortho = u.depthParams.z > 0.5;
    double o[3] = {0, 0, 0}, d[3] = {0, 0, -1};
    // Orthographic rays are parallel and start at the pixel's own place on the view plane;
    // perspective rays all start at the eye and differ in direction.
    if (ortho) {
        o[0] = (ndcX - u.projection[3][0]) / p00;
        o[1] = (ndcY - u.projection[3][1]) / p11;
    } else {
        d[0] = ndcX / p00;
        d[1] = ndcY / p11;
        // The direction must have unit length, because the quadratic below leaves out its leading
        // coefficient.
        const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + 1);
        for (double& v : d) v /= n;
    }
    const double oc[3] = {o[0] - c.x, o[1] - c.y, o[2] - c.z};
    // Half the usual linear term, so the roots are -b ± √(b² - cc). For a sphere of radius 1.7
    // seen head on from 10 Å: b = -10, cc = 100 - 2.89 = 97.11, the discriminant is 2.89 and the
    // near hit lies at 10 - 1.7 = 8.3.
    const double b = oc[0] * d[0] + oc[1] * d[1] + oc[2] * d[2];
    const double cc = oc[0] * oc[0] + oc[1] * oc[1] + oc[2] * oc[2] - r * r;
    const double disc = b * b - cc;
    if (disc < 0) return {};
    const double t = -b - std::sqrt(disc);
    const double hit[3] = {o[0] + t * d[0], o[1] + t * d[1], o[2] + t * d[2]};
    const Mat4& P = u.projection;
    // The matrix is indexed by column and then row. z / w is compared with the depth buffer as it
    // stands, so the projection must already map to 0..1.
    const double z = P[0][2] * hit[0] + P[1][2] * hit[1] + P[2][2] * hit[2] + P[3][2];
    const double w = P[0][3] * hit[0] + P[1][3] * hit[1] + P[2][3] * hit[2] + P[3][3];
    return {true, z / w};
}

TEST(ImpostorRendererTests, EveryCameraBlockHasTheCPULayout) {
    auto& r = renderer();
    const auto& set = r.pipelines(ImpostorRenderer::colourFormat);
    // Three matrices of 64 bytes come first, then vectors of 16 bytes each. The CPU block is sent
    // as raw bytes, so one shifted member would garble every value after it.
    const std::vector<std::pair<const char*, GLint>> members = {
        {"CameraUniforms.viewProjection", 0}, {"CameraUniforms.view", 64},      {"CameraUniforms.projection", 128},
        {"CameraUniforms.eye", 192},          {"CameraUniforms.viewport", 208}, {"CameraUniforms.depthParams", 224},
        {"CameraUniforms.instancing", 240},   {"CameraUniforms.material", 256}, {"CameraUniforms.lighting", 272}};
    // Each program declares the block for itself, so each one has to be checked.
    for (const auto* pipeline : {&set.impostor, &set.cylinder, &set.ribbon, &set.mesh}) {
        const GLuint program = pipeline->program.name();
        const GLuint block = glGetProgramResourceIndex(program, GL_UNIFORM_BLOCK, "CameraUniforms");
        ASSERT_NE(block, GL_INVALID_INDEX);
        const GLenum sizeProperty = GL_BUFFER_DATA_SIZE;
        GLint size = 0;
        glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, block, 1, &sizeProperty, 1, nullptr, &size);
        EXPECT_EQ(size, GLint(CameraUniforms::bytes));
        for (const auto& [name, offset] : members) {
            const GLuint index = glGetProgramResourceIndex(program, GL_UNIFORM, name);
            ASSERT_NE(index, GL_INVALID_INDEX) << name;
            const GLenum offsetProperty = GL_OFFSET;
            // Starts at -1 so that a query which writes nothing cannot pass for the member at
            // offset 0.
            GLint found = -1;
            glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &offsetProperty, 1, nullptr, &found);
            EXPECT_EQ(found, offset) << name;
        }
    }
}

TEST(ImpostorRendererTests, SphereMatchesTheAnalyticDiskDepthAndIDs) {
    auto device = test::device();
    auto& r = renderer();
    GPUGeometry geometry(device, 2);
    // The fourth component is the sphere's radius.
    geometry.positions()[0] = {0, 0, 0, 1.7f};
    // A hidden atom in view draws nothing.
    geometry.positions()[1] = {0, 2.3f, 0, 0.3f};
    geometry.writeVisible({true, false});
    const std::vector<std::uint8_t> slots = {5, 6};
    geometry.write(std::span<const std::uint8_t>(slots));
    InstanceTransforms single(*device, {});
    test::RasterTarget target(*device, kSize, kSize);
    for (bool ortho : {false, true}) {
        SCOPED_TRACE(ortho ? "orthographic" : "perspective");
        const CameraUniforms u = uniforms(lookingDownZ(ortho), 2);
        target.bindAndClear();
        r.encodeSpheres(geometry, single, u, r.pipelines(ImpostorRenderer::colourFormat));
        glFinish();
        const auto ids = target.ids();
        const auto depth = target.depth();
        int inside = 0, rimSkipped = 0, wrong = 0;
        double worstDepth = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const Hit h = analyticSphere(u, {0, 0, 0}, 1.7, x + 0.5, y + 0.5);
                // Coverage right at the outline can turn on float rounding in the shader. A pixel
                // is skipped when one of its four neighbours disagrees with it about being
                // covered.
                bool nearRim = false;
                for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                    nearRim |= analyticSphere(u, {0, 0, 0}, 1.7, x + 0.5 + dx, y + 0.5 + dy).covered != h.covered;
                if (nearRim) {
                    ++rimSkipped;
                    continue;
                }
                const std::uint32_t id = ids[std::size_t(y * kSize + x)];
                // Pixels outside the disk must read 0, so this also catches the hidden atom, which
                // would write ID 2.
                if (id != (h.covered ? 1u : 0u)) ++wrong;
                if (h.covered) {
                    ++inside;
                    worstDepth = std::max(worstDepth, std::abs(depth[std::size_t(y * kSize + x)] - h.depth));
                }
            }
        EXPECT_EQ(wrong, 0);
        // The disk's radius is about 1.7 / 2.68 × 64 = 40.6 pixels, roughly 5200 pixels of area.
        // The two bounds make sure that the rim rule has not skipped most of the comparison.
        EXPECT_GT(inside, 3000);
        EXPECT_LT(rimSkipped, 800);
        EXPECT_LE(worstDepth, 1e-5);
        // Rows come back top first: the sphere is centred, so the first row is empty.
        EXPECT_EQ(ids[0], 0u);
        EXPECT_EQ(ids[std::size_t(64 * kSize + 64)], 1u);
    }
}

// A sphere must not be dropped because its centre is outside the view, nor cut short when the eye
// is almost touching it.
TEST(ImpostorRendererTests, SpheresReachingIntoTheViewDrawTheirVisiblePart) {
    auto device = test::device();
    auto& r = renderer();
    test::RasterTarget target(*device, kSize, kSize);
    InstanceTransforms single(*device, {});
    struct Case {
        const char* name;
        Vec3 centre;
        float distance;
        bool ortho;
    };
    // Orthographic half width is 2.68 Å: a centre at x 3.5 lies off screen.
    for (const Case& c : {Case{"centre off screen", {3.5f, 0, 0}, 10, true},
                          Case{"centre off screen, perspective", {3.3f, 0, 0}, 10, false},
                          Case{"filling the view", {0, 0, 0}, 1.72f, false}}) {
        SCOPED_TRACE(c.name);
        GPUGeometry geometry(device, 1);
        geometry.positions()[0] = {c.centre.x, c.centre.y, c.centre.z, 1.7f};
        geometry.writeVisible({true});
        Camera camera = lookingDownZ(c.ortho, c.distance);
        // In the last case the eye is 1.72 Å from the centre and so 0.02 Å from the surface; the
        // usual near plane at 1 would cut the front away.
        camera.nearPlane = 0.01f;
        const CameraUniforms u = uniforms(camera);
        target.bindAndClear();
        r.encodeSpheres(geometry, single, u, r.pipelines(ImpostorRenderer::colourFormat));
        const auto ids = target.ids();
        int covered = 0, wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const Hit h = analyticSphere(u, c.centre, 1.7, x + 0.5, y + 0.5);
                bool nearRim = false;
                for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                    nearRim |= analyticSphere(u, c.centre, 1.7, x + 0.5 + dx, y + 0.5 + dy).covered != h.covered;
                if (nearRim) continue;
                // Counted so that a case in which the sphere covers nothing cannot pass.
                covered += h.covered;
                wrong += ids[std::size_t(y * kSize + x)] != (h.covered ? 1u : 0u);
            }
        EXPECT_GT(covered, 300);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ImpostorRendererTests, CopiesReadTheirInstanceRows) {
    auto device = test::device();
    auto& r = renderer();
    GPUGeometry geometry(device, 1);
    geometry.positions()[0] = {0, 0, 0, 0.5f};
    geometry.writeVisible({true});
    AssemblyInstance shifted;
    shifted.transform.translation = {1.5f, 0, 0};
    shifted.provenance = "shift";
    InstanceTransforms two(*device, {shifted});
    // One transform was given, and the identity is put in front of it, so copy 0 is the geometry
    // as stored.
    ASSERT_EQ(two.count(), 2);
    test::RasterTarget target(*device, kSize, kSize);
    target.bindAndClear();
    // The camera block carries the atom and instance counts, here 1 and 2, and must agree with the
    // buffers being drawn.
    const CameraUniforms u = uniforms(lookingDownZ(true), 1, 2);
    r.encodeSpheres(geometry, two, u, r.pipelines(ImpostorRenderer::colourFormat));
    const auto ids = target.ids();
    // Orthographic: 1.5 Å is 1.5 / (10 tan 15°) of the half width.
    const int shiftedColumn = 64 + int(std::lround(1.5 / (10 * std::tan(15 * std::numbers::pi / 180)) * 64));
    EXPECT_EQ(ids[std::size_t(64 * kSize + 64)], 1u) << "copy 0 is the untransformed geometry";
    // The copy writes the same ID as the original: a pick names the atom, not the instance.
    EXPECT_EQ(ids[std::size_t(64 * kSize + shiftedColumn)], 1u);
    // The mirrored column 28 must stay empty, which catches a translation applied with the wrong
    // sign.
    EXPECT_EQ(ids[std::size_t(64 * kSize + 64 - (shiftedColumn - 64))], 0u);
}

TEST(ImpostorRendererTests, HatchStripesKeepTheirPixelWidthNearAndFar) {
    auto device = test::device();
    auto& r = renderer();
    GPUGeometry geometry(device, 1);
    geometry.positions()[0] = {0, 0, 0, 1.7f};
    geometry.writeVisible({true});
    // Black: every lit pixel is 0, so a hatched pixel is exactly the stripe's grey.
    const std::vector<std::uint8_t> black = {*PaletteTexture::greySlot(0)};
    geometry.write(std::span<const std::uint8_t>(black));
    const std::vector<HonestyTexture> hatched = {HonestyTexture::hatched};
    geometry.write(std::span<const HonestyTexture>(hatched));
    InstanceTransforms single(*device, {});
    test::RasterTarget target(*device, kSize, kSize);
    // The sphere's size on screen changes with distance but the stripe formula below does not, so
    // stripes fixed to the surface would fail at one of the two.
    for (float distance : {8.0f, 20.0f}) {
        SCOPED_TRACE(distance);
        target.bindAndClear();
        r.encodeSpheres(geometry, single, uniforms(lookingDownZ(false, distance)),
                        r.pipelines(ImpostorRenderer::colourFormat));
        const auto ids = target.ids();
        const auto colour = target.colourBGRA();
        int checked = 0, wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const std::size_t k = std::size_t(y * kSize + x);
                if (ids[k] != 1u) continue;
                // Stripes run diagonally with a period of 1 / 0.17 = 5.9 pixels along a row, 42%
                // of it lit. Pixel (64, 60) gives 125 × 0.17 = 21.25, a fraction of 0.25 and so a
                // stripe; pixel (60, 60) gives 20.57 and stays black.
                const double s = std::fmod((x + 0.5 + y + 0.5) * 0.17, 1.0);
                if (std::abs(s - 0.42) < 1e-3 || s < 1e-3) continue; // on a stripe's edge
                const bool stripe = s < 0.42;
                ++checked;
                // Bytes come back as blue, green, red, alpha, so offset 2 is red. On grey stripes
                // over black one channel is enough to tell them apart.
                if ((colour[4 * k + 2] > 100) != stripe) ++wrong;
            }
        EXPECT_GT(checked, 200);
        EXPECT_EQ(wrong, 0);
    }
}

// Placed evenly about the origin, so the bond's midpoint falls on the middle of the target.
Structure bondedPair() { return testing::StructureBuilder().atom("C", "C", -2, 0, 0).atom("N", "N", 2, 0, 0).build(); }

TEST(ImpostorRendererTests, BondHalvesCarryTheirAtomsSplitAtTheMidpoint) {
    auto device = test::device();
    auto& r = renderer();
    const Structure s = bondedPair();
    BondGeometry bonds(device, 1);
    const std::vector<std::uint8_t> colours = {3, 9};
    bonds.write(s, BondTable({Bond(0, 1, false)}, 2), 0.4f, std::span<const std::uint8_t>(colours),
                Transform::identity);
    test::RasterTarget target(*device, kSize, kSize);
    for (bool ortho : {false, true}) {
        SCOPED_TRACE(ortho ? "orthographic" : "perspective");
        target.bindAndClear();
        r.encodeBonds(bonds, uniforms(lookingDownZ(ortho)), r.pipelines(ImpostorRenderer::colourFormat));
        const auto ids = target.ids();
        int carbon = 0, nitrogen = 0, misplaced = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const std::uint32_t id = ids[std::size_t(y * kSize + x)];
                if (id == 0) continue;
                const double centre = x + 0.5; // the midpoint projects to x = 64
                // The top bit marks a bond, and the rest is the index plus one of the atom that
                // owns this half.
                if (id == 0x80000001u) {
                    ++carbon;
                    // One pixel of slack on either side of the midpoint allows for rounding where
                    // the halves meet.
                    if (centre > 65) ++misplaced;
                } else if (id == 0x80000002u) {
                    ++nitrogen;
                    if (centre < 63) ++misplaced;
                } else {
                    // No other ID may appear: each half has to pick one of its own two atoms.
                    ++misplaced;
                }
            }
        EXPECT_GT(carbon, 200);
        EXPECT_GT(nitrogen, 200);
        EXPECT_EQ(misplaced, 0);
    }
}

// A bond is an open tube whose ends are normally hidden by the atoms' spheres. Seen end on it has
// no side to show, and neither this view nor a radius of 0 may leave stray pixels.
TEST(ImpostorRendererTests, BondSeenAlongItsAxisOrHiddenDrawsNothing) {
    auto device = test::device();
    auto& r = renderer();
    const Structure s = bondedPair();
    test::RasterTarget target(*device, kSize, kSize);
    struct Case {
        const char* name;
        float radius;
        bool alongAxis, ortho;
    };
    for (const Case& c : {Case{"along, perspective", 0.4f, true, false}, Case{"along, orthographic", 0.4f, true, true},
                          Case{"radius 0", 0.0f, false, false}}) {
        SCOPED_TRACE(c.name);
        BondGeometry bonds(device, 1);
        bonds.write(s, BondTable({Bond(0, 1, false)}, 2), c.radius, std::nullopt, Transform::identity);
        Camera camera = lookingDownZ(c.ortho);
        if (c.alongAxis) camera.orientation = Quat::rotationDegrees(90, {0, 1, 0}); // the eye on +x
        target.bindAndClear();
        r.encodeBonds(bonds, uniforms(camera), r.pipelines(ImpostorRenderer::colourFormat));
        const auto ids = target.ids();
        // Every one of the 16384 pixels must still be background.
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 0u), kSize * kSize);
    }
}

// Where a world point projects, in pixels from the top left.
std::pair<double, double> pixelOf(const CameraUniforms& u, Vec3 world) {
    const Vec4 clip = u.projection * (u.view * Vec4{world.x, world.y, world.z, 1});
    return {(clip.x / clip.w + 1) * kSize / 2.0, (1 - clip.y / clip.w) * kSize / 2.0};
}

// A hydrogen is no atom, so no sphere covers its end of a riding stick: that
// end is a round cap of the stick's radius, picked as the parent. The same
// stick between two atoms stays open there.
TEST(ImpostorRendererTests, RidingStickEndsInARoundCapAtTheHydrogen) {
    auto device = test::device();
    auto& r = renderer();
    constexpr float radius = 0.4f;
    const Vec3 hydrogenAt{1, 0, 0};
    const Structure carbon = testing::StructureBuilder().atom("C", "C", -1, 0, 0).build();
    const std::vector<HydrogenPlacement::Placed> hydrogens = {{0, hydrogenAt.x, hydrogenAt.y, hydrogenAt.z}};
    const std::vector<std::uint8_t> parentSlots = {3}, hydrogenSlots = {9};
    BondGeometry riding(device, 1);
    // The leading 0 of the hydrogen's record is its parent's index, and that parent is what the
    // pick below must report.
    riding.writeRiding(0, carbon, hydrogens, radius, parentSlots, hydrogenSlots, Transform::identity);
    // The fourth component of the second endpoint tells the shader how to end the stick: 1 closes
    // it with a round cap, 0 leaves it open.
    EXPECT_EQ(riding.endpointPair(0).second[3], 1.0f);
    const Structure pair = testing::StructureBuilder().atom("C", "C", -1, 0, 0).atom("N", "N", 1, 0, 0).build();
    BondGeometry open(device, 1);
    open.write(pair, BondTable({Bond(0, 1, false)}, 2), radius, std::nullopt, Transform::identity);
    EXPECT_EQ(open.endpointPair(0).second[3], 0.0f);

    struct Case {
        const char* name;
        bool ortho, alongAxis;
    };
    test::RasterTarget target(*device, kSize, kSize);
    for (const Case& c : {Case{"side, perspective", false, false}, Case{"side, orthographic", true, false},
                          Case{"along, perspective", false, true}, Case{"along, orthographic", true, true}}) {
        SCOPED_TRACE(c.name);
        Camera camera = lookingDownZ(c.ortho);
        if (c.alongAxis) camera.orientation = Quat::rotationDegrees(90, {0, 1, 0}); // the eye on +x
        const CameraUniforms u = uniforms(camera);
        // Just past the hydrogen along the stick, inside the cap's outline.
        const auto [px, py] = pixelOf(u, {hydrogenAt.x + 0.6f * radius, 0, 0});
        const int x = int(px), y = int(py);
        const Hit cap = analyticSphere(u, hydrogenAt, radius, x + 0.5, y + 0.5);
        // Guards the test itself: if the chosen pixel missed the cap, the depth comparison below
        // would mean nothing.
        ASSERT_TRUE(cap.covered);
        const std::size_t at = std::size_t(y * kSize + x);

        target.bindAndClear();
        r.encodeBonds(riding, u, r.pipelines(ImpostorRenderer::colourFormat));
        glFinish();
        // Atom 0 plus one with the bond bit set: the cap picks the carbon, since the hydrogen has
        // no number of its own.
        EXPECT_EQ(target.ids()[at], 0x80000001u);
        // The cap must have the depth of a true sphere around the hydrogen, not that of a flat
        // disk across the stick's end.
        EXPECT_NEAR(target.depth()[at], cap.depth, 1e-5);

        // The target is cleared again, or the capped stick's pixels would remain and be read as
        // the open one's.
        target.bindAndClear();
        r.encodeBonds(open, u, r.pipelines(ImpostorRenderer::colourFormat));
        glFinish();
        EXPECT_EQ(target.ids()[at], 0u);
    }
}

RibbonMesh facingQuad(float slot, float pick) {
    std::vector<MeshVertex> vertices;
    for (auto [x, y] : {std::pair{-2.0f, -2.0f}, {2.0f, -2.0f}, {2.0f, 2.0f}, {-2.0f, 2.0f}})
        vertices.push_back(MeshVertex{x, y, 0, slot, 0, 0, 1, pick});
    RibbonMesh mesh;
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a mesh.
    EXPECT_TRUE(mesh.upload(vertices, {0, 1, 2, 0, 2, 3}));
    return mesh;
}

TEST(ImpostorRendererTests, RibbonWritesItsPickIDAndLinesWriteNone) {
    auto device = test::device();
    auto& r = renderer();
    RibbonMesh mesh = facingQuad(7, MeshVertex::packPick(41, true));
    // The pick value holds the atom's index plus one, doubled, with the flag in the lowest bit: 2
    // × 42 + 1 = 85. Leaving 0 free lets a vertex pick no atom.
    ASSERT_EQ(mesh.vertices()[0].pick, 85.0f);
    // A line across the top, outside the quad.
    const std::vector<MeshVertex> line = {MeshVertex{-2, 2.4f, 0, 7, 0, 0, 1, 0},
                                          MeshVertex{2, 2.4f, 0, 7, 0, 0, 1, 0}};
    const std::vector<std::uint32_t> pair = {0, 1};
    // The pair counts from the line's own vertices, not from the quad's four that are already in
    // the mesh.
    ASSERT_TRUE(mesh.appendLines(line, pair));
    RibbonMeshBuffers buffers(device);
    ASSERT_TRUE(buffers.upload(mesh));
    InstanceTransforms single(*device, {});
    test::RasterTarget target(*device, kSize, kSize);
    target.bindAndClear();
    const CameraUniforms u = uniforms(lookingDownZ(true));
    r.encodeRibbon(buffers, single, u, r.pipelines(ImpostorRenderer::colourFormat));
    r.encodeLines(buffers, single, u, r.pipelines(ImpostorRenderer::colourFormat));
    const auto ids = target.ids();
    const auto colour = target.colourBGRA();
    // The shader drops the flag bit and writes 42, atom 41 plus one.
    EXPECT_EQ(ids[std::size_t(64 * kSize + 64)], 42u);
    EXPECT_EQ(ids[0], 0u);
    // Orthographic half height 10 tan 15° = 2.68 Å: y = 2.4 is row 64 - 2.4 / 2.68 × 64.
    const int lineRow = 64 - int(std::lround(2.4 / (10 * std::tan(15 * std::numbers::pi / 180)) * 64));
    int lit = 0;
    // The line is one row of pixels whose exact place depends on rounding, so the rows on both
    // sides of row 7 are read and one of them must be lit.
    for (int dy = -1; dy <= 1; ++dy) {
        const std::size_t k = std::size_t((lineRow + dy) * kSize + 64);
        EXPECT_EQ(ids[k], 0u);
        // The clear leaves alpha at 0, so full alpha shows that something was drawn even where the
        // ID is 0.
        lit += colour[4 * k + 3] == 255 ? 1 : 0;
    }
    EXPECT_GE(lit, 1) << "the line is drawn, with ID 0";
    EXPECT_THROW(r.encodeRibbon(buffers, single, u, r.pipelines(ImpostorRenderer::colourFormat), 3),
                 std::invalid_argument);
}

TEST(ImpostorRendererTests, RibbonIndicesPastTheVerticesDrawNothing) {
    auto device = test::device();
    auto& r = renderer();
    std::vector<MeshVertex> vertices;
    for (auto [x, y] : {std::pair{-2.0f, -2.0f}, {2.0f, -2.0f}, {2.0f, 2.0f}, {-2.0f, 2.0f}})
        vertices.push_back(MeshVertex{x, y, 0, 7, 0, 0, 1, MeshVertex::packPick(41, false)});
    // The second triangle names vertex 9 of 4; read as zeros it would cover
    // the wedge from the left edge to the centre.
    const std::vector<std::uint32_t> indices = {0, 1, 2, 0, 9, 3};
    RibbonMeshBuffers buffers(device);
    // The upload accepts the bad index; the check is on what the drawing makes of it.
    ASSERT_TRUE(buffers.upload(vertices, indices));
    InstanceTransforms single(*device, {});
    test::RasterTarget target(*device, kSize, kSize);
    target.bindAndClear();
    r.encodeRibbon(buffers, single, uniforms(lookingDownZ(true)), r.pipelines(ImpostorRenderer::colourFormat));
    const auto ids = target.ids();
    // This pixel is at about (1.1, -1.5) Å, inside the first triangle, which must survive its
    // faulty neighbour.
    EXPECT_EQ(ids[std::size_t(100 * kSize + 90)], 42u) << "the whole triangle still draws";
    // About (-1.0, 1.4) Å, where the second triangle would lie if its middle index were 2.
    EXPECT_EQ(ids[std::size_t(30 * kSize + 40)], 0u);
    // About (-1.4, 0) Å, inside the wedge that a vertex read as zeros would fill.
    EXPECT_EQ(ids[std::size_t(64 * kSize + 30)], 0u);
}

// Three atoms side by side as spheres, as bond halves and as cartoon
// triangles that pick them: the first two carry codes (metallic, toon), the
// third none. Every pixel of a coded atom is the pixel a draw wholly in its
// material makes, and the third atom, like a triangle that picks no atom,
// keeps the draw's own material.
TEST(ImpostorRendererTests, EachCodedAtomIsLitInItsOwnMaterialAndTheRestInTheDraws) {
    using M = Material;
    auto device = test::device();
    auto& r = renderer();
    const Structure s = testing::StructureBuilder()
                            .atom("C", "C", -1.8f, 0, 0)
                            .atom("N", "N", 0, 0, 0)
                            .atom("O", "O", 1.8f, 0, 0)
                            .build();
    // Two codes for three atoms: the list is short on purpose, so the third atom tests the
    // fallback.
    const std::vector<Material> coded = {M::metallic, M::toon};
    const Material drawn = M::matte;
    GPUGeometry geometry(device, 3);
    geometry.positions()[0] = {-1.8f, 0, 0, 0.7f};
    geometry.positions()[1] = {0, 0, 0, 0.7f};
    geometry.positions()[2] = {1.8f, 0, 0, 0.7f};
    // Mid grey, so a highlight is not lost in a channel lit full already.
    const std::uint8_t grey = *PaletteTexture::greySlot(50);
    const std::vector<std::uint8_t> slots = {grey, grey, grey};
    geometry.write(std::span<const std::uint8_t>(slots));
    geometry.writeVisible({true, true, true});
    BondGeometry bonds(device, 2);
    bonds.write(s, BondTable({Bond(0, 1, false), Bond(1, 2, false)}, 3), 0.4f, std::span<const std::uint8_t>(slots),
                Transform::identity);
    // One quad per atom, the last picking none, each turned to the
    // cartoon's highlight (normal halfway between the key and the eye).
    const Vec3 facing = normalize(CameraUniforms::keyDirection + Vec3{0, 0, 1});
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    for (int atom = 0; atom < 3; ++atom) {
        // A pick of -1 packs to 0, so the third quad belongs to no atom and can take no code.
        const float x = -1.8f + 1.8f * float(atom), pick = MeshVertex::packPick(atom < 2 ? atom : -1, false);
        const auto first = std::uint32_t(vertices.size());
        for (auto [dx, dy] : {std::pair{-0.7f, -1.0f}, {0.7f, -1.0f}, {0.7f, 1.0f}, {-0.7f, 1.0f}})
            vertices.push_back(MeshVertex{x + dx, dy, 0, float(grey), facing.x, facing.y, facing.z, pick});
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(first + k);
    }
    RibbonMesh mesh;
    ASSERT_TRUE(mesh.upload(vertices, indices));
    RibbonMeshBuffers quads(device);
    ASSERT_TRUE(quads.upload(mesh));
    // Halves take their atom's code; atoms past the codes have none.
    geometry.writeMaterials(coded);
    bonds.writeMaterials(coded);
    EXPECT_EQ(geometry.materialCode(0), MaterialTable::code(M::metallic));
    EXPECT_EQ(geometry.materialCode(2), 0);
    // The flag selects the bond's second end. Bond 0 runs from atom 0 to 1 and bond 1 from atom 1
    // to 2, so both halves at atom 1 are toon and the far end of bond 1 has no code.
    EXPECT_EQ(bonds.materialCode(0, true), MaterialTable::code(M::toon));
    EXPECT_EQ(bonds.materialCode(1, false), MaterialTable::code(M::toon));
    EXPECT_EQ(bonds.materialCode(1, true), 0);
    InstanceTransforms single(*device, {});
    test::RasterTarget target(*device, kSize, kSize);
    const Camera camera = lookingDownZ(true);

    enum class Kind { spheres, bonds, cartoon };
    struct Drawn {
        std::vector<std::uint8_t> colour;
        std::vector<std::uint32_t> ids;
    };
    // The buffers are shared by all draws, so the codes are written anew each time; an empty list
    // takes away those left by the previous draw.
    const auto draw = [&](Kind kind, Material material, bool withCodes) {
        geometry.writeMaterials(withCodes ? coded : std::vector<Material>());
        bonds.writeMaterials(withCodes ? coded : std::vector<Material>());
        const CameraUniforms u(camera, kSize, kSize, 3, 1, {0, 0}, TierAAppearance(material), Lighting::threePoint,
                               true);
        const auto& set = r.pipelines(ImpostorRenderer::colourFormat);
        target.bindAndClear();
        if (kind == Kind::spheres) r.encodeSpheres(geometry, single, u, set);
        if (kind == Kind::bonds) r.encodeBonds(bonds, u, set);
        // A ribbon's vertices carry picks but no codes, so the atom geometry is passed along for
        // the material of the picked atom to be looked up.
        if (kind == Kind::cartoon) r.encodeRibbon(quads, single, u, set, 0, std::nullopt, 0, &geometry);
        return Drawn{target.colourBGRA(), target.ids()};
    };
    for (const Kind kind : {Kind::spheres, Kind::bonds, Kind::cartoon}) {
        SCOPED_TRACE(kind == Kind::spheres ? "spheres" : kind == Kind::bonds ? "bonds" : "cartoon");
        const Drawn mixed = draw(kind, drawn, true);
        // Reference draws without codes, in the order of the atoms: whole[i] is the material that
        // atom i must show, and whole[2] is also the draw's own material.
        const std::vector<Drawn> whole = {draw(kind, M::metallic, false), draw(kind, M::toon, false),
                                          draw(kind, drawn, false)};
        std::array<int, 3> pixels{}, mismatched{}, unlikeTheDraws{}, brightest{}, brightestInTheDraws{};
        // All four draws share camera and geometry, so one pixel index means the same surface
        // point in each of them.
        for (std::size_t p = 0; p < mixed.ids.size(); ++p) {
            const std::uint32_t id = mixed.ids[p] & ~Frame::bondFlag;
            // The cartoon's quad of no atom is drawn with ID 0 over the cleared (transparent) ground.
            if (id == 0 && !(kind == Kind::cartoon && mixed.colour[4 * p + 3] == 255)) continue;
            // Taking off the one gives the atom's index; an ID of 0 that got past the check above
            // is the third quad.
            const std::size_t atom = id == 0 ? 2 : std::min<std::size_t>(id - 1, 2);
            ++pixels[atom];
            const auto at = [p](const Drawn& d) {
                return std::vector<std::uint8_t>(&d.colour[4 * p], &d.colour[4 * p + 4]);
            };
            // Exact equality of all four bytes: a coded atom must go through the same lighting as
            // a whole draw in its material, not merely look similar.
            if (at(mixed) != at(whole[atom])) ++mismatched[atom];
            if (at(mixed) != at(whole[2])) ++unlikeTheDraws[atom];
            // A highlight is white: it lifts the weakest channel.
            const auto whiteness = [p](const Drawn& d) {
                return int(std::min({d.colour[4 * p], d.colour[4 * p + 1], d.colour[4 * p + 2]}));
            };
            brightest[atom] = std::max(brightest[atom], whiteness(mixed));
            brightestInTheDraws[atom] = std::max(brightestInTheDraws[atom], whiteness(whole[2]));
        }
        for (std::size_t atom = 0; atom < 3; ++atom) {
            SCOPED_TRACE(atom);
            EXPECT_GT(pixels[atom], 150);
            EXPECT_EQ(mismatched[atom], 0);
        }
        EXPECT_GT(brightest[0], brightestInTheDraws[0] + 40) << "the metallic atom's highlight";
        // The atom without a code must not pick up any of its neighbour's highlight.
        EXPECT_EQ(brightest[2], brightestInTheDraws[2]);
        // Bands change only part of the surface, so a tenth of the pixels is enough to show that
        // the toon code took effect.
        EXPECT_GT(unlikeTheDraws[1], pixels[1] / 10) << "the toon atom's bands";
    }
}

TEST(ImpostorRendererTests, PipelinesAreKeptPerFormat) {
    auto& r = renderer();
    // The renderer is shared, so earlier tests may already have added sets; the count is compared
    // with this value and not with 0.
    const int before = r.extraPipelineSets();
    const auto* standard = &r.pipelines(ImpostorRenderer::colourFormat);
    EXPECT_EQ(r.extraPipelineSets(), before);
    const auto* hdr = &r.pipelines(GL_RGBA16F);
    EXPECT_NE(hdr, standard);
    // A repeated request must return the same set, since building one means compiling and linking
    // programs.
    EXPECT_EQ(&r.pipelines(GL_RGBA16F), hdr);
    EXPECT_EQ(hdr->impostor.colourFormat, GLenum(GL_RGBA16F));
    // Another format gets its own set rather than the first one's.
    const auto* wide = &r.pipelines(GL_RGBA32F);
    EXPECT_NE(wide, hdr);
    EXPECT_EQ(wide->mesh.colourFormat, GLenum(GL_RGBA32F));
}

TEST(ImpostorRendererTests, ScaleWritesOnlyOnChange) {
    auto device = test::device();
    // A renderer of its own, so that the count of writes starts from nothing.
    ImpostorRenderer fresh(device);
    const Ramp rainbow = Ramps::rainbow();
    fresh.useScale(rainbow);
    fresh.useScale(rainbow);
    // The second call passes an equal ramp and must not write to the texture again.
    EXPECT_EQ(fresh.scaleWrites(), 1);
    // No ramp means that the one in place stays, not that it is cleared.
    fresh.useScale(std::nullopt);
    EXPECT_EQ(fresh.scaleWritten(), rainbow);
    const auto bytes = GLPalette::read(fresh.palette());
    const auto expected = PaletteTexture::texel(PaletteTexture::scaleSamples(rainbow)[10]);
    // Reads one texel, number 10 of the scale, at 4 bytes per texel past the slots that come
    // before scaleBase.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + 4 * (PaletteSlots::scaleBase + 10)));
}

TEST(ImpostorRendererTests, RefusedTexturesAndBrokenSourcesAreWordedErrors) {
    auto device = test::device();
    // Both the injected faults and the time sink outlive this test, so a destructor resets them on
    // each way out, a failed assertion included.
    struct Reset {
        GLDevice& d;
        ~Reset() {
            d.faults() = {};
            ImpostorRenderer::cpuTimeSink = nullptr;
        }
    } reset{*device};
    // The shared renderer has to exist before textures are refused, or its own construction could
    // fail here.
    auto& r = renderer(); // made before any refusal
    std::vector<std::string> labels;
    ImpostorRenderer::cpuTimeSink = [&](const std::string& label, double) { labels.push_back(label); };
    device->faults().refuseTexture = true;
    try {
        (void)r.texture(ImpostorRenderer::idFormat, 100, 50);
        ADD_FAILURE() << "texture made";
    } catch (const GPUError& error) {
        // 100 × 50 pixels at 4 bytes each is 20000 bytes, the size the error must report.
        EXPECT_EQ(error, GPUError::allocationFailed(20000));
    }
    // The attempt is timed under its label even though it failed.
    EXPECT_EQ(labels, (std::vector<std::string>{"texture 100x50"}));
    // The refusal is lifted so that the renderers below fail for their shader sources alone.
    device->faults() = {};

    auto sources = ImpostorRenderer::Sources::standard();
    // The broken function is compiled in the fragment stage only, and the error must still name
    // the source it came from.
    sources.ribbon += "\n#ifdef QUIB_FRAGMENT_STAGE\nvoid broken() { undeclared = 1; }\n#endif\n";
    try {
        ImpostorRenderer broken(device, sources);
        ADD_FAILURE() << "made";
    } catch (const RenderError& error) {
        EXPECT_EQ(error.kind(), RenderError::Kind::shaderCompilation);
        // Searching with rfind from position 0 tests for a prefix. The text after it is the
        // driver's own log, which differs between drivers.
        EXPECT_EQ(error.description().rfind("a GLSL shader did not compile:\nRibbonShaders: ", 0), 0u)
            << error.description();
    }
    sources = ImpostorRenderer::Sources::standard();
    const auto at = sources.cylinder.find("void cylinder_fragment(");
    // The 23 characters replaced are exactly the text searched for. The renamed function is still
    // valid GLSL, so the failure must come from the check for the entry function and give its
    // name.
    sources.cylinder.replace(at, 23, "void cylinder_fragmentX(");
    try {
        ImpostorRenderer missing(device, sources);
        ADD_FAILURE() << "made";
    } catch (const RenderError& error) {
        EXPECT_EQ(error, RenderError::missingShaderFunction("cylinder_fragment"));
    }
}

TEST(InstanceTransformsTests, IdentityComesFirst) {
    auto device = test::device();
    InstanceTransforms empty(*device, {});
    EXPECT_EQ(empty.count(), 1);
    // A transform takes three rows of four floats, 48 bytes; the constant bottom row is left out.
    EXPECT_EQ(empty.buffer().length(), 48);
    std::vector<float> rows(12);
    empty.buffer().read(0, rows.data(), 48);
    EXPECT_EQ(rows, (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(empty.provenance(), (std::vector<std::string>{"identity"}));

    AssemblyInstance t;
    t.transform.translation = {1, 2, 3};
    t.provenance = "op 2";
    InstanceTransforms one(*device, {t});
    EXPECT_EQ(one.count(), 2);
    EXPECT_EQ(one.provenance(), (std::vector<std::string>{"identity", "op 2"}));
    EXPECT_EQ(one.transforms()[1], t.transform);
    // An identity that already leads the list is not added again, so the count stays 2 and the
    // buffer at 2 × 48 = 96 bytes.
    InstanceTransforms already(*device, {AssemblyExpander::identity(), t});
    EXPECT_EQ(already.count(), 2);
    EXPECT_EQ(already.residentBytes(), 96);
}

TEST(RibbonMeshBuffersTests, EmptyMeshesHoldNothing) {
    auto device = test::device();
    RibbonMeshBuffers buffers(device);
    // An empty mesh reports false and makes no buffers, so a caller has to test the result before
    // drawing.
    EXPECT_FALSE(buffers.upload(RibbonMesh()));
    EXPECT_EQ(buffers.vertices(), nullptr);
    EXPECT_EQ(buffers.indexCount(), 0);
    ASSERT_TRUE(buffers.upload(facingQuad(1, 0)));
    EXPECT_EQ(buffers.vertexCount(), 4);
    // Two triangles are 6 indices of 4 bytes each.
    EXPECT_EQ(buffers.indices()->length(), 24);
    EXPECT_EQ(buffers.lineIndices(), nullptr);
    device->faults().refuseBuffer = true;
    // The buffers still hold the earlier quad at this point; a failed upload has to drop it, so
    // that stale geometry is not drawn in place of the new.
    EXPECT_FALSE(buffers.upload(facingQuad(1, 0)));
    device->faults() = {};
    EXPECT_EQ(buffers.vertices(), nullptr) << "a failed upload leaves no buffer";
}

TEST(ImpostorRendererChild, CappedDriverCannotMakeARenderer) {
    // In an ordinary run the driver is not capped and a renderer could be made, so the body is
    // meant for the child process only.
    if (!test::isChild()) GTEST_SKIP() << "run by ImpostorRendererTests.CappedDriverGivesNoDevice";
    try {
        ImpostorRenderer made;
        ADD_FAILURE() << "a renderer on a 3.3 driver";
    } catch (const GPUError& error) {
        EXPECT_EQ(error, GPUError::noDevice());
    }
}

TEST(ImpostorRendererTests, CappedDriverGivesNoDevice) {
    // The version cap is an environment variable that Mesa reads when a context is made. It needs
    // a separate process, because this one already has its device.
    const auto run = test::runChild("MESA_GL_VERSION_OVERRIDE=3.3", "ImpostorRendererChild.*");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The exit code is also 0 when the child test is skipped or the filter matches nothing, so the
    // output must show that one test really passed.
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

} // namespace
} // namespace quib
