/*
 * Compares stills drawn by the CPU path with those of the raster path, and with a ray-traced
 * still, over one shared scene of atoms, bonds and cartoon. Most tests render the same view by two
 * routes and count the pixels that disagree away from ID edges, where small differences in
 * coverage are expected. The scene and the renderer are built once and kept for the whole run, so
 * a test that changes the selection, the still path or boundaryAA has to put it back. Other tests
 * cover which path is chosen, thread independence, adaptive sampling and the softened cartoon
 * boundary.
 */
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "../QUIBDataTests/BuiltStructures.hpp"
#include "GLTestSupport.hpp"
#include "QUIBData/Analysis/HydrogenPlacement.hpp"
#include "QUIBData/Analysis/BondInference.hpp"
#include "QUIBData/Analysis/SecondaryStructure.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBRender/GL/GLPalette.hpp"
#include "QUIBRender/Scene/BondGeometry.hpp"
#include "QUIBRender/Traced/CPUStill.hpp"
#include "QUIBRender/Scene/GPUGeometry.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/Scene/InstanceTransforms.hpp"
#include "QUIBRender/Scene/Marking.hpp"
#include "QUIBRender/Scene/PaletteTexture.hpp"
#include "QUIBRender/Geometry/RibbonBuilder.hpp"
#include "QUIBRender/Geometry/RibbonMesh.hpp"
#include "QUIBRender/Scene/RibbonMeshBuffers.hpp"
#include "QUIBRender/Traced/TracedStill.hpp"

