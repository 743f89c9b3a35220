/*
 * Exercises a set of named structures, together with the alignments recorded between them. Members
 * are found by a tolerant form of their name, and add, record, unalign and align all work on that
 * same set. An alignment leaves two traces: a record for the pair of names, which relation answers
 * from either side, and a placement on the member that moved. Many tests check that one trace
 * survives when the other is dropped. Most use one-atom structures and made-up alignments, and the
 * last two run the real aligner.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Selection/StructureSet.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

// One CA atom at the origin is enough where names are what matters. The id tells which structure a
// lookup found.
Structure tiny(const std::string& id) {
    return StructureBuilder(id).residue("ALA", 1).atom("CA", "C", 0, 0, 0).build();
}

// Told apart by the rmsd alone.
Alignment alignment(float rmsd) {
    Alignment a;
    a.rmsd = rmsd;
    a.residuePairs = {{0, 0}};
    return a;
}

} // namespace

TEST(StructureSet, AddingUnderTheSameNameInAnotherCaseReplacesTheMember) {
    StructureSet set;
    set.add(tiny("first"), "Kinase");
    // The second add replaces both the structure and the displayed spelling, so one member
    // remains, under KINASE.
    set.add(tiny("second"), "KINASE");
    EXPECT_EQ(set.names(), std::vector<std::string>{"KINASE"});
    // The assertion ends the test on a null pointer before the next line dereferences it.
    ASSERT_NE(set.structure("kinase"), nullptr);
    EXPECT_EQ(set.structure("kinase")->structure.id, "second");
    EXPECT_EQ(set.displayName("kinase"), "KINASE");
}

TEST(StructureSet, NamesSortByTheStringsThemselves) {
    StructureSet set;
    for (const char* name : {"delta", "Gamma", "beta", "Alpha"}) set.add(tiny(name), name);
    // Upper-case letters order before lower-case ones, so Gamma comes ahead of beta.
    EXPECT_EQ(set.names(), (std::vector<std::string>{"Alpha", "Gamma", "beta", "delta"}));
}

TEST(StructureSet, LookupToleratesCaseAndALeadingThe) {
    StructureSet set;
    set.add(tiny("apo"), "Apo");
    set.add(tiny("holo"), "the Holo");
    set.add(tiny("caf\u00E9"), "Caf\u00E9");
    // The key is the member's stored name in lower case, with accents composed, or empty where
    // nothing should be found.
    struct Case {
        std::string name;
        std::optional<std::string> key;
    };
    // The article may be missing from the query or from the stored name: "the apo" finds Apo, and
    // "holo" finds the Holo, whose key keeps its article. Just one article is forgiven, so "the
    // the apo" finds nothing, and neither does the prefix "ap".
    const std::vector<Case> cases = {
        {"apo", "apo"},
        {"APO", "apo"},
        {"the apo", "apo"},
        {"The Apo", "apo"},
        {"holo", "the holo"},
        {"THE HOLO", "the holo"},
        {"the the apo", {}},
        {"ap", {}},
        {"", {}},
        {"the", {}},
        // Decomposed é is the same name as the composed one.
        {"cafe\u0301", "caf\u00E9"},
        {"CAF\u00C9", "caf\u00E9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set.canonicalName(c.name), c.key) << c.name;
        // A pointer must come back exactly when a canonical name does, so the two lookups cannot
        // drift apart.
        EXPECT_EQ(set.structure(c.name) != nullptr, c.key.has_value()) << c.name;
    }
    EXPECT_EQ(set.structure("the apo")->structure.id, "apo");
    EXPECT_EQ(set.structure("Holo")->structure.id, "holo");
}

TEST(StructureSet, DisplayNameFallsBackToTheArgument) {
    StructureSet set;
    set.add(tiny("a"), "Apo");
    EXPECT_EQ(set.displayName("APO"), "Apo");
    EXPECT_EQ(set.displayName("Ghost"), "Ghost");
}

TEST(StructureSet, RecordingPlacesTheMobileMemberAndAnswersBothDirections) {
    StructureSet set;
    set.add(tiny("a"), "A");
    set.add(tiny("b"), "B");
    // The mobile name comes first and the reference second. Their case differs from or matches the
    // stored names, and both still resolve.
    set.record(alignment(1.5f), "a", "B");

    ASSERT_TRUE(set.structure("A")->alignment.has_value());
    EXPECT_EQ(set.structure("A")->alignment->rmsd, 1.5f);
    EXPECT_FALSE(set.structure("B")->alignment.has_value());

    const auto forward = set.relation("A", "b");
    ASSERT_TRUE(forward);
    EXPECT_FALSE(forward->inverted);
    EXPECT_EQ(forward->alignment, alignment(1.5f));
    // Asked the other way round, the set returns the same stored alignment and sets inverted; the
    // alignment itself is not reversed. A caller must look at that flag before using the
    // transform.
    const auto backward = set.relation("the B", "A");
    ASSERT_TRUE(backward);
    EXPECT_TRUE(backward->inverted);
    EXPECT_EQ(backward->alignment, alignment(1.5f));
    EXPECT_FALSE(set.relation("A", "C"));
}

TEST(StructureSet, RecordWithANonMemberOnlyStoresTheRecord) {
    StructureSet set;
    set.add(tiny("b"), "B");
    // Ghost is the mobile name but no member, so there is nothing to place. B is the reference and
    // stays unplaced.
    set.record(alignment(2), "Ghost", "B");
    EXPECT_EQ(set.names(), std::vector<std::string>{"B"});
    ASSERT_TRUE(set.relation("ghost", "b"));
    EXPECT_FALSE(set.structure("B")->alignment);
}

TEST(StructureSet, ReaddingUnplacesTheMemberButKeepsItsRecords) {
    StructureSet set;
    set.add(tiny("a"), "A");
    set.add(tiny("b"), "B");
    set.record(alignment(1), "A", "B");
    // The new structure has not been moved, so the placement goes, yet the record for the pair of
    // names stays.
    set.add(tiny("a2"), "a");
    EXPECT_FALSE(set.structure("A")->alignment);
    EXPECT_TRUE(set.relation("A", "B"));
}

TEST(StructureSet, UnalignDropsOnlyTheRecordsWhereTheMemberMoved) {
    StructureSet set;
    set.add(tiny("a"), "A");
    set.add(tiny("b"), "B");
    set.add(tiny("c"), "C");
    set.record(alignment(1), "A", "B");
    // A is the mobile name in the first record and the reference in this one, which is what tells
    // the two apart below.
    set.record(alignment(2), "C", "A");

    // B has moved in no record, so this call must change nothing.
    set.unalign("B");
    EXPECT_TRUE(set.relation("A", "B"));
    EXPECT_TRUE(set.structure("A")->alignment);

    set.unalign("the a");
    EXPECT_FALSE(set.relation("A", "B"));
    EXPECT_FALSE(set.structure("A")->alignment);
    EXPECT_TRUE(set.relation("C", "A")); // A was the reference here
    EXPECT_TRUE(set.structure("C")->alignment);

    // A name that is no member still loses the records it moved in.
    set.record(alignment(3), "Ghost", "C");
    set.unalign("GHOST");
    EXPECT_FALSE(set.relation("ghost", "C"));
}

// A name may itself contain the bar; neither record may stand for the other.
TEST(StructureSet, NamesWithABarKeepTheirAlignmentsApart) {
    StructureSet set;
    // Joined with a bar, both pairs recorded below would read a|b|c, so a key built that way would
    // let the second overwrite the first.
    for (const char* name : {"a|b", "c", "a", "b|c"}) set.add(tiny(name), name);
    set.record(alignment(1), "a|b", "c");
    set.record(alignment(2), "a", "b|c");

    ASSERT_TRUE(set.relation("a|b", "c"));
    EXPECT_EQ(set.relation("a|b", "c")->alignment.rmsd, 1.f);
    ASSERT_TRUE(set.relation("a", "b|c"));
    EXPECT_EQ(set.relation("a", "b|c")->alignment.rmsd, 2.f);

    // The whole name must match: a|b also starts with a followed by a bar, and its record has to
    // survive.
    set.unalign("a");
    EXPECT_FALSE(set.relation("a", "b|c"));
    ASSERT_TRUE(set.relation("a|b", "c"));
    EXPECT_TRUE(set.structure("a|b")->alignment);
}

TEST(StructureSet, AlignRefusesNamesThatAreNoMember) {
    StructureSet set;
    set.add(tiny("a"), "A");
    struct Case {
        std::string mobile, reference, refused;
    };
    // The mobile name is checked first, so with X and Y both missing the error names X. The
    // refused name is reported as the caller wrote it.
    const std::vector<Case> cases = {{"Ghost", "A", "Ghost"}, {"the A", "Nobody", "Nobody"}, {"X", "Y", "X"}};
    for (const Case& c : cases) {
        try {
            set.align(c.mobile, c.reference, AtomSelector::caAtoms, "2024-01-01");
            ADD_FAILURE() << c.mobile << " onto " << c.reference << " was aligned";
        } catch (const CompareError& e) {
            EXPECT_EQ(e, CompareError::noSuchStructure(c.refused));
            EXPECT_EQ(e.description(), "nothing in this session is called '" + c.refused + "'");
        }
    }
}

TEST(StructureSet, AligningPlacesTheMobileMemberOnTheReference) {
    // Twelve residues along a helix, and the same shifted by 5 Å.
    const auto helix = [](const std::string& id, float shift) {
        StructureBuilder b(id);
        b.entity("1", EntityType::polymer, PolymerKind::polypeptide).chain("A");
        // Each residue turns 1.75 radians, about 100 degrees, and rises 1.5 Å. The atoms do not
        // lie on one line, so a single rotation fits them best.
        for (int k = 0; k < 12; ++k)
            b.residue("ALA", k + 1)
                .atom("CA", "C", 2.3f * std::cos(1.75f * float(k)) + shift, 2.3f * std::sin(1.75f * float(k)),
                      1.5f * float(k));
        return b.build();
    };
    StructureSet set;
    set.add(helix("h", 0), "Home");
    set.add(helix("m", 5), "Moved");
    const Alignment a = set.align("the moved", "home", AtomSelector::caAtoms, "2025-03-07");
    // The alignment carries the members' displayed names, neither the spelling passed to align nor
    // the structures' ids m and h.
    EXPECT_EQ(a.mobileID, "Moved");
    EXPECT_EQ(a.referenceID, "Home");
    EXPECT_EQ(a.chainPairs, (std::vector<ChainPair>{{"A", "A", 1.f, 12}}));
    // The moved helix sits 5 Å further along x, so laying it on the other takes 5 off.
    EXPECT_NEAR(a.transform.translation[0], -5, 1e-3);

    const PlacedStructure* moved = set.structure("Moved");
    ASSERT_TRUE(moved && moved->isAligned());
    // position applies the placement. Atom 3 is stored at x of about 6.18 and must come back near
    // 1.18, where the unshifted helix has it.
    const auto p = moved->position(3);
    EXPECT_NEAR(p[0], 2.3f * std::cos(1.75f * 3), 1e-3);
    ASSERT_TRUE(set.relation("Home", "Moved"));
    // align stored this record itself, as no call to record was made. Home was the reference, so
    // asking from its side gives the inverted answer.
    EXPECT_TRUE(set.relation("Home", "Moved")->inverted);
    EXPECT_EQ(set.relation("Home", "Moved")->alignment, a);
}

TEST(StructureSet, AlignerErrorsPassThroughAndLeaveTheSetAsItWas) {
    // Water alone has no polymer chain to pair.
    const Structure water = StructureBuilder("w").residue("HOH", 1).hetatm("O", "O", 0, 0, 0).build();
    StructureSet set;
    set.add(water, "W1");
    set.add(water, "W2");
    // An earlier record and placement must exist first, or there would be nothing for the failed
    // align to disturb.
    set.record(alignment(4), "W1", "W2");
    bool threw = false;
    // Both names are members, so a CompareError here counts as a failure. Its handler stands
    // before the general one because handlers are tried in order.
    try {
        set.align("W1", "W2", AtomSelector::caAtoms, "");
    } catch (const CompareError& e) {
        ADD_FAILURE() << e.description();
    } catch (const Error&) {
        threw = true;
    }
    EXPECT_TRUE(threw);
    // The rmsd of 4 from before the attempt must still be in the record and, on the next line, in
    // the placement.
    EXPECT_EQ(set.relation("W1", "W2")->alignment, alignment(4));
    EXPECT_EQ(set.structure("W1")->alignment, alignment(4));
}
