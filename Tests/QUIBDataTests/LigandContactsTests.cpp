#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/ContactTable.hpp"
#include "QUIBData/Analysis/LigandClick.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

using Contact = Interactions::Contact;

// Atoms by index:
//   chain A:   0 OD1, 1 OD2 of ASP 25; 2 CD1 of LEU 83; 3 N of GLY 45;
//              4 CG, 5 CD1, 6 CD2 of PHE 120; 7 N of a GLY without an author number;
//              LIG 401 (row 5): 8 O2, 9 C1, 10 C5, 11 N1, 12 C7, 13 O3, 14 "O;X";
//              15 O of HOH 301
//   chain B:   LIG 401 (row 7): 16 O2, 17 C1
//   chain "x y", a chain id unfit for a statement: 18 OG of SER 7
Structure pocket() {
    StructureBuilder b;
    b.entity("1", EntityType::polymer, PolymerKind::polypeptide)
        .entity("2", EntityType::nonPolymer)
        .entity("3", EntityType::water)
        .chain("A", "1");
    b.residue("ASP", 25).atom("OD1", "O", 0, 0, 0).atom("OD2", "O", 0, 0, 0);
    b.residue("LEU", 83).atom("CD1", "C", 0, 0, 0);
    b.residue("GLY", 45).atom("N", "N", 0, 0, 0);
    b.residue("PHE", 120).atom("CG", "C", 0, 0, 0).atom("CD1", "C", 0, 0, 0).atom("CD2", "C", 0, 0, 0);
    b.residue("GLY").atom("N", "N", 0, 0, 0);
    b.residue("LIG", 401, "2");
    for (const char* name : {"O2", "C1", "C5", "N1", "C7", "O3", "O;X"})
        b.hetatm(name, name[0] == 'N' ? "N" : std::string(1, name[0]), 0, 0, 0);
    b.residue("HOH", 301, "3").hetatm("O", "O", 0, 0, 0);
    b.chain("B", "2").residue("LIG", 401).hetatm("O2", "O", 0, 0, 0).hetatm("C1", "C", 0, 0, 0);
    b.chain("x y", "1").residue("SER", 7).atom("OG", "O", 0, 0, 0);
    return b.build();
}

const std::vector<Contact> profile = {
    {"hydrogen bonds", {8}, {0, 1}, 2.9f, std::nullopt}, {"hydrophobic", {9}, {2}, 3.9f, std::nullopt},
    {"hydrogen bonds", {15}, {8}, 2.7f, std::nullopt}, // the water donates: the ligand stands second
    {"hydrophobic", {10}, {}, 4.0f, std::nullopt},       {"salt bridges", {11}, {7}, 3.5f, ""},
    {"hydrophobic", {17}, {2}, 3.9f, std::nullopt}, // the copy in chain B
    {"hydrogen bonds", {8}, {18}, 3.2f, "donor OG"},     {"hydrogen bonds", {13}, {15}, 3.0f, std::nullopt},
};

} // namespace

