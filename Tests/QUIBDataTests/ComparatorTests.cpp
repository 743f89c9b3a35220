#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Selection/Comparator.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

static_assert(std::is_base_of_v<Error, CompareError>);

// A quarter turn about z and a shift: every coordinate below stays exact in floats.
Transform quarterTurn() {
    Transform t;
    t.rotation = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    t.translation = {100, -50, 7};
    return t;
}

// Self rows: 0 ALA, 1 GLY, 2 SER, 3 LEU (no atoms), 4 THR (unaligned), 5 ATP, 6 HOH,
// 7 VAL (aligned to a row the peer lacks), 8 ILE (aligned to an unobserved row).
Structure selfStructure() {
    return StructureBuilder("A")
        .entity("1", EntityType::polymer, PolymerKind::polypeptide)
        .entity("2", EntityType::nonPolymer)
        .entity("3", EntityType::water)
        .chain("A")
        .residue("ALA", 1)
        .atom("N", "N", -1, 0, 0)
        .atom("CA", "C", 0, 0, 0) // atoms 0, 1
        .residue("GLY", 2)
        .atom("N", "N", 9, 0, 0)
        .atom("CA", "C", 10, 0, 0) // 2, 3
        .residue("SER", 3)
        .atom("N", "N", 19, 0, 0)
        .atom("CA", "C", 20, 0, 0) // 4, 5
        .residue("LEU", 4)
        .residue("THR", 5)
        .atom("CA", "C", 40, 0, 0) // 6
        .residue("ATP", 101, "2")
        .hetatm("PG", "P", 5, 5, 5) // 7
        .residue("HOH", 201, "3")
        .hetatm("O", "O", 30, 30, 30) // 8
        .residue("VAL", 8)
        .atom("CA", "C", 60, 0, 0) // 9
        .residue("ILE", 9)
        .atom("CA", "C", 70, 0, 0) // 10
        .build();
}

// The same residues carried by quarterTurn, some of them shifted; SER 3 became CYS.
Structure peerStructure() {
    const Transform t = quarterTurn();
    StructureBuilder b("B");
    const auto at = [&](const std::string& name, const std::string& element, float x, float y, float z,
                        bool het = false) {
        const auto p = t.apply(x, y, z);
        het ? b.hetatm(name, element, p[0], p[1], p[2]) : b.atom(name, element, p[0], p[1], p[2]);
    };
    b.entity("1", EntityType::polymer, PolymerKind::polypeptide)
        .entity("2", EntityType::nonPolymer)
        .entity("3", EntityType::water)
        .chain("A");
    b.residue("ALA", 1);
    at("N", "N", -1, 3, 0);
    at("CA", "C", 0, 0, 0); // atoms 0, 1; only N moved
    b.residue("GLY", 2);
    at("CA", "C", 10.5f, 0, 0); // 2; CA moved exactly 0.5 Å
    b.residue("CYS", 3);
    at("CA", "C", 22, 0, 0); // 3; moved 2 Å
    b.residue("LEU", 4);
    at("CA", "C", 30, 0, 0); // 4
    b.residue("THR", 5);
    at("CA", "C", 40, 0, 0); // 5; same place, but unaligned
    b.residue("ATP", 101, "2");
    at("PG", "P", 5, 5, 6, true); // 6; 1.0 Å from self's ATP
    b.residue("ATP", 102, "2");
    at("PG", "P", 5, 5, 5.25f, true); // 7; 0.25 Å: the nearer one
    b.residue("HOH", 201, "3");
    at("O", "O", 30, 30, 33, true); // 8; 3 Å: beyond reach
    b.residue("ILE", 9);            // unobserved
    return b.build();
}

StructureSet alignedSet() {
    StructureSet set;
    set.add(selfStructure(), "A");
    set.add(peerStructure(), "B");
    set.add(StructureBuilder("C").residue("ALA", 1).atom("CA", "C", 0, 0, 0).build(), "C");
    Alignment a;
    a.transform = quarterTurn();
    a.residuePairs = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 99}, {8, 8}};
    set.record(a, "A", "B");
    return set;
}

Comparator comparing(const std::string& selfName) {
    StructureSet set = alignedSet();
    Structure self = set.structure(selfName)->structure;
    return Comparator(std::move(set), selfName, std::move(self));
}

} // namespace

TEST(CompareError, SentencesWordForWord) {
    struct Case {
        CompareError error;
        CompareError::Kind kind;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {CompareError::noSuchStructure("1abc"), CompareError::Kind::noSuchStructure,
         "nothing in this session is called '1abc'"},
        {CompareError::notAligned("apo", "holo"), CompareError::Kind::notAligned,
         "apo and holo have not been aligned, so QUIB will not compare them. Run `align apo to holo by their CA "
         "atoms` first."},
        {CompareError::noContext("that moved from holo"), CompareError::Kind::noContext,
         "the filter 'that moved from holo' compares structures, but only one structure is loaded"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.description(), c.expected);
        EXPECT_STREQ(c.error.what(), c.expected.c_str());
    }
    EXPECT_EQ(CompareError::notAligned("a", "b"), CompareError::notAligned("a", "b"));
    EXPECT_FALSE(CompareError::notAligned("a", "b") == CompareError::notAligned("b", "a"));
    EXPECT_FALSE(CompareError::noSuchStructure("x") == CompareError::noContext("x"));
}

