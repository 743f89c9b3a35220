#pragma once

// The up direction a kinase or receptor is first shown with, from the motifs its annotation service placed.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// The up direction of a structure's first view: towards the N-lobe of a
// protein kinase labelled by KLIFS, along the membrane normal to the
// extracellular side of a receptor labelled by GPCRdb. Anything else, and any
// input too thin to fix a direction, gives none: the caller keeps its default
// view. Pure functions of their arguments.
struct LoadOrientation {
    LoadOrientation() = delete;

    // A rotation as a unit quaternion, vector part first.
    struct Quaternion {
        float x = 0, y = 0, z = 0, w = 1;
        friend bool operator==(const Quaternion&, const Quaternion&) = default;
    };

    using Labels = std::set<std::string, std::less<>>;
    // Motif labels, compared by exact text.
    static const Labels& kinaseNLobe();
    static const Labels& extracellular();
    static const Labels& intracellular();

    // The unit up direction in the structure's frame, or none.
    static std::optional<Vec3> upDirection(const Structure& structure);
    // The rotation carrying +y onto the up direction, or none without one.
    static std::optional<Quaternion> orientation(const Structure& structure);
    // The principal axis of the CA atoms labelled "TM…", signed to point from
    // the bottom labels' CA centroid towards the top labels'. None with eleven
    // helix residues or fewer, or with no labelled residue on either side.
    static std::optional<Vec3> transmembraneAxis(const Structure& structure,
                                                 const std::map<std::int64_t, std::string>& motifs, const Labels& top,
                                                 const Labels& bottom);
    // The dominant principal axis of the points by 64 steps of power iteration
    // from (1, 1, 1)/√3; its sign is the iteration's. None for fewer than
    // three points, or when the iterate vanishes: a cloud with no spread, or
    // one whose spread is all at right angles to the start.
    static std::optional<Vec3> principalAxis(const std::vector<Vec3>& points);
};

} // namespace quib
