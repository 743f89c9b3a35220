/*
 * Checks how a stream of traced samples is blended into running histories of picture, indirect
 * light, direct light and shadow, and when those histories are carried over, shortened or dropped.
 * Most tests feed hand-made images to blend: a sample, a direct image whose alpha carries the
 * shadow share and a bounce mark, and a guide of albedo with eye distance in alpha. A blend leaves
 * its guide, camera and histories behind for the next one, so the order of calls is part of each
 * scenario, and a fresh TemporalReuse starts each run. Expected values are worked out by hand, or
 * taken from a second run that must agree. The last test uses really traced images of a protein.
 */
#include "QUIBRender/Traced/TemporalReuse.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "ReuseImages.hpp"
#include "TracedScenes.hpp"

namespace quib {
namespace {

TracedImage uniformImage(int width, int height, Vec4 v) {
    return test::imageOf(width, height, [v](int, int) { return v; });
}

// A guide with the same surface under every pixel, 50 from the eye.
TracedImage flatGuide(int width, int height) { return uniformImage(width, height, {0.5f, 0.5f, 0.5f, 50}); }
// A direct image whose light is all indirect: no direct light, bounce traced.
TracedImage noDirect(int width, int height) { return uniformImage(width, height, {0, 0, 0, 1}); }

// blend takes the tier as well as the images, because a history belongs to one build of one tier.
// The tests on this fixture supply their own images and never trace with it. GoogleTest makes a
// new fixture for each test, so a test may rebuild the tier without touching the others.
struct TemporalReuseTest : ::testing::Test {
    RayTracedTierC tier{DeviceCaps{}};
    void SetUp() override {
        const auto scene = test::shadowScene(false);
        tier.build(scene.spheres, scene.colours, scene.palette, scene.ribbon, scene.bonds, scene.bondColours);
    }
};

// The limit drops from 6 frames at rest to a floor of 1, which must also catch infinity and NaN,
// so that a broken angle cannot keep stale light. A negative turn counts as no turn: −4 gives 6,
// not the 1 that its size would give.
TEST(TemporalReuse, DirectHistoryLimitFallsAsTheViewTurnsFaster) {
    const float infinity = std::numeric_limits<float>::infinity();
    for (const auto& [turn, frames] : std::vector<std::pair<float, int>>{
             {0, 6}, {0.3f, 5}, {0.5f, 3}, {2, 1}, {1.5f, 1}, {-4, 6}, {infinity, 1}, {std::nanf(""), 1}}) {
        SCOPED_TRACE(turn);
        EXPECT_EQ(TemporalReuse::directHistoryLimit(turn), frames);
    }
}

// Limits holds two frame counts and the settling flag. The second count is the one tied to the
// turn: for a whole picture turning 0.3 degrees it is 5, the value directHistoryLimit gives for
// 0.3.
TEST(TemporalReuse, HistoryLimitsFollowTheHistoryAndTheCamera) {
    const Camera still = test::frontCamera();
    Camera turned = still;
    turned.orientation = Quat::rotationDegrees(0.3f, {0, 1, 0});
    struct Case {
        const char* name;
        bool valid, split, unified, first;
        // A reference, so it must name a camera that outlives the table; both still and turned are
        // locals of the test.
        const Camera& previous;
        TemporalReuse::Limits limits;
    };
    for (const Case& c : {
             // The settling case is the reference: 4096 frames need a valid history, a split
             // picture, unified light, a sample that is not the first and an unmoved camera. Five
             // of the other rows change just one of these conditions, and each falls back to 16 or
             // 6 frames with settling off.
             Case{"no history, split", false, true, true, false, still, {16, 1, false}},
             Case{"no history, whole", false, false, true, false, still, {6, 1, false}},
             Case{"still and settling", true, true, true, false, still, {4096, 4096, true}},
             Case{"first sample of a still view", true, true, true, true, still, {16, 1, false}},
             Case{"still, not unified", true, true, false, false, still, {16, 16, false}},
             Case{"camera moved", true, true, true, false, turned, {16, 1, false}},
             Case{"whole, turning 0.3 degrees", true, false, true, false, turned, {6, 5, false}},
             Case{"whole, still", true, false, true, false, still, {6, 6, false}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TemporalReuse::historyLimits(c.valid, c.split, c.unified, c.first, c.previous, still), c.limits);
    }
}

// Twelve samples stay far below the 4096 frames a settling view may hold, so no old sample is
// weighted down and the result must be the plain mean. The sums are kept in double, so that the
// tolerance of 1e-5 covers the rounding of blend and not that of the test.
TEST_F(TemporalReuseTest, StillViewKeepsTheRunningMeanOfEverySample) {
    constexpr int w = 6, h = 4, frames = 12;
    TemporalReuse reuse(true);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<double> picture(w * h, 0), indirect(w * h, 0), direct(w * h, 0), shadow(w * h, 0);
    std::optional<TemporalReuse::Blended> out;
    for (int k = 0; k < frames; ++k) {
        // Red lies between 0.5 and 1.5 while the direct part taken out of it is at most 0.4, so
        // the indirect remainder stays at 0.1 or more.
        const TracedImage sample = test::imageOf(w, h, [&](int, int) {
            return Vec4{unit(random) + 0.5f, 0.2f, 0.1f, 1};
        });
        // The colour is the direct light before shadowing and alpha is 1 plus the share of it that
        // arrives. A positive alpha also says that the pixel traced its bounce.
        const TracedImage lit = test::imageOf(w, h, [&](int, int) { return Vec4{0.4f, 0.1f, 0, 1 + unit(random)}; });
        for (int p = 0; p < w * h; ++p) {
            // Undoes the alpha encoding to split the sample as blend must. With a sample of 1.0
            // and an alpha of 1.5, the share is 0.5, direct light is 0.4 × 0.5 = 0.2 and indirect
            // light is the remaining 0.8.
            const float share = lit.rgba[p * 4 + 3] - 1;
            picture[p] += sample.rgba[p * 4];
            direct[p] += 0.4f * share;
            indirect[p] += sample.rgba[p * 4] - 0.4f * share;
            shadow[p] += share;
        }
        out = reuse.blend(sample, lit, flatGuide(w, h), test::frontCamera(), tier, true, true, k == 0, true);
        ASSERT_TRUE(out);
    }
    for (int p = 0; p < w * h; ++p) {
        SCOPED_TRACE(p);
        EXPECT_NEAR(out->picture->rgba[p * 4], picture[p] / frames, 1e-5);
        EXPECT_NEAR(out->indirect->rgba[p * 4], indirect[p] / frames, 1e-5);
        EXPECT_NEAR(out->direct->rgba[p * 4], direct[p] / frames, 1e-5);
        EXPECT_NEAR(out->shadow->values[p], shadow[p] / frames, 1e-5);
        // The alpha of a history is its sample count. Small whole numbers are exact in a float, so
        // the counts are compared without a tolerance.
        EXPECT_EQ(out->indirect->rgba[p * 4 + 3], float(frames));
        EXPECT_EQ(out->direct->rgba[p * 4 + 3], float(frames));
    }
}

// A half-pixel shift of the picture maps pixel (x, y) onto the corner its
// previous pixels (x − 1, y), (x, y), (x − 1, y + 1), (x, y + 1) share, so
// each of those four taps weighs a quarter.
TEST_F(TemporalReuseTest, EachOfTheFourTapsIsKeptOnlyOnTheSameSurface) {
    constexpr int w = 8, h = 8;
    const Camera before = test::frontCamera();
    Camera after = before;
    // The shift is in units where the view spans 2, so one of 8 pixels is 0.25 wide and 1/8 is
    // half a pixel.
    after.viewportShift = {1.0f / w, 1.0f / h};
    // Gives every pixel its own value, so the blended mean tells which taps were used. Around (4,
    // 4) the taps hold 0.44, 0.45, 0.54 and 0.55 with a mean of 0.495; without (3, 4) the mean is
    // 0.513.
    const auto history = [](int x, int y) { return 0.01f * float(1 + x + 10 * y); };
    // One pixel of the earlier frame's guide to overwrite, which makes the surface seen there
    // differ from the one the later frame sees.
    struct Change {
        int x, y;
        Vec4 guide;
    };
    struct Case {
        const char* name;
        int x, y;
        std::vector<Change> changes;
        std::vector<std::pair<int, int>> kept;
    };
    // The rows bracket the limits of the surface test: an albedo channel may differ by 0.09 but
    // not by 0.11, and a distance near 50 by 0.4 but not by 0.6. A distance of −1 means no surface
    // at all. At the left edge the two taps at x = −1 fall outside the image and drop out like
    // refused ones.
    for (const Case& c : std::vector<Case>{
             {"all four on the surface", 4, 4, {}, {{3, 4}, {4, 4}, {3, 5}, {4, 5}}},
             {"albedo 0.11 away", 4, 4, {{3, 4, {0.61f, 0.5f, 0.5f, 50}}}, {{4, 4}, {3, 5}, {4, 5}}},
             {"albedo 0.09 away", 4, 4, {{3, 4, {0.59f, 0.5f, 0.5f, 50}}}, {{3, 4}, {4, 4}, {3, 5}, {4, 5}}},
             {"0.6 farther", 4, 4, {{4, 5, {0.5f, 0.5f, 0.5f, 50.6f}}}, {{3, 4}, {4, 4}, {3, 5}}},
             {"0.4 nearer", 4, 4, {{4, 5, {0.5f, 0.5f, 0.5f, 49.6f}}}, {{3, 4}, {4, 4}, {3, 5}, {4, 5}}},
             {"no surface", 4, 4, {{4, 4, {0.5f, 0.5f, 0.5f, -1}}}, {{3, 4}, {3, 5}, {4, 5}}},
             {"two refused", 4, 4, {{3, 4, {0, 0, 0, 50}}, {4, 5, {0.5f, 0.5f, 0.5f, 60}}}, {{4, 4}, {3, 5}}},
             {"left edge", 0, 4, {}, {{0, 4}, {0, 5}}},
             {"all refused",
              4,
              4,
              {{3, 4, {0, 0, 0, -1}}, {4, 4, {0, 0, 0, -1}}, {3, 5, {0, 0, 0, -1}}, {4, 5, {0, 0, 0, -1}}},
              {}},
         }) {
        SCOPED_TRACE(c.name);
        TracedImage guide = flatGuide(w, h);
        for (const Change& change : c.changes) {
            float* p = &guide.rgba[(std::size_t(change.y) * w + change.x) * 4];
            p[0] = change.guide.x, p[1] = change.guide.y, p[2] = change.guide.z, p[3] = change.guide.w;
        }
        // The altered guide goes in with the first blend and the flat one with the second, since
        // the taps are judged by the guide kept from the previous frame.
        TemporalReuse reuse(true);
        const TracedImage first = test::imageOf(w, h, [&](int x, int y) { return Vec4{history(x, y), 0, 0, 1}; });
        ASSERT_TRUE(reuse.blend(first, noDirect(w, h), guide, before, tier, true, true, true, false));
        // Passing this as the first sample of its view keeps it from settling, and the moved
        // camera makes it reproject. The new sample is black, so whatever light comes out was
        // taken from the history.
        const auto out = reuse.blend(uniformImage(w, h, {0, 0, 0, 1}), noDirect(w, h), flatGuide(w, h), after, tier,
                                     true, true, true, false);
        ASSERT_TRUE(out);
        const Vec4 got = out->indirect->at(c.x, c.y);
        if (c.kept.empty()) {
            // Nothing kept: the history starts again from this sample.
            EXPECT_EQ(got, (Vec4{0, 0, 0, 1}));
            continue;
        }
        // The kept taps share the full weight again: three kept quarters count as a third each.
        // Without that, a refused tap would darken the result.
        float mean = 0;
        for (const auto& [x, y] : c.kept) mean += history(x, y);
        mean /= float(c.kept.size());
        // The held mean and this (black) sample, one each.
        EXPECT_NEAR(got.x, mean / 2, 1e-5);
        // The count is averaged over the kept taps too. Each tap held one sample, so the count is
        // 1 + 1 = 2 however many taps were refused.
        EXPECT_NEAR(got.w, 2, 1e-5);
    }
}

// An orthographic camera's rays are parallel: only along the pixel's own ray
// does the point at the guide's distance lie on the surface the pixel saw.
TEST_F(TemporalReuseTest, OrthographicViewsReprojectAlongThePixelsRay) {
    constexpr int w = 32, h = 32;
    const Camera before(Vec3{0, 0, 0}, 50, Quat::identity(), 30, 1, 200, true);
    Camera after = before;
    after.viewportShift = {1.0f / w, 1.0f / h};
    // The distance from the eye at which each pixel's ray meets the plane z = 0.
    const auto planeGuide = [](const Camera& camera) {
        // Unprojects a pixel centre at two depths to get its ray, then follows the ray to z = 0.
        // Rows run downwards while ny runs upwards, hence the flip: pixel (0, 0) of 32 lies at nx
        // = −0.969, ny = 0.969. The step along the ray comes from −origin.z / direction.z, so it
        // finds the plane whichever of the two depths is the nearer.
        const Mat4 inverse = inverted(camera.viewProjection(1));
        return test::imageOf(w, h, [&](int x, int y) {
            const float nx = (float(x) + 0.5f) / w * 2 - 1, ny = 1 - (float(y) + 0.5f) / h * 2;
            const auto point = [&](float depth) {
                const Vec4 p = inverse * Vec4{nx, ny, depth, 1};
                return Vec3{p.x, p.y, p.z} / p.w;
            };
            const Vec3 origin = point(0), direction = normalize(point(1) - origin);
            const Vec3 hit = origin + direction * (-origin.z / direction.z);
            // The guide stores the straight distance from the eye, not the length along the ray.
            // In a parallel view the two differ for pixels away from the axis, which is what this
            // test depends on.
            return Vec4{0.5f, 0.5f, 0.5f, norm(hit - camera.eye())};
        });
    };
    // The factor 40 exceeds the width of 32, so no two pixels share a value. Around (4, 4) the
    // four taps average 0.1845, and 0.09225 is expected once the black sample is blended in.
    const auto history = [](int x, int y) { return 0.001f * float(1 + x + 40 * y); };
    // The run with alongRay off is the control: it has to miss the right value by more than 0.01,
    // or the images would not show any difference between the two ways of reprojecting.
    for (const bool alongRay : {true, false}) {
        SCOPED_TRACE(alongRay);
        TemporalReuse reuse(true);
        const TracedImage first = test::imageOf(w, h, [&](int x, int y) { return Vec4{history(x, y), 0, 0, 1}; });
        ASSERT_TRUE(reuse.blend(first, noDirect(w, h), planeGuide(before), before, tier, true, true, true, alongRay));
        const auto out = reuse.blend(uniformImage(w, h, {0, 0, 0, 1}), noDirect(w, h), planeGuide(after), after, tier,
                                     true, true, true, alongRay);
        ASSERT_TRUE(out);
        // Both pixels lie well away from the centre at (16, 16), because near the axis a pixel's
        // ray passes close to the eye and both ways would land on nearly the same point.
        for (const auto& [x, y] : {std::pair{4, 4}, {27, 20}}) {
            // Half the mean of the four previous pixels about the shifted centre.
            const float mean = (history(x - 1, y) + history(x, y) + history(x - 1, y + 1) + history(x, y + 1)) / 4;
            const Vec4 got = out->indirect->at(x, y);
            if (alongRay) {
                EXPECT_NEAR(got.x, mean / 2, 1e-5);
                EXPECT_NEAR(got.w, 2, 1e-5);
            } else {
                EXPECT_GT(std::fabs(got.x - mean / 2), 0.01f);
            }
        }
    }
}

// With marks, a pixel that skipped its bounce takes the bounce light of a
// pixel of its 2 × 2 block on the same surface, or none with a count of 0.
TEST_F(TemporalReuseTest, SkippedBounceBorrowsFromItsBlockOnTheSameSurface) {
    constexpr int w = 4, h = 4;
    const Camera camera = test::frontCamera();
    // Only the upper-left pixel of each block bounced.
    const TracedImage direct = test::imageOf(w, h, [](int x, int y) {
        return Vec4{0, 0, 0, (x % 2 == 0 && y % 2 == 0) ? 1.0f : -1.0f};
    });
    // Pixels that skipped their bounce hold 0.1 and the others 0.6, so the result shows whether
    // light was borrowed or the pixel's own value was used.
    const TracedImage sample = test::imageOf(w, h, [](int x, int y) {
        return (x % 2 == 0 && y % 2 == 0) ? Vec4{0.6f, 0.6f, 0.6f, 1} : Vec4{0.1f, 0.1f, 0.1f, 1};
    });
    struct Case {
        const char* name;
        bool unified;
        float distance;
        Vec4 indirect;
    };
    // The bounced pixel of the block is at distance 50. At 50.2 its neighbour counts as the same
    // surface and borrows 0.6, while at 51 it gets nothing. With unified off the surface is not
    // compared, so even 51 borrows.
    for (const Case& c : {
             Case{"same surface", true, 50.2f, {0.6f, 0.6f, 0.6f, 1}},
             Case{"another surface", true, 51, {0, 0, 0, 0}},
             Case{"unmarked", false, 51, {0.6f, 0.6f, 0.6f, 1}},
         }) {
        SCOPED_TRACE(c.name);
        TracedImage guide = flatGuide(w, h);
        // Changes the distance of pixel (1, 0), which shares its block with the bounced pixel (0,
        // 0).
        guide.rgba[(0 * w + 1) * 4 + 3] = c.distance;
        TemporalReuse reuse(true);
        auto out = reuse.blend(sample, direct, guide, camera, tier, true, c.unified, true, true);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->indirect->at(1, 0), c.indirect);
        if (!c.unified) continue;
        // Settling, a pixel that held nothing takes the next sample whole.
        out = reuse.blend(uniformImage(w, h, {0.2f, 0.2f, 0.2f, 1}), noDirect(w, h), guide, camera, tier, true, true,
                          false, true);
        ASSERT_TRUE(out);
        // A borrowed value counts as one sample, giving (0.6 + 0.2) / 2 = 0.4. A count of 0 gives
        // the empty history no weight, so the result is 0.2 and not the 0.1 that averaging with
        // black would give.
        EXPECT_NEAR(out->indirect->at(1, 0).x, c.indirect.w == 0 ? 0.2f : 0.4f, 1e-6);
    }
}

TEST_F(TemporalReuseTest, HistoryStartsAgainAfterEveryKindOfReset) {
    constexpr int w = 6, h = 4;
    const Camera camera = test::frontCamera();
    const auto sampleOf = [](int width, float v) { return uniformImage(width, h, {v, v, v, 1}); };
    RayTracedTierC other{DeviceCaps{}};
    const auto scene = test::shadowScene(true);
    other.build(scene.spheres, scene.colours, scene.palette, scene.ribbon, scene.bonds, scene.bondColours);
    // The event runs between the second and third blend. The tracer and width apply to the third
    // blend alone, so each row changes one thing about an otherwise still view.
    struct Case {
        const char* name;
        std::function<void(TemporalReuse&)> event;
        const RayTracedTierC* tracer;
        int width;
        bool reset;
    };
    for (const Case& c : std::vector<Case>{
             {"nothing", [](TemporalReuse&) {}, &tier, w, false},
             {"discarded", [](TemporalReuse& r) { r.discardHistory(); }, &tier, w, true},
             {"tier rebuilt",
              [&](TemporalReuse&) {
                  // Rebuilding keeps the same tier object, so the history must be tied to the
                  // build and not just to the object's address. Later rows use the rebuilt tier,
                  // which does not matter to them because each starts with a new TemporalReuse.
                  tier.build(scene.spheres, scene.colours, scene.palette, scene.ribbon, scene.bonds, scene.bondColours);
              },
              &tier, w, true},
             {"another tier", [](TemporalReuse&) {}, &other, w, true},
             {"another size", [](TemporalReuse&) {}, &tier, w + 2, true},
         }) {
        SCOPED_TRACE(c.name);
        TemporalReuse reuse(true);
        ASSERT_TRUE(
            reuse.blend(sampleOf(w, 0.2f), noDirect(w, h), flatGuide(w, h), camera, tier, true, true, true, true));
        ASSERT_TRUE(
            reuse.blend(sampleOf(w, 0.2f), noDirect(w, h), flatGuide(w, h), camera, tier, true, true, false, true));
        c.event(reuse);
        const int width = c.width;
        // The sample is not announced as the first of its view, so a restart can only come from
        // the event, the tracer or the size.
        const auto out = reuse.blend(sampleOf(width, 0.8f), noDirect(width, h), flatGuide(width, h), camera, *c.tracer,
                                     true, true, false, true);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->picture->width, width);
        const Vec4 pixel = out->picture->at(1, 1), indirect = out->indirect->at(1, 1);
        // After a reset the third sample stands alone as 0.8 with a count of 1. Otherwise it joins
        // the two before it: (0.2 + 0.2 + 0.8) / 3 = 0.4 with a count of 3.
        if (c.reset) {
            EXPECT_EQ(pixel, (Vec4{0.8f, 0.8f, 0.8f, 1}));
            EXPECT_EQ(indirect.w, 1);
        } else {
            EXPECT_NEAR(pixel.x, 0.4f, 1e-6);
            EXPECT_EQ(indirect.w, 3);
        }
    }
}

TEST_F(TemporalReuseTest, ImagesOfDifferentSizesAreRefusedAndLeaveTheHistory) {
    constexpr int w = 6, h = 4;
    const Camera camera = test::frontCamera();
    TemporalReuse reuse(true);
    ASSERT_TRUE(reuse.blend(uniformImage(w, h, {0.2f, 0.2f, 0.2f, 1}), noDirect(w, h), flatGuide(w, h), camera, tier,
                            true, true, true, true));
    // One call has a guide that is a column too wide and the next a direct image that is a row too
    // tall. Both samples are white, so had they entered the history the final mean would be 0.65
    // and not 0.3.
    EXPECT_FALSE(reuse.blend(uniformImage(w, h, {1, 1, 1, 1}), noDirect(w, h), flatGuide(w + 1, h), camera, tier, true,
                             true, false, true));
    EXPECT_FALSE(reuse.blend(uniformImage(w, h, {1, 1, 1, 1}), noDirect(w, h + 1), flatGuide(w, h), camera, tier, true,
                             true, false, true));
    const auto out = reuse.blend(uniformImage(w, h, {0.4f, 0.4f, 0.4f, 1}), noDirect(w, h), flatGuide(w, h), camera,
                                 tier, true, true, false, true);
    ASSERT_TRUE(out);
    EXPECT_NEAR(out->picture->at(2, 2).x, 0.3f, 1e-6);
    EXPECT_EQ(out->indirect->at(2, 2).w, 2);
}

TEST_F(TemporalReuseTest, NonFiniteSamplesNeverEnterTheHistory) {
    constexpr int w = 6, h = 4;
    const float nan = std::nanf(""), infinity = std::numeric_limits<float>::infinity();
    const Camera camera = test::frontCamera();
    Camera moved = camera;
    // Half a pixel sideways and none down, so a pixel draws on two taps of equal weight, its own
    // place and its left neighbour, and not on four.
    moved.viewportShift = {1.0f / w, 0};
    // Pixel (1, 1) has a NaN sample and (3, 2) an infinite direct light.
    const auto broken = [&](float v) {
        // Just one channel of each pixel is spoiled, yet the whole pixel has to be left out: one
        // bad value in a running mean would stay there for good.
        TracedImage sample = uniformImage(w, h, {v, v, v, 1});
        sample.rgba[(1 * w + 1) * 4] = nan;
        TracedImage direct = noDirect(w, h);
        direct.rgba[(2 * w + 3) * 4 + 1] = infinity;
        return std::pair{sample, direct};
    };
    const auto allFinite = [](const TemporalReuse::Blended& b) {
        for (const TracedImage* image : {b.picture, b.indirect, b.direct})
            for (float v : image->rgba)
                if (!std::isfinite(v)) return false;
        for (float v : b.shadow->values)
            if (!std::isfinite(v)) return false;
        return true;
    };

    TemporalReuse reuse(true);
    // The first frame has nothing to fall back on: black with a count of 0.
    auto bad = broken(0.5f);
    auto out = reuse.blend(bad.first, bad.second, flatGuide(w, h), camera, tier, true, true, true, true);
    ASSERT_TRUE(out);
    EXPECT_TRUE(allFinite(*out));
    EXPECT_EQ(out->indirect->at(1, 1), (Vec4{0, 0, 0, 0}));
    EXPECT_EQ(out->direct->at(3, 2), (Vec4{0, 0, 0, 0}));
    EXPECT_EQ(out->indirect->at(0, 0), (Vec4{0.5f, 0.5f, 0.5f, 1}));

    // So the next finite sample is the whole history there.
    out = reuse.blend(uniformImage(w, h, {0.3f, 0.3f, 0.3f, 1}), noDirect(w, h), flatGuide(w, h), camera, tier, true,
                      true, false, true);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->indirect->at(1, 1), (Vec4{0.3f, 0.3f, 0.3f, 1}));
    // The infinite light of the first frame was not counted, so this is the first sample here,
    // although the frame is the second.
    EXPECT_EQ(out->direct->at(3, 2).w, 1);
    EXPECT_NEAR(out->indirect->at(0, 0).x, 0.4f, 1e-6);

