/*
 * Finds the rigid motion that best lays one point set on another, pairing points by index. The
 * centred coordinates are condensed into a symmetric 4 × 4 matrix whose top eigenvector is the
 * optimal rotation as a quaternion. The Jacobi solver supplies that vector, and its eigenvalue
 * gives the RMSD without moving a single point.
 */
#include "QUIBData/Geometry/Superpose.hpp"

#include <algorithm>
#include <cmath>

namespace quib {

// Cyclic Jacobi: each rotation zeroes one off-diagonal pair, and sweeps repeat until the
// off-diagonal squares sum below 1e-24 or 100 sweeps are done. The matrix must be symmetric, since
// one angle has to clear both a[p][q] and a[q][p].
std::optional<Jacobi::Eigenpair> Jacobi::largestEigenpair4(const std::array<double, 16>& matrix) {
    if (!std::all_of(matrix.begin(), matrix.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;

    double a[4][4], v[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = matrix[std::size_t(4 * i + j)];
            v[i][j] = i == j ? 1.0 : 0.0;
        }

    static constexpr int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (i != j) off += a[i][j] * a[i][j];
        if (off < 1e-24) break;

        for (const auto& pq : pairs) {
            const int p = pq[0], q = pq[1];
            // Also keeps a zero out of the division below.
            if (std::fabs(a[p][q]) < 1e-30) continue;
            const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
            const double sgn = theta >= 0 ? 1.0 : -1.0;
            // The smaller root, so the turn is at most 45 degrees. With a[p][p] = a[q][q] = 2 and
            // a[p][q] = 1, theta is 0 and t is 1, leaving 1 and 3 on the diagonal.
            const double t = sgn / (std::fabs(theta) + std::sqrt(theta * theta + 1));
            const double cs = 1 / std::sqrt(t * t + 1);
            const double sn = t * cs;
            for (int k = 0; k < 4; ++k) {
                const double kp = a[k][p], kq = a[k][q];
                a[k][p] = cs * kp - sn * kq;
                a[k][q] = sn * kp + cs * kq;
            }
            // The rows are turned after the columns and read their updated values; both passes
            // together keep the eigenvalues unchanged.
            for (int k = 0; k < 4; ++k) {
                const double pk = a[p][k], qk = a[q][k];
                a[p][k] = cs * pk - sn * qk;
                a[q][k] = sn * pk + cs * qk;
            }
            // Only columns turn here, so column k of v stays paired with a[k][k].
            for (int k = 0; k < 4; ++k) {
                const double kp = v[k][p], kq = v[k][q];
                v[k][p] = cs * kp - sn * kq;
                v[k][q] = sn * kp + cs * kq;
            }
        }
    }

    int best = 0;
    for (int k = 1; k < 4; ++k)
        if (a[k][k] > a[best][best]) best = k;

    std::array<double, 4> vec{v[0][best], v[1][best], v[2][best], v[3][best]};
    const double squared = vec[0] * vec[0] + vec[1] * vec[1] + vec[2] * vec[2] + vec[3] * vec[3];
    if (!(squared > 0)) return std::nullopt;
    const double length = std::sqrt(squared);
    for (double& c : vec) c /= length;
    // q and −q are the same rotation; this settles on the one whose first component is not
    // negative.
    if (vec[0] < 0)
        for (double& c : vec) c = -c;
    return Eigenpair{a[best][best], vec};
}

std::optional<Superposition> Superpose::horn(std::span<const Point> mobile, std::span<const Point> reference) {
    const std::size_t n = mobile.size();
    if (n < 3 || reference.size() != n) return std::nullopt;

    double cm[3] = {0, 0, 0}, cr[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        cm[0] += mobile[i].x, cm[1] += mobile[i].y, cm[2] += mobile[i].z;
        cr[0] += reference[i].x, cr[1] += reference[i].y, cr[2] += reference[i].z;
    }
    for (int k = 0; k < 3; ++k) cm[k] /= double(n), cr[k] /= double(n);

    // s[a][b]: sum over pairs of mobile axis a times reference axis b, about the centroids.
    double s[3][3] = {}, gm = 0, gr = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double m[3] = {mobile[i].x - cm[0], mobile[i].y - cm[1], mobile[i].z - cm[2]};
        const double r[3] = {reference[i].x - cr[0], reference[i].y - cr[1], reference[i].z - cr[2]};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) s[a][b] += m[a] * r[b];
        gm += m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
        gr += r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
    }
    const double sxx = s[0][0], sxy = s[0][1], sxz = s[0][2];
    const double syx = s[1][0], syy = s[1][1], syz = s[1][2];
    const double szx = s[2][0], szy = s[2][1], szz = s[2][2];
    const std::array<double, 16> nMatrix = {
        sxx + syy + szz, syz - szy, szx - sxz, sxy - syx,        syz - szy,        sxx - syy - szz,
        sxy + syx,       szx + sxz, szx - sxz, sxy + syx,        -sxx + syy - szz, syz + szy,
        sxy - syx,       szx + sxz, syz + szy, -sxx - syy + szz,
    };
    const auto eigen = Jacobi::largestEigenpair4(nMatrix);
    // A NaN or infinite coordinate spreads through the sums into the matrix and ends here.
    if (!eigen) return std::nullopt;

    const auto& q = eigen->eigenvector;
    Transform fit(Transform::Quaternion{q[0], q[1], q[2], q[3]}, {0, 0, 0});
    // The translation is still zero, so this only rotates the mobile centroid; the next line then
    // carries it onto the reference centroid.
    const auto rotated = fit.apply(float(cm[0]), float(cm[1]), float(cm[2]));
    fit.translation = {float(cr[0]) - rotated[0], float(cr[1]) - rotated[1], float(cr[2]) - rotated[2]};

    // The eigenvalue is the largest overlap any rotation can reach. With gm = gr = 10, eigenvalue
    // 8 and n = 4, the quotient is 1 and so is the RMSD. Rounding can push a perfect fit slightly
    // below zero.
    const double quotient = (gm + gr - 2 * eigen->eigenvalue) / double(n);
    const float rmsd = quotient > 0 ? float(std::sqrt(quotient)) : 0.0f; // also 0 for NaN
    return Superposition{fit, rmsd, std::int64_t(n)};
}

} // namespace quib
