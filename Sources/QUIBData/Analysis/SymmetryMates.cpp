#include "QUIBData/Analysis/SymmetryMates.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Geometry/CrystalFrame.hpp"
#include "QUIBData/Geometry/NeighbourGrid.hpp"
#include "QUIBData/Geometry/Symop.hpp"

namespace quib {

namespace {

constexpr std::string_view latticeSeparator = " + lattice ";
constexpr std::size_t selfSamples = 24;
constexpr double selfDistance = 0.1; // Å: an image this close to a deposited atom is that atom

using Point = std::array<double, 3>;

struct Box {
    Point lo{}, hi{};
};

// The atom columns, their grid and their box: what every candidate is tested against.
struct Deposited {
    const float* x;
    const float* y;
    const float* z;
    std::size_t count;
    Box box;
    NeighbourGrid grid;
    float radius;

    Point at(std::size_t i) const { return {x[i], y[i], z[i]}; }
    Point image(const Transform& t, std::size_t i) const {
        const auto p = t.apply(x[i], y[i], z[i]);
        return {p[0], p[1], p[2]};
    }

    // Whether some atom's image comes within the radius of a deposited atom;
    // the first one found settles it. An image outside the box widened by the
    // radius (with a margin for rounding) has no neighbour, so the grid is not asked.
    bool touches(const Transform& t) const {
        const double reach = double(radius) * (1 + 1e-6) + 1e-6;
        for (std::size_t i = 0; i < count; ++i) {
            const Point p = image(t, i);
            bool outside = false;
            for (std::size_t a = 0; a < 3; ++a)
                outside = outside || !(p[a] >= box.lo[a] - reach && p[a] <= box.hi[a] + reach);
            if (outside) continue;
            bool found = false;
            grid.forEachNeighbour(float(p[0]), float(p[1]), float(p[2]), radius, [&](std::int32_t) { found = true; });
            if (found) return true;
        }
        return false;
    }

    // A copy that only repeats the deposited atoms (the asymmetric unit's own
    // symmetry) is no mate: up to 24 evenly spaced atoms are sampled, and each
    // image must fall within 0.1 Å of some deposited atom.
    bool landsOnItself(const Transform& t) const {
        const std::size_t stride = count >= selfSamples ? count / selfSamples : 1;
        // The grid answers exactly up to its own radius; below a slack over
        // 0.1 Å every atom is looked at.
        const float query = 0.1001f;
        const bool useGrid = radius >= query;
        std::size_t matched = 0;
        for (std::size_t i = 0; i < count && matched < selfSamples; i += stride) {
            const Point p = image(t, i);
            const auto close = [&](std::size_t k) {
                const Point q = at(k);
                const double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
                return dx * dx + dy * dy + dz * dz < selfDistance * selfDistance;
            };
            bool found = false;
            if (useGrid) {
                grid.forEachNeighbour(float(p[0]), float(p[1]), float(p[2]), query,
                                      [&](std::int32_t k) { found = found || close(std::size_t(k)); });
            } else {
                for (std::size_t k = 0; k < count && !found; ++k) found = close(k);
            }
            if (!found) return false;
            ++matched;
        }
        return true;
    }
};

// The box of the eight transformed corners is further than r from the box: no atom can touch.
bool boxesApart(const Box& box, const Transform& t, double r) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    Point lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    for (int cx = 0; cx < 2; ++cx)
        for (int cy = 0; cy < 2; ++cy)
            for (int cz = 0; cz < 2; ++cz) {
                const Point c{cx ? box.hi[0] : box.lo[0], cy ? box.hi[1] : box.lo[1], cz ? box.hi[2] : box.lo[2]};
                for (std::size_t a = 0; a < 3; ++a) {
                    const auto& m = t.rotation;
                    const double v =
                        m[3 * a] * c[0] + m[3 * a + 1] * c[1] + m[3 * a + 2] * c[2] + double(t.translation[a]);
                    lo[a] = std::min(lo[a], v);
                    hi[a] = std::max(hi[a], v);
                }
            }
    double gap2 = 0;
    for (std::size_t a = 0; a < 3; ++a) {
        const double gap = std::max({box.lo[a] - hi[a], lo[a] - box.hi[a], 0.0});
        gap2 += gap * gap;
    }
    return gap2 > r * r;
}

// The box of the atoms with finite coordinates; none when no atom is placed.
std::optional<Box> placedBox(const float* x, const float* y, const float* z, std::size_t count) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    Box box{{inf, inf, inf}, {-inf, -inf, -inf}};
    bool placed = false;
    for (std::size_t i = 0; i < count; ++i) {
        const Point p{x[i], y[i], z[i]};
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
        placed = true;
        for (std::size_t a = 0; a < 3; ++a) {
            box.lo[a] = std::min(box.lo[a], p[a]);
            box.hi[a] = std::max(box.hi[a], p[a]);
        }
    }
    if (!placed) return std::nullopt;
    return box;
}

Point fractional(const CrystalFrame& frame, const Point& p) {
    const auto& f = frame.toFractional;
    Point out{};
    for (std::size_t a = 0; a < 3; ++a) out[a] = f[a][0] * p[0] + f[a][1] * p[1] + f[a][2] * p[2];
    return out;
}

// The whole-cell shift that brings the operator's image of the deposited
// centre nearest to it: the shifts searched are counted from there, so that
// coordinates deposited far from the origin cell keep their neighbours.
std::array<std::int64_t, 3> nearestShift(const Symop& op, const Point& centre) {
    const Point image = op.apply(centre);
    std::array<std::int64_t, 3> out{};
    for (std::size_t a = 0; a < 3; ++a) out[a] = std::llround(std::clamp(centre[a] - image[a], -1e15, 1e15));
    return out;
}

