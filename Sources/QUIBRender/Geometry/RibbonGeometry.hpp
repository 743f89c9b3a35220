#pragma once

// The cartoon's framed backbone: its samples, segments, ring plates and nucleotide rungs.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Model/SecondaryStructureKind.hpp"

namespace quib {

// One frame on the cartoon's backbone curve, in structure coordinates.
struct RibbonSample {
    Vec3 position;
    Vec3 tangent;  // unit
    Vec3 normal;   // unit; the ribbon's thickness runs along it
    Vec3 binormal; // tangent x normal; the ribbon's width runs along it
    SecondaryStructureKind kind = SecondaryStructureKind::coil;
    std::int32_t residueIndex = 0;
    // Strand and bridge samples: residues (samples / 8) to the last sample of their run.
    float arrowTail = std::numeric_limits<float>::infinity();
    // Strand and bridge samples: the run ends before its segment does.
    bool arrowIntoLoop = false;
    bool isNucleic = false;

    friend bool operator==(const RibbonSample&, const RibbonSample&) = default;
};

// A planar ring of atoms: those of the ring's name list that exist, in list order.
struct RingPlate {
    std::vector<Vec3> ring;
    Vec3 centre;
    Vec3 planeNormal; // unit

    // Four corners in the ring's plane of the rectangle that bounds the ring,
    // aligned with the ring point farthest from the centre; the ring itself
    // when there is no such direction.
    std::vector<Vec3> blockOutline() const;

    friend bool operator==(const RingPlate&, const RingPlate&) = default;
};

// One nucleotide's rung from the backbone into its base.
struct RibbonRung {
    std::optional<Vec3> phosphate5; // own "P"
    std::optional<Vec3> phosphate3; // the next nucleotide's "P", else own "O3'"
    Vec3 sugarAtom;                 // "C3'", else "C1'"
    Vec3 anchor;                    // "C1'"
    Vec3 glycosidic;                // "N9" for a purine, else "N1"
    RingPlate base;
    std::optional<RingPlate> sugar;
    std::optional<std::int32_t> partner; // residue index of the paired nucleotide
    std::int32_t residueIndex = 0;

    // Where the rung leaves the backbone: two thirds of the way from the 5'
    // phosphorus to the 3' one when filled, halfway otherwise; the sugar atom
    // when either phosphorus is missing.
    Vec3 backbonePoint(bool filled) const;

    friend bool operator==(const RibbonRung&, const RibbonRung&) = default;
};

// A half-open range of sample indices.
struct SampleRange {
    std::size_t lower = 0;
    std::size_t upper = 0;

    std::size_t count() const { return upper > lower ? upper - lower : 0; }
    bool contains(std::size_t i) const { return i >= lower && i < upper; }
    friend bool operator==(const SampleRange&, const SampleRange&) = default;
};

// The cartoon's framed backbone: every sample of the structure in one array,
// segments indexing into it in order, never overlapping, together covering
// every sample; and the nucleotide rungs.
struct RibbonGeometry {
    std::vector<RibbonSample> samples;
    std::vector<SampleRange> segments;
    std::vector<RibbonRung> rungs;

    RibbonGeometry() = default;
    RibbonGeometry(std::vector<RibbonSample> samples, std::vector<SampleRange> segments)
        : samples(std::move(samples)), segments(std::move(segments)) {}

    bool isEmpty() const { return samples.empty(); }
    std::size_t baseCount() const { return rungs.size(); }

    // The point of the centre line nearest to `point` among the samples within
    // one residue of `residue` (any chain), or among all samples when none is;
    // refined onto the steps to the neighbouring samples of its segment.
    Vec3 onBackbone(Vec3 point, std::int32_t residue) const;
    // From sample `nearest`, the nearer of it and its projections onto the
    // steps to its neighbours in the same segment.
    Vec3 refinedNear(Vec3 point, std::size_t nearest) const;
    // Whether any sample belongs to a residue within one of `residue`.
    bool hasSampleNear(std::int32_t residue) const;
    // Residue index to rung; the first of two rungs with one index wins.
    std::map<std::int32_t, RibbonRung> rungsByResidue() const;

    friend bool operator==(const RibbonGeometry&, const RibbonGeometry&) = default;
};

} // namespace quib
