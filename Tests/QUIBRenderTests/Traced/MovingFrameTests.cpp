/*
 * Checks how MovingFrame composes a picture from direct light, indirect light and an optional
 * settled picture. Small patterns with known answers cover the edge filter, the blend and the
 * coverage codes one at a time. PlainComposition then repeats the whole composition in scalar
 * steps, and the result must equal it bit for bit on random and patterned Lights. The last tests
 * fix that neither the thread count nor composing strips as their rows arrive changes the picture.
 * Random generators have fixed seeds, so a failure can be repeated.
 */
#include "QUIBRender/Traced/MovingFrame.hpp"

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "ReuseImages.hpp"

namespace quib {
namespace {

// Sets the fourth channel to 1, the value expectNear demands exactly of a composed pixel.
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
    // Neighbours are compared exactly, not within a tolerance: a pixel counts as untouched by an
    // edge only if the filter has nothing but its own colour around it.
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
    // The upright edge stays sharp because the filter runs along it, so its taps fall in the
    // pixel's own column. The faint stairs differ by 0.02, below the 0.03 of contrast the filter
    // asks for.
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
        // Copied out of the returned pointer, because the next compose on the same frame writes
        // its picture anew.
        const TracedImage full = *frame.compose(direct, indirect, nullptr, 0, true, 1, std::nullopt, {0, 0, 0});
        const TracedImage half = *frame.compose(direct, indirect, nullptr, 0, true, 0.5f, std::nullopt, {0, 0, 0});
        int between = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                SCOPED_TRACE(::testing::Message() << x << ", " << y);
                const Vec4 m = direct.at(x, y), f = full.at(x, y), h = half.at(x, y);
                // Pixels away from the stairs must come back bit for bit, so this compares
                // exactly.
                if (!c.softened || uniformAround(direct, x, y)) {
                    ASSERT_EQ(f, m);
                    continue;
                }
                ASSERT_GE(f.x, 0);
                ASSERT_LE(f.x, 1);
                // Counts pixels that became neither black nor white. At least n of them must
                // exist, or a filter that did nothing would satisfy the range checks above.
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
    // Blend is limited to 0 to 1: 2 acts as 1, and a value that is not a number acts as 0. Without
    // a settled picture the blend has no effect, whatever its value.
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
                // At pixel (2, 4) the red of both lights is 0.2 + 0.05 = 0.25; a quarter of the
                // way to the settled 0.9 gives 0.25 + 0.65 · 0.25 = 0.4125.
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
    // Starts at the wrong size on purpose, to show that compose resizes the destination.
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
    // Pixels are numbered row by row, so (2, 2) is 12. The same numbering serves as index into the
    // codes and as entry in the list.
    const std::uint32_t centre = 2 * n + 2;
    struct Case {
        const char* name;
        std::uint32_t code;
        std::vector<std::uint32_t> listed;
        float weight;
        std::optional<Vec3> expected; // none: as the edge filter left it
        int codeWidth = n;
    };
    // A code is eight fields of four bits. Fields 1 to 9 name the 3 × 3 neighbourhood row by row,
    // with 5 the pixel itself; 10 is the open background, and 0 and anything above 10 are ignored.
    // So 0x11115555 holds four times the pixel and four times its upper left, and their mean lies
    // halfway. In 0x000000A2 two fields count: 2, the pixel above, and 10, the background.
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
        // The same composition without codes is the yardstick: apart from the one listed pixel,
        // and there too when its code is ignored, the output must match it exactly.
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

// The composition in plain scalar steps, one pixel at a time: the lights'
// sum read bilinear and clamped to the edge, the lumas of a pixel's
// corners, the filter along the edge through it, a listed pixel's coverage
// mean, and the mix towards the settled picture. For finite lights that are
// not −0, where the composition's shortcuts change no bit.
struct PlainComposition {
    const TracedImage &direct, &indirect;

