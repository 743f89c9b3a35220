/*
 * Checks what the ray-traced tier keeps of a scene, how its ways of tracing agree, and the light
 * and guides that single pixels get. A test makes a tier from DeviceCaps, builds a scene into it,
 * then traces a TraceRequest into buffers the test owns. Many tests reach the same numbers by two
 * routes, such as one thread and fifteen, a band and the whole picture, or a sum and its single
 * samples, and ask for equal floats, so the order of additions matters. The faults() switches are
 * set beforehand to refuse a build or choose how samples are shaded.
 */
#include "QUIBRender/Traced/RayTracedTierC.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "TracedScenes.hpp"

namespace quib {
namespace {

using test::frontCamera;

// The refusal comes from the constructor, so no unusable tier is left behind. The kind matters
// because a failed build throws the same exception type with another kind.
TEST(RayTracedTierC, RefusesADeviceThatCannotRayTrace) {
    DeviceCaps caps;
    caps.supportsRayTracing = false;
    try {
        RayTracedTierC tier(caps);
        FAIL() << "made a tier on a device that cannot ray trace";
    } catch (const RayTraceError& e) {
        EXPECT_EQ(e.kind(), RayTraceError::Kind::unsupported);
    }
}

TEST(RayTracedTierC, BuildCountsInstancesInOrderAtomsBondsCartoon) {
    // Each case gives what goes in, then the counts as atoms, cartoon triangles and bonds, then
    // the instance index of each kind. Indices go to the kinds that are present, so without atoms
    // the bonds take 0 and the cartoon 1; an absent kind has -1.
    struct Case {
        const char* name;
        int atoms;
        // Counts Vec4 entries, not bonds. A bond takes two, so 4 entries make two bonds and a
        // single one makes none.
        int bondFloats;
        bool cartoon;
        RayTracedTierC::Counts counts;
        int sphere, bond, ribbon;
        bool available;
    };
    const Case cases[] = {
        {"everything", 2, 2, true, {2, 2, 1}, 0, 1, 2, true},
        {"cartoon only", 0, 0, true, {0, 2, 0}, -1, -1, 0, true},
        {"one bond float4 is no bond", 1, 1, false, {1, 0, 0}, 0, -1, -1, true},
        {"bonds and cartoon", 0, 4, true, {0, 2, 2}, -1, 0, 1, true},
        {"nothing visible", 0, 1, false, {0, 0, 0}, -1, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RayTracedTierC tier{DeviceCaps{}};
        std::vector<Vec4> spheres;
        for (int i = 0; i < c.atoms; ++i) spheres.push_back({float(3 * i), 0, 0, 1});
        std::vector<Vec4> bonds;
        for (int i = 0; i < c.bondFloats; ++i) bonds.push_back({float(i), 1, 0, 0.2f});
        const auto counts = tier.build(spheres, {}, {}, c.cartoon ? test::square(5, 1, 1) : nullptr, bonds, {});
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(tier.isAvailable(), c.available);
        EXPECT_EQ(tier.sphereInstance(), c.sphere);
        EXPECT_EQ(tier.bondInstance(), c.bond);
        EXPECT_EQ(tier.ribbonInstance(), c.ribbon);
        EXPECT_EQ(tier.buildCount(), 1);
    }
}

// A mesh that exists but holds no triangles is treated as no cartoon: it gets no instance, rather
// than an empty one.
TEST(RayTracedTierC, RibbonWithoutTrianglesIsNotTraced) {
    RayTracedTierC tier{DeviceCaps{}};
    const std::vector<Vec4> spheres = {{0, 0, 0, 1}};
    const auto counts = tier.build(spheres, {}, {}, std::make_shared<RibbonMesh>(), {}, {});
    EXPECT_EQ(counts, (RayTracedTierC::Counts{1, 0, 0}));
    EXPECT_EQ(tier.ribbonInstance(), -1);
}

TEST(RayTracedTierC, PaletteIsPaddedWithGreyTo256) {
    const Vec4 grey{0.7f, 0.71f, 0.74f, 1};
    const std::vector<Vec4> spheres = {{0, 0, 0, 1}};
    // No colours, fewer than 256 and more than 256. Of 300 the entries past the 256th are dropped,
    // so i < given holds throughout and grey is not reached.
    for (std::size_t given : {0u, 3u, 300u}) {
        SCOPED_TRACE(given);
        RayTracedTierC tier{DeviceCaps{}};
        const std::vector<Vec4> palette(given, Vec4{1, 0, 0, 1});
        tier.build(spheres, {}, palette, nullptr, {}, {});
        ASSERT_EQ(tier.palette().size(), 256u);
        for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(tier.palette()[i], (i < given ? Vec4{1, 0, 0, 1} : grey)) << i;
    }
}

TEST(RayTracedTierC, FailedBuildLeavesThePreviousSceneWhole) {
    RayTracedTierC tier{DeviceCaps{}};
    const auto scene = test::shadowScene(true);
    tier.build(scene.spheres, scene.colours, scene.palette, nullptr, {}, {});
    TracedImage before(24, 18);
    ASSERT_TRUE(tier.trace(before, {.camera = frontCamera(), .centred = true}));

    // Instance 1 is the bonds, after the atoms' instance 0, so the refusal falls in the middle of
    // the new scene. A tier that replaced its parts one by one would end up with a mixture of two
    // scenes.
    tier.faults().refuseInstance = 1;
    const std::vector<Vec4> others = {{9, 9, 9, 1}};
    const std::vector<Vec4> bonds = {{0, 0, 0, 0.2f}, {1, 0, 0, 0.2f}};
    try {
        tier.build(others, {}, {}, nullptr, bonds, {});
        FAIL() << "the refused build went through";
    } catch (const RayTraceError& e) {
        EXPECT_EQ(e.kind(), RayTraceError::Kind::allocation);
    }
    // The refused build is counted, yet the tier still holds the two atoms of the first scene, not
    // the single atom of others. The second picture then shows that what is traced is also the
    // first scene, float for float.
    EXPECT_EQ(tier.buildCount(), 2);
    EXPECT_EQ(tier.atomCount(), 2);
    EXPECT_EQ(tier.bondInstance(), -1);
    TracedImage after(24, 18);
    ASSERT_TRUE(tier.trace(after, {.camera = frontCamera(), .centred = true}));
    EXPECT_EQ(after.rgba, before.rgba);
}

TEST(RayTracedTierC, NonFiniteAtomsAreNeverHit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    RayTracedTierC tier{DeviceCaps{}};
    // The second sphere alone is finite. The others would show if they were hit: the one of
    // infinite radius would cover the corner pixel, and the one at z = 30 stands between the eye
    // and the finite sphere.
    const std::vector<Vec4> spheres = {{nan, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 1, inf}, {0, 0, 30, nan}};
    const std::vector<std::uint8_t> colours = {3, 2, 3, 3};
    tier.build(spheres, colours, test::greyPalette(), nullptr, {}, {});
    TracedImage picture(41, 41), normal(41, 41), albedo(41, 41);
    ASSERT_TRUE(tier.trace(picture, {.camera = frontCamera(), .centred = true}, {&normal, &albedo, nullptr}));
    // The pixel's own w goes into the expected value, so this compares just the colour of slot 2,
    // exactly. The distance is left to the next check: 50 to the target less the radius of 2 is
    // 48.
    EXPECT_EQ(albedo.at(20, 20), (Vec4{0.2f, 0.6f, 0.9f, albedo.at(20, 20).w}));
    EXPECT_NEAR(albedo.at(20, 20).w, 48.0f, 1e-3f);
    EXPECT_EQ(albedo.at(0, 0).w, -1.0f);
}

TEST(RayTracedTierC, SamplingFunctionsGiveTheirExactValues) {
    // Integer outputs worked out independently of this code.
    std::uint32_t state = RayTracedTierC::whiteState(0, 0, 1, 0);
    EXPECT_EQ(RayTracedTierC::whiteDraw(state), float(2831084092u) / 4294967295.0f);
    // whiteDraw moves the state on, so a second draw from the same state gives another number and
    // the order of the calls counts.
    EXPECT_EQ(RayTracedTierC::whiteDraw(state), float(645514520u) / 4294967295.0f);
    state = RayTracedTierC::whiteState(3, 2, 7, 5);
    EXPECT_EQ(RayTracedTierC::whiteDraw(state), float(69660875u) / 4294967295.0f);
    // A numerator below 2^24 stands exactly in a float and dividing by 2^24 loses nothing, so
    // equality needs no tolerance. The divisor of the white draws rounds to 2^32 as a float, which
    // makes that division exact too.
    EXPECT_EQ(RayTracedTierC::sequence(0, 0, 1, 0, 0), 9514748.0f / 16777216.0f);
    EXPECT_EQ(RayTracedTierC::sequence(3, 2, 7, 5, 1000), 5476709.0f / 16777216.0f);
}

TEST(RayTracedTierC, LightSharesFollowThePreset) {
    const auto s = RayTracedTierC::shares(Lighting::threePoint);
    EXPECT_FLOAT_EQ(s.key, 0.725f);
    EXPECT_FLOAT_EQ(s.rim, 0.2175f);
    EXPECT_FLOAT_EQ(s.floor, 0.0609f);
    EXPECT_NEAR(s.sky, 0.812f, 1e-6f);
    const auto ambient = RayTracedTierC::shares(Lighting::ambientOnly);
    EXPECT_EQ(ambient.key, 0.0f);
    EXPECT_FLOAT_EQ(ambient.floor, 0.12f);
}

TEST(RayTracedTierC, TraceIsTheSameOnOneThreadAndOnFifteen) {
    RayTracedTierC tier{DeviceCaps{}};
    const auto scene = test::mixedScene();
    tier.build(scene.spheres, scene.colours, scene.palette, scene.ribbon, scene.bonds, scene.bondColours);
    const RayTracedTierC::TraceRequest request{.camera = frontCamera(), .sampleIndex = 7, .bounces = 3};
    // Returns the picture's floats followed by the albedo guide's; the normal guide is traced but
    // not compared. If a sample's random draws depended on which thread took it, or on the order
    // of the work, the two runs would differ.
    const auto traceOn = [&](int threads) {
        TracedImage picture(64, 48), normal(64, 48), albedo(64, 48);
        tbb::task_arena arena(threads);
        arena.execute([&] { tier.trace(picture, request, {&normal, &albedo, nullptr}); });
        picture.rgba.insert(picture.rgba.end(), albedo.rgba.begin(), albedo.rgba.end());
        return picture.rgba;
    };
    EXPECT_EQ(traceOn(1), traceOn(15));
}

// traceSum's sums are those of whole pictures traced one sample after
// another and added up in that order, float for float, from any first index
// and on any number of threads; samples that share their eye hits too, the
// hit kept from the first sample being the one each picture meets afresh.
TEST(RayTracedTierC, TraceSumIsTheSumOfTracedPicturesInOrder) {
    RayTracedTierC tier{DeviceCaps{}};
    const auto scene = test::mixedScene();
    tier.build(scene.spheres, scene.colours, scene.palette, scene.ribbon, scene.bonds, scene.bondColours);
    // Neither side is a multiple of eight, so groups of eight do not fit evenly: 37 = 4 * 8 + 5.
    constexpr int width = 37, height = 29;
    for (const bool shared : {false, true})
        for (const RayTracedTierC::Sampler sampler :
             {RayTracedTierC::Sampler::stratified, RayTracedTierC::Sampler::white}) {
            SCOPED_TRACE(std::string(sampler.rawValue()) + (shared ? ", shared eye hits" : ""));
            // Five samples from 65533 run to 65537, across the 65536 at which sample indices start
            // to repeat, so both routes must carry on alike past that point.
            RayTracedTierC::TraceRequest request{.camera = frontCamera(),
                                                 .sampleIndex = 65533,
                                                 .bounces = 3,
                                                 .sampler = sampler,
                                                 .background = {0.2f, 0.3f, 0.4f},
                                                 .sharedEyeHit = shared};
            // Adds the pictures one by one from zero. Float addition depends on its order, so a
            // traceSum that added up partial sums from several threads could differ in the last
            // bits.
            std::vector<float> expected(std::size_t(width * height * 4), 0.0f);
            for (std::int64_t k = 0; k < 5; ++k) {
                RayTracedTierC::TraceRequest one = request;
                one.sampleIndex = request.sampleIndex + k;
                TracedImage picture(width, height);
                ASSERT_TRUE(tier.trace(picture, one));
                for (std::size_t i = 0; i < expected.size(); ++i) expected[i] += picture.rgba[i];
            }
            for (const int threads : {1, 15}) {
                // Filled with -1, so a traceSum that added to what the buffer held, or left a
                // pixel unwritten, would not match.
                std::vector<float> sum(expected.size(), -1.0f);
                tbb::task_arena(threads).execute([&] { ASSERT_TRUE(tier.traceSum(sum, width, height, request, 5)); });
                EXPECT_EQ(sum, expected) << threads << " threads";
            }
        }
    // The buffer needs width * height * 4 floats, here 4292; one of 10 is refused, and so is any
    // trace by a tier that has no scene.
    std::vector<float> small(10);
    EXPECT_FALSE(tier.traceSum(small, width, height, {.camera = frontCamera()}, 1));
    RayTracedTierC empty{DeviceCaps{}};
    std::vector<float> sum(std::size_t(width * height * 4));
    EXPECT_FALSE(empty.traceSum(sum, width, height, {.camera = frontCamera()}, 1));
}

// Shading eight samples at a time gives, float for float, what shading one
// at a time gives: pictures with their guides and direct light, sums with
// their guides, and the sums of a centre surface's samples, whatever the
// sampler, lamp and sharing of eye hits.
TEST(RayTracedTierC, EightSamplesAtATimeShadeAsOneAtATime) {
    const auto scene = test::mixedScene();
    constexpr int width = 37, height = 29;
    const std::size_t floats = std::size_t(width * height * 4);
    // Takes one request through trace and traceSum, and traceGuides too where eye hits are not
    // shared, and strings the results together. Both ways of shading lay the floats out alike, so
    // a single comparison covers pictures, guides and sums.
    const auto traced = [&](bool oneByOne, const RayTracedTierC::TraceRequest& request) {
        RayTracedTierC tier{DeviceCaps{}};
        tier.faults().oneSampleAtATime = oneByOne;
        tier.build(scene.spheres, scene.colours, scene.palette, scene.ribbon, scene.bonds, scene.bondColours);
        TracedImage picture(width, height), normal(width, height), albedo(width, height), direct(width, height);
        EXPECT_TRUE(tier.trace(picture, request, {&normal, &albedo, &direct}));
        std::vector<float> all = picture.rgba;
        for (const TracedImage* image : {&normal, &albedo, &direct})
            all.insert(all.end(), image->rgba.begin(), image->rgba.end());
        std::vector<float> sum(floats), sumNormal(floats), sumAlbedo(floats);
        EXPECT_TRUE(tier.traceSum(sum, width, height, request, 6, {sumNormal, sumAlbedo}));
        for (const auto* part : {&sum, &sumNormal, &sumAlbedo}) all.insert(all.end(), part->begin(), part->end());
        if (!request.sharedEyeHit) {
            std::vector<float> centreNormal(floats), centreAlbedo(floats), sorted(floats);
            EXPECT_TRUE(tier.traceGuides({centreNormal, centreAlbedo}, width, height, request));
            RayTracedTierC::TraceRequest centre = request;
            // centre holds bare pointers, so the two guide vectors must live until traceSum
            // returns. The test of surfaces is given a normal and an albedo for each of two hits
            // and reads the distance from a[3] and b[3]: hits at 50 and 50.4 are one surface,
            // since 0.4 is under a hundredth of 50.4, while 50 and 50.6 are two. A hit and the
            // ground differ whatever the distance.
            centre.centre = {centreNormal.data(), centreAlbedo.data(),
                             [](const float*, const float* a, const float*, const float* b) {
                                 return (a[3] < 0) != (b[3] < 0) || std::abs(a[3] - b[3]) > 0.01f * std::max(a[3], b[3]);
                             }};
            EXPECT_TRUE(tier.traceSum(sorted, width, height, centre, 6));
            all.insert(all.end(), sorted.begin(), sorted.end());
        }
        return all;
    };
    using Sampler = RayTracedTierC::Sampler;
    const RayTracedTierC::TraceRequest plain{
        .camera = frontCamera(), .sampleIndex = 65531, .bounces = 3, .background = {0.2f, 0.3f, 0.4f}};
    const auto with = [&](auto change) {
        RayTracedTierC::TraceRequest request = plain;
        change(request);
        return request;
    };
    const std::pair<const char*, RayTracedTierC::TraceRequest> cases[] = {
        {"stratified", plain},
        {"white", with([](auto& r) { r.sampler = Sampler::white; })},
        {"shared eye hits", with([](auto& r) { r.sharedEyeHit = true; })},
        {"centred", with([](auto& r) { r.centred = true; })},
        {"centred, soft lamp", with([](auto& r) { r.centred = true, r.softLamp = true; })},
        {"one pixel in four bounces", with([](auto& r) { r.indirectPhase = 2; })},
        {"ambient only", with([](auto& r) { r.lighting = Lighting::ambientOnly; })},
        {"one bounce, seeded", with([](auto& r) { r.bounces = 1, r.seed = 12; })},
    };
    for (const auto& [name, request] : cases) {
        SCOPED_TRACE(name);
        const std::vector<float> eight = traced(false, request), one = traced(true, request);
        ASSERT_EQ(eight.size(), one.size());
        // memcmp compares bits, which is stricter than == on floats: it tells -0 from 0, and NaNs
        // of the same bits count as equal.
        EXPECT_EQ(std::memcmp(eight.data(), one.data(), eight.size() * sizeof(float)), 0);
    }
}

// With the centre hits' guides and a test of surfaces, a sample on its
// pixel's centre surface adds a count and no light, any other its light and
// no count: the light of the samples it sums is what a plain sum has.
TEST(RayTracedTierC, ACentreSurfaceCountsItsSamplesAndSumsTheOthersLight) {
    RayTracedTierC tier{DeviceCaps{}};
    const auto scene = test::mixedScene();
    tier.build(scene.spheres, scene.colours, scene.palette, scene.ribbon, scene.bonds, scene.bondColours);
    constexpr int width = 37, height = 29, samples = 6;
    const std::size_t floats = std::size_t(width * height * 4);
    const RayTracedTierC::TraceRequest request{.camera = frontCamera(), .bounces = 3, .background = {0.2f, 0.3f, 0.4f}};
    std::vector<float> normal(floats), albedo(floats), plain(floats);
    ASSERT_TRUE(tier.traceGuides({normal, albedo}, width, height, request));
    ASSERT_TRUE(tier.traceSum(plain, width, height, request, samples));
    using Differ = bool (*)(const float*, const float*, const float*, const float*);
    // Lambdas without captures turn into plain function pointers, so the loop can compare pointers
    // to see which test of surfaces it is running.
    const Differ never = [](const float*, const float*, const float*, const float*) { return false; };
    const Differ always = [](const float*, const float*, const float*, const float*) { return true; };
    // Off the centre where the hit distance moves by more than a hundredth.
    const Differ farther = [](const float*, const float* a, const float*, const float* b) {
        return (a[3] < 0) != (b[3] < 0) || std::abs(a[3] - b[3]) > 0.01f * std::max(a[3], b[3]);
    };
    int mixed = 0;
    for (const Differ differ : {never, always, farther}) {
        RayTracedTierC::TraceRequest sorted = request;
        sorted.centre = {normal.data(), albedo.data(), differ};
        std::vector<float> sum(floats, -1.0f);
        ASSERT_TRUE(tier.traceSum(sum, width, height, sorted, samples));
        for (std::size_t p = 0; p < floats; p += 4) {
            const float own = sum[p + 3];
            if (differ == never) {
                EXPECT_EQ(own, samples);
            }
            // A pixel no primitive comes near sees its centre's ground in every sample.
            if (differ == always && albedo[p + 3] >= 0) {
                EXPECT_EQ(own, 0);
            }
            // Either end of the count settles the light: six samples of six on the centre surface
            // leave none, and none of six leaves the plain sum, float for float. Pixels between
            // the two are just counted, as their light is only a part of the plain sum.
            if (own == samples) {
                EXPECT_EQ((std::vector<float>{sum[p], sum[p + 1], sum[p + 2]}), (std::vector<float>{0, 0, 0}));
            } else if (own == 0) {
                EXPECT_EQ((std::vector<float>{sum[p], sum[p + 1], sum[p + 2]}),
                          (std::vector<float>{plain[p], plain[p + 1], plain[p + 2]}));
            } else {
                ++mixed;
            }
        }
    }
    // Some pixels straddle a silhouette or a step in depth.
    EXPECT_GT(mixed, 0);
}

// A band of rows traced alone holds the whole picture's rows, guides and
// ground too, for trace and for traceSum (whose guides are its last
// sample's); a band off the picture's tiles or beyond it is refused.
TEST(RayTracedTierC, ABandOfRowsIsTracedAsInTheWholePicture) {
    RayTracedTierC tier{DeviceCaps{}};
    const auto scene = test::mixedScene();
    tier.build(scene.spheres, scene.colours, scene.palette, scene.ribbon, scene.bonds, scene.bondColours);
    constexpr int width = 37, height = 45;
    const RayTracedTierC::TraceRequest request{
        .camera = frontCamera(), .sampleIndex = 3, .bounces = 3, .background = {0.2f, 0.3f, 0.4f}};
    // Three samples from index 3 end at 5. The guides of traceSum are those of its last sample, so
    // the picture that supplies the expected guides is traced at that index.
    RayTracedTierC::TraceRequest last = request;
    last.sampleIndex = request.sampleIndex + 2;
    TracedImage picture(width, height), normal(width, height), albedo(width, height), direct(width, height);
    ASSERT_TRUE(tier.trace(picture, last, {&normal, &albedo, &direct}));
    std::vector<float> sum(std::size_t(width * height * 4));
    ASSERT_TRUE(tier.traceSum(sum, width, height, request, 3));
    const auto rowsOf = [&](const std::vector<float>& whole, int first, int rows) {
        return std::vector<float>(whole.begin() + std::ptrdiff_t(first) * width * 4,
                                  whole.begin() + std::ptrdiff_t(first + rows) * width * 4);
    };
    // Each band starts on a multiple of 8, but its length is free: 8 + 21 ends at row 29, inside a
    // tile, and 40 + 5 is the short last tile of the 45 rows.
    for (const auto& [first, rows] : {std::pair{0, 8}, {8, 21}, {40, 5}, {0, height}}) {
        SCOPED_TRACE(std::to_string(first) + " + " + std::to_string(rows));
        RayTracedTierC::TraceRequest band = last;
        // The image passed in has only the band's rows, so the request must carry the whole
        // picture's height as well: the eye ray of a row depends on it. Row 0 of the band's image
        // is row first of the picture.
        band.firstRow = first;
        band.pictureHeight = height;
        TracedImage bandPicture(width, rows), bandNormal(width, rows), bandAlbedo(width, rows), bandDirect(width, rows);
        ASSERT_TRUE(tier.trace(bandPicture, band, {&bandNormal, &bandAlbedo, &bandDirect}));
        EXPECT_EQ(bandPicture.rgba, rowsOf(picture.rgba, first, rows));
        EXPECT_EQ(bandNormal.rgba, rowsOf(normal.rgba, first, rows));
        EXPECT_EQ(bandAlbedo.rgba, rowsOf(albedo.rgba, first, rows));
        EXPECT_EQ(bandDirect.rgba, rowsOf(direct.rgba, first, rows));

        // Back to index 3, so that the sum takes samples 3, 4 and 5. The guides it writes are then
        // those of sample 5, which trace has just given for this band.
        band.sampleIndex = request.sampleIndex;
        std::vector<float> bandSum(std::size_t(width * rows * 4)), sumNormal(bandSum.size()), sumAlbedo(bandSum.size());
        ASSERT_TRUE(tier.traceSum(bandSum, width, rows, band, 3, {sumNormal, sumAlbedo}));
        EXPECT_EQ(bandSum, rowsOf(sum, first, rows));
        EXPECT_EQ(sumNormal, bandNormal.rgba);
        EXPECT_EQ(sumAlbedo, bandAlbedo.rgba);
    }
    // In turn: a first row inside a tile, an end at row 46 of 45, a first row below zero, and a
    // band in a picture of height 0.
    for (const auto& [first, rows, pictureHeight] :
         {std::tuple{4, 8, height}, {40, 6, height}, {-8, 8, height}, {8, 8, 0}}) {
        SCOPED_TRACE(std::to_string(first) + " + " + std::to_string(rows) + " of " + std::to_string(pictureHeight));
        RayTracedTierC::TraceRequest band = request;
        band.firstRow = first;
        band.pictureHeight = pictureHeight;
        TracedImage refused(width, rows);
        EXPECT_FALSE(tier.trace(refused, band));
        EXPECT_FALSE(tier.traceSum(refused.rgba, width, rows, band, 1));
    }
    std::vector<float> small(10);
    // The sum's buffer is large enough here, so the refusal comes from the guides' short ones.
    EXPECT_FALSE(tier.traceSum(sum, width, height, request, 1, {small, small}));
}

// With one view held, where the primitives project is found once for the
// calls from that view, and found again for another view: every call gives
// what it gives alone.
TEST(RayTracedTierC, AViewHeldGivesWhatEachCallGivesAlone) {
    RayTracedTierC tier{DeviceCaps{}};
    const auto scene = test::mixedScene();
    tier.build(scene.spheres, scene.colours, scene.palette, scene.ribbon, scene.bonds, scene.bondColours);
    constexpr int width = 37, height = 45;
    // The second view looks well to one side, so the primitives land on
    // other pixels and the first view's reach would leave them as ground.
    const Camera front = frontCamera(), aside({6, -3, 0}, 50, Quat::identity(), 30, 1, 200, false);
    const auto bandOf = [&](const Camera& camera, int first, int rows) {
        RayTracedTierC::TraceRequest request{.camera = camera, .sampleIndex = 1, .bounces = 2};
        request.firstRow = first;
        request.pictureHeight = height;
        std::vector<float> sum(std::size_t(width) * std::size_t(rows) * 4);
        EXPECT_TRUE(tier.traceSum(sum, width, rows, request, 2));
        return sum;
    };
    // The views alternate, so under SameView each call after the first follows one from the other
    // camera, and the third returns to the first view. Reach kept from the wrong view would leave
    // primitives out and change the sums.
    const std::vector<std::tuple<const Camera*, int, int>> calls{
        {&front, 0, 16}, {&aside, 0, 16}, {&front, 16, 29}, {&aside, 16, 29}};
    std::vector<std::vector<float>> alone;
    for (const auto& [camera, first, rows] : calls) alone.push_back(bandOf(*camera, first, rows));
    ASSERT_NE(alone[0], alone[1]);
    {
        // The view is held for the life of this object, which the inner block bounds. The results
        // to compare with were traced before it was made.
        const RayTracedTierC::SameView held(tier);
        for (std::size_t k = 0; k < calls.size(); ++k) {
            const auto& [camera, first, rows] = calls[k];
            EXPECT_EQ(bandOf(*camera, first, rows), alone[k]) << "call " << k;
        }
    }
}

// Pixels no primitive comes near are given the ground without a ray; a
// sphere far smaller than a pixel still reaches the pixels its jittered eye
// rays can meet it in, and an eye inside a sphere sees it in every pixel.
TEST(RayTracedTierC, OnlyPixelsThatSeeNothingAreLeftToTheGround) {
    const Vec3 ground{0.25f, 0.5f, 0.75f};
    const auto drawn = [&](const TracedImage& picture) {
        int count = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const Vec4 v = picture.at(x, y);
                count += !(v.x == ground.x && v.y == ground.y && v.z == ground.z);
            }
        return count;
    };
    constexpr int width = 48, height = 36;
    // A sphere a twentieth of a pixel across on the corner of four pixels.
    const Camera camera = frontCamera();
    // The height of one pixel at the target, in scene units. fieldOfView * pi / 360 is half the
    // angle in radians, 15° here, so this is 2 * 50 * 0.268 / 36, about 0.744, and the sphere's
    // radius is about 0.019.
    const float pixel =
        2 * camera.distance * std::tan(camera.fieldOfView * std::numbers::pi_v<float> / 360) / float(height);
    RayTracedTierC tier{DeviceCaps{}};
    tier.build(std::vector<Vec4>{{0, 0, 0, pixel / 40}}, std::vector<std::uint8_t>{1}, test::greyPalette(), nullptr, {},
               {});
    std::vector<float> sum(std::size_t(width * height * 4));
    RayTracedTierC::TraceRequest request{.camera = camera, .bounces = 1, .background = ground};
    // The sphere covers about 0.002 of a pixel's area, shared among four pixels, so about two of
    // the 4096 samples can be expected to meet it in each. With few samples it could be missed by
    // chance.
    ASSERT_TRUE(tier.traceSum(sum, width, height, request, 4096));
    int hit = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float* p = &sum[(std::size_t(y) * width + std::size_t(x)) * 4];
            // p[3] is the number of samples summed. 0.25, 0.5 and 0.75 are exact in binary, so a
            // sum of ground samples is exactly p[3] times the ground, and a single sample on the
            // sphere is enough to break the equality.
            const bool met = p[0] != p[3] * ground.x || p[1] != p[3] * ground.y || p[2] != p[3] * ground.z;
            if (met) {
                ++hit;
                EXPECT_GE(x, width / 2 - 1);
                EXPECT_LE(x, width / 2);
                EXPECT_GE(y, height / 2 - 1);
                EXPECT_LE(y, height / 2);
            }
        }
    EXPECT_GE(hit, 1);

