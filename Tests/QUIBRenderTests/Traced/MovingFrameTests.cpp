#include "QUIBRender/Traced/MovingFrame.hpp"

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ReuseImages.hpp"

namespace quib {
namespace {

TracedImage frameImage(int width, int height, const std::function<Vec3(int, int)>& value) {
    return test::imageOf(width, height, [&](int x, int y) {
        const Vec3 v = value(x, y);
        return Vec4{v.x, v.y, v.z, 1};
    });
}

TracedImage blackImage(int width, int height) {
    return frameImage(width, height, [](int, int) { return Vec3{0, 0, 0}; });
}

void expectNear(Vec4 got, Vec3 expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.z, expected.z, tolerance);
    EXPECT_EQ(got.w, 1);
}

// Whether the 3 × 3 neighbourhood of (x, y), clamped at the borders, is all one colour.
bool uniformAround(const TracedImage& image, int x, int y) {
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int cx = std::clamp(x + i, 0, image.width - 1), cy = std::clamp(y + j, 0, image.height - 1);
            if (!(image.at(cx, cy) == image.at(x, y))) return false;
        }
    return true;
}

TEST(MovingFrame, EdgeFilterSoftensStairsAndLeavesTheRest) {
    constexpr int n = 16;
    struct Case {
        const char* name;
        std::function<Vec3(int, int)> pattern;
        bool softened;
    };
    for (const Case& c : std::vector<Case>{
             {"straight edge",
              [](int x, int) {
                  return x >= 8 ? Vec3{1, 1, 1} : Vec3{0, 0, 0};
              },
              false},
             {"stairs",
              [](int x, int y) {
                  return x > y ? Vec3{1, 1, 1} : Vec3{0, 0, 0};
              },
              true},
             {"faint stairs",
              [](int x, int y) {
                  return x > y ? Vec3{0.52f, 0.52f, 0.52f} : Vec3{0.5f, 0.5f, 0.5f};
              },
              false},
         }) {
        SCOPED_TRACE(c.name);
        const TracedImage direct = frameImage(n, n, c.pattern);
        const TracedImage indirect = blackImage(n, n);
        MovingFrame frame;
        const TracedImage full = *frame.compose(direct, indirect, nullptr, 0, true, 1, std::nullopt, {0, 0, 0});
        const TracedImage half = *frame.compose(direct, indirect, nullptr, 0, true, 0.5f, std::nullopt, {0, 0, 0});
        int between = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                SCOPED_TRACE(::testing::Message() << x << ", " << y);
                const Vec4 m = direct.at(x, y), f = full.at(x, y), h = half.at(x, y);
                if (!c.softened || uniformAround(direct, x, y)) {
                    ASSERT_EQ(f, m);
                    continue;
                }
                ASSERT_GE(f.x, 0);
                ASSERT_LE(f.x, 1);
                between += f.x > 0.02f && f.x < 0.98f;
                // Half the edge weight moves the pixel half as far.
                ASSERT_NEAR(h.x - m.x, (f.x - m.x) / 2, 1e-6);
            }
        if (c.softened) {
            EXPECT_GE(between, n);
            // At the black stair (5, 5), under white (5, 4) and beside white
            // (6, 5), the filter runs along the diagonal, dir = −0.9505 a
            // side; the long taps stay within the five lumas, so the pixel
            // takes them: ½ near + ¼ (two taps of 0.4752 × 0.5248 white).
            const float near = 0.158416f * (1 - 0.158416f), side = 0.475248f * (1 - 0.475248f);
            EXPECT_NEAR(full.at(5, 5).x, near / 2 + side / 2, 1e-5);
        }
        // No edge weight, or edges off, leaves the picture as traced.
        for (const auto& [edges, weight] : {std::pair{true, 0.0f}, {false, 1.0f}})
            EXPECT_EQ(frame.compose(direct, indirect, nullptr, 0, edges, weight, std::nullopt, {0, 0, 0})->rgba,
                      direct.rgba);
    }
}

