/*
 * Checks how much memory BondGeometry takes, what its write method stores for each bond, and that
 * bad indices are refused. The tests need a GL device and read the results straight from the
 * buffers' pointers. They share one three-atom structure, joined by bonds 0-1 and 1-2 where both
 * are valid.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "../QUIBDataTests/BuiltStructures.hpp"
#include "GLTestSupport.hpp"
#include "QUIBRender/Scene/BondGeometry.hpp"

namespace quib {
namespace {

Structure threeAtoms() {
    return testing::StructureBuilder()
        .atom("C", "C", 0, 0, 0)
        .atom("N", "N", 1.3f, 0, 0)
        .atom("O", "O", 2, 1, 0)
        .build();
}

TEST(BondGeometryTests, SizesAndEmptyGeometry) {
    auto device = test::device();
    BondGeometry empty(device, 0);
    // Zero bonds still give a store of one byte in a 16384-byte allocation, and the per-bond
    // average is 0 instead of a division by zero.
    EXPECT_EQ(empty.endpointStore().byteCount(), 1);
    EXPECT_EQ(empty.endpointStore().allocatedBytes(), 16384);
    EXPECT_EQ(empty.bytesPerBond(), 0.0);
    BondGeometry ten(device, 10);
    EXPECT_EQ(ten.residentBytes(), BondGeometry::projectedBytes(10));
    // Each bond takes 42 bytes: two ends of four floats (32), two colour bytes (2) and two 32-bit
    // atom IDs (8). Ten bonds make 420.
    EXPECT_EQ(BondGeometry::projectedBytes(10), 420);
    EXPECT_EQ(ten.atomIndex().length(), 16384);
}

TEST(BondGeometryTests, WritesEndsColoursAndIdsAndCutsAtBondCount) {
    auto device = test::device();
    const Structure s = threeAtoms();
    const BondTable bonds({Bond(0, 1, false), Bond(1, 2, false)}, 3);
    BondGeometry g(device, 1);
    const std::vector<std::uint8_t> colours = {10, 20, 30};
    g.write(s, bonds, 0.25f, std::span<const std::uint8_t>(colours), Transform::identity);
    const auto [a, b] = g.endpointPair(0);
    // The fourth float of the first end carries the radius, and that of the second end is 0.
    EXPECT_EQ(a, (std::array<float, 4>{0, 0, 0, 0.25f}));
    EXPECT_EQ(b, (std::array<float, 4>{1.3f, 0, 0, 0}));
    const auto* c = static_cast<const std::uint8_t*>(g.colourStore().pointer());
    const auto* id = static_cast<const std::uint32_t*>(g.atomStore().pointer());
    EXPECT_EQ(c[0], 10);
    EXPECT_EQ(c[1], 20);
    // Stored IDs are the atom index plus one, which leaves 0 to mean nothing written.
    EXPECT_EQ(id[0], 1u);
    EXPECT_EQ(id[1], 2u);
    EXPECT_EQ(id[2], 0u) << "the second bond lies past bondCount";
    // Writing without colours resets the slots to 0; the 10 and 20 from the first write must not
    // linger.
    g.write(s, bonds, 0.25f, std::nullopt, Transform::identity);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[1], 0);
    EXPECT_THROW((void)g.endpointPair(1), std::out_of_range);
}

TEST(BondGeometryTests, BadIndicesAreRefusedBeforeAnyWrite) {
    auto device = test::device();
    const Structure s = threeAtoms();
    // Room for two bonds matters: with room for one, the faulty second bond would be cut off and
    // never looked at.
    BondGeometry g(device, 2);
    const std::vector<std::uint8_t> two = {1, 2};
    struct Case {
        const char* name;
        BondTable bonds;
        bool withColours;
    };
    const std::vector<Case> cases = {
        {"atom past the structure", BondTable({Bond(0, 1, false), Bond(1, 5, false)}, 6), false},
        {"atom past the colours", BondTable({Bond(0, 1, false), Bond(1, 2, false)}, 3), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::optional<std::span<const std::uint8_t>> colours;
        if (k.withColours) colours = std::span<const std::uint8_t>(two);
        EXPECT_THROW(g.write(s, k.bonds, 0.2f, colours, Transform::identity), std::out_of_range);
        // The first bond is valid in both rows, so checking bond by bond while writing would leave
        // the radius 0.2 here. A 0 shows that the whole table was checked first.
        EXPECT_EQ(g.endpointPair(0).first[3], 0.0f) << "nothing written";
    }
}

} // namespace
} // namespace quib
