#include "QUIBRender/Traced/Denoiser.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace quib {
namespace {

// Guides of one flat surface facing the eye at distance 50, and pictures on it.
struct Flat {
    int width, height;
    TracedImage normal{width, height}, albedo{width, height};

    Flat(int width, int height) : width(width), height(height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                set(normal, x, y, {0, 0, 1, 1});
                set(albedo, x, y, {0.6f, 0.5f, 0.4f, 50});
            }
    }
    static void set(TracedImage& image, int x, int y, Vec4 v) {
        float* p = &image.rgba[(std::size_t(y) * image.width + x) * 4];
        p[0] = v.x, p[1] = v.y, p[2] = v.z, p[3] = v.w;
    }
    // Grey `value(x, y)` with count 1.
    TracedImage picture(const std::function<float(int, int)>& value) const {
        TracedImage image(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const float v = value(x, y);
                set(image, x, y, {v, v, v, 1});
            }
        return image;
    }
};

// A repeatable noise in [-1, 1] per pixel.
float noise(int x, int y) {
    std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h & 0xFFFFu) / 32767.5f - 1.0f;
}

double variance(const TracedImage& image) {
    double sum = 0, squares = 0;
    const std::size_t n = std::size_t(image.width) * image.height;
    for (std::size_t p = 0; p < n; ++p) {
        sum += image.rgba[4 * p];
        squares += double(image.rgba[4 * p]) * image.rgba[4 * p];
    }
    const double mean = sum / double(n);
    return squares / double(n) - mean * mean;
}

// The two filters over one flat surface, each turning a grey picture into its
// filtered picture: the still's four passes of 4 samples, and the live
// filter's indirect light (counts 1, shadow share 1).
struct Filter {
    const char* name;
    std::function<TracedImage(const Flat&, const TracedImage&)> run;
};

const Filter filters[] = {
    {"still",
     [](const Flat& flat, const TracedImage& picture) {
         TracedImage image = picture, scratch;
         return Denoiser().denoise(image, scratch, flat.normal, flat.albedo, 4, 4, false);
     }},
    {"live",
     [](const Flat& flat, const TracedImage& picture) {
         TracedImage scratch, second, shown;
         TracedPlane shadow(flat.width, flat.height), shadowScratch, shadowSecond;
         std::fill(shadow.values.begin(), shadow.values.end(), 1.0f);
         const Camera camera({0, 0, 0}, 50, Quat::identity(), 30, 1, 200, false);
         const auto result =
             Denoiser().live(picture, scratch, second, flat.normal, flat.albedo, shadow, shadowScratch, shadowSecond,
                             picture, picture, shown, Denoiser::View(camera, flat.height), 4);
         return *result.indirect;
     }},
};

TEST(Denoiser, AFlatPicturePassesUnchangedToItsBorders) {
    const Flat flat(23, 17);
    const TracedImage grey = flat.picture([](int, int) { return 0.35f; });
    for (const Filter& filter : filters) {
        SCOPED_TRACE(filter.name);
        const TracedImage out = filter.run(flat, grey);
        ASSERT_EQ(out.rgba.size(), grey.rgba.size());
        for (std::size_t k = 0; k < grey.rgba.size(); ++k) ASSERT_NEAR(out.rgba[k], grey.rgba[k], 1e-6f) << k;
    }
}

TEST(Denoiser, AStepOnOneSurfaceStaysWithinAPixel) {
    // Black to white at x = 16 with the normal and albedo the same on both
    // sides: only the colour stop of the still's filter holds the step (the
    // live one smooths bounced light, which has no such steps).
    const Flat flat(32, 12);
    const TracedImage step = flat.picture([](int x, int) { return x < 16 ? 0.0f : 1.0f; });
    const TracedImage out = filters[0].run(flat, step);
    for (int y = 0; y < flat.height; ++y)
        for (int x = 0; x < flat.width; ++x) {
            const float moved = std::fabs(out.at(x, y).x - step.at(x, y).x);
            const bool touching = x == 15 || x == 16;
            ASSERT_LT(moved, touching ? 0.05f : 0.01f) << x << ", " << y;
        }
}

