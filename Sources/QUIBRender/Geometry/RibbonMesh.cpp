/*
 * Builds the triangle mesh of the cartoon from framed backbone samples and nucleotide rungs. For
 * each segment, build places a closed ring of points around every sample, joins successive rings
 * into a tube and lights it with normals taken from the swept surface. It then adds sticks and
 * plates for the bases if the style and options ask for them. Ready-made geometry can also come in
 * through upload, append and appendLines, which check indices before storing anything. Triangles
 * and lines index one shared vertex array, so indices are shifted whenever vertices are added
 * behind existing ones.
 */
#include "QUIBRender/Geometry/RibbonMesh.hpp"

#include <algorithm>
#include <cmath>
#include <climits>
#include <limits>
#include <numbers>
#include <unordered_map>

namespace quib {

namespace {

constexpr float fullTurn = 2 * std::numbers::pi_v<float>;

// Gives -1, 0 or 1. It restores the quadrant that is lost when a power is taken of an absolute
// value.
float sign(float v) { return float((v > 0) - (v < 0)); }

MeshVertex vertex(Vec3 p, float slot, Vec3 n, float pick) { return {p.x, p.y, p.z, slot, n.x, n.y, n.z, pick}; }

bool fitsIndexRange(std::size_t count) { return count <= std::numeric_limits<std::uint32_t>::max(); }

// Whole primitives whose every index names one of `vertices` vertices.
bool indexesWithin(std::span<const std::uint32_t> indices, std::size_t perPrimitive, std::size_t vertices) {
    // A trailing partial triangle or line is refused, as it would shift or truncate what is drawn.
    if (indices.size() % perPrimitive != 0) return false;
    return std::all_of(indices.begin(), indices.end(), [&](std::uint32_t i) { return i < vertices; });
}

RibbonCrossSection profileOf(const RibbonSample& sample, Style style, bool arrows, const RibbonDimensions* dims) {
    return RibbonProfile::arrowProfile(style, sample.kind, sample.isNucleic, sample.arrowTail, sample.arrowIntoLoop,
                                       arrows, dims);
}

// Samples by residue, so each rung looks at its own few samples rather than
// the whole array; answers as RibbonMesh::rungStart does.
class RungStarts {
public:
    explicit RungStarts(const RibbonGeometry& geometry) : geometry_(geometry) {
        byResidue_.reserve(geometry.samples.size());
        for (std::size_t i = 0; i < geometry.samples.size(); ++i)
            byResidue_.push_back({geometry.samples[i].residueIndex, i});
        // Sorting by residue and then by sample index puts all samples of neighbouring residues in
        // one contiguous stretch that a binary search can find.
        std::sort(byResidue_.begin(), byResidue_.end());
    }

