/*
 * Checks how assembly operator expressions become placed copies of a structure. Text is parsed
 * into chains of operator identifiers, each chain is composed into one transform, and each copy
 * carries that transform, the chains it moves and a provenance string. Small cases use a one-atom
 * structure with four hand-written operators; the last tests read mmCIF fixtures and compare atom
 * counts and geometry. Expected errors are caught and compared by value and by message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/Assemblies.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

using Chains = std::vector<std::vector<std::string>>;

Structure fixture(const std::string& name) {
    return MMCIFReader::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / name);
}

// Atoms of the chains each copy moves, summed over the copies.
std::int64_t atomsPlaced(const Structure& s, const std::vector<AssemblyInstance>& copies) {
    std::int64_t n = 0;
    // Chains are matched by label identifier, not by position, so a copy that lists no chains adds
    // nothing. Residue and atom ranges are half-open, which is why the upper bound is excluded.
    for (const AssemblyInstance& copy : copies)
        for (const Chain& chain : s.chains)
            if (std::find(copy.asymIDs.begin(), copy.asymIDs.end(), chain.labelAsymID) != copy.asymIDs.end())
                for (std::int64_t r = chain.residues.lower; r < chain.residues.upper; ++r)
                    n += s.residues[std::size_t(r)].atoms.count();
    return n;
}

// The matrix is three rows of four numbers, each row ending in its translation, so elements 3, 7
// and 11 hold the shift along x, y and z.
SymmetryOperation operation(std::string id, std::array<float, 12> matrix) {
    return {std::move(id), std::nullopt, matrix};
}

// Operators that do not commute, so a wrong composition order shows: 1 and 2
// translate, 3 turns 90° about z, 4 is the identity.
Structure withOperators(std::vector<Assembly> assemblies) {
    Structure s = StructureBuilder("OPS").chain("A").residue("GLY", 1).atom("CA", "C", 1, 0, 0).build();
    // Each operator is stored under its own identifier, the key by which an expression finds it.
    for (SymmetryOperation op :
         {operation("1", {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0}), operation("2", {1, 0, 0, 0, 0, 1, 0, 20, 0, 0, 1, 0}),
          operation("3", {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}), operation("4", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0})})
        s.operations[op.id] = op;
    s.assemblies = std::move(assemblies);
    return s;
}

// The single generator applies the expression to chain A. The count is the declared number of
// copies and stays empty unless a test is about it.
Assembly assembly(std::string id, std::string expression, std::optional<std::int64_t> count = std::nullopt) {
    return {std::move(id), std::nullopt, count, {AssemblyGen{{"A"}, std::move(expression)}}};
}

} // namespace

TEST(AssemblyExpressions, ReadAsOperatorChainsInTextOrder) {
    struct Case {
        std::string expression;
        Chains chains;
    };
    // Brackets multiply with the last one varying fastest, so (1,2)(3,4) starts 1,3 then 1,4.
    // Numbers written as a range lose leading zeros: 01-03 gives 1, 2, 3. Empty list items are
    // skipped, and blanks around items are trimmed while blanks inside an identifier stay.
    const std::vector<Case> cases = {
        {"1", {{"1"}}},
        {"1-3", {{"1"}, {"2"}, {"3"}}},
        {" 1,2,5\t", {{"1"}, {"2"}, {"5"}}},
        {"P", {{"P"}}},
        {"(1,2)(3,4)", {{"1", "3"}, {"1", "4"}, {"2", "3"}, {"2", "4"}}},
        {"(01-03)", {{"1"}, {"2"}, {"3"}}},
        {"(1,,2, )", {{"1"}, {"2"}}},
        // Literal identifiers: no range after the first character, a descending
        // one, spaces inside, letters.
        {"-5", {{"-5"}}},
        {"60-1", {{"60-1"}}},
        {"(1 - 5)", {{"1 - 5"}}},
        {"A-B", {{"A-B"}}},
        {"1-3)", {{"1-3)"}}},
        // Text outside brackets is ignored; an inner bracket belongs to the identifier.
        {"1(2)", {{"2"}}},
        {"((1))", {{"(1)"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(AssemblyExpander::parse(c.expression), c.chains) << c.expression;

    // The first bracket holds one identifier and the second sixty, so 1 × 60 chains of two come
    // out, with X0 leading in each.
    const Chains crystalFrame = AssemblyExpander::parse("(X0)(1-60)");
    ASSERT_EQ(crystalFrame.size(), 60u);
    EXPECT_EQ(crystalFrame.front(), (std::vector<std::string>{"X0", "1"}));
    EXPECT_EQ(crystalFrame.back(), (std::vector<std::string>{"X0", "60"}));
}

TEST(AssemblyExpressions, UnreadableOnesAreRefusedWithTheExpressionAsPassed) {
    // The last two would name billions of operator chains.
    for (const std::string expression :
         {"", " \t", "(1-3", "(, )", "()", "(1))", ")(1)", "(1)(", "1-99999999999", "(1-2000)(1-2000)"}) {
        // A parse that returns is itself a failure, recorded without stopping so that the
        // remaining expressions still run.
        try {
            AssemblyExpander::parse(expression);
            ADD_FAILURE() << "'" << expression << "' was read";
        } catch (const AssemblyError& e) {
            // The error must hold the expression untouched: for blanks and a tab, the message
            // quotes exactly that blank and tab, not a trimmed string.
            EXPECT_EQ(e, AssemblyError::malformedExpression(expression));
            EXPECT_EQ(e.description(), "could not read the operator expression '" + expression + "'");
        }
    }
}

TEST(AssemblyInstances, ComposeEachChainRightToLeft) {
    // Two operators in each bracket give four copies, in the order 1×3, 1×4, 2×3, 2×4 that the
    // expected table relies on.
    const Structure s = withOperators({assembly("1", "(1-2)(3-4)")});
    const std::vector<AssemblyInstance> copies = AssemblyExpander::instances(s);
    ASSERT_EQ(copies.size(), 4u);
    struct Expected {
        std::string provenance;
        std::array<float, 3> ofPoint100; // where (1, 0, 0) goes
    };
    // 1×3 turns (1, 0, 0) to (0, 1, 0) first, then moves it by +10 x.
    const std::vector<Expected> expected = {{"assembly 1 op 1×3", {10, 1, 0}},
                                            {"assembly 1 op 1×4", {11, 0, 0}},
                                            {"assembly 1 op 2×3", {0, 21, 0}},
                                            {"assembly 1 op 2×4", {1, 20, 0}}};
    // For 2×3, operator 3 turns (1, 0, 0) into (0, 1, 0) and operator 2 then adds 20 to y, giving
    // (0, 21, 0). The other order would give (-20, 1, 0). These small whole numbers are exact in
    // float, so plain equality holds.
    for (std::size_t k = 0; k < copies.size(); ++k) {
        EXPECT_EQ(copies[k].provenance, expected[k].provenance);
        EXPECT_EQ(copies[k].transform.apply(1, 0, 0), expected[k].ofPoint100) << copies[k].provenance;
        EXPECT_EQ(copies[k].asymIDs, (std::vector<std::string>{"A"}));
    }
    EXPECT_EQ(AssemblyExpander::transform(s.operations.at("1")).translation, (std::array<float, 3>{10, 0, 0}));
}

TEST(AssemblyInstances, FindTheAssemblyOrRefuse) {
    // Assembly 3 parses, because 60-1 is taken as a literal identifier; it fails only later, when
    // that identifier is looked up among the operators.
    const Structure s = withOperators({assembly("2", "3"), assembly("1", "1"), assembly("3", "(1-3)(60-1)")});
    // "1" is found although it is not first, and is also the default.
    EXPECT_EQ(AssemblyExpander::instances(s, "1").front().provenance, "assembly 1 op 1");
    EXPECT_EQ(AssemblyExpander::instances(s).front().provenance, "assembly 1 op 1");

    struct Case {
        std::string assembly;
        AssemblyError error;
        std::string description;
    };
    const std::vector<Case> cases = {
        {"9", AssemblyError::unknownAssembly("9"), "this structure declares no assembly '9'"},
        {"3", AssemblyError::unknownOperator("60-1"),
         "the assembly references operator '60-1', which the file does not define"},
    };
    for (const Case& c : cases) {
        try {
            AssemblyExpander::instances(s, c.assembly);
            ADD_FAILURE() << "assembly " << c.assembly << " was expanded";
        } catch (const AssemblyError& e) {
            EXPECT_EQ(e, c.error);
            EXPECT_EQ(e.description(), c.description);
        }
    }

    // No assembly at all, or one without generators, is the deposited copy alone.
    const Structure none = withOperators({});
    const Structure empty = withOperators({Assembly{"1", std::nullopt, std::nullopt, {}}});
    // Both structures must give the same single identity copy. Its chain list is empty, so callers
    // cannot read an empty list here as a set of chains to filter by.
    for (const Structure& plain : {none, empty}) {
        const std::vector<AssemblyInstance> copies = AssemblyExpander::instances(plain);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies.front(), AssemblyExpander::identity());
        EXPECT_TRUE(copies.front().transform.isIdentity());
        EXPECT_EQ(copies.front().provenance, "identity");
        EXPECT_TRUE(copies.front().asymIDs.empty());
    }
}

TEST(AssemblyInstances, NoteSaysWhatTheDefaultAssemblyShows) {
    struct Case {
        std::string name;
        std::vector<Assembly> assemblies;
        bool differs;
        std::optional<std::string> note;
    };
    const std::string generated = ", generated from the deposited coordinates by ";
    // The note exists exactly when the assembly differs from the deposited copy. A declared count
    // gives the N-mer wording; otherwise the number of copies is written, with the plural kept
    // even for one. Two generators that both use the identity still count as different, since they
    // make two copies. An operator that is not defined yields no note instead of an error.
    const std::vector<Case> cases = {
        {"no assembly", {}, false, std::nullopt},
        {"identity operator", {assembly("1", "(4)")}, false, std::nullopt},
        {"one moving operator",
         {assembly("1", "(1)")},
         true,
         "showing biological assembly 1 — 1 copies" + generated + "1 operation"},
        {"declared count",
         {assembly("1", "1,4", 2)},
         true,
         "showing biological assembly 1 — 2-mer" + generated + "2 operations"},
        // Unreadable, but the bare identifier names a moving operator: one copy that differs.
        {"unreadable",
         {assembly("1", "(1")},
         true,
         "showing biological assembly 1 — 1 copies" + generated + "1 operation"},
        {"unknown operator", {assembly("1", "7")}, false, std::nullopt},
        {"two generators",
         {Assembly{"1", std::nullopt, std::nullopt, {AssemblyGen{{"A"}, "4"}, AssemblyGen{{"B"}, "4"}}}},
         true,
         "showing biological assembly 1 — 2 copies" + generated + "2 operations"},
    };
    for (const Case& c : cases) {
        const Structure s = withOperators(c.assemblies);
        EXPECT_EQ(AssemblyExpander::assemblyDiffersFromDeposited(s), c.differs) << c.name;
        EXPECT_EQ(AssemblyExpander::assemblyNote(s), c.note) << c.name;
    }
}

TEST(AssemblyFixtures, TheCapsidIsSixtyCopiesAroundItsCentre) {
    const Structure s = fixture("1f2n.cif");
    const std::vector<AssemblyInstance> capsid = AssemblyExpander::instances(s);
    ASSERT_EQ(capsid.size(), 60u);
    // Sixty copies of the 4730 deposited atoms make 60 × 4730 = 283800.
    EXPECT_EQ(atomsPlaced(s, capsid), 283800);
    EXPECT_TRUE(capsid.front().transform.isIdentity());
    EXPECT_EQ(capsid.back().provenance, "assembly 1 op 60");

    // The file's point-frame operator puts the icosahedral centre at the
    // origin; the sixty copies must sit evenly around that point.
    const Transform toPointFrame = AssemblyExpander::transform(s.operations.at("P"));
    // P carries file coordinates to the point frame, so its inverse applied to the origin gives
    // the centre in file coordinates, the frame in which the copies are placed.
    const auto centre = toPointFrame.inverted().apply(0, 0, 0);
    // The sums are kept in double because 283800 float coordinates are added per axis; float
    // rounding could build up towards the 0.01 tolerance.
    double sum[3] = {0, 0, 0};
    for (const AssemblyInstance& copy : capsid)
        for (std::int64_t a = 0; a < s.atomCount(); ++a) {
            const auto p =
                copy.transform.apply(s.atoms.x[std::size_t(a)], s.atoms.y[std::size_t(a)], s.atoms.z[std::size_t(a)]);
            for (int k = 0; k < 3; ++k) sum[k] += p[std::size_t(k)];
        }
    // Dividing by atoms times copies gives the mean position. Copies spread evenly around the
    // centre cancel out, so a wrong or missing transform shifts this mean.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(sum[k] / 283800, centre[std::size_t(k)], 0.01) << "axis " << k;

    // The crystal-frame assembly prefixes the identity operator X0 to the same sixty.
    const std::vector<AssemblyInstance> crystalFrame = AssemblyExpander::instances(s, "6");
    ASSERT_EQ(crystalFrame.size(), 60u);
    // Equality is exact here, so composing with the identity must leave each number unchanged and
    // the copies must come in the same order.
    for (std::size_t k = 0; k < 60; ++k) EXPECT_EQ(crystalFrame[k].transform, capsid[k].transform) << k;
    // Index 11 is the twelfth copy, and the provenance names both operators in the order they are
    // written.
    EXPECT_EQ(crystalFrame[11].provenance, "assembly 6 op X0×12");

    // Assembly 4 places six copies of the deposited atoms.
    EXPECT_EQ(atomsPlaced(s, AssemblyExpander::instances(s, "4")), 6 * 4730);
    EXPECT_EQ(AssemblyExpander::assemblyNote(s),
              "showing biological assembly 1 — 180-mer, generated from the deposited coordinates by 60 operations");
}

TEST(AssemblyFixtures, TheSecondAssemblyOfMetarhodopsinDoublesItsUnit) {
    const Structure s = fixture("3pqr.cif");
    EXPECT_EQ(atomsPlaced(s, AssemblyExpander::instances(s, "1")), 2904);
    const std::vector<AssemblyInstance> pair = AssemblyExpander::instances(s, "2");
    // The loop-free checks below index both copies, so the size is asserted first. Two copies of
    // 2904 atoms give the 5808.
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(atomsPlaced(s, pair), 5808);
    EXPECT_TRUE(pair[0].transform.isIdentity());
    EXPECT_FALSE(pair[1].transform.isIdentity());
    // The default assembly is the deposited unit, so there is nothing to note.
    EXPECT_FALSE(AssemblyExpander::assemblyDiffersFromDeposited(s));
    EXPECT_EQ(AssemblyExpander::assemblyNote(s), std::nullopt);
}