    // The eye inside a sphere about the target: every eye ray meets its inside.
    tier.build(std::vector<Vec4>{{0, 0, 0, 80}}, std::vector<std::uint8_t>{1}, test::greyPalette(), nullptr, {}, {});
    TracedImage inside(width, height);
    ASSERT_TRUE(tier.trace(inside, {.camera = camera, .centred = true, .background = ground}));
    EXPECT_EQ(drawn(inside), width * height);

    // A floor of cartoon under the eye, running on behind it: its front
    // corners alone project near the horizon, yet it fills the lower rows.
    auto floor = std::make_shared<RibbonMesh>();
    std::vector<MeshVertex> corners;
    // The third corner, at z = 500, lies behind the eye at z = 50 and has no place in the picture.
    // The front two are 2 below the eye and 150 away, less than one row under the middle, so a
    // reach taken from them alone would leave the lower rows as ground.
    for (const auto& [x, z] : {std::pair{-100.0f, -100.0f}, {100.0f, -100.0f}, {0.0f, 500.0f}})
        corners.push_back({x, -2, z, 1, 0, 1, 0, 0});
    floor->upload(std::move(corners), {0, 2, 1});
    tier.build({}, {}, test::greyPalette(), floor, {}, {});
    TracedImage under(width, height);
    ASSERT_TRUE(tier.trace(under, {.camera = camera, .centred = true, .background = ground}));
    for (int x = 0; x < width; ++x) EXPECT_NE(under.at(x, height - 1).x, ground.x) << x;
    EXPECT_EQ(under.at(width / 2, 0).x, ground.x);

