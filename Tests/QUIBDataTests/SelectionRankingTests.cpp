/*
 * Small structures are built in memory, SelectionEngine resolves a selection on them, and the atom
 * indices it returns are compared with hand-worked lists. Selections arrive two ways: as a typed
 * line that goes through the parser, or as a noun phrase put together by hand. What the engine
 * needs beyond the structure is given at construction, as with surface areas, or assigned to a
 * field before resolving, as with density verdicts and the ranking property. Requests it can't
 * answer are expected to throw a SelectionError, which is caught and compared whole. The last
 * tests call the engine's static helpers directly and need no engine object.
 */
#include "SelectionTestSupport.hpp"
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

using quib::testing::refusal;
using quib::testing::resolveLine;

namespace {

using Indices = std::vector<std::int64_t>;

// Takes the full path through the parser. The parsed object is dereferenced without a check, so
// the line has to be one that parses to a command with an object.
Indices resolved(const SelectionEngine& engine, std::string_view line) {
    return engine.resolve(*Canon::parse(line).object).atomIndices();
}

// Skips the parser and hands the engine a phrase with a single flag filter, the word being both
// the filter's text and its one operand. That lets a test use a word in a form the grammar might
// reject or change, such as a capitalised one.
Indices flagged(const SelectionEngine& engine, const std::string& word, Entity entity = Entity::residues) {
    NounPhrase phrase(entity);
    phrase.postFilters.push_back(Filter(Filter::Kind::flag, word, {word}));
    return engine.resolve(phrase).atomIndices();
}

// One atom per residue, in this order, numbered from 1, then a water; atom i is residue i + 1.
Structure oneOfEach(const std::vector<std::string>& names) {
    StructureBuilder b("CLASSES");
    b.chain("A");
    // Atoms are spaced along x so that no two share a position, and each residue number is the
    // loop index plus one.
    for (std::size_t k = 0; k < names.size(); ++k)
        b.residue(names[k], std::int64_t(k + 1)).atom("CA", "C", 3.8f * float(k), 0, 0);
    return b.build();
}

} // namespace

// The expected sets overlap but follow rules: charged is acidic plus basic, neutral is the other
// amino acids, and polar and hydrophobic split the twelve between them. HIS, atom 4, counts as
// charged, basic and aromatic at once. The water, atom 12, belongs to no class, not even neutral.
TEST(SelectionRankingFlags, ResidueClassWordsAndTheirSynonyms) {
    const Structure s =
        oneOfEach({"ASP", "GLU", "LYS", "ARG", "HIS", "PHE", "GLY", "CYS", "MET", "ALA", "SER", "TYR", "HOH"});
    const SelectionEngine engine(s);
    struct Case {
        std::vector<std::string> words;
        Indices expected; // atom i belongs to residue i + 1
    };
    const std::vector<Case> cases = {
        {{"hydrophobic", "nonpolar", "non-polar", "apolar"}, {5, 8, 9}},
        {{"charged"}, {0, 1, 2, 3, 4}},
        {{"polar"}, {0, 1, 2, 3, 4, 6, 7, 10, 11}},
        {{"aromatic"}, {4, 5, 11}},
        {{"acidic", "negative", "negatively charged"}, {0, 1}},
        {{"basic", "positive", "positively charged"}, {2, 3, 4}},
        {{"aliphatic"}, {6, 9}},
        {{"small"}, {0, 6, 7, 9, 10}},
        {{"tiny"}, {6, 9, 10}},
        {{"neutral"}, {5, 6, 7, 8, 9, 10, 11}},
        {{"sulfur-containing", "sulphur-containing"}, {7, 8}},
    };
    for (const Case& c : cases)
        for (const std::string& word : c.words) {
            EXPECT_EQ(flagged(engine, word), c.expected) << word;
            // The class is whole residues whether or not the phrase asks for them.
            EXPECT_EQ(flagged(engine, word, Entity::atoms), c.expected) << word;
        }
    // The same class reached through the parser, which has to keep the two words together as one
    // flag.
    EXPECT_EQ(resolved(engine, "select positively charged residues"), (Indices{2, 3, 4}));

    // Words the parser accepts but nothing here can answer, and a word that reaches the engine capitalised.
    for (const std::string word : {"conserved", "variable", "flexible", "rigid", "clashing", "mutated", "Acidic"})
        EXPECT_EQ(refusal([&] { flagged(engine, word); }), SelectionError::unsupportedFilter(word)) << word;
}

