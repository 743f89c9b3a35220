#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <set>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/BondInference.hpp"

using namespace quib;
using quib::testing::AtomExtras;
using quib::testing::StructureBuilder;

namespace {

using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

Pairs pairsOf(const BondTable& table) {
    Pairs out;
    for (const Bond& b : table.bonds()) out.emplace_back(b.a, b.b);
    return out;
}

std::vector<std::int32_t> listOf(const BondTable& table, std::int64_t atom) {
    const auto span = table.neighbours(atom);
    return {span.begin(), span.end()};
}

// Every bond appears once in each end's list and the lists hold nothing else.
void expectListsMatchBonds(const BondTable& table) {
    std::multiset<std::pair<std::int32_t, std::int32_t>> fromLists, fromBonds;
    for (std::int64_t atom = 0; atom < table.perAtomCount(); ++atom)
        for (std::int32_t partner : table.neighbours(atom)) fromLists.emplace(std::int32_t(atom), partner);
    for (const Bond& b : table.bonds()) {
        fromBonds.emplace(b.a, b.b);
        fromBonds.emplace(b.b, b.a);
    }
    EXPECT_EQ(fromLists, fromBonds);
}

} // namespace

TEST(BondInference, DistanceRuleForPairs) {
    const struct {
        const char* name;
        const char *first, *second;
        float distance;
        bool bonded;
    } cases[] = {
        {"C-C single", "C", "C", 1.54f, true},   {"C-C too far", "C", "C", 1.98f, false},
        {"C-H", "C", "H", 1.09f, true},          {"C-H too far", "C", "H", 1.35f, false},
        {"H-H never", "H", "H", 0.74f, false},   {"overlapping copies", "C", "C", 0.3f, false},
        {"overlapping N-O", "N", "O", 0.44f, false}, {"S-S disulphide", "S", "S", 2.05f, true},
        {"unknown element as carbon", "XX", "C", 1.9f, true}, {"Fe-N", "FE", "N", 2.4f, true},
    };
    for (const auto& c : cases) {
        const Structure s = StructureBuilder()
                                .residue("LIG", 1)
                                .atom("A1", c.first, 0, 0, 0)
                                .atom("A2", c.second, c.distance, 0, 0)
                                .build();
        const BondTable table = BondInference::infer(s);
        EXPECT_EQ(table.count(), c.bonded ? 1 : 0) << c.name;
        EXPECT_EQ(table.perAtomCount(), 2) << c.name;
        if (c.bonded) {
            EXPECT_EQ(table.bonds()[0], Bond(1, 0, false)) << c.name;
            EXPECT_EQ(listOf(table, 0), std::vector<std::int32_t>{1}) << c.name;
        }
    }
}

TEST(BondInference, AtomsThatTakeNoPart) {
    const struct {
        const char* name;
        Structure structure;
        Pairs expected;
    } cases[] = {
        {"water keeps no bonds, even to its own hydrogens",
         StructureBuilder().residue("HOH", 1).hetatm("O", "O", 0, 0, 0).hetatm("H1", "H", 0.96f, 0, 0)
             .hetatm("H2", "H", -0.24f, 0.93f, 0).build(),
         {}},
        {"deuterated and WAT waters too",
         StructureBuilder().residue("DOD", 1).hetatm("O", "O", 0, 0, 0).hetatm("D1", "D", 0.96f, 0, 0)
             .residue("WAT", 2).hetatm("O", "O", 5, 0, 0).hetatm("H1", "H", 5.96f, 0, 0).build(),
         {}},
        {"a lone hetero ion",
         StructureBuilder().residue("CYS", 1).atom("SG", "S", 0, 0, 0).residue("ZN", 2).hetatm("ZN", "ZN", 2.3f, 0, 0)
             .build(),
         {}},
        {"a lone atom not flagged hetero still bonds",
         StructureBuilder().residue("CYS", 1).atom("SG", "S", 0, 0, 0).residue("ZN", 2).atom("ZN", "ZN", 2.3f, 0, 0)
             .build(),
         {{0, 1}}},
        {"only the first alternate location",
         StructureBuilder().residue("SER", 1).atom("CA", "C", 0, 0, 0).atom("CB", "C", 1.54f, 0, 0, {.altLoc = 'A'})
             .atom("CB", "C", 0, 1.54f, 0, {.altLoc = 'B'}).build(),
         {{0, 1}}},
        {"models apart, even within bonding distance",
         StructureBuilder().residue("GLY", 1).atom("CA", "C", 0, 0, 0).atom("C", "C", 1.52f, 0, 0)
             .residue("GLY", 1).atom("CA", "C", 0, 1.5f, 0, {.model = 2}).atom("C", "C", 1.52f, 1.5f, 0, {.model = 2})
             .build(),
         {{0, 1}, {2, 3}}},
    };
    for (const auto& c : cases) {
        const BondTable table = BondInference::infer(c.structure);
        EXPECT_EQ(pairsOf(table), c.expected) << c.name;
        EXPECT_EQ(table.perAtomCount(), c.structure.atomCount()) << c.name;
        expectListsMatchBonds(table);
    }
}

