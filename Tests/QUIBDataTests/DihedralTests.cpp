#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "QUIBData/Geometry/Vec3.hpp"

using namespace quib;

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

using D = std::array<double, 3>;

D minus(Vec3 p, Vec3 q) { return {double(p.x) - q.x, double(p.y) - q.y, double(p.z) - q.z}; }
double dotD(const D& p, const D& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }
D crossD(const D& p, const D& q) {
    return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}

// The textbook form in double: atan2(|b2| b1·(b2 × b3), (b1 × b2)·(b2 × b3)).
double reference(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    const D b1 = minus(b, a), b2 = minus(c, b), b3 = minus(d, c);
    const D n2 = crossD(b2, b3);
    return std::atan2(std::sqrt(dotD(b2, b2)) * dotD(b1, n2), dotD(crossD(b1, b2), n2)) * 180 / std::numbers::pi;
}

double angularGap(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

} // namespace

// Looking along b→c (+z in most rows), d turned clockwise from a is positive.
// The "split" rows are where the projection and normal-vector forms of the
// formula used to disagree: ±180.00002 for trans, rounding noise or 0 for a
// collinear outer bond, 0 or NaN beside coincident central atoms.
TEST(Dihedral, KnownGeometriesAndDegenerateInput) {
    struct Case {
        const char* what;
        Vec3 a, b, c, d;
        float degrees;   // NaN when the answer is not a number
        float tolerance; // 0: exactly
        bool defined;
    };
    const float half = std::sqrt(3.0f) / 2;
    const Case cases[] = {
        {"trans (split)", {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {-1, 0, 1}, 180, 0, true},
        {"trans whose sine rounds to -0", {0, 0, -1}, {0, 0, 0}, {-1, 0, 0}, {-1, 0, 1}, 180, 0, true},
        {"cis", {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, 0, 0, true},
        {"clockwise right angle", {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, 90, 1e-4f, true},
        {"gauche +", {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0.5f, half, 1}, 60, 1e-4f, true},
        {"gauche -", {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0.5f, -half, 1}, -60, 1e-4f, true},
        {"outer bond on a diagonal axis (split)", {-1, -1, -1}, {0, 0, 0}, {1, 1, 1}, {1, 2, 1}, 0, 0, false},
        {"outer bond on a skew axis (split)", {-1, -2, -3}, {0, 0, 0}, {0.1f, 0.2f, 0.3f}, {1, 0, 0}, 0, 0, false},
        {"coincident central atoms", {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 1}, 0, 0, false},
        {"NaN beside coincident central atoms (split)",
         {notANumber, 0, 0},
         {0, 0, 0},
         {0, 0, 0},
         {0, 1, 1},
         notANumber,
         0,
         false},
        {"infinite coordinate", {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, infinity, 1}, notANumber, 0, false},
        // Too close to the axis to report, yet the formula still has a plane.
        {"outer atom a hair off the axis", {1e-6f, 0, -1}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, 90, 1e-4f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float got = dihedral(c.a, c.b, c.c, c.d);
        if (std::isnan(c.degrees))
            EXPECT_TRUE(std::isnan(got)) << got;
        else if (c.tolerance == 0)
            EXPECT_EQ(got, c.degrees);
        else
            EXPECT_NEAR(got, c.degrees, c.tolerance);
        EXPECT_EQ(definesDihedral(c.a, c.b, c.c, c.d), c.defined);
    }
}

// Built at known angles, then turned off the axes and moved: the result
// matches the plain formula, stays in (−180, 180], reads the same backwards
// and changes sign in a mirror.
TEST(Dihedral, AgreesWithThePlainFormulaOffTheAxes) {
    // A rotation of 40° about (1, 2, 2) / 3, and a shift.
    const double t = 40 * std::numbers::pi / 180, k[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
    const auto place = [&](double x, double y, double z) {
        const double p[3] = {x, y, z};
        const double kp = k[0] * x + k[1] * y + k[2] * z;
        const double kx[3] = {k[1] * z - k[2] * y, k[2] * x - k[0] * z, k[0] * y - k[1] * x};
        double out[3];
        for (int i = 0; i < 3; ++i) out[i] = p[i] * std::cos(t) + kx[i] * std::sin(t) + k[i] * kp * (1 - std::cos(t));
        return Vec3{float(out[0] + 12.5), float(out[1] - 3.25), float(out[2] + 7)};
    };
    for (const double degrees : {-179.5, -150.0, -120.0, -60.0, -1.0, 1.0, 45.0, 60.0, 120.0, 179.5, 180.0}) {
        SCOPED_TRACE(degrees);
        const double r = degrees * std::numbers::pi / 180;
        const Vec3 a = place(1.2, 0, 0), b = place(0, 0, 0), c = place(0, 0, 1.53);
        const Vec3 d = place(std::cos(r), std::sin(r), 2.1);
        const Vec3 ma{-a.x, a.y, a.z}, mb{-b.x, b.y, b.z}, mc{-c.x, c.y, c.z}, md{-d.x, d.y, d.z};
        const float got = dihedral(a, b, c, d);
        EXPECT_LT(angularGap(reference(a, b, c, d), degrees), 1e-3);
        EXPECT_LT(angularGap(got, reference(a, b, c, d)), 1e-3);
        EXPECT_GT(got, -180);
        EXPECT_LE(got, 180);
        EXPECT_LT(angularGap(dihedral(d, c, b, a), got), 1e-3);
        EXPECT_LT(angularGap(dihedral(ma, mb, mc, md), -got), 1e-3);
    }
}
