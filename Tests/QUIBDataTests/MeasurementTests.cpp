/*
 * Checks the words that name measurements, the text built from their results, and the geometry
 * behind distances, mass-weighted measures and torsions. Small structures with hand-computable
 * coordinates are built, atoms are selected by index, and the outcome is mostly compared through
 * frozenRecord(), which joins value, unit and criteria into one line. A measurement that cannot be
 * made is still a MeasureResult: it has no value, prints a dash, and may carry the reason in its
 * criteria.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/Measurements.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

// One atom to place: its element symbol, which also serves as the atom name, and its coordinates
// in ångströms.
struct Placed {
    const char* element;
    float x, y, z;
};

// One residue per atom, so every atom can be selected on its own.
Structure atoms(const std::vector<Placed>& placed) {
    StructureBuilder b;
    int number = 1;
    for (const Placed& p : placed) b.residue("UNL", number++).hetatm(p.element, p.element, p.x, p.y, p.z);
    return b.build();
}

// The indices are positions in the list given to atoms(), starting from 0. An empty list gives an
// empty selection that still has the structure's size.
Selection pick(const Structure& s, std::initializer_list<std::int64_t> indices) {
    return Selection(s.atomCount(), indices);
}

// Builds a result by hand, without measuring a structure. The pairs are default values because
// only their number enters the text, and value stays unset until a test assigns it.
MeasureResult counted(MeasureKind kind, std::size_t pairs, std::string criteria = "c", std::string frozen = "") {
    MeasureResult r;
    r.kind = kind;
    r.pairs.assign(pairs, MeasuredPair{});
    r.criteria = std::move(criteria);
    r.frozen = std::move(frozen);
    return r;
}

} // namespace

// The words are matched exactly, so a capital letter, a hyphen or another spelling gives no kind.
// Units carry their own leading space where one is wanted: ångströms have it and the degree sign
// does not.
TEST(MeasureKind, RawValuesAreTheStatementWordsExactly) {
    struct Case {
        const char* raw;
        std::optional<MeasureKind> kind;
        const char* unit;
    };
    const Case cases[] = {
        {"distance", MeasureKind::distance, " \u00C5"},
        {"dihedral", MeasureKind::dihedral, "\u00B0"},
        {"hydrogen bonds", MeasureKind::hydrogenBonds, ""},
        {"buried area", MeasureKind::buriedArea, " \u00C5\u00B2"},
        {"radius of gyration", MeasureKind::radiusOfGyration, " \u00C5"},
        {"centre of mass", MeasureKind::centreOfMass, ""},
        {"\u03C0-stacking", MeasureKind::piStacking, ""},
        {"interactions", MeasureKind::interactions, ""},
        {"Hydrogen bonds", std::nullopt, ""},
        {"hydrogen-bonds", std::nullopt, ""},
        {"pi-stacking", std::nullopt, ""},
        {"center of mass", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        const auto kind = MeasureKind::fromRawValue(c.raw);
        // Asserting that both sides agree on presence makes it correct to dereference both
        // optionals after the check for an absent kind.
        ASSERT_EQ(kind.has_value(), c.kind.has_value());
        if (!kind) continue;
        EXPECT_EQ(*kind, *c.kind);
        EXPECT_EQ(kind->rawValue(), c.raw);
        EXPECT_EQ(kind->unit(), c.unit);
    }
    // Goes through the kinds by number and so reaches those that the table leaves out, such as
    // contacts and salt bridges. Two kinds sharing a word would fail here, since one of them would
    // not come back as itself.
    for (int k = 0; k < MeasureKind::caseCount; ++k) {
        const MeasureKind kind{MeasureKind::Value(k)};
        EXPECT_EQ(MeasureKind::fromRawValue(kind.rawValue()), kind) << kind.rawValue();
    }
}

// Counted kinds print their number of pairs, with a singular form for exactly one bond and no
// plural for π-stacking. Scalar kinds print the value with two decimals, so -63.1 becomes -63.10,
// or a dash when no value is set.
TEST(MeasureResult, ValueTextOfCountedAndScalarKinds) {
    struct Case {
        MeasureResult result;
        const char* record;
    };
    MeasureResult dihedral = counted(MeasureKind::dihedral, 0);
    dihedral.value = -63.1f;
    MeasureResult area = counted(MeasureKind::buriedArea, 0);
    area.value = 512.4f;
    const Case cases[] = {
        {counted(MeasureKind::hydrogenBonds, 1), "1 bond \u00B7 c"},
        {counted(MeasureKind::hydrogenBonds, 0), "0 bonds \u00B7 c"},
        {counted(MeasureKind::hydrogenBonds, 7), "7 bonds \u00B7 c"},
        {counted(MeasureKind::contacts, 12), "12 contacts \u00B7 c"},
        {counted(MeasureKind::saltBridges, 0), "0 salt bridges \u00B7 c"},
        {counted(MeasureKind::piStacking, 3), "3 \u03C0-stacking \u00B7 c"},
        {counted(MeasureKind::distance, 0), "\u2014 \u00B7 c"},
        {dihedral, "-63.10\u00B0 \u00B7 c"},
        {area, "512.40 \u00C5\u00B2 \u00B7 c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(c.result.frozenRecord(), c.record);
    }
    // Unlike frozenRecord(), the report adds the arrow in front and the frozen stamp in brackets
    // behind; the spacing is part of the expected text.
    EXPECT_EQ(counted(MeasureKind::contacts, 4, "van der Waals contact within 0.5 \u00C5", "2024-05-01").report(),
              "   -> 4 contacts \u00B7 van der Waals contact within 0.5 \u00C5         [frozen 2024-05-01]");
}

// The criteria say "atom to atom" only when both sides hold one atom. Atoms 1 and 2 have their
// centroid at (3, 1, 0), so its distance from the origin is sqrt(10), printed as 3.16. An empty
// side leaves neither a value nor endpoints.
TEST(Measure, DistanceBetweenAtomsOrCentroids) {
    const Structure s = atoms({{"C", 0, 0, 0}, {"C", 3, 0, 0}, {"C", 3, 2, 0}});
    struct Case {
        const char* what;
        Selection from, to;
        const char* record;
        std::size_t endpoints;
    };
    const Case cases[] = {
        {"two single atoms", pick(s, {0}), pick(s, {1}), "3.00 \u00C5 \u00B7 atom to atom", 2},
        {"one side holds two atoms", pick(s, {0}), pick(s, {1, 2}), "3.16 \u00C5 \u00B7 centroid to centroid", 2},
        {"an empty side", pick(s, {0}), pick(s, {}), "\u2014 \u00B7 centroid to centroid", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MeasureResult r = Measure::distance(s, c.from, c.to, "2024-05-01");
        EXPECT_EQ(r.frozenRecord(), c.record);
        EXPECT_EQ(r.endpoints.size(), c.endpoints);
        EXPECT_EQ(r.kind, MeasureKind::distance);
        EXPECT_EQ(r.subject, "");
        EXPECT_EQ(r.frozen, "2024-05-01");
    }
    const MeasureResult r = Measure::distance(s, pick(s, {0}), pick(s, {1}), "x");
    EXPECT_EQ(r.endpoints, (std::vector<MeasureResult::Point>{{0, 0, 0}, {3, 0, 0}}));
    // The scope is added to the criteria after a comma. Putting the old criteria back must give a
    // result equal to r, so a change to another compared field would show.
    const MeasureResult scoped = r.scoped("in model 1");
    EXPECT_EQ(scoped.criteria, "atom to atom, in model 1");
    MeasureResult unscoped = scoped;
    unscoped.criteria = r.criteria;
    EXPECT_EQ(unscoped, r) << "scoping changes the criteria only";
}

// The weight is the atomic number, not the atomic mass. The value printed for a centre of mass is
// its distance from the origin: (1, 2, 2) gives sqrt(1 + 4 + 4) = 3.00.
TEST(Measure, MassWeightedMeasures) {
    // Carbon weighs 6 and hydrogen 1; an atom of unknown element weighs as hydrogen.
    const Structure s = atoms({{"C", 0, 0, 0}, {"H", 4, 0, 0}, {"C", 1, 2, 2}, {"XX", 2, 0, 0}});
    struct Case {
        const char* what;
        MeasureResult result;
        const char* record;
    };
    // For C at 0 and H at 4, both atoms lie 2 from the plain centroid, so the weighted mean square
    // is (6 * 4 + 1 * 4) / 7 = 4 and the radius 2.00. Taken about the centre of mass it would be
    // 1.40.
    const Case cases[] = {
        // About the plain centroid x = 2, not the centre of mass x = 4/7.
        {"radius of gyration of C and H", Measure::radiusOfGyration(s, pick(s, {0, 1}), ""),
         "2.00 \u00C5 \u00B7 mass-weighted, Z as mass"},
        {"radius of gyration of one atom", Measure::radiusOfGyration(s, pick(s, {2}), ""),
         "0.00 \u00C5 \u00B7 mass-weighted, Z as mass"},
        {"radius of gyration of nothing", Measure::radiusOfGyration(s, pick(s, {}), ""), "\u2014 \u00B7 mass-weighted"},
        {"centre of mass of one carbon", Measure::centreOfMassResult(s, pick(s, {2}), ""),
         "3.00 \u00B7 at (1.00, 2.00, 2.00) \u00C5, mass-weighted, Z as mass"},
        {"centre of mass of H and an unknown atom", Measure::centreOfMassResult(s, pick(s, {1, 3}), ""),
         "3.00 \u00B7 at (3.00, 0.00, 0.00) \u00C5, mass-weighted, Z as mass"},
        {"centre of mass of nothing", Measure::centreOfMassResult(s, pick(s, {}), ""),
         "\u2014 \u00B7 mass-weighted, Z as mass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result.frozenRecord(), c.record);
        EXPECT_TRUE(c.result.pairs.empty());
        EXPECT_TRUE(c.result.endpoints.empty());
    }
    // With nothing selected there is no centroid at all, rather than one at the origin.
    EXPECT_FALSE(Measure::centroid(s, pick(s, {})));
    // The carbon at x = 0 adds nothing to the sum, so x is (6 * 0 + 1 * 4) / 7.
    EXPECT_EQ(Measure::centreOfMass(s, pick(s, {0, 1})), (MeasureResult::Point{4.f / 7.f, 0, 0}));
}

// Two consecutive alanines in one chain are enough for one phi: the C of the first with the N, CA
// and C of the second. The torsion calls take a residue index from 0, so index 1 is the residue
// numbered 2.
TEST(Measure, TorsionCarriesItsAtomsOrTheReasonForNone) {
    StructureBuilder b;
    b.entity("1", EntityType::polymer, PolymerKind::polypeptide);
    b.chain("A");
    b.residue("ALA", 1).atom("N", "N", 0, 0, 0).atom("CA", "C", 1.46f, 0, 0).atom("C", "C", 2.0f, 1.4f, 0);
    b.residue("ALA", 2).atom("N", "N", 3.3f, 1.4f, 0).atom("CA", "C", 4.0f, 2.7f, 0).atom("C", "C", 5.5f, 2.7f, 0.5f);
    const Structure s = b.build();

    const MeasureResult phi = Measure::torsion(s, 1, Torsion::Kind::phi, "2024-05-01");
    EXPECT_TRUE(phi.value);
    EXPECT_EQ(phi.kind, MeasureKind::dihedral);
    EXPECT_EQ(phi.subject, "phi");
    EXPECT_EQ(phi.criteria, "phi of ALA2/A, the torsion C(i\u22121)\u2013N\u2013CA\u2013C");

    struct Case {
        const char* what;
        MeasureResult result;
        const char* subject;
        const char* criteria;
    };
    // For a refused torsion the criteria hold the reason instead of the definition, and the
    // subject still names the angle that was asked for. The last case takes its reason from the
    // caller and needs no structure.
    const Case cases[] = {
        {"phi at the start of the chain", Measure::torsion(s, 0, Torsion::Kind::phi, ""), "phi",
         "ALA1/A is at the end of its chain, and phi needs the residue before it"},
        {"chi 1 of alanine", Measure::torsion(s, 0, Torsion::Kind::chi1, ""), "chi 1",
         "ALA1/A is ALA, which has no rotatable sidechain bond, so it has no \u03C7 at all"},
        {"refused by the caller", Measure::torsionRefused(Torsion::Kind::chi2, "name one residue", ""), "chi 2",
         "name one residue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.result.value);
        EXPECT_EQ(c.result.subject, c.subject);
        EXPECT_EQ(c.result.criteria, c.criteria);
        EXPECT_EQ(c.result.frozenRecord(), std::string("\u2014 \u00B7 ") + c.criteria);
    }
}