TEST(MovingFrame, BlendRunsFromTheMovingPictureToTheSettledOne) {
    constexpr int n = 8;
    const TracedImage direct = frameImage(n, n, [](int x, int y) { return Vec3{0.1f * x, 0.1f * y, 0.5f}; });
    const TracedImage indirect = frameImage(n, n, [](int, int) { return Vec3{0.05f, 0.05f, 0.05f}; });
    const TracedImage settled = frameImage(n, n, [](int, int) { return Vec3{0.9f, 0.2f, 0.3f}; });
    struct Case {
        const char* name;
        const TracedImage* settled;
        float blend, towards;
    };
    for (const Case& c : {
             Case{"blend 0", &settled, 0, 0},
             Case{"blend 1", &settled, 1, 1},
             Case{"a quarter", &settled, 0.25f, 0.25f},
             Case{"beyond 1", &settled, 2, 1},
             Case{"not a number", &settled, std::nanf(""), 0},
             Case{"no settled picture", nullptr, 1, 0},
         }) {
        SCOPED_TRACE(c.name);
        MovingFrame frame;
        const TracedImage* out = frame.compose(direct, indirect, c.settled, c.blend, false, 1, std::nullopt, {0, 0, 0});
        ASSERT_TRUE(out);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const Vec3 both = direct.at(x, y).xyz() + indirect.at(x, y).xyz();
                expectNear(out->at(x, y), both + (settled.at(x, y).xyz() - both) * c.towards);
            }
    }
    // Images of different sizes are not read as one another.
    MovingFrame frame;
    const TracedImage other = blackImage(n + 1, n);
    EXPECT_FALSE(frame.compose(direct, blackImage(n, n + 1), nullptr, 0, true, 1, std::nullopt, {0, 0, 0}));
    EXPECT_FALSE(frame.compose(direct, indirect, &other, 0, true, 1, std::nullopt, {0, 0, 0}));

    // A caller's image gets the picture the frame's own would (made its
    // size first); an input as the destination is refused, not overwritten.
    const TracedImage own = *frame.compose(direct, indirect, &settled, 0.4f, true, 1, std::nullopt, {0, 0, 0});
    TracedImage into = blackImage(3, 2);
    EXPECT_EQ(frame.compose(direct, indirect, &settled, 0.4f, true, 1, std::nullopt, {0, 0, 0}, &into), &into);
    EXPECT_EQ(into.width, n);
    EXPECT_EQ(into.rgba, own.rgba);
    TracedImage input = settled;
    EXPECT_FALSE(frame.compose(direct, indirect, &input, 0.4f, true, 1, std::nullopt, {0, 0, 0}, &input));
    EXPECT_EQ(input.rgba, settled.rgba);
}

TEST(MovingFrame, CoverageCodesAverageTheSurfacesTheRaysMet) {
    constexpr int n = 5;
    const TracedImage direct = frameImage(n, n, [](int x, int y) { return Vec3{0.1f * x, 0.1f * y, 0.5f}; });
    const TracedImage indirect = frameImage(n, n, [](int, int) { return Vec3{0.01f, 0.02f, 0.03f}; });
    const Vec3 ground{0.9f, 0.8f, 0.7f};
    const auto both = [&](int x, int y) { return direct.at(x, y).xyz() + indirect.at(x, y).xyz(); };
    const Vec3 m = both(2, 2), upperLeft = both(1, 1), lowerRight = both(3, 3), above = both(2, 1);
    const std::uint32_t centre = 2 * n + 2;
    struct Case {
        const char* name;
        std::uint32_t code;
        std::vector<std::uint32_t> listed;
        float weight;
        std::optional<Vec3> expected; // none: as the edge filter left it
        int codeWidth = n;
    };
    for (const Case& c : std::vector<Case>{
             {"four rays on its own surface", 0x5555, {centre}, 1, m},
             {"all open background", 0xAAAAAAAA, {centre}, 1, ground},
             {"half the edge weight", 0xAAAAAAAA, {centre}, 0.5f, m + (ground - m) * 0.5f},
             {"own and upper left", 0x11115555, {centre}, 1, (m + upperLeft) * 0.5f},
             {"upper left and lower right", 0x99991111, {centre}, 1, (upperLeft + lowerRight) * 0.5f},
             {"one above, one open", 0x000000A2, {centre}, 1, (above + ground) * 0.5f},
             {"colour-boundary entry", 0xAAAAAAAA, {centre | 0x80000000u}, 1, ground},
             {"no field names a surface", 0x0000FFFF, {centre}, 1, std::nullopt},
             {"code 0", 0, {centre}, 1, std::nullopt},
             {"not listed", 0xAAAAAAAA, {}, 1, std::nullopt},
             {"listed past the last row", 0xAAAAAAAA, {n * n + 2}, 1, std::nullopt},
             {"codes of another size", 0xAAAAAAAA, {centre}, 1, std::nullopt, n + 1},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> codes(std::size_t(c.codeWidth) * n, 0);
        codes[centre] = c.code;
        const MovingFrame::EdgeCodes coverage{c.codeWidth, n, codes, c.listed};
        MovingFrame frame;
        const TracedImage filtered = *frame.compose(direct, indirect, nullptr, 0, true, c.weight, std::nullopt, ground);
        const TracedImage* out = frame.compose(direct, indirect, nullptr, 0, true, c.weight, coverage, ground);
        ASSERT_TRUE(out);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                if (x == 2 && y == 2 && c.expected) {
                    expectNear(out->at(x, y), *c.expected);
                } else {
                    EXPECT_EQ(out->at(x, y), filtered.at(x, y)) << x << ", " << y;
                }
            }
    }
}

// Direct, indirect and settled light of one pattern, and coverage codes
// drawn at every `every`-th pixel.
struct Lights {
    TracedImage direct, indirect, settled;
    std::vector<std::uint32_t> codes, listed;

