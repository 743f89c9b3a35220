/*
 * Exercises the 4 by 4 eigenvector solver on matrices with known answers, then the rigid fit on
 * point sets whose motion is known. The fitting tests on real data take Cα positions from an mmCIF
 * fixture, make a reference by moving, perturbing or mirroring them, and ask Superpose::horn for
 * the motion that carries the one set onto the other. Points are paired by index, so the helpers
 * keep the input order. The residual is worked out again by rmsdAfter, so that the RMSD the fit
 * reports is checked rather than relied on.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Geometry/Superpose.hpp"

using namespace quib;

namespace {

using Point = Superpose::Point;
using Matrix = std::array<double, 16>;

// Selects by atom name, in table order, so a copy made from the result pairs with it index by
// index.
std::vector<Point> ubiquitinCAs() {
    const Structure s = MMCIFReader::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif/1ubq.cif");
    std::vector<Point> out;
    for (std::int64_t a = 0; a < s.atomCount(); ++a)
        if (s.atomName(a) == "CA" && s.residue(a).compID != "HOH")
            out.push_back({s.atoms.x[std::size_t(a)], s.atoms.y[std::size_t(a)], s.atoms.z[std::size_t(a)]});
    return out;
}

// Goes through Transform::apply, whereas rmsdAfter multiplies the entries out itself; if the two
// read the rotation differently, a residual would show.
std::vector<Point> moved(const std::vector<Point>& points, const Transform& t) {
    std::vector<Point> out;
    for (const Point& p : points) {
        const auto q = t.apply(p.x, p.y, p.z);
        out.push_back({q[0], q[1], q[2]});
    }
    return out;
}

// Computed afresh in double from the transform's own entries.
double rmsdAfter(const Transform& t, const std::vector<Point>& mobile, const std::vector<Point>& reference) {
    double sum = 0;
    for (std::size_t i = 0; i < mobile.size(); ++i) {
        // The rotation is row-major: r[0] to r[2] give the new x. The reference must be at least
        // as long as the mobile set, and an empty set would end in 0 / 0.
        const auto& r = t.rotation;
        const double m[3] = {mobile[i].x, mobile[i].y, mobile[i].z};
        const double q[3] = {r[0] * m[0] + r[1] * m[1] + r[2] * m[2] + t.translation[0],
                             r[3] * m[0] + r[4] * m[1] + r[5] * m[2] + t.translation[1],
                             r[6] * m[0] + r[7] * m[1] + r[8] * m[2] + t.translation[2]};
        sum += (q[0] - reference[i].x) * (q[0] - reference[i].x) + (q[1] - reference[i].y) * (q[1] - reference[i].y) +
               (q[2] - reference[i].z) * (q[2] - reference[i].z);
    }
    return std::sqrt(sum / double(mobile.size()));
}

// The axis may have any non-zero length, since it is divided by its norm. Degrees times pi / 360
// is half the angle in radians, as a quaternion in the order w, x, y, z needs: 90 degrees about z
// gives half = pi / 4 and (0.7071, 0, 0, 0.7071).
Transform axisAngle(double ax, double ay, double az, double degrees, std::array<float, 3> shift) {
    const double norm = std::sqrt(ax * ax + ay * ay + az * az), half = degrees * std::numbers::pi / 360;
    return Transform(Transform::Quaternion{std::cos(half), std::sin(half) * ax / norm, std::sin(half) * ay / norm,
                                           std::sin(half) * az / norm},
                     shift);
}

Matrix diagonal(double a, double b, double c, double d) { return {a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d}; }

} // namespace

TEST(SuperpositionJacobi, LargestEigenpair) {
    const double h = std::sqrt(0.5);
    struct Case {
        const char* what;
        Matrix m;
        double value;
        std::array<double, 4> vector;
    };
    // Largest means by signed value, not magnitude: -5, 0, 1, 2 yields 2. The block {2, 1; 1, 2}
    // has eigenvalues 3 and 1, with (h, h) for the 3. The matrix of ones has rank one, so its
    // trace of 4 is its single non-zero eigenvalue.
    const Case cases[] = {
        {"tie goes to the first index", diagonal(1, 1, 1, 1), 1, {1, 0, 0, 0}},
        {"tie between 1 and 2", diagonal(0, 3, 3, 1), 3, {0, 1, 0, 0}},
        {"last", diagonal(-5, 0, 1, 2), 2, {0, 0, 0, 1}},
        {"coupled pair", {2, 1, 0, 0, 1, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 3, {h, h, 0, 0}},
        // The vector comes back with its first component non-negative.
        {"sign fixed", {2, -1, 0, 0, -1, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 3, {h, -h, 0, 0}},
        {"all coupled", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 4, {0.5, 0.5, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pair = Jacobi::largestEigenpair4(c.m);
        ASSERT_TRUE(pair);
        EXPECT_NEAR(pair->eigenvalue, c.value, 1e-12);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(pair->eigenvector[k], c.vector[k], 1e-12) << k;
    }
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        Matrix m = diagonal(1, 2, 3, 4);
        // Entry 6 is row 1, column 2. Its mirror, entry 9, stays 0, so the bad value sits in the
        // upper triangle alone.
        m[6] = bad;
        EXPECT_FALSE(Jacobi::largestEigenpair4(m));
    }
}

TEST(Superposition, NeedsThreeFinitePairs) {
    const std::vector<Point> six = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 1, 1}};
    // One bad coordinate must refuse the whole fit, although five good pairs remain. The NaN goes
    // into the mobile set and the infinity into the reference, so both arguments are covered.
    std::vector<Point> withNaN = six;
    withNaN[3].y = std::numeric_limits<float>::quiet_NaN();
    std::vector<Point> withInfinity = six;
    withInfinity[0].x = std::numeric_limits<float>::infinity();
    // The first three points are not collinear, so their fit has one rotation only and can be
    // compared with the identity.
    const std::vector<Point> two(six.begin(), six.begin() + 2), three(six.begin(), six.begin() + 3),
        five(six.begin(), six.begin() + 5);
    struct Case {
        const char* what;
        std::vector<Point> mobile, reference;
        bool fits;
    };
    const Case cases[] = {
        {"none", {}, {}, false},
        {"two pairs", two, two, false},
        {"five against six", five, six, false},
        {"NaN coordinate", withNaN, six, false},
        {"infinite coordinate", six, withInfinity, false},
        {"three pairs", three, three, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fit = Superpose::horn(c.mobile, c.reference);
        ASSERT_EQ(fit.has_value(), c.fits);
        // Only the case of three pairs gets this far, hence the literal count.
        if (fit) {
            EXPECT_EQ(fit->pairCount, 3);
            EXPECT_NEAR(fit->rmsd, 0, 1e-6);
            for (std::size_t k = 0; k < 9; ++k)
                EXPECT_NEAR(fit->transform.rotation[k], Transform::identity.rotation[k], 1e-6);
            for (const float t : fit->transform.translation) EXPECT_NEAR(t, 0, 1e-6);
        }
    }
}

// Ubiquitin's 76 Cα atoms, moved by a known transform, are fitted back
// onto the moved copy: the fit recovers that very transform.
TEST(Superposition, RecoversAKnownMotionOfUbiquitin) {
    const std::vector<Point> mobile = ubiquitinCAs();
    ASSERT_EQ(mobile.size(), 76u);
    struct Case {
        const char* what;
        Transform motion;
    };
    const Case cases[] = {
        {"identity", Transform::identity},
        {"quarter turn about z and a shift", axisAngle(0, 0, 1, 90, {5, -3, 2})},
        {"73 degrees about a tilted axis", axisAngle(-2, 1, 0.5, 73, {12.5f, -40.25f, 7.75f})},
        {"half turn, where the quaternion has w = 0", axisAngle(1, 1, 0, 180, {-20, 0, 60})},
        {"almost no turn, far away", axisAngle(0.3, -1, 2, 0.01, {1000, 500, -250})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Point> reference = moved(mobile, c.motion);
        const auto fit = Superpose::horn(mobile, reference);
        ASSERT_TRUE(fit);
        EXPECT_EQ(fit->pairCount, 76);
        EXPECT_LT(fit->rmsd, 1e-4f);
        EXPECT_LT(rmsdAfter(fit->transform, mobile, reference), 1e-4);
        // Matrices are compared rather than quaternions, because q and -q describe the same
        // rotation.
        for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(fit->transform.rotation[k], c.motion.rotation[k], 1e-4) << k;
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(fit->transform.translation[k], c.motion.translation[k], 1e-4) << k;

        // Swapping the two sets must give the inverse motion. Its translation is the shift turned
        // back by the rotation, so a rotation error of 1e-7 on a shift of 1000 already costs 1e-4;
        // hence the wider tolerance below.
        const auto back = Superpose::horn(reference, mobile);
        ASSERT_TRUE(back);
        const Transform inverse = c.motion.inverted();
        for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(back->transform.rotation[k], inverse.rotation[k], 1e-4) << k;
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(back->transform.translation[k], inverse.translation[k], 1e-3) << k;
    }
}

// With imperfect pairs the reported RMSD is the one the transform achieves,
// and no other proper motion does better; a mirror image is fitted by a
// rotation, never a reflection.
TEST(Superposition, ReportsTheRMSDItsTransformAchieves) {
    const std::vector<Point> mobile = ubiquitinCAs();
    const Transform motion = axisAngle(-2, 1, 0.5, 73, {12.5f, -40.25f, 7.75f});
    std::vector<Point> noisy = moved(mobile, motion);
    // The noise is a fixed function of the index, so each run sees the same points. Its amplitudes
    // give an RMS displacement of roughly sqrt((0.36 + 0.16 + 0.25) / 2) = 0.62, well above the
    // lower bound of 0.2.
    for (std::size_t i = 0; i < noisy.size(); ++i) {
        noisy[i].x += 0.6f * float(std::sin(1.7 * double(i)));
        noisy[i].y += 0.4f * float(std::cos(2.3 * double(i)));
        noisy[i].z -= 0.5f * float(std::sin(0.9 * double(i) + 1));
    }
    std::vector<Point> mirror = mobile;
    // Negating one coordinate flips handedness. A reflection would fit this set with no residual
    // at all, so a residual above 1.0 shows that none was used.
    for (Point& p : mirror) p.x = -p.x;

    struct Case {
        const char* what;
        // Held by reference, so the point sets must outlive the table of cases.
        const std::vector<Point>& reference;
        double atLeast, atMost;
    };
    // The motion used to build the noisy copy is itself a candidate, so the best fit can't leave
    // more than its residual. The mirror image has no such known candidate, and 1e9 stands for no
    // upper limit.
    const Case cases[] = {
        {"noisy copy", noisy, 0.2, rmsdAfter(motion, mobile, noisy)},
        {"mirror image", mirror, 1.0, 1e9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fit = Superpose::horn(mobile, c.reference);
        ASSERT_TRUE(fit);
        const double achieved = rmsdAfter(fit->transform, mobile, c.reference);
        EXPECT_NEAR(fit->rmsd, achieved, 1e-4);
        EXPECT_GT(achieved, c.atLeast);
        EXPECT_LE(achieved, c.atMost + 1e-6);
        const auto& r = fit->transform.rotation;
        // Cofactor expansion along the first row, widened to double before multiplying. A rotation
        // gives +1, a reflection -1.
        const double determinant = double(r[0]) * (double(r[4]) * r[8] - double(r[5]) * r[7]) -
                                   double(r[1]) * (double(r[3]) * r[8] - double(r[5]) * r[6]) +
                                   double(r[2]) * (double(r[3]) * r[7] - double(r[4]) * r[6]);
        EXPECT_NEAR(determinant, 1, 1e-5);
    }
}