    // A still view keeps the pixel's own history.
    bad = broken(0.9f);
    out = reuse.blend(bad.first, bad.second, flatGuide(w, h), camera, tier, true, true, false, true);
    ASSERT_TRUE(out);
    EXPECT_TRUE(allFinite(*out));
    // The spoiled sample changes neither value nor count: the pixel keeps 0.3 with a count of 1,
    // while its neighbour (0, 1) goes on to three samples.
    EXPECT_EQ(out->indirect->at(1, 1), (Vec4{0.3f, 0.3f, 0.3f, 1}));
    EXPECT_NEAR(out->indirect->at(0, 1).x, (0.5f + 0.3f + 0.9f) / 3, 1e-6);

    // A moving one the history it reprojects, half from (0, 1) and half from
    // (1, 1), without this sample and without a count for it.
    bad = broken(0.9f);
    out = reuse.blend(bad.first, bad.second, flatGuide(w, h), moved, tier, true, true, false, true);
    ASSERT_TRUE(out);
    EXPECT_TRUE(allFinite(*out));
    // The left tap holds 1.7 / 3 = 0.567 from three samples and the pixel's own place 0.3 from
    // one. Their mean is 0.433 and the mean of their counts (3 + 1) / 2 = 2, with nothing added
    // for the spoiled sample.
    EXPECT_NEAR(out->indirect->at(1, 1).x, ((0.5f + 0.3f + 0.9f) / 3 + 0.3f) / 2, 1e-4);
    EXPECT_NEAR(out->indirect->at(1, 1).w, 2, 1e-3);
}

