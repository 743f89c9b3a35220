/*
 * Checks how the tier's coverage call codes the edge pixels of a picture. Most tests build a
 * scene, trace its guides with one ray through each pixel's centre, then pass those guides to
 * coverage with a CoverageCodes to fill and the same camera. The codes hold eight 4-bit fields for
 * each pixel, 0 for a pixel left alone, and the returned list names the pixels looked at. Expected
 * values come from the guides, from the scene's geometry, or from a second run with other threads
 * or lanes.
 */
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "QUIBRender/Traced/RayTracedTierC.hpp"
#include "TracedScenes.hpp"

namespace quib {
namespace {

using test::frontCamera;

constexpr int coverageWidth = 64, coverageHeight = 48;

// A centred sample's guides, as the live frame hands them to `coverage`.
struct CentredGuides {
    TracedImage picture{coverageWidth, coverageHeight}, normal{coverageWidth, coverageHeight},
        albedo{coverageWidth, coverageHeight};
    explicit CentredGuides(const RayTracedTierC& tier) {
        RayTracedTierC::TraceRequest request;
        request.camera = frontCamera();
        request.centred = true;
        tier.trace(picture, request, {.normal = &normal, .albedo = &albedo});
    }
    // The albedo guide's fourth float is the hit distance, negative where the ray met the ground.
    // Coordinates are clamped, so a neighbour past the border reads as the border pixel and the
    // picture's rim makes no edge.
    bool has(int x, int y) const {
        return albedo.at(std::clamp(x, 0, coverageWidth - 1), std::clamp(y, 0, coverageHeight - 1)).w >= 0;
    }
    float depth(int x, int y) const { return albedo.at(x, y).w; }
};

// Field k of a code, counted from the lowest four bits. 0 is a ray not traced, 10 the open ground,
// and 1 to 9 the 3 × 3 block about the pixel in row order, 1 + (dy + 1) * 3 + (dx + 1): 5 is the
// pixel itself, 2 the one above, 8 the one below. In 0x55555522 fields 0 and 1 give 2 and the
// other six give 5.
std::uint32_t field(std::uint32_t code, int k) { return (code >> (4 * k)) & 0xFu; }

// A code of a silhouette or depth edge: four rays that agreed on the pixel's
// own surface, or all eight traced, each naming a neighbour or the ground.
void expectEdgeCode(std::uint32_t code, bool groundNear) {
    // Fields 0 to 3 are 5 and fields 4 to 7 are 0. This is the one code accepted with untraced
    // fields; the loop refuses a 0 in any other.
    if (code == 0x5555u) return;
    for (int k = 0; k < RayTracedTierC::coverageSamples; ++k) {
        const std::uint32_t f = field(code, k);
        EXPECT_GE(f, 1u) << std::hex << code;
        EXPECT_LE(f, groundNear ? 10u : 9u) << std::hex << code;
    }
}

// A tier holding the scene.
struct BuiltTier : RayTracedTierC {
    explicit BuiltTier(const test::TracedArrays& scene) : RayTracedTierC(DeviceCaps{}) {
        build(scene.spheres, scene.colours, scene.palette, scene.ribbon, scene.bonds, scene.bondColours);
    }
};

TEST(RayTracedCoverage, ASilhouetteIsCoveredInEighthsAndNothingElseIsCoded) {
    RayTracedTierC tier{DeviceCaps{}};
    const float radius = 8;
    const std::vector<Vec4> spheres = {{0, 0, 0, radius}};
    tier.build(spheres, {}, test::greyPalette(), nullptr, {}, {});
    const CentredGuides guides(tier);
    CoverageCodes codes;
    const auto coverage = tier.coverage(guides.normal, guides.albedo, codes, frontCamera());
    ASSERT_TRUE(coverage);
    EXPECT_EQ(coverage->codes, &codes);
    ASSERT_EQ(codes.width, coverageWidth);
    ASSERT_EQ(codes.height, coverageHeight);
    EXPECT_GT(coverage->listed(), 0);

    // The disc the sphere's silhouette projects to, in pixels.
    const float tangent = std::tan(15.0f * std::numbers::pi_v<float> / 180.0f);
    // The silhouette is the cone tangent to the sphere, of half-angle asin(8 / 50), so the disc is
    // a little larger than 8 / 50 alone would give. Its tangent 0.162 over tan 15° = 0.268 is
    // 0.605, and times 24 rows that is a radius of about 14.5 pixels.
    const float discRadius = std::tan(std::asin(radius / 50)) / tangent * coverageHeight / 2;
    const auto [cx, cy] = test::pixelOf({0, 0, 0}, frontCamera(), coverageWidth, coverageHeight);
    double covered = 0;
    for (int y = 0; y < coverageHeight; ++y)
        for (int x = 0; x < coverageWidth; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const std::uint32_t code = codes.at(x, y);
            bool groundAround = false, anySurface = false, sideDiffers = false;
            // k runs over the 3 × 3 block in row order. Odd k are the four pixels that share a
            // side, 4 is the pixel itself and the other even ones are corners.
            for (int k = 0; k < 9; ++k) {
                const bool has = guides.has(x + k % 3 - 1, y + k / 3 - 1);
                groundAround = groundAround || !has;
                anySurface = anySurface || has;
                if (k % 2 == 1) sideDiffers = sideDiffers || has != guides.has(x, y);
            }
            if (!anySurface || std::hypot(float(x - cx), float(y - cy)) < discRadius / 2) {
                EXPECT_EQ(code, 0u); // open ground, or well inside the disc
            }
            // A pixel that differs from a side neighbour must be coded. One that differs at a
            // corner alone falls under neither check and may be coded or not.
            if (sideDiffers) {
                EXPECT_NE(code, 0u);
                expectEdgeCode(code, groundAround);
            }
            if (code == 0) {
                covered += guides.has(x, y) ? 1 : 0;
            } else {
                // Untraced fields stay out of both counts: 0x5555 gives 4 / 4 = 1, and eight
                // traced rays of which three met the ground give 5 / 8.
                int traced = 0, onSurface = 0;
                for (int k = 0; k < RayTracedTierC::coverageSamples; ++k) {
                    traced += field(code, k) != 0;
                    onSurface += field(code, k) != 0 && field(code, k) != 10;
                }
                covered += double(onSurface) / traced;
            }
        }
    // The coded edges weigh each pixel by the share of it the disc covers.
    const double area = std::numbers::pi * discRadius * discRadius;
    EXPECT_NEAR(covered, area, area * 0.015);
}

// A small square in front of one that fills the picture: no ray of the
// front square's outline can reach open ground. Its sides fall within
// pixels, not between them, so edge pixels hold both surfaces.
test::TracedArrays squareBeforeSquare() {
    // The rear square, 60 from the eye, spans 40 each way where the view reaches about 21 across
    // and 16 up, so it fills the picture. The front one, 45 from the eye, has its sides 5.17 /
    // 12.06 * 24 = 10.3 pixels from the middle, about three tenths into a pixel.
    auto mesh = std::make_shared<RibbonMesh>();
    std::vector<MeshVertex> vertices;
    for (const auto& [half, z] : {std::pair{40.0f, -10.0f}, {5.17f, 5.0f}})
        for (const auto& [x, y] : {std::pair{-half, -half}, {half, -half}, {half, half}, {-half, half}})
            vertices.push_back({x, y, z, 1, 0, 0, 1, 0});
    mesh->upload(std::move(vertices), {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7});
    test::TracedArrays scene;
    scene.palette = test::greyPalette();
    scene.ribbon = mesh;
    return scene;
}

TEST(RayTracedCoverage, ADepthEdgeNamesTheSurfacesBehindIt) {
    const BuiltTier tier(squareBeforeSquare());
    const CentredGuides guides(tier);
    CoverageCodes codes;
    ASSERT_TRUE(tier.coverage(guides.normal, guides.albedo, codes, frontCamera()));

    int outline = 0, named = 0;
    for (int y = 1; y + 1 < coverageHeight; ++y)
        for (int x = 1; x + 1 < coverageWidth; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            ASSERT_TRUE(guides.has(x, y));
            // The largest step to any of the eight neighbours. Within one square the hit distance
            // changes by less than a half from pixel to pixel, and between the squares by about
            // 15, so a limit of 1 tells them apart.
            float steepest = 0;
            for (int k = 0; k < 9; ++k)
                steepest =
                    std::max(steepest, std::fabs(guides.depth(x + k % 3 - 1, y + k / 3 - 1) - guides.depth(x, y)));
            const std::uint32_t code = codes.at(x, y);
            if (steepest < 1) {
                EXPECT_EQ(code, 0u); // inside either square
                continue;
            }
            bool sideSteps = false;
            for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                sideSteps = sideSteps || std::fabs(guides.depth(x + dx, y + dy) - guides.depth(x, y)) > 1;
            if (!sideSteps) continue;
            ++outline;
            EXPECT_NE(code, 0u);
            expectEdgeCode(code, false);
            for (int k = 0; k < RayTracedTierC::coverageSamples; ++k)
                named += field(code, k) != 5 && field(code, k) != 0;
        }
    // Keeps the test from passing on nothing: there must be an outline, and on average more than
    // one ray in each of its pixels must name a neighbour.
    EXPECT_GT(outline, 40);
    EXPECT_GT(named, outline);
}

TEST(RayTracedCoverage, AColourBoundaryBorrowsFromTheNeighbourAcrossTheLine) {
    // Corners coloured (1, 1, 2): the colours meet where the third corner's
    // weight is a half, the line y = 1.
    test::TracedArrays scene;
    scene.palette = test::greyPalette();
    scene.ribbon = test::twoColourTriangle({1, 0, 0}).first;
    const int lineY = test::pixelOf({0, 1, 0}, frontCamera(), coverageWidth, coverageHeight).second;
    for (const bool boundaryAA : {true, false}) {
        SCOPED_TRACE(boundaryAA);
        BuiltTier tier(scene);
        tier.boundaryAA = boundaryAA;
        const CentredGuides guides(tier);
        CoverageCodes codes;
        const auto coverage = tier.coverage(guides.normal, guides.albedo, codes, frontCamera());
        ASSERT_TRUE(coverage);
        int borrowing = 0;
        for (const std::uint32_t entry : coverage->list) {
            // An entry is the pixel's index in row order, y * 64 + x, with colourBoundary as a
            // flag bit, which has to be masked off before the division. Entries without the flag
            // are not this test's concern.
            if (!(entry & RayTracedTierC::colourBoundary)) continue;
            EXPECT_TRUE(boundaryAA);
            const std::uint32_t pixel = entry & ~RayTracedTierC::colourBoundary;
            const int x = int(pixel % coverageWidth), y = int(pixel / coverageWidth);
            const std::uint32_t code = codes.at(x, y);
            if (code == 0) continue;
            ++borrowing;
            SCOPED_TRACE(testing::Message() << x << ", " << y << ": " << std::hex << code);
            EXPECT_LE(std::abs(y - lineY), 1);
            // The neighbour above or below, for one to four eighths, then the pixel's own.
            const std::uint32_t neighbour = field(code, 0);
            EXPECT_TRUE(neighbour == 2 || neighbour == 8);
            int eighths = 0;
            while (eighths < 8 && field(code, eighths) == neighbour) ++eighths;
            // The limit of four leaves the pixel's own colour at least half: 0x55555222 is three
            // eighths from the pixel above and five its own.
            EXPECT_GE(eighths, 1);
            EXPECT_LE(eighths, 4);
            for (int k = eighths; k < 8; ++k) EXPECT_EQ(field(code, k), 5u);
        }
        if (boundaryAA)
            EXPECT_GE(borrowing, 10);
        else
            EXPECT_EQ(borrowing, 0);
    }
}

// The arena caps the threads a call may use. The list is compared along with its order, so the
// entries must come out alike however the work was shared.
TEST(RayTracedCoverage, TheSameOnOneThreadAndOnFifteen) {
    const BuiltTier tier(test::mixedScene());
    const CentredGuides guides(tier);
    const auto on = [&](int threads) {
        CoverageCodes codes;
        std::vector<std::uint32_t> list;
        tbb::task_arena(threads).execute(
            [&] { list = tier.coverage(guides.normal, guides.albedo, codes, frontCamera()).value().list; });
        return std::pair{codes.codes, list};
    };
    const auto one = on(1);
    EXPECT_GT(one.second.size(), 0u);
    EXPECT_EQ(one, on(15));
}

// Where the processor has AVX2 the steps are looked at and the rays cast
// and coded eight lanes at a time; as where it has not, four at a time,
// they give the same list and codes, bit for bit: silhouettes of curved
// surfaces against the ground, and steps with the surfaces behind them.
TEST(RayTracedCoverage, EightLanesAtATimeCodeAsFour) {
    test::TracedArrays sphere;
    sphere.spheres = {{0, 0, 0, 8}};
    sphere.palette = test::greyPalette();
    for (const auto& [scene, ground] :
         {std::pair{sphere, true}, {test::mixedScene(), true}, {squareBeforeSquare(), false}}) {
        SCOPED_TRACE(ground);
        BuiltTier tier(scene);
        const CentredGuides guides(tier);
        const auto coded = [&](bool fourAtATime) {
            // Set after the build and the guides, so both runs share one scene and one set of
            // guides and differ in the lanes alone.
            tier.faults().oneSampleAtATime = fourAtATime;
            CoverageCodes codes;
            const auto list = tier.coverage(guides.normal, guides.albedo, codes, frontCamera())->list;
            return std::pair{codes.codes, list};
        };
        const auto four = coded(true);
        int open = 0, neighbours = 0;
        for (const std::uint32_t code : four.first)
            for (int k = 0; k < RayTracedTierC::coverageSamples; ++k) {
                open += field(code, k) == 10;
                neighbours += field(code, k) != 0 && field(code, k) != 5 && field(code, k) != 10;
            }
        EXPECT_EQ(open > 0, ground);
        EXPECT_GT(neighbours, 0);
        EXPECT_EQ(four, coded(false));
    }
}

// Guides of a checkerboard, every pixel an edge: the list stops at the
// capacity, and a pixel past it is left uncoded however the rows were shared.
TEST(RayTracedCoverage, PixelsPastTheCapacityAreNeitherListedNorCoded) {
    RayTracedTierC tier{DeviceCaps{}};
    const std::vector<Vec4> spheres = {{0, 0, 0, 8}};
    tier.build(spheres, {}, test::greyPalette(), nullptr, {}, {});
    TracedImage normal(coverageWidth, coverageHeight), albedo(coverageWidth, coverageHeight);
    for (int y = 0; y < coverageHeight; ++y)
        for (int x = 0; x < coverageWidth; ++x) {
            const std::size_t p = std::size_t(y) * coverageWidth + std::size_t(x);
            // The normal is the same everywhere, so the edges come from the hit distance: 50 on
            // odd squares and -1, the ground, on even ones, which sets each pixel apart from its
            // side neighbours.
            normal.rgba[p * 4 + 2] = 1;
            for (int c = 0; c < 3; ++c) albedo.rgba[p * 4 + std::size_t(c)] = 0.8f;
            albedo.rgba[p * 4 + 3] = (x + y) % 2 ? 50.0f : -1.0f;
        }
    const std::size_t capacity = RayTracedTierC::coverageCapacity(coverageWidth, coverageHeight);
    ASSERT_LT(capacity, std::size_t(coverageWidth) * coverageHeight);
    for (const int threads : {1, 15}) {
        SCOPED_TRACE(threads);
        CoverageCodes codes;
        std::optional<RayTracedTierC::Coverage> coverage;
        tbb::task_arena(threads).execute([&] { coverage = tier.coverage(normal, albedo, codes, frontCamera()); });
        ASSERT_TRUE(coverage);
        ASSERT_EQ(coverage->list.size(), capacity);
        // The list holds the first pixels in row order, and equality with k also means that no
        // colourBoundary flag is set.
        for (std::size_t k = 0; k < capacity; ++k) ASSERT_EQ(coverage->list[k], k);
        for (std::size_t p = 0; p < codes.codes.size(); ++p)
            if (p < capacity)
                EXPECT_NE(codes.codes[p], 0u) << p;
            else
                EXPECT_EQ(codes.codes[p], 0u) << p;
    }
}

TEST(RayTracedCoverage, NothingWithoutASceneOrWithGuidesThatDoNotFit) {
    const BuiltTier tier(test::mixedScene());
    const CentredGuides guides(tier);
    CoverageCodes codes;
    RayTracedTierC empty{DeviceCaps{}};
    EXPECT_FALSE(empty.coverage(guides.normal, guides.albedo, codes, frontCamera()));
    EXPECT_FALSE(tier.coverage(guides.normal, TracedImage(10, 10), codes, frontCamera()));
    EXPECT_FALSE(tier.coverage(TracedImage(), TracedImage(), codes, frontCamera()));
    // Both values fit a quarter of the pixels with a least value of 1024: 100 / 4 = 25 is raised,
    // 20000 / 4 = 5000 stands. By that rule the 64 × 48 checkerboard is cut off after 16 rows.
    EXPECT_EQ(RayTracedTierC::coverageCapacity(10, 10), 1024u);
    EXPECT_EQ(RayTracedTierC::coverageCapacity(200, 100), 5000u);
}

} // namespace
} // namespace quib