TEST(Denoiser, NoiseOnAFlatSurfaceLosesThreeQuartersOfItsVariance) {
    const Flat flat(48, 40);
    const TracedImage noisy = flat.picture([](int x, int y) { return 0.5f + 0.1f * noise(x, y); });
    for (const Filter& filter : filters) {
        SCOPED_TRACE(filter.name);
        EXPECT_LE(variance(filter.run(flat, noisy)) * 4, variance(noisy));
    }
}

TEST(Denoiser, PicturesBelowFiveByFivePassThrough) {
    for (const auto& [width, height] : {std::pair{4, 4}, {4, 9}, {9, 4}, {1, 1}}) {
        SCOPED_TRACE(std::to_string(width) + " × " + std::to_string(height));
        const Flat flat(width, height);
        const TracedImage noisy = flat.picture([](int x, int y) { return 0.5f + 0.3f * noise(x, y); });
        for (const Filter& filter : filters) {
            SCOPED_TRACE(filter.name);
            EXPECT_EQ(filter.run(flat, noisy).rgba, noisy.rgba);
        }
    }
    // No pass at all leaves the picture itself.
    const Flat flat(8, 8);
    TracedImage image = flat.picture(noise), scratch;
    EXPECT_EQ(&Denoiser().denoise(image, scratch, flat.normal, flat.albedo, 0, 1, false), &image);
}

TEST(Denoiser, ANonFiniteSampleDoesNotSpread) {
    const Flat flat(20, 20);
    TracedImage spoiled = flat.picture([](int, int) { return 0.4f; });
    Flat::set(spoiled, 10, 10, {std::numeric_limits<float>::quiet_NaN(), 0.4f, 0.4f, 1});
    Flat::set(spoiled, 3, 15, {std::numeric_limits<float>::infinity(), 0.4f, 0.4f, 1});
    for (const Filter& filter : filters) {
        SCOPED_TRACE(filter.name);
        const TracedImage out = filter.run(flat, spoiled);
        // Every pixel, the spoiled ones too, ends with its surface's finite grey.
        for (int y = 0; y < flat.height; ++y)
            for (int x = 0; x < flat.width; ++x)
                for (int c = 0; c < 3; ++c) ASSERT_NEAR(out.at(x, y)[std::size_t(c)], 0.4f, 1e-5f) << x << ", " << y;
    }
}

TEST(Denoiser, TheStillsPassesGiveWhatItsPassesOneByOneGive) {
    // A surface over the middle and a gap without normals, some of it not
    // finite, wide enough that whole vectors of pixels have no normal.
    Flat flat(45, 21);
    TracedImage noisy = flat.picture([](int x, int y) { return 0.5f + 0.2f * noise(x, y); });
    for (int y = 0; y < flat.height; ++y)
        for (int x = 0; x < flat.width; ++x)
            if (x < 9 || (x > 20 && x < 38) || y < 3) {
                Flat::set(flat.normal, x, y, {0, 0, 0, 0});
                if ((x + y) % 5 == 0) Flat::set(noisy, x, y, {std::numeric_limits<float>::quiet_NaN(), 0, 0, 2});
                if ((x + y) % 7 == 0) Flat::set(noisy, x, y, {std::numeric_limits<float>::infinity(), 1, 1, 3});
            }
    for (int passes = 1; passes <= 4; ++passes) {
        SCOPED_TRACE(passes);
        TracedImage image = noisy, scratch;
        const TracedImage& together = Denoiser().denoise(image, scratch, flat.normal, flat.albedo, passes, 4, true);
        TracedImage from = noisy, to;
        for (int k = 0; k < passes; ++k) {
            Denoiser().atrous(from, to, flat.normal, flat.albedo, 1 << k, 0.4f, 1.0f / (2.0f * float(1 << k)),
                              1.0f / float(1 << k));
            std::swap(from, to);
        }
        EXPECT_EQ(together.rgba, from.rgba);
    }
}

