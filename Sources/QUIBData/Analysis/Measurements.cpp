/*
 * Computes centres, distances, torsions and sizes over selected atoms and words the results as
 * text. The functions returning a result start from bare, which sets the kind and the frozen text,
 * and then fill in a value and the criteria that explain it. When nothing can be measured the
 * value is left unset and the criteria are still written, so callers get a result rather than an
 * error. frozenRecord and report both take their number from valueText.
 */
#include "QUIBData/Analysis/Measurements.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "QUIBCore/Numbers.hpp"

namespace quib {

namespace {

// The selected atoms that exist in the structure, ascending. A selection over
// a wider universe than the atom table must not read past its columns.
template <typename Visit>
void forEachAtom(const Structure& structure, const Selection& selection, Visit&& visit) {
    const std::int64_t n = structure.atomCount();
    // Stopping at the first index past the table, instead of skipping it, is right only because
    // the indices ascend.
    for (const std::int64_t i : selection.atomIndices()) {
        if (i >= n) break;
        visit(std::size_t(i));
    }
}

// The atomic number stands for the mass, so a carbon weighs 6 and an oxygen 8.
double weightOf(const Structure& structure, std::size_t atom) {
    // An atom without a known element weighs as hydrogen rather than nothing.
    return std::max<double>(structure.atoms.elementZ[atom], 1);
}

// The kinds listed by name print a count and ignore value. A new counting kind has to join that
// list, or it falls to the default and prints its value or a dash.
std::string valueText(const MeasureResult& r) {
    switch (r.kind) {
    case MeasureKind::hydrogenBonds: return numbers::integer(r.count()) + (r.count() == 1 ? " bond" : " bonds");
    case MeasureKind::contacts:
    case MeasureKind::clashes:
    case MeasureKind::hydrophobic:
    case MeasureKind::saltBridges:
    case MeasureKind::metalCoordination:
    case MeasureKind::halogenBonds:
    case MeasureKind::waterBridges:
    case MeasureKind::piStacking:
    case MeasureKind::piCation:
    case MeasureKind::interactions: return numbers::integer(r.count()) + " " + std::string(r.kind.rawValue());
    default:
        if (!r.value) return "\u2014";
        // The unit brings its own leading space where one is wanted, giving "3.90 Å" but
        // "120.00°".
        return numbers::fixed(*r.value, 2) + std::string(r.kind.unit());
    }
}

MeasureResult bare(MeasureKind kind, const std::string& frozen) {
    MeasureResult r;
    r.kind = kind;
    r.frozen = frozen;
    return r;
}

} // namespace

// Kinds without a case here print a bare number, among them the centre of mass.
std::string_view MeasureKind::unit() const {
    switch (value()) {
    case distance:
    case rmsd:
    case radiusOfGyration: return " \u00C5";
    case angle:
    case dihedral: return "\u00B0";
    case buriedArea: return " \u00C5\u00B2";
    default: return "";
    }
}

// Works on a copy, so the original keeps its criteria. "atom to atom" scoped with "chain A" reads
// "atom to atom, chain A".
MeasureResult MeasureResult::scoped(std::string_view scope) const {
    MeasureResult copy = *this;
    copy.criteria += ", ";
    copy.criteria += scope;
    return copy;
}

std::string MeasureResult::frozenRecord() const { return valueText(*this) + " \u00B7 " + criteria; }

std::string MeasureResult::report() const {
    return "   -> " + valueText(*this) + " \u00B7 " + criteria + "         [frozen " + frozen + "]";
}

namespace Measure {

std::optional<Point> centroid(const Structure& structure, const Selection& selection) {
    // Summed in double, because adding many coordinates in float would lose digits.
    double sx = 0, sy = 0, sz = 0;
    std::int64_t n = 0;
    const AtomTable& t = structure.atoms;
    forEachAtom(structure, selection, [&](std::size_t i) {
        sx += t.x[i];
        sy += t.y[i];
        sz += t.z[i];
        ++n;
    });
    // n counts the atoms actually visited, so indices beyond the table do not dilute the mean.
    if (n == 0) return std::nullopt;
    return Point{float(sx / double(n)), float(sy / double(n)), float(sz / double(n))};
}

std::optional<Point> centreOfMass(const Structure& structure, const Selection& selection) {
    double sx = 0, sy = 0, sz = 0, weights = 0;
    const AtomTable& t = structure.atoms;
    forEachAtom(structure, selection, [&](std::size_t i) {
        const double w = weightOf(structure, i);
        sx += w * t.x[i];
        sy += w * t.y[i];
        sz += w * t.z[i];
        weights += w;
    });
    // Each atom weighs at least 1, so a zero total means that no atom was visited.
    if (weights == 0) return std::nullopt;
    return Point{float(sx / weights), float(sy / weights), float(sz / weights)};
}

MeasureResult distance(const Structure& structure, const Selection& from, const Selection& to,
                       const std::string& frozen) {
    MeasureResult r = bare(MeasureKind::distance, frozen);
    const auto g1 = centroid(structure, from), g2 = centroid(structure, to);
    // Value and endpoints are set together, and only when both sides have an atom.
    if (g1 && g2) {
        r.value = norm(*g2 - *g1);
        r.endpoints = {*g1, *g2};
    }
    // The centroid of a single atom is the atom itself, so one calculation serves both cases and
    // just the wording differs. One atom against five reads "centroid to centroid".
    r.criteria = from.count() == 1 && to.count() == 1 ? "atom to atom" : "centroid to centroid";
    return r;
}

MeasureResult torsion(const Structure& structure, std::int64_t residue, Torsion::Kind kind, const std::string& frozen) {
    MeasureResult r = bare(MeasureKind::dihedral, frozen);
    // Set before the attempt, since the general failure text below is built from it.
    r.subject = std::string(kind.canonical());
    try {
        const Torsion::Measured m = Torsion::measure(structure, residue, kind);
        r.value = m.degrees;
        // Names the kind that the measurement reports, while subject keeps the one asked for.
        r.criteria = std::string(m.kind.canonical()) + " of " + m.residue + ", the torsion ";
        for (std::size_t k = 0; k < m.atoms.size(); ++k) {
            // Dashes go between names only, so four atoms are joined by three.
            if (k > 0) r.criteria += "\u2013";
            r.criteria += m.atoms[k];
        }
    } catch (const Torsion::Absent& absent) {
        // A torsion that does not exist explains itself in its own words; other failures get the
        // general sentence.
        r.criteria = absent.reason();
    } catch (const std::exception&) {
        r.criteria = r.subject + " could not be measured";
    }
    return r;
}

// Builds the same kind of result as a failed torsion, without measuring, for a refusal decided by
// the caller.
MeasureResult torsionRefused(Torsion::Kind kind, const std::string& why, const std::string& frozen) {
    MeasureResult r = bare(MeasureKind::dihedral, frozen);
    r.subject = std::string(kind.canonical());
    r.criteria = why;
    return r;
}

MeasureResult radiusOfGyration(const Structure& structure, const Selection& of, const std::string& frozen) {
    MeasureResult r = bare(MeasureKind::radiusOfGyration, frozen);
    const auto g = centroid(structure, of);
    if (!g) {
        r.criteria = "mass-weighted";
        return r;
    }
    double sum = 0, weights = 0;
    const AtomTable& t = structure.atoms;
    forEachAtom(structure, of, [&](std::size_t i) {
        const double w = weightOf(structure, i);
        const Vec3 d = t.position(i) - *g;
        sum += w * (double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
        weights += w;
    });
    // Two equal atoms, each 3 Å from the centre, give the root of (9w + 9w) / 2w, which is 3.
    if (weights > 0) r.value = float(std::sqrt(sum / weights));
    r.criteria = "mass-weighted, Z as mass";
    return r;
}

MeasureResult centreOfMassResult(const Structure& structure, const Selection& of, const std::string& frozen) {
    MeasureResult r = bare(MeasureKind::centreOfMass, frozen);
    const auto m = centreOfMass(structure, of);
    if (!m) {
        r.criteria = "mass-weighted, Z as mass";
        return r;
    }
    const double x = (*m)[0], y = (*m)[1], z = (*m)[2];
    // The value is the centre's distance from the coordinate origin, and the position itself is
    // found only in the criteria. A centre at (3, 4, 12) has the value 13.
    r.value = float(std::sqrt(x * x + y * y + z * z));
    r.criteria = "at (" + numbers::fixed(x, 2) + ", " + numbers::fixed(y, 2) + ", " + numbers::fixed(z, 2) +
                 ") \u00C5, mass-weighted, Z as mass";
    return r;
}

} // namespace Measure

} // namespace quib