TEST(BondInference, PeptideBondIsInterResidue) {
    const Structure s = StructureBuilder()
                            .residue("GLY", 1)
                            .atom("CA", "C", 0, 0, 0)
                            .atom("C", "C", 1.52f, 0, 0)
                            .residue("GLY", 2)
                            .atom("N", "N", 2.2f, 1.2f, 0)
                            .build();
    const BondTable table = BondInference::infer(s);
    ASSERT_EQ(table.count(), 2);
    EXPECT_EQ(table.bonds()[0], Bond(0, 1, false));
    EXPECT_EQ(table.bonds()[1], Bond(1, 2, true));
}

TEST(BondInference, PruningTrianglesAndHydrogens) {
    // A–C is 1.9 Å and within reach, but the long side of the triangle.
    const float h = std::sqrt(1.5f * 1.5f - 0.95f * 0.95f);
    const Structure triangle = StructureBuilder()
                                   .residue("LIG", 1)
                                   .atom("CA", "C", -0.95f, 0, 0)
                                   .atom("CB", "C", 0, h, 0)
                                   .atom("CC", "C", 0.95f, 0, 0)
                                   .build();
    BondTable table = BondInference::infer(triangle);
    EXPECT_EQ(pairsOf(table), (Pairs{{0, 1}, {1, 2}}));
    EXPECT_EQ(listOf(table, 0), std::vector<std::int32_t>{1});
    EXPECT_EQ(listOf(table, 1), (std::vector<std::int32_t>{0, 2}));

    // A hydrogen between two oxygens that are not bonded to each other.
    const Structure shared = StructureBuilder()
                                 .residue("LIG", 1)
                                 .atom("O1", "O", -1.2f, 0, 0)
                                 .atom("H", "H", 0, 0, 0)
                                 .atom("O2", "O", 1.0f, 0, 0)
                                 .build();
    table = BondInference::infer(shared);
    EXPECT_EQ(pairsOf(table), (Pairs{{1, 2}}));
    EXPECT_TRUE(listOf(table, 0).empty());
    EXPECT_EQ(listOf(table, 1), std::vector<std::int32_t>{2});
    expectListsMatchBonds(table);
}

TEST(BondInference, PartnerListsKeepLowerPartnersFirstThenGridOrder) {
    // Atom 2 bonds to 0 and 1 below it, then to 3 and 4; 4 lies in a lower z layer
    // of the grid than 3, so the grid reports it first.
    const Structure s = StructureBuilder()
                            .residue("LIG", 1)
                            .atom("C0", "C", -1.5f, 0, 2)
                            .atom("C1", "C", 1.5f, 0, 2)
                            .atom("C2", "C", 0, 0, 2)
                            .atom("C3", "C", 0, 0, 3.5f)
                            .atom("C4", "C", 0, 0, 0.5f)
                            .build();
    const BondTable table = BondInference::infer(s);
    EXPECT_EQ(pairsOf(table), (Pairs{{0, 2}, {1, 2}, {2, 3}, {2, 4}}));
    EXPECT_EQ(listOf(table, 2), (std::vector<std::int32_t>{0, 1, 4, 3}));
}