// The third member of SASA holds one relative area per residue row, here four entries for five
// residues. ALA at 0.1 is buried, while GLY at 0.25 and THR at 0.5 are exposed.
TEST(SelectionRankingFlags, BuriedAndExposedReadRelativeAreas) {
    const Structure s = oneOfEach({"ALA", "GLY", "SER", "THR", "VAL"});
    // VAL lies beyond the list and SER has no value: neither is buried or exposed; 0.25 itself is exposed.
    const SASA areas{{}, {}, {0.1f, 0.25f, std::nullopt, 0.5f}};
    const SelectionEngine engine(s, {}, std::nullopt, std::nullopt, std::nullopt, areas);
    EXPECT_EQ(resolved(engine, "select buried residues"), (Indices{0}));
    EXPECT_EQ(resolved(engine, "select exposed residues"), (Indices{1, 3}));
    EXPECT_EQ(flagged(engine, "surface"), (Indices{1, 3}));
    // Negation is the complement of the buried set, so it is wider than "exposed": SER, with no
    // value, and VAL, past the end of the list, come back as well.
    EXPECT_EQ(resolved(engine, "select residues not buried"), (Indices{1, 2, 3, 4}));
}

TEST(SelectionRankingFlags, DensityVerdicts) {
    const Structure s = oneOfEach({"ALA", "GLY", "SER", "THR", "VAL", "LEU"});
    SelectionEngine engine(s);
    // No verdicts have been assigned yet, so the engine must refuse instead of returning an empty
    // selection. This check has to run before the assignment below.
    EXPECT_EQ(refusal([&] { resolved(engine, "select residues well supported by density"); }),
              SelectionError::needsDensityMap("well supported by density"));

    // The first member of each entry is the residue row. Rows 99 and -1 don't exist in this
    // six-residue structure and must be passed over, and LEU, row 5, gets no entry at all.
    engine.densitySupport = std::vector<ResidueDensitySupport>{
        {0, 0.9f, 100, true},  {1, 0.8f, 100, true},  // at the threshold
        {2, 0.5f, 100, true},  {3, 0.95f, 10, false}, // too few samples: no verdict
        {4, 0.9f, 100, true},  {4, 0.3f, 100, true},  // the later entry stands
        {99, 0.9f, 100, true}, {-1, 0.9f, 100, true},
    };
    // GLY at exactly 0.8 still counts as supported. VAL's first entry of 0.9 would have qualified,
    // but its later 0.3 replaces it.
    EXPECT_EQ(resolved(engine, "select residues well supported by density"), (Indices{0, 1}));
    // As a flag of its own, the negative wording asks for a verdict that went against the residue,
    // so THR, with too few samples, and LEU, with no entry, stay out.
    EXPECT_EQ(flagged(engine, "not well supported by density"), (Indices{2, 4}));
    // Negating the flag keeps the residues that have no verdict.
    EXPECT_EQ(resolved(engine, "select residues not well supported by density"), (Indices{2, 3, 4, 5}));
}