// Rows cut from a picture with `reach` rows about them filter to the whole
// picture's values, and with a row fewer on either side they do not.
TEST(Denoiser, ABandWithItsReachAboutItFiltersAsTheWholePicture) {
    const Flat flat(16, 100);
    const TracedImage noisy = flat.picture([](int x, int y) { return 0.5f + 0.2f * noise(x, y); });
    const auto rows = [&](const TracedImage& image, int first, int end) {
        TracedImage cut(image.width, end - first);
        std::copy(image.rgba.begin() + std::ptrdiff_t(first) * image.width * 4,
                  image.rgba.begin() + std::ptrdiff_t(end) * image.width * 4, cut.rgba.begin());
        return cut;
    };
    constexpr int first = 50, end = 58;
    for (int passes = 1; passes <= 4; ++passes) {
        SCOPED_TRACE(passes);
        TracedImage image = noisy, scratch;
        const TracedImage whole =
            rows(Denoiser().denoise(image, scratch, flat.normal, flat.albedo, passes, 4, false), first, end);
        for (const int margin : {Denoiser::reach(passes), Denoiser::reach(passes) - 1}) {
            TracedImage band = rows(noisy, first - margin, end + margin), bandScratch;
            const TracedImage& filtered =
                Denoiser().denoise(band, bandScratch, rows(flat.normal, first - margin, end + margin),
                                   rows(flat.albedo, first - margin, end + margin), passes, 4, false);
            EXPECT_EQ(rows(filtered, margin, margin + end - first).rgba == whole.rgba,
                      margin == Denoiser::reach(passes))
                << margin << " rows about it";
        }
    }
}

TEST(Denoiser, TheSameOnOneThreadAndOnFifteen) {
    Flat flat(40, 30);
    // A second surface, turned away, over the right third.
    for (int y = 0; y < flat.height; ++y)
        for (int x = 27; x < flat.width; ++x) {
            Flat::set(flat.normal, x, y, {1, 0, 0, 1});
            Flat::set(flat.albedo, x, y, {0.2f, 0.3f, 0.9f, 42});
        }
    const TracedImage noisy = flat.picture([](int x, int y) { return 0.5f + 0.2f * noise(x, y); });
    for (const Filter& filter : filters) {
        SCOPED_TRACE(filter.name);
        const auto on = [&](int threads) {
            TracedImage out;
            tbb::task_arena(threads).execute([&] { out = filter.run(flat, noisy); });
            return out.rgba;
        };
        EXPECT_EQ(on(1), on(15));
    }
}

TEST(Denoiser, LiveFillsEmptyPixelsAndPutsTheShareBackIntoTheDirectLight) {
    const Flat flat(16, 16);
    TracedImage indirect = flat.picture([](int, int) { return 0.3f; });
    Flat::set(indirect, 8, 8, {0, 0, 0, 0}); // no sample yet
    TracedPlane shadow(16, 16);
    std::fill(shadow.values.begin(), shadow.values.end(), 0.5f);
    // The direct history holds one sample in the left half and many in the right.
    TracedImage direct(16, 16), unshadowed(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            Flat::set(direct, x, y, x < 8 ? Vec4{0.1f, 0.1f, 0.1f, 1} : Vec4{0.25f, 0.25f, 0.25f, 9});
            Flat::set(unshadowed, x, y, {0.5f, 0.5f, 0.5f, 2});
        }
    // Ground in the top row: copied untouched.
    TracedImage albedo = flat.albedo;
    for (int x = 0; x < 16; ++x) Flat::set(albedo, x, 0, {0, 0, 0, -1});
    TracedImage scratch, second, shown;
    TracedPlane shadowScratch, shadowSecond;
    const Camera camera({0, 0, 0}, 50, Quat::identity(), 30, 1, 200, false);
    const auto result = Denoiser().live(indirect, scratch, second, flat.normal, albedo, shadow, shadowScratch,
                                        shadowSecond, direct, unshadowed, shown, Denoiser::View(camera, 16), 4);
    ASSERT_NE(result.shownDirect, nullptr);
    EXPECT_EQ(result.indirect, &second);
    EXPECT_EQ(result.shownDirect, &shown);
    EXPECT_NEAR(result.indirect->at(8, 8).x, 0.3f, 1e-6f);
    EXPECT_EQ(result.indirect->at(8, 8).w, 1.0f);
    EXPECT_EQ(result.indirect->at(5, 5).w, 1.0f);
    // One direct sample: exactly unshadowed × smoothed share; many: direct ×
    // smoothed ÷ kept share, the same here as the share is flat.
    EXPECT_NEAR(shown.at(3, 8).x, 0.25f, 1e-6f);
    EXPECT_EQ(shown.at(3, 8).w, 1.0f);
    EXPECT_NEAR(shown.at(12, 8).x, 0.25f, 1e-6f);
    EXPECT_EQ(shown.at(12, 8).w, 9.0f);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(result.indirect->at(x, 0), indirect.at(x, 0));
        EXPECT_EQ(shown.at(x, 0), direct.at(x, 0));
    }
    // Inputs are never written.
    EXPECT_EQ(indirect.at(8, 8), (Vec4{0, 0, 0, 0}));
    EXPECT_EQ(shadow.values, std::vector<float>(256, 0.5f));
}

