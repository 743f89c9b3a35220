#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "GLTestSupport.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"

namespace quib {
namespace {

constexpr int width = 96, height = 72;
constexpr std::uint32_t ownSurface = 0x5555u;

// The traced tier's centred guides and edge coverage against the raster's
// atom IDs of the same spheres and camera: away from the raster's ID edges
// both see the same surface, and only the edges carry coverage codes.
TEST(TracedAgainstRaster, IDsAndCoverageAgreeOffTheRastersIDEdges) {
    auto device = test::device();
    const Camera camera({0, 0, 0}, 40, Quat::identity(), 30, 1, 200, false);
    const std::vector<Vec4> spheres{{0, 0, 0, 4.0f}, {4.5f, 1.5f, 2.0f, 2.5f}, {-5.0f, -2.0f, -3.0f, 3.0f}};

    GPUGeometry geometry(device, std::int64_t(spheres.size()));
    for (std::size_t k = 0; k < spheres.size(); ++k)
        geometry.positions()[k] = {spheres[k].x, spheres[k].y, spheres[k].z, spheres[k].w};
    geometry.writeVisible(std::vector<bool>(spheres.size(), true));
    ImpostorRenderer renderer(device);
    const Frame raster = renderer.render(geometry, camera, width, height);
    ASSERT_EQ(raster.ids.size(), std::size_t(width * height));

    RayTracedTierC tier{device->caps()};
    std::vector<Vec4> palette(256, Vec4{0.7f, 0.7f, 0.7f, 1});
    tier.build(spheres, std::vector<std::uint8_t>(spheres.size(), 0), palette, nullptr, {}, {});
    TracedImage picture(width, height), normal(width, height), albedo(width, height);
    RayTracedTierC::TraceRequest request;
    request.camera = camera;
    request.centred = true;
    ASSERT_TRUE(tier.trace(picture, request, {.normal = &normal, .albedo = &albedo}));
    CoverageCodes codes;
    const auto coverage = tier.coverage(normal, albedo, codes, camera);
    ASSERT_TRUE(coverage);

    const auto id = [&](int x, int y) { return raster.ids[std::size_t(y) * width + std::size_t(x)]; };
    int interior = 0, disagreeing = 0, codedOffEdges = 0, edges = 0, codedEdges = 0;
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x) {
            bool edge = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) edge |= id(x + dx, y + dy) != id(x, y);
            if (edge) {
                ++edges;
                // The coverage codes the edge itself, or the pixel beside it.
                bool coded = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) coded |= codes.at(x + dx, y + dy) != 0;
                codedEdges += coded;
                continue;
            }
            ++interior;
            const bool tracedHit = albedo.at(x, y).w >= 0;
            disagreeing += tracedHit != (id(x, y) != 0);
            // 0x5555: listed, and its rays all met the pixel's own surface.
            codedOffEdges += codes.at(x, y) != 0 && codes.at(x, y) != ownSurface;
        }
    EXPECT_GT(interior, width * height / 2);
    EXPECT_EQ(disagreeing, 0);
    EXPECT_EQ(codedOffEdges, 0);
    EXPECT_GT(edges, 100);
    EXPECT_EQ(codedEdges, edges);
}

} // namespace
} // namespace quib
