#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "GLTestSupport.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "Scene/SceneBuilderSupport.hpp"

namespace quib::test {
namespace {

constexpr int kSize = 96;

// A scene built on the GL device renders offscreen like any other: 1ubq as
// spheres with its waters hidden, then as cartoon, framed on the state's points.
TEST(SceneBuilderGLTests, UbiquitinBuiltOnTheGLDeviceRendersOffscreen) {
    auto device = test::device();
    static ImpostorRenderer renderer(device);
    const Structure& s = entry("1ubq");

    const Built spheres = buildOn(sceneOf({"show the protein as spheres", "hide the water"}), s, {}, device);
    std::vector<Vec4> points;
    for (const auto& p : spheres.state.framingPoints) points.push_back({p[0], p[1], p[2], p[3]});
    Camera camera({0, 0, 0}, 10, Quat::identity(), 30, 1, 1000, false);
    camera.frame(points, 1.0f, 0.0f, Camera::lookAtMinimumExtent, Camera::Fit::sphereAboutPivot);
    const Frame drawn =
        renderer.render(*spheres.state.geometry, spheres.state.bonds.get(), nullptr, camera, kSize, kSize);
    std::set<int> atoms;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (const auto atom = drawn.atom(x, y)) atoms.insert(*atom);
    ASSERT_FALSE(atoms.empty());
    // Every atom drawn is a protein atom: the waters were hidden.
    EXPECT_LT(*atoms.rbegin(), 602);
    EXPECT_GT(atoms.size(), 100u);

    const Built cartoon = buildOn(sceneOf({"show the protein as cartoon"}), s, {}, device);
    ASSERT_TRUE(cartoon.state.ribbonBuffers);
    const Frame ribbon =
        renderer.render(*cartoon.state.geometry, nullptr, cartoon.state.ribbonBuffers.get(), camera, kSize, kSize);
    std::int64_t covered = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) covered += ribbon.isCovered(x, y);
    EXPECT_GT(covered, kSize * kSize / 20);
}

// The 1ubq surface in a full-strength colour keeps its shading: the
// three-light rig's terms add up to 1.8 on a face toward the viewer, which
// clipped the colour's strong channel to one flat value over most of the
// surface. Drawn on the GL raster and on the CPU still alike.
TEST(SceneBuilderGLTests, ASurfaceInAStrongColourIsShadedNotFlat) {
    auto device = test::device();
    static ImpostorRenderer renderer(device);
    const Structure& s = entry("1ubq");
    const Built surface =
        buildOn(sceneOf({"show the protein as surface", "colour the protein cyan", "hide the water"}), s, {}, device);
    ASSERT_TRUE(surface.state.ribbonBuffers);
    std::vector<Vec4> points;
    for (const auto& p : surface.state.framingPoints) points.push_back({p[0], p[1], p[2], p[3]});
    Camera camera({0, 0, 0}, 10, Quat::identity(), 30, 1, 1000, false);
    camera.frame(points, 1.0f, 0.0f, Camera::lookAtMinimumExtent, Camera::Fit::sphereAboutPivot);
    for (const auto path : {ImpostorRenderer::StillPath::raster, ImpostorRenderer::StillPath::cpu}) {
        SCOPED_TRACE(path == ImpostorRenderer::StillPath::raster ? "raster" : "cpu");
        renderer.setStillPath(path);
        const Frame drawn =
            renderer.render(*surface.state.geometry, nullptr, surface.state.ribbonBuffers.get(), nullptr, camera, kSize,
                            kSize, {1, 1, 1, 1}, 1, Material::matte, Lighting::threePoint, std::nullopt);
        renderer.setStillPath(ImpostorRenderer::StillPath::automatic);
        // The strongest channel of every pixel the surface covers.
        std::vector<int> strongest;
        for (std::size_t k = 0; k < drawn.depth.size(); ++k)
            if (drawn.depth[k] < 1.0f)
                strongest.push_back(std::max({drawn.colour[4 * k], drawn.colour[4 * k + 1], drawn.colour[4 * k + 2]}));
        ASSERT_GT(strongest.size(), std::size_t(kSize * kSize / 10));
        std::sort(strongest.begin(), strongest.end());
        const auto clipped = std::count(strongest.begin(), strongest.end(), 255);
        EXPECT_LT(clipped, std::int64_t(strongest.size() / 20)) << "pixels clipped flat at full strength";
        const int p10 = strongest[strongest.size() / 10], p90 = strongest[strongest.size() * 9 / 10];
        EXPECT_GT(p90 - p10, 30) << "the shading across the surface, from " << p10 << " to " << p90;
    }
}

} // namespace
} // namespace quib::test
