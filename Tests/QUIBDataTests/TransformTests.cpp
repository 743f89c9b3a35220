#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "QUIBData/Geometry/Transform.hpp"

using namespace quib;

namespace {

using Vec = std::array<float, 3>;
using Rotation = std::array<float, 9>;

void expectNear(const Vec& a, const Vec& b, float tolerance) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tolerance) << "component " << k;
}

// About a tilted axis by 40°, then a shift: no entry is a round number.
Transform tilted() {
    const double half = 20 * std::numbers::pi / 180, norm = std::sqrt(1 + 4 + 9.0);
    return Transform(Transform::Quaternion{std::cos(half), std::sin(half) / norm, 2 * std::sin(half) / norm,
                                           3 * std::sin(half) / norm},
                     {4.5f, -2.25f, 10});
}

} // namespace

TEST(Transform, FromAQuaternion) {
    const double r = std::sqrt(0.5);
    struct Case {
        const char* what;
        Transform::Quaternion q;
        Rotation rotation;
    };
    const Case cases[] = {
        {"unit identity", {1, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        // Not normalised: w alone never enters the formula's diagonal.
        {"scaled identity", {2, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"scaled x", {0, 2, 0, 0}, {1, 0, 0, 0, -7, 0, 0, 0, -7}},
        {"half turn about x", {0, 1, 0, 0}, {1, 0, 0, 0, -1, 0, 0, 0, -1}},
        {"quarter turn about z", {r, 0, 0, r}, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Transform t(c.q, {1, 2, 3});
        for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(t.rotation[k], c.rotation[k], 1e-7) << k;
        EXPECT_EQ(t.translation, (Vec{1, 2, 3}));
    }
    EXPECT_TRUE(Transform(Transform::Quaternion{1, 0, 0, 0}, {0, 0, 0}).isIdentity());
    EXPECT_EQ(Transform(Transform::Quaternion{1, 0, 0, 0}, {0, 0, 0}), Transform::identity);
    EXPECT_EQ(Transform(Rotation{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}), Transform::identity);
}

TEST(Transform, ConcatenationAppliesTheArgumentFirst) {
    const Transform a = tilted();
    const Transform b(Rotation{0, -1, 0, 1, 0, 0, 0, 0, 1}, {1, 2, 3}); // quarter turn about z
    const std::vector<Vec> points = {{0, 0, 0}, {1, 0, 0}, {-3.5f, 12, 7.25f}, {30, -20, 5}};
    for (const Vec& p : points) {
        const Vec viaB = b.apply(p[0], p[1], p[2]);
        expectNear(a.concatenated(b).apply(p[0], p[1], p[2]), a.apply(viaB[0], viaB[1], viaB[2]), 1e-4f);
        const Vec viaA = a.apply(p[0], p[1], p[2]);
        expectNear(b.concatenated(a).apply(p[0], p[1], p[2]), b.apply(viaA[0], viaA[1], viaA[2]), 1e-4f);
    }
    EXPECT_NE(a.concatenated(b), b.concatenated(a));
    EXPECT_EQ(b.concatenated(Transform::identity), b);
    EXPECT_EQ(Transform::identity.concatenated(b), b);

    for (const Transform& t : {a, b}) {
        const Transform round = t.concatenated(t.inverted());
        for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(round.rotation[k], Transform::identity.rotation[k], 1e-6);
        expectNear(round.translation, {0, 0, 0}, 1e-5f);
    }
}

TEST(Transform, InstanceMatrixLayout) {
    EXPECT_EQ(Transform::identity.matrix12(), (std::array<float, 12>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
    const Transform t(Rotation{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12});
    EXPECT_EQ(t.matrix12(), (std::array<float, 12>{1, 2, 3, 10, 4, 5, 6, 11, 7, 8, 9, 12}));
}
