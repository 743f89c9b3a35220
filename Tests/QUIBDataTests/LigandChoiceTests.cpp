/*
 * Checks how bound residues of a structure are ranked as candidate ligands and how a candidate is
 * named, labelled and turned into a selection statement. Small structures are built atom by atom
 * around a polymer chain, passed through LigandChoice::rank, and compared with the expected order,
 * scores and reasons as text. Hand-made candidates cover the naming rules, and the two built-in
 * code sets are checked for size and overlap. Real entries read from fixture files then tie the
 * first candidate to what the selection engine picks for "the ligand".
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/LigandChoice.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Files/PDBReader.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

using Point = std::array<float, 3>;

// Chain P holds one polymer residue per list of points, one atom per point;
// later residues go into chain L, a non-polymer entity.
StructureBuilder aroundPolymer(const std::vector<std::vector<Point>>& residues) {
    // Chain L is opened last and left without residues, so whatever the caller adds next lands in
    // the non-polymer entity. An empty list gives a structure with no polymer residue, and so no
    // possible protein contact.
    StructureBuilder b;
    b.entity("1", EntityType::polymer, PolymerKind::polypeptide)
        .entity("2", EntityType::nonPolymer)
        .entity("3", EntityType::water)
        .chain("P", "1");
    std::int64_t number = 1;
    for (const auto& atoms : residues) {
        b.residue("ALA", number++);
        for (const Point& p : atoms) b.atom("CA", "C", p[0], p[1], p[2]);
    }
    b.chain("L", "2");
    return b;
}

// Heavy atoms of one element in a short row along x from a start point.
void row(StructureBuilder& b, const std::string& element, int count, Point from) {
    // Atoms are 0.5 apart and named by element and position: three carbons from x = 0 are C1, C2
    // and C3 at 0, 0.5 and 1. The tight spacing keeps the whole residue near its start point, so
    // contact counts are easy to work out by hand.
    for (int k = 0; k < count; ++k)
        b.hetatm(element + std::to_string(k + 1), element, from[0] + 0.5f * float(k), from[1], from[2]);
}

std::string summary(const LigandChoice::Candidate& c) {
    std::ostringstream out;
    out << c.label() << " | " << c.score << " | " << c.reason << " | " << c.copies;
    return out.str();
}

// Keeps the order rank returns, so comparing with an expected list checks the sorting as well as
// the contents.
std::vector<std::string> ranked(const Structure& s) {
    std::vector<std::string> out;
    for (const auto& c : LigandChoice::rank(s)) out.push_back(summary(c));
    return out;
}

Structure mmcif(const std::string& name) {
    return MMCIFReader::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / name);
}

} // namespace

// The expected scores all fit one sum: 2 per heavy atom, 2 per protein contact, less 6 for the
// single-atom ions and less 40 for a common additive. The zinc with four contacts gets 2 + 8 - 6 =
// 4. A change to any weight therefore shifts several cases at once.
TEST(LigandChoice, ScoresAndReasons) {
    struct Case {
        std::string name;
        Structure structure;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases;
    {
        // Two residues sit at 4.5 and two at 4, and all four must count, so the distance limit is
        // inclusive.
        auto b = aroundPolymer({{{4.5f, 0, 0}}, {{-4.5f, 0, 0}}, {{0, 4, 0}}, {{0, -4, 0}}});
        b.residue("ZN", 501).hetatm("ZN", "ZN", 0, 0, 0);
        cases.push_back({"a zinc held by four residues, one at exactly the contact distance",
                         b.build(),
                         {"ZN 501 L | 4 | an ion with 4 protein contacts, so probably structural, a single atom | 1"}});
    }
    {
        // The first residue has two atoms in reach, at 3 and 3.5, but counts once because contacts
        // are per residue. The second, at 4.6, is just outside. That leaves 2 + 2 - 6 = -2.
        auto b = aroundPolymer({{{3, 0, 0}, {3.5f, 0, 0}}, {{0, 4.6f, 0}}});
        b.residue("MG", 501).hetatm("MG", "MG", 0, 0, 0);
        cases.push_back({"a magnesium touched twice by one residue",
                         b.build(),
                         {"MG 501 L | -2 | an ion with 1 protein contact, a single atom | 1"}});
    }
    {
        auto b = aroundPolymer({{{50, 0, 0}}});
        b.residue("MG", 501).hetatm("MG", "MG", 0, 0, 0);
        // Hydrogens earn nothing, so this residue scores 0 yet still is listed, ahead of the
        // magnesium at -4.
        b.residue("H2X", 502).hetatm("H1", "H", 9, 0, 0).hetatm("H2", "H", 9.7f, 0, 0);
        cases.push_back({"a lone magnesium and a residue of hydrogens",
                         b.build(),
                         {"H2X 502 L | 0 | 0 heavy atoms | 1",
                          "MG 501 L | -4 | an ion with 0 protein contacts, a single atom | 1"}});
    }
    {
        // The residues at y = 3 and y = -3 are in reach and the one at x = 20 is not, giving 12 +
        // 4 - 40 = -24. The penalty pushes an additive down the list but does not remove it.
        auto b = aroundPolymer({{{0, 3, 0}}, {{0, -3, 0}}, {{20, 0, 0}}});
        b.residue("GOL", 601);
        row(b, "C", 3, {0, 0, 0});
        row(b, "O", 3, {0, 0, 0.5f});
        cases.push_back(
            {"a glycerol ranked low but listed",
             b.build(),
             {"GOL 601 L | -24 | a common crystallisation additive, 6 heavy atoms, 2 protein contacts | 1"}});
    }
    {
        // Both polymer residues lie near x = 100, so only the copy in chain M touches them: 10 + 4
        // - 40 = -26, against -30 for the copies in L and N. The best copy stands for the group
        // although it is neither first nor last in the file.
        auto b = aroundPolymer({{{100, 0, 0}}, {{100, 3, 0}}});
        b.residue("SO4", 501);
        row(b, "O", 5, {0, 0, 0});
        b.chain("M", "2").residue("SO4", 501);
        row(b, "O", 5, {99, 1.5f, 0});
        b.chain("N", "2").residue("SO4", 501);
        row(b, "O", 5, {-50, 0, 0});
        cases.push_back({"three sulphates in three chains fold into the best placed",
                         b.build(),
                         {"SO4 501 M | -26 | 3 copies bound, best placed at SO4 501 M, a common crystallisation "
                          "additive, 5 heavy atoms, 2 protein contacts | 3"}});
    }
    {
        // With no polymer atoms, size alone decides the score. Residues are added in the opposite
        // of the expected order, ATP before ADP and LIG 7 before LIG 3, so a sort that merely kept
        // file order on ties would fail.
        auto b = aroundPolymer({});
        b.residue("ATP", 401);
        row(b, "C", 3, {0, 0, 0});
        b.residue("ADP", 402);
        row(b, "C", 3, {10, 0, 0});
        b.residue("LIG", 7);
        row(b, "C", 2, {20, 0, 0});
        b.residue("LIG", 3);
        row(b, "C", 2, {30, 0, 0});
        cases.push_back({"equal scores by code, then by number",
                         b.build(),
                         {"ADP 402 L | 6 | 3 heavy atoms | 1", "ATP 401 L | 6 | 3 heavy atoms | 1",
                          "LIG 3 L | 4 | 2 copies bound, best placed at LIG 3 L, 2 heavy atoms | 2"}});
    }
    {
        auto b = aroundPolymer({{{0, 0, 0}}});
        // Chain W is a water entity, but chain X is non-polymer and spells its code in lower case.
        // Water must be recognised by residue code too, not by entity alone.
        b.chain("W", "3").residue("HOH", 1).hetatm("O", "O", 1, 0, 0);
        b.residue("DOD", 2).hetatm("O", "O", 2, 0, 0);
        b.chain("X", "2").residue("wat", 3).hetatm("O", "O", 3, 0, 0);
        cases.push_back({"waters, whatever their entity or case", b.build(), {}});
    }
    {
        StructureBuilder b; // no entity records
        // The zinc is only 2 from the alanine's nitrogen, yet the expected reason reports no
        // protein contacts: without an entity record the alanine is kept off the list but is not
        // counted as protein. The lower-case nucleotide is left out as well.
        b.residue("ALA", 1).atom("N", "N", 0, 0, 0).atom("CA", "C", 1.5f, 0, 0).atom("C", "C", 2, 1, 0);
        b.residue("HOH", 2).hetatm("O", "O", 5, 0, 0);
        b.residue("LIG", 3);
        row(b, "C", 4, {1, 1, 1});
        b.residue("ZN", 4).hetatm("ZN", "ZN", 0, 2, 0);
        b.residue("dc", 5).atom("P", "P", 9, 9, 9);
        cases.push_back(
            {"without entity records, standard residues are never candidates",
             b.build(),
             {"LIG 3 A | 8 | 4 heavy atoms | 1", "ZN 4 A | -4 | an ion with 0 protein contacts, a single atom | 1"}});
    }
    {
        // A PDB file's one polymer entity, of no kind, holds its ligands too.
        StructureBuilder b;
        b.entity("polymer", EntityType::polymer).chain("A", "polymer");
        b.residue("ALA", 1).atom("CA", "C", 0, 0, 0);
        b.residue("dc", 2).atom("P", "P", 0, 1, 0);
        b.residue("ATP", 401);
        // Here the standard residues do count as contacts, unlike in the case without entities.
        // The first carbon is 2 from the alanine and about 2.24 from the nucleotide, so the score
        // is 6 + 4 = 10.
        row(b, "C", 3, {0, 0, 2});
        cases.push_back({"in a polymer entity of no kind, only standard residues are polymer",
                         b.build(),
                         {"ATP 401 A | 10 | 3 heavy atoms, 2 protein contacts | 1"}});
    }
    for (const Case& c : cases) EXPECT_EQ(ranked(c.structure), c.expected) << c.name;
}

TEST(LigandChoice, NamesLabelsAndStatements) {
    struct Case {
        std::string chain;
        std::int64_t number;
        bool authorNumbered;
        std::string id, label;
        std::optional<std::string> statement;
    };
    // An empty chain leaves its slot in the id, "ATP||401", but drops out of the label and the
    // statement. Primes, underscores, asterisks and negative numbers may be written into a
    // statement; spaces, line breaks and a nine-character chain id may not. A refused statement
    // still leaves id and label intact.
    const std::vector<Case> cases = {
        {"A", 401, true, "ATP|A|401", "ATP 401 A", "select residue 401 of chain A"},
        {"", 401, true, "ATP||401", "ATP 401", "select residue 401"},
        {"A'", -2, true, "ATP|A'|-2", "ATP -2 A'", "select residue -2 of chain A'"},
        {"A_*9", 1, true, "ATP|A_*9|1", "ATP 1 A_*9", "select residue 1 of chain A_*9"},
        // Text from the file that would change what the statement selects.
        {"A or all", 401, true, "ATP|A or all|401", "ATP 401 A or all", std::nullopt},
        {"A\nB", 401, true, "ATP|A\nB|401", "ATP 401 A\nB", std::nullopt},
        {"ABCDEFGHI", 401, true, "ATP|ABCDEFGHI|401", "ATP 401 ABCDEFGHI", std::nullopt},
        // Named by its label number, which statements do not read.
        {"A", 5, false, "ATP|A|5", "ATP 5 A", std::nullopt},
    };
    for (const Case& c : cases) {
        // Filled in by hand, since naming needs just these four fields and no structure.
        LigandChoice::Candidate candidate;
        candidate.code = "ATP";
        candidate.chain = c.chain;
        candidate.number = c.number;
        candidate.authorNumbered = c.authorNumbered;
        EXPECT_EQ(candidate.id(), c.id);
        EXPECT_EQ(candidate.label(), c.label);
        EXPECT_EQ(candidate.statement(), c.statement) << c.label;
        // The phrase is the statement without its leading "select ", which is 7 characters long,
        // and is absent whenever the statement is.
        EXPECT_EQ(candidate.phrase(), c.statement ? std::optional(c.statement->substr(7)) : std::nullopt);
    }

    // A residue without an author number keeps its label number, or 0 without one.
    auto b = aroundPolymer({});
    // The atom named NA is a nitrogen, not sodium. The two atoms take indices 0 and 1, which the
    // candidate's atom list must repeat.
    b.residue("hem", 1).hetatm("FE", "FE", 0, 0, 0).hetatm("NA", "N", 1, 0, 0);
    b.residue("XYZ", 2).hetatm("C1", "C", 9, 0, 0);
    Structure s = b.build();
    // Numbers are removed after building: the first residue falls back to label number 5, the
    // second has neither and becomes 0. Neither can give a statement, because statements read
    // author numbers.
    s.residues.mutate()[0].authSeqID.reset();
    s.residues.mutate()[0].labelSeqID = 5;
    s.residues.mutate()[1].authSeqID.reset();
    s.residues.mutate()[1].labelSeqID.reset();
    // The component is stored under the lower-case spelling used by the residue, and its name must
    // still be found although the label prints HEM.
    s.components["hem"] = ComponentRef{"hem", std::nullopt, "PROTOPORPHYRIN IX CONTAINING FE", std::nullopt, {}};
    const auto candidates = LigandChoice::rank(s);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].label(), "HEM 5 L");
    EXPECT_EQ(candidates[0].name, "PROTOPORPHYRIN IX CONTAINING FE");
    EXPECT_EQ(candidates[0].atoms, (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(candidates[0].statement(), std::nullopt);
    EXPECT_EQ(candidates[1].label(), "XYZ 0 L");
    EXPECT_EQ(candidates[1].name, std::nullopt);
    EXPECT_EQ(candidates[1].statement(), std::nullopt);
}

TEST(LigandChoice, TheSetsHoldTheirCodesAndDoNotOverlap) {
    // The sizes are fixed here, so adding or dropping a code means updating these numbers as well.
    EXPECT_EQ(LigandChoice::commonAdditives().size(), 90u);
    EXPECT_EQ(LigandChoice::possiblyStructural().size(), 16u);
    for (const std::string& code : LigandChoice::possiblyStructural())
        EXPECT_FALSE(LigandChoice::commonAdditives().contains(code)) << code;
}

// The first candidate is the component that "the ligand" selects; the selection
// leaves out the metal of a heme, as it leaves out every metal atom.
TEST(LigandChoice, RealEntriesRankTheirBoundLigandFirst) {
    // Each row gives the file, the expected code, the number of copies and the metal atoms that
    // "the ligand" skips. 4hhb has four hemes with one iron each, hence 4 and 4.
    for (const auto& [file, code, copies, metals] :
         std::vector<std::tuple<std::string, std::string, std::int64_t, std::int64_t>>{
             {"1cbs.cif", "REA", 1, 0}, {"4hhb.cif", "HEM", 4, 4}, {"2src.pdb", "ANP", 1, 0}}) {
        const Structure s = file.ends_with(".pdb")
                                ? PDBReader::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "pdb" / file)
                                : mmcif(file);
        const auto candidates = LigandChoice::rank(s);
        ASSERT_FALSE(candidates.empty()) << file;
        const LigandChoice::Candidate& first = candidates.front();
        EXPECT_EQ(first.code, code) << file;
        EXPECT_EQ(first.copies, copies) << file;

        const SelectionEngine engine(s);
        const Selection ligand = engine.resolve(*Canon::parse("select the ligand").object);
        // Collects the atoms of every copy of the winning component, not just the best placed one,
        // because "the ligand" covers all copies.
        Selection ofFirst(s.atomCount());
        for (std::int64_t i = 0; i < s.atomCount(); ++i)
            if (s.residue(i).compID == first.code) ofFirst.insert(i);
        // Compared in both directions: nothing selected may lie outside the component, and what
        // the selection misses must be exactly the expected metals, each with atomic number 26,
        // iron.
        EXPECT_TRUE(ligand.subtracting(ofFirst).isEmpty()) << file;
        const Selection left = ofFirst.subtracting(ligand);
        EXPECT_EQ(left.count(), metals) << file;
        for (const std::int64_t i : left.atomIndices()) EXPECT_EQ(s.atoms.elementZ[std::size_t(i)], 26) << file;
        EXPECT_EQ(engine.ligandCompIDs(), (std::set<std::string>{first.code})) << file;
    }
}
