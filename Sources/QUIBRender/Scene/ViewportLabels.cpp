/*
 * Turns residues and annotations into texts with a screen position and a depth for drawing over
 * the figure. Both placing methods find an anchor point in the model, project it with the camera's
 * matrix, drop what fails their view tests and sort the rest farthest first, so nearer texts come
 * later in the list. They differ in the depth they store: clip w for residue labels, z over w for
 * annotations. Depths from the two lists are therefore not comparable.
 */
#include "QUIBRender/Scene/ViewportLabels.hpp"

#include <algorithm>
#include <limits>

#include "QUIBCore/Numbers.hpp"

namespace quib {

namespace {

Vec4 clipOf(const Mat4& matrix, Vec3 p) { return matrix * Vec4{p.x, p.y, p.z, 1}; }

// Screen fractions in single precision, as the overlays draw them.
std::pair<double, double> fractions(Vec4 clip) {
    // Maps -1..1 to 0..1 and flips y: clip x = 1, y = 1, w = 2 gives x = 0.75 and y = 0.25.
    // Callers check that w is positive first, since this divides by it.
    const float x = (clip.x / clip.w + 1) * 0.5f;
    const float y = (1 - clip.y / clip.w) * 0.5f;
    return {x, y};
}

// Finds the name table's entry once, so that anchor can compare integer ids instead of strings for
// each atom. Without a "CA" entry, anchors fall back to the mean position.
std::optional<std::int32_t> caIndex(const Structure& structure) {
    for (std::size_t k = 0; k < structure.atomNames.size(); ++k)
        if (structure.atomNames[k] == "CA") return std::int32_t(k);
    return std::nullopt;
}

bool inRange(std::int64_t residue, const Structure& structure) {
    return residue >= 0 && residue < structure.residueCount();
}

void farthestFirst(std::vector<ViewportLabels::Placed>& placed) {
    // The stable sort keeps texts of equal depth in the order they were given.
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.depth > b.depth; });
}

} // namespace

std::string ViewportLabels::label(std::int64_t residue, const Structure& structure) {
    // Indexes without a check, so the caller must pass a residue that exists; place tests the
    // range first. A chain index out of range leaves the part after the slash empty.
    const Residue& r = structure.residues[std::size_t(residue)];
    std::string text = r.compID;
    if (r.authSeqID) text += numbers::integer(*r.authSeqID);
    text += "/";
    if (r.chainIndex >= 0 && std::size_t(r.chainIndex) < structure.chains.size())
        text += structure.chains[std::size_t(r.chainIndex)].authAsymID;
    return text;
}

std::optional<Vec3> ViewportLabels::anchor(std::int64_t residue, const Structure& structure,
                                           std::optional<std::int32_t> caID) {
    if (!inRange(residue, structure)) return std::nullopt;
    const IndexRange atoms = structure.residues[std::size_t(residue)].atoms;
    if (atoms.isEmpty()) return std::nullopt;
    const auto& table = structure.atoms;
    if (caID)
        for (std::int64_t a = atoms.lower; a < atoms.upper; ++a)
            if (table.nameID[std::size_t(a)] == *caID) return table.position(std::size_t(a));
    // Unweighted mean of the atom positions. The empty range was turned away above, so the count
    // divided by is never zero.
    float sx = 0, sy = 0, sz = 0;
    for (std::int64_t a = atoms.lower; a < atoms.upper; ++a) {
        sx += table.x[std::size_t(a)];
        sy += table.y[std::size_t(a)];
        sz += table.z[std::size_t(a)];
    }
    const float n = float(atoms.count());
    return Vec3{sx / n, sy / n, sz / n};
}

std::vector<ViewportLabels::Placed> ViewportLabels::place(const std::vector<std::int64_t>& residues,
                                                          const Structure& structure, const Camera& camera,
                                                          float aspect) {
    std::vector<Placed> placed;
    if (residues.empty()) return placed;
    const auto ca = caIndex(structure);
    const Mat4 matrix = camera.viewProjection(aspect);
    for (std::int64_t residue : residues) {
        if (!inRange(residue, structure)) continue;
        const auto point = anchor(residue, structure, ca);
        if (!point) continue;
        const Vec4 clip = clipOf(matrix, *point);
        // Clip depth runs 0 at the near plane to w at the far one: a label
        // outside that range names a residue the picture has cut away.
        if (!(clip.w > 0) || !(clip.z >= 0 && clip.z <= clip.w)) continue;
        const auto [x, y] = fractions(clip);
        placed.push_back({label(residue, structure), x, y, clip.w, residue});
    }
    farthestFirst(placed);
    return placed;
}

std::vector<ViewportLabels::Placed> ViewportLabels::placeAnnotations(const std::vector<Annotation>& annotations,
                                                                     const Structure& structure, const Camera& camera,
                                                                     float aspect) {
    std::vector<Placed> placed;
    const auto ca = caIndex(structure);
    const Mat4 matrix = camera.viewProjection(aspect);
    for (const Annotation& annotation : annotations) {
        std::vector<std::pair<std::int64_t, Vec3>> anchors;
        for (std::int64_t residue : annotation.residues)
            if (inRange(residue, structure))
                if (auto point = anchor(residue, structure, ca)) anchors.emplace_back(residue, *point);
        if (anchors.empty()) continue;
        // The centroid only serves to pick an anchor, so the text sits on a residue rather than in
        // the space between them. Anchors at x = 0, 1 and 8 have their centroid at 3 and squared
        // distances 9, 4 and 25, so the one at 1 is chosen.
        float cx = 0, cy = 0, cz = 0;
        for (const auto& [_, p] : anchors) {
            cx += p.x;
            cy += p.y;
            cz += p.z;
        }
        const float n = float(anchors.size());
        cx /= n, cy /= n, cz /= n;
        float nearest = std::numeric_limits<float>::max();
        // Points into `anchors`, which must not change while this is in use. Starting at the front
        // leaves a valid choice even if no distance compares as smaller.
        const std::pair<std::int64_t, Vec3>* chosen = &anchors.front();
        for (const auto& candidate : anchors) {
            const Vec3 p = candidate.second;
            const float dx = p.x - cx, dy = p.y - cy, dz = p.z - cz;
            const float d = dx * dx + dy * dy + dz * dz;
            // Strictly smaller, so on a tie the residue listed first wins.
            if (d < nearest) {
                nearest = d;
                chosen = &candidate;
            }
        }
        const Vec4 clip = clipOf(matrix, chosen->second);
        if (!(clip.w > 0)) continue;
        const auto [x, y] = fractions(clip);
        // The margin keeps a text whose anchor lies just past the edge. The negated form also
        // drops NaN positions.
        if (!(x > -0.02 && x < 1.02 && y > -0.02 && y < 1.02)) continue;
        placed.push_back({annotation.text, x, y, double(clip.z / clip.w), chosen->first});
    }
    farthestFirst(placed);
    return placed;
}

} // namespace quib
