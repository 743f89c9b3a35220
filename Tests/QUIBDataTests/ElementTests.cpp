/*
 * Pins down fixed lookup tables: element symbols, radii and metal sets, water and additive ids,
 * and residue classes. Table sizes are checked next to sample members, so adding or removing an
 * entry fails here until its count is changed too. The samples sit at the edges, such as wrong
 * letter case, padded text and numbers outside the table.
 */
#include <gtest/gtest.h>

#include "QUIBData/Model/ComponentCodes.hpp"
#include "QUIBData/Model/Element.hpp"
#include "QUIBData/Model/ResidueChemistry.hpp"

using namespace quib;

TEST(Element, SymbolsAndNumbers) {
    // Zero means no element. Letter case does not matter but spaces do: "fe" is 26, while " C" and
    // "CA " are 0 because nothing is trimmed. An absent symbol is 0 as well.
    const struct {
        std::optional<std::string_view> symbol;
        int z;
    } cases[] = {
        {"H", 1},   {"D", 1},   {"d", 1},   {"Fe", 26}, {"fe", 26},        {"FE", 26}, {"se", 34},
        {"ND", 60}, {"SM", 62}, {"PO", 84}, {"RA", 88}, {"CM", 96},        {"PM", 0},  {"AT", 0},
        {"X", 0},   {"", 0},    {" C", 0},  {"CA ", 0}, {std::nullopt, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Element::number(c.symbol), c.z) << c.symbol.value_or("(absent)");

    // The count fits the gaps checked below: 1 to 96 without 61, 85, 86 and 87 is 92 numbers, and
    // D as a second symbol for 1 makes 93.
    EXPECT_EQ(Element::z().size(), 93u);
    EXPECT_EQ(Element::symbol(1), "H");
    EXPECT_EQ(Element::symbol(96), "CM");
    EXPECT_EQ(Element::symbol(17), "CL");
    for (int z : {0, 61, 85, 86, 87, 97, 255}) EXPECT_FALSE(Element::symbol(std::uint8_t(z)).has_value()) << z;
    // Every listed symbol reads back to its own number, except deuterium.
    for (const auto& [symbol, z] : Element::z())
        if (symbol != "D") {
            EXPECT_EQ(Element::symbol(z), symbol);
        }
}

TEST(Element, RadiiAndMetals) {
    // 0 and 255 are no elements and still get 1.70, so an unknown atom has a usable radius.
    const struct {
        int z;
        float radius;
    } cases[] = {{1, 1.20f},  {6, 1.70f},  {8, 1.52f}, {19, 2.75f}, {30, 2.10f},
                 {53, 1.98f}, {79, 1.70f}, {0, 1.70f}, {255, 1.70f}};
    for (const auto& c : cases) EXPECT_EQ(Element::radius(std::uint8_t(c.z)), c.radius) << c.z;
    EXPECT_EQ(Element::vdwRadius().size(), 21u);
    // The same value as for 19 above; a larger entry in the table would have to raise this too.
    EXPECT_EQ(Element::widestRadius(), 2.75f);

    EXPECT_EQ(Element::coordinatingMetals().size(), 16u);
    EXPECT_TRUE(Element::isCoordinatingMetal(30));
    EXPECT_TRUE(Element::isCoordinatingMetal(80));
    EXPECT_FALSE(Element::isCoordinatingMetal(6));
    EXPECT_FALSE(Element::isCoordinatingMetal(79));
}

// Selections count lithium as a metal atom, yet it coordinates nothing in the
// interaction profile; every coordinating metal is a metal atom.
TEST(Element, MetalAtomsAreTheCoordinatingMetalsAndLithium) {
    // Aluminium (13) and gold (79) are metals in chemistry but belong to neither set, so these
    // sets cannot serve as a general test for metals.
    const struct {
        int z;
        bool metal, coordinating;
    } cases[] = {{3, true, false},  {11, true, true},   {30, true, true},  {80, true, true},
                 {6, false, false}, {13, false, false}, {79, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(Element::metals().contains(std::uint8_t(c.z)), c.metal) << c.z;
        EXPECT_EQ(Element::isCoordinatingMetal(std::uint8_t(c.z)), c.coordinating) << c.z;
    }
    for (std::uint8_t z : Element::coordinatingMetals()) EXPECT_TRUE(Element::metals().contains(z)) << int(z);
    // 16 coordinating metals and lithium. Together with the loop above, this leaves no room for
    // any other member.
    EXPECT_EQ(Element::metals().size(), 17u);
}

// Ids match exactly as stored. Contacts and the PDB reader's water entity take
// "HOH" alone as water; everywhere else "DOD" and "WAT" are water too.
TEST(ComponentCodes, WaterAndAdditiveIds) {
    const struct {
        std::string_view id;
        bool water, hoh, additive;
    } cases[] = {
        {"HOH", true, true, false},   {"DOD", true, false, false},   {"WAT", true, false, false},
        {"hoh", false, false, false}, {"HOH ", false, false, false}, {"H2O", false, false, false},
        {"GOL", false, false, true},  {"SO4", false, false, true},   {"ZN", false, false, true},
        {"UNL", false, false, true},  {"gol", false, false, false},  {"HEM", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComponentCodes::isWater(c.id), c.water) << c.id;
        EXPECT_EQ(ComponentCodes::isHOH(c.id), c.hoh) << c.id;
        EXPECT_EQ(ComponentCodes::additives().contains(std::string(c.id)), c.additive) << c.id;
    }
    EXPECT_EQ(ComponentCodes::additives().size(), 34u);
}

TEST(ResidueChemistry, Classes) {
    using Set = ResidueChemistry::NameSet;
    // The counts fit together: 3 positive and 2 negative residues make the 5 charged ones, and 15
    // neutral ones complete the standard 20, as do 8 hydrophobic and 12 polar. Classes may
    // overlap, as HIS in charged, positive and aromatic shows. Names match by exact case, so "ala"
    // and "ca" are not members. The last row holds atom names, not residue names.
    const struct {
        const char* name;
        const Set& set;
        std::size_t count;
        std::vector<std::string> in, out;
    } cases[] = {
        {"hydrophobic", ResidueChemistry::hydrophobic(), 8, {"TRP", "PRO"}, {"GLY", "ala"}},
        {"charged", ResidueChemistry::charged(), 5, {"HIS"}, {"ASN"}},
        {"positive", ResidueChemistry::positive(), 3, {"ARG", "HIS"}, {"ASP"}},
        {"negative", ResidueChemistry::negative(), 2, {"ASP", "GLU"}, {"LYS"}},
        {"polar", ResidueChemistry::polar(), 12, {"GLY", "CYS", "TYR"}, {"ALA", "MSE"}},
        {"aromatic", ResidueChemistry::aromatic(), 4, {"HIS"}, {"PRO"}},
        {"aliphatic", ResidueChemistry::aliphatic(), 5, {"GLY"}, {"PRO"}},
        {"small", ResidueChemistry::small(), 9, {"VAL", "ASN"}, {"LEU"}},
        {"tiny", ResidueChemistry::tiny(), 3, {"SER"}, {"CYS"}},
        {"sulfurContaining", ResidueChemistry::sulfurContaining(), 2, {"MET"}, {"SER"}},
        {"neutral", ResidueChemistry::neutral(), 15, {"TYR", "GLY"}, {"HIS", "ARG"}},
        {"backboneAtoms", ResidueChemistry::backboneAtoms(), 5, {"OXT", "CA"}, {"CB", "ca"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.set.size(), c.count) << c.name;
        for (const auto& n : c.in) EXPECT_TRUE(c.set.contains(n)) << c.name << " " << n;
        for (const auto& n : c.out) EXPECT_FALSE(c.set.contains(n)) << c.name << " " << n;
    }
}