    Vec3 operator()(const RibbonRung& rung, bool filled) const {
        const Vec3 point = rung.backbonePoint(filled);
        // Held in 64 bits so that one below or one above the index cannot overflow at the ends of
        // the 32-bit range.
        const std::int64_t r = rung.residueIndex;
        std::size_t nearest = geometry_.samples.size();
        float best = 0;
        // Sample index 0 is the smallest possible second member, so the search lands on the first
        // sample of the residue before the rung's.
        const auto lower = std::lower_bound(byResidue_.begin(), byResidue_.end(),
                                            Entry{std::int32_t(std::max<std::int64_t>(r - 1, INT32_MIN)), 0});
        for (auto it = lower; it != byResidue_.end() && std::int64_t(it->first) <= r + 1; ++it) {
            const Vec3 d = geometry_.samples[it->second].position - point;
            const float d2 = dot(d, d);
            // Strictly nearer, or as near and earlier: the earliest of equals wins.
            if (nearest == geometry_.samples.size() || d2 < best || (d2 == best && it->second < nearest))
                nearest = it->second, best = d2;
        }
        // With no sample within one residue, the rung keeps its own backbone point and is not
        // drawn towards a distant part of the chain.
        if (nearest == geometry_.samples.size()) return point;
        return geometry_.refinedNear(point, nearest);
    }

private:
    using Entry = std::pair<std::int32_t, std::size_t>;
    // Held by reference, so the geometry must outlive this object and its samples must not change
    // while it is in use.
    const RibbonGeometry& geometry_;
    std::vector<Entry> byResidue_;
};

} // namespace

bool RibbonMesh::drawsLadder(Style style) { return style == Style::cartoon || style == Style::ribbon; }

// Places points on a superellipse, with its width along the binormal and its thickness along the
// normal. An exponent of 2 gives an ellipse and a larger one a squarer outline: at 45 degrees the
// cosine 0.707 stays 0.707 for exponent 2, but becomes 0.841 for exponent 4.
std::vector<Vec3> RibbonMesh::crossSection(const RibbonSample& sample, Style style, bool arrows, int sides,
                                           const RibbonDimensions* dimensions) {
    // Fewer than five sides always gives four. crossSectionNormals applies the same rule, so
    // points and normals correspond one to one.
    const int n = sides < 5 ? 4 : sides;
    const RibbonCrossSection p = profileOf(sample, style, arrows, dimensions);
    std::vector<Vec3> ring;
    ring.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const float theta = float(i) * fullTurn / float(n);
        const float c = std::cos(theta), s = std::sin(theta);
        const float x = p.halfWidth * sign(c) * std::pow(std::fabs(c), 2 / p.exponent);
        const float y = p.halfThickness * sign(s) * std::pow(std::fabs(s), 2 / p.exponent);
        ring.push_back(sample.position + x * sample.binormal + y * sample.normal);
    }
    return ring;
}

// Returns the outward normals of the outline itself, taken from the gradient of the superellipse
// at the same angles that crossSection uses. They ignore any change of width along the ribbon,
// which sweptNormals accounts for.
std::vector<Vec3> RibbonMesh::crossSectionNormals(const RibbonSample& sample, Style style, bool arrows, int sides,
                                                  const RibbonDimensions* dimensions) {
    const int n = sides < 5 ? 4 : sides;
    const RibbonCrossSection p = profileOf(sample, style, arrows, dimensions);
    const float power = 2 * (p.exponent - 1) / p.exponent;
    // The lower limits keep the divisions below finite where a section is pinched to zero width or
    // thickness.
    const float w = p.halfWidth > 1e-4f ? p.halfWidth : 1e-4f;
    const float h = p.halfThickness > 1e-4f ? p.halfThickness : 1e-4f;
    std::vector<Vec3> normals;
    normals.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const float theta = float(i) * fullTurn / float(n);
        const float c = std::cos(theta), s = std::sin(theta);
        const float nx = sign(c) * std::pow(std::fabs(c), power) / w;
        const float ny = sign(s) * std::pow(std::fabs(s), power) / h;
        const Vec3 v = nx * sample.binormal + ny * sample.normal;
        const float len = norm(v);
        normals.push_back(len > 1e-6f ? v / len : sample.normal);
    }
    return normals;
}

// Recomputes each normal from the neighbouring points along and around the tube, so surfaces that
// flare or taper are lit by their true slope. The fallback normals settle which side is outward
// and remain wherever the surface gives no usable direction.
std::vector<std::vector<Vec3>> RibbonMesh::sweptNormals(const std::vector<std::vector<Vec3>>& rings,
                                                        const std::vector<std::vector<Vec3>>& fallback) {
    std::vector<std::vector<Vec3>> normals = fallback;
    const std::size_t count = std::min(rings.size(), fallback.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<Vec3>& ring = rings[i];
        const std::size_t m = ring.size();
        const std::vector<Vec3>& before = rings[i == 0 ? 0 : i - 1];
        const std::vector<Vec3>& after = rings[std::min(i + 1, rings.size() - 1)];
        // Points are matched between rings by position, so a ring is left with its fallback
        // normals when its size or a neighbour's differs.
        if (m < 3 || fallback[i].size() != m || before.size() != m || after.size() != m) continue;
        for (std::size_t j = 0; j < m; ++j) {
            Vec3 along;
            // The first and last rings have a neighbour on one side only, so they use that single
            // step.
            if (i == 0)
                along = after[j] - ring[j];
            else if (i + 1 == rings.size())
                along = ring[j] - before[j];
            else {
                const Vec3 k = ring[j] - before[j], l = after[j] - ring[j];
                const float kLen = norm(k), lLen = norm(l);
                // A step much longer than the other (a pinched arrow tip) would tilt the normal.
                if (lLen > 1e-6f && kLen > 3 * lLen)
                    along = l;
                else if (kLen > 1e-6f && 3 * kLen < lLen)
                    along = k;
                else
                    along = k + l;
            }
            const Vec3 around = ring[(j + 1) % m] - ring[(j + m - 1) % m];
            Vec3 n = cross(along, around);
            const float len = norm(n);
            // Coincident points, as in a section pinched to a tip, span no surface, so the
            // fallback normal stays.
            if (!(len > 1e-7f)) continue;
            n = n / len;
            // The sign of the cross product depends on the direction round the ring, so it is
            // turned to agree with the fallback.
            if (dot(n, fallback[i][j]) < 0) n = -1.0f * n;
            normals[i][j] = n;
        }
    }
    return normals;
}

