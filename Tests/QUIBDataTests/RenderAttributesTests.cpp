/*
 * Checks how per-atom drawing data is built from a structure and how a ray picks an atom in it.
 * The structures come from StructureBuilder, and the literal indices in the expectations follow
 * the order in which atoms are added there, so inserting an atom shifts them. The drawing tests
 * compare radii, visibility, colours and ramp values, while the picking tests run origins,
 * directions and allowed atoms through RayPick::atom and compare the index that comes back.
 */
#include <gtest/gtest.h>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/RenderAttributes.hpp"

using namespace quib;
using quib::testing::AtomExtras;
using quib::testing::StructureBuilder;

namespace {

// Atoms: 0 C, 1 O of a serine; 2 O of water HOH; 3 O of a residue named hoh.
Structure withWater() {
    // Occupancy is set on atom 0 alone, so the ramp test can see the default of 1 on the others.
    // The B-factors all differ, which would expose a mixed-up order.
    return StructureBuilder()
        .residue("SER", 1)
        .atom("CA", "C", 1, 2, 3, {.occupancy = 0.5f, .bFactor = 11})
        .atom("OG", "O", 4, 5, 6, {.bFactor = 22})
        .residue("HOH", 2)
        .hetatm("O", "O", 7, 8, 9, {.bFactor = 33})
        .residue("hoh", 3)
        .hetatm("O", "O", 0, 0, 0, {.bFactor = 44})
        .build();
}

std::vector<float> radii(const RenderAttributes& r) {
    std::vector<float> out;
    for (const PositionRadius& p : r.positionRadius) out.push_back(p.radius);
    return out;
}

} // namespace

