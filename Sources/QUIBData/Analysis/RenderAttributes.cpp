/*
 * Builds one sphere per atom for drawing and finds the atom whose sphere a ray enters first. make
 * and RayPick::atom both look radii up by atomic number, taking 0 for an atom beyond the element
 * column, but the pick adds a tolerance to the unscaled radius and ignores the drawn one. make
 * leaves the colour slots at 0 and the ramp unset; rampValues supplies columns that can fill it.
 */
#include "QUIBData/Analysis/RenderAttributes.hpp"

#include <cmath>

#include "QUIBData/Model/ComponentCodes.hpp"
#include "QUIBData/Model/Element.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

RenderAttributes RenderAttributes::make(const Structure& structure, const std::optional<Selection>& visible,
                                        float radiusScale, std::optional<float> waterRadius,
                                        const std::optional<Selection>& fullSizeWater) {
    const AtomTable& atoms = structure.atoms;
    const std::int64_t n = structure.atomCount();
    const std::size_t count = std::size_t(n);

    // Left empty without a water radius; the loop reads it only when there is one.
    const std::vector<char> waterRow = waterRadius ? ComponentCodes::waterRows(structure) : std::vector<char>();

    RenderAttributes out;
    out.positionRadius.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t z = i < atoms.elementZ.size() ? atoms.elementZ[i] : 0;
        float radius = radiusScale * Element::radius(z);
        if (waterRadius && !(fullSizeWater && fullSizeWater->contains(std::int64_t(i))) &&
            i < atoms.residueIndex.size()) {
            const std::int32_t row = atoms.residueIndex[i];
            // An atom whose residue row is negative or past the table cannot be recognised as
            // water and keeps its scaled radius.
            if (row >= 0 && std::size_t(row) < waterRow.size() && waterRow[std::size_t(row)]) radius = *waterRadius;
        }
        out.positionRadius.push_back({atoms.x[i], atoms.y[i], atoms.z[i], radius});
    }
    out.colourIndex.assign(count, 0);
    out.visible = visible ? *visible : Selection::all(n);
    return out;
}

std::optional<std::vector<float>> RenderAttributes::rampValues(const Structure& structure, std::string_view name) {
    if (name == "B-factor" || name == "pLDDT") return structure.atoms.bFactor.values();
    if (name == "occupancy") return structure.atoms.occupancy.values();
    return std::nullopt;
}

std::int64_t RenderAttributes::residentBytes() const {
    const std::int64_t n = atomCount();
    // Counts elements in use, not reserved capacity. The last term is a quarter byte per atom,
    // rounded up: 5 atoms add 2.
    return 16 * n + std::int64_t(colourIndex.size()) + 8 * std::int64_t(visible.words().size()) +
           4 * (ramp ? std::int64_t(ramp->size()) : 0) + (n + 3) / 4;
}

std::optional<std::int64_t> RayPick::atom(const Structure& structure, std::array<float, 3> origin,
                                          std::array<float, 3> direction, const std::optional<Selection>& among,
                                          float tolerance) {
    const AtomTable& atoms = structure.atoms;
    const std::int64_t n = structure.atomCount();
    if (n == 0) return std::nullopt;

    // Squaring in double keeps a large float component, such as 1e30, from overflowing to
    // infinity.
    const double length = std::sqrt(double(direction[0]) * direction[0] + double(direction[1]) * direction[1] +
                                    double(direction[2]) * direction[2]);
    // Written as a negation so that a length that is not a number is refused along with zero.
    if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
    const double dx = direction[0] / length, dy = direction[1] / length, dz = direction[2] / length;

    std::optional<std::int64_t> best;
    double bestEntry = 0;
    const std::int64_t elements = std::int64_t(atoms.elementZ.size());
    for (std::int64_t i = 0; i < n; ++i) {
        if (among && !among->contains(i)) continue;
        const std::uint8_t z = i < elements ? atoms.elementZ[std::size_t(i)] : 0;
        if (z == 1) continue;
        const double vx = double(atoms.x[std::size_t(i)]) - origin[0], vy = double(atoms.y[std::size_t(i)]) - origin[1],
                     vz = double(atoms.z[std::size_t(i)]) - origin[2];
        // With a unit direction, t is the distance along the ray to the point nearest the atom's
        // centre, and p2 below is the squared gap left there.
        const double t = vx * dx + vy * dy + vz * dz;
        if (!(t > 0)) continue; // behind the origin (or not a number)
        const double px = vx - t * dx, py = vy - t * dy, pz = vz - t * dz;
        const double p2 = px * px + py * py + pz * pz;
        const double r = double(Element::radius(z)) + tolerance;
        // A tolerance negative enough makes r negative while r * r stays positive, so the sign
        // needs its own test.
        if (!(p2 <= r * r) || r < 0) continue;
        // A centre 10 ahead and 3 off the ray with r = 5 is entered at 10 - 4 = 6. From inside a
        // sphere the entry can be negative, which puts it before spheres further on.
        const double entry = t - std::sqrt(r * r - p2);
        if (!best || entry < bestEntry) {
            best = i;
            bestEntry = entry;
        }
    }
    return best;
}

} // namespace quib
