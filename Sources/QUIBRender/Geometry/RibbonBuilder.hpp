#pragma once

// The builder of the cartoon's framed backbone from one control point per residue.

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "QUIBData/Analysis/SecondaryStructure.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBRender/Geometry/RibbonGeometry.hpp"

namespace quib {

// Builds the cartoon's backbone: one control point per residue, cut into runs
// at chain breaks, strands straightened, eight framed samples per residue
// interval on an arc-blended curve, strand arrows marked, nucleotide rungs.
struct RibbonBuilder {
    RibbonBuilder() = delete;

    static constexpr int subdivisions = 8;
    static constexpr float maximumCALeap = 5.0f; // Å between consecutive amino-acid controls
    static constexpr float maximumPLeap = 9.0f;  // Å between consecutive nucleotide controls

    using ResidueSet = std::set<std::int64_t>;

    // `secondary` absent: assigned here. `residues` absent: every residue.
    static RibbonGeometry build(const Structure& structure, const std::optional<SecondaryStructure>& secondary,
                                const std::optional<ResidueSet>& residues);

    // A point between b and c on the curve through a, b and c: the chord,
    // blended toward the circular arc as the triple bends.
    static Vec3 arcPoint(Vec3 a, Vec3 b, Vec3 c, float t);
    // The unnormalised tangent of the interval b to c at t.
    static Vec3 arcSplineTangent(Vec3 a, Vec3 b, Vec3 c, Vec3 d, float t);
    // Sets the arrow marks of the strand and bridge runs inside one segment.
    static void markArrows(std::vector<RibbonSample>& samples, SampleRange range);

    // One rung per drawable nucleotide, in residue order, partners assigned.
    static std::vector<RibbonRung> ladder(const Structure& structure, const std::optional<ResidueSet>& residues);
    // Pairs bases joined by at least two hydrogen bonds between their base
    // atoms; a base with several such partners takes the one with most bonds,
    // the lower residue index among equals. Neighbours in a strand never pair.
    static void pair(std::vector<RibbonRung>& rungs, const Structure& structure);
};

} // namespace quib
