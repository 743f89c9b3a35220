#include "QUIBRender/Traced/TracedStill.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "QUIBData/Analysis/SecondaryStructure.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBRender/Geometry/RibbonBuilder.hpp"
#include "QUIBRender/Geometry/RibbonMesh.hpp"
#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/Traced/Denoiser.hpp"
#include "TracedScenes.hpp"

namespace quib {
namespace {

struct TracedStillTest : ::testing::Test {
    RayTracedTierC tier{DeviceCaps{}};
    void SetUp() override {
        const auto scene = test::mixedScene();
        tier.build(scene.spheres, scene.colours, scene.palette, scene.ribbon, scene.bonds, scene.bondColours);
    }
    TracedStill::Request request(std::int64_t samples) const {
        return {.camera = test::frontCamera(), .width = 40, .height = 30, .samples = samples};
    }
};

TEST_F(TracedStillTest, ZeroSamplesTraceOneAndDivideByOne) {
    const auto none = TracedStill::render(tier, request(0));
    const auto one = TracedStill::render(tier, request(1));
    EXPECT_EQ(none.samplesSummed, 1);
    EXPECT_EQ(none.frame, one.frame);
    EXPECT_EQ(none.frame.colour.size(), 40u * 30u * 4u);
    EXPECT_TRUE(none.frame.ids.empty());
    EXPECT_TRUE(none.frame.depth.empty());
    for (std::size_t p = 3; p < none.frame.colour.size(); p += 4) ASSERT_EQ(none.frame.colour[p], 255);
}

TEST_F(TracedStillTest, MeanIsOverTheSamplesActuallySummed) {
    // Cut short after two of four samples, the picture is the two-sample
    // mean, not that sum spread over four.
    const auto cut = TracedStill::render(tier, request(4), true, {.stopBeforeSample = 2});
    const auto two = TracedStill::render(tier, request(2));
    EXPECT_EQ(cut.samplesSummed, 2);
    EXPECT_EQ(cut.frame, two.frame);
}

TEST_F(TracedStillTest, ImagesThatCannotBeMadeAreAnAllocationFailure) {
    for (const auto& [name, req, faults] :
         {std::tuple{"refused", request(1), TracedStill::Faults{.refuseImages = true}},
          std::tuple{"no pixels", TracedStill::Request{.camera = test::frontCamera(), .width = 0, .height = 30},
                     TracedStill::Faults{}}}) {
        SCOPED_TRACE(name);
        try {
            TracedStill::render(tier, req, true, faults);
            FAIL() << "rendered without images";
        } catch (const GPUError& e) {
            EXPECT_EQ(e.kind(), GPUError::Kind::allocationFailed);
        }
    }
}

TEST_F(TracedStillTest, DenoisingIsForSevenSamplesOrFewer) {
    for (const auto& [samples, filtered] : {std::pair{std::int64_t(7), true}, {std::int64_t(8), false}}) {
        SCOPED_TRACE(samples);
        auto asked = request(samples);
        asked.denoise = true;
        const auto denoised = TracedStill::render(tier, asked);
        EXPECT_EQ(denoised.denoised, filtered);
        EXPECT_EQ(denoised.frame == TracedStill::render(tier, request(samples)).frame, !filtered);
    }
}

TEST_F(TracedStillTest, StillIsTheSameOnOneThreadAndOnFifteen) {
    const auto stillOn = [&](int threads) {
        TracedStill::Result result;
        tbb::task_arena(threads).execute([&] { result = TracedStill::render(tier, request(3)); });
        return result.frame;
    };
    EXPECT_EQ(stillOn(1), stillOn(15));
}

TEST_F(TracedStillTest, MoreSamplesSmoothTheEdges) {
    // Jittered samples average across silhouettes, so some edge pixel takes a
    // value between what one sample gives on either side.
    const auto one = TracedStill::render(tier, request(1)).frame;
    const auto many = TracedStill::render(tier, request(16)).frame;
    EXPECT_NE(one.colour, many.colour);
}

// The 1UBQ cartoon, framed as figure export frames it.
struct CartoonStill {
    std::shared_ptr<RibbonMesh> mesh = std::make_shared<RibbonMesh>();
    Camera camera{Vec3{0, 0, 0}, 50, Quat::identity(), 30, 1, 1000, false};
    std::vector<Vec4> palette = {
        {0.7f, 0.7f, 0.7f, 1}, {0.9f, 0.3f, 0.2f, 1}, {0.2f, 0.6f, 0.9f, 1}, {0.9f, 0.8f, 0.2f, 1}};
    CartoonStill() {
        const Structure structure = StructureFile::read(QUIB_TEST_FIXTURES "/mmcif/1ubq.cif");
        const RibbonGeometry geometry = RibbonBuilder::build(structure, DSSP::assign(structure), std::nullopt);
        mesh->build(
            geometry, Style::cartoon, RibbonOptions(), [](std::int32_t r) { return std::uint8_t(1 + r % 3); },
            [](std::int32_t) { return false; },
            [&](std::int32_t r) { return structure.residues[std::size_t(r)].atoms.lower; });
        std::vector<Vec4> points;
        for (const auto& v : mesh->vertices()) points.push_back({v.x, v.y, v.z, 0});
        camera.frame(points, 4.0f / 3.0f, 0.06f, 0, Camera::Fit::thisOrientation);
    }
};

double meanDifference(const TracedStill::Frame& a, const TracedStill::Frame& b) {
    double sum = 0;
    for (std::size_t k = 0; k < a.colour.size(); ++k) sum += std::abs(int(a.colour[k]) - int(b.colour[k]));
    return sum / double(a.colour.size());
}

TEST(TracedStillDenoising, AFourSampleStillComesCloserToTheConvergedOne) {
    const CartoonStill still;
    RayTracedTierC tier{DeviceCaps{}};
    tier.build({}, {}, still.palette, still.mesh, {}, {});
    const auto render = [&](std::int64_t samples, bool denoise) {
        return TracedStill::render(
            tier, {.camera = still.camera, .width = 192, .height = 144, .samples = samples, .denoise = denoise});
    };
    const auto converged = render(256, false);
    const auto raw = render(4, false);
    const auto denoised = render(4, true);
    EXPECT_TRUE(denoised.denoised);
    EXPECT_FALSE(raw.denoised);
    EXPECT_EQ(denoised.samplesSummed, 4);
    EXPECT_LT(meanDifference(denoised.frame, converged.frame), meanDifference(raw.frame, converged.frame));
}

// The denoised still as one picture: the first samples summed, the last
// traced with its guides and added, the mean filtered whole, back to the sum
// and over the count again; with `sharedEyeHit`, every sample from the hit
// through the pixel's centre. With `edgeSamples`, a pixel with one of its
// four neighbours across an edge then takes that many samples of its own:
// it is the filtered light over the share of them on its centre surface,
// plus the light of those off it, over their count.
TracedStill::Frame denoisedWhole(const RayTracedTierC& tier, const TracedStill::Request& request,
                                 bool sharedEyeHit = false, std::int64_t edgeSamples = 0) {
    const int width = request.width, height = request.height;
    const RayTracedTierC::TraceRequest trace{
        .camera = request.camera, .bounces = request.bounces, .sharedEyeHit = sharedEyeHit};
    std::vector<float> sum(std::size_t(width * height * 4), 0.0f);
    if (request.samples > 1) {
        EXPECT_TRUE(tier.traceSum(sum, width, height, trace, request.samples - 1));
    }
    TracedImage picture(width, height), normal(width, height), albedo(width, height), scratch(width, height);
    RayTracedTierC::TraceRequest last = trace;
    last.sampleIndex = request.samples - 1;
    EXPECT_TRUE(tier.trace(picture, last, {.normal = &normal, .albedo = &albedo}));
    const float d = float(request.samples);
    for (std::size_t k = 0; k < sum.size(); ++k) picture.rgba[k] = (sum[k] + picture.rgba[k]) / d;
    std::vector<std::uint8_t> edge(std::size_t(width * height), 0);
    std::vector<float> extra(sum.size(), 0.0f);
    if (edgeSamples > 0) {
        const auto at = [&](const TracedImage& image, int x, int y) {
            return &image.rgba[(std::size_t(std::clamp(y, 0, height - 1)) * std::size_t(width) +
                                std::size_t(std::clamp(x, 0, width - 1))) *
                               4];
        };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool across = false;
                for (const auto& [dx, dy] : {std::pair{0, -1}, {-1, 0}, {1, 0}, {0, 1}})
                    across = across || TracedStill::differ(at(normal, x, y), at(albedo, x, y),
                                                           at(normal, x + dx, y + dy), at(albedo, x + dx, y + dy));
                edge[std::size_t(y) * std::size_t(width) + std::size_t(x)] = across;
            }
        const RayTracedTierC::TraceRequest own{
            .camera = request.camera,
            .bounces = request.bounces,
            .only = edge.data(),
            .centre = {normal.rgba.data(), albedo.rgba.data(), &TracedStill::offCentre}};
        EXPECT_TRUE(tier.traceSum(extra, width, height, own, edgeSamples));
    }
    const TracedImage& filtered = Denoiser().denoise(picture, scratch, normal, albedo, 4, request.samples, false);
    const auto byte = [](float v) { return v * 255.0f > 0 ? std::uint8_t(std::min(v * 255.0f + 0.5f, 255.0f)) : 0; };
    TracedStill::Frame frame{width, height, std::vector<std::uint8_t>(sum.size()), {}, {}};
    const float all = float(edgeSamples);
    for (std::size_t p = 0; p < std::size_t(width * height); ++p) {
        for (int c = 0; c < 3; ++c) {
            const float v = filtered.rgba[4 * p + 2 - std::size_t(c)];
            const float* e = &extra[4 * p];
            frame.colour[4 * p + std::size_t(c)] = edge[p] ? byte((e[3] * v + e[2 - c]) / all) : byte(v * d / d);
        }
        frame.colour[4 * p + 3] = 255;
    }
    return frame;
}

// A denoised still made a band at a time is the one filtered whole, pixel
// for pixel, whether its bands are shorter than the filter's reach, do not
// divide the height or are taller than the picture.
TEST(TracedStillDenoising, BandsMakeThePictureTheWholeOneMakes) {
    const CartoonStill still;
    RayTracedTierC tier{DeviceCaps{}};
    tier.build({}, {}, still.palette, still.mesh, {}, {});
    for (const std::int64_t samples : {1, 4}) {
        TracedStill::Request request{
            .camera = still.camera, .width = 256, .height = 192, .samples = samples, .bounces = 3, .denoise = true};
        const TracedStill::Frame whole = denoisedWhole(tier, request);
        for (const int rows : {1, 20, 40, 1000}) {
            SCOPED_TRACE(std::to_string(samples) + " samples, bands of " + std::to_string(rows));
            request.bandRows = rows;
            const auto banded = TracedStill::render(tier, request);
            EXPECT_TRUE(banded.denoised);
            EXPECT_EQ(banded.samplesSummed, samples);
            EXPECT_EQ(banded.frame, whole);
        }
    }
}

// A denoised still with edge samples is the filtered picture of samples
// that share their eye hits, mixed at its edges with what their own
// samples find off their centre surfaces, at any count of samples it asks
// for; its bands make the one picture, as without edges. Only its edges
// differ from the still without edge samples, and they come nearer a
// converged still.
TEST(TracedStillDenoising, EdgesMixTheFilteredCentreSurfaceWithTheLightOffIt) {
    const CartoonStill still;
    RayTracedTierC tier{DeviceCaps{}};
    tier.build({}, {}, still.palette, still.mesh, {}, {});
    const auto converged = TracedStill::render(
        tier, {.camera = still.camera, .width = 192, .height = 144, .samples = 256, .bounces = 3});
    for (const std::int64_t samples : {4, 12}) {
        SCOPED_TRACE(std::to_string(samples) + " samples");
        TracedStill::Request request{
            .camera = still.camera, .width = 192, .height = 144, .samples = samples, .bounces = 3, .denoise = true};
        request.edgeSamples = 16;
        const TracedStill::Frame whole = denoisedWhole(tier, request, true, 16);
        const TracedStill::Frame unedged = denoisedWhole(tier, request, true);
        for (const int rows : {1, 40, 1000}) {
            SCOPED_TRACE("bands of " + std::to_string(rows));
            request.bandRows = rows;
            const auto edged = TracedStill::render(tier, request);
            EXPECT_TRUE(edged.denoised);
            EXPECT_EQ(edged.frame, whole);
            std::int64_t changed = 0, covered = 0;
            double edgedError = 0, unedgedError = 0;
            for (std::size_t p = 0; p < std::size_t(192 * 144); ++p) {
                bool same = true, ground = true;
                for (std::size_t c = 0; c < 3; ++c) {
                    const int e = edged.frame.colour[4 * p + c], u = unedged.colour[4 * p + c],
                              truth = converged.frame.colour[4 * p + c];
                    same = same && e == u;
                    ground = ground && e == 0;
                    edgedError += std::abs(e - truth);
                    unedgedError += std::abs(u - truth);
                }
                covered += !ground;
                changed += !same;
            }
            EXPECT_GT(edged.edgePixels, 100);
            EXPECT_GE(edged.edgePixels, changed);
            EXPECT_GT(changed, edged.edgePixels / 2);
            EXPECT_LT(edgedError, unedgedError);
            // The cartoon's three colours change every residue, so much of it is
            // edge here; the open ground is not.
            EXPECT_LT(edged.edgePixels, 192 * 144 / 4);
            EXPECT_GT(covered, edged.edgePixels);
        }
    }
}

// Where only some of a pixel's samples bounce, the light they bring back is
// gathered from its neighbours on its surface: the picture keeps the light
// of every sample bouncing (the bounce light is neither lost nor counted
// twice), each colour takes only light its own colour reflects, and the
// bands make the one picture whatever their size.
TEST(TracedStillDenoising, BounceLightGatheredFromNeighboursKeepsTheLightAndTheColours) {
    const CartoonStill still;
    const auto average = [](const TracedStill::Frame& frame, int channel) {
        double sum = 0;
        for (std::size_t p = 0; p < frame.colour.size(); p += 4) sum += frame.colour[p + std::size_t(channel)];
        return sum / double(frame.colour.size() / 4);
    };
    TracedStill::Request request{
        .camera = still.camera, .width = 192, .height = 144, .samples = 12, .bounces = 3, .denoise = true};
    request.edgeSamples = 16;
    const auto render = [&](const RayTracedTierC& tier, std::int64_t bouncing, int rows, int bounces = 3) {
        TracedStill::Request asked = request;
        asked.bouncingSamples = bouncing;
        asked.bandRows = rows;
        asked.bounces = bounces;
        return TracedStill::render(const_cast<RayTracedTierC&>(tier), asked).frame;
    };
    {
        RayTracedTierC tier{DeviceCaps{}};
        tier.build({}, {}, still.palette, still.mesh, {}, {});
        const auto gathered = render(tier, 3, 1000);
        for (const int rows : {1, 40}) {
            SCOPED_TRACE("bands of " + std::to_string(rows));
            EXPECT_EQ(render(tier, 3, rows), gathered);
        }
        const auto every = render(tier, -1, 1000), none = render(tier, -1, 1000, 1);
        EXPECT_NE(gathered, every);
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE("channel " + std::to_string(c));
            const double bounce = average(every, c) - average(none, c);
            EXPECT_GT(bounce, 2.0);
            EXPECT_LT(std::abs(average(gathered, c) - average(every, c)), bounce / 10);
        }
    }
    // Red and blue residues side by side: no blue comes onto the red, nor red onto the blue.
    RayTracedTierC tier{DeviceCaps{}};
    const std::vector<Vec4> redAndBlue = {{0.5f, 0.5f, 0.5f, 1}, {0.9f, 0, 0, 1}, {0, 0, 0.9f, 1}, {0.9f, 0, 0, 1}};
    tier.build({}, {}, redAndBlue, still.mesh, {}, {});
    const auto every = render(tier, -1, 1000), gathered = render(tier, 3, 1000);
    double bled = 0, bledBefore = 0;
    for (std::size_t p = 0; p < every.colour.size(); p += 4) {
        const int blue = every.colour[p], red = every.colour[p + 2];
        if (std::min(blue, red) > 0) continue;
        bled += std::min(gathered.colour[p], gathered.colour[p + 2]);
        bledBefore += std::min(every.colour[p], every.colour[p + 2]);
    }
    EXPECT_EQ(bledBefore, 0);
    EXPECT_EQ(bled, 0);
}

