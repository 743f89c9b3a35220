/*
 * Turns a unit cell into a pair of mutually inverse matrices, then uses them to carry fractional
 * symmetry operators into Cartesian space. The factory rejects degenerate cells before it inverts,
 * so the inversion and the divisions by sin gamma need no checks of their own. Work stays in
 * double until the final transform is filled.
 */
#include "QUIBData/Geometry/CrystalFrame.hpp"

#include <cmath>
#include <numbers>

namespace quib {

namespace {

using Matrix = CrystalFrame::Matrix;

Matrix product(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return out;
}

// By cofactors; the caller has made sure the matrix is not singular.
Matrix inverse(const Matrix& m) {
    Matrix out{};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            // Cofactor of m[j][i], the transpose read directly.
            const std::size_t r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            // Taking rows and columns cyclically builds the cofactor's sign in: i = 0, j = 1 gives
            // m[2][1]·m[0][2] − m[2][2]·m[0][1].
            out[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
    return out;
}

} // namespace

std::optional<CrystalFrame> CrystalFrame::of(const UnitCell& cell) {
    // An infinite edge spans no frame either.
    for (double edge : {cell.a, cell.b, cell.c})
        if (!(edge > 0) || !std::isfinite(edge)) return std::nullopt;
    const double toRadians = std::numbers::pi / 180.0;
    const double ca = std::cos(cell.alpha * toRadians), cb = std::cos(cell.beta * toRadians);
    const double cg = std::cos(cell.gamma * toRadians), sg = std::sin(cell.gamma * toRadians);
    // sg divides two entries below. The negated test also turns away a NaN angle.
    if (!(std::abs(sg) > 1e-9)) return std::nullopt;
    // Squared volume of the cell with unit edges: 1 at three right angles, but about −0.68 for 60,
    // 60 and 150 degrees, which cannot close.
    const double v2 = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
    if (!(v2 > 0)) return std::nullopt;
    const double v = std::sqrt(v2);
    CrystalFrame frame;
    frame.cell = cell;
    frame.toCartesian = {
        {{cell.a, cell.b * cg, cell.c * cb}, {0, cell.b * sg, cell.c * (ca - cb * cg) / sg}, {0, 0, cell.c * v / sg}}};
    frame.toFractional = inverse(frame.toCartesian);
    return frame;
}

Transform CrystalFrame::cartesianTransform(const Symop& op, const std::array<std::int64_t, 3>& shift) const {
    // Multiplying toCartesian by toFractional may round away from exact ones and zeros, so this
    // case skips the arithmetic.
    if (op.isIdentity() && shift == std::array<std::int64_t, 3>{0, 0, 0}) return Transform::identity;
    const Matrix rotation = product(product(toCartesian, op.rows), toFractional);
    std::array<double, 3> t{};
    // Summed in fractional units: a translation of 1/2 with shift −1 gives −0.5 of a cell edge.
    for (std::size_t i = 0; i < 3; ++i) t[i] = op.translation[i].value() + double(shift[i]);
    Transform out;
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) out.rotation[3 * i + j] = float(rotation[i][j]);
        out.translation[i] = float(toCartesian[i][0] * t[0] + toCartesian[i][1] * t[1] + toCartesian[i][2] * t[2]);
    }
    return out;
}

} // namespace quib
