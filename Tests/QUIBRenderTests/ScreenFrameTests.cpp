/*
 * Draws very small scenes on a GL device, reads colours, IDs and depths back, and compares them
 * with values worked out by hand. Most tests share one renderer, whose live queries such as
 * pickLive() answer for the frame drawn last, so a test draws before it asks. Screen maps world
 * points to pixels for the expected positions, and bgra() and rgbAt() turn textures into bytes.
 * Tests that make the device refuse textures or compiles switch the fault off again before they
 * use the device for anything else.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "../QUIBDataTests/BuiltStructures.hpp"
#include "GLTestSupport.hpp"
#include "QUIBRender/GL/AccumulationPass.hpp"
#include "QUIBRender/GL/ColourVisionPass.hpp"
#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/GL/MarkingGPUPass.hpp"
#include "Support/RenderBenchmark.hpp"
#include "QUIBRender/GL/RenderError.hpp"
#include "QUIBRender/GL/SSAOPass.hpp"
#include "QUIBRender/GL/SurfaceRaymarch.hpp"
#include "QUIBRender/GL/TransparencyPass.hpp"

namespace quib {
namespace {

// An even size puts the middle of the view on the border between pixels 47 and 48, not on a pixel
// centre.
constexpr int kSize = 96;

ImpostorRenderer& renderer() {
    // Made on first use and kept for the whole run, so what one test drew last is still there when
    // the next begins. A test that needs a renderer without any frame makes its own.
    static ImpostorRenderer made(test::device());
    return made;
}

// Without perspective a length covers the same number of pixels at every depth, which
// Screen::across relies on.
Camera orthographic() { return Camera({0, 0, 0}, 10, Quat::identity(), 30, 1, 100, true); }

// Where a world point lands, in pixels (y down), and a world length across.
struct Screen {
    CameraUniforms u;
    // Takes the matrices from the renderer's own uniforms, so expected pixels follow the same
    // projection as the drawing.
    explicit Screen(const Camera& camera, int size = kSize)
        : u(camera, size, size, 1, 1, {0, 0}, TierAAppearance(Material::matte), Lighting::threePoint, true) {}
    Vec2 at(Vec3 p, int size = kSize) const {
        // After the division by w the view runs from −1 to 1 with y up. The next line maps it to
        // pixels and flips y: (0, 0) becomes (48, 48) at size 96, and y = 1 becomes row 0.
        const Vec4 c = u.projection * (u.view * Vec4{p.x, p.y, p.z, 1});
        return {(c.x / c.w + 1) * 0.5f * float(size), (1 - c.y / c.w) * 0.5f * float(size)};
    }
    // There is no division by w, so this holds for the orthographic camera only.
    float across(float r, int size = kSize) const { return r * u.projection[0][0] * 0.5f * float(size); }
};

// Writes one centre and radius per atom and makes all of them visible. The list must not hold more
// atoms than the geometry was made for.
void place(GPUGeometry& g, const std::vector<std::array<float, 4>>& atoms) {
    for (std::size_t i = 0; i < atoms.size(); ++i) g.positions()[i] = atoms[i];
    g.markWritten();
    g.writeVisible(std::vector<bool>(atoms.size(), true));
}

// The bytes come back as blue, green, red, alpha, so red is at offset 2 of each pixel. Four bytes
// a pixel also keep each row a multiple of 4, as GL's default row alignment wants.
std::vector<std::uint8_t> bgra(const GLTexture& t) {
    std::vector<std::uint8_t> out(std::size_t(t.width() * t.height() * 4));
    glGetTextureImage(t.name(), 0, GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(out.size()), out.data());
    return out;
}

// Takes red first, the reverse of what bgra() returns: a texture filled with {40, 80, 200, 255}
// reads back as {200, 80, 40, 255}.
void fill(const GLTexture& t, const std::vector<std::uint8_t>& rgba) {
    glTextureSubImage2D(t.name(), 0, 0, 0, t.width(), t.height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

// Centre and radius of each atom. The closest two centres are about 2.12 apart and the radii add
// up to 1.2, so the discs never overlap on screen and each pixel has one right answer.
const std::vector<std::array<float, 4>> kThree = {{-1.5f, 0, 0, 0.6f}, {0, 1.5f, 0, 0.6f}, {1.5f, -0.5f, 0, 0.6f}};

TEST(OffscreenFrameTests, EmptyOnePixelRenderIsTheClearColour) {
    auto device = test::device();
    GPUGeometry empty(device, 0);
    // The sample counts 0 and 1 must give the same picture as 4 when there is nothing to draw.
    for (int samples : {0, 1, 4}) {
        const auto f = renderer().render(empty, nullptr, nullptr, nullptr, orthographic(), 1, 1, {0.2f, 0.4f, 0.6f, 1},
                                         samples, Material::matte, Lighting::threePoint, std::nullopt);
        // 0.6, 0.4 and 0.2 of 255 are 153, 102 and 51, with blue first.
        EXPECT_EQ(f.colour, (std::vector<std::uint8_t>{153, 102, 51, 255})) << samples;
        // ID 0 means that nothing was drawn, which is why atoms are stored as their index plus
        // one.
        EXPECT_EQ(f.ids, (std::vector<std::uint32_t>{0}));
        EXPECT_EQ(f.depth, (std::vector<float>{1.0f}));
    }
}

TEST(OffscreenFrameTests, PickingIsExactForSeparatedSpheresAndIgnoresBonds) {
    auto device = test::device();
    auto& r = renderer();
    GPUGeometry g(device, 3);
    place(g, kThree);
    const Structure s = testing::StructureBuilder()
                            .atom("C", "C", -1.5f, 0, 0)
                            .atom("C", "C", 0, 1.5f, 0)
                            .atom("C", "C", 1.5f, -0.5f, 0)
                            .build();
    BondGeometry bonds(device, 1);
    bonds.write(s, BondTable({Bond(0, 2, false)}, 3), 0.18f, std::nullopt, Transform::identity);
    const Screen screen(orthographic());
    const auto frame = r.render(g, &bonds, orthographic(), kSize, kSize);
    // The same scene is drawn again as a live frame, so that both ways of picking can be held
    // against the same expected atoms.
    Drawable drawable(*device, kSize, kSize);
    ImpostorRenderer::LiveFrame live;
    live.geometry = &g;
    live.bonds = &bonds;
    const Camera camera = orthographic();
    live.camera = &camera;
    r.draw(drawable, live);
    EXPECT_EQ(drawable.presentedCount(), 1);
    EXPECT_EQ(r.liveIDBufferSize(), (std::pair{kSize, kSize}));

    int wrong = 0, checked = 0;
    for (int atom = 0; atom < 3; ++atom) {
        const auto& a = kThree[std::size_t(atom)];
        const Vec2 c = screen.at({a[0], a[1], a[2]});
        const float rpx = screen.across(a[3]);
        // Only pixels whose centre is more than one pixel inside the disc are tested. On the rim,
        // rounding may decide either way.
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (std::hypot(x + 0.5f - c.x, y + 0.5f - c.y) < rpx - 1) {
                    ++checked;
                    // Atom 0 is stored as ID 1, atom 1 as ID 2 and so on.
                    wrong += frame.id(x, y) != std::uint32_t(atom + 1);
                }
        EXPECT_EQ(frame.pick(int(c.x), int(c.y), 4), atom);
        EXPECT_EQ(r.pickLive(int(c.x), int(c.y), 4), atom);
    }
    EXPECT_EQ(wrong, 0);
    // Keeps the test from passing because the loop found no pixels to look at.
    EXPECT_GT(checked, 300);
    // The bond's midpoint is bond pixels only: nothing picks there.
    const Vec2 mid = screen.at({0, -0.25f, 0});
    EXPECT_NE(frame.id(int(mid.x), int(mid.y)) & Frame::bondFlag, 0u);
    EXPECT_EQ(frame.pick(int(mid.x), int(mid.y), 0), std::nullopt);
    EXPECT_EQ(r.pickLive(int(mid.x), int(mid.y), 0), std::nullopt);
    // Two points enclose no area and select nothing. The four corners of the view take in all
    // three atoms.
    EXPECT_TRUE(r.pickLive(std::vector<Vec2>{{0, 0}, {float(kSize), float(kSize)}}).empty());
    EXPECT_EQ(r.pickLive(std::vector<Vec2>{{0, 0}, {float(kSize), 0}, {float(kSize), float(kSize)}, {0, float(kSize)}}),
              (std::set<int>{0, 1, 2}));
    EXPECT_EQ(ImpostorRenderer::resolve(0, s), (ImpostorRenderer::Pick{0, 0, "A"}));
    // The structure has atoms 0 to 2, so index 3 resolves to nothing instead of reading past the
    // end.
    EXPECT_EQ(ImpostorRenderer::resolve(3, s), std::nullopt);
    EXPECT_EQ(ImpostorRenderer::resolve(std::nullopt, s), std::nullopt);
}

// IDs of peers continue after the main structure's atoms, so that one number tells whose atom was
// hit.
TEST(LiveFrameTests, PeersWriteIDsPastTheMainStructure) {
    auto device = test::device();
    auto& r = renderer();
    GPUGeometry main(device, 2), peer(device, 1);
    place(main, {kThree[0], kThree[1]});
    place(peer, {kThree[2]});
    Drawable drawable(*device, kSize, kSize);
    const Camera camera = orthographic();
    ImpostorRenderer::LiveFrame live;
    live.geometry = &main;
    live.camera = &camera;
    live.peers = {{&peer, nullptr, nullptr, nullptr}};
    r.draw(drawable, live);
    const Vec2 c = Screen(camera).at({kThree[2][0], kThree[2][1], 0});
    // Atom 0 of the peer is ID 2 + 0: never one of the main structure's two atoms.
    EXPECT_EQ(r.pickLive(int(c.x), int(c.y), 0), 2);
    const Structure two = testing::StructureBuilder().atom("C", "C", 0, 0, 0).atom("C", "C", 1, 0, 0).build();
    // Resolved against the main structure, whose atoms are 0 and 1, index 2 finds nothing, so a
    // click on a peer is never taken for one of its atoms.
    EXPECT_EQ(ImpostorRenderer::resolve(r.pickLive(int(c.x), int(c.y), 0), two), std::nullopt);
}

TEST(OffscreenFrameTests, BondsOfEveryCopyAreDrawnTransformed) {
    auto device = test::device();
    auto& r = renderer();
    const Structure s = testing::StructureBuilder().atom("C", "C", -1.5f, 0, 0).atom("C", "C", -0.5f, 0, 0).build();
    GPUGeometry g(device, 2);
    // Radii of 0.2 leave the middle of the bond at x = −1 uncovered, because the spheres end at
    // −1.3 and −0.7.
    place(g, {{-1.5f, 0, 0, 0.2f}, {-0.5f, 0, 0, 0.2f}});
    BondGeometry bonds(device, 1);
    bonds.write(s, BondTable({Bond(0, 1, false)}, 2), 0.15f, std::nullopt, Transform::identity);
    // No rotation, only a shift of 2.5 along x, which takes the middle of the bond from −1 to 1.5.
    AssemblyInstance shifted{Transform({1, 0, 0, 0, 1, 0, 0, 0, 1}, {2.5f, 0, 0}), {}, "shifted"};
    // The original place is in the list as the identity, so both it and the shifted copy can be
    // checked below.
    InstanceTransforms copies(*device, {AssemblyExpander::identity(), shifted});
    const auto f = r.render(g, &bonds, nullptr, &copies, orthographic(), kSize, kSize, {0, 0, 0, 1}, Vec2{0, 0},
                            Material::matte, Lighting::threePoint, std::nullopt);
    const Screen screen(orthographic());
    for (float x : {-1.0f, 1.5f}) {
        const Vec2 mid = screen.at({x, 0, 0});
        // The flag bit marks a bond pixel, so this fails on background as well as on an atom.
        EXPECT_EQ(f.id(int(mid.x), int(mid.y)) & Frame::bondFlag, Frame::bondFlag) << x;
    }
}

// Counts pixels of exactly the outline colour, red 255, green 72, blue 161, given here blue first.
// A pixel that blends the outline with something else is not counted.
int paintedPixels(const std::vector<std::uint8_t>& bgraBytes) {
    int n = 0;
    for (std::size_t p = 0; p + 3 < bgraBytes.size(); p += 4)
        n += bgraBytes[p] == 161 && bgraBytes[p + 1] == 72 && bgraBytes[p + 2] == 255;
    return n;
}

TEST(SelectionOutlineTests, CPUAndGPUOutlinesAgreeAndFiguresShowOnlyTheirOwn) {
    auto device = test::device();
    auto& r = renderer();
    GPUGeometry g(device, 3);
    place(g, kThree);
    // Atoms 0 and 2 are selected, and atom 1 stays without an outline.
    g.writeSelected({true, false, true});
    const Camera camera = orthographic();
    Drawable drawable(*device, kSize, kSize);
    ImpostorRenderer::LiveFrame live;
    live.geometry = &g;
    live.camera = &camera;
    r.draw(drawable, live);
    const auto gpu = bgra(drawable.texture());
    const auto cpu = r.render(g, camera, kSize, kSize);
    EXPECT_GT(paintedPixels(gpu), 50);
    EXPECT_GT(paintedPixels(cpu.colour), 50);
    // Both sides hold blue first, so the buffers can be compared byte for byte.
    EXPECT_EQ(gpu, cpu.colour);
    // A figure of another geometry with nothing selected gets no outline,
    // whatever the canvas drew last.
    GPUGeometry other(device, 3);
    // Same atoms in the same places, but no selection was written to this geometry.
    place(other, kThree);
    EXPECT_EQ(paintedPixels(r.render(other, camera, kSize, kSize).colour), 0);
}

TEST(SelectionOutlineTests, KernelCountsAtomsPastTheSelectionAsNotSelected) {
    auto device = test::device();
    MarkingGPUPass pass(*device);
    GLTexture colour = device->makeTexture2D(GL_RGBA8, 4, 1);
    fill(colour, std::vector<std::uint8_t>(16, 0));
    GLTexture ids = device->makeTexture2D(GL_R32UI, 4, 1);
    // Atom 0 (within the first word) and atom 39 (in the second).
    const std::uint32_t values[4] = {1, 40, 0, 40};
    glTextureSubImage2D(ids.name(), 0, 0, 0, 4, 1, GL_RED_INTEGER, GL_UNSIGNED_INT, values);
    // Two words of 32 bits, room for atoms 0 to 63.
    GLBuffer bits = device->makeBuffer(8);
    // Every bit is set, so atom 39 is marked too and only the count can rule it out.
    const std::uint32_t all[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    bits.write(0, all, 8);
    // With a count of 4, atom 39 is past the end and must be treated as not selected, although its
    // bit in the second word is set.
    pass.encode(colour, ids, bits, 4, MarkingGPUPass::standardUniforms(1));
    const auto out = bgra(colour);
    EXPECT_EQ((std::vector<std::uint8_t>(out.begin(), out.begin() + 4)),
              (std::vector<std::uint8_t>{161, 72, 255, 255}));
    // Bytes 4 and 12 begin pixels 1 and 3, the two that show atom 39. They keep the zero they were
    // filled with.
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[12], 0);
}

TEST(LiveFrameTests, AGLErrorFailsTheFrameWithoutPresentingIt) {
    auto device = test::device();
    auto& r = renderer();
    GPUGeometry g(device, 1);
    place(g, {kThree[0]});
    const Camera camera = orthographic();
    ImpostorRenderer::LiveFrame live;
    live.geometry = &g;
    live.camera = &camera;
    // A drawable whose texture has gone: attaching it is a GL error.
    Drawable lost(*device, 8, 8);
    const GLuint name = lost.texture().name();
    // The drawable still holds the name of the deleted texture, so the error arises inside draw(),
    // when the frame tries to use it.
    glDeleteTextures(1, &name);
    try {
        r.draw(lost, live);
        ADD_FAILURE() << "no error";
    } catch (const RenderError& error) {
        EXPECT_EQ(error.kind(), RenderError::Kind::gpu);
    }
    // A failed frame must not count as shown.
    EXPECT_EQ(lost.presentedCount(), 0);
    // The same renderer then draws to a good drawable, which shows that the error does not linger
    // into the next frame.
    Drawable drawable(*device, 8, 8);
    r.draw(drawable, live);
    EXPECT_EQ(drawable.presentedCount(), 1);
}

std::vector<float> readRGBA16F(const GLTexture& t) {
    std::vector<float> out(std::size_t(t.width() * t.height() * 4));
    // The size argument is in bytes, and a float has 4.
    glGetTextureImage(t.name(), 0, GL_RGBA, GL_FLOAT, GLsizei(out.size() * 4), out.data());
    return out;
}

TEST(AccumulationPassTests, ConstantFramesAccumulateToTheirMean) {
    auto device = test::device();
    AccumulationPass pass(device);
    // The fractions of 255 are 0.2, 0.6, 1 and 0.4, so the running mean goes 0.2, 0.4, 0.6, 0.55.
    const std::vector<std::uint8_t> levels = {51, 153, 255, 102};
    double sum = 0;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        GLTexture frame = device->makeTexture2D(GL_RGBA8, 4, 4);
        fill(frame, std::vector<std::uint8_t>(64, levels[k]));
        pass.accumulate(frame);
        sum += levels[k] / 255.0;
        const double mean = sum / double(k + 1);
        const auto values = readRGBA16F(*pass.target());
        // The first frame is its own mean and must match closely. Later means are updated in the
        // target and pick up some rounding, so the tolerance is wider.
        for (float v : values) ASSERT_NEAR(v, mean, k == 0 ? 1e-4 : 2e-3) << "after " << k + 1;
    }
    EXPECT_EQ(pass.samples(), 4);
    GLTexture shown = device->makeTexture2D(GL_RGBA8, 4, 4);
    pass.resolve(*pass.target(), shown);
    EXPECT_NEAR(bgra(shown)[0], 140, 1); // (51 + 153 + 255 + 102) / 4
    GLTexture small = device->makeTexture2D(GL_RGBA8, 2, 2);
    fill(small, std::vector<std::uint8_t>(16, 255));
    // A frame of another size cannot be averaged with the old ones, so the mean starts over with
    // this frame as sample 1.
    pass.accumulate(small);
    EXPECT_EQ(pass.samples(), 1);
    EXPECT_EQ(pass.target()->width(), 2);
    EXPECT_NEAR(readRGBA16F(*pass.target())[0], 1.0f, 1e-4);
    pass.reset();
    EXPECT_EQ(pass.settledImage(), nullptr);
}

TEST(TransparencyPassTests, LayersResolveOverTheGroundInAnyOrder) {
    auto device = test::device();
    TransparencyPass pass(device);
    auto targets = pass.makeTargets(2, 2);
    // Lays the layers over a fresh ground of (40, 80, 200) and returns the first pixel as red,
    // green, blue, alpha. All calls share the same targets, so accumulate() must not let layers of
    // an earlier call show through.
    auto resolved = [&](const std::vector<TransparencyPass::Layer>& layers) {
        GLTexture colour = device->makeTexture2D(GL_RGBA8, 2, 2);
        std::vector<std::uint8_t> ground;
        for (int p = 0; p < 4; ++p) ground.insert(ground.end(), {40, 80, 200, 255});
        fill(colour, ground);
        pass.accumulate(layers, targets);
        pass.resolve(targets, colour);
        const auto out = bgra(colour);
        return std::vector<int>{out[2], out[1], out[0], out[3]};
    };
    const auto one = resolved({{{1.0f, 0.5f, 0.0f}, 0.5f, 10}});
    const std::vector<int> mean = {148, 104, 100, 255}; // (255·0.5 + 40·0.5, 127.5·0.5 + 80·0.5, 200·0.5)
    for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(one[c], mean[c], 1) << c;
    const TransparencyPass::Layer a{{1, 0, 0}, 0.5f, 10}, b{{0, 0, 1}, 0.3f, 40};
    // The layers differ in colour, opacity and depth, yet handing them over in either order has to
    // give the same pixel within rounding.
    const auto ab = resolved({a, b}), ba = resolved({b, a});
    for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(ab[c], ba[c], 1) << c;
    // No layers leave the ground as it was, even though the shared targets held layers a moment
    // before.
    EXPECT_EQ(resolved({}), (std::vector<int>{40, 80, 200, 255}));
}

TEST(ColourVisionPassTests, PrimariesBecomeWhatEachReaderSees) {
    auto device = test::device();
    ColourVisionPass pass(*device);
    struct Case {
        ColourVision vision;
        std::array<int, 3> in, out;
    };
    // Input and expected colour for each kind of vision. White, black and grey must come through
    // unchanged, as must red under tritanopia and blue under protanopia.
    const Case cases[] = {
        {ColourVision::protanopia, {255, 0, 0}, {115, 115, 0}},
        {ColourVision::deuteranopia, {255, 0, 0}, {156, 156, 0}},
        {ColourVision::tritanopia, {255, 0, 0}, {255, 0, 0}},
        {ColourVision::protanopia, {0, 255, 0}, {235, 235, 14}},
        {ColourVision::deuteranopia, {0, 255, 0}, {214, 214, 46}},
        {ColourVision::protanopia, {0, 0, 255}, {0, 0, 255}},
        {ColourVision::tritanopia, {0, 0, 255}, {0, 99, 99}},
        {ColourVision::deuteranopia, {255, 255, 255}, {255, 255, 255}},
        {ColourVision::tritanopia, {0, 0, 0}, {0, 0, 0}},
        {ColourVision::protanopia, {128, 128, 128}, {128, 128, 128}},
    };
    for (const Case& c : cases) {
        GLTexture t = device->makeTexture2D(GL_RGBA8, 1, 1);
        // The alpha of 77 is neither 0 nor 255, so a pass that overwrites alpha is noticed below.
        fill(t, {std::uint8_t(c.in[0]), std::uint8_t(c.in[1]), std::uint8_t(c.in[2]), 77});
        pass.apply(c.vision, t);
        const auto out = bgra(t);
        // Index 2 − k turns blue first into red first: k = 0 reads byte 2, which is red.
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(out[2 - k], c.out[k], 2)
                << c.vision.rawValue() << " " << c.in[0] << "," << c.in[1] << "," << c.in[2];
        EXPECT_EQ(out[3], 77);
    }
}

TEST(SurfaceRaymarchTests, SphereFieldMatchesTheAnalyticSphere) {
    auto device = test::device();
    SurfaceRaymarch surface(device);
    // 40 samples at 0.2 from −4 reach −4 + 39 · 0.2 = 3.8, so the sphere of radius 2.5 lies inside
    // the grid on all sides.
    const int n = 40;
    const float voxel = 0.2f, radius = 2.5f;
    const Vec3 origin{-4, -4, -4};
    std::vector<float> samples;
    // x runs fastest, then y, then z, which is the order upload() is given the samples in.
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float px = origin.x + float(x) * voxel, py = origin.y + float(y) * voxel,
                            pz = origin.z + float(z) * voxel;
                // Distance to the surface: negative inside the sphere, zero on it and positive
                // outside.
                samples.push_back(std::sqrt(px * px + py * py + pz * pz) - radius);
            }
    ASSERT_TRUE(surface.upload(samples, {n, n, n}, origin, voxel, 1'000'000));
    const Camera camera({0, 0, 0}, 12, Quat::identity(), 30, 1, 100, false);
    const int size = 64;
    test::RasterTarget target(*device, size, size);
    target.bindAndClear();
    surface.encode(camera, size, size, {}, GL_RGBA8);
    // Waits for the drawing to end before the results are read.
    glFinish();
    const auto ids = target.ids();
    const auto depth = target.depth();
    const auto block = surface.block(camera, size, size, {});
    // Gives the depth at which the ray through a pixel meets the true sphere, or nothing on a
    // miss. The pixel is taken back to the world at clip depths 0 and 1, and the line between
    // those two points is the ray.
    auto analytic = [&](double px, double py) -> std::optional<double> {
        const float nx = float(px / size * 2 - 1), ny = float(1 - py / size * 2);
        const Vec4 a = block.inverseViewProjection * Vec4{nx, ny, 0, 1};
        const Vec4 b = block.inverseViewProjection * Vec4{nx, ny, 1, 1};
        const double o[3] = {a.x / a.w, a.y / a.w, a.z / a.w};
        double d[3] = {b.x / b.w - o[0], b.y / b.w - o[1], b.z / b.w - o[2]};
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (double& v : d) v /= len;
        const double bb = o[0] * d[0] + o[1] * d[1] + o[2] * d[2];
        // With a unit direction d and origin o, a hit solves t² + 2(o·d)t + |o|² − r² = 0. A
        // negative value here means that the ray misses.
        const double disc = bb * bb - (o[0] * o[0] + o[1] * o[1] + o[2] * o[2] - double(radius) * radius);
        if (disc < 0) return std::nullopt;
        // The smaller root is the side that faces the eye, the one that gets drawn.
        const double t = -bb - std::sqrt(disc);
        const Vec4 clip =
            block.viewProjection * Vec4{float(o[0] + t * d[0]), float(o[1] + t * d[1]), float(o[2] + t * d[2]), 1};
        return double(clip.z) / clip.w;
    };
    int wrong = 0, covered = 0;
    double worst = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const auto hit = analytic(x + 0.5, y + 0.5);
            // A pixel is on the rim when a direct neighbour gives the other answer. These are
            // skipped, since the marched and the true outline may differ there by a pixel.
            bool rim = false;
            for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                rim |= analytic(x + 0.5 + dx, y + 0.5 + dy).has_value() != hit.has_value();
            if (rim) continue;
            const std::size_t p = std::size_t(x + y * size);
            // The surface writes an ID with all bits set, so it cannot be mistaken for an atom,
            // and a miss leaves 0.
            wrong += ids[p] != (hit ? 0xFFFFFFFFu : 0u);
            if (hit) {
                ++covered;
                worst = std::max(worst, std::abs(double(depth[p]) - *hit));
            }
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(covered, 300);
    EXPECT_LE(worst, 1e-3);
}

TEST(SurfaceRaymarchTests, UploadsDensifyBricksAndNeverLeaveAStaleField) {
    auto device = test::device();
    SurfaceRaymarch surface(device);
    SparseSDF field(0.5f, {-7, -7, -7});
    // Bricks −2 and 0 along x leave a gap at −1, which the dense texture still has to fill with
    // something.
    for (BrickIndex at : {BrickIndex{-2, 0, 0}, BrickIndex{0, 0, 0}}) {
        SDFBrick brick(at);
        brick.samples.fill(1.0f);
        field.insert(brick);
    }
    ASSERT_TRUE(surface.upload(field, 200'000'000));
    // Three bricks along x, from −2 to 0 with the gap included, at 8 samples each make 24.
    EXPECT_EQ(surface.voxelCounts(), (std::array<int, 3>{24, 8, 8}));
    EXPECT_EQ(surface.fieldOrigin(), field.worldOrigin({-2, 0, 0}));
    std::vector<std::uint16_t> halves(24 * 8 * 8);
    glGetTextureImage(surface.field()->name(), 0, GL_RED, GL_HALF_FLOAT, GLsizei(halves.size() * 2), halves.data());
    // Reads the row y = 3, z = 5. Samples 8 to 15 belong to the missing brick and hold the half
    // float 10.0, a positive distance that reads as outside. The stored bricks hold 1.0.
    for (int x = 0; x < 24; ++x)
        EXPECT_EQ(halves[std::size_t(x + 24 * (3 + 8 * 5))], x >= 8 && x < 16 ? 0x4900 : 0x3C00) << x;
    // Past the limit: false, and the old surface is gone rather than shown stale.
    EXPECT_FALSE(surface.upload(field, 1000));
    EXPECT_EQ(surface.field(), nullptr);
    // Puts a field back in place, so that finding none after the refused upload shows that it was
    // dropped.
    ASSERT_TRUE(surface.upload(field, 200'000'000));
    device->faults().refuseTexture = true;
    EXPECT_THROW(surface.upload(field, 200'000'000), GPUError);
    device->faults().refuseTexture = false;
    EXPECT_EQ(surface.field(), nullptr);
    // 10 samples cannot fill a 4 × 4 × 4 grid, which needs 64, so the upload is turned down.
    EXPECT_FALSE(surface.upload(std::vector<float>(10, 0.0f), {4, 4, 4}, {0, 0, 0}, 1, 1000));
    // A field without bricks has no extent to upload.
    EXPECT_FALSE(surface.upload(SparseSDF(0.5f, {0, 0, 0}), 1000));
}

} // namespace
} // namespace quib

namespace quib {
namespace {

TEST(SSAOPassTests, OcclusionComesOnlyFromNearerGeometry) {
    auto device = test::device();
    SSAOPass pass(device);
    const Camera camera({0, 0, 0}, 12, Quat::identity(), 30, 1, 100, false);
    const int size = 48;
    GLTexture background = device->makeTexture2D(GL_DEPTH_COMPONENT32F, size, size);
    // Depth 1 is the far plane, so nothing in this image can occlude and every byte must be 255.
    const std::vector<float> far(std::size_t(size * size), 1.0f);
    glTextureSubImage2D(background.name(), 0, 0, 0, size, size, GL_DEPTH_COMPONENT, GL_FLOAT, far.data());
    std::vector<std::uint8_t> bytes;
    pass.run(background, camera, nullptr, &bytes);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(std::size_t(size * size), 255));

    // A small sphere resting in front of a large one darkens the large one around it.
    GPUGeometry g(device, 2);
    // The large sphere reaches z = 1 towards the eye and the small one spans 0.4 to 2, so the
    // small one sits partly sunk in its front.
    place(g, {{0, 0, -1.5f, 2.5f}, {0.8f, 0.8f, 1.2f, 0.8f}});
    // Drawn for its depth only: lastDepthTexture() hands back the depth of this render.
    renderer().render(g, camera, size, size);
    const GLTexture& depth = *renderer().lastDepthTexture();
    std::vector<std::uint8_t> first, second;
    const auto result = pass.run(depth, camera, nullptr, &first);
    pass.run(depth, camera, nullptr, &second);
    // The same depth must give the same bytes on each run, or a still picture would flicker.
    EXPECT_EQ(first, second);
    ASSERT_EQ(first.size(), std::size_t(size * size));
    EXPECT_LT(*std::min_element(first.begin(), first.end()), 230);
    // The corner shows background, which takes no shading.
    EXPECT_EQ(first[0], 255);
    EXPECT_NE(result.texture, nullptr);

    pass.blurEnabled = false;
    GLTexture target = device->makeTexture2D(SSAOPass::outputFormat, size, size);
    // When the caller passes a target, the result is that texture and not one owned by the pass.
    EXPECT_EQ(pass.run(depth, camera, &target).texture, &target);
    // With no samples there is nothing to average, and the answer must be fully open, 255
    // everywhere.
    pass.sampleCount = 0;
    pass.run(depth, camera, &target, &bytes);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(std::size_t(size * size), 255));
}

} // namespace
} // namespace quib

namespace quib {
namespace {

// Two triangles across z = 0 from (−3, −3) to (3, 3), facing the eye, slot 1.
RibbonMeshBuffers sheet(std::shared_ptr<GLDevice> device) {
    RibbonMeshBuffers mesh(device);
    std::vector<MeshVertex> v;
    // The corners run anticlockwise as seen from the eye, and the index list splits them along the
    // diagonal from corner 0 to corner 2.
    for (auto [x, y] : {std::pair{-3.0f, -3.0f}, {3.0f, -3.0f}, {3.0f, 3.0f}, {-3.0f, 3.0f}})
        v.push_back({x, y, 0, 1, 0, 0, 1, 0});
    const std::vector<std::uint32_t> indices = {0, 1, 2, 0, 2, 3};
    mesh.upload(v, indices);
    return mesh;
}

// Rows are tightly packed, so a pixel starts at (x + y · size) · 4. The channels are turned round
// to red first.
std::array<int, 3> rgbAt(const std::vector<std::uint8_t>& bgraBytes, int size, int x, int y) {
    const std::size_t at = std::size_t(x + y * size) * 4;
    return {bgraBytes[at + 2], bgraBytes[at + 1], bgraBytes[at]};
}

TEST(TransparencyPassTests, AHalfTransparentSheetBlendsAndHidesBehindNearerAtoms) {
    auto device = test::device();
    auto& r = renderer();
    GPUGeometry g(device, 1);
    // At z = 1 the atom stands between the eye and the sheet at z = 0.
    place(g, {{0, 0, 1, 0.8f}});
    const Camera camera = orthographic();
    auto mesh = sheet(device);
    auto figure = [&](float alpha) {
        return r.render(g, nullptr, nullptr, nullptr, camera, kSize, kSize, {0.1f, 0.2f, 0.3f, 1}, Vec2{0, 0},
                        Material::matte, Lighting::threePoint, ImpostorRenderer::Transparent{&mesh, alpha});
    };
    const auto opaque = figure(1), half = figure(0.5f), none = figure(0);
    // At opacity 1 the sheet is not drawn as transparent and at 0 it cannot be seen, so both
    // pictures lack it. That lets the first serve as the ground below.
    EXPECT_EQ(opaque.colour, none.colour);
    const int c = kSize / 2, side = 4;
    // The atom in front is untouched; the sheet beside it lies half over the ground.
    EXPECT_EQ(rgbAt(half.colour, kSize, c, c), rgbAt(opaque.colour, kSize, c, c));
    const auto ground = rgbAt(opaque.colour, kSize, side, c), blended = rgbAt(half.colour, kSize, side, c);
    EXPECT_NE(blended, ground);
    // The sheet writes no ID, so a click on it goes through to what lies behind.
    EXPECT_EQ(half.id(side, c), 0u);

    // The live frame draws the same picture through its kept targets.
    Drawable drawable(*device, kSize, kSize);
    ImpostorRenderer::LiveFrame live;
    live.geometry = &g;
    live.camera = &camera;
    live.clear = {0.1f, 0.2f, 0.3f, 1};
    live.transparent = ImpostorRenderer::Transparent{&mesh, 0.5f};
    r.draw(drawable, live);
    EXPECT_EQ(bgra(drawable.texture()), half.colour);
    const auto& pair = r.oitTargets(kSize, kSize, *r.oit());
    // Asking twice for the same size returns the same targets, so they are not made anew each
    // frame. Another size gives targets of that size.
    EXPECT_EQ(&pair, &r.oitTargets(kSize, kSize, *r.oit()));
    EXPECT_EQ(r.oitTargets(8, 8, *r.oit()).accumulation.width(), 8);
}

TEST(LiveFrameTests, AccumulatedFramesShowTheirMeanOnTheDrawable) {
    auto device = test::device();
    auto& r = renderer();
    GPUGeometry g(device, 1);
    place(g, {{0, 0, 0, 1.2f}});
    const Camera camera = orthographic();
    // One drawable takes a single frame and the other the mean of four, for a comparison pixel by
    // pixel.
    Drawable plain(*device, kSize, kSize), smooth(*device, kSize, kSize);
    ImpostorRenderer::LiveFrame live;
    live.geometry = &g;
    live.camera = &camera;
    r.draw(plain, live);
    AccumulationPass pass(device);
    live.accumulation = &pass;
    for (int i = 0; i < 4; ++i) {
        // Each sample index shifts the picture slightly within a pixel, and without that the four
        // frames would be alike and the edges would stay hard.
        live.sampleIndex = i;
        r.draw(smooth, live);
    }
    EXPECT_EQ(pass.samples(), 4);
    const auto one = bgra(plain.texture()), mean = bgra(smooth.texture());
    const int c = kSize / 2;
    // Deep inside the atom a tiny shift changes almost nothing, so a difference of 1 is allowed.
    // The empty corner must match exactly.
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(rgbAt(mean, kSize, c, c)[k], rgbAt(one, kSize, c, c)[k], 1);
    EXPECT_EQ(rgbAt(mean, kSize, 0, 0), rgbAt(one, kSize, 0, 0));
    // Edge pixels are partly covered in some samples: values between ground and atom.
    int between = 0;
    for (std::size_t p = 0; p < mean.size(); p += 4) between += mean[p + 2] != one[p + 2] && mean[p + 2] > 0;
    EXPECT_GT(between, 10);
    const auto centroid = r.liveAtomCentroid();
    ASSERT_TRUE(centroid.has_value());
    // The atom is centred on pixel position 48, the border between pixels 47 and 48, and the mean
    // of their indices is 47.5, which is c − 0.5.
    EXPECT_NEAR(centroid->x, c - 0.5, 0.6);
    EXPECT_NEAR(centroid->y, c - 0.5, 0.6);
}

TEST(AccumulationPassTests, ResolvesAreCachedPerFormatAndFadesClampT) {
    auto device = test::device();
    AccumulationPass pass(device);
    GLTexture older = device->makeTexture2D(GL_RGBA8, 2, 2), newer = device->makeTexture2D(GL_RGBA8, 2, 2);
    fill(older, std::vector<std::uint8_t>(16, 20));
    fill(newer, std::vector<std::uint8_t>(16, 220));
    GLTexture shown = device->makeTexture2D(GL_RGBA8, 2, 2), wide = device->makeTexture2D(GL_RGBA16F, 2, 2);
    struct Case {
        float t;
        int expected;
    };
    // The result is 20 + 200 · t with t held between 0 and 1: 0.5 gives 120, 1.7 gives 220 and
    // −0.3 gives 20. NaN shows the newer picture, so a bad fade value ends on the current image.
    for (const Case& c :
         {Case{0, 20}, Case{1, 220}, Case{1.7f, 220}, Case{-0.3f, 20}, Case{0.5f, 120}, Case{NAN, 220}}) {
        pass.resolveBlend(newer, older, c.t, shown);
        EXPECT_NEAR(bgra(shown)[0], c.expected, 1) << c.t;
    }
    pass.resolve(newer, shown);
    pass.resolve(newer, wide);
    pass.resolve(older, shown);
    // One for blending to RGBA8, one for resolving to RGBA8 and one for resolving to RGBA16F. The
    // last resolve goes to RGBA8 again and adds none.
    EXPECT_EQ(pass.resolvePipelineCount(), 3u);
}

TEST(SelectionOutlineChild, ARefusedKernelIsReportedOnce) {
    // In an ordinary run this test only skips itself. Its checks need a process of their own,
    // which the test named in the message starts.
    if (!test::isChild()) GTEST_SKIP() << "run by SelectionOutlineTests.ARefusedKernelIsReportedOnce";
    auto device = test::device();
    // Its own renderer, so the outline kernel has not been compiled by an earlier draw.
    ImpostorRenderer r(device);
    GPUGeometry g(device, 1);
    place(g, {kThree[0]});
    const Camera camera = orthographic();
    Drawable drawable(*device, 16, 16);
    ImpostorRenderer::LiveFrame live;
    live.geometry = &g;
    live.camera = &camera;
    // Set after the renderer is made, so the refusal meets what the draws compile.
    device->faults().refuseCompile = true;
    for (int i = 0; i < 3; ++i) r.draw(drawable, live);
    device->faults().refuseCompile = false;
    EXPECT_TRUE(ImpostorRenderer::markingPassRefused);
    // Losing the outline must not cost the frame: all three are still presented.
    EXPECT_EQ(drawable.presentedCount(), 3);
}

// The refusal flag is static and belongs to the whole process, so the refusal is played out in a
// child, and its output is searched for the message.
TEST(SelectionOutlineTests, ARefusedKernelIsReportedOnce) {
    const auto run = test::runChild("", "SelectionOutlineChild.*");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string line = "marking  the selection outline did not compile: ";
    const auto first = run.output.find(line);
    ASSERT_NE(first, std::string::npos) << run.output;
    // Three frames met the refusal, but a second copy of the line would mean that it is reported
    // again on every frame.
    EXPECT_EQ(run.output.find(line, first + 1), std::string::npos) << run.output;
}

} // namespace
} // namespace quib

namespace quib {
namespace {

TEST(LiveFrameTests, SurfacesAndColourVisionInTheFrameAndNothingBeforeIt) {
    auto device = test::device();
    {
        // A renderer that has drawn nothing has no ID buffer, and each live query must say so
        // instead of failing.
        ImpostorRenderer fresh(device);
        EXPECT_EQ(fresh.pickLive(1, 1, 4), std::nullopt);
        EXPECT_TRUE(fresh.pickLive(std::vector<Vec2>{{0, 0}, {9, 0}, {9, 9}}).empty());
        EXPECT_FALSE(fresh.liveAtomCentroid().has_value());
        EXPECT_FALSE(fresh.liveIDBufferSize().has_value());
    }
    auto& r = renderer();
    SurfaceRaymarch surface(device);
    // 24 samples at 0.2 from −2.3 run to 2.3, so the grid is centred on the origin and holds the
    // whole sphere of radius 1.5.
    const int n = 24;
    std::vector<float> samples;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                samples.push_back(std::hypot(-2.3f + 0.2f * x, -2.3f + 0.2f * y, -2.3f + 0.2f * z) - 1.5f);
    ASSERT_TRUE(surface.upload(samples, {n, n, n}, {-2.3f, -2.3f, -2.3f}, 0.2f, 1'000'000));
    // No atoms at all, so whatever appears in the middle of the view is the surface.
    GPUGeometry none(device, 0);
    const Camera camera({0, 0, 0}, 12, Quat::identity(), 30, 1, 100, false);
    Drawable drawable(*device, 48, 48);
    ImpostorRenderer::LiveFrame live;
    live.geometry = &none;
    live.camera = &camera;
    // Pure red as the ground has a known result: protanopia turns it into about (115, 115, 0), as
    // in the table of the colour vision test.
    live.clear = {1, 0, 0, 1};
    live.surface = &surface;
    live.colourVision = ColourVision::protanopia;
    r.draw(drawable, live);
    // The surface never picks and is not an atom pixel.
    EXPECT_EQ(r.pickLive(24, 24, 4), std::nullopt);
    EXPECT_FALSE(r.liveAtomCentroid().has_value());
    const auto shown = bgra(drawable.texture());
    const auto corner = rgbAt(shown, 48, 0, 0);
    EXPECT_NEAR(corner[0], 115, 2);
    EXPECT_NEAR(corner[1], 115, 2);
    EXPECT_NE(rgbAt(shown, 48, 24, 24), corner);
    // The filter belongs to the frame and not to the renderer, so without it the corner is plain
    // red again.
    live.colourVision.reset();
    r.draw(drawable, live);
    EXPECT_EQ(rgbAt(bgra(drawable.texture()), 48, 0, 0), (std::array<int, 3>{255, 0, 0}));
}

TEST(OffscreenFrameTests, DifferenceContoursDrawGreenAboveAndRedBelow) {
    auto device = test::device();
    SurfaceRaymarch surface(device);
    // A density rising to +5 on the left half and falling to −5 on the right.
    const int n = 24;
    std::vector<float> samples;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Distance from a line along x through the middle of the grid. Within 6 samples of
                // it lies a rod of +5 for x below 12 and −5 from there on, with 0 all around.
                const float r = std::hypot(float(y - 12), float(z - 12));
                samples.push_back(r < 6 ? (x < 12 ? 5.0f : -5.0f) : 0.0f);
            }
    // Sample 12 lies at −2.4 + 12 · 0.2 = 0, so the change of sign falls in the middle of the
    // view.
    ASSERT_TRUE(surface.upload(samples, {n, n, n}, {-2.4f, -2.4f, -2.4f}, 0.2f, 1'000'000));
    const Camera camera({0, 0, 0}, 12, Quat::identity(), 30, 1, 100, false);
    const DifferenceContours contours(3, 2);
    const auto f = renderer().renderSurface(surface, camera, 48, 48, 0, 1, true, 0, contours, 1, Material::matte,
                                            Lighting::threePoint, {1, 1, 1});
    EXPECT_TRUE(f.ids.empty());
    // Columns 16 and 32 are 8 pixels either side of the middle, one on each half of the rod.
    const auto left = rgbAt(f.colour, 48, 16, 24), right = rgbAt(f.colour, 48, 32, 24),
               corner = rgbAt(f.colour, 48, 0, 0);
    EXPECT_EQ(corner, (std::array<int, 3>{255, 255, 255}));
    EXPECT_GT(left[1], left[0]);
    EXPECT_GT(right[0], right[1]);
}

} // namespace
} // namespace quib

namespace quib {
namespace {

TEST(OffscreenFrameTests, RefusedTexturesAreWordedErrorsThatChangeNothing) {
    auto device = test::device();
    auto& r = renderer();
    AccumulationPass accumulation(device);
    TransparencyPass transparency(device);
    GLTexture frame = device->makeTexture2D(GL_RGBA8, 10, 5);
    // Gives the running mean one sample before the faults begin, so there is something that a
    // refusal could damage.
    accumulation.accumulate(frame);
    GPUGeometry g(device, 1);
    place(g, {kThree[0]});
    // Made before the switch below, since the device would refuse this texture as well.
    GLTexture wider = device->makeTexture2D(GL_RGBA8, 20, 5);
    device->faults().refuseTexture = true;
    struct Case {
        const char* name;
        std::function<void()> call;
        std::int64_t bytes;
    };
    // The expected bytes are width · height · bytes per pixel: 100 · 50 · 4 = 20000, 20 · 5 · 8 =
    // 800 and 100 · 50 · 8 = 40000.
    const Case cases[] = {
        {"offscreen render", [&] { r.render(g, orthographic(), 100, 50); }, 20000},
        {"running mean", [&] { accumulation.accumulate(wider); }, 20 * 5 * 8},
        {"transparency targets", [&] { transparency.makeTargets(100, 50); }, 40000},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.name;
        } catch (const GPUError& error) {
            EXPECT_EQ(error, GPUError::allocationFailed(c.bytes)) << c.name;
        }
    }
    device->faults().refuseTexture = false;
    // The refused frame was wider, yet the old mean keeps its one sample and its width of 10, so a
    // refusal does not throw away the picture on show.
    EXPECT_EQ(accumulation.samples(), 1);
    EXPECT_EQ(accumulation.target()->width(), 10);
}

TEST(RenderBenchmarkTests, InstancedAssemblyCountsEveryCopy) {
    const auto one = RenderBenchmark::instancedAssembly(10, 1, 16, 16, 2, 0);
    EXPECT_EQ(one.result.label, "instanced 1x");
    EXPECT_EQ(one.result.atomCount, 10);
    EXPECT_EQ(one.result.frames, 2);
    EXPECT_EQ(one.duplicatedBytes, 175);
    // Four copies of 10 atoms count as 40. The last argument, 0 above and 1 here, does not enter
    // the number of frames.
    const auto four = RenderBenchmark::instancedAssembly(10, 4, 16, 16, 1, 1);
    EXPECT_EQ(four.result.atomCount, 40);
    EXPECT_EQ(four.result.frames, 1);
}

} // namespace
} // namespace quib

namespace quib {
namespace {

TEST(LiveFrameTests, APeersCartoonPicksItsOwnAtoms) {
    auto device = test::device();
    auto& r = renderer();
    GPUGeometry main(device, 2), peer(device, 1);
    // The main atoms sit near the top corners, so the middle of the view shows the peer's cartoon
    // alone.
    place(main, {{-2.5f, 2.5f, 0, 0.2f}, {2.5f, 2.5f, 0, 0.2f}});
    RibbonMeshBuffers cartoon(device);
    std::vector<MeshVertex> v;
    for (auto [x, y] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}})
        v.push_back({x, y, 0, 1, 0, 0, 1, MeshVertex::packPick(0, false)});
    ASSERT_TRUE(cartoon.upload(v, std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    const Camera camera = orthographic();
    Drawable drawable(*device, kSize, kSize);
    ImpostorRenderer::LiveFrame live;
    live.geometry = &main;
    live.camera = &camera;
    live.peers = {{&peer, nullptr, &cartoon, nullptr}};
    r.draw(drawable, live);
    // The main structure has 2 atoms, so the peer's atom 0 is reported as 2 + 0 = 2.
    EXPECT_EQ(r.pickLive(kSize / 2, kSize / 2, 0), 2);
    // The same mesh as the main structure's cartoon names atom 0.
    live.ribbon = &cartoon;
    // With the peer gone, the same mesh is drawn once, as the main structure's, and no offset is
    // added.
    live.peers.clear();
    r.draw(drawable, live);
    EXPECT_EQ(r.pickLive(kSize / 2, kSize / 2, 0), 0);
}

} // namespace
} // namespace quib