namespace quib {
namespace {

constexpr int kWidth = 160, kHeight = 120;
// Atoms 40 to 59 are selected; the end is exclusive. compare() relies on this range to know which
// pixels may carry an outline, so it must agree with what the scene writes.
constexpr int kFirstSelected = 40, kEndSelected = 60;

// Made at first use and shared by the tests, so its still path, boundaryAA and last depth texture
// carry over from one render to the next.
ImpostorRenderer& renderer() {
    static ImpostorRenderer made(test::device());
    return made;
}

// Ball-and-stick for the first residues over the whole 1UBQ cartoon, with
// honesty codes, selected atoms (outlined) and selected residues (glowing).
struct MixedScene {
    Structure structure;
    std::unique_ptr<GPUGeometry> geometry;
    std::unique_ptr<BondGeometry> bonds;
    std::shared_ptr<RibbonMesh> meshShared = std::make_shared<RibbonMesh>();
    // The mesh sits on the heap behind the shared pointer, so this reference stays good when the
    // scene is moved out of the lambda that builds it. The traced still takes a share of the same
    // mesh.
    RibbonMesh& mesh = *meshShared;
    std::unique_ptr<RibbonMeshBuffers> ribbon;
    Camera camera{Vec3{0, 0, 0}, 50, Quat::identity(), 30, 1, 1000, false};
};

// The scene is built at the first call and handed out by mutable reference, since withSelection()
// rewrites its selected flags between renders.
MixedScene& scene() {
    static MixedScene s = [] {
        MixedScene m;
        m.structure = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1ubq.cif");
        const std::int64_t atoms = m.structure.atomCount();
        constexpr std::int64_t shown = 160;
        m.geometry = std::make_unique<GPUGeometry>(test::device(), atoms);
        m.geometry->write(m.structure, 1.0f, Transform::identity);
        const auto n = std::size_t(atoms);
        std::vector<std::uint8_t> slots(n);
        std::vector<bool> visible(n), selected(n);
        std::vector<HonestyTexture> honesty(n, HonestyTexture::none);
        for (std::int64_t i = 0; i < atoms; ++i) {
            // Atoms use palette slots 1 to 5 and the cartoon below 6 to 9, so the two never share
            // a slot.
            slots[std::size_t(i)] = std::uint8_t(1 + i % 5);
            visible[std::size_t(i)] = i < shown;
            selected[std::size_t(i)] = i >= kFirstSelected && i < kEndSelected;
            // Four runs of 30 atoms take the codes 0 to 3, so atom 29 has code 0 and atom 30 code
            // 1. From atom 120 on, atoms keep `none`, which leaves shown atoms with and without a
            // code.
            if (i < 120) honesty[std::size_t(i)] = HonestyTexture::Value(i / 30);
        }
        m.geometry->write(slots);
        m.geometry->writeVisible(visible);
        m.geometry->writeSelected(selected);
        m.geometry->write(honesty);

        const BondTable table = BondInference::infer(m.structure);
        // Room for 150 bonds, and write() drops whatever the table holds beyond that.
        m.bonds = std::make_unique<BondGeometry>(test::device(), 150);
        m.bonds->write(m.structure, table, BondGeometry::defaultRadius, slots, Transform::identity);

        const SecondaryStructure secondary = DSSP::assign(m.structure);
        const RibbonGeometry ribbon = RibbonBuilder::build(m.structure, secondary, std::nullopt);
        // The first function gives a residue's colour slot, the second its selected state:
        // residues 3, 14, 25 and so on glow. The third starts the pick IDs at atomCount, just past
        // the last atom index, so no residue shares an ID with an atom.
        m.mesh.build(
            ribbon, Style::cartoon, RibbonOptions(), [](std::int32_t r) { return std::uint8_t(6 + r % 4); },
            [](std::int32_t r) { return r % 11 == 3; },
            // Pick IDs of their own, so where the cartoon meets an atom's sphere the IDs show the edge.
            [&](std::int32_t r) { return m.structure.atomCount() + r; });
        m.ribbon = std::make_unique<RibbonMeshBuffers>(test::device());
        m.ribbon->upload(m.mesh.vertices(), m.mesh.indices());

        std::vector<Vec4> points;
        for (const auto& v : m.mesh.vertices()) points.push_back({v.x, v.y, v.z, 0});
        // The view is fitted to the cartoon's vertices at the aspect of the test image, 160 by
        // 120. Rendering at another aspect would no longer match this framing.
        m.camera.frame(points, float(kWidth) / float(kHeight), 0.06f, 0, Camera::Fit::thisOrientation);
        return m;
    }();
    return s;
}

// What the still reads of the scene, with the renderer's palette bytes.
CPUStill::Inputs stillInputs(const MixedScene& s, std::span<const std::uint8_t> palette) {
    // The geometry and bonds go in as raw pointers that the scene goes on owning. The palette
    // comes as a span, so callers keep its bytes in a variable of their own while the inputs are
    // in use.
    CPUStill::Inputs inputs;
    inputs.geometry = s.geometry.get();
    inputs.bonds = s.bonds.get();
    inputs.ribbonVertices = s.mesh.vertices();
    inputs.ribbonIndices = s.mesh.indices();
    inputs.palette = palette;
    return inputs;
}

// The scene's selected atoms, or none (no outline).
void withSelection(bool on) {
    MixedScene& s = scene();
    std::vector<bool> selected(std::size_t(s.structure.atomCount()), false);
    // With `on` false the loop ends at once and the all-false flags are written. This changes the
    // shared scene, so tests that switch the selection off end with withSelection(true).
    for (int i = kFirstSelected; on && i < kEndSelected; ++i) selected[std::size_t(i)] = true;
    s.geometry->writeSelected(selected);
}

// The structure and a copy turned a quarter about the view axis through the framed centre, shifted right.
const InstanceTransforms& twoCopies() {
    static const InstanceTransforms made = [] {
        const Vec3 c = scene().camera.target;
        const std::array<float, 9> turn{0, -1, 0, 1, 0, 0, 0, 0, 1};
        // The turn maps (x, y) to (-y, x). Adding this offset sends the centre (c.x, c.y) to (c.x
        // + 12, c.y), so the copy turns about its own centre and lands 12 to the right.
        const Transform t(turn, {c.x + c.y + 12, c.y - c.x, 0});
        return InstanceTransforms(*test::device(), {AssemblyInstance{Transform::identity, {}, "identity"},
                                                    AssemblyInstance{t, {}, "turned"}});
    }();
    return made;
}

// Renders the shared scene by the given path and then sets the path back to automatic and
// boundaryAA to true. Callers can therefore mix paths freely without one render affecting the
// next.
Frame still(ImpostorRenderer::StillPath path, const Camera& camera, int samples, Material material, Lighting lighting,
            bool boundaryAA = true, const InstanceTransforms* instances = nullptr) {
    MixedScene& s = scene();
    ImpostorRenderer& r = renderer();
    r.setStillPath(path);
    r.boundaryAA = boundaryAA;
    Frame f = r.render(*s.geometry, s.bonds.get(), s.ribbon.get(), instances, camera, kWidth, kHeight,
                       {0.1f, 0.2f, 0.3f, 1}, samples, material, lighting, std::nullopt);
    r.setStillPath(ImpostorRenderer::StillPath::automatic);
    r.boundaryAA = true;
    return f;
}

// Pixels of `a` and `b` whose neighbourhood out to `reach` holds one ID in both.
bool offEdge(const Frame& a, const Frame& b, int x, int y, int reach = 1) {
    const std::uint32_t id = a.id(x, y);
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            // Coordinates are clamped, so a pixel at the image border is judged by the neighbours
            // it has. The default reach of 1 looks at 3 by 3 pixels. Passing the same frame twice
            // asks about that frame's own edges.
            const int u = std::clamp(x + dx, 0, a.width - 1), v = std::clamp(y + dy, 0, a.height - 1);
            if (a.id(u, v) != id || b.id(u, v) != id) return false;
        }
    return true;
}

// The first three count disagreements. `compared` and `covered` tell the tests that enough pixels
// were looked at for a count of zero to mean something.
struct Differences {
    int idsOffEdge = 0, depthOffEdge = 0, colourOffEdge = 0, compared = 0, covered = 0;
};

// Counts disagreements in three stages: IDs where the raster has no edge nearby, then depth and
// colour where both frames agree on the ID all round. A pixel with a wrong ID is counted once and
// not compared further.
Differences compare(const Frame& raster, const Frame& cpu) {
    Differences d;
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) {
            d.covered += raster.isCovered(x, y);
            // Only the raster's edges are consulted here. If the CPU frame were consulted too, a
            // wrong ID in it would look like an edge and be skipped instead of counted.
            if (!offEdge(raster, raster, x, y)) continue;
            if (cpu.id(x, y) != raster.id(x, y)) {
                ++d.idsOffEdge;
                continue;
            }
            // A selected atom's outline follows its ID edges Marking::edgeScale pixels in.
            const auto marked = Frame::marking(raster.id(x, y));
            const bool selected = marked && *marked >= kFirstSelected && *marked < kEndSelected;
            // Where an outline may run, both frames must agree over the wider reach, since an edge
            // that differs by one pixel shifts the outline several pixels inside it.
            if (!offEdge(raster, cpu, x, y, selected ? Marking::edgeScale : 1)) continue;
            ++d.compared;
            if (std::fabs(cpu.depthAt(x, y) - raster.depthAt(x, y)) > 1e-5f) ++d.depthOffEdge;
            const std::size_t at = 4 * (std::size_t(y) * std::size_t(raster.width) + std::size_t(x));
            // Each channel may differ by up to 3 of 255. The break counts a pixel once, however
            // many channels are off.
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(cpu.colour[at + c]) - int(raster.colour[at + c])) > 3) {
                    ++d.colourOffEdge;
                    break;
                }
        }
    return d;
}

