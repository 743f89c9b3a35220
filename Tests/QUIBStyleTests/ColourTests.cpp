/*
 * Checks the colour code against a second, double-precision OKLab pipeline held in Reference, then
 * pins the tables, names and messages built on top of it. Reference::resolve works out the chroma,
 * channels and mapped flag expected for a request, and expectMatchesReference compares them with a
 * Colour, for hand-picked requests as well as the whole palette. Values that must pass through
 * untouched are compared exactly, while results of floating-point arithmetic get a tolerance. The
 * palette tests walk parallel tables by index, so they assert the sizes before looping.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <unordered_set>

#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Colour/ColourError.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"

using namespace quib;

namespace {

// OKLab written again in double, straight from the published matrices, to
// check the single-precision code against.
struct Reference {
    // Holds linear RGB, cone responses or Lab coordinates alike, so that one matrix product serves
    // both directions.
    struct Triple {
        double x, y, z;
    };
    static Triple mul(const double m[3][3], Triple v) {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    // The rows of toLMS sum to 1, and those of toLab to about 1, 0 and 0. A linear grey (x, x, x)
    // therefore gives three equal cone responses, and ends as L = cbrt(x) with a and b practically
    // zero.
    static constexpr double toLMS[3][3] = {{0.4122214708, 0.5363325363, 0.0514459929},
                                           {0.2119034982, 0.6806995451, 0.1073969566},
                                           {0.0883024619, 0.2817188376, 0.6299787005}};
    static constexpr double toLab[3][3] = {{0.2104542553, 0.7936177850, -0.0040720468},
                                           {1.9779984951, -2.4285922050, 0.4505937099},
                                           {0.0259040371, 0.7827717662, -0.8086757660}};
    static constexpr double fromLab[3][3] = {
        {1, 0.3963377774, 0.2158037573}, {1, -0.1055613458, -0.0638541728}, {1, -0.0894841775, -1.2914855480}};
    static constexpr double fromLMS[3][3] = {{4.0767416621, -3.3077115913, 0.2309699292},
                                             {-1.2684380046, 2.6097574011, -0.3413193965},
                                             {-0.0041960863, -0.7034186147, 1.7076147010}};

    // The cube root sits between the two matrices, so neither the matrices nor the steps can be
    // merged or reordered.
    static Triple oklab(Triple linear) {
        Triple lms = mul(toLMS, linear);
        return mul(toLab, {std::cbrt(lms.x), std::cbrt(lms.y), std::cbrt(lms.z)});
    }
    // Undoes oklab in reverse order. Cubing keeps the sign, so coordinates outside the gamut come
    // back as channels below 0 or above 1, which is what shown looks for.
    static Triple linear(Triple lab) {
        Triple lms = mul(fromLab, lab);
        return mul(fromLMS, {std::pow(lms.x, 3), std::pow(lms.y, 3), std::pow(lms.z, 3)});
    }
    // Negative input takes the straight piece, so pow does not see a negative base, which would
    // give NaN and slip through the later clamp.
    static double encode(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; }
    // The slack of 1e-4 at both ends keeps colours on the boundary, such as white, from being
    // rejected through rounding: 1.00005 passes, 1.0002 does not.
    static bool shown(Triple v) {
        for (double x : {v.x, v.y, v.z})
            if (x < -1e-4 || x > 1 + 1e-4) return false;
        return true;
    }
    static Triple lab(double L, double C, double H) {
        const double h = H * std::numbers::pi / 180;
        return {L, C * std::cos(h), C * std::sin(h)};
    }
    // The delivered chroma and encoded channels of a request.
    struct Resolved {
        double chroma;
        Triple rgb;
        bool mapped;
    };
    // Lightness and hue are held fixed and chroma alone gives way. A request that can be shown
    // skips the search and keeps its chroma exactly.
    static Resolved resolve(double L, double C, double H) {
        double chroma = C;
        const bool mapped = !shown(linear(lab(L, C, H)));
        if (mapped) {
            double lo = 0, hi = C;
            // The conditional picks which bound to overwrite with the midpoint: lo if that chroma
            // can be shown, hi if not. So lo is either 0 or a chroma that passed. For C = 0.3, 24
            // halvings leave an interval of about 2e-8, far below the 1e-5 allowed when chromas
            // are compared. At L = 1.2 not even chroma 0 passes, so lo stays 0.
            for (int k = 0; k < 24; ++k) (shown(linear(lab(L, (lo + hi) / 2, H))) ? lo : hi) = (lo + hi) / 2;
            chroma = lo;
        }
        const Triple v = linear(lab(L, chroma, H));
        // Clamping is still needed after the search, because shown lets channels through that lie
        // up to 1e-4 outside the range, and a lightness above 1 leaves them well above it.
        const auto channel = [](double x) { return std::clamp(encode(x), 0.0, 1.0); };
        return {chroma, {channel(v.x), channel(v.y), channel(v.z)}, mapped};
    }
};

// The mapped flag has to agree exactly, so requests should not sit right on the gamut boundary,
// where the two precisions could decide differently. Channels get a wider tolerance than chroma
// because encoding multiplies a linear error near black by 12.92.
void expectMatchesReference(const Colour& colour, double L, double C, double H, const std::string& what) {
    const Reference::Resolved expected = Reference::resolve(L, C, H);
    EXPECT_EQ(colour.gamutMapped, expected.mapped) << what;
    EXPECT_NEAR(colour.C, expected.chroma, 1e-5) << what;
    EXPECT_NEAR(colour.r, expected.rgb.x, 1e-4) << what;
    EXPECT_NEAR(colour.g, expected.rgb.y, 1e-4) << what;
    EXPECT_NEAR(colour.b, expected.rgb.z, 1e-4) << what;
}

} // namespace

TEST(OKLab, BothHalvesOfTheTransformMatchTheReferenceOverAnSRGBGrid) {
    // 17 points give steps of 1/16, which a float holds exactly, and 4913 colours including black,
    // white and the primaries.
    constexpr int n = 17;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                // Both sides start from the same decoded floats, so a difference in the transfer
                // curve cannot show up as an error of the matrices.
                const float r = OKLab::decode(float(i) / (n - 1)), g = OKLab::decode(float(j) / (n - 1)),
                            b = OKLab::decode(float(k) / (n - 1));
                const Reference::Triple expected = Reference::oklab({r, g, b});
                const OKLab::Lab lab = OKLab::oklab(r, g, b);
                // ASSERT ends the test at the first bad grid point instead of reporting thousands
                // of them.
                ASSERT_NEAR(lab.L, expected.x, 1e-6) << i << " " << j << " " << k;
                ASSERT_NEAR(lab.a, expected.y, 1e-6) << i << " " << j << " " << k;
                ASSERT_NEAR(lab.b, expected.z, 1e-6) << i << " " << j << " " << k;

                // The same single-precision coordinates go into both. Coming back,
                // channels near 1 are sums of terms near 4 that cancel, so single
                // precision holds them to a few of its steps: 2e-6, not 1e-6.
                const float L = float(expected.x), a = float(expected.y), bb = float(expected.z);
                const Reference::Triple back = Reference::linear({L, a, bb});
                const OKLab::RGB linear = OKLab::linearRGB(L, a, bb);
                ASSERT_NEAR(linear.r, back.x, 2e-6) << i << " " << j << " " << k;
                ASSERT_NEAR(linear.g, back.y, 2e-6) << i << " " << j << " " << k;
                ASSERT_NEAR(linear.b, back.z, 2e-6) << i << " " << j << " " << k;
            }
}

TEST(OKLab, TransferCurvesAreTheStandardPiecewiseOnes) {
    struct Case {
        float encoded, linear;
    };
    // Either side of each knee, and the ends.
    for (const Case& c : {Case{0, 0}, Case{0.04045f, 0.04045f / 12.92f}, Case{0.5f, 0.21404114f}, Case{1, 1}}) {
        // The knee pairs 0.04045 with 0.04045 / 12.92, about 0.0031308, so the straight and curved
        // pieces have to meet there. Both directions are checked from the same pair.
        EXPECT_NEAR(OKLab::decode(c.encoded), c.linear, 1e-7) << c.encoded;
        EXPECT_NEAR(OKLab::encode(c.linear), c.encoded, 1e-6) << c.encoded;
    }
    // 0.003 lies below the linear knee of about 0.0031308, so the result must come from the
    // straight piece: 12.92 * 0.003 = 0.03876.
    EXPECT_FLOAT_EQ(OKLab::encode(0.003f), 12.92f * 0.003f);
}

TEST(OKLab, ResolveKeepsTheRequestAndMapsOnlyWhatSRGBCannotShow) {
    struct Case {
        float L, C, H;
        bool mapped;
    };
    const Case cases[] = {
        {0.68f, 0.17f, 27, false}, // base red is inside
        {0.9f, 0.3f, 258, true},   // far outside
        {1.2f, 0, 0, true},        // brighter than white: no chroma helps
        {0.5f, 0.05f, 400, false}, // angle kept as asked
        {0.5f, 0.05f, -30, false}, {0.0f, 0, 0, false}, {0.3f, 0.4f, 140, true},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.L) + " " + std::to_string(c.C) + " " + std::to_string(c.H);
        const Colour colour = OKLab::resolve(c.L, c.C, c.H);
        EXPECT_EQ(colour.gamutMapped, c.mapped) << what;
        // Exact equality: lightness and angle are stored as requested even when the colour is
        // mapped, so 400 must not turn into 40, nor -30 into 330.
        EXPECT_EQ(colour.L, c.L) << what;
        EXPECT_EQ(colour.H, c.H) << what;
        if (c.mapped) {
            // Less or equal, not less: the request with L = 1.2 and chroma 0 counts as mapped
            // although its chroma has nowhere to go.
            EXPECT_LE(colour.C, c.C) << what;
        } else {
            // A colour inside the gamut must keep the very float requested, not a value a search
            // came close to.
            EXPECT_EQ(colour.C, c.C) << what;
        }
        const float h = c.H * std::numbers::pi_v<float> / 180;
        // Above L = 1 no chroma brings the colour inside, so the delivered one cannot pass this
        // check either.
        if (c.L <= 1) {
            EXPECT_TRUE(OKLab::inGamut(OKLab::linearRGB(colour.L, colour.C * std::cos(h), colour.C * std::sin(h))))
                << what;
        }
        for (float channel : {colour.r, colour.g, colour.b}) {
            EXPECT_GE(channel, 0) << what;
            EXPECT_LE(channel, 1) << what;
        }
        expectMatchesReference(colour, c.L, c.C, c.H, what);
    }
    // Linear light here is 1.2 cubed, 1.728 in all three channels, so they clamp to exactly 1 and
    // the result is plain white.
    const Colour tooBright = OKLab::resolve(1.2f, 0, 0);
    EXPECT_EQ(tooBright.C, 0);
    EXPECT_EQ(tooBright.r, 1);
    EXPECT_EQ(tooBright.g, 1);
    EXPECT_EQ(tooBright.b, 1);
}

TEST(OKLab, MappedChromaSitsOnTheGamutEdge) {
    // One bisection step beyond the delivered chroma is outside.
    for (const auto& [name, colour] : Palette::all()) {
        // An unmapped colour lies somewhere inside the gamut, so a slightly larger chroma may well
        // be shown too and would prove nothing.
        if (!colour.gamutMapped) continue;
        const float h = colour.H * std::numbers::pi_v<float> / 180;
        // The added chroma is about 1.9e-7. The largest chroma a step asks for is 0.17, and 20
        // halvings of that leave 0.17 / 2^20, about 1.6e-7, so this lands beyond the last
        // interval. It is still many float steps at these chromas and is not lost in the addition.
        const float beyond = colour.C + 0.2f / (1 << 20);
        EXPECT_FALSE(OKLab::inGamut(OKLab::linearRGB(colour.L, beyond * std::cos(h), beyond * std::sin(h)))) << name;
    }
}

TEST(OKLab, ColoursReadFromSRGBMeasureTheirCoordinatesAndResolveBack) {
    // Whole bytes, as hex colours are read.
    constexpr int n = 9;
    // Steps run 0, 32, ... 224, and the ninth would be 256, so min pulls it back to 255 and the
    // channel ends at exactly 1.
    const auto channel = [](int step) { return float(std::min(step * 32, 255)) / 255; };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                const float r = channel(i), g = channel(j), b = channel(k);
                const Colour colour = OKLab::fromSRGB(r, g, b);
                const std::string what = colour.hex();
                EXPECT_EQ(colour.r, r);
                EXPECT_FALSE(colour.gamutMapped) << what;
                // An angle measured from channels is brought into 0 up to but not including 360,
                // unlike an angle passed to resolve, which stays as given.
                EXPECT_GE(colour.H, 0) << what;
                EXPECT_LT(colour.H, 360) << what;
                EXPECT_NEAR(colour.L, colour.measuredLightness(), 1e-6) << what;
                // The way back is compared as hex because the trip through Lab and its inverse
                // disturbs the low bits of the floats. What must survive is the byte in each
                // channel.
                const Colour again = OKLab::resolve(colour.L, colour.C, colour.H);
                EXPECT_EQ(again.hex(), colour.hex()) << what;
            }
    const Colour blue = OKLab::fromSRGB(0, 0, 1);
    EXPECT_NEAR(blue.H, 264.052, 1e-3);
    EXPECT_NEAR(blue.C, 0.313214, 1e-5);
}

TEST(Colour, HexRoundsHalfUpAndClampsEachChannel) {
    struct Case {
        float r, g, b;
        const char* hex;
    };
    // NaN fails every ordered comparison, so a clamp written with plain comparisons can let it
    // through. The expected result is 00.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0.5 * 255 = 127.5 rounds up to 128, hex 80. Near the ends, 0.999 gives 254.7 and so FF,
    // 0.0019 gives 0.48 and so 00, 0.0039 gives 0.99 and so 01. The last row checks that a small
    // byte keeps its leading zero, 0F.
    const Case cases[] = {
        {1, 0.5f, 0, "#FF8000"},
        {0, 0, 0, "#000000"},
        {1.5f, -0.2f, nan, "#FF0000"},
        {0.999f, 0.0019f, 0.0039f, "#FF0001"},
        {0.0588235f, 0.6666667f, 0.8f, "#0FAACC"},
    };
    // The extra parentheses are required: the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    for (const Case& c : cases) EXPECT_EQ((Colour{c.r, c.g, c.b, 0, 0, 0, false}.hex()), c.hex) << c.hex;
}

TEST(Colour, EqualityAndHashCoverEveryField) {
    const Colour base{0.1f, 0.2f, 0.3f, 0.4f, 0.05f, 30, false};
    // One copy per field, each altered in a single place below. A new field in Colour needs
    // another entry here and a higher count in the set.
    Colour changed[7] = {base, base, base, base, base, base, base};
    changed[0].r = 0.11f;
    changed[1].g = 0.21f;
    changed[2].b = 0.31f;
    changed[3].L = 0.41f;
    changed[4].C = 0.06f;
    // 390 points the same way as 30, yet the two must differ, since equality compares the stored
    // angle and not the direction.
    changed[5].H = 390;
    changed[6].gamutMapped = true;
    std::unordered_set<Colour> seen{base};
    for (const Colour& other : changed) {
        EXPECT_NE(other, base);
        seen.insert(other);
    }
    // The base plus seven variants: a field ignored by equality could merge two entries and lower
    // the count.
    EXPECT_EQ(seen.size(), 8u);

    Colour negativeZero = base, positiveZero = base;
    // The two zeros compare equal but differ in their sign bit, so hashing the raw bits would
    // break the rule that equal values have equal hashes.
    negativeZero.C = -0.0f;
    positiveZero.C = 0.0f;
    EXPECT_EQ(negativeZero, positiveZero);
    EXPECT_EQ(std::hash<Colour>()(negativeZero), std::hash<Colour>()(positiveZero));
}

TEST(Palette, HuesAndStepsAreTheNamedTables) {
    struct Hue {
        const char* word;
        float angle;
    };
    const Hue hues[] = {{"red", 27},     {"orange", 55},  {"yellow", 97},   {"lime", 125},
                        {"green", 148},  {"teal", 178},   {"cyan", 213},    {"blue", 258},
                        {"indigo", 282}, {"violet", 305}, {"magenta", 332}, {"pink", 355}};
    ASSERT_EQ(Palette::hueAngles.size(), std::size(hues));
    for (std::size_t k = 0; k < std::size(hues); ++k) {
        EXPECT_EQ(Palette::hueAngles[k].word, hues[k].word);
        EXPECT_EQ(Palette::hueAngles[k].angle, hues[k].angle);
        EXPECT_EQ(Palette::hues[k], hues[k].word);
        EXPECT_EQ(Palette::angle(hues[k].word), hues[k].angle);
    }
    // Lookup is exact in case and spacing, and grey is not a hue: it has no angle.
    for (const char* notAHue : {"Red", "grey", "", "red ", "purple"}) EXPECT_EQ(Palette::angle(notAHue), std::nullopt);

    struct Step {
        const char* raw;
        float lightness, chroma;
        // Empty for base, whose colours go by the bare hue word.
        std::optional<std::string_view> word;
    };
    const Step steps[] = {{"pale", 0.93f, 0.045f, "pale"},
                          {"light", 0.82f, 0.095f, "light"},
                          {"base", 0.68f, 0.17f, std::nullopt},
                          {"deep", 0.55f, 0.15f, "deep"},
                          {"dark", 0.40f, 0.11f, "dark"}};
    ASSERT_EQ(Palette::Step::allCases().size(), std::size(steps));
    for (std::size_t k = 0; k < std::size(steps); ++k) {
        const Palette::Step step = Palette::Step::allCases()[k];
        EXPECT_EQ(step.rawValue(), steps[k].raw);
        EXPECT_EQ(Palette::Step::fromRawValue(steps[k].raw), step);
        EXPECT_EQ(step.lightness(), steps[k].lightness);
        EXPECT_EQ(step.chroma(), steps[k].chroma);
        EXPECT_EQ(step.word(), steps[k].word);
    }
    for (const char* notAStep : {"Pale", "bright", ""}) EXPECT_EQ(Palette::Step::fromRawValue(notAStep), std::nullopt);
}

TEST(Palette, NamedColoursAreStepMajorAndDeliverWhatSRGBCanShow) {
    const auto& all = Palette::all();
    ASSERT_EQ(all.size(), 60u);
    for (std::size_t k = 0; k < all.size(); ++k) {
        // Steps are the outer order and hues the inner one: index 35 gives step 35 / 12 = 2, base,
        // and hue 35 % 12 = 11, pink.
        const Palette::Step step = Palette::Step::allCases()[k / 12];
        const Palette::HueAngle hue = Palette::hueAngles[k % 12];
        const auto& [name, colour] = all[k];
        EXPECT_EQ(name, (step.word() ? std::string(*step.word()) + " " : "") + std::string(hue.word));
        EXPECT_EQ(colour.L, step.lightness()) << name;
        EXPECT_EQ(colour.H, hue.angle) << name;
        // The flag and a reduced chroma must go together, so an unmapped colour has to carry
        // exactly the chroma of its step.
        EXPECT_EQ(colour.gamutMapped, colour.C < step.chroma()) << name;
        EXPECT_LE(colour.C, step.chroma()) << name;
        EXPECT_EQ(Palette::colour(hue.word, step), colour) << name;
        EXPECT_NEAR(colour.measuredLightness(), colour.L, 5e-3) << name;
        expectMatchesReference(colour, step.lightness(), step.chroma(), hue.angle, name);
    }
    struct Named {
        std::size_t index;
        const char* name;
    };
    // The indices sit at the edges of the step blocks, where a swapped order or a shifted table
    // shows first.
    for (const Named& n : {Named{0, "pale red"}, Named{12, "light red"}, Named{24, "red"}, Named{35, "pink"},
                           Named{36, "deep red"}, Named{59, "dark pink"}})
        EXPECT_EQ(all[n.index].first, n.name);

    // The stored chroma is the delivered one, not the request of the step.
    const Colour lightBlue = *Palette::colour("blue", Palette::Step::light);
    EXPECT_TRUE(lightBlue.gamutMapped);
    EXPECT_LT(lightBlue.C, 0.095f);
    const Colour red = *Palette::colour("red", Palette::Step::base);
    EXPECT_FALSE(red.gamutMapped);
    EXPECT_EQ(red.C, 0.17f);
    const Colour pink = *Palette::colour("pink", Palette::Step::base);
    EXPECT_EQ(pink.H, 355);
    EXPECT_EQ(pink.L, 0.68f);
    EXPECT_EQ(Palette::colour("Blue", Palette::Step::base), std::nullopt);
}

TEST(Palette, GreysRunFromBlackToWhiteAndClamp) {
    const Colour& white = Palette::white();
    const Colour& black = Palette::black();
    EXPECT_EQ(white.hex(), "#FFFFFF");
    EXPECT_EQ(black.hex(), "#000000");
    EXPECT_FALSE(white.gamutMapped);
    struct Case {
        float percent;
        // A reference to the palette's own colour, so the channels are compared with what white
        // and black really return.
        const Colour& same;
    };
    for (const Case& c : {Case{150, white}, Case{100, white}, Case{-5, black}, Case{0, black}}) {
        const Colour grey = Palette::grey(c.percent);
        EXPECT_EQ(grey.r, c.same.r) << c.percent;
        EXPECT_EQ(grey.g, c.same.g) << c.percent;
        EXPECT_EQ(grey.b, c.same.b) << c.percent;
        EXPECT_EQ(grey.L, c.same.L) << c.percent;
    }
    // The percentage is OKLab lightness, not a channel value: L = 0.5 is 0.125 in linear light,
    // which encodes to about 0.389 and not 0.5.
    const Colour half = Palette::grey(50);
    EXPECT_EQ(half.L, 0.5f);
    EXPECT_EQ(half.C, 0);
    // Rounding in the matrix rows can leave the three channels of a grey a few float steps apart,
    // hence no exact comparison.
    EXPECT_NEAR(half.r, half.g, 1e-6);
    EXPECT_NEAR(half.g, half.b, 1e-6);
    EXPECT_NEAR(half.measuredLightness(), 0.5f, 1e-5);
}

TEST(ColourError, DescriptionsQuoteTheOffendingText) {
    const ColourError unknown = ColourError::unknownColour("cerise");
    EXPECT_EQ(unknown.kind, ColourError::Kind::unknownColour);
    // The full sentence is pinned, including the lists of hues and steps, so a change to the
    // wording or to those words has to be made here too.
    EXPECT_EQ(unknown.description(),
              "'cerise' is not a colour QUIB knows. Colours are a hue (red, orange, yellow, lime, green, teal, cyan, "
              "blue, indigo, violet, magenta, pink), optionally with a step (pale, light, deep, dark), or grey N%, "
              "white, black, or a #RRGGBB hex.");
    // STREQ compares the characters; EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(unknown.what(), unknown.description().c_str());
    const ColourError hex = ColourError::badHex("#12345");
    EXPECT_EQ(hex.kind, ColourError::Kind::badHex);
    EXPECT_EQ(hex.description(), "'#12345' is not a #RRGGBB hex colour");
    // The same text with a different kind must not be equal.
    EXPECT_NE(ColourError::badHex("cerise"), ColourError::unknownColour("cerise"));
    EXPECT_EQ(ColourError::badHex("#1"), ColourError::badHex("#1"));
}
