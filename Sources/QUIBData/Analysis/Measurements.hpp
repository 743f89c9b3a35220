#pragma once

// The measures of measure statements: their kinds, results and the geometric measures themselves.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/RawValues.hpp"
#include "QUIBData/Analysis/Torsion.hpp"
#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Model/Selection.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

struct MeasureKindCases {
    enum Value : std::uint8_t {
        distance,
        angle,
        dihedral,
        hydrogenBonds,
        contacts,
        clashes,
        buriedArea,
        rmsd,
        radiusOfGyration,
        centreOfMass,
        hydrophobic,
        saltBridges,
        metalCoordination,
        halogenBonds,
        waterBridges,
        piStacking,
        piCation,
        interactions,
    };
    static constexpr auto rawValues = std::to_array<std::string_view>({
        "distance",
        "angle",
        "dihedral",
        "hydrogen bonds",
        "contacts",
        "clashes",
        "buried area",
        "rmsd",
        "radius of gyration",
        "centre of mass",
        "hydrophobic",
        "salt bridges",
        "metal coordination",
        "halogen bonds",
        "water bridges",
        "\u03C0-stacking",
        "\u03C0-cation",
        "interactions",
    });
};

// What a measure statement measured; the raw value is the statement's word.
class MeasureKind : public RawValueEnum<MeasureKind, MeasureKindCases> {
public:
    using RawValueEnum::RawValueEnum;

    // " Å", "°", " Å²" or empty: every unit but the degree sign starts with a space.
    std::string_view unit() const;
};

// One counted atom pair of a measurement.
struct MeasuredPair {
    std::int64_t a = 0; // atom index of the first partner (the donor, for a hydrogen bond)
    std::int64_t b = 0;
    float value = 0; // Å unless the producer says otherwise
    // Judged by the angle at a placed amide hydrogen rather than at the donor.
    bool usedHydrogen = false;
    friend bool operator==(const MeasuredPair&, const MeasuredPair&) = default;
};

struct MeasureResult {
    using Point = Vec3;

    MeasureKind kind = MeasureKind::distance;
    std::string subject; // the torsion name for a dihedral, otherwise empty
    std::optional<float> value;
    std::vector<MeasuredPair> pairs;
    std::vector<Point> endpoints; // the two ends of a distance line
    std::string criteria;         // how it was measured, or why there is no value
    std::string frozen;           // the caller's stamp, kept as given

    std::int64_t count() const { return std::int64_t(pairs.size()); }
    // The same result with ", scope" added to its criteria.
    MeasureResult scoped(std::string_view scope) const;
    // "12 contacts · van der Waals contact within 0.5 Å": what the script keeps.
    std::string frozenRecord() const;
    // The console line: arrow, value, criteria and the frozen stamp.
    std::string report() const;

    friend bool operator==(const MeasureResult&, const MeasureResult&) = default;
};

// The measures of measure statements. A namespace rather than a type so that
// each family of measures declares its own operations beside its own code.
// Nothing here throws: what cannot be measured has no value, and the
// criteria say why.
namespace Measure {

using Point = MeasureResult::Point;

inline constexpr float hbondMaxDistance = 3.5f;        // Å, donor to acceptor
inline constexpr float hbondMinAngle = 120.f;          // degrees, D–H···A
inline constexpr float hbondMinAntecedentAngle = 90.f; // degrees, antecedent–D···A
inline constexpr float contactTolerance = 0.5f;        // Å beyond the two radii
inline constexpr float clashOverlap = 0.4f;            // Å within the two radii

// Mean position of the selected atoms; none for an empty selection.
std::optional<Point> centroid(const Structure& structure, const Selection& selection);
// Weighted by atomic number, an unknown element weighing as hydrogen.
std::optional<Point> centreOfMass(const Structure& structure, const Selection& selection);

// Centroid to centroid, or atom to atom when each side is one atom.
MeasureResult distance(const Structure& structure, const Selection& from, const Selection& to,
                       const std::string& frozen);
// One torsion of one residue row; a refusal becomes the criteria.
MeasureResult torsion(const Structure& structure, std::int64_t residue, Torsion::Kind kind, const std::string& frozen);
// A torsion result without a measurement, for a statement that names no single residue.
MeasureResult torsionRefused(Torsion::Kind kind, const std::string& why, const std::string& frozen);
// Mass-weighted about the plain centroid.
MeasureResult radiusOfGyration(const Structure& structure, const Selection& of, const std::string& frozen);
// Its value is the centre's distance from the origin; the criteria give the centre.
MeasureResult centreOfMassResult(const Structure& structure, const Selection& of, const std::string& frozen);

} // namespace Measure

} // namespace quib