    Lights(int width, int height, std::mt19937& random, const std::function<Vec3(int, int)>& value, std::uint32_t every)
        : direct(frameImage(width, height, value)), indirect(frameImage(width, height, value)),
          settled(frameImage(width, height, value)), codes(std::size_t(width) * std::size_t(height), 0) {
        for (std::uint32_t p = 0; p < codes.size(); p += every) {
            codes[p] = std::uint32_t(random());
            listed.push_back(p);
        }
    }
    MovingFrame::EdgeCodes coverage(int width, int height) const { return {width, height, codes, listed}; }
};

TEST(MovingFrame, CompositionIsTheSameOnOneThreadAndOnEight) {
    constexpr int w = 40, h = 30;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0, 1);
    const Lights lights(
        w, h, random,
        [&](int, int) {
            return Vec3{unit(random), unit(random), unit(random)};
        },
        3);
    const auto on = [&](int threads) {
        std::vector<float> picture;
        tbb::task_arena(threads).execute([&] {
            MovingFrame frame;
            picture = frame
                          .compose(lights.direct, lights.indirect, &lights.settled, 0.3f, true, 0.8f,
                                   lights.coverage(w, h), {0.2f, 0.2f, 0.2f})
                          ->rgba;
        });
        return picture;
    };
    EXPECT_EQ(on(1), on(8));
}

TEST(MovingFrame, StripsComposedAsTheirRowsComeGiveTheWholeComposition) {
    constexpr int w = 37, h = 61;
    std::mt19937 random(9);
    std::uniform_real_distribution<float> unit(0, 1);
    // Noise with flat patches and sharp steps, so every strip has pixels the
    // filter passes over and pixels it works on; along the upright step the
    // filter's taps reach furthest up and down.
    const auto light = [&](int x, int y) {
        if (x < 10) return x < 5 ? Vec3{0, 0, 0} : Vec3{1, 1, 1};
        if ((x / 7 + y / 5) % 3 == 0) return Vec3{0.25f, 0.5f, 0.75f};
        if (x > y) return Vec3{1, 1, 1};
        return Vec3{unit(random), unit(random), unit(random)};
    };
    const Lights lights(w, h, random, light, 5);
    const TracedImage &direct = lights.direct, &indirect = lights.indirect, &settled = lights.settled;
    const MovingFrame::EdgeCodes coverage = lights.coverage(w, h);
    for (const TracedImage* towards : {static_cast<const TracedImage*>(nullptr), &settled}) {
        MovingFrame whole;
        const std::vector<float> expected =
            whole.compose(direct, indirect, towards, 0.4f, true, 0.7f, coverage, {0.1f, 0.2f, 0.3f})->rgba;
        // Blocks of rows said out of order from several threads, then
        // every block but some, whose strips the finish composes. A row of
        // the lights is not a number until it is said, so a strip composed
        // before every row it reads is final shows it.
        std::vector<std::pair<int, int>> blocks;
        for (int y = 0, size = 1; y < h; y += size, size = size % 9 + 2) blocks.push_back({y, std::min(y + size, h)});
        std::shuffle(blocks.begin(), blocks.end(), random);
        for (const auto& [said, threads] :
             {std::pair{blocks.size(), 1}, {blocks.size(), 8}, {blocks.size() / 2, 8}, {std::size_t(0), 1}}) {
            SCOPED_TRACE(std::to_string(said) + " blocks said on " + std::to_string(threads) + " threads" +
                         (towards ? ", settling" : ""));
            TracedImage directSoFar = direct, indirectSoFar = indirect;
            std::fill(directSoFar.rgba.begin(), directSoFar.rgba.end(), std::nanf(""));
            std::fill(indirectSoFar.rgba.begin(), indirectSoFar.rgba.end(), std::nanf(""));
            const auto make = [&](std::pair<int, int> block) {
                const std::size_t from = std::size_t(block.first) * w * 4, to = std::size_t(block.second) * w * 4;
                std::copy(direct.rgba.begin() + from, direct.rgba.begin() + to, directSoFar.rgba.begin() + from);
                std::copy(indirect.rgba.begin() + from, indirect.rgba.begin() + to, indirectSoFar.rgba.begin() + from);
            };
            MovingFrame frame;
            TracedImage into;
            const auto rows = frame.begin(w, h, towards, 0.4f, true, 0.7f, {0.1f, 0.2f, 0.3f}, &into);
            ASSERT_TRUE(rows);
            tbb::task_arena(threads).execute([&] {
                tbb::parallel_for(std::size_t(0), said, [&](std::size_t k) {
                    make(blocks[k]);
                    rows->rowsFinal(directSoFar, indirectSoFar, blocks[k].first, blocks[k].second);
                });
            });
            for (std::size_t k = said; k < blocks.size(); ++k) make(blocks[k]);
            const TracedImage* composed = rows->finish(directSoFar, indirectSoFar, coverage);
            ASSERT_EQ(composed, &into);
            EXPECT_EQ(composed->rgba, expected);
        }
    }
}

} // namespace
} // namespace quib
