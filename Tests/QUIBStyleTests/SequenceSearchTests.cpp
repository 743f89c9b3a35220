/*
 * Checks how text typed into the sequence search becomes highlighted columns, a selection
 * statement and a summary line. The text is first normalised and turned into an ordered list of
 * readings, such as a numbered residue, a motif name or a sequence pattern. A run then goes
 * through those readings for one chain and reports the one that applies, or lists what it tried.
 * Order is therefore part of the behaviour, and the tests compare whole lists and whole results.
 */
#include <gtest/gtest.h>

#include "QUIBStyle/Panels/SequenceSearch.hpp"

namespace quib {
namespace {

using Kind = SequenceSearch::Kind;
using Result = SequenceSearch::Result;
using Components = std::set<std::string, std::less<>>;

// Observed columns numbered from `first`, one per letter.
std::vector<RibbonColumn> chainOf(std::string_view letters, std::int64_t first) {
    // Column and residue index are both k, so these chains have no unplaced residues and the
    // expected columns can be counted straight from the letters.
    std::vector<RibbonColumn> columns;
    for (std::size_t k = 0; k < letters.size(); ++k)
        columns.emplace_back(std::int64_t(k), std::int64_t(k), letters[k], std::nullopt, true, first + std::int64_t(k),
                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    return columns;
}

TEST(SequenceSearch, NormalisingAndReadings) {
    EXPECT_EQ(SequenceSearch::normalise("  Find   the  Residue\t42? "), "42");
    // A filler word standing alone is kept, so normalising does not turn it into an empty query.
    EXPECT_EQ(SequenceSearch::normalise("the"), "the");
    struct Case {
        const char* text;
        std::vector<Kind> readings;
    };
    // The readings are listed in the order they are tried. A42 is first chain A, residue 42, and
    // then alanine 42, whereas B 7 has just the chain reading. A hyphen or dot between name and
    // number is accepted, yet a leading hyphen makes the number negative.
    const std::vector<Case> cases{
        {"", {}},
        {" ?? ", {}},
        {"find residue 42?", {Kind::numbered(42)}},
        {"-7", {Kind::numbered(-7)}},
        {"the ligand", {Kind::generic("the ligand")}},
        {"small molecules", {Kind::generic("the small molecules")}},
        {"A42", {Kind::named("A", 42), Kind::residue("ALA", 42)}},
        {"b 7", {Kind::named("B", 7)}},
        {"lysines", {Kind::residue("LYS", std::nullopt), Kind::annotated("lysines"), Kind::motif("LYSINES")}},
        {"K", {Kind::residue("LYS", std::nullopt), Kind::annotated("k"), Kind::motif("K")}},
        {"lys-33", {Kind::residue("LYS", 33)}},
        {"lys.33", {Kind::residue("LYS", 33)}},
        {"33", {Kind::numbered(33)}},
        {"99999999999999999999x", {}},
        {"ATP", {Kind::annotated("atp"), Kind::component("ATP"), Kind::motif("ATP")}},
        {"p-loop", {Kind::annotated("p-loop"), Kind::component("PLOOP"), Kind::motif("PLOOP")}},
        {"!!!", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SequenceSearch::readings(c.text), c.readings) << c.text;
    EXPECT_EQ(SequenceSearch::residueCode("lysine"), "LYS");
    EXPECT_EQ(SequenceSearch::residueCode(" w "), "TRP");
    // A word that merely consists of residue letters is not a residue name.
    EXPECT_EQ(SequenceSearch::residueCode("gas"), std::nullopt);
}

TEST(SequenceSearch, RunsGiveColumnsStatementsAndSummaries) {
    // Chain A: residue 42 is a lysine; chain B: residue 42 is an alanine.
    const auto chainA = chainOf("MGAGKSGTTGSGKSGLLKAMNNK", 20);
    const auto chainB = chainOf("MKTAYIAKQR", 39);
    // Identifiers of components present in the structure. ATP can thus be offered as a selection
    // even though it matches no column of the chain.
    const Components components{"ATP", "MG"};
    struct Case {
        const char* text;
        const std::vector<RibbonColumn>* columns;
        const char* chain;
        Result result;
    };
    // GXGXXG matches at columns 1 to 6 and 9 to 14, and two separate stretches give no statement;
    // LLKAM is one stretch, 15 to 19, which becomes residues 35 to 39. A42 picks column 22 by
    // chain on A, but on B the chain reading does not apply and alanine 42 at column 3 is used.
    // Blank text gives an empty summary, while text without any reading gives a plain "no match".
    // The final flag is true just for the query worded as a question.
    const std::vector<Case> cases{
        {"GXGXXG",
         &chainA,
         "A",
         {{1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14}, std::nullopt, "2 matches as a sequence pattern", false}},
        {"LLKAM",
         &chainA,
         "A",
         {{15, 16, 17, 18, 19}, "select residues 35 to 39 of chain A", "1 match as a sequence pattern", false}},
        {"the ligand",
         &chainA,
         "A",
         {{}, "select the ligand", "not in chain A's sequence — Return selects the ligand", false}},
        {"A42", &chainA, "A", {{22}, "select residue 42 of chain A", "1 match", false}},
        {"A42", &chainB, "B", {{3}, "select residue 42 named ALA", "1 match", false}},
        {"lysines", &chainB, "B", {{1, 7}, "select residues named LYS of chain B", "2 matches", false}},
        {"ATP",
         &chainB,
         "B",
         {{}, "select ATP", "ATP is not in chain B's sequence — Return looks for it in the structure", false}},
        {"what is the active site",
         &chainB,
         "B",
         {{},
          std::nullopt,
          "no match: tried a motif called what is the active site, WHATISTHEACTIVESITE as a sequence pattern",
          true}},
        {"MKTAYIAKQA",
         &chainB,
         "B",
         {{}, std::nullopt, "no match: tried a motif called mktayiakqa, MKTAYIAKQA as a sequence pattern", false}},
        {"MKTAYIAKQR",
         &chainA,
         "A",
         {{}, std::nullopt, "no match: tried a motif called mktayiakqr, MKTAYIAKQR as a sequence pattern", false}},
        {"MKTAYIAKQR",
         &chainB,
         "B",
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
          "select residues 39 to 48 of chain B",
          "1 match as a sequence pattern",
          false}},
        {"W99", &chainB, "B", {{}, std::nullopt, "no match: tried chain W residue 99, TRP 99", false}},
        {"C5", &chainB, "B", {{}, std::nullopt, "no match: tried chain C residue 5, CYS 5", false}},
        {"   ", &chainB, "B", {{}, std::nullopt, "", false}},
        {"#%", &chainB, "B", {{}, std::nullopt, "no match", false}},
        // A chain id no statement can name: the run is found, and Return offers nothing.
        {"MKTAYIAKQR",
         &chainB,
         "x y",
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
          std::nullopt,
          "1 match as a sequence pattern \u2014 no statement names chain \"x y\"",
          false}},
        {"MKTAYIAKQR",
         &chainB,
         "A#B",
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
          std::nullopt,
          "1 match as a sequence pattern \u2014 no statement names chain \"A#B\"",
          false}},
    };
    // The query is streamed with its chain because some queries appear more than once in the
    // table.
    for (const auto& c : cases)
        EXPECT_EQ(SequenceSearch::run(c.text, *c.columns, c.chain, components), c.result)
            << c.text << " on " << c.chain;
}

TEST(SequenceSearch, PaintedMotifsAreFoundByName) {
    auto columns = chainOf("MGAGKSGTTV", 10);
    // Columns 1 to 6 carry numbers 11 to 16. The lower-case query still finds the motif, and the
    // summary uses the painted spelling. It counts the six columns, unlike a pattern search, which
    // counts whole matches.
    for (std::size_t k = 1; k <= 6; ++k) columns[k].motif = "P-loop";
    EXPECT_EQ(
        SequenceSearch::run("p-loop", columns, "A", {}),
        (Result{{1, 2, 3, 4, 5, 6}, "select residues 11 to 16 of chain A", "6 matches as the P-loop motif", false}));
    // The first residue of the stretch loses its number, so no range can be written for it.
    columns[1].authorNumber.reset();
    EXPECT_EQ(SequenceSearch::run("P-loop", columns, "A", {}).statement, std::nullopt);
}

TEST(SequenceSearch, HighlightRuns) {
    using R = SequenceSearch::ClosedRange;
    // Input may come in any order: 3, 4 and 5 join into one inclusive range, and 9 and 10 into
    // another.
    EXPECT_EQ(SequenceSearch::runs({9, 3, 4, 10, 5}), (std::vector<R>{{3, 5}, {9, 10}}));
    EXPECT_EQ(SequenceSearch::runs({}), std::vector<R>{});
}

} // namespace
} // namespace quib