std::vector<std::string> sortedAsymIDs(const Structure& s) {
    std::set<std::string> ids;
    for (const Chain& c : s.chains) ids.insert(c.labelAsymID);
    return {ids.begin(), ids.end()};
}

std::string provenance(std::size_t op, const std::array<std::int64_t, 3>& shift) {
    std::string out = "symop " + numbers::integer(std::int64_t(op));
    if (shift != std::array<std::int64_t, 3>{0, 0, 0})
        out += std::string(latticeSeparator) + "(" + numbers::integer(shift[0]) + "," + numbers::integer(shift[1]) +
               "," + numbers::integer(shift[2]) + ")";
    return out;
}

AssemblyInstance identityInstance() { return {Transform::identity, {}, "identity"}; }

// The provenance's operator text ("symop " removed) and its lattice part, if any.
std::pair<std::string, std::optional<std::string>> splitProvenance(std::string_view text) {
    const std::size_t at = text.find(latticeSeparator);
    std::string first(text.substr(0, at));
    for (std::size_t k; (k = first.find("symop ")) != std::string::npos;) first.erase(k, 6);
    if (at == std::string_view::npos) return {first, std::nullopt};
    return {first, std::string(text.substr(at + latticeSeparator.size()))};
}

} // namespace

std::vector<AssemblyInstance> SymmetryExpander::mates(const Structure& s, double within, std::int64_t cells) {
    const std::optional<UnitCell> cell = s.crystalCell();
    if (!cell || !s.spaceGroupName || s.atomCount() == 0) return {};
    const std::optional<CrystalFrame> frame = CrystalFrame::of(*cell);
    if (!frame) return {};
    const std::vector<Symop> ops = Symop::operators(*s.spaceGroupName);

    std::vector<AssemblyInstance> out{identityInstance()};
    const std::size_t m = std::size_t(s.atomCount());
    const float *x = s.atoms.x.data(), *y = s.atoms.y.data(), *z = s.atoms.z.data();
    const std::optional<Box> box = placedBox(x, y, z, m);
    if (!box || !(within > 0)) return out;
    const std::int64_t n = std::max<std::int64_t>(cells, 0);

    std::vector<std::int64_t> all(m);
    for (std::size_t i = 0; i < m; ++i) all[i] = std::int64_t(i);
    const float radius = float(within);
    const Deposited deposited{x, y, z, m, *box, NeighbourGrid({x, m}, {y, m}, {z, m}, all, radius), radius};
    const std::vector<std::string> asymIDs = sortedAsymIDs(s);
    const Point centre = fractional(
        *frame, {(box->lo[0] + box->hi[0]) / 2, (box->lo[1] + box->hi[1]) / 2, (box->lo[2] + box->hi[2]) / 2});

    for (std::size_t k = 0; k < ops.size(); ++k) {
        const std::array<std::int64_t, 3> nearest = nearestShift(ops[k], centre);
        std::array<std::int64_t, 3> shift{};
        for (shift[0] = nearest[0] - n; shift[0] <= nearest[0] + n; ++shift[0])
            for (shift[1] = nearest[1] - n; shift[1] <= nearest[1] + n; ++shift[1])
                for (shift[2] = nearest[2] - n; shift[2] <= nearest[2] + n; ++shift[2]) {
                    if (k == 0 && shift == std::array<std::int64_t, 3>{0, 0, 0}) continue;
                    const Transform t = frame->cartesianTransform(ops[k], shift);
                    if (boxesApart(*box, t, within)) continue;
                    if (!deposited.touches(t) || deposited.landsOnItself(t)) continue;
                    out.push_back({t, asymIDs, provenance(k + 1, shift)});
                }
    }
    return out;
}

std::string SymmetryExpander::spelled(std::string_view text, const Structure& s) {
    const auto [first, lattice] = splitProvenance(text);
    const std::optional<std::int64_t> n = numbers::parseInt64(first);
    if (!n || !s.spaceGroupName) return std::string(text);
    std::vector<Symop> ops;
    try {
        ops = Symop::operators(*s.spaceGroupName);
    } catch (const SymopError&) {
        return std::string(text);
    }
    if (*n < 1 || *n > std::int64_t(ops.size())) return std::string(text);
    std::string out = "symop " + numbers::integer(*n) + " (" + ops[std::size_t(*n - 1)].triplet() + ")";
    if (lattice) out += std::string(latticeSeparator) + *lattice;
    return out;
}

std::optional<std::string> SymmetryExpander::frozenRecord(const Structure& s, double within) {
    std::vector<AssemblyInstance> found;
    try {
        found = mates(s, within, 1);
    } catch (const SymopError&) {
        return std::nullopt;
    }
    if (found.size() <= 1) return std::nullopt;
    std::vector<std::string> operators, translations;
    for (std::size_t i = 1; i < found.size(); ++i) {
        const auto [op, lattice] = splitProvenance(found[i].provenance);
        const std::string translation = lattice.value_or("(0,0,0)");
        if (std::find(operators.begin(), operators.end(), op) == operators.end()) operators.push_back(op);
        if (std::find(translations.begin(), translations.end(), translation) == translations.end())
            translations.push_back(translation);
    }
    std::sort(operators.begin(), operators.end()); // as text: 10 before 2
    const std::size_t count = found.size() - 1;
    return numbers::integer(std::int64_t(count)) + (count == 1 ? " mate" : " mates") + " \u00B7 symops " +
           text::join(operators, ",") + " \u00B7 translations " + text::join(translations, ",");
}

} // namespace quib