    // Off to the side, out of the picture: nothing is drawn, and the guides say so.
    tier.build(std::vector<Vec4>{{60, 0, 0, 2}}, std::vector<std::uint8_t>{1}, test::greyPalette(), nullptr, {}, {});
    // At 60 to the side and 50 away the sphere lies at a tangent of 1.2, where the view ends at
    // about 0.36. A ground pixel is marked by a zero normal, a hit distance of -1 and a w of 2 in
    // the direct light, with the background as its colour.
    TracedImage aside(width, height), normal(width, height), albedo(width, height), direct(width, height);
    ASSERT_TRUE(tier.trace(aside, {.camera = camera, .background = ground}, {&normal, &albedo, &direct}));
    EXPECT_EQ(drawn(aside), 0);
    EXPECT_EQ(normal.at(5, 5), (Vec4{0, 0, 0, 0}));
    EXPECT_EQ(albedo.at(5, 5), (Vec4{ground.x, ground.y, ground.z, -1}));
    EXPECT_EQ(direct.at(5, 5), (Vec4{ground.x, ground.y, ground.z, 2}));
}

TEST(RayTracedTierC, SampleIndicesRepeatEvery65536) {
    RayTracedTierC tier{DeviceCaps{}};
    const auto scene = test::mixedScene();
    tier.build(scene.spheres, scene.colours, scene.palette, scene.ribbon, scene.bonds, scene.bondColours);
    for (const auto sampler : {RayTracedTierC::Sampler::white, RayTracedTierC::Sampler::stratified}) {
        const auto traced = [&](std::int64_t index) {
            TracedImage picture(32, 24);
            tier.trace(picture, {.camera = frontCamera(), .sampleIndex = index, .bounces = 2, .sampler = sampler});
            return picture.rgba;
        };
        // Indices 5 and 65541 give one picture. The check against 6 shows that the index changes
        // the picture at all, without which the first would prove nothing.
        EXPECT_EQ(traced(5), traced(5 + 65536));
        EXPECT_NE(traced(5), traced(6));
    }
}

TEST(RayTracedTierC, SphereBehindAnotherAlongTheKeyLightIsDarker) {
    const auto centreOf = [](bool blocker) {
        RayTracedTierC tier{DeviceCaps{}};
        const auto scene = test::shadowScene(blocker);
        tier.build(scene.spheres, scene.colours, scene.palette, nullptr, {}, {});
        TracedImage picture(41, 41), normal(41, 41), albedo(41, 41), direct(41, 41);
        tier.trace(picture, {.camera = frontCamera(), .centred = true}, {&normal, &albedo, &direct});
        return std::pair{picture.at(20, 20), direct.at(20, 20)};
    };
    const auto [open, openDirect] = centreOf(false);
    const auto [shadowed, shadowedDirect] = centreOf(true);
    // The direct guide's colour is the light as it would arrive with nothing in the way, and its w
    // says how much of it does. A blocker therefore darkens the picture and lowers w but leaves x
    // as it was.
    EXPECT_LT(shadowed.y, open.y * 0.5f);
    EXPECT_FLOAT_EQ(openDirect.w, 2.0f);       // complete: nothing in the way
    EXPECT_LT(shadowedDirect.w, 1.5f);         // the shadow took most of the direct light
    EXPECT_EQ(openDirect.x, shadowedDirect.x); // the unshadowed light is the same
}

TEST(RayTracedTierC, CentredSamplesAimTheShadowRayAtOneLampPoint) {
    // The direct light of a centred sample does not change from sample to
    // sample unless the lamp is soft and drawn from white noise.
    struct Case {
        RayTracedTierC::Sampler sampler;
        bool softLamp;
        bool same;
    };
    const Case cases[] = {{RayTracedTierC::Sampler::stratified, false, true},
                          {RayTracedTierC::Sampler::stratified, true, true},
                          {RayTracedTierC::Sampler::white, false, true},
                          {RayTracedTierC::Sampler::white, true, false}};
    RayTracedTierC tier{DeviceCaps{}};
    const auto scene = test::shadowScene(true);
    tier.build(scene.spheres, scene.colours, scene.palette, nullptr, {}, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sampler.rawValue()) + (c.softLamp ? " soft" : " hard"));
        const auto directOf = [&](std::int64_t index) {
            TracedImage picture(81, 81), normal(81, 81), albedo(81, 81), direct(81, 81);
            tier.trace(picture,
                       {.camera = frontCamera(),
                        .sampleIndex = index,
                        .bounces = 2,
                        .sampler = c.sampler,
                        .centred = true,
                        .softLamp = c.softLamp},
                       {&normal, &albedo, &direct});
            return std::pair{direct.rgba, picture.rgba};
        };
        // The direct light and the picture are compared separately: with two bounces the picture
        // must move between samples 0 and 9 in all four cases, so an unchanged direct light cannot
        // come from an index that was ignored.
        const auto [direct0, picture0] = directOf(0);
        const auto [direct9, picture9] = directOf(9);
        EXPECT_EQ(direct0 == direct9, c.same);
        EXPECT_NE(picture0, picture9); // the bounce still moves
    }
}