TEST(RenderAttributes, RadiiVisibilityAndDefaults) {
    const Structure s = withWater();
    // Without a selection every atom is visible, and scale 1 leaves carbon at 1.7 and oxygen at
    // 1.52.
    const RenderAttributes plain = RenderAttributes::make(s, std::nullopt, 1);
    EXPECT_EQ(plain.positionRadius[0], (PositionRadius{1, 2, 3, 1.7f}));
    EXPECT_EQ(radii(plain), (std::vector<float>{1.7f, 1.52f, 1.52f, 1.52f}));
    EXPECT_EQ(plain.visible, Selection::all(4));
    EXPECT_EQ(plain.colourIndex, std::vector<std::uint8_t>(4, 0));
    EXPECT_FALSE(plain.ramp.has_value());
    EXPECT_EQ(plain.atomCount(), 4);
    // Position and radius take 16 bytes per atom and the colour index one, so the sum is 77 for
    // these four atoms and changes with any new per-atom data.
    EXPECT_EQ(plain.residentBytes(), 16 * 4 + 4 + 8 + 1);

    const float water = RenderAttributes::pymolNonbondedRadius;
    const struct {
        const char* name;
        float scale;
        std::optional<float> waterRadius;
        // Atoms in this set keep the scaled radius even when they are water. An atom beyond the
        // set's universe counts as outside it: Selection(2, {0, 1}) does not reach atom 2, so that
        // water still shrinks.
        std::optional<Selection> fullSize;
        std::vector<float> expected;
    } cases[] = {
        // Only HOH (exact case) shrinks, and its radius is not scaled.
        {"water radius", 0.5f, water, std::nullopt, {0.85f, 0.76f, water, 0.76f}},
        {"full-size water keeps its scaled radius", 0.5f, water, Selection(4, {2}), {0.85f, 0.76f, 0.76f, 0.76f}},
        {"a full-size set over fewer atoms", 1, water, Selection(2, {0, 1}), {1.7f, 1.52f, water, 1.52f}},
        {"no water radius, no special case", 2, std::nullopt, std::nullopt, {3.4f, 3.04f, 3.04f, 3.04f}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(radii(RenderAttributes::make(s, std::nullopt, c.scale, c.waterRadius, c.fullSize)), c.expected)
            << c.name;

    const Selection some(4, {1});
    EXPECT_EQ(RenderAttributes::make(s, some, 1).visible, some);
}

TEST(RenderAttributes, RampValuesByName) {
    const Structure s = withWater();
    const std::vector<float> bFactors{11, 22, 33, 44};
    // B-factor and pLDDT are two names for the same stored column.
    EXPECT_EQ(RenderAttributes::rampValues(s, "B-factor"), bFactors);
    EXPECT_EQ(RenderAttributes::rampValues(s, "pLDDT"), bFactors);
    EXPECT_EQ(RenderAttributes::rampValues(s, "occupancy"), (std::vector<float>{0.5f, 1, 1, 1}));
    // Names match exactly, including case and hyphen; anything else gives no values rather than a
    // default ramp.
    for (const char* name : {"bfactor", "b-factor", "plddt", "Occupancy", ""})
        EXPECT_FALSE(RenderAttributes::rampValues(s, name).has_value()) << name;
}

TEST(RayPick, FirstSphereAlongTheRay) {
    // Along +z from the origin: a hydrogen at 2, a carbon at 5, an oxygen at 9,
    // a carbon behind the origin at -0.5, and a carbon off to the side.
    const Structure s = StructureBuilder()
                            .residue("LIG", 1)
                            .atom("H1", "H", 0, 0, 2)
                            .atom("C1", "C", 0, 0, 5)
                            .atom("O1", "O", 0, 0, 9)
                            .atom("C2", "C", 0, 0, -0.5f)
                            .atom("C3", "C", 3, 0, 5)
                            .build();
    // The direction has length 3, so these cases also require picking to work with a vector that
    // is not normalised.
    const std::array<float, 3> origin{0, 0, 0}, down{0, 0, 3};
    const struct {
        const char* name;
        std::array<float, 3> origin, direction;
        std::optional<Selection> among;
        // Added to the atom's radius: at x = 1.8 the ray misses a carbon of 1.7, but 1.7 + 0.2 =
        // 1.9 reaches it.
        float tolerance;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"the hydrogen is passed over", origin, down, std::nullopt, 0, 1},
        {"centre behind the origin never counts, even from inside it", origin, down, Selection(5, {3}), 0,
         std::nullopt},
        {"among limits the atoms", origin, down, Selection(5, {2, 4}), 0, 2},
        {"among selecting nothing", origin, down, Selection(5), 0, std::nullopt},
        {"among over fewer atoms", origin, down, Selection(2, {0, 1}), 0, 1},
        {"a grazing miss", {1.8f, 0, 0}, down, Selection(5, {1}), 0, std::nullopt},
        {"tolerance widens the sphere", {1.8f, 0, 0}, down, Selection(5, {1}), 0.2f, 1},
        {"a zero direction picks nothing", origin, {0, 0, 0}, std::nullopt, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RayPick::atom(s, c.origin, c.direction, c.among, c.tolerance), c.expected) << c.name;

    // A structure without atoms gives no pick, even with a tolerance of 1.
    EXPECT_FALSE(RayPick::atom(Structure{}, origin, down, std::nullopt, 1).has_value());
}

TEST(RayPick, NearestEntryWinsAndTiesGoToTheLowerIndex) {
    // Two carbons either side of the ray at the same depth enter at the same
    // distance; an oxygen on the ray but deeper enters later.
    const Structure s = StructureBuilder()
                            .residue("LIG", 1)
                            .atom("O1", "O", 0, 0, 6)
                            .atom("C1", "C", 0, 1, 5)
                            .atom("C2", "C", 0, -1, 5)
                            .build();
    // The carbons sit 1 off the ray, so it enters both at 5 - sqrt(1.7² - 1²), about 3.63, ahead
    // of the oxygen at 6 - 1.52 = 4.48. Index 1 wins the tie with 2.
    EXPECT_EQ(RayPick::atom(s, {0, 0, 0}, {0, 0, 1}, std::nullopt, 0), 1);
    // With atom 1 excluded, carbon 2 still beats oxygen 0: the lower index decides only between
    // equal distances.
    EXPECT_EQ(RayPick::atom(s, {0, 0, 0}, {0, 0, 1}, Selection(3, {0, 2}), 0), 2);
    // From inside the oxygen its entry lies behind the origin, and still counts.
    EXPECT_EQ(RayPick::atom(s, {0, 0, 5.5f}, {0, 0, 1}, std::nullopt, 0), 0);
}
