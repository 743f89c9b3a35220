/*
 * Parses chemical formula texts and checks the element counts, atom totals and weights they give,
 * and that unreadable texts are refused. One table covers the reading rules with weights summed by
 * hand, and a further test compares parsed formulas with RDKit reference values. For dictionary
 * components the formula text comes out of ChemComponent::read, so that test depends on the
 * component reader as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QUIBCore/Files.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Chemistry/ChemComponent.hpp"
#include "QUIBData/Chemistry/ChemicalFormula.hpp"
#include "RDKitChemReference.hpp"

using namespace quib;

namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

using Counts = std::map<std::string, int>;

} // namespace

TEST(ChemicalFormula, ReadsCountsAndWeighsThem) {
    struct Case {
        std::string text;
        Counts counts;
        int atomCount, heavyAtomCount;
        std::optional<double> weight;
        // The symbol that has no known weight. In each case either this or the weight is set, not
        // both.
        std::optional<std::string> unweighable;
    };
    // Comes to 72.066 + 12.096 + 95.994 = 180.156.
    const double glucose = 6 * 12.011 + 12 * 1.008 + 6 * 15.999;
    // A count must follow its symbol directly, so the 6 in "C 6" is not one and carbon stays at 1.
    // Repeated symbols add up: CH3CH3 gives 1 + 1 carbons and 3 + 3 hydrogens. A capital starts a
    // new symbol, which splits CL into C and L. Heavy atoms are those other than H and D.
    const std::vector<Case> cases{
        {"C6 H12 O6", {{"C", 6}, {"H", 12}, {"O", 6}}, 24, 12, glucose, {}},
        {"C6H12O6", {{"C", 6}, {"H", 12}, {"O", 6}}, 24, 12, glucose, {}},
        // A charge is skipped, with its sign on either side.
        {"C2 H3 O2 -1", {{"C", 2}, {"H", 3}, {"O", 2}}, 7, 4, 2 * 12.011 + 3 * 1.008 + 2 * 15.999, {}},
        {"Fe 3+", {{"Fe", 1}}, 1, 1, 55.845, {}},
        // A leading count multiplies the whole formula.
        {"2 H2O", {{"H", 4}, {"O", 2}}, 6, 2, 4 * 1.008 + 2 * 15.999, {}},
        {"C 6", {{"C", 1}}, 1, 1, 12.011, {}},
        {"CH3CH3", {{"C", 2}, {"H", 6}}, 8, 2, 2 * 12.011 + 6 * 1.008, {}},
        // Symbols keep their case; weighing ignores it.
        {"cl2", {{"cl", 2}}, 2, 2, 2 * 35.45, {}},
        {"CL", {{"C", 1}, {"L", 1}}, 2, 2, {}, "L"},
        {"C6 H5 Pm", {{"C", 6}, {"H", 5}, {"Pm", 1}}, 12, 7, {}, "Pm"},
        // Deuterium is hydrogen.
        {"D2 O", {{"D", 2}, {"O", 1}}, 3, 1, 2 * 2.014 + 15.999, {}},
        {"  C6H6\n", {{"C", 6}, {"H", 6}}, 12, 6, 6 * 12.011 + 6 * 1.008, {}},
    };
    for (const Case& c : cases) {
        const auto formula = ChemicalFormula::parse(c.text);
        ASSERT_TRUE(formula) << c.text;
        EXPECT_EQ(formula->counts(), c.counts) << c.text;
        EXPECT_EQ(formula->atomCount(), c.atomCount) << c.text;
        EXPECT_EQ(formula->heavyAtomCount(), c.heavyAtomCount) << c.text;
        EXPECT_EQ(formula->unweighable(), c.unweighable) << c.text;
        // Presence is compared first, because the next step dereferences both weights.
        ASSERT_EQ(formula->molecularWeight().has_value(), c.weight.has_value()) << c.text;
        if (c.weight) {
            EXPECT_NEAR(*formula->molecularWeight(), *c.weight, 1e-9) << c.text;
        }
    }
    // The text is trimmed at its ends but kept as written inside. Equality sees that inner space,
    // so "C6 H6" and "C6H6" differ although their counts agree.
    EXPECT_EQ(ChemicalFormula::parse("  C6H6\n")->text(), "C6H6");
    EXPECT_EQ(ChemicalFormula::parse(" C6H6"), ChemicalFormula::parse("C6H6"));
    EXPECT_NE(ChemicalFormula::parse("C6 H6"), ChemicalFormula::parse("C6H6"));
}

TEST(ChemicalFormula, RefusesWhatDoesNotRead) {
    // C99999999999 does not fit a 32-bit int. In "C2000000000 H2000000000" each count does fit,
    // but their sum of 4000000000 is above the limit of 2147483647.
    for (const std::string text : {"C0", "Ca(OH)2", "C6.H6", "   ", "", "C6\nH6", "2+", "0 H2O", "C99999999999",
                                   "C2000000000 H2000000000", "C²", "C6 H6*"})
        EXPECT_FALSE(ChemicalFormula::parse(text)) << text;
}

TEST(ChemicalFormula, AgreesWithRDKitOnDictionaryComponents) {
    const auto reference = quib::testing::readRDKitChem((fixtures / "ccd/rdkit_chem.txt").string());
    int compared = 0;
    for (const std::string code : {"ADP", "ANP", "AP5", "ATP", "HEM", "NAG", "REA", "STI"}) {
        const auto component = ChemComponent::read(files::readWhole(fixtures / "ccd" / (code + ".cif")));
        ASSERT_TRUE(component && component->formula) << code;
        const auto formula = ChemicalFormula::parse(*component->formula);
        ASSERT_TRUE(formula && reference.contains(code)) << code;
        Counts upper;
        // The reference lists its symbols in capitals here. Adding, not assigning, keeps both
        // counts should two symbols differ only in case, such as Cl and cl.
        for (const auto& [symbol, count] : formula->counts()) upper[text::uppercased(symbol)] += count;
        EXPECT_EQ(upper, reference.at(code).elements) << code;
        ASSERT_TRUE(formula->molecularWeight()) << code;
        // The margin leaves room for atomic masses that were rounded differently.
        EXPECT_NEAR(*formula->molecularWeight(), reference.at(code).weight, 0.01) << code;
        ++compared;
    }
    // The small molecules, by the formula texts of their names.
    const std::map<std::string, std::string> small{
        {"water", "H2 O"},    {"methane", "C H4"},       {"ethanol", "C2 H6 O"},          {"acetic acid", "C2 H4 O2"},
        {"benzene", "C6 H6"}, {"naphthalene", "C10 H8"}, {"spiro[4.5]decane", "C10 H18"},
    };
    for (const auto& [name, text] : small) {
        const auto formula = ChemicalFormula::parse(text);
        ASSERT_TRUE(formula && reference.contains(name)) << name;
        EXPECT_EQ(formula->counts(), reference.at(name).elements) << name;
        EXPECT_NEAR(*formula->molecularWeight(), reference.at(name).weight, 0.01) << name;
        ++compared;
    }
    // Eight dictionary components and seven small molecules, so an entry lost from either list is
    // noticed.
    EXPECT_EQ(compared, 15);
}