TEST(LigandClick, TargetsOfClickedAtoms) {
    const Structure s = pocket();
    struct Case {
        std::string atom;
        std::int64_t residue;
        std::string chain;
        std::optional<std::string> statement;
        std::int64_t interactions;
    };
    const std::vector<Case> cases = {
        // Two partner atoms of ASP 25 give one phrase; SER 7's chain id cannot be written, but the contact counts.
        {"O2", 401, "A",
         "select atoms named O2 of residue 401 of chain A and residue 25 of chain A and residue 301 of chain A", 3},
        {"O2", 401, "", "select atoms named O2 of residue 401 and residue 25 of chain A and residue 301 of chain A", 3},
        {"C1", 401, "B", "select atoms named C1 of residue 401 of chain B and residue 83 of chain A", 1},
        {"N1", 401, "A", "select atoms named N1 of residue 401 of chain A", 1}, // its partner has no number
        {"C7", 401, "A", "select atoms named C7 of residue 401 of chain A", 0},
        {"C9", 401, "A", std::nullopt, 0},
        {"O2", 402, "A", std::nullopt, 0},
        {"O2", 401, "C", std::nullopt, 0},
        {"o2", 401, "A", std::nullopt, 0},
        // A name from the file that would rewrite the statement.
        {"O;X", 401, "A", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const auto target = LigandClick::target(c.atom, c.residue, c.chain, s, profile);
        const std::string what = c.atom + " " + std::to_string(c.residue) + " " + c.chain;
        ASSERT_EQ(target.has_value(), c.statement.has_value()) << what;
        if (!target) continue;
        EXPECT_EQ(target->statement, *c.statement) << what;
        EXPECT_EQ(target->interactions, c.interactions) << what;
        EXPECT_EQ(target->atomName, c.atom);
    }
    EXPECT_EQ(LigandClick::target("O2", 401, "A", s, profile)->phrases,
              (std::vector<std::string>{"atoms named O2 of residue 401 of chain A", "residue 25 of chain A",
                                        "residue 301 of chain A"}));
    EXPECT_EQ(LigandClick::atomIndex("C1", 401, "", s), 9);
    EXPECT_EQ(LigandClick::atomIndex("C1", 401, "B", s), 17);
    EXPECT_EQ(LigandClick::phrase("O2", 401, "A B"), std::nullopt);
}

TEST(LigandContacts, HalosOfTheLigandsAtoms) {
    const Structure s = pocket();
    const auto texts = [&](std::string_view chain) {
        std::vector<std::string> out;
        for (const auto& halo : LigandContacts::halos(401, chain, profile, s))
            out.push_back(halo.id() + "\n" + halo.tooltip());
        return out;
    };
    const std::vector<std::string> chainA = {
        // A water at 2.7 Å and an aspartate at 2.9 Å: the halo is named by the aspartate.
        "O2|5\nASP 25 A \u2014 3 interactions\nhydrogen bonds to HOH 301 A O \u00B7 2.70 \u00C5\n"
        "hydrogen bonds to ASP 25 A OD1 \u00B7 2.90 \u00C5\nhydrogen bonds to SER 7 x y OG \u00B7 3.20 \u00C5 "
        "\u00B7 donor OG",
        "O3|5\nHOH 301 A \u2014 1 interaction\nhydrogen bonds to HOH 301 A O \u00B7 3.00 \u00C5",
        // An empty note prints nothing; a partner without a number is the environment.
        "N1|5\nthe environment \u2014 1 interaction\nsalt bridges to the environment N \u00B7 3.50 \u00C5",
        "C1|5\nLEU 83 A \u2014 1 interaction\nhydrophobic to LEU 83 A CD1 \u00B7 3.90 \u00C5",
        "C5|5\nthe environment \u2014 1 interaction\nhydrophobic to the environment \u00B7 4.00 \u00C5"};
    EXPECT_EQ(texts("A"), chainA);

    // Any chain: both copies, and the same-named atoms of the two keep a halo each.
    std::vector<std::string> anyChain = chainA;
    anyChain.insert(anyChain.begin() + 4,
                    "C1|7\nLEU 83 A \u2014 1 interaction\nhydrophobic to LEU 83 A CD1 \u00B7 3.90 \u00C5");
    EXPECT_EQ(texts(""), anyChain);
    EXPECT_TRUE(texts("C").empty());
    EXPECT_TRUE(LigandContacts::halos(401, "A", {}, s).empty());

    // Partner labels carry the chain id only when there are several chains.
    EXPECT_EQ(LigandContacts::label(0, s), "ASP 25 A");
    EXPECT_EQ(LigandContacts::label(7, s), std::nullopt);
    EXPECT_EQ(LigandContacts::label(19, s), std::nullopt);
    EXPECT_EQ(LigandContacts::label(-1, s), std::nullopt);
    const Structure one = StructureBuilder().chain("A").residue("ASP", 25).atom("OD1", "O", 0, 0, 0).build();
    EXPECT_EQ(LigandContacts::label(0, one), "ASP 25");
}

TEST(ContactTable, RowsOfAProfile) {
    const Structure s = pocket();
    const std::vector<Interactions::Kind> kinds = {
        {"hydrogen bonds",
         5,
         "",
         std::nullopt,
         {},
         {{"hydrogen bonds", {3}, {8}, 3.0f, std::nullopt},  // donated by the backbone N of GLY 45
          {"hydrogen bonds", {9}, {17}, 3.6f, std::nullopt}, // between two ligands
          {"hydrogen bonds", {8}, {18}, 3.2f, "donor OG"},
          {"hydrogen bonds", {8}, {7}, 3.1f, std::nullopt},
          {"hydrogen bonds", {8}, {999}, 3.1f, std::nullopt}}},
        {"salt bridges", 0, "", std::nullopt, {}, {}},
        {"water bridges", 1, "", std::nullopt, {}, {{"water bridges", {8}, {0}, 5.1f, "via residue 301 of chain A"}}},
        {"\u03C0-stacking", 1, "", std::nullopt, {}, {{"\u03C0-stacking", {8, 9, 10}, {4, 5, 6}, 3.8f, std::nullopt}}},
    };
    std::vector<std::string> rows;
    for (const ContactTable::Row& row : ContactTable::rows(kinds, s))
        rows.push_back(row.id + " | " + row.kind + " | " + row.subject + " | " + row.environment + " | " +
                       row.statement + " | " + row.detail.value_or("-"));
    EXPECT_EQ(rows,
              (std::vector<std::string>{
                  "hydrogen bonds|3|8 | hydrogen bonds | LIG 401 A O2 | GLY 45 A N | select residue 45 of chain "
                  "A and residue 401 of chain A | -",
                  "hydrogen bonds|9|17 | hydrogen bonds | LIG 401 A C1 | LIG 401 B C1 | select residue 401 of "
                  "chain A and residue 401 of chain B | -",
                  // SER 7's chain id cannot be written into the statement.
                  "hydrogen bonds|8|18 | hydrogen bonds | LIG 401 A O2 | SER 7 x y OG | select residue 401 of "
                  "chain A | donor OG",
                  "hydrogen bonds|8|7 | hydrogen bonds | LIG 401 A O2 | GLY A N | select residue 401 of chain A "
                  "| -",
                  "water bridges|8|0 | water bridges | LIG 401 A O2 | ASP 25 A OD1 | select residue 401 of chain "
                  "A and residue 25 of chain A | via residue 301 of chain A",
                  "\u03C0-stacking|8,9,10|4,5,6 | \u03C0-stacking | LIG 401 A | PHE 120 A | select residue 401 of "
                  "chain A and residue 120 of chain A | -",
              }));
    const auto first = ContactTable::rows(kinds, s).front();
    EXPECT_EQ(first.atoms, (std::vector<std::int64_t>{8, 3}));
    EXPECT_EQ(first.phrases, (std::vector<std::string>{"residue 45 of chain A", "residue 401 of chain A"}));
    EXPECT_EQ(ContactTable::label({8, 9, 16}, s), "LIG 401 A + LIG 401 B O2");

    EXPECT_TRUE(ContactTable::rows({}, s).empty());
    EXPECT_FALSE(ContactTable::isLigand({}, s));
    EXPECT_FALSE(ContactTable::isLigand({8, 15}, s));
    EXPECT_TRUE(ContactTable::isLigand({8, 17, 999}, s));
    // Residues without author numbers name nothing.
    EXPECT_EQ(ContactTable::statement({"hydrophobic", {7}, {-1}, 4.0f, std::nullopt}, s), "");
}
