/*
 * Checks the decorations that can be added to a drawing style, and how a list of them settles the
 * ribbon options. One table holds a decoration of each kind and serves both the test of sentences
 * and styles and the test of equality and hashing. Further tests turn free words into decorations,
 * then fold decorations or words into RibbonOptions, where order matters: a later base style
 * replaces an earlier one. For words that order comes from a sorted set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "QUIBStyle/Look/Decoration.hpp"
#include "QUIBStyle/Look/RibbonOptions.hpp"

using namespace quib;

namespace {

using Kind = Decoration::Kind;
using S = Style;

// One decoration of every kind, in declaration order, with its sentence and
// the styles it applies to (empty: every style).
struct Row {
    Decoration decoration;
    const char* describing;
    std::vector<Style> appliesTo;
};

// Row k must hold the kind whose enum value is k, since the first test uses the index as the
// expected kind. A kind inserted in the enum therefore needs its row at the same place. Kinds that
// carry a value are made by their named factories, the others from the bare kind.
const std::vector<Row>& rows() {
    static const std::vector<Row> table{
        {Decoration::carbons("teal"), "with teal carbons", {S::lines, S::sticks, S::ballAndStick, S::spheres, S::dots}},
        {Decoration(Kind::hydrogens), "with hydrogens", {S::lines, S::sticks, S::ballAndStick, S::spheres, S::dots}},
        {Decoration(Kind::labels), "with labels", {}},
        {Decoration(Kind::sidechains), "with sidechains", {S::cartoon, S::ribbon, S::tube, S::worm, S::trace}},
        {Decoration(Kind::outlines), "with outlines", {}},
        {Decoration(Kind::hatching), "with hatching", {}},
        {Decoration(Kind::halftone), "with halftone", {}},
        {Decoration(Kind::flatColour), "with flat colour", {}},
        {Decoration(Kind::wash), "with a wash", {}},
        {Decoration(Kind::shadows), "with shadows", {}},
        {Decoration(Kind::ambientOcclusion), "with ambient occlusion", {}},
        {Decoration::lighting(Lighting::ambientOnly), "with ambient only lighting", {}},
        {Decoration(Kind::flatSheets), "with flat sheets", {S::cartoon}},
        {Decoration(Kind::withoutArrows), "without arrows", {S::cartoon}},
        {Decoration(Kind::filledBases), "with filled bases", {S::cartoon, S::ribbon}},
        {Decoration(Kind::baseBlocks), "with base blocks", {S::cartoon, S::ribbon}},
        {Decoration(Kind::baseLadder), "with a base ladder", {S::cartoon, S::ribbon}},
        {Decoration(Kind::withoutBases), "without bases", {S::cartoon, S::ribbon}},
        {Decoration::carve(2), "with 2 \u00c5 carve", {S::surface, S::mesh}},
        {Decoration::probe(1.4f), "with a 1.4 \u00c5 probe", {S::surface, S::mesh}},
        {Decoration::transparency(0.3f), "30% transparent", {}},
    };
    return table;
}

} // namespace

TEST(Decoration, EveryKindDescribesItselfAndKnowsItsStyles) {
    // Ties the table to the enum through its final entry, transparency: 21 rows for values 0 to
    // 20. It is an ASSERT because comparing rows with kinds by index means nothing once the sizes
    // differ.
    ASSERT_EQ(rows().size(), std::size_t(Kind::transparency) + 1);
    for (std::size_t k = 0; k < rows().size(); ++k) {
        const Row& row = rows()[k];
        SCOPED_TRACE(row.describing);
        EXPECT_EQ(std::size_t(row.decoration.kind()), k) << "declaration order";
        EXPECT_EQ(row.decoration.describing(), row.describing);
        // Each style is tried, not just the listed ones, so a decoration that wrongly applies to a
        // further style fails too.
        for (Style style : Style::allCases()) {
            const bool expected = row.appliesTo.empty() ||
                                  std::find(row.appliesTo.begin(), row.appliesTo.end(), style) != row.appliesTo.end();
            EXPECT_EQ(row.decoration.applies(style), expected) << style.rawValue();
        }
    }
}

// Numbers are cut to six significant digits and lose trailing zeros: 10 prints as "10" and
// 0.123456789 as "0.123457". Transparency is stored as a fraction and spoken as a percentage, so
// 0.07 must read "7%" with no trace of float error.
TEST(Decoration, MeasuredSentencesUseShortestGeneralForm) {
    const std::pair<Decoration, const char*> cases[] = {
        {Decoration::carve(2.5f), "with 2.5 \u00c5 carve"},
        {Decoration::carve(10), "with 10 \u00c5 carve"},
        {Decoration::probe(1.4f), "with a 1.4 \u00c5 probe"},
        {Decoration::probe(0.123456789f), "with a 0.123457 \u00c5 probe"},
        {Decoration::transparency(0.5f), "50% transparent"},
        {Decoration::transparency(0.07f), "7% transparent"},
        {Decoration::transparency(1), "100% transparent"},
        {Decoration::lighting(Lighting::threePoint), "with three point lighting"},
    };
    for (const auto& [decoration, sentence] : cases) EXPECT_EQ(decoration.describing(), sentence);
}

// The distinct list has the 21 table rows plus four that differ from them in kind or value. Two
// entries that wrongly compared equal and hashed alike would merge in the set and make it smaller
// than the list.
TEST(Decoration, EqualityAndHashReadKindThenPayload) {
    std::vector<Decoration> distinct;
    for (const Row& row : rows()) distinct.push_back(row.decoration);
    distinct.push_back(Decoration::carbons("pink"));
    distinct.push_back(Decoration::lighting(Lighting::rim));
    distinct.push_back(Decoration::probe(1.5f));
    distinct.push_back(Decoration::carve(1.4f)); // same number as the probe, another kind
    std::unordered_set<Decoration> set(distinct.begin(), distinct.end());
    EXPECT_EQ(set.size(), distinct.size());

    EXPECT_EQ(Decoration::carbons("teal"), Decoration::carbons("teal"));
    EXPECT_NE(Decoration::carbons("teal"), Decoration::carbons("pink"));
    // Zero and minus zero compare equal although their bits differ. Equal keys must hash alike for
    // an unordered_set to find them, so a hash over the raw bits would break this pair.
    EXPECT_EQ(Decoration::carve(0.0f), Decoration::carve(-0.0f));
    EXPECT_EQ(std::hash<Decoration>()(Decoration::carve(0.0f)), std::hash<Decoration>()(Decoration::carve(-0.0f)));
}

// Matching ignores case and allows other words in between, as in "WITHOUT the strand Arrows".
// Several words lead to one kind: "slabs" means blocks, "fill" means filled, "rungs" come with the
// ladder. Words about other decorations, such as "shadows", return nothing here, so a caller has
// to expect an empty result.
TEST(Decoration, FreeWordsNameBaseAndArrowDecorations) {
    const std::pair<const char*, std::optional<Kind>> cases[] = {
        {"without arrows", Kind::withoutArrows},
        {"WITHOUT the strand Arrows", Kind::withoutArrows},
        {"without bases", Kind::withoutBases},
        {"Without Base", Kind::withoutBases},
        {"with filled bases", Kind::filledBases},
        {"ring fill", Kind::filledBases},
        {"base blocks", Kind::baseBlocks},
        {"base slabs", Kind::baseBlocks},
        {"with a base ladder", Kind::baseLadder},
        {"ladder rungs", Kind::baseLadder},
        {"shadows", std::nullopt},
        {"without shadows", std::nullopt},
        {"bases", std::nullopt},
        {"arrows", std::nullopt},  // arrows are switched off only by "without"
        {"without", std::nullopt}, // no space after it: not the prefix
        {"", std::nullopt},
    };
    for (const auto& [word, kind] : cases) {
        SCOPED_TRACE(word);
        const auto decoration = Decoration::fromDecorationWord(word);
        // Reduced to an optional kind so that "no decoration" and "wrong kind" go through the same
        // comparison.
        const std::optional<Kind> got = decoration ? std::optional(decoration->kind()) : std::nullopt;
        EXPECT_EQ(got, kind);
    }
}

// Arrows start on, and a single withoutArrows turns them off wherever it stands; repeating it
// changes nothing. Base styles overwrite one another: ladder then withoutBases ends hidden, and
// the reverse order ends as a ladder. Kinds unrelated to ribbons, such as shadows and labels, are
// passed over, and an empty list leaves the defaults.
TEST(RibbonOptions, DecorationsSwitchArrowsAndTheLastBaseStyleWins) {
    struct Case {
        std::vector<Kind> kinds;
        bool arrows;
        BaseStyle bases;
    };
    const Case cases[] = {
        {{}, true, BaseStyle::filled},
        {{Kind::baseLadder, Kind::withoutBases}, true, BaseStyle::hidden},
        {{Kind::withoutBases, Kind::baseLadder}, true, BaseStyle::ladder},
        {{Kind::withoutArrows, Kind::filledBases}, false, BaseStyle::filled},
        {{Kind::baseBlocks, Kind::shadows, Kind::labels}, true, BaseStyle::blocks},
        {{Kind::withoutArrows, Kind::withoutArrows, Kind::baseBlocks}, false, BaseStyle::blocks},
    };
    for (const Case& c : cases) {
        std::vector<Decoration> decorations;
        for (Kind k : c.kinds) decorations.emplace_back(k);
        const RibbonOptions options = RibbonOptions::fromDecorations(decorations);
        EXPECT_EQ(options, RibbonOptions(c.arrows, c.bases)) << c.kinds.size() << " decorations";
    }
    // Keeps the default constructor in step with the empty-list case above; changing one default
    // means changing both.
    EXPECT_EQ(RibbonOptions(), RibbonOptions(true, BaseStyle::filled));
}

// Words naming two base styles pick one winner whatever order they were
// gathered in: the last in byte order, never one picked by hashing.
TEST(RibbonOptions, WordsGiveTheSameWinnerInAnyGatheringOrder) {
    const std::vector<std::string> gathered[] = {
        {"with base blocks", "shadows", "with a base ladder", "without arrows", "ring fill"},
        {"ring fill", "without arrows", "with a base ladder", "shadows", "with base blocks"},
    };
    for (const auto& words : gathered) {
        // The ordered set is what removes the gathering order: both lists hold the same five
        // phrases, so they become identical here.
        const std::set<std::string, std::less<>> set(words.begin(), words.end());
        // "ring fill" < "shadows" < "with a base ladder" < "with base blocks" < "without arrows"
        EXPECT_EQ(RibbonOptions::fromDecorationWords(set), RibbonOptions(false, BaseStyle::blocks));
    }
    // "base slabs" sorts before "ladder rungs", so the ladder is read last and wins. An empty set
    // gives the plain defaults.
    EXPECT_EQ(RibbonOptions::fromDecorationWords({"base slabs", "ladder rungs"}),
              RibbonOptions(true, BaseStyle::ladder));
    EXPECT_EQ(RibbonOptions::fromDecorationWords({}), RibbonOptions());
}