// The last pass puts the smoothed share back into each pixel's direct
// light: one direct sample takes the unshadowed light times the smoothed
// share; more take the direct light times the smoothed share over the kept
// one, except next to ground or across a step in depth (over 0.3 on these
// surfaces, which face the eye), which keep the direct light as it is.
// Ground keeps every input. Steps and ground lie at the picture's sides and
// within it, where vectors of pixels start and end.
TEST(Denoiser, LivePutsTheShareBackIntoEachPixelsDirectLightByItsNeighbours) {
    Flat flat(29, 13);
    for (int y = 0; y < flat.height; ++y)
        for (int x = 0; x < flat.width; ++x) {
            // A nearer patch, and nearer pixels on either side.
            if ((x >= 9 && x < 14 && y >= 3 && y < 8) || (x == 0 && (y == 0 || y == 6)) ||
                (x == 28 && (y == 2 || y == 9)))
                Flat::set(flat.albedo, x, y, {0.6f, 0.5f, 0.4f, 40});
            // A hole and a column of ground.
            if ((x == 20 && y == 6) || x == 25) {
                Flat::set(flat.albedo, x, y, {0, 0, 0, -1});
                Flat::set(flat.normal, x, y, {0, 0, 0, 0});
            }
        }
    const TracedImage indirect = flat.picture([](int x, int y) { return 0.4f + 0.2f * noise(x, y); });
    const TracedImage unshadowed = flat.picture([](int x, int y) { return 0.6f + 0.3f * noise(y, x); });
    TracedImage direct = flat.picture([](int x, int y) { return 0.3f + 0.1f * noise(x + 7, y); });
    TracedPlane shadow(flat.width, flat.height), shadowScratch, shadowSecond;
    for (int y = 0; y < flat.height; ++y)
        for (int x = 0; x < flat.width; ++x) {
            const std::size_t p = std::size_t(y) * std::size_t(flat.width) + std::size_t(x);
            direct.rgba[4 * p + 3] = (x + 2 * y) % 5 == 0 ? 1.0f : 4.0f;
            shadow.values[p] = 0.5f + 0.4f * noise(x, y + 3);
        }
    TracedImage scratch, second, shown;
    // Pixels small against the penumbra, so the share is smoothed.
    const Camera camera({0, 0, 0}, 1, Quat::identity(), 30, 0.1f, 200, true);
    const auto result =
        Denoiser().live(indirect, scratch, second, flat.normal, flat.albedo, shadow, shadowScratch, shadowSecond,
                        direct, unshadowed, shown, Denoiser::View(camera, flat.height), 4);
    ASSERT_EQ(result.shownDirect, &shown);
    const TracedPlane& smoothed = shadowSecond;
    const auto depth = [&](int x, int y) { return flat.albedo.at(x, y).w; };
    int rescaled = 0, keptAsIs = 0;
    for (int y = 0; y < flat.height; ++y)
        for (int x = 0; x < flat.width; ++x) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            const std::size_t p = std::size_t(y) * std::size_t(flat.width) + std::size_t(x);
            const Vec4 light = direct.at(x, y);
            const float kept = shadow.values[p], share = smoothed.values[p];
            if (depth(x, y) < 0) {
                EXPECT_EQ(result.indirect->at(x, y), indirect.at(x, y));
                EXPECT_EQ(shown.at(x, y), light);
                EXPECT_EQ(share, kept);
                continue;
            }
            bool inside = true;
            for (const auto& [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}})
                if (nx >= 0 && ny >= 0 && nx < flat.width && ny < flat.height)
                    inside = inside && depth(nx, ny) >= 0 && std::fabs(depth(nx, ny) - depth(x, y)) <= 0.3f;
            const Vec4 one = unshadowed.at(x, y);
            Vec4 expected = light;
            if (light.w < 1.5f) {
                expected = {one.x * share, one.y * share, one.z * share, light.w};
            } else if (inside) {
                expected = {light.x * share / kept, light.y * share / kept, light.z * share / kept, light.w};
                ++rescaled;
            } else {
                ++keptAsIs;
            }
            EXPECT_EQ(shown.at(x, y), expected);
        }
    // Both kinds of pixel with many samples are met, and the share moved.
    EXPECT_GT(rescaled, 100);
    EXPECT_GT(keptAsIs, 30);
    int moved = 0;
    for (std::size_t p = 0; p < shadow.values.size(); ++p) moved += smoothed.values[p] != shadow.values[p];
    EXPECT_GT(moved, 200);
}