// A float holds any half value exactly, so widening adds no error and float and half histories can
// go through the same comparisons.
std::vector<float> widened(const std::vector<std::uint16_t>& halves) {
    std::vector<float> floats(halves.size());
    for (std::size_t k = 0; k < halves.size(); ++k) floats[k] = floatOfHalf(halves[k]);
    return floats;
}

// A sequence of blends with moving and still cameras and skipped bounces:
// the picture, then the indirect, direct and shadow histories (half ones
// widened) of every blend.
std::vector<std::vector<float>> blendSequence(TemporalReuse& reuse, const RayTracedTierC& tier, bool unified = true) {
    constexpr int w = 24, h = 18;
    // The generator starts from the same seed on each call, so two sequences get identical images
    // and may differ only through the blends.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<std::vector<float>> results;
    Camera camera = test::frontCamera();
    for (int k = 0; k < 8; ++k) {
        // The camera turns at k = 1, 4 and 7 and rests in between. The same steps are passed to
        // blend as first samples of a new view.
        if (k % 3 == 1) camera.orbit(3, 1);
        const int phase = k % 4;
        const TracedImage sample = test::imageOf(w, h, [&](int, int) {
            return Vec4{unit(random), unit(random), 0.3f, 1};
        });
        const TracedImage direct = test::imageOf(w, h, [&](int x, int y) {
            // One pixel in each 2 × 2 block bounces, and its place moves on with k: phase 0 is the
            // upper left, 1 the upper right, 2 the lower left and 3 the lower right.
            const float sign = ((x & 1) + 2 * (y & 1)) == phase ? 1.0f : -1.0f;
            return Vec4{0.2f * unit(random), 0.1f, 0.1f, sign * (1 + unit(random))};
        });
        // The three columns at the left have no surface. Elsewhere distances scatter by up to 1,
        // so neighbours may pass or fail the surface test.
        const TracedImage guide = test::imageOf(w, h, [&](int x, int) {
            return Vec4{0.5f, 0.5f, 0.5f, x < 3 ? -1.0f : 45 + unit(random)};
        });
        const auto out = reuse.blend(sample, direct, guide, camera, tier, true, unified, k % 3 == 1, true);
        // Ends early with a short list, which the callers notice by its size: eight blends of four
        // images make 32.
        if (!out) return results;
        results.push_back(out->picture->rgba);
        if (out->indirect) {
            for (const TracedImage* image : {out->indirect, out->direct}) results.push_back(image->rgba);
            results.push_back(out->shadow->values);
        } else {
            results.push_back(widened(out->indirectHalf->values));
            results.push_back(widened(out->directHalf->values));
            results.push_back(widened(out->shadowHalf->values));
        }
    }
    return results;
}

