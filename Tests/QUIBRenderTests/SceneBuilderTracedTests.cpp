// The scene builder's state as the traced figure reads it.

#include <gtest/gtest.h>

#include <algorithm>

#include "QUIBRender/Figure/TracedFigure.hpp"
#include "Scene/SceneBuilderSupport.hpp"

namespace quib::test {
namespace {

TEST(SceneBuilderTests, TheCapsidsCopiesAreATracedFigureObstacle) {
    const SceneState scene = sceneOf({"show the protein as cartoon"});
    const Built b = buildOn(scene, entry("1f2n"));
    TracedFigure::GPUScene gpu =
        TracedFigure::arrays(*b.state.geometry, b.state.bonds.get(), b.state.scale, b.state.ribbon);
    // arrays() is not given the number of copies, so it is set from the built state before
    // obstacles() looks at the scene.
    gpu.instances = b.state.instanceCount();
    const auto obstacles = TracedFigure::obstacles(scene, &gpu);
    // Searched for rather than compared with the whole list, since other obstacles may stand
    // beside this one.
    EXPECT_NE(
        std::find(obstacles.begin(), obstacles.end(), "60 copies of the structure (an assembly or symmetry mates)"),
        obstacles.end());
}

} // namespace
} // namespace quib::test