std::vector<RibbonDimensions> RibbonMesh::blendedDimensions(const std::vector<RibbonSample>& samples, Style style) {
    return blendedDimensions(samples, style, false);
}

// Smooths the change of width and thickness between kinds of structure with a weighted average
// over up to four samples on each side. The result has one entry per sample, at the same index.
std::vector<RibbonDimensions> RibbonMesh::blendedDimensions(const std::vector<RibbonSample>& samples, Style style,
                                                            bool arrows) {
    const std::size_t n = samples.size();
    std::vector<RibbonDimensions> raw(n);
    for (std::size_t i = 0; i < n; ++i)
        raw[i] = RibbonProfile::dimensions(style, samples[i].kind, samples[i].isNucleic);
    // With arrows, an arrow's tip ends its strand: the loop after it starts at
    // its own width rather than swelling with the strand's, and the head reads
    // the strand's own width. cut[k]: the window may not cross from k to k + 1.
    std::vector<char> cut(n, 0);
    if (arrows)
        for (std::size_t k = 0; k + 1 < n; ++k)
            cut[k] = samples[k].kind.isSheet() && samples[k].arrowIntoLoop && samples[k].arrowTail <= 0;
    std::vector<RibbonDimensions> blended(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t lo = i >= 4 ? i - 4 : 0, hi = std::min(i + 4, n - 1);
        // Both walks start at the sample and move outwards, stopping at the nearest cut. The tip
        // sample therefore averages only itself and what precedes it, and the sample after it only
        // itself and what follows.
        for (std::size_t k = i; k > lo; --k)
            if (cut[k - 1]) {
                lo = k;
                break;
            }
        for (std::size_t k = i; k < hi; ++k)
            if (cut[k]) {
                hi = k;
                break;
            }
        float w = 0, h = 0, total = 0;
        for (std::size_t j = lo; j <= hi; ++j) {
            // The weights fall from 1 through 0.8, 0.6 and 0.4 to 0.2, and add up to 5 for a full
            // window. Where a width of 1 changes to 2, the last narrow sample becomes (3 x 1 + 2 x
            // 2) / 5 = 1.4 and the first wide one 1.6.
            const float distance = float(j > i ? j - i : i - j);
            const float weight = 1 - distance / 5;
            w += weight * raw[j].halfWidth;
            h += weight * raw[j].halfThickness;
            total += weight;
        }
        // Dividing by the weights actually used keeps a constant width constant even where the
        // window is cut short.
        blended[i] = {w / total, h / total};
    }
    return blended;
}