TEST_F(TemporalReuseTest, BlendsAreTheSameOnOneThreadAndOnEight) {
    for (const bool precise : {true, false}) {
        SCOPED_TRACE(precise);
        // The arena caps how many threads may work on the blends run inside it. execute returns
        // once its work is done, so results is complete when it is read.
        const auto on = [&](int threads) {
            std::vector<std::vector<float>> results;
            tbb::task_arena(threads).execute([&] {
                TemporalReuse reuse(precise);
                results = blendSequence(reuse, tier, precise);
            });
            return results;
        };
        const auto one = on(1);
        ASSERT_EQ(one.size(), 32u);
        // Compared for exact equality, so no pixel may depend on how the rows are divided among
        // the threads.
        EXPECT_EQ(one, on(8));
        EXPECT_EQ(one, on(15));
    }
}

// The raw bits of every picture and history of a sequence of blends over
// bands of albedo and open ground at the left, as the view turns, stands
// still and turns further (each guide kept shows in the next blend's taps),
// with a sample that is not finite and rows that spans of eight do not fill.
std::vector<std::vector<std::uint32_t>> laneSequence(TemporalReuse& reuse, const RayTracedTierC& tier, bool alongRay) {
    // Thirty pixels are three spans of eight and six left over, so the end of each row takes the
    // path for a partial span.
    constexpr int w = 30, h = 21;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<std::vector<std::uint32_t>> results;
    // Stores bit patterns, because as floats a NaN would differ from itself and 0 would equal −0.
    // Floats are copied bit by bit, while the 16-bit halves fit into the wider integer as they
    // are.
    const auto keep = [&](const auto& values) {
        std::vector<std::uint32_t> bits(values.size());
        for (std::size_t k = 0; k < values.size(); ++k) {
            if constexpr (sizeof(values[k]) == 4)
                std::memcpy(&bits[k], &values[k], 4);
            else
                bits[k] = values[k];
        }
        results.push_back(std::move(bits));
    };
    Camera camera = test::frontCamera();
    // A turn of 0 leaves the view still. The other entries are steps added to the orientation so
    // far, and they are also what marks a blend as the first of its view.
    const float turns[] = {0, 0.5f, 0.5f, 0, 0, 3, -0.5f, 0.5f};
    for (int k = 0; k < 8; ++k) {
        camera.orbit(turns[k], 0.4f * turns[k]);
        const int phase = k % 4;
        TracedImage sample = test::imageOf(w, h, [&](int, int) { return Vec4{unit(random), unit(random), 0.3f, 1}; });
        // Placed in a blend with a moving camera, so the fallback for a spoiled sample has to go
        // through reprojection in both lane widths.
        if (k == 2) sample.rgba[(5 * w + 9) * 4] = std::numeric_limits<float>::quiet_NaN();
        const TracedImage direct = test::imageOf(w, h, [&](int x, int y) {
            const float sign = ((x & 1) + 2 * (y & 1)) == phase ? 1.0f : -1.0f;
            return Vec4{0.2f * unit(random), 0.1f, 0.1f, sign * (1 + unit(random))};
        });
        // The divisions are whole-number ones: albedo changes by 0.15 every 8 columns and every 7
        // rows, which is enough to count as another surface. Distances of neighbours differ by
        // about 0.05, so within a band the taps are kept and at its borders some are refused.
        const TracedImage guide = test::imageOf(w, h, [&](int x, int y) {
            return Vec4{0.2f + 0.15f * float(x / 8), 0.6f - 0.15f * float(y / 7), 0.4f,
                        x < 3 ? -1.0f : 45 + 0.05f * float(x) + 0.01f * unit(random)};
        });
        // Unified light is off at k = 3 and 7, and no picture is asked for at k = 2 and 5, so
        // those variants are compared as well.
        const auto out =
            reuse.blend(sample, direct, guide, camera, tier, true, k % 4 != 3, turns[k] != 0, alongRay, {}, k % 3 != 2);
        if (!out) return results;
        if (out->picture) keep(out->picture->rgba);
        if (out->indirect) {
            keep(out->indirect->rgba), keep(out->direct->rgba), keep(out->shadow->values);
        } else {
            keep(out->indirectHalf->values), keep(out->directHalf->values), keep(out->shadowHalf->values);
        }
    }
    return results;
}

