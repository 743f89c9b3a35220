/*
 * Checks the polar surface area summed from atom contributions, first on small molecules built by
 * hand, then on dictionary components compared with RDKit. ComponentBuilder makes the atoms and
 * bonds, and PolarSurfaceArea::of returns two totals, one over N and O and one that adds S and P,
 * with the names of the atoms it found no contribution for. The search for three-membered rings
 * has its own test, because atoms in such rings take different contributions. The last test reads
 * each component named in the reference file from the .cif file with the same code, so the two
 * sets of fixtures must stay in step.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "BuiltComponents.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBData/Chemistry/PolarSurfaceArea.hpp"
#include "RDKitReference.hpp"

using namespace quib;
using quib::testing::ComponentBuilder;
using Order = ChemComponent::BondOrder;

namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

// Pyridine, its ring bonds written the two ways a definition marks them aromatic.
ChemComponent pyridine(bool flaggedKekule) {
    // With flaggedKekule the bonds alternate double and single and carry the aromatic flag;
    // without it they have the aromatic order and no flag. Both must give the same area.
    ComponentBuilder b("PYR");
    b.atom("N1", "N", 0, true);
    for (int k = 2; k <= 6; ++k) b.atom("C" + std::to_string(k), "C", 0, true).hydrogens("C" + std::to_string(k), 1);
    const std::vector<std::string> ring{"N1", "C2", "C3", "C4", "C5", "C6"};
    for (std::size_t k = 0; k < ring.size(); ++k) {
        // Even k gives a double bond: N1=C2, C3=C4 and C5=C6, with single bonds between them, so
        // each ring atom has exactly one double bond.
        const Order order = !flaggedKekule ? Order::aromatic : k % 2 == 0 ? Order::double_ : Order::single;
        // The modulo closes the ring: at k = 5 the partner is ring[0], which bonds C6 to N1.
        b.bond(ring[k], ring[(k + 1) % ring.size()], order, flaggedKekule);
    }
    return b.build();
}

} // namespace

// Each expected value is the sum of the contributions of single atoms. Acetic acid gives 17.07 for
// the carbonyl oxygen and 20.23 for the hydroxyl, 37.30 together.
TEST(PolarSurfaceArea, ContributionsBySmallMolecules) {
    // Without its hydrogens O2 has one single bond, no charge and no hydrogen, which matches no
    // entry. It is then reported and adds nothing, so only the 17.07 of O1 is left.
    const auto acetic = [](bool withHydrogens) {
        ComponentBuilder b("ACY");
        b.atom("C1", "C").atom("C2", "C").atom("O1", "O").atom("O2", "O");
        b.bond("C1", "C2").bond("C2", "O1", Order::double_).bond("C2", "O2");
        if (withHydrogens) b.hydrogens("C1", 3).hydrogens("O2", 1);
        return b.build();
    };
    // Three-membered rings of C1, C2 and X, hydrogens on X as given.
    const auto triangle = [](const std::string& element, int hydrogens, Order toC1 = Order::single) {
        // A double bond to C1 makes X the nitrogen of an azirine. That case expects 12.36, a value
        // used although the ring has no entry of its own, and X is not reported as unmatched.
        ComponentBuilder b("TRI");
        b.atom("C1", "C").atom("C2", "C").atom("X", element);
        b.bond("C1", "C2").bond("C1", "X", toC1).bond("X", "C2").hydrogens("C2", 2);
        if (hydrogens > 0) b.hydrogens("X", hydrogens);
        return b.build();
    };
    // Here the ring nitrogen has three carbons and no hydrogen, which lowers its contribution from
    // the 21.94 of aziridine to 3.01.
    ComponentBuilder methylAziridine = ComponentBuilder();
    methylAziridine.atom("C1", "C").atom("C2", "C").atom("X", "N").atom("CM", "C");
    methylAziridine.bond("C1", "C2").bond("C1", "X").bond("X", "C2").bond("X", "CM").hydrogens("CM", 3);

    struct Case {
        std::string name;
        ChemComponent component;
        double value, includingSulfurAndPhosphorus;
        // Names of the atoms that matched no entry. They add nothing to either total, so a
        // molecule can have area 0 because it has no polar atom (propane) or because its polar
        // atom is unknown (ammonia on zinc).
        std::vector<std::string> unmatched;
    };
    const std::vector<Case> cases{
        {"ethanol", quib::testing::ethanol(), 20.23, 20.23, {}},
        {"acetic acid", acetic(true), 37.30, 37.30, {}},
        {"acetic acid without its hydrogens", acetic(false), 17.07, 17.07, {"O2"}},
        {"acetate",
         ComponentBuilder()
             .atom("C1", "C")
             .atom("O1", "O")
             .atom("O2", "O", -1)
             .bond("C1", "O1", Order::double_)
             .bond("C1", "O2")
             .build(),
         40.13,
         40.13,
         {}},
        {"epoxide", triangle("O", 0), 12.53, 12.53, {}},
        {"aziridine", triangle("N", 1), 21.94, 21.94, {}},
        {"N-methylaziridine", methylAziridine.build(), 3.01, 3.01, {}},
        {"azirine, whose ring entry is missing", triangle("N", 0, Order::double_), 12.36, 12.36, {}},
        {"acetonitrile",
         ComponentBuilder().atom("C1", "C").atom("N", "N").bond("C1", "N", Order::triple).build(),
         23.79,
         23.79,
         {}},
        {"methylammonium",
         ComponentBuilder().atom("C1", "C").atom("N", "N", 1).bond("C1", "N").hydrogens("N", 3).build(),
         27.64,
         27.64,
         {}},
        {"pyridine, flagged Kekulé bonds", pyridine(true), 12.89, 12.89, {}},
        {"pyridine, aromatic bond orders", pyridine(false), 12.89, 12.89, {}},
        {"methanethiol",
         ComponentBuilder().atom("C1", "C").atom("S", "S").bond("C1", "S").hydrogens("S", 1).build(),
         0,
         38.80,
         {}},
        {"methyl phosphate",
         ComponentBuilder()
             .atom("C1", "C")
             .atom("O1", "O")
             .atom("P", "P")
             .atom("O2", "O")
             .atom("O3", "O")
             .atom("O4", "O")
             .bond("C1", "O1")
             .bond("O1", "P")
             .bond("P", "O2", Order::double_)
             .bond("P", "O3")
             .bond("P", "O4")
             .hydrogens("O3", 1)
             .hydrogens("O4", 1)
             .build(),
         9.23 + 17.07 + 20.23 + 20.23,
         9.23 + 17.07 + 20.23 + 20.23 + 9.81,
         {}},
        {"ammonia on zinc",
         ComponentBuilder().atom("ZN", "Zn").atom("N", "N").bond("ZN", "N").hydrogens("N", 3).build(),
         0,
         0,
         {"N"}},
        {"propane", ComponentBuilder().chain("C", "C", 3, false).build(), 0, 0, {}},
    };
    // The two totals differ only where S or P is present: methanethiol goes from 0 to 38.80, and
    // methyl phosphate gains 9.81 for its phosphorus.
    for (const Case& c : cases) {
        const auto result = PolarSurfaceArea::of(c.component);
        EXPECT_NEAR(result.value, c.value, 1e-9) << c.name;
        EXPECT_NEAR(result.includingSulfurAndPhosphorus, c.includingSulfurAndPhosphorus, 1e-9) << c.name;
        EXPECT_EQ(result.unmatched, c.unmatched) << c.name;
    }
    // The size is pinned so that an entry added or lost shows here, even if no molecule above uses
    // it.
    EXPECT_EQ(PolarSurfaceArea::table().size(), 42u);
    EXPECT_EQ(PolarSurfaceArea::Result::method, "Ertl 2000, N and O");
}

TEST(PolarSurfaceArea, ThreeMemberedRingsOverHeavyAtoms) {
    // The result holds indices into the component's atom list, not names. The neighbour lists are
    // passed in by the caller.
    const auto atomsOf = [](const ChemComponent& c) {
        return PolarSurfaceArea::threeMemberedRingAtoms(c, c.neighbours());
    };
    // The chain closes into a ring of C1, C2 and C3, at indices 0 to 2. CM comes after them at
    // index 3 and must stay out of the result, since it is bonded to the ring but not part of it.
    ComponentBuilder cyclopropylMethane = ComponentBuilder().chain("C", "C", 3, true);
    cyclopropylMethane.atom("CM", "C").bond("C1", "CM").hydrogens("C2", 2);
    ChemComponent stray = ComponentBuilder().chain("C", "C", 3, true).build();
    // Only indices 0 to 2 exist, so this bond points at no atom. Both neighbours() and the ring
    // search have to pass over it and still find the real ring.
    stray.bonds.push_back({0, 9, Order::single, false});

    struct Case {
        std::string name;
        ChemComponent component;
        std::set<int> expected;
    };
    const std::vector<Case> cases{
        {"cyclopropane with a methyl", cyclopropylMethane.build(), {0, 1, 2}},
        {"a hydrogen bonded to both carbons of ethane",
         ComponentBuilder()
             .atom("C1", "C")
             .atom("C2", "C")
             .atom("H", "H")
             .bond("C1", "C2")
             .bond("C1", "H")
             .bond("H", "C2")
             .build(),
         {}},
        {"cyclobutane", ComponentBuilder().chain("C", "C", 4, true).build(), {}},
        {"a bond to an atom outside the list", stray, {0, 1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(atomsOf(c.component), c.expected) << c.name;
}

TEST(PolarSurfaceArea, AgreesWithRDKitOnDictionaryComponents) {
    // Haem is the one component the table does not cover (the iron-bound N of
    // NB and ND, with two single bonds and a double one), and RDKit does not
    // sanitise it either.
    const auto reference = quib::testing::readRDKitReference((fixtures / "ccd/rdkit.txt").string());
    // The loop below runs over what was read, so an empty or shortened reference would pass
    // without checking anything.
    ASSERT_EQ(reference.size(), 8u);
    for (const auto& [code, expected] : reference) {
        const auto component = ChemComponent::read(files::readWhole(fixtures / "ccd" / (code + ".cif")));
        ASSERT_TRUE(component) << code;
        const auto result = PolarSurfaceArea::of(*component);
        if (code == "HEM") {
            // Only the two nitrogens are reported; the other polar atoms of haem, its oxygens
            // among them, do find an entry.
            EXPECT_EQ(result.unmatched, (std::vector<std::string>{"NB", "ND"}));
            EXPECT_FALSE(expected.tpsa);
            // There is no RDKit value to compare with, and the assertions below would fail for
            // this component.
            continue;
        }
        EXPECT_TRUE(result.unmatched.empty()) << code;
        ASSERT_TRUE(expected.tpsa) << code;
        // The tolerance is far wider than the 1e-9 used for the small molecules, but still below
        // the smallest contribution seen there, 3.01, so a polar atom left out would not pass.
        EXPECT_NEAR(result.value, expected.tpsa->first, 0.1) << code;
        EXPECT_NEAR(result.includingSulfurAndPhosphorus, expected.tpsa->second, 0.1) << code;
    }
}