    // The form a + (b - a) * t is part of the contract, since results are compared bit for bit and
    // another arrangement of the same formula may round differently.
    static Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
    // Each channel is limited to 0 to 1 before weighting, so light brighter than white adds no
    // contrast: (2, 1.5, 1) has the luma of white.
    static float luma(Vec3 v) {
        return std::clamp(v.x, 0.0f, 1.0f) * 0.299f + std::clamp(v.y, 0.0f, 1.0f) * 0.587f +
               std::clamp(v.z, 0.0f, 1.0f) * 0.114f;
    }
    Vec3 texel(int x, int y) const {
        x = std::clamp(x, 0, direct.width - 1), y = std::clamp(y, 0, direct.height - 1);
        return direct.at(x, y).xyz() + indirect.at(x, y).xyz();
    }
    // Whole coordinates are pixel centres. Rounding must go down, not towards zero: x = -0.25 lies
    // between pixels -1 and 0 with fx = 0.75, and texel then clamps -1 to the border.
    Vec3 at(float x, float y) const {
        const float fx0 = std::floor(x), fy0 = std::floor(y);
        const int x0 = int(fx0), y0 = int(fy0);
        const float fx = x - fx0, fy = y - fy0;
        return lerp(lerp(texel(x0, y0), texel(x0 + 1, y0), fx), lerp(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), fx), fy);
    }
    // The luma of the upper-left corner of pixel (x, y).
    float corner(int x, int y) const {
        return luma(
            lerp(lerp(texel(x - 1, y - 1), texel(x, y - 1), 0.5f), lerp(texel(x - 1, y), texel(x, y), 0.5f), 0.5f));
    }
    Vec3 filtered(int x, int y) const {
        const Vec3 m = texel(x, y);
        // A pixel's right and lower corners are the upper-left corners of its neighbours, so one
        // function gives all four.
        const float nw = corner(x, y), ne = corner(x + 1, y), sw = corner(x, y + 1), se = corner(x + 1, y + 1);
        const float lo = std::min({nw, ne, sw, se, luma(m)}), hi = std::max({nw, ne, sw, se, luma(m)});
        // Too little contrast returns the traced colour untouched. The limit grows with
        // brightness: with hi = 1 it is 0.125, and below hi = 0.24 the fixed 0.03 takes over.
        if (hi - lo < std::max(0.03f, hi * 0.125f)) return m;
        // This direction runs along the edge, at right angles to the change of luma. At the stair
        // (5, 5) of the edge test the corners are nw 0.25, ne 0.75, sw 0 and se 0.25, so both
        // parts come to -0.75.
        float dx = -((nw + ne) - (sw + se)), dy = (nw + sw) - (ne + se);
        // Keeps the divisor above zero when the edge is exactly level or upright and one part is
        // 0. For the stair it is 1.25 · 0.03125 = 0.039, and -0.75 / 0.789 = -0.9505.
        const float reduce = std::max((nw + ne + sw + se) * 0.03125f, 0.0078125f);
        const float scale = 1.0f / (std::min(std::fabs(dx), std::fabs(dy)) + reduce);
        // Without this limit an upright edge would send the taps far off: corners 0.5, 1, 0.5, 1
        // give -1 / 0.09375 = -10.7, cut to -8. The outer taps at half the length then reach at
        // most 4 pixels.
        dx = std::clamp(dx * scale, -8.0f, 8.0f), dy = std::clamp(dy * scale, -8.0f, 8.0f);
        // These come to about -1/6 and +1/6, so the near pair lies symmetrically about the pixel.
        const float a = 1.0f / 3.0f - 0.5f, b = 2.0f / 3.0f - 0.5f, fx = float(x), fy = float(y);
        const Vec3 near = (at(fx + dx * a, fy + dy * a) + at(fx + dx * b, fy + dy * b)) * 0.5f;
        const Vec3 far =
            near * 0.5f + (at(fx - dx * 0.5f, fy - dy * 0.5f) + at(fx + dx * 0.5f, fy + dy * 0.5f)) * 0.25f;
        // The wide average is kept only while its luma stays within what the pixel and its corners
        // span. Outside that, the long taps have met something else and the near pair is used.
        return luma(far) < lo || luma(far) > hi ? near : far;
    }
    std::optional<Vec3> coveredMean(int x, int y, std::uint32_t code, Vec3 ground) const {
        Vec3 sum{0, 0, 0};
        int count = 0;
        // A surface named in several fields is added once for each, so its share of the mean is
        // the share of rays that met it.
        for (int k = 0; k < 8; ++k) {
            const std::uint32_t field = (code >> (4 * k)) & 0xFu;
            if (field == 0 || field > 10) continue;
            const int n = int(field) - 1;
            sum = sum + (field == 10 ? ground : texel(x + n % 3 - 1, y + n / 3 - 1));
            ++count;
        }
        // With no usable field there is nothing to average; the caller then keeps the
        // edge-filtered colour, and the division by zero below is avoided.
        if (count == 0) return std::nullopt;
        return sum / float(count);
    }
    std::vector<float> picture(const TracedImage* settled, float mixing, float weight,
                               const MovingFrame::EdgeCodes& coverage, Vec3 ground) const {
        const int w = direct.width, h = direct.height;
        // The filter reads the traced lights and writes here, so no pixel sees a neighbour already
        // filtered.
        std::vector<Vec3> moving(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) moving[std::size_t(y) * w + x] = lerp(texel(x, y), filtered(x, y), weight);
        // Coverage comes after the filter and replaces its result, starting again from the traced
        // colour. The top bit of an entry is a flag and is masked off before use. Entries must lie
        // inside the picture and the codes must have its size, because nothing checks that here.
        for (const std::uint32_t entry : coverage.listed) {
            const std::uint32_t pixel = entry & 0x7FFFFFFFu;
            const int x = int(pixel % std::uint32_t(w)), y = int(pixel / std::uint32_t(w));
            if (const auto mean = coveredMean(x, y, coverage.codes[pixel], ground))
                moving[pixel] = lerp(texel(x, y), *mean, weight);
        }
        std::vector<float> rgba;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Without a settled picture the indirect image merely fills the argument. Callers
                // must then pass a mixing of 0, which leaves the moving colour as it is.
                const Vec3 v =
                    lerp(moving[std::size_t(y) * w + x], (settled ? *settled : indirect).at(x, y).xyz(), mixing);
                rgba.insert(rgba.end(), {v.x, v.y, v.z, 1.0f});
            }
        return rgba;
    }
};