// Adds an eight-sided tube without end caps: 16 vertices and 16 triangles. Nothing is added when
// the ends nearly coincide, since there is then no direction to build around.
void RibbonMesh::appendStick(Vec3 from, Vec3 to, float radius, std::uint8_t colour, std::vector<MeshVertex>& vertices,
                             std::vector<std::uint32_t>& indices, float pick) {
    const Vec3 span = to - from;
    const float length = norm(span);
    if (!(length > 1e-4f)) return;
    const Vec3 d = span / length;
    // The helper axis must not run parallel to the stick, or the cross product would vanish. A
    // stick along x therefore uses y.
    const Vec3 axis = std::fabs(d.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    Vec3 u = cross(d, axis);
    u = u / norm(u);
    const Vec3 v = cross(d, u);
    // Read before any vertex is pushed, so the indices below are relative to this stick's first
    // vertex.
    const auto base = std::uint32_t(vertices.size());
    const float slot = float(colour);
    for (int i = 0; i < 8; ++i) {
        const float angle = float(i) * fullTurn * 0.125f;
        const Vec3 o = std::cos(angle) * u + std::sin(angle) * v;
        vertices.push_back(vertex(from + radius * o, slot, o, pick));
        vertices.push_back(vertex(to + radius * o, slot, o, pick));
    }
    // Even offsets lie on the starting end and odd ones on the far end. The last side begins at
    // offset 14 and returns to offset 0 to close the tube.
    for (std::uint32_t i = 0; i <= 14; i += 2) {
        const std::uint32_t j = base + i, k = i == 14 ? base : j + 2;
        indices.insert(indices.end(), {j, j + 1, k + 1, j, k + 1, k});
    }
}

// Draws a slab from two parallel faces, with tubes round its edge when a rim is given and flat
// walls otherwise. A four-cornered outline with walls takes 10 face and 16 wall vertices, and 48
// indices.
void RibbonMesh::appendPlate(const std::vector<Vec3>& ring, Vec3 centre, Vec3 planeNormal, float halfThickness,
                             float rim, std::uint8_t colour, std::vector<MeshVertex>& vertices,
                             std::vector<std::uint32_t>& indices, float pick) {
    const std::size_t m = ring.size();
    if (m < 3) return;
    const float slot = float(colour);
    for (const float side : {1.0f, -1.0f}) {
        const Vec3 shift = (side * halfThickness) * planeNormal;
        const Vec3 normal = side * planeNormal;
        const auto a = std::uint32_t(vertices.size());
        // Each face is a fan around the centre, so the outline should surround the centre, with
        // its points in order round it.
        vertices.push_back(vertex(centre + shift, slot, normal, pick));
        for (const Vec3& p : ring) vertices.push_back(vertex(p + shift, slot, normal, pick));
        for (std::uint32_t i = 0; i < m; ++i) {
            const std::uint32_t here = a + 1 + i, next = a + 1 + (i + 1) % std::uint32_t(m);
            // The lower face is seen from the other side, so its triangles run in the opposite
            // order to keep a consistent winding.
            if (side > 0)
                indices.insert(indices.end(), {a, here, next});
            else
                indices.insert(indices.end(), {a, next, here});
        }
    }
    if (rim > 0) {
        for (std::size_t i = 0; i < m; ++i)
            appendStick(ring[i], ring[(i + 1) % m], rim, colour, vertices, indices, pick);
        return;
    }
    const Vec3 lift = halfThickness * planeNormal;
    for (std::size_t i = 0; i < m; ++i) {
        const Vec3 v = ring[i], w = ring[(i + 1) % m];
        Vec3 n = cross(planeNormal, w - v);
        // An edge of no length has no sideways direction and takes the plate's normal. Other walls
        // are turned to face away from the centre, whichever way the outline runs.
        const float len = norm(n);
        n = len > 1e-6f ? n / len : planeNormal;
        if (dot(n, 0.5f * (v + w) - centre) < 0) n = -1.0f * n;
        const auto a = std::uint32_t(vertices.size());
        // Walls get vertices of their own, so the edge between wall and face is shaded sharply,
        // without blending the two normals.
        for (const Vec3& p : {v + lift, w + lift, w - lift, v - lift}) vertices.push_back(vertex(p, slot, n, pick));
        indices.insert(indices.end(), {a, a + 1, a + 2, a, a + 2, a + 3});
    }
}

Vec3 RibbonMesh::rungStart(const RibbonGeometry& geometry, const RibbonRung& rung, bool filled) {
    const Vec3 point = rung.backbonePoint(filled);
    // A rung far from any drawn sample would otherwise snap across the figure.
    if (!geometry.hasSampleNear(rung.residueIndex)) return point;
    return geometry.onBackbone(point, rung.residueIndex);
}

void RibbonMesh::clear() {
    vertices_.clear();
    indices_.clear();
    lineIndices_.clear();
}

// Replaces the whole mesh, including any lines. Returns false and leaves the mesh empty when the
// geometry gives nothing to draw.
bool RibbonMesh::build(const RibbonGeometry& geometry, Style style, RibbonOptions options, const ColourFor& colourFor,
                       const SelectedFor& selectedResidue, const AtomFor& atomFor) {
    clear();
    // The loops below read exactly this many points from each ring, so the constant must be a
    // count that crossSection keeps: 4 or more.
    constexpr std::uint32_t u = std::uint32_t(defaultSides);
    const std::vector<RibbonDimensions> dims = blendedDimensions(geometry.samples, style, options.arrows);
    vertices_.reserve(geometry.samples.size() * u);
    indices_.reserve(geometry.samples.size() * u * 6);

    std::vector<std::vector<Vec3>> rings, normals;
    for (const SampleRange& segment : geometry.segments) {
        // A tube needs at least two rings, and a range that runs past the samples is skipped
        // before it is used for indexing.
        if (segment.count() < 2 || segment.upper > geometry.samples.size()) continue;
        rings.clear();
        normals.clear();
        for (std::size_t i = segment.lower; i < segment.upper; ++i) {
            const RibbonSample& sample = geometry.samples[i];
            rings.push_back(crossSection(sample, style, options.arrows, defaultSides, &dims[i]));
            normals.push_back(crossSectionNormals(sample, style, options.arrows, defaultSides, &dims[i]));
        }
        const std::vector<std::vector<Vec3>> swept = sweptNormals(rings, normals);
        // Indices are counted from the segment's own first vertex, so no triangle bridges the gap
        // to the segment before.
        const auto first = std::uint32_t(vertices_.size());
        for (std::size_t l = 0; l < rings.size(); ++l) {
            const std::int32_t r = geometry.samples[segment.lower + l].residueIndex;
            const float slot = float(colourFor(r));
            const float pick = MeshVertex::packPick(atomFor(r), selectedResidue(r));
            for (std::uint32_t m = 0; m < u; ++m) vertices_.push_back(vertex(rings[l][m], slot, swept[l][m], pick));
            if (l == 0) continue;
            // Here a is the start of the previous ring and b that of the current one. Each side
            // between them becomes two triangles, and the first ring is skipped because it has no
            // predecessor.
            const std::uint32_t a = first + u * std::uint32_t(l - 1), b = a + u;
            for (std::uint32_t m = 0; m < u; ++m) {
                const std::uint32_t next = (m + 1) % u;
                indices_.insert(indices_.end(), {a + m, b + m, b + next, a + m, b + next, a + next});
            }
        }
    }

    if (drawsLadder(style) && options.bases != BaseStyle::hidden) {
        const bool filled = options.bases.fillsRings();
        const RungStarts startOf(geometry);
        // Lets a rung find its partner by residue index; when two rungs share an index, the first
        // is used.
        std::unordered_map<std::int32_t, std::size_t> byResidue;
        for (std::size_t k = 0; k < geometry.rungs.size(); ++k) byResidue.emplace(geometry.rungs[k].residueIndex, k);
        for (const RibbonRung& rung : geometry.rungs) {
            const std::uint8_t slot = colourFor(rung.residueIndex);
            // A click on a base picks its nucleotide, as one on the backbone does.
            const float pick = MeshVertex::packPick(atomFor(rung.residueIndex), selectedResidue(rung.residueIndex));
            const Vec3 start = startOf(rung, filled);
            switch (options.bases) {
            case BaseStyle::ladder: {
                // With a partner, the stick stops midway between the two backbone starts, so the
                // sticks of a mutual pair meet and each half keeps its own colour: starts at 0 and
                // 18 both end at 9. Without a partner, or if the partner has no rung here, it
                // stops at the glycosidic atom.
                Vec3 end = rung.glycosidic;
                if (rung.partner)
                    if (const auto it = byResidue.find(*rung.partner); it != byResidue.end())
                        end = 0.5f * (start + startOf(geometry.rungs[it->second], filled));
                appendStick(start, end, 0.25f, slot, vertices_, indices_, pick);
                break;
            }
            case BaseStyle::blocks:
                appendStick(start, rung.glycosidic, 0.25f, slot, vertices_, indices_, pick);
                // A rim of 0 selects flat walls, which makes the base a solid box 0.5 thick.
                appendPlate(rung.base.blockOutline(), rung.base.centre, rung.base.planeNormal, 0.25f, 0, slot,
                            vertices_, indices_, pick);
                break;
            case BaseStyle::filled:
                appendStick(start, rung.glycosidic, 0.1875f, slot, vertices_, indices_, pick);
                // The rim has the same radius as the sticks, so edges and sticks join at an even
                // thickness around the thinner plate.
                appendPlate(rung.base.ring, rung.base.centre, rung.base.planeNormal, 0.0625f, 0.1875f, slot, vertices_,
                            indices_, pick);
                if (rung.sugar)
                    appendPlate(rung.sugar->ring, rung.sugar->centre, rung.sugar->planeNormal, 0.0625f, 0.1875f, slot,
                                vertices_, indices_, pick);
                // Joins the sugar's "C1'" to the base; it is drawn even when the sugar ring is
                // incomplete and has no plate.
                appendStick(rung.anchor, rung.glycosidic, 0.1875f, slot, vertices_, indices_, pick);
                break;
            default: break;
            }
        }
    }

    // Vertex positions are narrowed to 32 bits while building, so a mesh too large for them is
    // discarded here as a whole.
    if (vertices_.empty() || indices_.empty() || !fitsIndexRange(vertices_.size())) {
        clear();
        return false;
    }
    return true;
}

// Empty input clears the mesh, but input with bad indices is refused and leaves the current mesh
// as it was; both return false.
bool RibbonMesh::upload(std::vector<MeshVertex> vertices, std::vector<std::uint32_t> indices) {
    if (vertices.empty() || indices.empty()) {
        clear();
        return false;
    }
    if (!indexesWithin(indices, 3, vertices.size()) || !fitsIndexRange(vertices.size())) return false;
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    // The old line indices refer to vertices that have just been replaced, so they cannot be kept.
    lineIndices_.clear();
    return true;
}

// Adds triangles behind the existing ones. All checks come before the first change, so a refusal
// leaves the mesh untouched; unlike in upload, that includes empty input.
bool RibbonMesh::append(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices) {
    if (vertices.empty() || indices.empty() || !indexesWithin(indices, 3, vertices.size())) return false;
    if (vertices_.empty())
        return upload(std::vector<MeshVertex>(vertices.begin(), vertices.end()),
                      std::vector<std::uint32_t>(indices.begin(), indices.end()));
    if (!fitsIndexRange(vertices_.size() + vertices.size())) return false;
    const auto offset = std::uint32_t(vertices_.size());
    vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
    indices_.reserve(indices_.size() + indices.size());
    // Incoming indices count from 0 within their own vertices: with 100 vertices already stored,
    // index 2 becomes 102.
    for (const std::uint32_t i : indices) indices_.push_back(i + offset);
    return true;
}

// Takes indices in pairs, one pair per line, and stores the vertices behind those of the
// triangles. It works on an empty mesh too, and a refusal changes nothing.
bool RibbonMesh::appendLines(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> lines) {
    if (vertices.empty() || lines.empty() || !indexesWithin(lines, 2, vertices.size())) return false;
    if (!fitsIndexRange(vertices_.size() + vertices.size())) return false;
    const auto offset = std::uint32_t(vertices_.size());
    vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
    lineIndices_.reserve(lineIndices_.size() + lines.size());
    for (const std::uint32_t i : lines) lineIndices_.push_back(i + offset);
    return true;
}

} // namespace quib