TEST_F(TemporalReuseTest, EightLanesGiveTheBitsOfFour) {
    for (const bool precise : {true, false})
        for (const bool alongRay : {true, false}) {
            SCOPED_TRACE(testing::Message() << precise << alongRay);
            const auto on = [&](bool narrow) {
                // The switch is static and acts on all TemporalReuse objects, so it is put back
                // after the run; otherwise later tests would go on with narrow lanes.
                TemporalReuse::narrowLanes(narrow);
                TemporalReuse reuse(precise);
                auto results = laneSequence(reuse, tier, alongRay);
                TemporalReuse::narrowLanes(false);
                return results;
            };
            const auto narrow = on(true);
            // Eight blends of four images, less the two pictures not asked for, make 30. The check
            // also rules out two sequences that agree merely because both stopped early.
            ASSERT_EQ(narrow.size(), 30u);
            EXPECT_EQ(on(false), narrow);
        }
}

// Histories that are not the settled mean are kept in halves: 18 bytes a
// pixel less a set, and values within half rounding of the float ones
// through moving and still blends.
TEST_F(TemporalReuseTest, HistoriesThatAreNotPreciseAreHalfFloatsThatFollowTheFloatOnes) {
    TemporalReuse precise(true), half(false);
    // Unified is off so that neither run settles, since the settled mean is the case that needs
    // full floats. Both runs see the same images.
    const auto exact = blendSequence(precise, tier, false), rounded = blendSequence(half, tier, false);
    ASSERT_EQ(exact.size(), 32u);
    ASSERT_EQ(rounded.size(), exact.size());
    // Has to match the width and height that blendSequence uses.
    constexpr std::int64_t pixels = 24 * 18;
    // A float set takes 16 + 16 + 4 = 36 bytes a pixel and a half set 18. Over the two sets and
    // 432 pixels that saves 15552 bytes.
    EXPECT_EQ(precise.imageBytes() - half.imageBytes(), 2 * 18 * pixels);
    // Picture 16, two sets of 8 + 8 + 2 in halves, two guides of 5.
    EXPECT_EQ(half.imageBytes(), (16 + 2 * 18 + 2 * 5) * pixels);
    double worst = 0;
    for (std::size_t k = 0; k < exact.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(rounded[k].size(), exact[k].size());
        for (std::size_t i = 0; i < exact[k].size(); ++i) {
            // A few roundings of 1/2048 each, carried by the running mean.
            const double slack = 4e-3 * std::max(1.0, double(std::fabs(exact[k][i])));
            EXPECT_NEAR(rounded[k][i], exact[k][i], slack) << i;
            worst = std::max(worst, double(std::fabs(rounded[k][i] - exact[k][i])));
        }
    }
    // Not the same, or the halves would not be rounding anything.
    EXPECT_GT(worst, 0);
}

