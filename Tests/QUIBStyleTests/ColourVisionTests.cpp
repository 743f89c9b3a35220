/*
 * Checks the simulation of the three kinds of dichromacy against a double-precision version that
 * uses one explicit equation per missing cone. Both take encoded channels and return encoded
 * channels, so the palette's colours can be fed to them directly and compared. The remaining tests
 * pin the words and labels, the matrix layout handed to the shader, and properties the simulation
 * must have: greys stay put, confusable hues move closer and channels stay within 0 to 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "QUIBStyle/Colour/ColourVision.hpp"
#include "QUIBStyle/Colour/Palette.hpp"

using namespace quib;

namespace {

// The simulation again in double, with each dichromat's projection written
// out as the equation for the cone it loses.
ColourVision::RGB referenceSimulation(ColourVision vision, double r, double g, double b) {
    const auto decode = [](double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); };
    const auto encode = [](double x) {
        // The clamp comes before the curve: a projected colour can have negative channels, and pow
        // of a negative base would give NaN.
        x = std::clamp(x, 0.0, 1.0);
        return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
    };
    // The matrices work on linear light, so decoding has to happen before the cone responses are
    // formed.
    r = decode(r), g = decode(g), b = decode(b);
    double L = 0.31399021 * r + 0.63951296 * g + 0.04649755 * b;
    double M = 0.15537241 * r + 0.75789446 * g + 0.08670142 * b;
    double S = 0.01775239 * r + 0.10944209 * g + 0.87256920 * b;
    // The lost response is rebuilt from the two that remain, and those two go on unchanged. The
    // weights keep white fixed: its responses are about L 1.0000, M 0.99997 and S 0.99976, and the
    // tritanopia line gives -0.86745 * 1.0000 + 1.86727 * 0.99997 = 0.99976 again.
    switch (vision) {
    case ColourVision::protanopia: L = 1.05118299 * M - 0.05116099 * S; break;
    case ColourVision::deuteranopia: M = 0.95130920 * L + 0.04866992 * S; break;
    case ColourVision::tritanopia: S = -0.86744738 * L + 1.86727095 * M; break;
    }
    return {float(encode(5.47221184 * L - 4.64196014 * M + 0.16963708 * S)),
            float(encode(-1.12524188 * L + 2.29317093 * M - 0.16789520 * S)),
            float(encode(0.02980165 * L - 0.19318072 * M + 1.16364789 * S))};
}

} // namespace

TEST(ColourVision, CasesCarryTheirWordsAndMenuLabels) {
    struct Case {
        const char* raw;
        const char* label;
    };
    const Case cases[] = {{"protanopia", "protanopia (red-blind)"},
                          {"deuteranopia", "deuteranopia (green-blind)"},
                          {"tritanopia", "tritanopia (blue-blind)"}};
    ASSERT_EQ(ColourVision::allCases().size(), std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const ColourVision vision = ColourVision::allCases()[k];
        EXPECT_EQ(vision.rawValue(), cases[k].raw);
        EXPECT_EQ(vision.displayLabel(), cases[k].label);
        EXPECT_EQ(ColourVision::fromRawValue(cases[k].raw), vision);
    }
    for (const char* other : {"Protanopia", "protan", ""}) EXPECT_EQ(ColourVision::fromRawValue(other), std::nullopt);
}

TEST(ColourVision, TheConeMatricesAreInversesAndTheShaderGetsPaddedColumns) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            // Widening to double before multiplying keeps rounding in the sum from adding to the
            // error of the stored floats.
            for (int k = 0; k < 3; ++k) sum += double(ColourVision::lmsToRGB[i][k]) * ColourVision::rgbToLMS[k][j];
            EXPECT_NEAR(sum, i == j ? 1 : 0, 1e-6) << i << " " << j;
        }
    const std::array<float, 12> columns = ColourVision(ColourVision::protanopia).projectionColumns();
    // Three columns of four floats, the fourth being padding, so row r of column c sits at 4 * c +
    // r. The first column is zero because the L response is discarded, and the weight of S in the
    // new L is at 4 * 2 + 0 = 8.
    const float expected[12] = {0, 0, 0, 0, 1.05118299f, 1, 0, 0, -0.05116099f, 0, 1, 0};
    EXPECT_EQ(sizeof(columns), 48u);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(columns[k], expected[k]) << k;
}

TEST(ColourVision, SimulatedPaletteMatchesTheReferenceAndStaysInRange) {
    for (ColourVision vision : ColourVision::allCases())
        for (const auto& [name, colour] : Palette::all()) {
            const std::string what = std::string(vision.rawValue()) + " " + name;
            const ColourVision::RGB seen = vision.simulate(colour.r, colour.g, colour.b);
            const ColourVision::RGB expected = referenceSimulation(vision, colour.r, colour.g, colour.b);
            EXPECT_NEAR(seen.r, expected.r, 1e-5) << what;
            EXPECT_NEAR(seen.g, expected.g, 1e-5) << what;
            EXPECT_NEAR(seen.b, expected.b, 1e-5) << what;
            for (float channel : {seen.r, seen.g, seen.b}) {
                EXPECT_GE(channel, 0) << what;
                EXPECT_LE(channel, 1) << what;
            }
        }
}

TEST(ColourVision, NeutralColoursAreSeenAsThey) {
    for (ColourVision vision : ColourVision::allCases())
        for (float grey : {0.0f, 0.18f, 0.5f, 0.73f, 1.0f}) {
            const ColourVision::RGB seen = vision.simulate(grey, grey, grey);
            EXPECT_NEAR(seen.r, grey, 1e-4) << vision.rawValue() << " " << grey;
            EXPECT_NEAR(seen.g, grey, 1e-4) << vision.rawValue() << " " << grey;
            EXPECT_NEAR(seen.b, grey, 1e-4) << vision.rawValue() << " " << grey;
        }
}

TEST(ColourVision, ConfusedPairsLoseTheirSeparation) {
    struct Case {
        ColourVision vision;
        const char* first;
        const char* second;
    };
    const Case cases[] = {{ColourVision::protanopia, "red", "green"},
                          {ColourVision::deuteranopia, "red", "green"},
                          {ColourVision::tritanopia, "blue", "green"}};
    for (const Case& c : cases) {
        const Colour first = *Palette::colour(c.first, Palette::Step::base);
        const Colour second = *Palette::colour(c.second, Palette::Step::base);
        // The distance is taken over encoded channels, the same values that are passed to
        // separation, so the simulated distance is held against the unsimulated one.
        const float dr = first.r - second.r, dg = first.g - second.g, db = first.b - second.b;
        const float plain = std::sqrt(dr * dr + dg * dg + db * db);
        EXPECT_LT(c.vision.separation({first.r, first.g, first.b}, {second.r, second.g, second.b}), plain)
            << c.vision.rawValue() << " " << c.first << " " << c.second;
    }
    // Saturated primaries are pushed outside 0...1 and come back clamped.
    const ColourVision::RGB red = ColourVision(ColourVision::tritanopia).simulate(1, 0, 0);
    for (float channel : {red.r, red.g, red.b}) {
        EXPECT_GE(channel, 0);
        EXPECT_LE(channel, 1);
    }
}
