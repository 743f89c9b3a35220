/*
 * Checks CrippenLogP in three ways: fixed sums for small molecules, the expected type of each
 * heavy atom in one crowded molecule, and RDKit's values read from a fixture. Small components are
 * put together by hand with ComponentBuilder, and larger ones are read from CIF fixtures. The sums
 * go through CrippenLogP::of, while the typing test calls CrippenLogP::type atom by atom through
 * typesOf, so a wrong type shows up under its atom's name and not just as a shifted total.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BuiltComponents.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBData/Chemistry/CrippenLogP.hpp"
#include "RDKitChemReference.hpp"

using namespace quib;
using quib::testing::ComponentBuilder;
using quib::testing::ethanol;
using Order = ChemComponent::BondOrder;
using Type = CrippenLogP::AtomType;

namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

// A ring of n aromatic atoms named <prefix>1..n, bonds alternating as a
// definition writes them, each atom carrying the hydrogens given.
ComponentBuilder& aromaticRing(ComponentBuilder& b, const std::string& prefix, const std::vector<std::string>& elements,
                               const std::vector<int>& hydrogens) {
    // For six atoms, k = 0, 2 and 4 make 1-2, 3-4 and 5-6 double, and k = 5 wraps round to close
    // the ring with a single bond 6-1. An odd n would put two double bonds on atom 1. The
    // hydrogens list needs one entry per element, as both are read with the same index.
    const int n = int(elements.size());
    for (int k = 0; k < n; ++k) b.atom(prefix + std::to_string(k + 1), elements[std::size_t(k)], 0, true);
    for (int k = 0; k < n; ++k)
        b.bond(prefix + std::to_string(k + 1), prefix + std::to_string((k + 1) % n + 1),
               k % 2 == 0 ? Order::double_ : Order::single, true);
    for (int k = 0; k < n; ++k) b.hydrogens(prefix + std::to_string(k + 1), hydrogens[std::size_t(k)]);
    return b;
}

ChemComponent water() { return ComponentBuilder("HOH").atom("O", "O").hydrogens("O", 2).build(); }
ChemComponent methane() { return ComponentBuilder("CH4").atom("C", "C").hydrogens("C", 4).build(); }
ChemComponent aceticAcid() {
    return ComponentBuilder("ACY")
        .atom("C1", "C")
        .atom("C2", "C")
        .atom("O1", "O")
        .atom("O2", "O")
        .bond("C1", "C2")
        .bond("C2", "O1", Order::double_)
        .bond("C2", "O2")
        .hydrogens("C1", 3)
        .hydrogens("O2", 1)
        .build();
}
ChemComponent benzene() {
    ComponentBuilder b("BNZ");
    return aromaticRing(b, "C", std::vector<std::string>(6, "C"), std::vector<int>(6, 1)).build();
}
ChemComponent naphthalene() {
    ComponentBuilder b("NAP");
    // Two rings sharing the bond C1-C6; the fused carbons carry no hydrogen.
    aromaticRing(b, "C", std::vector<std::string>(6, "C"), {0, 1, 1, 1, 1, 0});
    for (int k = 1; k <= 4; ++k) b.atom("D" + std::to_string(k), "C", 0, true);
    // The second ring closes over C1 and C6. C1 already has its double bond to C2, and C6 has one
    // to C5, so D1 and D4 join them by single bonds and each carbon ends up with exactly one
    // double bond.
    b.bond("C1", "D1", Order::single, true).bond("D1", "D2", Order::double_, true);
    b.bond("D2", "D3", Order::single, true)
        .bond("D3", "D4", Order::double_, true)
        .bond("D4", "C6", Order::single, true);
    for (int k = 1; k <= 4; ++k) b.hydrogens("D" + std::to_string(k), 1);
    return b.build();
}
// Spiro[4.5]decane: a five- and a six-membered ring sharing the atom S.
ChemComponent spiroDecane() {
    ComponentBuilder b("SPI");
    b.atom("S", "C").chain("A", "C", 4, false).chain("B", "C", 5, false);
    // S closes both chains, so it has four ring neighbours and gets no hydrogens below: with A1 to
    // A4 it makes the five-membered ring, with B1 to B5 the six-membered one.
    b.bond("S", "A1").bond("A4", "S").bond("S", "B1").bond("B5", "S");
    for (int k = 1; k <= 4; ++k) b.hydrogens("A" + std::to_string(k), 2);
    for (int k = 1; k <= 5; ++k) b.hydrogens("B" + std::to_string(k), 2);
    return b.build();
}

// The types of the heavy atoms, keyed by atom id. An atom without a type is left out, so comparing
// with a full expected map fails on the missing id.
std::map<std::string, Type> typesOf(const ChemComponent& c) {
    const auto neighbours = c.neighbours();
    const auto hydrogens = c.hydrogenCounts();
    std::map<std::string, Type> out;
    for (std::size_t k = 0; k < c.atoms.size(); ++k)
        if (c.atoms[k].elementZ != 1)
            if (const auto type = CrippenLogP::type(int(k), c, neighbours, hydrogens))
                out.emplace(c.atoms[k].id, *type);
    return out;
}

} // namespace

TEST(CrippenLogP, SumsTheContributionsOfSmallMolecules) {
    ComponentBuilder metal("MTL");
    metal.atom("B1", "B").hydrogens("B1", 3);
    // Six atoms without a type show the difference between the two reports: untyped lists all six,
    // while the sentence from absence() stops after four names.
    ComponentBuilder six("SIX");
    for (int k = 1; k <= 6; ++k) six.atom("ZN" + std::to_string(k), "Zn");
    ComponentBuilder ammonium("NH4");
    ammonium.atom("N", "N", 1).hydrogens("N", 4);
    ComponentBuilder thiophenyl("TPH");
    aromaticRing(thiophenyl, "C", std::vector<std::string>(6, "C"), {0, 1, 1, 1, 1, 1});
    thiophenyl.atom("S", "S").bond("C1", "S").hydrogens("S", 1);
    // Methane plus a hydrogen bonded to nothing. The expected sum is methane's own 0.6361, so HX
    // must neither add to the value nor appear among the untyped atoms.
    ComponentBuilder loneHydrogen = ComponentBuilder("CH4");
    loneHydrogen.atom("C", "C").hydrogens("C", 4).atom("HX", "H");

    struct Case {
        std::string name;
        ChemComponent component;
        std::optional<double> value;
        std::vector<std::string> untyped;
        std::optional<std::string> absence;
    };
    // A case has either a value or an absence sentence. Benzene shows the arithmetic: six
    // equivalent CH units at 0.2811 each give 1.6866. The empty component has no untyped atoms to
    // list, yet still needs a sentence of its own.
    const std::vector<Case> cases{
        {"water", water(), -0.8247, {}, {}},
        {"methane", methane(), 0.6361, {}, {}},
        {"ethanol", ethanol(), -0.0014, {}, {}},
        {"acetic acid", aceticAcid(), 0.0909, {}, {}},
        {"benzene", benzene(), 1.6866, {}, {}},
        {"a lone hydrogen", loneHydrogen.build(), 0.6361, {}, {}},
        {"borane", metal.build(), {}, {"B1"}, "atoms this build cannot type: B1"},
        {"six zinc atoms",
         six.build(),
         {},
         {"ZN1", "ZN2", "ZN3", "ZN4", "ZN5", "ZN6"},
         "atoms this build cannot type: ZN1, ZN2, ZN3, ZN4"},
        {"ammonium", ammonium.build(), {}, {"N"}, "atoms this build cannot type: N"},
        {"thiophenol", thiophenyl.build(), {}, {"C1"}, "atoms this build cannot type: C1"},
        {"no atoms", ChemComponent{}, {}, {}, "this component has no atoms"},
    };
    for (const Case& c : cases) {
        const auto result = CrippenLogP::of(c.component);
        // Has to be an ASSERT, because the value is dereferenced just below; a mismatch ends the
        // test there and the remaining cases do not run.
        ASSERT_EQ(result.value.has_value(), c.value.has_value()) << c.name;
        if (c.value) {
            EXPECT_NEAR(*result.value, *c.value, 1e-9) << c.name;
        }
        // Both sides are optionals, so this also requires the unvalidated sum to be empty whenever
        // the value is.
        EXPECT_EQ(result.unvalidatedSum, result.value) << c.name;
        EXPECT_EQ(result.untyped, c.untyped) << c.name;
        EXPECT_EQ(result.absence(), c.absence) << c.name;
    }
    EXPECT_EQ(CrippenLogP::Result::method, "Wildman–Crippen 1999");
}

TEST(CrippenLogP, TypesAtomsByTheFirstRuleThatApplies) {
    // Nitro group and nitrile on toluene's ring carbons, an aryl ether and a
    // phosphate: the rules that look past the atom's own bonds.
    ComponentBuilder b("MIX");
    aromaticRing(b, "R", std::vector<std::string>(6, "C"), {0, 0, 0, 0, 1, 1});
    b.atom("CM", "C").bond("R1", "CM").hydrogens("CM", 3);
    b.atom("N", "N", 1).atom("ON1", "O").atom("ON2", "O", -1);
    b.bond("R2", "N").bond("N", "ON1", Order::double_).bond("N", "ON2");
    b.atom("CN", "C").atom("NC", "N").bond("R4", "CN").bond("CN", "NC", Order::triple);
    // CE is bonded to the ether oxygen, the aldehyde carbon CK and the phosphorus added below,
    // which ties the ether, carbonyl and phosphate groups into one molecule.
    b.atom("OE", "O").atom("CE", "C").atom("CK", "C").atom("OK", "O");
    b.bond("R3", "OE").bond("OE", "CE").hydrogens("CE", 1).bond("CE", "CK").bond("CK", "OK", Order::double_);
    b.hydrogens("CK", 1);
    // OP2 has a single bond, no hydrogen and no charge, yet must get the same type as the
    // double-bonded OP1; only OP3, which carries a hydrogen, is typed differently.
    b.atom("P", "P").atom("OP1", "O").atom("OP2", "O").atom("OP3", "O");
    b.bond("CE", "P").bond("P", "OP1", Order::double_).bond("P", "OP2").bond("P", "OP3").hydrogens("OP3", 1);
    const auto types = typesOf(b.build());
    const std::map<std::string, Type> expected{
        {"R1", Type::C21}, {"R2", Type::C22}, {"R3", Type::C23}, {"R4", Type::C21}, {"R5", Type::C18},
        {"CM", Type::C8},  {"N", Type::N10},  {"ON1", Type::O5}, {"ON2", Type::O5}, {"CN", Type::C7},
        {"NC", Type::N9},  {"OE", Type::O4},  {"CE", Type::C4},  {"CK", Type::C5},  {"OK", Type::O9},
        {"P", Type::P},    {"OP1", Type::O7}, {"OP2", Type::O7}, {"OP3", Type::O1}, {"R6", Type::C18},
    };
    // Comparing whole maps catches a missing or an extra atom as well as a wrong type.
    EXPECT_EQ(types, expected);
    // Raw names are case-sensitive, and a name that follows the pattern, such as C13, is still
    // refused when there is no such type.
    EXPECT_EQ(Type::fromRawValue("Cl"), Type(Type::Cl));
    EXPECT_FALSE(Type::fromRawValue("CL"));
    EXPECT_FALSE(Type::fromRawValue("C13"));
}

TEST(CrippenLogP, AgreesWithRDKit) {
    const auto reference = quib::testing::readRDKitChem((fixtures / "ccd/rdkit_chem.txt").string());
    std::map<std::string, ChemComponent> molecules{
        {"water", water()},
        {"methane", methane()},
        {"ethanol", ethanol()},
        {"acetic acid", aceticAcid()},
        {"benzene", benzene()},
        {"naphthalene", naphthalene()},
        {"spiro[4.5]decane", spiroDecane()},
    };
    for (const std::string code : {"ADP", "ANP", "AP5", "ATP", "HEM", "NAG", "REA", "STI"})
        molecules.emplace(code, *ChemComponent::read(files::readWhole(fixtures / "ccd" / (code + ".cif"))));
    for (const auto& [name, component] : molecules) {
        // Stops before reference.at could throw on an absent key. The names in the map must
        // therefore match the reference file's keys exactly, HEM included, since this runs before
        // its exception.
        ASSERT_TRUE(reference.contains(name)) << name;
        const auto result = CrippenLogP::of(component);
        // Haem's iron has no type here, where RDKit gives metals one.
        if (name == "HEM") {
            EXPECT_EQ(result.absence(), "atoms this build cannot type: FE");
            continue;
        }
        ASSERT_TRUE(result.value) << name;
        EXPECT_NEAR(*result.value, reference.at(name).logP, 0.01) << name;
    }
    // Seven built by hand and eight read from files. emplace ignores a key that is already there,
    // so a repeated code would show here as a lower count.
    EXPECT_EQ(molecules.size(), 15u);
}
