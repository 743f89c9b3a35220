#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "BuiltComponents.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBData/Chemistry/MolecularRings.hpp"
#include "QUIBData/Chemistry/SMILES.hpp"
#include "QUIBData/Files/CIFDocument.hpp"
#include "QUIBData/Model/Element.hpp"
#include "RDKitReference.hpp"

using namespace quib;
using quib::testing::ComponentBuilder;
using Ring = MolecularRings::Ring;

namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

// Naphthalene: C1-C6 one ring, D1-D4 the far side of the other, fused on C1-C6.
ComponentBuilder naphthalene() {
    ComponentBuilder b("NAP");
    b.chain("C", "C", 6, true).chain("D", "C", 4, false).bond("C1", "D1").bond("D4", "C6");
    return b;
}

ChemComponent ring(int size) { return ComponentBuilder().chain("C", "C", size, true).build(); }

Ring counting(int from, int to) {
    Ring out;
    for (int k = from; k <= to; ++k) out.push_back(k);
    return out;
}

// A ring of n found by the macrocycle search through its first bond (0, 1):
// from 0 the long way round to 1.
Ring theLongWayRound(int n) {
    Ring out{0};
    for (int k = n - 1; k >= 1; --k) out.push_back(k);
    return out;
}

bool bonded(const ChemComponent& c, int i, int j) {
    return std::any_of(c.bonds.begin(), c.bonds.end(),
                       [&](const auto& b) { return (b.a == i && b.b == j) || (b.a == j && b.b == i); });
}

// Each ring is a closed path of distinct atoms over the component's bonds.
void expectClosedPaths(const ChemComponent& c, const std::vector<Ring>& rings, const std::string& name) {
    for (const Ring& r : rings) {
        EXPECT_EQ(std::set<int>(r.begin(), r.end()).size(), r.size()) << name;
        for (std::size_t k = 0; k < r.size(); ++k)
            EXPECT_TRUE(bonded(c, r[k], r[(k + 1) % r.size()])) << name << " " << MolecularRings::canonical(r);
    }
}