// The live filter's results on `flat` with a noisy indirect light, shadow
// share and direct light, by a given denoiser; `aliased` passes the indirect
// light in the second destination itself.
std::vector<float> liveOn(const Denoiser& denoiser, const Flat& flat, int seed, bool aliased = false, int passes = 4,
                          const Denoiser::RowsFinal& rowsFinal = {}) {
    const TracedImage indirect = flat.picture([&](int x, int y) { return 0.4f + 0.2f * noise(x + seed, y); });
    TracedImage direct = flat.picture([&](int x, int y) { return 0.3f + 0.1f * noise(y, x + seed); });
    for (std::size_t p = 0; p < direct.rgba.size(); p += 4) direct.rgba[p + 3] = p % 12 == 0 ? 1.0f : 5.0f;
    TracedPlane shadow(flat.width, flat.height), shadowScratch, shadowSecond;
    for (std::size_t p = 0; p < shadow.values.size(); ++p) shadow.values[p] = 0.5f + 0.4f * noise(int(p), seed);
    TracedImage scratch, second = aliased ? indirect : TracedImage{}, shown;
    const Camera camera({0, 0, 0}, 50, Quat::identity(), 30, 1, 200, false);
    const auto result =
        denoiser.live(aliased ? second : indirect, scratch, second, flat.normal, flat.albedo, shadow, shadowScratch,
                      shadowSecond, direct, indirect, shown, Denoiser::View(camera, flat.height), passes, rowsFinal);
    std::vector<float> out = result.indirect->rgba;
    out.insert(out.end(), shown.rgba.begin(), shown.rgba.end());
    const TracedPlane& shadowLast = (passes - 1) % 2 == 0 ? shadowScratch : shadowSecond;
    out.insert(out.end(), shadowLast.values.begin(), shadowLast.values.end());
    return out;
}

// Tall enough for many blocks of rows, with ground between surfaces, so the
// passes' blocks wait on each other in every way they can.
Flat banded() {
    Flat flat(37, 90);
    for (int y = 0; y < flat.height; ++y)
        for (int x = 0; x < flat.width; ++x) {
            if (y > 50) Flat::set(flat.normal, x, y, {0, 1, 0, 1});
            if (y % 23 < 3 || x > 30) {
                Flat::set(flat.albedo, x, y, {0, 0, 0, -1});
                Flat::set(flat.normal, x, y, {0, 0, 0, 0});
            }
        }
    return flat;
}

TEST(Denoiser, BothFiltersAreTheSameOnOneThreadAndOnFifteenForAnyNumberOfPasses) {
    const Flat flat = banded();
    for (int passes = 1; passes <= 5; ++passes) {
        SCOPED_TRACE(passes);
        const auto on = [&](int threads) {
            std::vector<float> out;
            tbb::task_arena(threads).execute([&] { out = liveOn(Denoiser(), flat, passes, false, passes); });
            return out;
        };
        const std::vector<float> alone = on(1);
        for (int run = 0; run < 3; ++run) EXPECT_EQ(on(15), alone);
        const TracedImage noisy = flat.picture([](int x, int y) { return 0.5f + 0.2f * noise(x, y); });
        const auto still = [&](int threads) {
            TracedImage image = noisy, scratch, out;
            tbb::task_arena(threads).execute(
                [&] { out = Denoiser().denoise(image, scratch, flat.normal, flat.albedo, passes, 4, true); });
            return out.rgba;
        };
        const std::vector<float> stillAlone = still(1);
        for (int run = 0; run < 3; ++run) EXPECT_EQ(still(15), stillAlone);
    }
}