TEST(BondInference, LongChainAcrossManyCellsInShuffledOrder) {
    // A zig-zag chain of 600 carbons, bonds 1.5 Å and next-but-one 2.5 Å apart,
    // written in shuffled atom order so bonded partners sit far apart in the table.
    const int count = 600;
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    StructureBuilder builder;
    builder.residue("LIG", 1);
    std::vector<int> slotOf(count);
    for (int slot = 0; slot < count; ++slot) {
        const int k = order[slot];
        slotOf[k] = slot;
        builder.atom("C", "C", 1.25f * float(k), k % 2 ? 0.83f : 0.f, 0);
    }
    const BondTable table = BondInference::infer(builder.build());
    Pairs expected;
    for (int k = 0; k + 1 < count; ++k)
        expected.emplace_back(std::min(slotOf[k], slotOf[k + 1]), std::max(slotOf[k], slotOf[k + 1]));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pairsOf(table), expected);
    expectListsMatchBonds(table);
}

TEST(BondInference, EmptyStructure) {
    const BondTable table = BondInference::infer(Structure{});
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.perAtomCount(), 0);
    EXPECT_TRUE(table.neighbours(0).empty());
}

TEST(BondInference, NonFiniteCoordinatesTakeNoPart) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Structure s = StructureBuilder()
                            .residue("LIG", 1)
                            .atom("C1", "C", 0, 0, 0)
                            .atom("C2", "C", 1.5f, 0, 0)
                            .atom("C3", "C", nan, 0, 0)
                            .atom("C4", "C", std::numeric_limits<float>::infinity(), 0, 0)
                            .build();
    EXPECT_EQ(pairsOf(BondInference::infer(s)), (Pairs{{0, 1}}));
}

TEST(BondTable, NeighboursAndRestriction) {
    const BondTable table({Bond(0, 1, false), Bond(2, 1, false), Bond(3, 2, true)}, 5);
    EXPECT_EQ(listOf(table, 1), (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(table.valence(2), 2);
    EXPECT_TRUE(table.neighbours(-1).empty());
    EXPECT_TRUE(table.neighbours(5).empty());
    EXPECT_EQ(table.valence(4), 0);

    const BondTable kept = table.restricted({0, 1, 3});
    EXPECT_EQ(pairsOf(kept), (Pairs{{0, 1}}));
    EXPECT_EQ(kept.perAtomCount(), 5);
    EXPECT_EQ(listOf(kept, 1), std::vector<std::int32_t>{0});
    EXPECT_TRUE(kept.neighbours(3).empty());
    EXPECT_EQ(pairsOf(table).size(), 3u); // the original is untouched

    EXPECT_THROW(BondTable({}, std::vector<std::int64_t>{0, 2}, std::vector<std::int32_t>{1}), std::invalid_argument);
    EXPECT_EQ(std::hash<Bond>{}(Bond(4, 2, true)), std::hash<Bond>{}(Bond(2, 4, true)));
    EXPECT_NE(Bond(2, 4, true), Bond(2, 4, false));
}

TEST(CovalentRadius, Table) {
    const struct {
        int z;
        float r;
    } cases[] = {{1, 0.31f}, {6, 0.76f}, {16, 1.05f}, {30, 1.22f}, {55, 2.44f}, {80, 1.32f}, {0, 0.76f}, {92, 0.76f}};
    for (const auto& c : cases) EXPECT_EQ(CovalentRadius::of(std::uint8_t(c.z)), c.r) << c.z;
}
