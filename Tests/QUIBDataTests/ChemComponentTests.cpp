/*
 * Reads CIF texts of chemical components through ChemComponent::read and checks the atoms, bonds
 * and header fields that come back, then the graph queries that run on them. Fixture files are
 * compared field by field with a table that gemmiReading() loads, while single rules are tried on
 * short texts put together by definition(). Both routes pass through readText, whose optional
 * result a test asserts before it looks inside. The fixtures directory comes from the
 * QUIB_TEST_FIXTURES macro, which the build has to define.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "QUIBCore/Files.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Chemistry/ChemComponent.hpp"
#include "QUIBData/Files/CIFDocument.hpp"
#include "QUIBData/Model/Element.hpp"

using namespace quib;

namespace {

const std::string fixtures = QUIB_TEST_FIXTURES;

using Fields = std::vector<std::string>;

// What gemmi's CIF reader found in each fixture (Benchmarks/compare_gemmi_ccd.sh):
// per component its header line, then its atom and bond lines.
struct Reference {
    Fields header;
    std::vector<Fields> atoms, bonds;
};

// Works in one pass: a component line opens an entry, and the atom and bond lines after it go to
// the entry opened last. The first column gives the kind and is taken off, so the column numbers
// used in the tests count from the field after it.
std::map<std::string, Reference> gemmiReading() {
    std::ifstream in(fixtures + "/ccd/gemmi.tsv");
    std::map<std::string, Reference> out;
    // Points into the map, which is fine because std::map leaves its nodes in place when others
    // are inserted. It is null until the first component line, so the table has to begin with one.
    Reference* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        Fields fields;
        std::istringstream split(line);
        // Empty fields between two tabs are kept, so later columns do not shift. A blank line
        // would give no fields, and front() needs at least one.
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        const std::string kind = fields.front();
        fields.erase(fields.begin());
        if (kind == "component") {
            current = &out[fields[0]];
            current->header = fields;
        } else if (kind == "atom") {
            current->atoms.push_back(fields);
        } else {
            current->bonds.push_back(fields);
        }
    }
    return out;
}

// The table writes an absent value as a question mark where the component holds nullopt; other
// text passes through unchanged.
std::optional<std::string> orAbsent(const std::string& field) {
    if (field == "?") return std::nullopt;
    return field;
}

// Failure reaches the caller in two ways: nullopt for readable CIF that has no atoms, and a
// CIFError for text that is not readable CIF.
std::optional<ChemComponent> readText(const std::string& text) { return ChemComponent::read(text); }

// A definition of the given atom rows (atom_id type_symbol charge aromatic x y z)
// and bond rows (atom_id_1 atom_id_2 value_order aromatic).
std::string definition(const std::vector<std::string>& atoms, const std::vector<std::string>& bonds,
                       const std::string& header = "_chem_comp.id TST\n") {
    // CIF matches loop values to items by position, so these names must stay in the order of the
    // row fields. The header goes in front of the loop; when it is empty, the block name BLOCK is
    // the only identity left.
    std::string text = "data_BLOCK\n" + header +
                       "loop_\n_chem_comp_atom.atom_id\n_chem_comp_atom.type_symbol\n"
                       "_chem_comp_atom.charge\n_chem_comp_atom.pdbx_aromatic_flag\n"
                       "_chem_comp_atom.pdbx_model_Cartn_x_ideal\n_chem_comp_atom.pdbx_model_Cartn_y_ideal\n"
                       "_chem_comp_atom.pdbx_model_Cartn_z_ideal\n";
    for (const auto& row : atoms) text += row + "\n";
    // With no rows the whole loop is left out, so an empty list means a text without the bond
    // category, not a category without rows.
    if (!bonds.empty()) {
        text += "loop_\n_chem_comp_bond.atom_id_1\n_chem_comp_bond.atom_id_2\n_chem_comp_bond.value_order\n"
                "_chem_comp_bond.pdbx_aromatic_flag\n";
        for (const auto& row : bonds) text += row + "\n";
    }
    return text;
}

// The oxygen is row 0 and the hydrogens are rows 1 and 2; the indices expected in the graph test
// rest on this order.
const std::string water =
    definition({"O O 0 N 0 0 0", "H1 H 0 N 0.96 0 0", "H2 H 0 N -0.24 0.93 0"}, {"O H1 SING N", "O H2 SING N"});

} // namespace

// Atoms and bonds are matched by position, so the order of the rows is checked along with their
// content.
TEST(ChemComponent, EveryFixtureReadsAsGemmiReadsIt) {
    const auto reference = gemmiReading();
    // If the table could not be opened, the map would be empty and the loop below would pass
    // without checking a thing.
    ASSERT_EQ(reference.size(), 8u);
    for (const auto& [code, expected] : reference) {
        SCOPED_TRACE(code);
        const auto c = readText(files::readWhole(fixtures + "/ccd/" + code + ".cif"));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->id, code);
        EXPECT_EQ(c->name, orAbsent(expected.header[1]));
        EXPECT_EQ(c->formula, orAbsent(expected.header[2]));
        EXPECT_EQ(c->formulaWeight, numbers::parseDouble(expected.header[3]));
        EXPECT_EQ(c->type, orAbsent(expected.header[4]));

        // Asserted, not just expected, because the loop indexes both lists by k and must not run
        // past the shorter one.
        ASSERT_EQ(c->atoms.size(), expected.atoms.size());
        // Row of each atom name, filled while the atoms are checked and used afterwards to turn
        // the names in the bond lines into indices.
        std::map<std::string, int> at;
        for (std::size_t k = 0; k < expected.atoms.size(); ++k) {
            const Fields& e = expected.atoms[k];
            const ChemComponent::Atom& atom = c->atoms[k];
            SCOPED_TRACE(e[0]);
            EXPECT_EQ(atom.id, e[0]);
            EXPECT_EQ(atom.element, e[1]);
            // at() throws on a symbol that the element table lacks, so the reference has to spell
            // its elements as that table does.
            EXPECT_EQ(atom.elementZ, Element::z().at(e[1]));
            EXPECT_EQ(atom.charge, std::stoi(e[2]));
            EXPECT_EQ(atom.isAromatic, e[3] == "Y");
            ASSERT_TRUE(atom.ideal);
            // The reference text goes through stof, so equality holds only if the reader rounds
            // the same decimal text to the same float.
            EXPECT_EQ(atom.ideal->x, std::stof(e[4]));
            EXPECT_EQ(atom.ideal->y, std::stof(e[5]));
            EXPECT_EQ(atom.ideal->z, std::stof(e[6]));
            at[e[0]] = int(k);
        }
        // Only these two words are known here and orders.at throws on others, so a fixture with a
        // triple bond would need a new entry.
        const std::map<std::string, ChemComponent::BondOrder> orders = {{"SING", ChemComponent::BondOrder::single},
                                                                        {"DOUB", ChemComponent::BondOrder::double_}};
        ASSERT_EQ(c->bonds.size(), expected.bonds.size());
        for (std::size_t k = 0; k < expected.bonds.size(); ++k) {
            const Fields& e = expected.bonds[k];
            SCOPED_TRACE(e[0] + "-" + e[1]);
            EXPECT_EQ(c->bonds[k], (ChemComponent::Bond{at.at(e[0]), at.at(e[1]), orders.at(e[2]), e[3] == "Y"}));
        }
    }
}

// These facts are written out here and do not come from the gemmi table, so they would still show
// an error that both readers shared.
TEST(ChemComponent, FixturesHoldTheirKnownChemistry) {
    const auto atp = readText(files::readWhole(fixtures + "/ccd/ATP.cif"));
    ASSERT_TRUE(atp);
    // Of the 47 atoms 31 are heavy, which leaves 16 hydrogens.
    EXPECT_EQ(atp->atoms.size(), 47u);
    EXPECT_EQ(atp->heavyAtoms().size(), 31u); // C10 N5 O13 P3
    const auto pg = atp->index().at("PG");
    const auto o1g = atp->index().at("O1G");
    EXPECT_EQ(atp->bonds.front(), (ChemComponent::Bond{pg, o1g, ChemComponent::BondOrder::double_, false}));

    const auto hem = readText(files::readWhole(fixtures + "/ccd/HEM.cif"));
    ASSERT_TRUE(hem);
    const int fe = hem->index().at("FE");
    EXPECT_EQ(hem->atoms[std::size_t(fe)].elementZ, 26);
    // Takes a copy of the iron's list, so it does not depend on how long the result of
    // neighbours() lives.
    const auto ironBonds = hem->neighbours()[std::size_t(fe)];
    EXPECT_EQ(ironBonds.size(), 4u); // the four pyrrole nitrogens
    // The iron may stand at either end of a bond, so other() picks the end that is not the iron.
    for (const auto& bond : ironBonds) EXPECT_EQ(hem->atoms[std::size_t(ChemComponent::other(bond, fe))].elementZ, 7);

    // NAG's ring oxygen carries no hydrogen; its hydroxyl oxygens carry one each.
    const auto nag = readText(files::readWhole(fixtures + "/ccd/NAG.cif"));
    ASSERT_TRUE(nag);
    const auto h = nag->hydrogenCounts();
    EXPECT_EQ(h[std::size_t(nag->index().at("O5"))], 0);
    EXPECT_EQ(h[std::size_t(nag->index().at("O6"))], 1);
    // This is the methyl carbon of the acetyl group.
    EXPECT_EQ(h[std::size_t(nag->index().at("C8"))], 3);
}

// Each row becomes a component with one atom. The two asserts in the loop show that an unusable
// field costs only that field: the atom itself is still read.
TEST(ChemComponent, AtomFieldsFollowTheirRules) {
    struct Case {
        std::string row;
        std::string element;
        std::uint8_t z;
        int charge;
        bool aromatic;
        bool placed;
    };
    // An unknown symbol keeps its text with atomic number 0, and a question mark gives an empty
    // symbol. A sign may stand before the charge, as in +2, but 1+ and a number too large for an
    // int both give 0. The flag is set by y in either case. One coordinate that is missing or not
    // a number takes the whole position away.
    const std::vector<Case> cases = {
        {"CL1 Cl 0 N 1 2 3", "Cl", 17, 0, false, true},
        {"X1 Xx 0 N 1 2 3", "Xx", 0, 0, false, true},
        {"Q1 ? 0 N 1 2 3", "", 0, 0, false, true},
        {"N1 N -1 y 1 2 3", "N", 7, -1, true, true},
        {"N2 N +2 Y 1 2 3", "N", 7, 2, true, true},
        {"N3 N 1+ . 1 2 3", "N", 7, 0, false, true},
        {"N4 N 99999999999 N 1 2 3", "N", 7, 0, false, true},
        {"C1 C ? n 1 2 ?", "C", 6, 0, false, false},
        {"C2 C 0 N 1 . 3", "C", 6, 0, false, false},
        {"C3 C 0 N 1 2 abc", "C", 6, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const auto component = readText(definition({c.row}, {}));
        ASSERT_TRUE(component);
        ASSERT_EQ(component->atoms.size(), 1u);
        const auto& atom = component->atoms[0];
        EXPECT_EQ(atom.element, c.element);
        EXPECT_EQ(atom.elementZ, c.z);
        EXPECT_EQ(atom.charge, c.charge);
        EXPECT_EQ(atom.isAromatic, c.aromatic);
        EXPECT_EQ(atom.ideal.has_value(), c.placed);
        if (c.placed) {
            EXPECT_EQ(*atom.ideal, (Vec3{1, 2, 3}));
        }
    }
    // A missing aromatic item is no flag, as is a missing charge a charge of 0.
    const auto bare = readText("data_B\nloop_\n_chem_comp_atom.atom_id\n_chem_comp_atom.type_symbol\nC1 C\n");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->atoms[0].isAromatic);
    EXPECT_EQ(bare->atoms[0].charge, 0);
    EXPECT_FALSE(bare->atoms[0].ideal);
}

// Nine bond rows go in and four come out. Dropped are QUAD, DELO and the question mark, which are
// no known order, the row naming C9, which no atom has, and the row whose first name is a dot.
// Order words and flags are read in either case.
TEST(ChemComponent, BondRowsNeedKnownAtomsAndOrders) {
    const auto c = readText(definition({"C1 C 0 N 0 0 0", "C2 C 0 N 0 0 0", "? C 0 N 0 0 0", "C3 C 0 N 0 0 0"},
                                       {"C1 C2 doub n", "C2 C3 Trip y", "C1 C3 arom Y", "C1 C3 QUAD N", "C1 C3 DELO N",
                                        "C1 C3 ? N", "C1 C9 SING N", ". C1 SING N", "C3 C1 sing ."}));
    ASSERT_TRUE(c);
    ASSERT_EQ(c->atoms.size(), 3u); // the row without an atom id is skipped
    using O = ChemComponent::BondOrder;
    // Indices count the atoms that were kept, not the rows: C3 stands in the fourth row but is
    // atom 2, so "C2 C3" becomes {1, 2}. The ends keep the order of the row, which is why "C3 C1"
    // gives {2, 0}.
    const std::vector<ChemComponent::Bond> expected = {
        {0, 1, O::double_, false}, {1, 2, O::triple, true}, {0, 2, O::aromatic, true}, {2, 0, O::single, false}};
    EXPECT_EQ(c->bonds, expected);

    // Without a bond category the atoms still stand.
    const auto atomsOnly = readText(definition({"C1 C 0 N 0 0 0"}, {}));
    ASSERT_TRUE(atomsOnly);
    EXPECT_TRUE(atomsOnly->bonds.empty());

    // A later atom of the same name takes the name over, bonds included.
    const auto twice = readText(definition({"C1 C 0 N 0 0 0", "C1 N 0 N 0 0 0", "O1 O 0 N 0 0 0"}, {"C1 O1 SING N"}));
    ASSERT_TRUE(twice);
    // Both atoms stay in the list, but the name now leads to atom 1, so the bond to O1 becomes {1,
    // 2} and atom 0 is left without one.
    EXPECT_EQ(twice->index().at("C1"), 1);
    EXPECT_EQ(twice->bonds, (std::vector<ChemComponent::Bond>{{1, 2, O::single, false}}));
}

// An order has two spellings that do not stand in for each other: fromRawValue refuses SING, and
// fromCIF refuses SINGLE. An aromatic bond counts 1.5, so two of them at one atom add up to 3.
TEST(ChemComponent, BondOrdersHaveTheirWordsAndValences) {
    using O = ChemComponent::BondOrder;
    struct Case {
        O order;
        std::string_view raw, word;
        double valence;
    };
    for (const Case& c : {Case{O::single, "single", "SING", 1.0}, Case{O::double_, "double", "DOUB", 2.0},
                          Case{O::triple, "triple", "TRIP", 3.0}, Case{O::aromatic, "aromatic", "AROM", 1.5}}) {
        EXPECT_EQ(c.order.rawValue(), c.raw);
        EXPECT_EQ(O::fromRawValue(c.raw), c.order);
        EXPECT_EQ(O::fromCIF(c.word), c.order);
        EXPECT_EQ(c.order.valence(), c.valence);
    }
    for (std::optional<std::string_view> other :
         {std::optional<std::string_view>{}, {"QUAD"}, {"DELO"}, {""}, {"SINGLE"}})
        EXPECT_EQ(O::fromCIF(other), std::nullopt);
    EXPECT_EQ(O::fromRawValue("SING"), std::nullopt);
}

TEST(ChemComponent, HeaderComesFromChemCompOrTheBlockName) {
    const auto named = readText(definition(
        {"C1 C 0 N 0 0 0"}, {},
        "_chem_comp.id XYZ\n_chem_comp.name 'some name'\n_chem_comp.formula C\n_chem_comp.formula_weight 12.011\n"
        "_chem_comp.type NON-POLYMER\n"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->id, "XYZ");
    EXPECT_EQ(named->name, "some name");
    EXPECT_EQ(named->formula, "C");
    EXPECT_EQ(named->formulaWeight, 12.011);
    EXPECT_EQ(named->type, "NON-POLYMER");

    // This header has no id, so the block name steps in. An unknown name and a weight that is not
    // a number become nullopt without failing the read.
    const auto unknown =
        readText(definition({"C1 C 0 N 0 0 0"}, {}, "_chem_comp.name ?\n_chem_comp.formula_weight heavy\n"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->id, "BLOCK");
    EXPECT_EQ(unknown->name, std::nullopt);
    EXPECT_EQ(unknown->formulaWeight, std::nullopt);

    const auto headless = readText(definition({"C1 C 0 N 0 0 0"}, {}, ""));
    ASSERT_TRUE(headless);
    EXPECT_EQ(headless->id, "BLOCK");
    EXPECT_EQ(headless->name, std::nullopt);
    EXPECT_EQ(headless->formula, std::nullopt);
    EXPECT_EQ(headless->type, std::nullopt);
}

TEST(ChemComponent, NoAtomsIsNoComponentAndBadTextIsTheCIFError) {
    EXPECT_EQ(readText("data_X\n_chem_comp.id X\n"), std::nullopt);
    // A loop that names its items but has no rows counts the same as no atom category.
    EXPECT_EQ(readText("data_X\nloop_\n_chem_comp_atom.atom_id\n_chem_comp_atom.type_symbol\n"), std::nullopt);
    // Caught by hand because the kind of the error is checked too; FAIL is reached only if nothing
    // was thrown.
    try {
        readText("");
        FAIL() << "an empty text has no data block";
    } catch (const CIFError& e) {
        EXPECT_EQ(e.kind, CIFError::Kind::noDataBlock);
    }
    EXPECT_THROW(readText("data_X\n_chem_comp.name 'open\n"), CIFError);
}

TEST(ChemComponent, GraphQueriesSkipBondsOutsideTheAtoms) {
    const auto w = readText(water);
    ASSERT_TRUE(w);
    // Counts hydrogen neighbours for each atom: the oxygen has two, and each hydrogen has none
    // because it is bonded only to the oxygen.
    EXPECT_EQ(w->hydrogenCounts(), (std::vector<int>{2, 0, 0}));
    EXPECT_EQ(w->heavyAtoms(), (std::vector<int>{0}));
    const auto around = w->neighbours();
    ASSERT_EQ(around.size(), 3u);
    EXPECT_EQ(around[0], w->bonds);
    // A bond is listed at both of its ends, so the first bond appears under atom 0 and again under
    // atom 1.
    EXPECT_EQ(around[1], (std::vector<ChemComponent::Bond>{w->bonds[0]}));
    EXPECT_EQ(ChemComponent::other(w->bonds[0], 0), 1);
    EXPECT_EQ(ChemComponent::other(w->bonds[0], 1), 0);
    EXPECT_EQ(ChemComponent::other(w->bonds[0], 2), 0); // neither end: a

    ChemComponent broken = *w;
    // With three atoms, 7 lies past the end and -1 before the start. Such a bond is skipped whole,
    // so it does not show up at its valid end either, and the lists stay equal to those of the
    // water.
    broken.bonds.push_back({1, 7, ChemComponent::BondOrder::single, false});
    broken.bonds.push_back({-1, 0, ChemComponent::BondOrder::single, false});
    EXPECT_EQ(broken.neighbours(), around);
    EXPECT_EQ(broken.hydrogenCounts(), (std::vector<int>{2, 0, 0}));
    // The queries only pass over the stray bonds; they remain in the component and count when
    // components are compared.
    EXPECT_NE(broken, *w);
}