TEST(RayTracedTierC, BackgroundAndIndirectPhaseMarkTheGuides) {
    RayTracedTierC tier{DeviceCaps{}};
    const auto scene = test::shadowScene(false);
    tier.build(scene.spheres, scene.colours, scene.palette, nullptr, {}, {});
    const Vec3 background{0.1f, 0.2f, 0.3f};
    // Phase -1 lets all pixels bounce. Phases 0 to 3 pick one pixel of each 2 × 2 block by (x & 1)
    // + 2 * (y & 1), so phase 2 is even x and odd y, which is (20, 21) in the block checked below.
    for (int phase : {-1, 0, 1, 2, 3}) {
        SCOPED_TRACE(phase);
        TracedImage picture(41, 41), normal(41, 41), albedo(41, 41), direct(41, 41);
        tier.trace(picture, {.camera = frontCamera(), .bounces = 2, .indirectPhase = phase, .background = background},
                   {&normal, &albedo, &direct});
        EXPECT_EQ(picture.at(1, 0), (Vec4{0.1f, 0.2f, 0.3f, 1}));
        EXPECT_EQ(albedo.at(1, 0), (Vec4{0.1f, 0.2f, 0.3f, -1}));
        EXPECT_EQ(direct.at(1, 0), (Vec4{0.1f, 0.2f, 0.3f, 2}));
        EXPECT_EQ(normal.at(1, 0), (Vec4{0, 0, 0, 0}));
        // On the sphere, only the pixel of the phase in each 2 × 2 block bounces.
        for (int y = 20; y < 22; ++y)
            for (int x = 20; x < 22; ++x) {
                const bool bounces = phase < 0 || (x & 1) + 2 * (y & 1) == phase;
                // On a surface, w above 0 marks the pixels that took their bounce, so the guide
                // tells which pixels of a block hold indirect light.
                EXPECT_EQ(direct.at(x, y).w > 0, bounces) << x << "," << y;
            }
    }
}

