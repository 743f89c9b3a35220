/*
 * Describes a unit cell in text, recognises the placeholder cube, and supplies the corners and
 * edges of its outline. The edge list holds indices into the corner array, so the two must keep
 * the same numbering.
 */
#include "QUIBData/Geometry/UnitCell.hpp"

#include <cmath>
#include <numbers>

#include "QUIBCore/Numbers.hpp"

namespace quib {

std::string UnitCell::described() const {
    const std::string times = " \u00D7 ";
    return numbers::fixed(a, 2) + times + numbers::fixed(b, 2) + times + numbers::fixed(c, 2) + " \u00C5, " +
           numbers::general(alpha) + "\u00B0 " + numbers::general(beta) + "\u00B0 " + numbers::general(gamma) +
           "\u00B0";
}

bool UnitCell::isPlaceholder() const {
    // Files write the cube as 1.000 and 90.00; a tolerance this small lets no
    // lattice a structure could pack in pass for it.
    constexpr double tolerance = 1e-3;
    // A NaN fails this comparison, so a cell holding one is not taken for the placeholder.
    const auto near = [](double value, double target) { return std::abs(value - target) <= tolerance; };
    return near(a, 1) && near(b, 1) && near(c, 1) && near(alpha, 90) && near(beta, 90) && near(gamma, 90);
}

// Edge a lies along x, b in the xy plane, and c takes what remains, with its height along z.
std::array<std::array<float, 3>, 8> UnitCell::corners() const {
    const double toRadians = std::numbers::pi / 180.0;
    const double ca = std::cos(alpha * toRadians), cb = std::cos(beta * toRadians);
    const double cg = std::cos(gamma * toRadians), sg = std::sin(gamma * toRadians);
    const double q = (ca - cb * cg) / sg;
    const double radicand = 1 - cb * cb - q * q;
    // Angles that cannot close a cell, such as three of 130°, make the radicand negative; the
    // height is then 0 instead of a NaN.
    const double h = radicand > 0 ? c * std::sqrt(radicand) : 0;
    std::array<std::array<float, 3>, 8> out{};
    for (int j = 0; j < 8; ++j) {
        // The bits of j select the edges to add: corner 5 is binary 101, so it sits at a + c.
        const double fa = j & 1, fb = (j >> 1) & 1, fc = (j >> 2) & 1;
        out[j] = {float(a * fa + b * cg * fb + c * cb * fc), float(b * sg * fb + c * q * fc), float(h * fc)};
    }
    return out;
}

const std::array<std::pair<int, int>, 12>& UnitCell::edges() {
    // Each pair differs in exactly one bit, meaning one step along a, b or c.
    static const std::array<std::pair<int, int>, 12> pairs{
        {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3}, {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}}};
    return pairs;
}

} // namespace quib