TEST(Comparator, MovedComparesCAsStrictlyAboveTheThreshold) {
    const Comparator c = comparing("A");
    struct Case {
        float threshold;
        std::vector<std::int64_t> atoms;
    };
    // ALA's CA stays (its N moved); GLY's CA moved exactly 0.5 Å; SER's 2 Å; the ATP's
    // nearer partner lies 0.25 Å away. Unobserved, unaligned and dangling rows never count.
    const std::vector<Case> cases = {
        {0.5f, {4, 5}},
        {0.4f, {2, 3, 4, 5}},
        {0.2f, {2, 3, 4, 5, 7}},
        {2.f, {}},
    };
    for (const Case& k : cases) {
        const Selection s = c.moved(k.threshold, "B");
        EXPECT_EQ(s.universe(), 11);
        EXPECT_EQ(s.atomIndices(), k.atoms) << k.threshold;
    }
}

TEST(Comparator, TheOtherDirectionUsesTheInverseAndTheReversedMap) {
    const Comparator c = comparing("B");
    // Peer SER/CYS moved; the farther ATP (1.0 Å) finds self's ATP by position, the nearer one stays.
    EXPECT_EQ(c.moved(0.5f, "the a").atomIndices(), (std::vector<std::int64_t>{3, 6}));
    EXPECT_EQ(c.mutated("A").atomIndices(), std::vector<std::int64_t>{3});
    EXPECT_EQ(c.equivalent(Selection(9, {1, 3}), "a").selection.atomIndices(), (std::vector<std::int64_t>{0, 1, 4, 5}));
}

TEST(Comparator, MutatedOnlyConsidersAlignedRows) {
    // THR sits unaligned at the same place in both; VAL's row is missing from the peer.
    EXPECT_EQ(comparing("A").mutated("B").atomIndices(), (std::vector<std::int64_t>{4, 5}));
}

TEST(Comparator, SharedSplitsTheResiduesByPresence) {
    const Comparator c = comparing("A");
    // Present: the aligned rows with an observed partner, and the ATP found by position.
    EXPECT_EQ(c.shared("B", true).atomIndices(), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 7}));
    // Missing: unaligned THR, the out-of-reach water, VAL's dangling row, ILE's unobserved partner.
    EXPECT_EQ(c.shared("B", false).atomIndices(), (std::vector<std::int64_t>{6, 8, 9, 10}));
}

TEST(Comparator, EquivalentMapsSelectedResiduesIntoThePeer) {
    const Comparator c = comparing("A");
    struct Case {
        std::vector<std::int64_t> selected;
        std::vector<std::int64_t> peerAtoms;
        std::int64_t paired;
    };
    const std::vector<Case> cases = {
        // ALA by one atom, SER, ILE (paired, though its partner has no atoms).
        {{1, 5, 10}, {0, 1, 3}, 3},
        // Unaligned THR, the ATP, VAL's dangling row: nothing is paired.
        {{6, 7, 9}, {}, 0},
        {{}, {}, 0},
    };
    for (const Case& k : cases) {
        const auto e = c.equivalent(Selection(11, k.selected), "the b");
        EXPECT_EQ(e.selection.universe(), 9);
        EXPECT_EQ(e.selection.atomIndices(), k.peerAtoms);
        EXPECT_EQ(e.paired, k.paired);
        EXPECT_EQ(e.peer, "B");
    }
}

TEST(Comparator, EveryOperationRefusesUnknownAndUnalignedMembers) {
    const std::vector<std::pair<std::string, std::function<void(const Comparator&, const std::string&)>>> operations = {
        {"moved", [](const Comparator& c, const std::string& n) { c.moved(0.5f, n); }},
        {"mutated", [](const Comparator& c, const std::string& n) { c.mutated(n); }},
        {"shared", [](const Comparator& c, const std::string& n) { c.shared(n, true); }},
        {"equivalent", [](const Comparator& c, const std::string& n) { c.equivalent(Selection(11), n); }},
    };
    struct Case {
        std::string selfName, other;
        CompareError expected;
    };
    const std::vector<Case> cases = {
        {"A", "Ghost", CompareError::noSuchStructure("Ghost")},
        {"A", "the c", CompareError::notAligned("A", "C")},
        {"a", "C", CompareError::notAligned("A", "C")},
        {"Stranger", "B", CompareError::notAligned("Stranger", "B")},
    };
    for (const auto& [operation, run] : operations)
        for (const Case& k : cases) {
            StructureSet set = alignedSet();
            const Comparator c(set, k.selfName, selfStructure());
            try {
                run(c, k.other);
                ADD_FAILURE() << operation << " of " << k.other << " answered";
            } catch (const CompareError& e) {
                EXPECT_EQ(e, k.expected) << operation << " of " << k.other << ": " << e.description();
            }
        }
}

TEST(Comparator, ARowAlignedBeyondThePeerCountsAsNoPartner) {
    // The peer replaced by a smaller structure after the alignment was recorded.
    StructureSet set = alignedSet();
    set.add(StructureBuilder("B2").residue("ALA", 1).atom("CA", "C", 100, -50, 7).build(), "B");
    const Comparator c(set, "A", selfStructure());
    EXPECT_EQ(c.moved(0.5f, "B").atomIndices(), std::vector<std::int64_t>{});
    EXPECT_EQ(c.mutated("B").atomIndices(), std::vector<std::int64_t>{});
    EXPECT_EQ(c.shared("B", true).atomIndices(), (std::vector<std::int64_t>{0, 1}));
    const auto e = c.equivalent(Selection::all(11), "B");
    EXPECT_EQ(e.selection.atomIndices(), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(e.paired, 1);
}