TEST_F(TemporalReuseTest, CancelledBlendLeavesTheHistory) {
    TemporalReuse reuse(true);
    ASSERT_TRUE(reuse.blend(uniformImage(4, 4, {0.2f, 0.2f, 0.2f, 1}), noDirect(4, 4), flatGuide(4, 4),
                            test::frontCamera(), tier, true, true, true, true));
    // Atomic because blend may ask from its worker threads. The callback says stop at the first
    // question, and the check on asked below shows that the blend was refused by it.
    std::atomic<int> asked{0};
    EXPECT_FALSE(reuse.blend(uniformImage(4, 4, {1, 1, 1, 1}), noDirect(4, 4), flatGuide(4, 4), test::frontCamera(),
                             tier, true, true, false, true, [&] { return ++asked > 0; }));
    EXPECT_GE(asked.load(), 1);
    const auto after = reuse.blend(uniformImage(4, 4, {0.4f, 0.4f, 0.4f, 1}), noDirect(4, 4), flatGuide(4, 4),
                                   test::frontCamera(), tier, true, true, false, true);
    ASSERT_TRUE(after);
    // The mean of 0.2 and 0.4 with a count of 2: the white sample of the cancelled blend left no
    // trace.
    EXPECT_NEAR(after->picture->at(1, 1).x, 0.3f, 1e-6);
    EXPECT_EQ(after->indirect->at(1, 1).w, 2);
}

