#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>

#include "GLTestSupport.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/Figure/TracedFigure.hpp"
#include "Scene/SceneBuilderSupport.hpp"

namespace quib::test {
namespace {

// The scene builder's state of 1ubq reaches the traced figure whole: the
// point lists, the cartoon's samples and what else it drew.
TEST(TracedScene, AdapterCarriesTheBuiltStateOf1ubq) {
    const Built b = buildOn(sceneOf({"show the protein as cartoon"}), entry("1ubq"));
    ASSERT_TRUE(b.state.ribbonGeometry);
    const TracedFigure::GPUScene gpu = TracedFigure::arrays(b.state);
    EXPECT_EQ(std::int64_t(gpu.positionRadius.size()), b.state.geometry->atomCount());
    ASSERT_TRUE(gpu.ribbonSamples);
    ASSERT_EQ(gpu.ribbonSamples->size(), b.state.ribbonGeometry->samples.size());
    EXPECT_EQ(gpu.ribbonSamples->front(), b.state.ribbonGeometry->samples.front().position);
    ASSERT_EQ(gpu.framingPoints.size(), b.state.framingPoints.size());
    ASSERT_FALSE(gpu.framingPoints.empty());
    EXPECT_EQ(gpu.framingPoints.back().w, b.state.framingPoints.back()[3]);
    EXPECT_EQ(gpu.visiblePoints.size(), b.state.visiblePoints.size());
    EXPECT_EQ(gpu.ribbon, b.state.ribbon);
    EXPECT_FALSE(gpu.mapMesh || gpu.sliceMesh || gpu.surfaceField);
    EXPECT_EQ(gpu.instances.has_value(), b.state.instances != nullptr);

    SceneGPUState empty;
    EXPECT_THROW(TracedFigure::arrays(empty), SceneRenderError);
}

// Traced on the GL device, the figure's IDs and depth come from the offscreen
// raster of the same state: drawn pixels pick atoms of the structure and sit
// in front of the far plane, empty ones pick nothing at depth 1.
TEST(TracedScene, TracesA1ubqFigureWithTheRastersIDsAndDepth) {
    auto device = test::device();
    static ImpostorRenderer renderer(device);
    const Structure& s = entry("1ubq");
    struct Case {
        const char* name;
        SceneState scene;
        bool triangles;
    };
    const Case cases[] = {
        {"spheres", sceneOf({"show the protein as spheres", "hide the water"}), false},
        {"cartoon", sceneOf({"show the protein as cartoon"}), true},
    };
    constexpr int width = 32, height = 24;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Built b = buildOn(c.scene, s, {}, device);
        const Camera camera({0, 0, 0}, 50, Quat::identity(), 30, 0.1f, 10000, false);
        const TracedStill::Request still{.camera = camera, .width = width, .height = height, .samples = 1};
        const auto rendered = TracedFigure::render(c.scene, b.state, renderer, camera, true, still);
        EXPECT_EQ(rendered.triangles > 0, c.triangles);
        EXPECT_EQ(rendered.frame.width, width);
        ASSERT_EQ(rendered.frame.colour.size(), std::size_t(width * height * 4));
        ASSERT_EQ(rendered.frame.ids.size(), std::size_t(width * height));
        ASSERT_EQ(rendered.frame.depth.size(), std::size_t(width * height));
        int picked = 0;
        for (std::size_t k = 0; k < rendered.frame.ids.size(); ++k) {
            const std::uint32_t id = rendered.frame.ids[k];
            if (id == 0) {
                EXPECT_EQ(rendered.frame.depth[k], 1.0f);
                continue;
            }
            EXPECT_LT(rendered.frame.depth[k], 1.0f);
            if (const auto atom = Frame::pickable(id)) {
                EXPECT_LT(*atom, b.state.geometry->atomCount());
                ++picked;
            }
        }
        EXPECT_GT(picked, 0);
    }
}

// The box of a frame's pixels that are not the ground, as (left, top,
// right, bottom), inclusive; none when every pixel is ground.
std::optional<std::array<int, 4>> drawnBox(const std::vector<std::uint8_t>& bgra, int width, int height,
                                           std::array<std::uint8_t, 3> ground) {
    std::optional<std::array<int, 4>> box;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &bgra[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            // Some channel off the ground by more than a rounding step.
            bool drawn = false;
            for (int c = 0; c < 3; ++c) drawn = drawn || std::abs(int(p[c]) - int(ground[std::size_t(2 - c)])) > 2;
            if (!drawn) continue;
            if (!box) box = std::array<int, 4>{x, y, x, y};
            auto& b = *box;
            b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
        }
    return box;
}

// With the same camera, reframe off, the traced picture and the raster one
// line up: their silhouettes' boxes agree within a pixel or two. The camera
// is the batch figure's (framed about the pivot, then made a still), and the
// traced one is what replaces its raster frame.
TEST(TracedScene, TracedAndRasterFiguresOfOneCameraLineUp) {
    auto device = test::device();
    static ImpostorRenderer renderer(device);
    const Structure& s = entry("1ubq");
    struct Case {
        const char* name;
        SceneState scene;
        Quat orientation;
    };
    const Case cases[] = {
        {"cartoon", sceneOf({"show the protein as cartoon with shadows"}), Quat::identity()},
        {"spheres, turned", sceneOf({"show the protein as spheres with shadows", "hide the water"}),
         Quat::rotationDegrees(40, normalize(Vec3{1, 2, 0}))},
    };
    constexpr int width = 200, height = 150;
    const float aspect = float(width) / float(height);
    const std::array<std::uint8_t, 3> ground{255, 255, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Built b = buildOn(c.scene, s, {}, device);
        std::vector<Vec4> points;
        for (const auto& p : b.state.framingPoints) points.push_back({p[0], p[1], p[2], p[3]});
        Camera camera({0, 0, 0}, 50, c.orientation, 30, 0.1f, 10000, false);
        camera.frame(points, aspect, 0.06f, 0, Camera::Fit::sphereAboutPivot);
        camera = camera.asStill(points, aspect, 0.06f);

        renderer.useScale(b.state.scale);
        const Frame raster = renderer.render(*b.state.geometry, b.state.bonds.get(), b.state.ribbonBuffers.get(),
                                             b.state.instances.get(), camera, width, height, {1, 1, 1, 1}, 4,
                                             Material::matte, Lighting::threePoint, std::nullopt);
        const TracedStill::Request still{
            .camera = camera, .width = width, .height = height, .samples = 4, .bounces = 3, .background = {1, 1, 1}};
        const auto traced = TracedFigure::render(c.scene, b.state, renderer, camera, false, still);

        const auto rasterBox = drawnBox(raster.colour, width, height, ground);
        const auto tracedBox = drawnBox(traced.frame.colour, width, height, ground);
        ASSERT_TRUE(rasterBox);
        ASSERT_TRUE(tracedBox);
        // Framed as a figure is (water included), the structure spans a good part of the picture.
        EXPECT_GT((*rasterBox)[2] - (*rasterBox)[0], width / 3);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR((*tracedBox)[k], (*rasterBox)[k], 2) << "side " << k;
        // The pick and depth pictures are those of the same camera, unmoved.
        const Frame pick = renderer.render(*b.state.geometry, b.state.bonds.get(), b.state.ribbonBuffers.get(),
                                           b.state.instances.get(), camera, width, height, {0, 0, 0, 1}, Vec2{0, 0},
                                           Material::matte, Lighting::threePoint, std::nullopt);
        EXPECT_EQ(traced.frame.ids, pick.ids);
        EXPECT_EQ(traced.frame.depth, pick.depth);
    }
}

} // namespace
} // namespace quib::test
