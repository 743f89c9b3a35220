#include <gtest/gtest.h>

#include <set>

#include "GLTestSupport.hpp"
#include "QUIBRender/ImpostorRenderer.hpp"
#include "SceneBuilderSupport.hpp"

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
    const Frame drawn = renderer.render(*spheres.state.geometry, spheres.state.bonds.get(), nullptr, camera, kSize, kSize);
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
    const Frame ribbon = renderer.render(*cartoon.state.geometry, nullptr, cartoon.state.ribbonBuffers.get(), camera,
                                         kSize, kSize);
    std::int64_t covered = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) covered += ribbon.isCovered(x, y);
    EXPECT_GT(covered, kSize * kSize / 20);
}

} // namespace
} // namespace quib::test