TEST_F(TemporalReuseTest, RevertRestoresTheHistoryExactly) {
    // A frame cancelled after it blended: what is drawn next is what would
    // have been drawn had it never run, guide included.
    constexpr int w = 8, h = 6;
    const Camera a = test::frontCamera();
    Camera b = a, c = a;
    b.orbit(4, 0);
    c.viewportShift = {1.0f / w, 1.0f / h};
    const auto sampleOf = [](float v) { return uniformImage(w, h, {v, v, v, 1}); };
    const auto run = [&](bool detour) {
        TemporalReuse reuse(true);
        reuse.blend(sampleOf(0.2f), noDirect(w, h), flatGuide(w, h), a, tier, true, true, true, true);
        reuse.blend(sampleOf(0.6f), noDirect(w, h), flatGuide(w, h), a, tier, true, true, false, true);
        if (detour) {
            // The detour differs in camera, sample and albedo. If its guide stayed behind, the
            // next blend would refuse all its taps, as 0.9 is too far from 0.5, and start again
            // with a count of 1.
            reuse.blend(sampleOf(0.9f), noDirect(w, h), uniformImage(w, h, {0.9f, 0.1f, 0.1f, 50}), b, tier, true, true,
                        true, true);
            reuse.revert();
            // A second revert must do nothing. If it stepped back once more, the 0.6 sample would
            // be lost too and the final count would be 2.
            reuse.revert();
        }
        // The view c is shifted by half a pixel, so this blend has to reproject and thereby uses
        // the restored camera and guide as well as the histories.
        const auto out = reuse.blend(sampleOf(0.1f), noDirect(w, h), flatGuide(w, h), c, tier, true, true, false, true);
        return std::pair{out->picture->rgba, out->indirect->rgba};
    };
    const auto straight = run(false);
    EXPECT_EQ(run(true), straight);
    // The last blend did reproject: the history it kept has two samples.
    EXPECT_EQ(straight.second[(3 * w + 4) * 4 + 3], 3);
}

TEST_F(TemporalReuseTest, RestoringWhatWasHeldUndoesEveryBlendSince) {
    constexpr int w = 8, h = 6;
    const Camera a = test::frontCamera();
    Camera b = a;
    b.orbit(4, 0);
    const auto sampleOf = [](float v) { return uniformImage(w, h, {v, v, v, 1}); };
    const auto run = [&](int detours) {
        TemporalReuse reuse(true);
        reuse.blend(sampleOf(0.2f), noDirect(w, h), flatGuide(w, h), a, tier, true, true, true, true);
        reuse.blend(sampleOf(0.6f), noDirect(w, h), flatGuide(w, h), a, tier, true, true, false, true);
        // Marks the state that restoreHeld returns to, however many blends follow. Undoing a
        // single blend would not do here, as the detours go up to five.
        reuse.hold();
        for (int k = 0; k < detours; ++k)
            EXPECT_TRUE(reuse.blend(sampleOf(0.9f), noDirect(w, h), uniformImage(w, h, {0.9f, 0.1f, 0.1f, 50}),
                                    k % 2 ? a : b, tier, true, true, k == 0, true));
        reuse.restoreHeld();
        reuse.release();
        const auto out = reuse.blend(sampleOf(0.1f), noDirect(w, h), flatGuide(w, h), a, tier, true, true, false, true);
        return std::pair{out->picture->rgba, out->indirect->rgba};
    };
    // With no detour nothing has changed since hold, so this also requires that holding and
    // restoring alone leave the outcome of a plain third sample.
    const auto straight = run(0);
    for (int detours : {1, 2, 3, 5}) {
        SCOPED_TRACE(detours);
        EXPECT_EQ(run(detours), straight);
    }
    // Still: the third sample joined the two held.
    EXPECT_EQ(straight.second[(3 * w + 4) * 4 + 3], 3);
}

TEST_F(TemporalReuseTest, StillBlendsWhileHoldingNeedNoThirdSet) {
    // A frame of several samples of a still view: after the first, each
    // blend writes its histories in place. Kept, they are what blends
    // without holding give; given back (or cancelled part-way), what was held.
    constexpr int w = 8, h = 6;
    const Camera a = test::frontCamera();
    const auto sampleOf = [](float v) { return uniformImage(w, h, {v, v, v, 1}); };
    enum class End { kept, restored, cancelled };
    const auto run = [&](bool holding, End end) {
        TemporalReuse reuse(true);
        reuse.blend(sampleOf(0.2f), noDirect(w, h), flatGuide(w, h), a, tier, true, true, true, true);
        reuse.blend(sampleOf(0.6f), noDirect(w, h), flatGuide(w, h), a, tier, true, true, false, true);
        // Taken before hold and compared after the blends: equal sizes show that holding through a
        // still view allocated no further set of histories.
        const std::int64_t bytes = reuse.imageBytes();
        if (holding) reuse.hold();
        for (float v : {0.9f, 0.3f, 0.5f})
            EXPECT_TRUE(reuse.blend(sampleOf(v), noDirect(w, h), flatGuide(w, h), a, tier, true, true, false, true));
        if (end == End::cancelled) {
            std::atomic<int> asked{0};
            // Lets the first question pass and stops at the second, so the blend is given up after
            // it has begun and may already have written to its histories in place.
            EXPECT_FALSE(reuse.blend(sampleOf(0.7f), noDirect(w, h), flatGuide(w, h), a, tier, true, true, false, true,
                                     [&] { return ++asked > 1; }));
        }
        EXPECT_EQ(reuse.imageBytes(), bytes);
        // A cancelled blend may leave histories part-written, so the held state is restored before
        // it is released. A kept run releases without restoring, and its samples stay.
        if (holding && end != End::kept) reuse.restoreHeld();
        if (holding) reuse.release();
        const auto out = reuse.blend(sampleOf(0.1f), noDirect(w, h), flatGuide(w, h), a, tier, true, true, false, true);
        return std::pair{out->picture->rgba, out->indirect->rgba};
    };
    // Both runs end with the same six samples, 0.2, 0.6, 0.9, 0.3, 0.5 and 0.1, so holding must
    // not change the mean.
    EXPECT_EQ(run(true, End::kept), run(false, End::kept));
    // The reference for the restored and cancelled runs: the two samples from before hold and the
    // last one, with nothing in between.
    TemporalReuse held(true);
    held.blend(sampleOf(0.2f), noDirect(w, h), flatGuide(w, h), a, tier, true, true, true, true);
    held.blend(sampleOf(0.6f), noDirect(w, h), flatGuide(w, h), a, tier, true, true, false, true);
    const auto out = held.blend(sampleOf(0.1f), noDirect(w, h), flatGuide(w, h), a, tier, true, true, false, true);
    const std::pair straight{out->picture->rgba, out->indirect->rgba};
    EXPECT_EQ(run(true, End::restored), straight);
    EXPECT_EQ(run(true, End::cancelled), straight);
    EXPECT_EQ(straight.second[(3 * w + 4) * 4 + 3], 3);
}