// A bond whose far end is no atom (a riding hydrogen) closes there in a round
// cap of its radius: seen from the side or down the bond, the pixel just past
// the end meets the cap where the sphere about the end is met, facing the
// eye. An open end shows the ground there.
TEST(RayTracedTierC, CappedBondEndIsARoundCapFacingTheEye) {
    constexpr int size = 64;
    constexpr float radius = 0.4f;
    const Vec3 end{1, 0, 0};
    for (bool alongAxis : {false, true}) {
        SCOPED_TRACE(alongAxis ? "down the bond" : "from the side");
        Camera camera({0, 0, 0}, 10, Quat::identity(), 30, 1, 100, false);
        if (alongAxis) camera.orientation = Quat::rotationDegrees(90, {0, 1, 0}); // the eye on +x
        // A point on the bond's axis 0.24 past the end, within the cap's radius of 0.4.
        // screenFraction gives its place as a share of the picture, and times size that is the
        // pixel it falls in.
        const Vec2 f = *camera.screenFraction({end.x + 0.6f * radius, 0, 0}, 1);
        const int x = int(f.x * size), y = int(f.y * size);
        // The eye ray's entry into the sphere about the end.
        const Camera::Ray ray = camera.ray(x, y, size, size);
        const Vec3 oc = ray.origin - end;
        // Solves |oc + t * direction| = radius for a direction of unit length: the roots are -b ±
        // sqrt(disc), and the smaller is where the ray enters. The ray runs through the pixel's
        // centre and not the chosen point, hence the check that it still meets the sphere.
        const float b = dot(oc, ray.direction), disc = b * b - (dot(oc, oc) - radius * radius);
        ASSERT_GT(disc, 0);
        const float t = -b - std::sqrt(disc);
        const Vec3 outward = normalize(ray.origin + ray.direction * t - end);
        for (float cap : {1.0f, 0.0f}) {
            SCOPED_TRACE(cap > 0 ? "capped" : "open");
            RayTracedTierC tier{DeviceCaps{}};
            // Two Vec4 make the bond: the fourth float of the first is its radius, and that of the
            // second says whether the far end is capped.
            tier.build({}, {}, test::greyPalette(), nullptr, std::vector<Vec4>{{-1, 0, 0, radius}, {1, 0, 0, cap}},
                       std::vector<std::uint8_t>{1, 1});
            TracedImage picture(size, size), normal(size, size), albedo(size, size), direct(size, size);
            ASSERT_TRUE(tier.trace(picture, {.camera = camera, .centred = true}, {&normal, &albedo, &direct}));
            const Vec4 n = normal.at(x, y);
            // Without the cap the pixel sees past the end from the side, and down the bond its ray
            // runs through the tube without meeting the wall, so the normal stays that of the
            // ground.
            if (cap == 0) {
                EXPECT_EQ(n, (Vec4{0, 0, 0, 0}));
                continue;
            }
            EXPECT_NEAR(albedo.at(x, y).w, t, 1e-3);
            EXPECT_NEAR(n.x, outward.x, 1e-3);
            EXPECT_NEAR(n.y, outward.y, 1e-3);
            EXPECT_NEAR(n.z, outward.z, 1e-3);
            // From the side the normal is about (0.6, 0, 0.8) and the product about -0.8; a normal
            // turned inwards would make it positive.
            EXPECT_LT(dot(Vec3{n.x, n.y, n.z}, ray.direction), -0.5f);
            EXPECT_GT(outward.x, 0); // past the end, on the cap rather than the side
        }
    }
}