// Neighbours across a silhouette, a depth step, a fold or a change of colour
// lie on different surfaces; along one smooth surface they do not. The light
// their bounces bring back is shared along a surface whatever its colours.
TEST(TracedStillDenoising, GuidesTellAnEdgeFromASmoothSurface) {
    struct Case {
        const char* what;
        std::array<float, 4> normalA, albedoA, normalB, albedoB;
        bool edge, sharesBounceLight;
    };
    const Case cases[] = {
        {"one surface", {0, 0, 1, 1}, {.5f, .5f, .5f, 40}, {0, .1f, .99f, 1}, {.5f, .5f, .5f, 40.02f}, false, true},
        {"into a crease", {0, 0, 1, 1}, {.5f, .5f, .5f, 40}, {0, .1f, .99f, 1}, {.5f, .5f, .5f, 40.2f}, false, false},
        {"a gentle turn", {0, 0, 1, 1}, {.5f, .5f, .5f, 40}, {0, .45f, .89f, 1}, {.5f, .5f, .5f, 40}, false, false},
        {"both ground", {0, 0, 0, 0}, {1, 1, 1, -1}, {0, 0, 0, 0}, {1, 1, 1, -1}, false, false},
        {"silhouette", {0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 40}, {0, 0, 0, 0}, {1, 1, 1, -1}, true, false},
        {"depth step", {0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 40}, {0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 45}, true, false},
        {"fold", {0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 40}, {1, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 40}, true, false},
        {"colour", {0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 40}, {0, 0, 1, 1}, {0.9f, 0.2f, 0.5f, 40}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto both = [&](const auto& test) {
            EXPECT_EQ(test(c.normalA.data(), c.albedoA.data(), c.normalB.data(), c.albedoB.data()),
                      test(c.normalB.data(), c.albedoB.data(), c.normalA.data(), c.albedoA.data()));
            return test(c.normalA.data(), c.albedoA.data(), c.normalB.data(), c.albedoB.data());
        };
        EXPECT_EQ(both(TracedStill::differ), c.edge);
        EXPECT_EQ(both(TracedStill::shareBounceLight), c.sharesBounceLight);
    }
}

} // namespace
} // namespace quib
