/*
 * Pins the drawing styles to hand-written tables and checks that they agree with the statement
 * language. The first table fixes the order, word, group, radii and flags of each style. Later
 * tests compare the style words with the grammar's list, then feed each shared synonym both to
 * Style::named and to a parsed statement. Two ways of reading a word are kept apart throughout:
 * fromRawValue takes only the exact word, while named also trims, lowercases and follows synonyms.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <unordered_set>

#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/StyleWords.hpp"
#include "QUIBGrammar/Vocabulary.hpp"
#include "QUIBStyle/Look/Style.hpp"

using namespace quib;

namespace {

// Shortens the tables below, where most rows have at least one empty column.
constexpr std::nullopt_t none = std::nullopt;

// One row of expected answers for a style. `none` in a radius column means the style must report
// no such radius at all, which is different from reporting zero.
struct StyleRow {
    Style style;
    const char* word;
    const char* group;
    bool renderable;
    std::optional<float> sphereScale;
    std::optional<float> bondRadius;
    bool spline, secondary, width, volume;
};

// Written out independently of the source table, in case order.
const StyleRow styleTable[] = {
    {Style::lines, "lines", "atomic", true, none, 0.02f, false, false, false, false},
    {Style::sticks, "sticks", "atomic", true, none, 0.18f, false, false, false, false},
    {Style::ballAndStick, "ball and stick", "atomic", true, 0.28f, 0.12f, false, false, false, false},
    {Style::spheres, "spheres", "atomic", true, 1.0f, none, false, false, false, false},
    {Style::dots, "dots", "atomic", true, 0.06f, none, false, false, false, false},
    {Style::cartoon, "cartoon", "polymer", true, none, none, true, true, false, false},
    {Style::ribbon, "ribbon", "polymer", true, none, none, true, false, false, false},
    {Style::tube, "tube", "polymer", true, none, none, true, false, false, false},
    {Style::worm, "worm", "polymer", true, none, none, true, false, true, false},
    {Style::trace, "trace", "polymer", true, none, none, true, false, false, false},
    {Style::surface, "surface", "surface", true, none, none, false, false, false, false},
    {Style::mesh, "mesh", "surface", true, none, none, false, false, false, false},
    {Style::volume, "volume", "volume", false, none, none, false, false, false, true},
    {Style::slice, "slice", "volume", false, none, none, false, false, false, true},
};

} // namespace

TEST(Style, EveryCaseCarriesItsWordGroupAndRadii) {
    // The loop indexes both tables with the same `k`, so a difference in length has to end the
    // test before it reads past the shorter one.
    ASSERT_EQ(Style::allCases().size(), std::size(styleTable));
    for (std::size_t k = 0; k < std::size(styleTable); ++k) {
        const StyleRow& row = styleTable[k];
        const Style style = Style::allCases()[k];
        SCOPED_TRACE(row.word);
        // Rows are paired by position, so a style inserted in the middle of the source shows up
        // here, as a wrong order, in each row after it.
        EXPECT_EQ(style, row.style) << "case order";
        EXPECT_EQ(style.rawValue(), row.word);
        EXPECT_EQ(Style::fromRawValue(row.word), row.style);
        EXPECT_EQ(style.group().rawValue(), row.group);
        EXPECT_EQ(style.isRenderable(), row.renderable);
        // Radii are compared exactly, without a tolerance, so a changed constant fails however
        // small the change.
        EXPECT_EQ(style.sphereRadiusScale(), row.sphereScale);
        EXPECT_EQ(style.bondRadius(), row.bondRadius);
        EXPECT_EQ(style.needsBackboneSpline(), row.spline);
        EXPECT_EQ(style.usesSecondaryStructure(), row.secondary);
        EXPECT_EQ(style.widthFollowsProperty(), row.width);
        EXPECT_EQ(style.needsVolume(), row.volume);
    }
}

// Group words get no trimming or lowercasing: "Atomic" and " surface" are refused, and so are the
// plural and the empty word.
TEST(Style, GroupWordsConvertExactly) {
    for (const char* word : {"atomic", "polymer", "surface", "volume"})
        EXPECT_EQ(StyleGroup::fromRawValue(word).value().rawValue(), word);
    for (const char* word : {"Atomic", "polymers", " surface", ""})
        EXPECT_EQ(StyleGroup::fromRawValue(word), std::nullopt) << word;
}

// The scene stores whatever word the statement language wrote after "as", and
// the scene builder reads it back exactly: the two word lists must agree, and
// every word the language canonicalises a synonym to must be a style word.
TEST(Style, StyleWordsAreTheStatementLanguagesWords) {
    std::set<std::string> ours;
    for (Style s : Style::allCases()) ours.emplace(s.rawValue());
    const auto& grammar = GrammarVocabulary::styles();
    // Comparing whole sets catches a difference in either direction, a style the grammar lacks or
    // a grammar word with no style.
    EXPECT_EQ(ours, std::set<std::string>(grammar.begin(), grammar.end()));
    for (const std::string& word : grammar) {
        const auto style = Style::fromRawValue(word);
        ASSERT_TRUE(style.has_value()) << word;
        EXPECT_EQ(style->rawValue(), word);
        // The forgiving reader must give the same style as the exact one when it is handed a
        // canonical word.
        EXPECT_EQ(Style::named(word), style) << word;
    }
    // Only the target of each synonym is checked here. A target that is no style word would be
    // stored in the scene and then fail to read back.
    for (const auto& [synonym, word] : Vocab::styleSynonyms())
        EXPECT_TRUE(Style::fromRawValue(word).has_value()) << synonym << " -> " << word;
}

// One synonym table serves both readers: a word means the same style inside a
// statement as through Style::named, except where the statement language reads
// the word as a selection.
TEST(Style, SynonymsReadTheSameInAStatementAndByName) {
    // Collects the synonyms that the statement language does not treat as styles, so that the
    // exceptions can be compared as a set after the loop.
    std::set<std::string> readAsSelections;
    for (const StyleSynonym& row : styleSynonymTable) {
        SCOPED_TRACE(std::string(row.word));
        EXPECT_EQ(Style::named(row.word), Style(row.style));
        // A null pointer means that the statement language has no such style synonym. The word
        // must then be one the grammar knows as an entity, and the rest of the loop body does not
        // apply to it.
        const std::string* inStatements = lookup(Vocab::styleSynonyms(), row.word);
        if (!inStatements) {
            readAsSelections.emplace(row.word);
            EXPECT_TRUE(GrammarVocabulary::entity(row.word).has_value());
            continue;
        }
        EXPECT_EQ(*inStatements, Style(row.style).rawValue());
        // Goes through the real parser as well as the table. For "licorice" the sentence is "show
        // the protein as licorice", and its style operand must already be the canonical "sticks",
        // because fromRawValue accepts no synonym.
        const Statement statement = Canon::parse("show the protein as " + std::string(row.word));
        const auto operand = statement.firstOperand(Modifier::Kind::asStyle);
        ASSERT_TRUE(operand.has_value());
        EXPECT_EQ(Style::fromRawValue(*operand), Style::named(row.word));
    }
    // Fixes the exceptions to exactly these two words. A new synonym that also names a selection
    // fails here until it is added on purpose.
    EXPECT_EQ(readAsSelections, (std::set<std::string>{"backbone", "map"}));

    // The words that set the two readers apart before they shared one table.
    for (const char* word : {"cpk", "vdw", "b_factor_putty"}) {
        // Each word must be present in both readers' tables, whatever style it leads to.
        EXPECT_NE(lookup(Vocab::styleSynonyms(), word), nullptr) << word;
        EXPECT_NE(Style::synonyms().find(word), Style::synonyms().end()) << word;
    }
}

TEST(Style, SynonymTable) {
    // A sample of the table and not the whole of it. Note that close words can differ: "wire"
    // gives lines while "wireframe" gives mesh.
    const std::pair<const char*, Style> expected[] = {
        {"putty", Style::worm},
        {"sausage", Style::worm},
        {"stick", Style::sticks},
        {"line", Style::lines},
        {"sphere", Style::spheres},
        {"cpk", Style::spheres},
        {"vdw", Style::spheres},
        {"balls", Style::spheres},
        {"ball-and-stick", Style::ballAndStick},
        {"ballandstick", Style::ballAndStick},
        {"nb_spheres", Style::spheres},
        {"nonbonded", Style::lines},
        {"dot", Style::dots},
        {"cartoons", Style::cartoon},
        {"ribbons", Style::ribbon},
        {"tubes", Style::tube},
        {"backbone", Style::trace},
        {"ca trace", Style::trace},
        {"surf", Style::surface},
        {"molecular surface", Style::surface},
        {"wire", Style::lines},
        {"wireframe", Style::mesh},
        {"isomesh", Style::mesh},
        {"isosurface", Style::surface},
        {"map", Style::volume},
        // Read the statement language's way, now that the two tables are one.
        {"b_factor_putty", Style::worm},
        {"licorice", Style::sticks},
        {"spacefill", Style::spheres},
        {"c alpha trace", Style::trace},
        {"b&s", Style::ballAndStick},
        {"secondary structure", Style::cartoon},
    };
    // The 31 rows above do not cover the whole table, so the count is what reveals an added or
    // dropped synonym that is not listed. It has to be changed together with the table.
    EXPECT_EQ(Style::synonyms().size(), 46u);
    for (const auto& [word, style] : expected) {
        auto found = Style::synonyms().find(word);
        // An ASSERT, because the next line dereferences the iterator.
        ASSERT_NE(found, Style::synonyms().end()) << word;
        EXPECT_EQ(found->second, style) << word;
    }
}

TEST(Style, NamedTrimsAndLowercasesButExactRawValueDoesNot) {
    // `named` is the answer of the forgiving reader and `exact` that of fromRawValue for the same
    // text.
    struct Case {
        const char* word;
        std::optional<Style> named;
        std::optional<Style> exact;
    };
    // Trimming works on the ends only, so "ca  trace" with two inner spaces matches nothing. Only
    // the untouched canonical word "ball and stick" has an exact answer; a synonym such as "map"
    // has none, even when it is written perfectly.
    const Case cases[] = {
        {" \tBall And Stick  ", Style::ballAndStick, none},
        {"Ball and stick", Style::ballAndStick, none},
        {"ball and stick ", Style::ballAndStick, none},
        {"ball and stick", Style::ballAndStick, Style::ballAndStick},
        {"CA TRACE", Style::trace, none},
        {"Ca Trace", Style::trace, none},
        {"ca  trace", none, none},
        {"molecular  surface", none, none},
        {"PUTTY", Style::worm, none},
        {"Sausage", Style::worm, none},
        {"wire", Style::lines, none},
        {"nonbonded", Style::lines, none},
        {"map", Style::volume, none},
        {"\u00a0Cartoon\u2003", Style::cartoon, none}, // no-break and em spaces are space separators
        {"cartoon\n", none, none},                     // line ends are not trimmed
        {"", none, none},
        {"Licorice", Style::sticks, none},
        {"spacefill", Style::spheres, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(Style::named(c.word), c.named);
        EXPECT_EQ(Style::fromRawValue(c.word), c.exact);
    }
}

TEST(Style, HashesAsItsWord) {
    // If two styles compared equal, the set would come out smaller than the list of cases.
    std::unordered_set<Style> seen(Style::allCases().begin(), Style::allCases().end());
    EXPECT_EQ(seen.size(), Style::allCases().size());
    // Ties the hash to the word itself, so hashing a style and hashing its text give the same
    // number.
    EXPECT_EQ(std::hash<Style>()(Style::mesh), std::hash<std::string_view>()("mesh"));
}