// Each structure is given one of the two facts, so the refusal must name the one it lacks. The
// flag word is carried into the error exactly as asked, with or without its leading "at".
TEST(SelectionRankingFlags, CrystalWordsNeedCellThenSpaceGroup) {
    Structure noCell = oneOfEach({"ALA"});
    noCell.spaceGroupName = "P 1";
    Structure noGroup = oneOfEach({"ALA"});
    noGroup.cell = UnitCell{30, 30, 30, 90, 90, 90};
    struct Case {
        Structure structure;
        std::string word, because;
    };
    const std::vector<Case> cases = {
        {noCell, "at a crystal contact", "this file states no unit cell"},
        {noCell, "a biological interface", "this file states no unit cell"},
        {noGroup, "a crystal contact", "this file states no space group"},
        {noGroup, "at a biological interface", "this file states no space group"},
    };
    for (const Case& c : cases) {
        const SelectionEngine engine(c.structure);
        EXPECT_EQ(refusal([&] { flagged(engine, c.word); }), SelectionError::needsCrystalSymmetry(c.word, c.because))
            << c.word;
    }
}

// A residue is ranked by the mean over its selected atoms, and the count in the line is a count of
// residues or atoms depending on the entity. A residue whose mean isn't finite has no rank and
// drops out instead of sorting first or last.
TEST(SelectionRanking, HighestMeanFirstWithinTheSelection) {
    // ALA1 B 40, 60 (mean 50); GLY2 70; SER3 50; THR4 NaN; VAL5 10. Atoms 0-1, 2, 3, 4, 5.
    const Structure s = StructureBuilder("RANKS")
                            .chain("A")
                            .residue("ALA", 1)
                            .atom("N", "N", 0, 0, 0, {.bFactor = 40})
                            .atom("CA", "C", 1.5f, 0, 0, {.bFactor = 60})
                            .residue("GLY", 2)
                            .atom("CA", "C", 4, 0, 0, {.bFactor = 70})
                            .residue("SER", 3)
                            .atom("CA", "C", 8, 0, 0, {.bFactor = 50})
                            .residue("THR", 4)
                            .atom("CA", "C", 12, 0, 0, {.bFactor = NAN})
                            .residue("VAL", 5)
                            .atom("CA", "C", 16, 0, 0, {.bFactor = 10})
                            .build();
    SelectionEngine engine(s);
    struct Case {
        std::string property, line;
        Indices expected;
    };
    // For B-factor, "worst" runs in the same direction as "top", highest first, so both give GLY
    // at 70 and then ALA at 50. In the atom case the filter leaves atoms 0 (40) and 5 (10), and
    // atom 0 wins. The spellings of B-factor and pLDDT all rank by the same column. No atom is
    // given an occupancy of its own, and the first residue is expected, as in a tie.
    const std::vector<Case> cases = {
        {"b-factor", "select the top 1 residues", {2}},
        // ALA and SER tie on 50; the lower number goes first.
        {"b-factor", "select the top 2 residues", {0, 1, 2}},
        {"b-factor", "select the worst 2 residues", {0, 1, 2}},
        // More than there are: every residue with a finite value, so never THR.
        {"b-factor", "select the top 10 residues", {0, 1, 2, 3, 5}},
        // Only the selected atoms are ranked and returned: ALA's other atom stays out.
        {"b-factor", "select the top 1 atoms with B-factor below 45", {0}},
        {"B factor", "select the top 1 residues", {2}},
        {"bfactor", "select the top 1 residues", {2}},
        {"pLDDT", "select the top 1 residues", {2}},
        {"Occupancy", "select the top 1 residues", {0, 1}},
    };
    for (const Case& c : cases) {
        // One engine serves every case, so the property has to be read when a line is resolved and
        // not fixed at construction.
        engine.rankingProperty = c.property;
        EXPECT_EQ(resolved(engine, c.line), c.expected) << c.property << ": " << c.line;
    }

    engine.rankingProperty = "rmsf";
    // A fluctuation compares models, and this structure has one, so the engine refuses and states
    // the count it found.
    EXPECT_EQ(refusal([&] { resolved(engine, "select the top 3 residues"); }),
              SelectionError::resultInAnotherStructure(
                  "by RMSF: this file has 1 model(s), and a fluctuation needs at least two"));
    engine.rankingProperty = "Charge";
    // A property the engine doesn't know is passed back in the refusal with the caller's own
    // capitals.
    EXPECT_EQ(refusal([&] { resolved(engine, "select the top 3 residues"); }), SelectionError::needsResolver("Charge"));
}