// 1UBQ as spheres, framed by a camera down −z.
struct UbiquitinScene {
    test::TracedArrays arrays;
    Camera camera = test::frontCamera();
};

const UbiquitinScene& ubiquitin() {
    // Read and framed once, on first use, and then shared. Callers get a const reference and copy
    // the camera before turning it.
    static const UbiquitinScene made = [] {
        UbiquitinScene s;
        const Structure structure =
            StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1ubq.cif");
        std::vector<std::int64_t> atoms(std::size_t(structure.atomCount()));
        for (std::size_t k = 0; k < atoms.size(); ++k) atoms[k] = std::int64_t(k);
        s.arrays.spheres = Camera::spheres(atoms, structure);
        for (std::size_t k = 0; k < atoms.size(); ++k) {
            const int z = structure.atoms.elementZ[k];
            // Palette entries by atomic number: nitrogen (7) takes 2, oxygen (8) takes 3 and all
            // other elements 1.
            s.arrays.colours.push_back(z == 7 ? 2 : z == 8 ? 3 : 1);
        }
        s.arrays.palette = test::greyPalette();
        // The aspect of 4 to 3 is that of the 128 × 96 images traced from this camera.
        s.camera.frame(s.arrays.spheres, 4.0f / 3.0f, 0.05f, 0, Camera::Fit::thisOrientation);
        return s;
    }();
    return made;
}

// The mean absolute difference over red, green and blue; alpha is skipped since it holds no light.
// At 128 × 96 the sum is divided by 36864 values. Both images must have the same size.
double meanDifference(const TracedImage& a, const std::vector<float>& settled) {
    double sum = 0;
    for (std::size_t p = 0; p < a.rgba.size(); p += 4)
        for (std::size_t c = 0; c < 3; ++c) sum += std::fabs(double(a.rgba[p + c]) - settled[p + c]);
    return sum / double(a.rgba.size() / 4 * 3);
}

TEST(TemporalReuseScene, TurnAndBackReprojectsTheSettledLight) {
    constexpr int w = 128, h = 96;
    const UbiquitinScene& scene = ubiquitin();
    RayTracedTierC tier{DeviceCaps{}};
    tier.build(scene.arrays.spheres, scene.arrays.colours, scene.arrays.palette, nullptr, {}, {});
    RayTracedTierC::TraceRequest request{.camera = scene.camera, .bounces = 2, .softLamp = true};

    // The settled picture: the mean of many samples.
    std::vector<float> settled(std::size_t(w) * h * 4);
    request.sampleIndex = 1000;
    ASSERT_TRUE(tier.traceSum(settled, w, h, request, 128));
    // traceSum leaves the sum of its 128 samples, so dividing gives the mean that the blends are
    // measured against.
    for (float& v : settled) v /= 128;

    // These buffers are reused by all the traces. normal and albedo are rewritten just on the
    // first sample of a view, so albedo has to be blended before another view is traced.
    TracedImage picture(w, h), normal(w, h), albedo(w, h), direct(w, h);
    std::int64_t seed = 0;
    // One traced sample of a view: centred and writing the guides on its
    // first sample, keeping them after; one pixel in four bounces while moving.
    const auto trace = [&](const Camera& camera, bool first, std::int32_t phase) {
        request.camera = camera;
        request.seed = ++seed;
        request.centred = first;
        request.indirectPhase = phase;
        ASSERT_TRUE(tier.trace(picture, request, {&normal, &albedo, &direct}, !first));
    };
    TemporalReuse reuse(true);
    std::vector<double> settling;
    for (int k = 0; k < 16; ++k) {
        trace(scene.camera, k == 0, -1);
        const auto out = reuse.blend(picture, direct, albedo, scene.camera, tier, true, true, k == 0, true);
        ASSERT_TRUE(out);
        settling.push_back(meanDifference(*out->picture, settled));
    }
    // The still view settles towards the mean.
    EXPECT_LT(settling.back(), settling.front() * 0.6) << settling.front() << " → " << settling.back();

    Camera turned = scene.camera;
    turned.orbit(12, 0);
    trace(turned, true, 1);
    // Leaves the history in the turned view, so the blend after it has to bring the light back
    // through two reprojections.
    ASSERT_TRUE(reuse.blend(picture, direct, albedo, turned, tier, true, true, true, true));
    trace(scene.camera, true, 2);
    const auto back = reuse.blend(picture, direct, albedo, scene.camera, tier, true, true, true, true);
    ASSERT_TRUE(back);
    // Gets the very images of the returning frame but has no history, so the difference between
    // the two results is what reuse contributes.
    TemporalReuse none(true);
    const auto alone = none.blend(picture, direct, albedo, scene.camera, tier, true, true, true, true);
    ASSERT_TRUE(alone);
    const double reused = meanDifference(*back->picture, settled), fresh = meanDifference(*alone->picture, settled);
    EXPECT_LT(reused, fresh * 0.8) << reused << " against " << fresh;
}

} // namespace
} // namespace quib