TEST(Denoiser, LiveSaysEveryRowOnceWhenItIsFinal) {
    for (const Flat& flat : {banded(), Flat(4, 4)}) {
        const std::size_t row = std::size_t(flat.width) * 4, floats = row * std::size_t(flat.height);
        for (int passes = 1; passes <= 5; ++passes) {
            SCOPED_TRACE(std::to_string(flat.height) + " rows, passes " + std::to_string(passes));
            // Each row as it was when said, of the indirect light and of the shown direct light.
            std::vector<float> seen(2 * floats, -1.0f);
            std::vector<std::atomic<int>> said(std::size_t(flat.height));
            const Denoiser::RowsFinal record = [&](const Denoiser::Live& done, int first, int end) {
                ASSERT_TRUE(done.indirect && done.shownDirect);
                for (int y = first; y < end; ++y) {
                    said[std::size_t(y)].fetch_add(1);
                    const std::size_t at = std::size_t(y) * row;
                    std::copy_n(&done.indirect->rgba[at], row, &seen[at]);
                    std::copy_n(&done.shownDirect->rgba[at], row, &seen[floats + at]);
                }
            };
            std::vector<float> out;
            tbb::task_arena(15).execute([&] { out = liveOn(Denoiser(), flat, passes, false, passes, record); });
            // A picture too small to filter runs no pass and says nothing.
            const int times = flat.height > Denoiser::smallestFiltered ? 1 : 0;
            for (int y = 0; y < flat.height; ++y) EXPECT_EQ(said[std::size_t(y)].load(), times) << "row " << y;
            if (times == 1) {
                EXPECT_TRUE(std::equal(seen.begin(), seen.end(), out.begin()));
            }
        }
    }
}

TEST(Denoiser, LiveKeepsNothingFromAnEarlierCall) {
    // Two pictures of different sizes, each with a second surface and ground.
    Flat large(48, 36), small(23, 17);
    for (Flat* flat : {&large, &small})
        for (int y = 0; y < flat->height; ++y)
            for (int x = 0; x < flat->width; ++x) {
                if (x > flat->width * 2 / 3) Flat::set(flat->normal, x, y, {1, 0, 0, 1});
                if ((x + y) % 11 == 0 || y == 0) Flat::set(flat->albedo, x, y, {0, 0, 0, -1});
            }
    // A small surface far out on the ground, in planes a picture of its size
    // filled with surface: only what its taps reach is made again.
    Flat open(40, 30), patch(40, 30);
    for (int y = 0; y < patch.height; ++y)
        for (int x = 0; x < patch.width; ++x)
            if (x < 27 || x > 31 || y < 20 || y > 23) Flat::set(patch.albedo, x, y, {0, 0, 0, -1});
    // One denoiser reused over these sizes gives what a new one gives.
    const Denoiser reused;
    for (const auto& [flat, seed] : {std::pair{&large, 1}, {&small, 2}, {&large, 3}, {&open, 4}, {&patch, 5}}) {
        SCOPED_TRACE(std::to_string(flat->width) + " × " + std::to_string(flat->height));
        EXPECT_EQ(liveOn(reused, *flat, seed), liveOn(Denoiser(), *flat, seed));
        // The input given as a destination is read before it is written.
        EXPECT_EQ(liveOn(reused, *flat, seed, true), liveOn(Denoiser(), *flat, seed));
    }
}

TEST(Denoiser, ViewGivesTheWorldSizeOfAPixel) {
    const float t = 2 * std::tan(30.0f * std::numbers::pi_v<float> / 360.0f);
    struct Case {
        const char* name;
        bool orthographic;
        int height;
        Vec2 pixel;
    };
    for (const Case& c : {Case{"perspective", false, 200, {0, t / 200}},
                          Case{"orthographic", true, 200, {40 * t / 200, 0}}, Case{"one row", false, 1, {0, t}}}) {
        SCOPED_TRACE(c.name);
        const Camera camera({1, 2, 3}, 40, Quat::identity(), 30, 1, 200, c.orthographic);
        const Denoiser::View view(camera, c.height);
        EXPECT_NEAR(view.pixel.x, c.pixel.x, 1e-6f);
        EXPECT_NEAR(view.pixel.y, c.pixel.y, 1e-6f);
        EXPECT_NEAR(view.forward.z, -1, 1e-6f);
    }
}

} // namespace
} // namespace quib
