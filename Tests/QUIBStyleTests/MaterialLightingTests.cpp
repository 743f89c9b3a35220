/*
 * Pins the material, lighting and base style tables value by value, along with the words that name
 * them. Each table is walked by position next to allCases, so the order of the cases is part of
 * what is checked. Two further tests tie the words to GrammarVocabulary, because a word the
 * language accepts has to be readable by fromRawValue.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "QUIBGrammar/Vocabulary.hpp"
#include "QUIBStyle/Look/BaseStyle.hpp"
#include "QUIBStyle/Look/Lighting.hpp"
#include "QUIBStyle/Look/Material.hpp"

using namespace quib;

TEST(Material, EveryCaseCarriesItsNumbers) {
    struct Row {
        Material material;
        const char* word;
        float roughness, specular, transmission, occlusion;
        bool cel, occlusionOnly;
    };
    // The floats are compared exactly, so the literals need their f suffix: 0.85 as a double is
    // not equal to 0.85f. Clay is the only row with occlusion alone, and toon the only one with
    // cel shading.
    const Row rows[] = {
        {Material::matte, "matte", 0.85f, 0.05f, 0.0f, 0.7f, false, false},
        {Material::glossy, "glossy", 0.25f, 0.6f, 0.0f, 0.4f, false, false},
        {Material::metallic, "metallic", 0.2f, 0.9f, 0.0f, 0.4f, false, false},
        {Material::glass, "glass", 0.05f, 0.7f, 0.75f, 0.2f, false, false},
        {Material::waxy, "waxy", 0.55f, 0.25f, 0.0f, 0.7f, false, false},
        {Material::clay, "clay", 1.0f, 0.0f, 0.0f, 1.0f, false, true},
        {Material::toon, "toon", 1.0f, 0.0f, 0.0f, 0.5f, true, false},
        {Material::frosted, "frosted", 0.7f, 0.15f, 0.45f, 0.8f, false, false},
    };
    // Has to stop the test on a mismatch, since the loop uses the same index for both lists.
    ASSERT_EQ(Material::allCases().size(), std::size(rows));
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        const Row& r = rows[k];
        const Material m = Material::allCases()[k];
        SCOPED_TRACE(r.word);
        EXPECT_EQ(m, r.material) << "case order";
        EXPECT_EQ(m.rawValue(), r.word);
        EXPECT_EQ(Material::fromRawValue(r.word), r.material);
        EXPECT_EQ(m.roughness(), r.roughness);
        EXPECT_EQ(m.specular(), r.specular);
        EXPECT_EQ(m.transmission(), r.transmission);
        EXPECT_EQ(m.ambientOcclusionWeight(), r.occlusion);
        EXPECT_EQ(m.celShaded(), r.cel);
        // Checked against the same column as celShaded: toon is the one material for which either
        // is true.
        EXPECT_EQ(m.isStylised(), r.cel);
        EXPECT_EQ(m.ambientOcclusionOnly(), r.occlusionOnly);
    }
    EXPECT_EQ(Material::defaultCase(), Material::matte);
    // Matching is case-sensitive, so callers must pass the word in lower case.
    EXPECT_EQ(Material::fromRawValue("Glossy"), std::nullopt);
}

// The scene splits a material off a statement with the exact raw value, so
// the words must be the statement language's, in its order.
TEST(Material, WordsAreTheStatementLanguagesWords) {
    std::vector<std::string> ours;
    for (Material m : Material::allCases()) ours.emplace_back(m.rawValue());
    // Comparing whole vectors catches a missing word and a changed order alike.
    EXPECT_EQ(ours, GrammarVocabulary::materials());
}

TEST(Lighting, EveryPresetCarriesItsIntensities) {
    struct Row {
        Lighting lighting;
        const char* word;
        Lighting::Intensities intensities;
        float ambient;
        bool directional;
    };
    // Flat has no rim light but still counts as directional through its key and fill. Only ambient
    // only, with all three intensities at zero, has no directional light.
    const Row rows[] = {
        {Lighting::threePoint, "three point", {1.0f, 0.45f, 0.3f}, 0.25f, true},
        {Lighting::flat, "flat", {0.6f, 0.6f, 0.0f}, 0.5f, true},
        {Lighting::rim, "rim", {0.5f, 0.2f, 1.0f}, 0.2f, true},
        {Lighting::dramatic, "dramatic", {1.2f, 0.08f, 0.5f}, 0.05f, true},
        {Lighting::ambientOnly, "ambient only", {0.0f, 0.0f, 0.0f}, 1.0f, false},
    };
    ASSERT_EQ(Lighting::allCases().size(), std::size(rows));
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        const Row& r = rows[k];
        const Lighting l = Lighting::allCases()[k];
        SCOPED_TRACE(r.word);
        EXPECT_EQ(l, r.lighting) << "case order";
        EXPECT_EQ(l.rawValue(), r.word);
        EXPECT_EQ(Lighting::fromRawValue(r.word), r.lighting);
        EXPECT_EQ(l.intensities().key, r.intensities.key);
        EXPECT_EQ(l.intensities().fill, r.intensities.fill);
        EXPECT_EQ(l.intensities().rim, r.intensities.rim);
        EXPECT_EQ(l.ambient(), r.ambient);
        EXPECT_EQ(l.hasDirectionalLight(), r.directional);
    }
    EXPECT_EQ(Lighting::defaultCase(), Lighting::threePoint);
    // The raw value is the spoken phrase with its space; the identifier's spelling is not
    // accepted.
    EXPECT_EQ(Lighting::fromRawValue("threePoint"), std::nullopt);
    EXPECT_EQ(Lighting::fromRawValue("three point"), Lighting::threePoint);
}

// Every "… lighting" word the statement language accepts names a preset the
// renderers can read back.
TEST(Lighting, LanguagesLightingWordsNamePresets) {
    // The leading space belongs to the suffix, so that cutting it leaves no trailing blank: "three
    // point lighting" has 20 characters, less 9 leaves the 11 of "three point".
    const std::string suffix = " lighting";
    int found = 0;
    for (const std::string& word : GrammarVocabulary::decorations()) {
        if (!word.ends_with(suffix)) continue;
        ++found;
        EXPECT_TRUE(Lighting::fromRawValue(word.substr(0, word.size() - suffix.size())).has_value()) << word;
    }
    // Without this the test would pass even if no word ended in the suffix and the loop checked
    // nothing.
    EXPECT_GT(found, 0);
}

TEST(BaseStyle, EveryCaseCarriesItsPhraseAndSizes) {
    struct Row {
        BaseStyle style;
        const char* word;
        const char* describing;
        bool fills;
        float rung, half;
    };
    // Rings are filled for filled and blocks only. Ladder keeps a rung radius but has no
    // thickness, and hidden has zero for both. The phrase for hidden has no "as", unlike the other
    // three, so text built around it can't assume one.
    const Row rows[] = {
        {BaseStyle::filled, "filled", "as filled rings", true, 0.1875f, 0.0625f},
        {BaseStyle::blocks, "blocks", "as blocks", true, 0.25f, 0.25f},
        {BaseStyle::ladder, "ladder", "as rungs", false, 0.25f, 0.0f},
        {BaseStyle::hidden, "hidden", "hidden", false, 0.0f, 0.0f},
    };
    ASSERT_EQ(BaseStyle::allCases().size(), std::size(rows));
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        const Row& r = rows[k];
        // Safe to index only because the sizes were asserted equal above.
        const BaseStyle b = BaseStyle::allCases()[k];
        SCOPED_TRACE(r.word);
        EXPECT_EQ(b, r.style) << "case order";
        EXPECT_EQ(b.rawValue(), r.word);
        EXPECT_EQ(BaseStyle::fromRawValue(r.word), r.style);
        EXPECT_EQ(b.describing(), r.describing);
        EXPECT_EQ(b.fillsRings(), r.fills);
        EXPECT_EQ(b.rungRadius(), r.rung);
        EXPECT_EQ(b.halfThickness(), r.half);
    }
}