TEST(RayTracedTierC, TwoColourTriangleTakesTheHeavierColour) {
    // Corners 0 and 1 share slot 1, corner 2 has slot 2; at weights
    // (0.3, 0.3, 0.4) corner 2 is the heaviest single corner but slot 1
    // holds more weight together.
    const auto [mesh, point] = test::twoColourTriangle({0.3f, 0.3f, 0.4f});
    std::vector<Vec4> palette(256, Vec4{0, 0, 0, 1});
    palette[1] = {1, 0, 0, 1};
    palette[2] = {0, 0, 1, 1};
    // Slot 1 holds 0.3 + 0.3 = 0.6 against 0.4, so with boundaryAA on the point is red. With it
    // off the heaviest corner decides alone and the point is blue.
    for (const bool aa : {true, false}) {
        SCOPED_TRACE(aa);
        RayTracedTierC tier{DeviceCaps{}};
        tier.boundaryAA = aa;
        tier.build({}, {}, palette, mesh, {}, {});
        TracedImage picture(80, 60), normal(80, 60), albedo(80, 60);
        tier.trace(picture, {.camera = frontCamera(), .centred = true}, {&normal, &albedo, nullptr});
        const auto [x, y] = test::pixelOf(point, frontCamera(), 80, 60);
        EXPECT_EQ(albedo.at(x, y).x, aa ? 1.0f : 0.0f);
        EXPECT_EQ(albedo.at(x, y).z, aa ? 0.0f : 1.0f);
        EXPECT_EQ(normal.at(x, y).w, aa ? 2.0f : 1.0f);
    }
}

TEST(RayTracedTierC, SelectedCartoonMovesItsAlbedoAwayFromItsLuminance) {
    // Grey 0.8 is light, so a selected residue darkens; face on, by a tenth.
    const std::pair<float, float> cases[] = {{MeshVertex::packPick(4, false), 0.8f},
                                             {MeshVertex::packPick(4, true), 0.72f}};
    // The two picks differ in the selected flag alone. A tenth off 0.8 is 0.8 * 0.9 = 0.72, while
    // the hit distance stays 50, since selection changes the colour and not the shape.
    for (const auto& [pick, albedo] : cases) {
        SCOPED_TRACE(pick);
        RayTracedTierC tier{DeviceCaps{}};
        tier.build({}, {}, test::greyPalette(), test::square(6, 1, 0, pick), {}, {});
        TracedImage picture(41, 41), normal(41, 41), guide(41, 41);
        tier.trace(picture, {.camera = frontCamera(), .centred = true}, {&normal, &guide, nullptr});
        EXPECT_NEAR(guide.at(20, 20).x, albedo, 1e-3f);
        EXPECT_NEAR(guide.at(20, 20).w, 50.0f, 1e-3f);
    }
}

} // namespace
} // namespace quib
