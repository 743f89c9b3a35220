/*
 * Checks the fixed numbers that materials, lighting presets and figure defaults turn into before
 * drawing: shader terms, unit light directions, intensities and the ground colour. Most tests walk
 * a table of rows, and a scoped trace names the row that failed. The material and lighting tables
 * must match the size of allCases(), so adding a case to either enum means adding a row here.
 * Directions are written unnormalised and scaled by a small helper before they are compared, while
 * the lighting formula is tested through intensity() with chosen normals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <iterator>

#include "QUIBStyle/Colour/ColourParser.hpp"
#include "QUIBStyle/Look/FigureAppearance.hpp"
#include "QUIBStyle/Look/LightRig.hpp"
#include "QUIBStyle/Look/MaterialApproximation.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "QUIBStyle/Look/TierAAppearance.hpp"

using namespace quib;

TEST(TierAAppearance, EveryMaterialGivesItsShaderTerms) {
    struct Row {
        Material material;
        float exponent, strength, ssao;
        bool posterise;
        float transparency;
    };
    const Row rows[] = {
        {Material::matte, 2.88f, 0.05f, 0.7f, false, 0},
        {Material::glossy, 72, 0.6f, 0.4f, false, 0},
        {Material::metallic, 81.92f, 0.9f, 0.4f, false, 0},
        {Material::glass, 115.52f, 0.7f, 0.2f, false, 0.675f},
        {Material::waxy, 25.92f, 0.25f, 0.7f, false, 0},
        {Material::clay, 2, 0, 1.0f, false, 0},
        {Material::toon, 2, 0, 0.5f, true, 0},
        {Material::frosted, 11.52f, 0.15f, 0.8f, false, 0.405f},
    };
    // Stops the test if a material has been added or removed without its row. The count alone
    // would not notice one material listed twice in place of another.
    ASSERT_EQ(Material::allCases().size(), std::size(rows));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.material.rawValue());
        const TierAAppearance t(r.material);
        // The exponent and the transparency are compared within a few float steps, because they
        // may come out of arithmetic; strength, occlusion weight and the posterise flag must match
        // exactly.
        EXPECT_FLOAT_EQ(t.specularExponent(), r.exponent);
        EXPECT_GE(t.specularExponent(), 2.0f);
        EXPECT_EQ(t.specularStrength(), r.strength);
        EXPECT_EQ(t.ssaoWeight(), r.ssao);
        EXPECT_EQ(t.posterise(), r.posterise);
        EXPECT_FLOAT_EQ(t.transparency(), r.transparency);
    }
    // The floor is exact, not a near miss from the squared roughness.
    EXPECT_EQ(TierAAppearance(Material::clay).specularExponent(), 2.0f);
    EXPECT_EQ(TierAAppearance(Material::toon).specularExponent(), 2.0f);
    EXPECT_EQ(TierAAppearance(Material::glass), TierAAppearance(Material::glass));
    // Clay and toon share exponent 2, strength 0 and transparency 0, so equality has to look at
    // the occlusion weight (1.0 against 0.5) or the posterise flag to tell them apart.
    EXPECT_FALSE(TierAAppearance(Material::clay) == TierAAppearance(Material::toon));
}

TEST(MaterialApproximation, OnlyTheSeeThroughMaterialsStrayAndNoneTooFar) {
    for (Material m : Material::allCases()) {
        SCOPED_TRACE(m.rawValue());
        const float expected = m == Material::glass ? 0.075f : m == Material::frosted ? 0.045f : 0.0f;
        EXPECT_NEAR(MaterialApproximation::discontinuity(m), expected, 1e-6f);
    }
    // The loop lets a value be off by 1e-6; an opaque material has to give exactly zero, which is
    // asserted here for matte.
    EXPECT_EQ(MaterialApproximation::discontinuity(Material::matte), 0.0f);
    // The largest departure is glass at 0.075, well under the 0.25 tolerance, which is why the
    // check over the whole set below holds.
    EXPECT_EQ(MaterialApproximation::continuityTolerance, 0.25f);
    EXPECT_TRUE(MaterialApproximation::allMaterialsAreContinuous());
}

namespace {

// Divides by the length, so the argument must not be the zero vector; each direction in the rig
// table has a component that is not zero.
Vec3 normalised(Vec3 v) { return v / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void expectVecNear(Vec3 actual, Vec3 expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

} // namespace

TEST(LightRig, EveryPresetGivesItsUnitLightsAndIntensities) {
    struct Row {
        Lighting lighting;
        Vec3 key;
        float keyIntensity;
        Vec3 fill;
        float fillIntensity;
        Vec3 rim;
        float rimIntensity, ambient;
    };
    // A light that a preset leaves dark still needs a direction: flat gives its fill and rim
    // intensity 0 but points them along {0, 0, 1}, because the unit-length check runs on all three
    // lights of every rig.
    const Row rows[] = {
        {Lighting::threePoint,
         {-0.45f, 0.55f, 1.0f},
         0.75f,
         {0.6f, -0.2f, 0.8f},
         0.25f,
         {0.1f, 0.3f, -1.0f},
         0.35f,
         0.2f},
        {Lighting::flat, {0, 0, 1}, 0.35f, {0, 0, 1}, 0, {0, 0, 1}, 0, 0.65f},
        {Lighting::rim, {-0.45f, 0.55f, 1.0f}, 0.35f, {0.6f, -0.2f, 0.8f}, 0.15f, {0, 0.2f, -1.0f}, 0.9f, 0.15f},
        {Lighting::dramatic, {-0.8f, 0.5f, 0.5f}, 1.0f, {0.8f, -0.3f, 0.5f}, 0.05f, {0.2f, 0.4f, -1.0f}, 0.3f, 0.08f},
        {Lighting::ambientOnly, {0, 0, 1}, 0, {0, 0, 1}, 0, {0, 0, 1}, 0, 1.0f},
    };
    ASSERT_EQ(Lighting::allCases().size(), std::size(rows));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.lighting.rawValue());
        const LightRig rig(r.lighting);
        for (Vec3 d : {rig.key(), rig.fill(), rig.rim()}) EXPECT_NEAR(norm(d), 1.0f, 1e-6f);
        expectVecNear(rig.key(), normalised(r.key), 1e-6f);
        expectVecNear(rig.fill(), normalised(r.fill), 1e-6f);
        expectVecNear(rig.rim(), normalised(r.rim), 1e-6f);
        EXPECT_EQ(rig.keyIntensity(), r.keyIntensity);
        EXPECT_EQ(rig.fillIntensity(), r.fillIntensity);
        EXPECT_EQ(rig.rimIntensity(), r.rimIntensity);
        EXPECT_EQ(rig.ambient(), r.ambient);
    }
    // The worked figures for the three-point rig.
    const LightRig threePoint(Lighting::threePoint);
    // The key's length is sqrt(0.2025 + 0.3025 + 1) = 1.2268, so -0.45 becomes -0.3668 and 1.0
    // becomes 0.8151. The rim's length is sqrt(1.1) = 1.0488, which takes -1.0 to -0.9535.
    expectVecNear(threePoint.key(), {-0.3668f, 0.4483f, 0.8151f}, 1e-4f);
    expectVecNear(threePoint.rim(), {0.0953f, 0.2860f, -0.9535f}, 1e-4f);
    // The drawn rig is not the preset's nominal numbers.
    EXPECT_NE(threePoint.keyIntensity(), Lighting(Lighting::threePoint).intensities().key);
}

TEST(LightRig, IntensitySumsTheLitTermsAndClampsAtOne) {
    const LightRig threePoint(Lighting::threePoint);
    const Vec3 key = threePoint.key();
    struct Row {
        Lighting lighting;
        Vec3 normal;
        float expected;
    };
    // Intensity is the ambient plus, for each light, its intensity times the dot product of its
    // direction and the normal, with negative products counted as zero. With the three-point key
    // as normal the fill adds 0.25 * 0.336 = 0.084, so the sum 1.034 is cut to 1. For dramatic
    // seen from behind, the rim gives 0.3 * 0.913 = 0.274 on top of 0.08.
    const Row rows[] = {
        {Lighting::flat, {0, 0, 1}, 1.0f},
        {Lighting::flat, {0, 0, -1}, 0.65f},
        // A zero normal catches no directional light, only the ambient.
        {Lighting::dramatic, {0, 0, 0}, 0.08f},
        // 0.2 + 0.75 + the fill's share exceeds 1; the rim points away.
        {Lighting::threePoint, key, 1.0f},
        // Half-length normals are not renormalised: the flat key gives half.
        {Lighting::flat, {0, 0, 0.5f}, 0.65f + 0.35f * 0.5f},
        // Only the rim lights a normal facing away from the viewer.
        {Lighting::dramatic, {0, 0, -1}, 0.08f + 0.3f * (1.0f / std::sqrt(1.2f))},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.lighting.rawValue());
        EXPECT_NEAR(LightRig(r.lighting).intensity(r.normal), r.expected, 1e-6f);
    }
    const LightRig ambientOnly(Lighting::ambientOnly);
    // The normals include a zero vector and one of length 13. Ambient is already 1 and the three
    // lights have intensity 0, so direction and length must make no difference at all.
    for (Vec3 n : {Vec3{0, 0, 1}, Vec3{0, 0, -1}, Vec3{1, 0, 0}, Vec3{0, 0, 0}, Vec3{3, -4, 12}})
        EXPECT_EQ(ambientOnly.intensity(n), 1.0f);
    // A long normal along the key still never passes 1.
    EXPECT_EQ(threePoint.intensity(10.0f * key), 1.0f);
}

TEST(FigureAppearance, DefaultsAndTheChromeGrey) {
    const FigureAppearance plain;
    EXPECT_EQ(plain.background, "white");
    EXPECT_EQ(plain.material, Material::matte);
    EXPECT_EQ(plain.lighting, Lighting::threePoint);
    EXPECT_EQ(FigureAppearance::appChrome, "dark grey");

    struct Row {
        const char* background;
        bool wysiwyg;
    };
    // The comparison with the chrome grey is exact: another capital or a trailing space makes it a
    // different word, and the figure then counts as WYSIWYG.
    const Row rows[] = {{"white", true},     {"dark grey", false}, {"Dark grey", true},
                        {"Dark Grey", true}, {"dark grey ", true}, {"black", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.background);
        FigureAppearance a;
        a.background = r.background;
        EXPECT_EQ(a.isWYSIWYG(), r.wysiwyg);
        // The exported word is the background as it was set, including for the chrome grey, where
        // isWYSIWYG() is false.
        EXPECT_EQ(a.exportedBackground(), r.background);
    }

    FigureAppearance other;
    EXPECT_EQ(other, plain);
    other.lighting = Lighting::rim;
    EXPECT_FALSE(other == plain);
    // Resetting to plain first undoes the lighting change, so the next inequality can come from
    // the material alone.
    other = plain;
    other.material = Material::glass;
    EXPECT_FALSE(other == plain);
}

// The ground is the background word as a colour; a word that is no colour
// falls back to white rather than failing the frame.
TEST(FigureAppearance, GroundColourParsesTheBackgroundOrFallsBackToWhite) {
    // Unlike the chrome grey test, colour parsing ignores case and surrounding white space, so "
    // Black\t" is black. "#12345" has five digits and is no colour, so it becomes white like an
    // unknown or empty word.
    const struct {
        const char* background;
        const char* hex;
    } rows[] = {
        {"white", "#FFFFFF"}, {"black", "#000000"}, {"#3b528b", "#3B528B"}, {"  Black\t", "#000000"},
        {"sky", "#FFFFFF"},   {"", "#FFFFFF"},      {"#12345", "#FFFFFF"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.background);
        FigureAppearance a;
        a.background = r.background;
        EXPECT_EQ(a.groundColour().hex(), r.hex);
    }
    FigureAppearance named;
    named.background = "light blue";
    // A two-word name is held against the parser's own answer, so this line keeps passing if the
    // shade behind the name is changed.
    EXPECT_EQ(named.groundColour(), ColourParser::parse("light blue"));
    EXPECT_EQ(FigureAppearance{}.groundColour(), Palette::white());
}
