/*
 * Checks how motif names are read, matched and laid onto residue rows, and how competing sources
 * are ranked. Labels are first cut to a region and given a readable name, then mapped to rows.
 * Free wording is normalised and led through aliases to a name that is actually assigned. Labelled
 * rows are then split into runs and single sites, and one source's answer is picked over the
 * others. Most tests are tables of input and expected result, and the structures they need come
 * from one small builder of two chains.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/MotifNames.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

// Rows 0..<count in one chain A, then the rest in chain B, numbered from 1 per chain.
Structure rows(std::int64_t count, std::int64_t chainBFrom) {
    // The residues have no atoms; only rows, chains and author numbers matter here. rows(5, 3)
    // numbers its rows 1, 2, 3 in A and 1, 2 in B. Passing chainBFrom equal to count gives chain A
    // alone.
    StructureBuilder b;
    b.chain("A");
    for (std::int64_t k = 0; k < count; ++k) {
        if (k == chainBFrom) b.chain("B");
        b.residue("ALA", k < chainBFrom ? k + 1 : k - chainBFrom + 1);
    }
    return b.build();
}

} // namespace

TEST(MotifGrouping, RegionOfAKlifsLabel) {
    struct Case {
        std::string label;
        std::optional<std::string> region;
    };
    // Outer white space goes first, then a last dot followed by nothing but digits is cut off with
    // them. "g.l.3" gives "g.l", while "b.l", "a.1b" and "DFG." keep their dots because no pure
    // number follows. If the cut leaves nothing, as in ".12", there is no region.
    const std::vector<Case> cases = {
        {"g.l.3", "g.l"},
        {"\u03B1C.20", "\u03B1C"},
        {"  xDFG.81\t", "xDFG"},
        {"hinge", "hinge"},
        {".12", {}},
        {"..3", "."},
        {"b.l", "b.l"},
        {"a.1b", "a.1b"},
        {"DFG.", "DFG."},
        {"", {}},
        {" \t ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(MotifGrouping::motif(c.label), c.region) << c.label;

    // Expects a region, not a full label: "hinge.46" is unknown with its number on and comes back
    // unchanged.
    EXPECT_EQ(MotifGrouping::readable("I"), "\u03B21");
    EXPECT_EQ(MotifGrouping::readable("aC"), "\u03B1C helix");
    EXPECT_EQ(MotifGrouping::readable("g.l"), "glycine-rich loop");
    EXPECT_EQ(MotifGrouping::readable("hinge.46"), "hinge.46");
}

TEST(MotifGrouping, KlifsPocketLandsOnItsChainByAuthorNumber) {
    // Chain A numbers 1..3 (rows 0..2); chain B numbers 1..2 (rows 3, 4).
    const Structure s = rows(5, 3);
    // Position g.l.1 has no residue number, 42 is in neither chain, and ".5" has no region, so
    // none of them reaches the map. GK.45 and DFG.81 both claim number 2, and the later one holds
    // the row.
    const std::vector<KlifsPosition> pocket = {
        {"hinge.46", 1}, {"GK.45", 2}, {"g.l.1", std::nullopt}, {"xDFG.80", 42}, {".5", 3}, {"DFG.81", 2},
    };
    struct Case {
        std::optional<std::string> chain;
        MotifMap expected;
    };
    // Numbers 1 and 2 exist in both chains. Without a chain they land on rows 0 and 1, with "B" on
    // rows 3 and 4, and an unknown chain gives an empty map.
    const std::vector<Case> cases = {
        {std::nullopt, {{0, "hinge"}, {1, "DFG motif"}}}, // the first row with a number wins
        {"B", {{3, "hinge"}, {4, "DFG motif"}}},
        {"Z", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(MotifGrouping::map(pocket, s, c.chain), c.expected) << c.chain.value_or("-");
}

TEST(MotifGrouping, SegmentsKeepRowsInsideTheStructure) {
    const Structure s = rows(4, 4);
    // Valid rows are 0 to 3, so -1 and 4 are dropped, as is the empty name. Row 2 is given twice
    // and the last entry stays.
    const std::vector<MotifGrouping::Segment> segments = {
        {0, "TM1"}, {-1, "TM1"}, {4, "TM2"}, {1, ""}, {2, "ICL1"}, {2, "TM2"},
    };
    EXPECT_EQ(MotifGrouping::map(segments, s), (MotifMap{{0, "TM1"}, {2, "TM2"}}));
}

TEST(MotifNames, Normalise) {
    struct Case {
        std::string name, normalised;
    };
    // Case, spaces and punctuation vanish, and alpha or beta, spelled out or Greek, becomes a or
    // b. Trailing words such as "helix" and "motif" are stripped repeatedly, so "x helix motif"
    // leaves "x". A leading "the" goes only once, so "The The hinge" keeps the second.
    const std::vector<Case> cases = {
        {"the \u03B1C helix", "ac"},
        {"alphaC", "ac"},
        {"\u03B1C", "ac"},
        {"\u0391C", "ac"},
        {"DFG motif", "dfg"},
        {"DFG", "dfg"},
        {"\u03B2-sheet linker", "bsheetlinker"},
        {"Beta3", "b3"},
        {"switch II region", "switchii"},
        {"x helix motif", "x"},
        {"G1_box.", "g1box"},
        {"The The hinge", "thehinge"},
        {"", ""},
        {"the ", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MotifNames::normalise(c.name), c.normalised) << c.name;
}

TEST(MotifNames, EveryAliasAndVocabularyRowIsDistinct) {
    // A collision between normalised forms would silently drop a row.
    EXPECT_EQ(MotifNames::aliases().size(), 20u);
    // A row added to one of these tables needs its total raised here too.
    EXPECT_EQ(MotifNames::vocabulary().size(), 19u);
    EXPECT_EQ(MotifGrouping::klifsNames().size(), 17u);
}

TEST(MotifNames, MatchGoesThroughAliasesToTheAssignedName) {
    const MotifMap assigned = {{0, "G1 box"}, {1, "switch II"}, {2, "\u03B1C helix"},     {3, "DFG motif"},
                               {4, "hinge"},  {5, "hinge"},     {6, "charge-relay triad"}};
    struct Case {
        std::string name;
        std::optional<std::string> found;
    };
    // The answer is the assigned spelling, not the wording asked for. A name that is not assigned
    // finds nothing, nor does one that normalises to nothing.
    const std::vector<Case> cases = {
        {"Walker A", "G1 box"},
        {"p-loop", "G1 box"},
        {"G1", "G1 box"},
        {"switch II region", "switch II"},
        {"G3", "switch II"},
        {"the alpha-C", "\u03B1C helix"},
        {"DFG", "DFG motif"},
        {"the hinge", "hinge"},
        {"catalytic triad", "charge-relay triad"},
        {"gatekeeper", {}},
        {"", {}},
        {"the ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(MotifNames::match(c.name, assigned), c.found) << c.name;

    // An assigned alias is out of reach: its wordings all lead to the name it stands for.
    const MotifMap aliasAssigned = {{0, "P-loop"}};
    EXPECT_EQ(MotifNames::match("P-loop", aliasAssigned), std::nullopt);
    EXPECT_EQ(MotifNames::match("Walker A", aliasAssigned), std::nullopt);

    // Of two assigned names that normalise alike, the first in string order.
    EXPECT_EQ(MotifNames::match("dfg", {{0, "DFG motif"}, {1, "DFG"}}), "DFG");
}

TEST(MotifNames, ResiduesAndSources) {
    const MotifMap assigned = {{9, "hinge"}, {2, "hinge"}, {4, "DFG motif"}};
    // The lookup is by exact spelling, so "Hinge" finds no rows. Free wording has to go through
    // match first to get the assigned name.
    EXPECT_EQ(MotifNames::residues("hinge", assigned), (std::vector<std::int64_t>{2, 9}));
    EXPECT_EQ(MotifNames::residues("Hinge", assigned), std::vector<std::int64_t>{});
    EXPECT_EQ(MotifNames::residues("gatekeeper", assigned), std::vector<std::int64_t>{});

    struct Case {
        std::string name;
        std::optional<std::string> source;
    };
    // Names are normalised here too: "tm3" is found in lower case and "ECL2 segment" with its
    // trailing word. A name without a source gives nullopt.
    const std::vector<Case> cases = {
        {"the \u03B1C helix", "KLIFS"}, {"DFG", "KLIFS"}, {"tm3", "GPCRdb"},
        {"ECL2 segment", "GPCRdb"},     {"hinge", {}},    {"TM8", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(MotifNames::sourceThatNames(c.name), c.source) << c.name;
}

TEST(MotifNames, AssignedMotifsMergeSitesUnderMotifs) {
    Structure s = rows(6, 6);
    EXPECT_EQ(MotifNames::assignedMotifs(s), MotifMap{});
    EXPECT_EQ(MotifNames::motifNamed(s, "hinge"), std::nullopt);

    s.sites = MotifMap{{2, "site A"}, {3, "site B"}};
    // With no motifs set, sites alone can still be found by name, whatever the case.
    EXPECT_EQ(MotifNames::motifNamed(s, "Site B"), "site B");

    // Row 2 now has both a motif and a site. The motif wins, so "site A" disappears from the
    // merged map and can no longer be matched, while row 3 keeps its site.
    s.motifs = MotifMap{{1, "hinge"}, {2, "DFG motif"}};
    EXPECT_EQ(MotifNames::assignedMotifs(s), (MotifMap{{1, "hinge"}, {2, "DFG motif"}, {3, "site B"}}));
    EXPECT_EQ(MotifNames::motifNamed(s, "the hinge region"), "hinge");
    EXPECT_EQ(MotifNames::motifNamed(s, "site A"), std::nullopt);
}

TEST(MotifRegions, RunsNeedThreeConsecutiveRowsOfOneChain) {
    using Run = MotifRegions::Run;
    // Row 13 is missing, which cuts 14 off from the run 10 to 12. Rows -1 and 99 lie outside the
    // 16 rows and are dropped.
    const MotifMap labels = {{10, "L"}, {11, "L"}, {12, "L"}, {14, "L"}, {-1, "L"}, {99, "L"}};

    const auto oneChain = MotifRegions::split(labels, rows(16, 16));
    EXPECT_EQ(oneChain.regions, (MotifMap{{10, "L"}, {11, "L"}, {12, "L"}}));
    EXPECT_EQ(oneChain.sites, (MotifMap{{14, "L"}}));
    // A run holds its label, its first and last row, both included, and its chain index; 10 to 12
    // therefore has length 3.
    EXPECT_EQ(oneChain.runs, (std::vector<Run>{{"L", {10, 12}, 0}}));
    EXPECT_EQ(oneChain.runs[0].length(), 3);

    // The chain break leaves 10 and 11 as a run of two, which is too short, so all four rows
    // become sites. Sites alone are enough to make the split not empty.
    const auto broken = MotifRegions::split(labels, rows(16, 12)); // row 12 opens chain B
    EXPECT_EQ(broken.regions, MotifMap{});
    EXPECT_EQ(broken.sites, (MotifMap{{10, "L"}, {11, "L"}, {12, "L"}, {14, "L"}}));
    EXPECT_TRUE(broken.runs.empty());
    EXPECT_FALSE(broken.isEmpty());

    EXPECT_TRUE(MotifRegions::split({}, rows(4, 4)).isEmpty());
    EXPECT_TRUE(MotifRegions::split({{7, "L"}}, rows(4, 4)).isEmpty());
}

TEST(MotifRegions, LongerRunsComeFirstThenEarlierOnes) {
    MotifMap labels;
    for (std::int64_t k : {0, 1, 2}) labels[k] = "B";
    for (std::int64_t k : {20, 21, 22}) labels[k] = "A";
    for (std::int64_t k : {4, 5, 6, 7, 8}) labels[k] = "C";
    for (std::int64_t k : {12, 13, 14}) labels[k] = "A";
    // C has five rows and leads. The three runs of three follow by first row, 0, 12, 20, not by
    // label, which is why B stands before A. The last one lies in chain B, index 1.
    const auto split = MotifRegions::split(labels, rows(30, 17)); // chain B from row 17
    EXPECT_EQ(split.runs, (std::vector<MotifRegions::Run>{
                              {"C", {4, 8}, 0}, {"B", {0, 2}, 0}, {"A", {12, 14}, 0}, {"A", {20, 22}, 1}}));
}

TEST(MotifPrecedence, BestAnswer) {
    using Answer = MotifPrecedence::Answer;
    const MotifMap one = {{1, "x"}}, two = {{1, "x"}, {2, "y"}};
    const MotifMap five = {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}};
    struct Case {
        std::string why;
        std::vector<Answer> answers;
        std::optional<Answer> best;
    };
    // Rank decides first, then the number of rows, then the source name, then the order given.
    // Since names match exactly, "klifs" counts as unlisted and loses to GPCRdb despite having
    // five rows against one.
    const std::vector<Case> cases = {
        {"rank beats size", {{"InterPro", five}, {"KLIFS", one}}, Answer{"KLIFS", one}},
        {"empty answers are ignored", {{"KLIFS", {}}, {"InterPro", two}}, Answer{"InterPro", two}},
        {"unlisted: larger wins", {{"Zeta", two}, {"Alpha", one}}, Answer{"Zeta", two}},
        {"then the source sorting first", {{"Zeta", two}, {"Alpha", two}}, Answer{"Alpha", two}},
        {"a full tie keeps the first",
         {{"GPCRdb", {{1, "TM1"}}}, {"GPCRdb", {{2, "TM2"}}}},
         Answer{"GPCRdb", {{1, "TM1"}}}},
        {"sources match by exact name", {{"klifs", five}, {"GPCRdb", one}}, Answer{"GPCRdb", one}},
        {"nothing assigned", {{"KLIFS", {}}}, std::nullopt},
        {"no answers", {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(MotifPrecedence::best(c.answers), c.best) << c.why;

    // Lower ranks win. A source that is not listed gets 6, just after InterPro, the last listed
    // rank checked here.
    EXPECT_EQ(MotifPrecedence::rank("KLIFS"), 0);
    EXPECT_EQ(MotifPrecedence::rank("InterPro"), 5);
    EXPECT_EQ(MotifPrecedence::rank("Pfam"), 6);
}
