/*
 * Checks the pair of contours drawn on a difference map, from their construction to the script
 * lines that describe them. A level and a carve radius make one DifferenceContours, and
 * DifferenceMapStyling gates it by map kind, writes its levels as text and turns it into
 * statements. The last test feeds those statements back through Canon, so the wording of
 * scriptLines and the rules of the grammar have to change together. No state is shared: each test
 * builds its contours from literals.
 */
#include "QUIBStyle/Look/DifferenceContours.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QUIBData/Model/VolumeMap.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace quib {
namespace {

TEST(DifferenceContours, SidesAreSymmetricWhateverTheSignOfTheLevel) {
    // Levels of -3 and 3 must build equal objects, with the positive side at 3 and the negative
    // side at -3. The sign passed in therefore never decides which side is green.
    const DifferenceContours fromNegative(-3, 2), fromPositive(3, 2);
    EXPECT_EQ(fromNegative, fromPositive);
    EXPECT_EQ(fromPositive.positive(), SignedContour(3, "green", "unmodelled density \u2014 something is there"));
    EXPECT_EQ(fromPositive.negative(),
              SignedContour(-3, "red", "density where the model has atoms \u2014 something is not"));
    EXPECT_EQ(fromPositive.carveRadius(), 2);
    EXPECT_NE(DifferenceContours(3, 2), DifferenceContours(3, 4));
    EXPECT_NE(DifferenceContours(3, 2), DifferenceContours(2.5, 2));
    // Symmetry is asked of the stored levels, so zero and values that printing would round, such
    // as 2.46, are included.
    for (float level : {-3.0f, -0.04f, 0.0f, 2.46f, DifferenceContours::defaultLevel})
        EXPECT_TRUE(DifferenceContours(level, 2).isSymmetric()) << level;
}

TEST(DifferenceContours, OnlyADifferenceMapGetsThem) {
    // Walking allCases means that a newly added map kind is checked as well, and has to yield
    // nullopt.
    for (MapKind kind : MapKind::allCases()) {
        SCOPED_TRACE(std::string(kind.rawValue()));
        // The kind's own default sigma goes in, so the comparison below also ties the default of
        // MapKind::difference to DifferenceContours::defaultLevel, up to its sign.
        const auto made = DifferenceMapStyling::contours(kind == MapKind::difference, kind.defaultSigma(), 2);
        if (kind == MapKind::difference)
            EXPECT_EQ(made, DifferenceContours(DifferenceContours::defaultLevel, 2));
        else
            EXPECT_EQ(made, std::nullopt);
    }
}

TEST(DifferenceContours, LevelsAreWrittenToOneDecimalWithTheirSign) {
    struct Case {
        float level;
        const char* positive;
        const char* negative;
    };
    // The sign follows the rounded value: 0.04 rounds to 0, so both sides print "+0" and a minus
    // zero never appears. A trailing ".0" is dropped, so 2.96 becomes 3.0 and prints "+3". The
    // minus is U+2212, not the ASCII hyphen.
    const Case cases[] = {
        {3, "+3", "\u22123"},
        {-3, "+3", "\u22123"},
        {2.5f, "+2.5", "\u22122.5"},
        {2.46f, "+2.5", "\u22122.5"},
        {-2.45f, "+2.5", "\u22122.5"},
        {0.04f, "+0", "+0"},
        {0, "+0", "+0"},
        {2.96f, "+3", "\u22123"},
        {10.04f, "+10", "\u221210"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const DifferenceContours contours(c.level, 2);
        EXPECT_EQ(DifferenceMapStyling::levelText(contours.positive().sigmaLevel()), c.positive);
        EXPECT_EQ(DifferenceMapStyling::levelText(contours.negative().sigmaLevel()), c.negative);
    }
}

TEST(DifferenceContours, DescriptionAndStatementsShareTheLevelAndRadiusTexts) {
    struct Case {
        float level, radius;
        const char* map;
        const char* region;
        const char* description;
        std::vector<std::string> lines;
    };
    // Each row lists its lines in the fixed order positive, negative, carve. Level 2.46 has to
    // read 2.5 in the description and in the lines alike, while radius 1.6 already has one decimal
    // and stays.
    const Case cases[] = {
        {3,
         2,
         "the map",
         "the ligand",
         "+3\u03C3 green, \u22123\u03C3 red, carved 2 \u00C5 around the ligand",
         {"show the map at +3 sigma in green", "show the map at \u22123 sigma in red",
          "show the map with 2 \u00C5 carve around the ligand"}},
        {2.46f,
         1.6f,
         "the map",
         "the ligand",
         "+2.5\u03C3 green, \u22122.5\u03C3 red, carved 2 \u00C5 around the ligand",
         {"show the map at +2.5 sigma in green", "show the map at \u22122.5 sigma in red",
          "show the map with 2 \u00C5 carve around the ligand"}},
        // Phrases are inserted as they stand, never read as format directives.
        {3,
         4,
         "the %s map",
         "the 100% pocket",
         "+3\u03C3 green, \u22123\u03C3 red, carved 4 \u00C5 around the 100% pocket",
         {"show the %s map at +3 sigma in green", "show the %s map at \u22123 sigma in red",
          "show the %s map with 4 \u00C5 carve around the 100% pocket"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const DifferenceContours contours(c.level, c.radius);
        EXPECT_EQ(contours.describe(c.region), c.description);
        EXPECT_EQ(DifferenceMapStyling::scriptLines(contours, c.map, c.region), c.lines);
    }
}

TEST(DifferenceContours, EveryStatementParsesAndIsAlreadyCanonical) {
    using Kind = Modifier::Kind;
    // One entry for each line of scriptLines, in the same order. The kinds are compared as
    // vectors, so an extra modifier or a swapped pair fails, and the whole carve phrase has to
    // parse as a single withDecoration.
    const std::vector<std::vector<Kind>> clauses = {
        {Kind::atSigma, Kind::inColour}, {Kind::atSigma, Kind::inColour}, {Kind::withDecoration}};
    for (float level : {3.0f, -2.46f, 0.04f, 1.5f})
        for (float radius : {2.0f, 1.6f, 5.0f}) {
            const auto lines =
                DifferenceMapStyling::scriptLines(DifferenceContours(level, radius), "the map", "the ligand");
            // Fatal on purpose: the loop indexes clauses by the position in lines, and a longer
            // list would read past its end.
            ASSERT_EQ(lines.size(), clauses.size());
            for (std::size_t k = 0; k < lines.size(); ++k) {
                SCOPED_TRACE(lines[k]);
                Statement statement;
                ASSERT_NO_THROW(statement = Canon::parse(lines[k]));
                EXPECT_EQ(statement.verb, Verb::show);
                // The object is optional and dereferenced on the next line, so the test has to
                // stop here when it is absent.
                ASSERT_TRUE(statement.object);
                EXPECT_EQ(statement.object->text(), "the map");
                std::vector<Kind> kinds;
                for (const Modifier& m : statement.modifiers) kinds.push_back(m.kind);
                EXPECT_EQ(kinds, clauses[k]);
                // Rewriting in the enGB locale must leave the line untouched, including the U+2212
                // minus and the "+0 sigma" that level 0.04 produces.
                EXPECT_EQ(Canon::statement(lines[k], ScriptLocale::enGB), lines[k]);
            }
        }
}

} // namespace
} // namespace quib
