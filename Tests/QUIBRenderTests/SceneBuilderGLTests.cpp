#include <gtest/gtest.h>

#include <set>

#include "GLTestSupport.hpp"
#include "QUIBRender/ImpostorRenderer.hpp"
#include "SceneBuilderSupport.hpp"

namespace quib::test {
namespace {

constexpr int kSize = 96;

// A scene built on the GL device draws through the renderer like any other:
// 1ubq as spheres, then as cartoon, framed on the state's own points.
TEST(SceneBuilderGLTests, UbiquitinBuiltOnTheGLDeviceDrawsOffscreen) {
    auto device = test::device();
    static ImpostorRenderer renderer(device);
    const Structure& s = entry("1ubq");
    RasterTarget target(*device, kSize, kSize);
    InstanceTransforms single(*device, {});

    const Built spheres = buildOn(sceneOf({"show the protein as spheres", "hide the water"}), s, {}, device);
    std::vector<Vec4> points;
    for (const auto& p : spheres.state.framingPoints) points.push_back({p[0], p[1], p[2], p[3]});
    Camera camera({0, 0, 0}, 10, Quat::identity(), 30, 1, 1000, false);
    camera.frame(points, 1.0f, 0.0f, Camera::lookAtMinimumExtent, Camera::Fit::sphereAboutPivot);
    const CameraUniforms sphereUniforms(camera, kSize, kSize, s.atomCount(), 1, {0, 0},
                                        TierAAppearance(Material::matte), Lighting::threePoint, true);
    target.bindAndClear();
    renderer.encodeSpheres(*spheres.state.geometry, single, sphereUniforms,
                           renderer.pipelines(ImpostorRenderer::colourFormat));
    glFinish();
    std::set<std::uint32_t> atoms;
    for (std::uint32_t id : target.ids())
        if (id != 0) atoms.insert(id);
    ASSERT_FALSE(atoms.empty());
    // Every atom drawn is a protein atom: waters were hidden.
    EXPECT_LE(*atoms.rbegin(), 602u);
    EXPECT_GT(atoms.size(), 100u);

    const Built cartoon = buildOn(sceneOf({"show the protein as cartoon"}), s, {}, device);
    ASSERT_TRUE(cartoon.state.ribbonBuffers);
    target.bindAndClear();
    renderer.encodeRibbon(*cartoon.state.ribbonBuffers, single, sphereUniforms,
                          renderer.pipelines(ImpostorRenderer::colourFormat));
    glFinish();
    std::int64_t covered = 0;
    for (std::uint32_t id : target.ids()) covered += id != 0;
    EXPECT_GT(covered, kSize * kSize / 20);
}

} // namespace
} // namespace quib::test
