/*
 * Rigid transforms and the cofactor table are checked against exact expected values. Comparisons
 * of transforms use plain equality, which works because the numbers chosen lose nothing in float
 * arithmetic.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "QUIBCore/Text.hpp"
#include "QUIBData/Geometry/Transform.hpp"
#include "QUIBData/Model/Cofactors.hpp"

using namespace quib;

namespace {

using Vec = std::array<float, 3>;

// A quarter turn about z, then a shift; every product is exact in floats.
Transform quarterTurn() {
    Transform t;
    t.rotation = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    t.translation = {1, 2, 3};
    return t;
}

// A default transform is the identity, so the result differs from it in at most the one entry k,
// which runs from 0 to 8.
Transform withRotationEntry(int k, float value) {
    Transform t;
    t.rotation[std::size_t(k)] = value;
    return t;
}

} // namespace

TEST(Services, TransformIdentityIsExact) {
    Transform shifted;
    shifted.translation = {0, 0, 1e-7f};
    struct Case {
        Transform transform;
        bool identity;
    };
    // No tolerance applies: 0.9999999 on the diagonal or a shift of 1e-7 is enough to fail.
    // Negative zero passes because it compares equal to zero.
    const std::vector<Case> cases = {
        {Transform::identity, true},
        {Transform{}, true},
        {withRotationEntry(1, -0.f), true},
        {withRotationEntry(0, 0.9999999f), false},
        {shifted, false},
        {quarterTurn(), false},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cases[k].transform.isIdentity(), cases[k].identity);
    }
    const Transform nan = withRotationEntry(4, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(nan.isIdentity());
}

TEST(Services, TransformApplyAndInverse) {
    const Transform t = quarterTurn();
    // The rotation is stored row by row and applied before the shift: (1, 0, 0) turns to (0, 1,
    // 0), and adding (1, 2, 3) gives (1, 3, 3).
    EXPECT_EQ(t.apply(1, 0, 0), (Vec{1, 3, 3}));
    EXPECT_EQ(t.apply(0, 1, -1), (Vec{0, 2, 2}));

    const Transform inverse = t.inverted();
    EXPECT_EQ(inverse.rotation, (std::array<float, 9>{0, 1, 0, -1, 0, 0, 0, 0, 1}));
    // The inverse shift is the original one turned back and negated: (1, 2, 3) becomes (2, -1, 3)
    // and then (-2, 1, -3).
    EXPECT_EQ(inverse.translation, (Vec{-2, 1, -3}));
    EXPECT_EQ(inverse.apply(1, 3, 3), (Vec{1, 0, 0}));
    EXPECT_EQ(inverse.inverted(), t);
    EXPECT_TRUE(Transform::identity.inverted().isIdentity());
}

// Lookup ignores the case of the identifier, and a component outside the table, such as ATP, has
// no class.
TEST(Services, CofactorClassOfAComponent) {
    struct Case {
        std::string compID;
        std::optional<std::string> cofactorClass;
    };
    const std::vector<Case> cases = {
        {"HEM", "Heme"},
        {"hem", "Heme"},
        {"nad", "Nicotinamide-adenine dinucleotide"},
        {"FAD", "Flavin adenine dinucleotide"},
        {"FMN", "Flavin Mononucleotide"},
        {"0AF", "Orthoquinone residues (LTQ, TTQ, CTQ)"},
        {"PLP", "Pyridoxal 5'-phosphate"},
        {"ATP", std::nullopt},
        {"HOH", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compID);
        EXPECT_EQ(Cofactors::cofactorClass(c.compID), c.cofactorClass);
    }
}

TEST(Services, CofactorTableShape) {
    // Both sizes are pinned, so adding or removing a table entry or class means updating these
    // numbers.
    EXPECT_EQ(Cofactors::byCompID().size(), 364u);
    EXPECT_EQ(Cofactors::classCount(), 27);
    for (const auto& [id, name] : Cofactors::byCompID()) EXPECT_EQ(id, text::uppercased(id));
}