// Pooling decides the winner here. Model 1 alone would put GLY first, 25 against 10, and ranking
// each copy separately would return just atom 2 with its 50. Pooled, ALA's mean of 30 beats 25,
// and both of its copies, atoms 0 and 2, are returned as one residue.
TEST(SelectionRanking, EnsembleCopiesPoolIntoOneResidue) {
    // ALA1 is 10 in model 1 and 50 in model 2 (mean 30); GLY2 is 25 in both.
    const Structure s = StructureBuilder("NMR")
                            .chain("A")
                            .residue("ALA", 1)
                            .atom("CA", "C", 0, 0, 0, {.bFactor = 10})
                            .residue("GLY", 2)
                            .atom("CA", "C", 3.8f, 0, 0, {.bFactor = 25})
                            .residue("ALA", 1)
                            .atom("CA", "C", 0, 0, 0, {.model = 2, .bFactor = 50})
                            .residue("GLY", 2)
                            .atom("CA", "C", 3.8f, 0, 0, {.model = 2, .bFactor = 25})
                            .build();
    SelectionEngine engine(s);
    engine.rankingProperty = "B-factor";
    EXPECT_EQ(resolved(engine, "select the top 1 residues"), (Indices{0, 2}));
}

TEST(SelectionRanking, ResidueRanges) {
    struct Case {
        std::string name;
        Structure structure;
        std::string expected;
    };
    // Lays out chains of one-atom residues from a list of names and numbers. The x position keeps
    // growing across chains, so atoms stay apart, and atom indices follow the order of the layout.
    const auto chains = [](std::vector<std::pair<std::string, std::vector<std::int64_t>>> layout) {
        StructureBuilder b;
        float x = 0;
        for (const auto& [chain, numbers] : layout) {
            b.chain(chain);
            for (std::int64_t n : numbers) b.residue("ALA", n).atom("CA", "C", x += 3.8f, 0, 0);
        }
        return b.build();
    };
    Structure insertions = chains({{"A", {5, 5, 6}}});
    // Turns the second residue 5 into 5A. A run continues where the next number is exactly one
    // higher, so 5 followed by 5 breaks it and 5 to 6 joins: the text is A/5, A/5-6, without the
    // insertion code.
    insertions.residues.mutate()[1].insCode = "A";
    Structure labelOnly = chains({{"A", {1, 2, 3}}});
    labelOnly.residues.mutate()[1].authSeqID = std::nullopt; // falls back to its label number, 2
    labelOnly.residues.mutate()[2].authSeqID = std::nullopt;
    labelOnly.residues.mutate()[2].labelSeqID = std::nullopt; // no number at all: left out
    // Ranges are ordered by chain and then by number, whatever the order in the structure: B/3 is
    // stored first but printed last, and 2, 1 becomes 1-2. The runs case must stay first, because
    // the checks after the loop take it from the front.
    const std::vector<Case> cases = {
        {"runs", chains({{"A", {10, 11, 12, 20}}, {"B", {7}}}), "A/10-12, A/20, B/7"},
        {"repeats", insertions, "A/5, A/5-6"},
        {"sorted", chains({{"B", {3}}, {"A", {2, 1}}}), "A/1-2, B/3"},
        {"label", labelOnly, "A/1-2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectionEngine::residueRanges(Selection::all(c.structure.atomCount()), c.structure), c.expected)
            << c.name;
    const Structure runs = cases.front().structure;
    EXPECT_EQ(SelectionEngine::residueRanges(Selection(runs.atomCount()), runs), "");
    // Atoms 1 and 4 are residue 11 of chain A and residue 7 of chain B, so a partly selected run
    // is cut down to the chosen residues.
    EXPECT_EQ(SelectionEngine::residueRanges(Selection(runs.atomCount(), {1, 4}), runs), "A/11, B/7");
}

// A token is one known letter in either case, followed by digits up to its end. The standard
// residue leads the list and its modified forms follow. The last token has twenty digits, more
// than a 64-bit integer can hold, and is rejected instead of wrapping round.
TEST(SelectionRanking, OneLetterResidueTokens) {
    using Codes = std::vector<std::string>;
    const std::vector<std::pair<std::string, std::optional<std::pair<Codes, std::int64_t>>>> cases = {
        {"Y42", std::pair{Codes{"TYR", "PTR"}, 42}},
        {"y42", std::pair{Codes{"TYR", "PTR"}, 42}},
        {"C5", std::pair{Codes{"CYS", "CME", "CSO"}, 5}},
        {"T3", std::pair{Codes{"THR", "TPO"}, 3}}, // DT is a nucleotide, not three letters
        {"U7", std::pair{Codes{"SEC"}, 7}},
        {"Y", std::nullopt},
        {"", std::nullopt},
        {"4Y", std::nullopt},
        {"Y4a", std::nullopt},
        {"Y-4", std::nullopt},
        {"B12", std::nullopt},
        {"Y99999999999999999999", std::nullopt},
    };
    for (const auto& [token, expected] : cases)
        EXPECT_EQ(SelectionEngine::oneLetterCodesAndNumber(token), expected) << token;
    // The singular form keeps just the first code of the list, so C5 gives CYS and not CME or CSO.
    EXPECT_EQ(SelectionEngine::oneLetterCodeAndNumber("C5"), (std::pair<std::string, std::int64_t>{"CYS", 5}));
    EXPECT_EQ(SelectionEngine::oneLetterCodeAndNumber("Z5"), std::nullopt);
}

TEST(SelectionRanking, TransformsAndOperandReaders) {
    // Starts from the default transform, shifts it along x and adds dr to one of the nine rotation
    // entries, so each comparison differs from the base in one number.
    const auto moved = [](float dx, std::size_t entry = 0, float dr = 0) {
        Transform t;
        t.translation = {dx, 0, 0};
        t.rotation[entry] += dr;
        return t;
    };
    const Transform base = moved(0);
    // Equality is within a tolerance. A shift of 0.049 passes and 0.05 doesn't, so that limit is
    // exclusive; for rotation entries the limit lies somewhere between 0.0005 and 0.002.
    EXPECT_TRUE(SelectionEngine::sameTransform(base, moved(0.049f)));
    EXPECT_FALSE(SelectionEngine::sameTransform(base, moved(0.05f)));
    EXPECT_TRUE(SelectionEngine::sameTransform(base, moved(0, 4, 0.0005f)));
    EXPECT_FALSE(SelectionEngine::sameTransform(base, moved(0, 8, 0.002f)));

    // A leading number in the first operand is the distance, with spaces before it and a unit
    // after it ignored. With two operands the second is the name even if the first can't be read
    // as a number, while a single operand that isn't a number is taken as the name.
    const std::vector<std::pair<std::vector<std::string>, std::pair<std::optional<float>, std::string>>> operands = {
        {{}, {std::nullopt, ""}},
        {{"1.5 Å", "apo"}, {1.5f, "apo"}},
        {{"far", "apo"}, {std::nullopt, "apo"}},
        {{"apo"}, {std::nullopt, "apo"}},
        {{"2"}, {2.f, ""}},
        {{"  3 Å"}, {3.f, ""}},
    };
    for (const auto& [ops, expected] : operands)
        EXPECT_EQ(SelectionEngine::movedOperands(Filter(Filter::Kind::thatMoved, "that moved", ops)), expected)
            << ::testing::PrintToString(ops);

    // Matching ignores case and allows words around the term, but "crystal" without "contact"
    // isn't enough.
    EXPECT_TRUE(SelectionEngine::namesASymmetryMate("the Symmetry Mates"));
    EXPECT_TRUE(SelectionEngine::namesASymmetryMate("Crystal contacts"));
    EXPECT_FALSE(SelectionEngine::namesASymmetryMate("the crystal"));
}