TEST(CPUStill, MatchesTheRasterOffIDEdges) {
    struct Case {
        const char* name;
        bool orthographic;
        int samples;
        Material material;
        Lighting lighting;
        bool boundaryAA;
        bool outline = true;
        bool copies = false;
    };
    // The rows vary projection, sample count, material, lighting and boundary softening together,
    // so one row alone doesn't show which setting caused a difference. Where the last two values
    // are left out, the outline is on and there is one copy.
    const Case cases[] = {
        {"matte, one sample", false, 1, Material::matte, Lighting::threePoint, true},
        {"glossy, jittered", false, 4, Material::glossy, Lighting::dramatic, true},
        {"jittered, no outline", false, 5, Material::clay, Lighting::threePoint, true, false},
        {"toon posterised", false, 1, Material::toon, Lighting::flat, true},
        {"hard cartoon boundary", false, 1, Material::metallic, Lighting::rim, false},
        {"orthographic", true, 3, Material::waxy, Lighting::ambientOnly, true},
        {"two copies", false, 2, Material::glossy, Lighting::threePoint, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        withSelection(c.outline);
        Camera camera = scene().camera;
        camera.isOrthographic = c.orthographic;
        const InstanceTransforms* copies = c.copies ? &twoCopies() : nullptr;
        const Frame raster =
            still(ImpostorRenderer::StillPath::raster, camera, c.samples, c.material, c.lighting, c.boundaryAA, copies);
        const Frame cpu =
            still(ImpostorRenderer::StillPath::cpu, camera, c.samples, c.material, c.lighting, c.boundaryAA, copies);
        ASSERT_EQ(cpu.colour.size(), raster.colour.size());
        const Differences d = compare(raster, cpu);
        // Two empty frames would agree perfectly. So more than 1920 of the 19200 pixels must be
        // covered, and the pixels compared must number more than half of those covered.
        EXPECT_GT(d.covered, kWidth * kHeight / 10);
        EXPECT_GT(d.compared, d.covered / 2);
        EXPECT_EQ(d.idsOffEdge, 0);
        EXPECT_EQ(d.depthOffEdge, 0);
        EXPECT_EQ(d.colourOffEdge, 0);
    }
    withSelection(true);
}

// A riding hydrogen is no atom, so its end of the stick is a round cap: the
// CPU still draws it as the raster does, and the pixel just past the
// hydrogen picks as the parent.
TEST(CPUStill, RidingStickCapMatchesTheRaster) {
    auto device = test::device();
    constexpr float radius = 0.4f;
    // The carbon sits at x = -1 and its hydrogen at x = 1. The hydrogen is passed to writeRiding
    // alone and never enters the atom geometry, so no sphere hides the end of the stick.
    const Structure carbon = testing::StructureBuilder().atom("C", "C", -1, 0, 0).build();
    GPUGeometry geometry(device, 1);
    geometry.positions()[0] = {-1, 0, 0, radius};
    geometry.writeVisible({true});
    geometry.write(std::vector<std::uint8_t>{2});
    geometry.markWritten();
    BondGeometry riding(device, 1);
    const std::vector<HydrogenPlacement::Placed> hydrogens = {{0, 1, 0, 0}};
    riding.writeRiding(0, carbon, hydrogens, radius, std::vector<std::uint8_t>{2}, std::vector<std::uint8_t>{4},
                       Transform::identity);
    for (bool orthographic : {false, true}) {
        SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
        const Camera camera({0, 0, 0}, 8, Quat::identity(), 30, 1, 100, orthographic);
        // Sets the path, renders and sets it back to automatic, as still() does, but with this
        // test's own geometry in place of the shared scene.
        const auto drawn = [&](ImpostorRenderer::StillPath path) {
            renderer().setStillPath(path);
            Frame f = renderer().render(geometry, &riding, nullptr, nullptr, camera, kWidth, kHeight,
                                        {0.1f, 0.2f, 0.3f, 1}, 1, Material::glossy, Lighting::threePoint, std::nullopt);
            renderer().setStillPath(ImpostorRenderer::StillPath::automatic);
            return f;
        };
        const Frame raster = drawn(ImpostorRenderer::StillPath::raster);
        const Frame cpu = drawn(ImpostorRenderer::StillPath::cpu);
        // Projects a point at x = 1 + 0.6 * 0.4 = 1.24. That is beyond the hydrogen at 1 but
        // inside the round cap, which reaches 1.4; a flat end would leave the pixel empty.
        const Vec2 f = *camera.screenFraction({1 + 0.6f * radius, 0, 0}, float(kWidth) / float(kHeight));
        const int x = int(f.x * kWidth), y = int(f.y * kHeight);
        // The low part is the parent's index 0 plus one, and bondFlag marks the hit as a stick and
        // not the atom's sphere.
        EXPECT_EQ(raster.id(x, y), Frame::bondFlag | 1u);
        EXPECT_EQ(cpu.id(x, y), Frame::bondFlag | 1u);
        const Differences d = compare(raster, cpu);
        EXPECT_GT(d.compared, 500);
        EXPECT_EQ(d.idsOffEdge, 0);
        EXPECT_EQ(d.depthOffEdge, 0);
        EXPECT_EQ(d.colourOffEdge, 0);
    }
}

TEST(CPUStill, TakesTheRasterForLinesAndTransparencyAndWhenTold) {
    using Path = ImpostorRenderer::StillPath;
    RibbonMeshBuffers lines(test::device());
    const std::vector<MeshVertex> vertices{
        {0, 0, 0, 1, 0, 0, 1, 0}, {1, 0, 0, 1, 0, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 1, 0}};
    // The third argument adds one line segment between vertices 0 and 1. Having lines is what
    // sends this mesh to the raster in the rows below.
    ASSERT_TRUE(lines.upload(vertices, std::vector<std::uint32_t>{0, 1, 2}, std::vector<std::uint32_t>{0, 1}));
    const RibbonMeshBuffers* cartoon = scene().ribbon.get();
    struct Case {
        const char* name;
        Path path;
        const RibbonMeshBuffers* ribbon;
        std::optional<ImpostorRenderer::Transparent> transparent;
        bool cpu;
    };
    // The automatic choice depends on a build constant and on whether the device renders in
    // software, so the expected value is worked out here and the test holds on either kind of
    // device.
    const bool automatic = ImpostorRenderer::cpuStillOnSoftware && renderer().device()->caps().isSoftware;
    // Forcing the CPU path is a request, not a guarantee: mesh lines or a half-transparent mesh
    // still go to the raster. A "transparent" mesh at opacity 1 counts as opaque and stays on the
    // CPU.
    const Case cases[] = {
        {"forced, opaque cartoon", Path::cpu, cartoon, std::nullopt, true},
        {"forced, nothing but atoms", Path::cpu, nullptr, std::nullopt, true},
        {"forced, mesh lines", Path::cpu, &lines, std::nullopt, false},
        {"forced, half-transparent mesh", Path::cpu, cartoon, ImpostorRenderer::Transparent{cartoon, 0.5f}, false},
        {"forced, fully opaque 'transparent' mesh", Path::cpu, cartoon, ImpostorRenderer::Transparent{cartoon, 1},
         true},
        {"raster asked for", Path::raster, cartoon, std::nullopt, false},
        {"automatic", Path::automatic, cartoon, std::nullopt, automatic},
        {"automatic, mesh lines", Path::automatic, &lines, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer().setStillPath(c.path);
        // Asks for the decision alone; nothing is drawn, so the bare triangle needs no camera or
        // atoms.
        EXPECT_EQ(renderer().drawsStillOnCPU(c.ribbon, c.transparent), c.cpu);
    }
    renderer().setStillPath(Path::automatic);
}

// A two-colour triangle under one pick ID facing the camera: the colour
// boundary across it lies off every ID edge, one pixel soft in both.
TEST(CPUStill, SoftensTheCartoonBoundaryAsTheRasterDoes) {
    // render() takes the atom geometry by reference, so a single hidden atom stands for having
    // none.
    GPUGeometry none(test::device(), 1);
    none.writeVisible({false});
    RibbonMeshBuffers triangle(test::device());
    std::vector<MeshVertex> vertices;
    const float corners[3][2] = {{-8, -6}, {8, -6}, {0, 8}};
    const std::uint8_t slots[3] = {6, 6, 8};
    // Two corners have slot 6 and the top one slot 8, so the colour changes across the inside of
    // the triangle. The three share pick 5, which keeps that boundary away from ID edges, where
    // compare() would skip it. They also share one normal.
    for (int k = 0; k < 3; ++k)
        vertices.push_back(
            {corners[k][0], corners[k][1], 0, float(slots[k]), 0.2f, 0.1f, 0.97f, MeshVertex::packPick(5, false)});
    ASSERT_TRUE(triangle.upload(vertices, std::vector<std::uint32_t>{0, 1, 2}));
    const Camera camera({0, 0, 0}, 30, Quat::identity(), 30, 1, 100, false);
    const auto palette = GLPalette::read(renderer().palette());
    const auto rgbOf = [&](std::uint8_t slot) {
        return std::array<int, 3>{palette[4 * slot + 2], palette[4 * slot + 1], palette[4 * slot]};
    };
    // If the two slots had the same colour, no boundary would show and the check on blended shades
    // below could not tell soft from hard.
    ASSERT_NE(rgbOf(6), rgbOf(8));
    for (bool soft : {true, false}) {
        SCOPED_TRACE(soft ? "soft" : "hard");
        Frame frames[2];
        // Round 0 draws with the raster and round 1 on the CPU, so frames[0] is the reference and
        // frames[1] the one under test.
        for (int path = 0; path < 2; ++path) {
            renderer().setStillPath(path == 0 ? ImpostorRenderer::StillPath::raster : ImpostorRenderer::StillPath::cpu);
            renderer().boundaryAA = soft;
            frames[path] = renderer().render(none, nullptr, &triangle, nullptr, camera, kWidth, kHeight, {0, 0, 0, 1},
                                             1, Material::matte, Lighting::ambientOnly, std::nullopt);
        }
        // Both settings live on the shared renderer and were changed directly here, without
        // still(), so they are put back by hand.
        renderer().setStillPath(ImpostorRenderer::StillPath::automatic);
        renderer().boundaryAA = true;
        const Differences d = compare(frames[0], frames[1]);
        EXPECT_GT(d.compared, kWidth * kHeight / 10);
        EXPECT_EQ(d.idsOffEdge, 0);
        EXPECT_EQ(d.depthOffEdge, 0);
        EXPECT_EQ(d.colourOffEdge, 0);
        // Blended pixels, neither corner colour's shade, appear only when softened.
        std::set<std::array<std::uint8_t, 3>> shades;
        // Pixels with ID 0 are background and left out. Ambient light on a constant normal gives
        // one shade per slot, so a hard boundary yields at most two shades and a soft one adds the
        // mixtures between them.
        for (std::size_t p = 0; p < frames[1].ids.size(); ++p)
            if (frames[1].ids[p] != 0)
                shades.insert({frames[1].colour[4 * p], frames[1].colour[4 * p + 1], frames[1].colour[4 * p + 2]});
        EXPECT_EQ(shades.size() > 2, soft);
    }
}

// The renderer's forced CPU still, on every thread, against the still drawn
// directly on one: the dispatch reaches it and threads change nothing.
TEST(CPUStill, IsTheSameOnOneThreadAsOnMany) {
    MixedScene& s = scene();
    const auto palette = GLPalette::read(renderer().palette());
    const CPUStill::Inputs inputs = stillInputs(s, palette);
    for (bool outline : {true, false}) {
        SCOPED_TRACE(outline ? "outlined" : "no outline");
        withSelection(outline);
        // Drawn before the thread limit below comes into force, so it may use as many threads as
        // TBB allows.
        const Frame many = still(ImpostorRenderer::StillPath::cpu, s.camera, 3, Material::glossy, Lighting::threePoint);
        Frame one;
        {
            // The limit lasts as long as this object. The inner block ends it before the next
            // round, whose first still must run on many threads again.
            tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
            const CPUStill direct(inputs, s.camera);
            // Size, samples, background, material and lighting repeat what still() passes for the
            // other frame. They have to be changed together, or the exact comparison below fails.
            one = direct.render(kWidth, kHeight, 3,
                                {{0.1f, 0.2f, 0.3f, 1}, Material::glossy, Lighting::threePoint, true});
        }
        // Equality is exact, with no tolerance: each pixel must come out the same whichever thread
        // computes it and in whatever order.
        EXPECT_EQ(one.colour, many.colour);
        EXPECT_EQ(one.ids, many.ids);
        EXPECT_EQ(one.depth, many.depth);
        // The direct still bypassed the renderer, so its last depth texture still belongs to
        // `many`. Reading it back shows that the CPU depths also reached GL, for later passes that
        // read depth from a texture.
        const GLTexture* left = renderer().lastDepthTexture();
        ASSERT_NE(left, nullptr);
        std::vector<float> depth(many.depth.size());
        glGetTextureImage(left->name(), 0, GL_DEPTH_COMPONENT, GL_FLOAT, GLsizei(depth.size() * 4), depth.data());
        EXPECT_EQ(depth, many.depth);
    }
    withSelection(true);
}

// The still traces its later samples only where the first one changes
// across a pixel's neighbours: at every ID edge it is the full mean, and
// elsewhere it stays within the smooth step of it.
TEST(CPUStill, SamplesEdgesInFullAndSmoothShadingOnce) {
    MixedScene& s = scene();
    withSelection(false);
    const auto palette = GLPalette::read(renderer().palette());
    const CPUStill::Inputs inputs = stillInputs(s, palette);
    const CPUStill direct(inputs, s.camera);
    for (const Material material : {Material::matte, Material::glossy}) {
        // One look serves both renders. The flag set between them is the sole difference, so
        // whatever differs in the frames comes from leaving samples out.
        CPUStill::Look look{{0.1f, 0.2f, 0.3f, 1}, material, Lighting::threePoint, true};
        const Frame adaptive = direct.render(kWidth, kHeight, 8, look);
        look.everyPixelSampled = true;
        const Frame full = direct.render(kWidth, kHeight, 8, look);
        // IDs and depth must match exactly: skipping samples may alter colour and nothing else.
        EXPECT_EQ(adaptive.ids, full.ids);
        EXPECT_EQ(adaptive.depth, full.depth);
        int edges = 0, smooth = 0, differing = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t at = 4 * (std::size_t(y) * kWidth + std::size_t(x));
                int largest = 0;
                for (int c = 0; c < 4; ++c)
                    largest = std::max(largest, std::abs(int(adaptive.colour[at + c]) - int(full.colour[at + c])));
                // Edges are taken from the fully sampled frame, whose IDs have just been checked
                // against the adaptive one.
                if (!offEdge(full, full, x, y)) {
                    ++edges;
                    EXPECT_EQ(largest, 0) << "edge pixel " << x << "," << y;
                } else {
                    ++smooth;
                    differing += largest > 0;
                    // The allowance per channel is twice smoothStep, since the first sample alone
                    // may stray from the mean of eight. The next count makes sure that some pixels
                    // really do stray.
                    EXPECT_LE(largest, 2 * CPUStill::smoothStep) << "pixel " << x << "," << y;
                }
            }
        // Makes sure the view has plenty of both kinds among its 19200 pixels, so neither branch
        // above passes for want of pixels.
        EXPECT_GT(edges, 500);
        EXPECT_GT(smooth, 5000);
        // Not a copy of the full still: most smooth pixels take the first sample alone.
        EXPECT_GT(differing, 0);
    }
    withSelection(true);
}

// The traced still of the same scene, as exports draw it: every pixel the
// raster covers is covered, and nothing lies more than a pixel outside.
TEST(CPUStill, TracedStillCoversTheRastersCoverage) {
    MixedScene& s = scene();
    // The selection is off for the raster frame and restored straight after it, because the rest
    // of the test reads positions, colours and bonds but no selection.
    withSelection(false);
    const Frame raster = still(ImpostorRenderer::StillPath::raster, s.camera, 1, Material::matte, Lighting::threePoint);
    withSelection(true);

    std::vector<Vec4> spheres;
    std::vector<std::uint8_t> slots;
    for (std::int64_t i = 0; i < s.geometry->atomCount(); ++i) {
        // Hidden atoms are skipped so that the traced scene holds what the raster shows. Sphere
        // and slot are added together, which keeps the two lists in step by index.
        if (!s.geometry->isVisible(i)) continue;
        const auto p = s.geometry->position(i);
        spheres.push_back({p[0], p[1], p[2], p[3]});
        slots.push_back(s.geometry->colour(i));
    }
    std::vector<Vec4> ends;
    const auto* bondSlots = static_cast<const std::uint8_t*>(s.bonds->colourStore().pointer());
    // Each bond adds two ends, first then second. The colour store also holds two slots per bond
    // in that order, which is why the tier is given 2 * bondCount of them.
    for (std::int64_t b = 0; b < s.bonds->bondCount(); ++b) {
        const auto [a, z] = s.bonds->endpointPair(b);
        ends.push_back({a[0], a[1], a[2], a[3]});
        ends.push_back({z[0], z[1], z[2], z[3]});
    }
    const auto bytes = GLPalette::read(renderer().palette());
    std::vector<Vec4> palette;
    for (std::size_t k = 0; k + 3 < bytes.size(); k += 4)
        palette.push_back({bytes[k] / 255.0f, bytes[k + 1] / 255.0f, bytes[k + 2] / 255.0f, 1});
    RayTracedTierC tier{DeviceCaps{}};
    tier.build(spheres, slots, palette, s.meshShared, ends,
               std::span<const std::uint8_t>(bondSlots, std::size_t(2 * s.bonds->bondCount())));
    TracedStill::Request request{.camera = s.camera, .width = kWidth, .height = kHeight, .samples = 8, .bounces = 3};
    // Magenta serves as a marker for empty pixels, which tracedCovers() looks for exactly. A pixel
    // where even one of the 8 samples hits something is normally mixed away from it and counts as
    // covered.
    request.background = {1, 0, 1};
    const auto traced = TracedStill::render(tier, request).frame;

    const auto tracedCovers = [&](int x, int y) {
        const std::size_t at = 4 * (std::size_t(y) * std::size_t(kWidth) + std::size_t(x));
        return !(traced.colour[at] == 255 && traced.colour[at + 1] == 0 && traced.colour[at + 2] == 255);
    };
    const auto rasterNear = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = x + dx, v = y + dy;
                // Neighbours outside the image are skipped, so at the border the search looks at
                // fewer than nine pixels.
                if (u >= 0 && v >= 0 && u < kWidth && v < kHeight && raster.isCovered(u, v)) return true;
            }
        return false;
    };
    int uncovered = 0, outside = 0, covered = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            covered += raster.isCovered(x, y);
            // The two directions are not equally strict. A pixel the raster covers must be covered
            // in the traced still too, while a traced pixel may lie one away from the raster's
            // coverage: eight samples can catch a sliver that the raster's single sample misses.
            if (raster.isCovered(x, y) && !tracedCovers(x, y)) ++uncovered;
            if (tracedCovers(x, y) && !rasterNear(x, y)) ++outside;
        }
    // Guards against an empty raster frame, which would leave nothing to be uncovered.
    EXPECT_GT(covered, kWidth * kHeight / 10);
    EXPECT_EQ(uncovered, 0);
    EXPECT_EQ(outside, 0);
}

} // namespace
} // namespace quib
