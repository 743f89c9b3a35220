#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "GLTestSupport.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/Scene/PaletteTexture.hpp"
#include "QUIBRender/GL/RibbonShaders.hpp"

namespace quib {
namespace {

constexpr int kSize = 64;

ImpostorRenderer& renderer() {
    static ImpostorRenderer made(test::device());
    return made;
}

CameraUniforms flatOn(bool boundaryAA, Material material = Material::matte) {
    const Camera camera({0, 0, 0}, 10, Quat::identity(), 30, 1, 100, true);
    return CameraUniforms(camera, kSize, kSize, 0, 1, {0, 0}, TierAAppearance(material), Lighting::threePoint,
                          boundaryAA);
}

// Orthographic: 64 pixels span 2 × 10 tan 15° Å.
const double kPixelsPerAngstrom = 32 / (10 * std::tan(15 * std::numbers::pi / 180));
// The right edge of the square puts the two colours' boundary (midway across)
// on pixel centre 34.5, where the soft band is widest.
const float kRight = float(2 * (2.5 / kPixelsPerAngstrom) + 2);

// A quad facing the camera over most of the view; the left two corners take
// slot `left`, the right two slot `right`.
RibbonMesh square(std::uint8_t left, std::uint8_t right, bool selected) {
    const float pick = MeshVertex::packPick(3, selected);
    std::vector<MeshVertex> v = {
        MeshVertex{-2, -2, 0, float(left), 0, 0, 1, pick}, MeshVertex{kRight, -2, 0, float(right), 0, 0, 1, pick},
        MeshVertex{kRight, 2, 0, float(right), 0, 0, 1, pick}, MeshVertex{-2, 2, 0, float(left), 0, 0, 1, pick}};
    RibbonMesh mesh;
    EXPECT_TRUE(mesh.upload(v, {0, 1, 2, 0, 2, 3}));
    return mesh;
}

struct Drawn {
    std::vector<std::uint8_t> colour;
    std::vector<std::uint32_t> ids;
    std::array<std::uint8_t, 3> at(int x, int y) const {
        const std::size_t k = std::size_t(4 * (y * kSize + x));
        return {colour[k + 2], colour[k + 1], colour[k]};
    }
};

Drawn draw(const RibbonMesh& mesh, const CameraUniforms& u) {
    auto device = test::device();
    RibbonMeshBuffers buffers(device);
    EXPECT_TRUE(buffers.upload(mesh));
    InstanceTransforms single(*device, {});
    test::RasterTarget target(*device, kSize, kSize);
    target.bindAndClear();
    renderer().encodeRibbon(buffers, single, u, renderer().pipelines(ImpostorRenderer::colourFormat));
    return {target.colourBGRA(), target.ids()};
}

int luma(std::array<std::uint8_t, 3> c) { return c[0] + c[1] + c[2]; }

TEST(RibbonShadersTests, OneSlotDrawsOneColourAndBoundariesOnlyTheirOwn) {
    const std::uint8_t red = PaletteSlots::hue(0, Palette::Step::base),
                       blue = PaletteSlots::hue(7, Palette::Step::base);
    const Drawn same = draw(square(red, red, false), flatOn(true));
    std::set<std::array<std::uint8_t, 3>> colours;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (same.ids[std::size_t(y * kSize + x)] == 4u) colours.insert(same.at(x, y));
    EXPECT_EQ(colours.size(), 1u);

    // The vertex colour interpolates across the square, but each pixel draws
    // one corner's colour: hard without boundary smoothing, a soft band of
    // about a pixel where the weights are equal with it.
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smooth" : "hard");
        const Drawn two = draw(square(red, blue, false), flatOn(smooth));
        const auto leftColour = two.at(12, 32), rightColour = two.at(52, 32);
        ASSERT_NE(leftColour, rightColour);
        int blended = 0;
        for (int y = 8; y < 56; ++y)
            for (int x = 8; x < 56; ++x) {
                const auto c = two.at(x, y);
                if (c == leftColour || c == rightColour) continue;
                ++blended;
                EXPECT_LE(std::abs(x + 0.5 - 34.5), 2.0) << "blend away from the boundary at " << x << "," << y;
            }
        if (smooth) {
            EXPECT_GT(blended, 0);
        } else {
            EXPECT_EQ(blended, 0);
        }
    }
}

TEST(RibbonShadersTests, SelectionPullsLightTowardBlackAndDarkTowardWhite) {
    struct Case {
        std::uint8_t slot;
        bool darker;
    };
    // A light grey, and black: mid grey lit face-on sits at the threshold itself.
    for (const Case& c : {Case{*PaletteTexture::greySlot(80), true}, Case{*PaletteTexture::greySlot(0), false}}) {
        SCOPED_TRACE(int(c.slot));
        const int plain = luma(draw(square(c.slot, c.slot, false), flatOn(true)).at(32, 32));
        const Drawn selected = draw(square(c.slot, c.slot, true), flatOn(true));
        EXPECT_EQ(selected.ids[std::size_t(32 * kSize + 32)], 4u) << "a selected residue keeps its pick ID";
        const int marked = luma(selected.at(32, 32));
        if (c.darker) {
            EXPECT_LT(marked, plain);
        } else {
            EXPECT_GT(marked, plain);
        }
    }
}

TEST(RibbonShadersTests, PosterisedLightingFallsOnQuarters) {
    // Mid grey lights to about 0.7, between quarters.
    const std::uint8_t grey = *PaletteTexture::greySlot(50);
    const Drawn toon = draw(square(grey, grey, false), flatOn(false, Material::toon));
    const Drawn plain = draw(square(grey, grey, false), flatOn(false));
    EXPECT_NE(toon.at(32, 32), plain.at(32, 32));
    for (std::uint8_t channel : toon.at(32, 32)) {
        EXPECT_GT(channel, 0);
        EXPECT_LT(channel, 255);
        const double quarters = channel / 63.75;
        EXPECT_NEAR(quarters, std::round(quarters), 1.0 / 63.75) << int(channel);
    }
}

TEST(RibbonShadersTests, TransparentVariantsBuild) {
    auto device = test::device();
    EXPECT_TRUE(device->makeProgram("RibbonShaders", RibbonShaders::source(), "ribbon_vertex", "ribbon_oit_fragment"));
    EXPECT_TRUE(device->makeProgram("RibbonShaders", RibbonShaders::source(), "mesh_vertex", "mesh_oit_fragment"));
}

} // namespace
} // namespace quib
