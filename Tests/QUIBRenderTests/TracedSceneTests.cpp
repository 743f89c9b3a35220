#include <gtest/gtest.h>

#include "GLTestSupport.hpp"
#include "QUIBRender/ImpostorRenderer.hpp"
#include "QUIBRender/TracedFigure.hpp"
#include "SceneBuilderSupport.hpp"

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

} // namespace
} // namespace quib::test