// Direct, indirect and settled light of one pattern, and coverage codes
// drawn at every `every`-th pixel.
struct Lights {
    TracedImage direct, indirect, settled;
    std::vector<std::uint32_t> codes, listed;

    // The images are filled in the order of their declaration, each calling value afresh. With
    // noise they therefore differ, while a fixed pattern gives three equal images. Changing the
    // member order would change what the seed produces.
    Lights(int width, int height, std::mt19937& random, const std::function<Vec3(int, int)>& value, std::uint32_t every)
        : direct(frameImage(width, height, value)), indirect(frameImage(width, height, value)),
          settled(frameImage(width, height, value)), codes(std::size_t(width) * std::size_t(height), 0) {
        for (std::uint32_t p = 0; p < codes.size(); p += every) {
            // Random bits give fields from 0 to 15, so the ignored values turn up beside the valid
            // ones.
            codes[p] = std::uint32_t(random());
            listed.push_back(p);
        }
    }
    MovingFrame::EdgeCodes coverage(int width, int height) const { return {width, height, codes, listed}; }
};

// The composition works a pixel's three colours side by side and the
// filter's taps of four pixels at once; each value is the plain steps' own.
TEST(MovingFrame, EachPixelIsWhatThePlainScalarStepsGive) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.001f, 1);
    struct Case {
        const char* name;
        int width, height;
        std::function<Vec3(int, int)> light;
    };
    const auto noise = [&](int, int) { return Vec3{unit(random), unit(random), unit(random)}; };
    // Flat patches beside steps and noise, so rows have pixels the filter
    // passes over and edges in runs of every length.
    const auto patches = [&](int x, int y) {
        if ((x / 4 + y / 3) % 3 == 0) return Vec3{0.25f, 0.5f, 0.75f};
        if (x > 2 * y) return Vec3{1, 1, 1};
        if ((x + y) % 5 == 0) return Vec3{unit(random), unit(random), unit(random)};
        return Vec3{0.02f, 0.02f, 0.02f};
    };
    // Sizes such as 1 by 1, 9 by 1 and 23 by 17 leave rows that do not divide into groups of four,
    // and put borders within reach of the filter.
    for (const Case& c : std::vector<Case>{
             {"one pixel", 1, 1, noise},
             {"two columns", 2, 7, patches},
             {"one row", 9, 1, noise},
             {"noise", 23, 17, noise},
             {"patches", 37, 30, patches},
             // A row unlike those above and below it, at the top of every other strip.
             {"a bright row every eighth", 11, 29,
              [](int, int y) {
                  return y % 8 == 0 ? Vec3{0.9f, 0.8f, 0.7f} : Vec3{0.1f, 0.1f, 0.1f};
              }},
             {"bright points on black", 31, 13,
              [](int x, int y) {
                  return (x * 7 + y * 3) % 11 == 0 ? Vec3{2, 1.5f, 1} : Vec3{0.001f, 0.001f, 0.001f};
              }},
         }) {
        SCOPED_TRACE(c.name);
        const Lights lights(c.width, c.height, random, c.light, 3);
        // The list is tried in ascending and in shuffled order, since the order of entries must
        // not affect the picture.
        std::vector<std::uint32_t> shuffled = lights.listed;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        TracedHalfImage half(c.width, c.height);
        for (std::size_t p = 0; p < std::size_t(c.width) * c.height; ++p) half.store(p, &lights.direct.rgba[p * 4]);
        // Storing as half floats rounds the light. The plain steps get those rounded values
        // widened again, so both sides start from equal input and can still be compared exactly.
        TracedImage widened(c.width, c.height);
        for (std::size_t k = 0; k < half.values.size(); ++k) widened.rgba[k] = floatOfHalf(half.values[k]);
        const MovingFrame::EdgeCodes inOrder = lights.coverage(c.width, c.height),
                                     outOfOrder{c.width, c.height, lights.codes, shuffled};
        const Vec3 ground{0.2f, 0.4f, 0.6f};
        MovingFrame frame;
        // One round mixes towards the settled picture with a partial edge weight; the other has no
        // settled picture and the full weight.
        for (const auto& [settled, blend, weight] : {std::tuple{&lights.settled, 0.3f, 0.8f}, {nullptr, 0.0f, 1.0f}}) {
            SCOPED_TRACE(settled ? "settling" : "moving");
            const PlainComposition plain{lights.direct, lights.indirect}, plainHalf{widened, lights.indirect};
            EXPECT_EQ(
                frame.compose(lights.direct, lights.indirect, settled, blend, true, weight, inOrder, ground)->rgba,
                plain.picture(settled, settled ? blend : 0, weight, inOrder, ground));
            EXPECT_EQ(frame.compose(half, lights.indirect, settled, blend, true, weight, outOfOrder, ground)->rgba,
                      plainHalf.picture(settled, settled ? blend : 0, weight, outOfOrder, ground));
        }
    }
}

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
    // The picture is copied out inside the arena, because the frame that owns it ends with the
    // lambda.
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
        // Block heights run 1, 3, 5, 7, 9, 2, 4, 6, 8, 10, 3 and so on, the last cut at h. The 61
        // rows make 12 blocks, whose borders fall unevenly across the strips.
        for (int y = 0, size = 1; y < h; y += size, size = size % 9 + 2) blocks.push_back({y, std::min(y + size, h)});
        std::shuffle(blocks.begin(), blocks.end(), random);
        // The rounds announce 12, 12, 6 and 0 blocks. In the last, nothing is composed before
        // finish, which must then do the whole picture.
        for (const auto& [said, threads] :
             {std::pair{blocks.size(), 1}, {blocks.size(), 8}, {blocks.size() / 2, 8}, {std::size_t(0), 1}}) {
            SCOPED_TRACE(std::to_string(said) + " blocks said on " + std::to_string(threads) + " threads" +
                         (towards ? ", settling" : ""));
            TracedImage directSoFar = direct, indirectSoFar = indirect;
            std::fill(directSoFar.rgba.begin(), directSoFar.rgba.end(), std::nanf(""));
            std::fill(indirectSoFar.rgba.begin(), indirectSoFar.rgba.end(), std::nanf(""));
            // Blocks do not overlap, so several threads can copy theirs at once without writing
            // the same element.
            const auto make = [&](std::pair<int, int> block) {
                const std::size_t from = std::size_t(block.first) * w * 4, to = std::size_t(block.second) * w * 4;
                std::copy(direct.rgba.begin() + from, direct.rgba.begin() + to, directSoFar.rgba.begin() + from);
                std::copy(indirect.rgba.begin() + from, indirect.rgba.begin() + to, indirectSoFar.rgba.begin() + from);
            };
            MovingFrame frame;
            TracedImage into;
            // Begin takes no coverage codes; they arrive with finish. Strips composed earlier
            // cannot have used them, yet the result must equal a compose that had them from the
            // start.
            const auto rows = frame.begin(w, h, towards, 0.4f, true, 0.7f, {0.1f, 0.2f, 0.3f}, &into);
            ASSERT_TRUE(rows);
            tbb::task_arena(threads).execute([&] {
                tbb::parallel_for(std::size_t(0), said, [&](std::size_t k) {
                    // The rows must be in place before they are announced, since rowsFinal may
                    // compose from them at once.
                    make(blocks[k]);
                    rows->rowsFinal(directSoFar, indirectSoFar, blocks[k].first, blocks[k].second);
                });
            });
            // Blocks never announced still have to be filled before finish, which reads them for
            // the strips left over.
            for (std::size_t k = said; k < blocks.size(); ++k) make(blocks[k]);
            const TracedImage* composed = rows->finish(directSoFar, indirectSoFar, coverage);
            ASSERT_EQ(composed, &into);
            EXPECT_EQ(composed->rgba, expected);
        }
    }
}

} // namespace
} // namespace quib