// The elements of each ring, sorted, and the rings sorted: what two readings of
// one molecule with different atom names and orders can be compared by.
template <typename Ring, typename ElementOf>
std::vector<std::vector<std::string>> ringElements(const std::vector<Ring>& rings, ElementOf elementOf) {
    std::vector<std::vector<std::string>> out;
    for (const auto& ring : rings) {
        std::vector<std::string> elements;
        for (const auto& atom : ring) elements.push_back(elementOf(atom));
        std::sort(elements.begin(), elements.end());
        out.push_back(std::move(elements));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> ids(const ChemComponent& c, const std::set<int>& atoms) {
    std::vector<std::string> out;
    for (const int k : atoms) out.push_back(c.atoms[std::size_t(k)].id);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(MolecularRings, SmallestRingsOfHandMadeMolecules) {
    ComponentBuilder benzene("BNZ");
    benzene.chain("C", "C", 6, true);
    for (int k = 1; k <= 6; ++k) benzene.hydrogens("C" + std::to_string(k), 1);

    ComponentBuilder doubled = ComponentBuilder().chain("C", "C", 6, true);
    for (int k = 1; k <= 6; ++k) doubled.bond("C" + std::to_string(k), "C" + std::to_string(k % 6 + 1));

    // Spiro[4.5]decane: the five-ring C1-C5 and the six-ring through C1 and D1-D5.
    ComponentBuilder spiro = ComponentBuilder("SPI").chain("C", "C", 5, true).chain("D", "C", 5, false);
    spiro.bond("C1", "D1").bond("D5", "C1");

    // Bicyclo[2.2.2]octane: three two-atom bridges between B1 and B2; any two
    // rings use every bond of the third.
    ComponentBuilder bicyclo("BCO");
    bicyclo.atom("B1", "C").atom("B2", "C");
    for (const std::string bridge : {"P", "Q", "R"})
        bicyclo.chain(bridge, "C", 2, false).bond("B1", bridge + "1").bond(bridge + "2", "B2");

    // A chelate: Zn bound to both nitrogens of ethylenediamine; with carbon in
    // its place the same graph has a five-ring.
    const auto chelate = [](const std::string& element) {
        return ComponentBuilder()
            .atom("N1", "N")
            .atom("C1", "C")
            .atom("C2", "C")
            .atom("N2", "N")
            .atom("M", element)
            .bond("N1", "C1")
            .bond("C1", "C2")
            .bond("C2", "N2")
            .bond("M", "N1")
            .bond("M", "N2")
            .build();
    };
    // A hydrogen bonded to both carbons of ethane closes no ring; a carbon does.
    const auto bridged = [](const std::string& element) {
        return ComponentBuilder()
            .atom("C1", "C")
            .atom("C2", "C")
            .atom("X", element)
            .bond("C1", "C2")
            .bond("C1", "X")
            .bond("X", "C2")
            .build();
    };

    ComponentBuilder ringAndMacrocycle = ComponentBuilder().chain("M", "C", 12, true).chain("C", "C", 6, true);
    ringAndMacrocycle.bond("M1", "C1");

    ChemComponent stray = ring(6);
    stray.bonds.push_back({0, 40, ChemComponent::BondOrder::single, false});
    stray.bonds.push_back({-3, 2, ChemComponent::BondOrder::single, false});

    struct Case {
        std::string name;
        ChemComponent component;
        std::vector<Ring> expected;
    };
    const std::vector<Case> cases{
        {"benzene", benzene.build(), {counting(0, 5)}},
        {"every bond listed twice", doubled.build(), {counting(0, 5)}},
        {"naphthalene, and no ten-ring", naphthalene().build(), {counting(0, 5), {0, 5, 9, 8, 7, 6}}},
        {"spiro[4.5]decane", spiro.build(), {counting(0, 4), {0, 5, 6, 7, 8, 9}}},
        {"bicyclo[2.2.2]octane", bicyclo.build(), {{0, 2, 3, 1, 5, 4}, {0, 2, 3, 1, 7, 6}}},
        {"three-ring", ring(3), {{0, 1, 2}}},
        {"nine-ring, the largest searched exhaustively", ring(9), {counting(0, 8)}},
        {"ten-ring, from the macrocycle search", ring(10), {theLongWayRound(10)}},
        {"twelve-ring", ring(12), {theLongWayRound(12)}},
        {"24-ring", ring(24), {theLongWayRound(24)}},
        {"25-ring", ring(25), {}},
        {"26-ring", ring(26), {}},
        {"six-ring before the twelve-ring", ringAndMacrocycle.build(), {counting(12, 17), theLongWayRound(12)}},
        {"chelating zinc", chelate("Zn"), {}},
        {"the same graph through a carbon", chelate("C"), {{0, 1, 2, 3, 4}}},
        {"hydrogen bridge", bridged("H"), {}},
        {"carbon bridge", bridged("C"), {{0, 1, 2}}},
        {"chain only", ComponentBuilder().chain("C", "C", 8, false).build(), {}},
        {"no bonds", ComponentBuilder().atom("C1", "C").atom("C2", "C").build(), {}},
        {"bonds naming atoms outside the list", stray, {counting(0, 5)}},
    };
    for (const Case& c : cases) {
        const auto rings = MolecularRings::smallest(c.component);
        EXPECT_EQ(rings, c.expected) << c.name;
        expectClosedPaths(c.component, rings, c.name);
    }
}

TEST(MolecularRings, GraphsFarDenserOrLargerThanMoleculesEndWithRingsOnEveryRingBond) {
    // Fourteen atoms each bonded to all the others: the exhaustive walk
    // would run for minutes; it stops early and the bonds it left get the
    // smallest cycle through them, so every bond is on a ring and each ring
    // adds one (the cycle count of the graph, 91 - 14 + 1).
    ComponentBuilder b("DNS");
    for (int i = 0; i < 14; ++i) b.atom("C" + std::to_string(i), "C");
    for (int i = 0; i < 14; ++i)
        for (int j = i + 1; j < 14; ++j) b.bond("C" + std::to_string(i), "C" + std::to_string(j));
    const ChemComponent dense = b.build();
    const auto rings = MolecularRings::smallest(dense);
    expectClosedPaths(dense, rings, "dense");
    EXPECT_EQ(rings.size(), 78u);
    std::unordered_set<std::uint64_t> onRings;
    for (const Ring& r : rings) {
        const auto keys = MolecularRings::bondKeys(r);
        onRings.insert(keys.begin(), keys.end());
    }
    EXPECT_EQ(onRings.size(), dense.bonds.size());
    EXPECT_EQ(MolecularRings::systems(rings).size(), 1u);

    EXPECT_TRUE(MolecularRings::smallest(ring(5000)).empty());
}

TEST(MolecularRings, SystemsJoinRingsThatShareABond) {
    struct Case {
        std::string name;
        std::vector<Ring> rings;
        std::vector<std::vector<int>> expected;
    };
    const std::vector<Case> cases{
        {"none", {}, {}},
        {"naphthalene", MolecularRings::smallest(naphthalene().build()), {{0, 1}}},
        {"spiro: one shared atom", {counting(0, 4), {0, 5, 6, 7, 8, 9}}, {{0}, {1}}},
        // Rings 0 and 3 fuse through ring 2; the lone rings 1 and 4 follow by first index.
        {"largest first, then by first ring",
         {{0, 1, 2, 3, 4, 5}, {20, 21, 22}, {4, 5, 10, 11, 12, 13}, {12, 13, 14, 15, 16}, {30, 31, 32}},
         {{0, 2, 3}, {1}, {4}}},
        {"equal sizes by first ring", {{10, 11, 12}, {0, 1, 2, 3}, {3, 2, 7, 8}, {10, 12, 13}}, {{0, 3}, {1, 2}}},
    };
    for (const Case& c : cases) EXPECT_EQ(MolecularRings::systems(c.rings), c.expected) << c.name;

    const ChemComponent n = naphthalene().build();
    const auto rings = MolecularRings::smallest(n);
    EXPECT_EQ(MolecularRings::atoms({0, 1}, rings), std::set<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(MolecularRings::atoms({1, 7, -1}, rings), std::set<int>({0, 5, 6, 7, 8, 9}));
}

TEST(MolecularRings, AgreeWithRDKitOnDictionaryComponents) {
    const auto reference = quib::testing::readRDKitReference((fixtures / "ccd/rdkit.txt").string());
    ASSERT_EQ(reference.size(), 8u);
    for (const auto& [code, expected] : reference) {
        const auto component = ChemComponent::read(files::readWhole(fixtures / "ccd" / (code + ".cif")));
        ASSERT_TRUE(component) << code;
        const auto rings = MolecularRings::smallest(*component);
        expectClosedPaths(*component, rings, code);

        std::vector<std::vector<std::string>> found;
        for (const Ring& r : rings) found.push_back(ids(*component, std::set<int>(r.begin(), r.end())));
        std::vector<std::vector<std::string>> wanted = expected.rings;
        std::sort(found.begin(), found.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(found, wanted) << code;

        std::vector<std::pair<int, std::vector<std::string>>> systems;
        for (const auto& system : MolecularRings::systems(rings))
            systems.emplace_back(int(system.size()), ids(*component, MolecularRings::atoms(system, rings)));
        auto wantedSystems = expected.systems;
        std::sort(systems.begin(), systems.end());
        std::sort(wantedSystems.begin(), wantedSystems.end());
        EXPECT_EQ(systems, wantedSystems) << code;
    }
}

TEST(MolecularRings, TheSameMoleculesReadFromTheirSMILESThroughRDKitHaveTheSameRings) {
    // The dictionary's own SMILES of each component, parsed by RDKit through
    // the exported functions: other atom names and order, the same rings.
    // RDKit refuses haem's SMILES (its iron-bound nitrogens are too valent).
    const auto reference = quib::testing::readRDKitReference((fixtures / "ccd/rdkit.txt").string());
    for (const auto& [code, expected] : reference) {
        const std::string text = files::readWhole(fixtures / "ccd" / (code + ".cif"));
        const CIFDocument document = CIFDocument::parse(text);
        const CIFCategory* descriptors = document.first()["pdbx_chem_comp_descriptor"];
        ASSERT_TRUE(descriptors) << code;
        std::string smiles;
        for (std::int64_t row = 0; row < descriptors->rowCount; ++row)
            if (descriptors->string("type", row) == "SMILES" &&
                descriptors->string("program", row) == "OpenEye OEToolkits")
                smiles = std::string(*descriptors->string("descriptor", row));
        ASSERT_FALSE(smiles.empty()) << code;
        if (code == "HEM") {
            EXPECT_THROW(SMILES::component(smiles, false), SMILES::Refusal);
            continue;
        }

        const ChemComponent parsed = SMILES::component(smiles, false);
        const auto rings = MolecularRings::smallest(parsed);
        const ChemComponent dictionary = *ChemComponent::read(text);
        std::map<std::string, std::string> elementByID;
        for (const auto& atom : dictionary.atoms) elementByID[atom.id] = std::string(*Element::symbol(atom.elementZ));
        EXPECT_EQ(ringElements(rings, [&](int k) { return *Element::symbol(parsed.atoms[std::size_t(k)].elementZ); }),
                  ringElements(expected.rings, [&](const std::string& id) { return elementByID.at(id); }))
            << code;

        std::multiset<std::pair<int, std::size_t>> systems, wanted;
        for (const auto& system : MolecularRings::systems(rings))
            systems.emplace(int(system.size()), MolecularRings::atoms(system, rings).size());
        for (const auto& [count, atoms] : expected.systems) wanted.emplace(count, atoms.size());
        EXPECT_EQ(systems, wanted) << code;
    }
}
