// The facets of vector figures: 3-D triangles projected with the
// figure's camera, culled, flat-shaded with the raster cartoon's lights and
// sorted back to front by their distance in front of the eye.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "QUIBRender/Scene/CameraUniforms.hpp"
#include "QUIBRender/Geometry/RibbonMesh.hpp"
#include "QUIBRender/Export/VectorExport.hpp"

namespace quib {

namespace {

// A corner after projection. While usable is false the other fields hold their defaults and must
// not be drawn or sorted by.
struct Projected {
    bool usable = false;
    VectorExport::Point device;
    // Distance in front of the eye: view-space -z.
    double ahead = 0;
};

// Appends triangles that pass the triangle rule to a facet list.
class FacetSink {
public:
    FacetSink(std::vector<VectorExport::Facet>& out, const Mat4& viewProjection, const Mat4& view)
        : out_(out), viewProjection_(viewProjection), view_(view) {}

    Projected project(Vec3 p) const {
        const Vec4 clip = viewProjection_ * Vec4{p.x, p.y, p.z, 1};
        Projected r;
        // A corner at or behind the eye has no place on the page, and dividing by its w would
        // mirror it. The negated test also turns away NaN.
        if (!(clip.w > 0)) return r;
        const float x = clip.x / clip.w, y = clip.y / clip.w;
        if (!std::isfinite(x) || !std::isfinite(y)) return r;
        r.usable = true;
        r.device = {double(x), double(y)};
        // Taken from the view matrix and not from clip depth, so it stays a plain distance under
        // either projection.
        r.ahead = -double((view_ * Vec4{p.x, p.y, p.z, 1}).z);
        return r;
    }

    // Whether a direction, turned into view space, points at the viewer.
    bool facesViewer(Vec3 direction) const { return (view_ * Vec4{direction.x, direction.y, direction.z, 0}).z > 0; }

    // The full rule: counter-clockwise on the page with y up.
    void triangle(Vec3 p0, Vec3 p1, Vec3 p2, const VectorExport::RGB& colour) { add(p0, p1, p2, colour, true); }
    // Steps 1, 3, 4 and 5 only: the caller has decided the facing.
    void unculled(Vec3 p0, Vec3 p1, Vec3 p2, const VectorExport::RGB& colour) { add(p0, p1, p2, colour, false); }

private:
    // Drops the whole triangle when one corner cannot be projected; nothing is clipped at the eye.
    // What passes gets one shade from its geometric normal, not from stored vertex normals.
    void add(Vec3 p0, Vec3 p1, Vec3 p2, const VectorExport::RGB& colour, bool cullByWinding) {
        const Projected A = project(p0), B = project(p1), C = project(p2);
        if (!A.usable || !B.usable || !C.usable) return;
        if (cullByWinding) {
            // Twice the signed area on the page. Corners (0,0), (1,0), (0,1) give 1 and stay;
            // swapping the last two gives -1 and the triangle goes, as does one seen edge-on, with
            // area 0.
            const double area = (B.device.x - A.device.x) * (C.device.y - A.device.y) -
                                (B.device.y - A.device.y) * (C.device.x - A.device.x);
            if (!(area > 0)) return;
        }
        const Vec3 e1 = p1 - p0, e2 = p2 - p0;
        const double ax = e1.x, ay = e1.y, az = e1.z, bx = e2.x, by = e2.y, bz = e2.z;
        const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        // Coincident or collinear corners have no normal, and normalising it below would divide by
        // zero. The unculled path has no area test before this one.
        if (!(nx * nx + ny * ny + nz * nz > 0)) return;
        // The w of 0 keeps the camera's translation out of a direction. The components shrink to
        // float here, so a tiny normal can become zero or a huge one infinite, which is why the
        // length is tested again.
        const Vec4 turned = view_ * Vec4{float(nx), float(ny), float(nz), 0};
        const double vx = turned.x, vy = turned.y, vz = turned.z;
        const double length = std::sqrt(vx * vx + vy * vy + vz * vz);
        if (!(length > 0) || !std::isfinite(length)) return;
        VectorExport::Facet f;
        f.a = A.device;
        f.b = B.device;
        f.c = C.device;
        f.depth = (A.ahead + B.ahead + C.ahead) / 3;
        f.shade = VectorExport::shade({vx / length, vy / length, vz / length});
        f.colour = colour;
        out_.push_back(f);
    }

    // Held by reference, so the list must outlive the sink; callers sort it once the last triangle
    // is in.
    std::vector<VectorExport::Facet>& out_;
    Mat4 viewProjection_, view_;
};

// Clamped before the cast because converting a float outside the byte's range is undefined. The
// fraction is cut off: 3.7 gives slot 3.
std::uint8_t slotOf(const MeshVertex& v) { return std::uint8_t(std::clamp(v.slot, 0.0f, 255.0f)); }

// A zero vector comes back unchanged instead of as NaN.
Vec3 unit(Vec3 v) {
    const float n = norm(v);
    return n > 0 ? v / n : v;
}

// An open eight-sided tube, wound so its outer walls face out.
void stick(FacetSink& sink, Vec3 from, Vec3 to, float radius, const VectorExport::RGB& colour) {
    const Vec3 d = to - from;
    const float length = norm(d);
    // Ends that nearly coincide give no usable axis, so such a stick is left out.
    if (!(length > 0.0001f) || !(radius > 0)) return;
    const Vec3 axis = d / length;
    // The reference must not run nearly along the axis, or their cross product would shrink
    // towards zero. An axis of (1,0,0) therefore takes the y direction.
    const Vec3 reference = std::abs(axis.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    const Vec3 u = unit(cross(axis, reference));
    // Already of unit length, since axis and u are unit vectors at right angles. Around the axis,
    // u turns towards v counter-clockwise, and the winding of the walls below relies on that.
    const Vec3 v = cross(axis, u);
    const auto offset = [&](int k) {
        const float theta = float(k) * 2 * std::numbers::pi_v<float> / 8;
        return radius * (std::cos(theta) * u + std::sin(theta) * v);
    };
    // Each step of 45 degrees adds one wall as two triangles, 16 in all before culling. The ends
    // stay open.
    for (int k = 0; k < 8; ++k) {
        const Vec3 o0 = offset(k), o1 = offset(k + 1);
        const Vec3 a0 = from + o0, b0 = to + o0, a1 = from + o1, b1 = to + o1;
        sink.triangle(a0, b1, b0, colour);
        sink.triangle(a0, a1, b1, colour);
    }
}

// A slab twice the half-thickness thick: two faces, then side walls (no
// rim) or a rim of sticks. The ring is first turned counter-clockwise about
// the normal so every face and wall is wound to face out.
void plate(FacetSink& sink, std::vector<Vec3> ring, Vec3 centre, Vec3 planeNormal, float halfThickness, float rim,
           const VectorExport::RGB& colour) {
    const std::size_t n = ring.size();
    if (n < 3) return;
    double turning = 0;
    // Adds up twice the ring's signed area as seen along the normal: a square of side 1 gives 2,
    // or -2 when it runs clockwise. The sign alone decides whether the ring is reversed.
    for (std::size_t j = 0; j < n; ++j)
        turning += dot(cross(ring[j] - centre, ring[(j + 1) % n] - centre), planeNormal);
    if (turning < 0) std::reverse(ring.begin(), ring.end());
    const Vec3 o = planeNormal * halfThickness;
    // Each face is a fan about the centre. The lower one swaps p and q so that it faces against
    // the normal; with the same order, both faces would be culled from the same side.
    for (const float s : {1.0f, -1.0f}) {
        const Vec3 c = centre + s * o;
        for (std::size_t j = 0; j < n; ++j) {
            const Vec3 p = ring[j] + s * o, q = ring[(j + 1) % n] + s * o;
            if (s > 0)
                sink.triangle(c, p, q, colour);
            else
                sink.triangle(c, q, p, colour);
        }
    }
    if (rim > 0) {
        // The tubes follow the ring's middle plane, halfway between the faces, and take the place
        // of the side walls.
        for (std::size_t j = 0; j < n; ++j) stick(sink, ring[j], ring[(j + 1) % n], rim, colour);
        return;
    }
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t k = (j + 1) % n;
        const Vec3 tj = ring[j] + o, tk = ring[k] + o, bj = ring[j] - o, bk = ring[k] - o;
        sink.triangle(tj, bk, tk, colour);
        sink.triangle(tj, bj, bk, colour);
    }
}

} // namespace

const std::array<double, 3>& VectorExport::light() {
    // Built on the first call and shared after that. The vector's length is about 1.158, so the
    // result is roughly (0.259, 0.432, 0.864).
    static const std::array<double, 3> l = [] {
        const double x = 0.3, y = 0.5, z = 1.0, n = std::sqrt(x * x + y * y + z * z);
        return std::array<double, 3>{x / n, y / n, z / n};
    }();
    return l;
}

double VectorExport::shade(const std::array<double, 3>& n) {
    // The raster cartoon's key, fill and rim directions and its three-point
    // weights, so a flat facet is as bright as the smooth mesh beside it.
    static const Vec4 weights = CameraUniforms::lightingFactors(Lighting::threePoint);
    // The absolute value lights both sides alike, so a normal pointing away from the viewer gives
    // the same brightness and add() need not turn it round.
    const auto along = [&n](const Vec3& d) { return std::abs(n[0] * d.x + n[1] * d.y + n[2] * d.z); };
    const double lit = double(weights.w) + double(weights.x) * along(CameraUniforms::keyDirection) +
                       double(weights.y) * along(CameraUniforms::fillDirection) +
                       double(weights.z) * along(CameraUniforms::rimDirection);
    // A normal that is not finite falls back to the ambient weight, so no NaN reaches the colours
    // in the written file.
    if (!std::isfinite(lit)) return double(weights.w);
    return double(CameraUniforms::exposed(float(std::max(lit, double(weights.w))), weights));
}

void VectorExport::sortBackToFront(std::vector<Facet>& facets) {
    // Facets of equal depth keep the order they were added in, so the same figure is drawn in the
    // same order each time.
    std::stable_sort(facets.begin(), facets.end(), [](const Facet& a, const Facet& b) { return a.depth > b.depth; });
}

std::vector<VectorExport::Facet> VectorExport::facets(const RibbonGeometry& geometry, const Mat4& viewProjection,
                                                      const Mat4& view, Style style, RibbonOptions options,
                                                      const ColourForResidue& colourFor) {
    std::vector<Facet> out;
    FacetSink sink(out, viewProjection, view);
    constexpr int sides = RibbonMesh::defaultSides;
    // The cross-sections of the mesh the screen draws, so the page's cartoon
    // has the screen's widths where helix, sheet and coil meet.
    const std::vector<RibbonDimensions> dims = RibbonMesh::blendedDimensions(geometry.samples, style);
    std::vector<Vec3> previous;
    for (const SampleRange& segment : geometry.segments) {
        // One sample gives a single ring with nothing to join it to. The test on upper keeps the
        // sample index below within bounds.
        if (segment.count() < 2 || segment.upper > geometry.samples.size()) continue;
        // Without this, the first ring of a segment would be joined to the last of the one before,
        // drawing a ribbon across the chain break.
        previous.clear();
        for (std::size_t i = segment.lower; i < segment.upper; ++i) {
            const RibbonSample& sample = geometry.samples[i];
            // A null pointer stands for a sample without blended dimensions.
            const RibbonDimensions* d = i < dims.size() ? &dims[i] : nullptr;
            std::vector<Vec3> ring = RibbonMesh::crossSection(sample, style, options.arrows, sides, d);
            // Rings are joined corner by corner, so both need the same number; where the counts
            // differ, no wall is drawn between them.
            if (!previous.empty() && ring.size() == previous.size()) {
                // The stretch between two samples takes the colour of the later one's residue.
                const RGB colour = colourFor(sample.residueIndex);
                const std::size_t m = ring.size();
                for (std::size_t j = 0; j < m; ++j) {
                    const std::size_t k = (j + 1) % m;
                    // Each side of the tube is a four-cornered patch cut along the diagonal from
                    // previous[j] to ring[k]. A ring of 16 corners adds 32 triangles before
                    // culling.
                    sink.triangle(previous[j], ring[j], ring[k], colour);
                    sink.triangle(previous[j], ring[k], previous[k], colour);
                }
            }
            previous = std::move(ring);
        }
    }

    if (RibbonMesh::drawsLadder(style) && options.bases != BaseStyle::hidden) {
        const bool filled = options.bases.fillsRings();
        std::map<std::int32_t, RibbonRung> byResidue;
        // Partners are looked up for the ladder alone, so the other base styles leave the map
        // empty.
        if (options.bases == BaseStyle::ladder) byResidue = geometry.rungsByResidue();
        for (const RibbonRung& rung : geometry.rungs) {
            const RGB colour = colourFor(rung.residueIndex);
            const Vec3 start = RibbonMesh::rungStart(geometry, rung, filled);
            switch (options.bases) {
            case BaseStyle::ladder: {
                // A paired rung stops halfway between the two starts, and its partner's rung, if
                // it names this one in turn, draws the other half in its own colour. With starts
                // at x = 0 and x = 10 both end at 5. An unpaired rung ends at its glycosidic
                // point.
                Vec3 end = rung.glycosidic;
                if (rung.partner)
                    if (const auto it = byResidue.find(*rung.partner); it != byResidue.end())
                        end = 0.5f * (start + RibbonMesh::rungStart(geometry, it->second, filled));
                stick(sink, start, end, 0.25f, colour);
                break;
            }
            case BaseStyle::blocks:
                stick(sink, start, rung.glycosidic, 0.25f, colour);
                // A rim of 0 asks for side walls, so this is a closed slab 0.5 thick.
                plate(sink, rung.base.blockOutline(), rung.base.centre, rung.base.planeNormal, 0.25f, 0, colour);
                break;
            case BaseStyle::filled:
                stick(sink, start, rung.glycosidic, 0.1875f, colour);
                // The rim's radius of 0.1875 is three times the half-thickness, so the tubes stand
                // out above both faces and cover the slab's open edge.
                plate(sink, rung.base.ring, rung.base.centre, rung.base.planeNormal, 0.0625f, 0.1875f, colour);
                if (rung.sugar)
                    plate(sink, rung.sugar->ring, rung.sugar->centre, rung.sugar->planeNormal, 0.0625f, 0.1875f,
                          colour);
                stick(sink, rung.anchor, rung.glycosidic, 0.1875f, colour);
                break;
            default: break;
            }
        }
    }
    sortBackToFront(out);
    return out;
}

std::vector<VectorExport::Facet> VectorExport::facets(const InterleavedMesh& mesh, const Mat4& viewProjection,
                                                      const Mat4& view, const RGB& colour) {
    // The lambda ignores the slot and holds the colour by reference, which is enough because it is
    // used up before this call returns.
    return facets(mesh, viewProjection, view, [&colour](std::uint8_t) { return colour; });
}

std::vector<VectorExport::Facet> VectorExport::facets(const InterleavedMesh& mesh, const Mat4& viewProjection,
                                                      const Mat4& view, const ColourForSlot& colourFor) {
    return facets(mesh.vertices, mesh.indices, viewProjection, view, colourFor);
}

std::vector<VectorExport::Facet> VectorExport::facets(std::span<const MeshVertex> vertices,
                                                      std::span<const std::uint32_t> indices,
                                                      const Mat4& viewProjection, const Mat4& view,
                                                      const ColourForSlot& colourFor, bool twoSided) {
    std::vector<Facet> out;
    if (indices.size() < 3) return out;
    FacetSink sink(out, viewProjection, view);
    const std::size_t count = vertices.size();
    // One or two indices left over at the end are ignored.
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        // A bad index costs its own triangle and no other.
        if (i0 >= count || i1 >= count || i2 >= count) continue;
        const MeshVertex &v0 = vertices[i0], &v1 = vertices[i1], &v2 = vertices[i2];
        // The sum is not divided by three, since facesViewer looks only at the sign of its
        // view-space z.
        const Vec3 normals{v0.nx + v1.nx + v2.nx, v0.ny + v1.ny + v2.ny, v0.nz + v1.nz + v2.nz};
        if (!twoSided && !sink.facesViewer(normals)) continue;
        const std::uint8_t s0 = slotOf(v0), s1 = slotOf(v1), s2 = slotOf(v2);
        // Picks the slot that two corners share: 4, 7, 7 gives 7 and 7, 4, 7 gives 7. With 1, 2, 3
        // nothing is shared and the first corner's 1 is used.
        const std::uint8_t slot = s1 == s2 ? s1 : s0;
        // Facing is settled above, so the winding is not asked; testing it too would drop back
        // faces that twoSided is meant to keep.
        sink.unculled({v0.x, v0.y, v0.z}, {v1.x, v1.y, v1.z}, {v2.x, v2.y, v2.z}, colourFor(slot));
    }
    sortBackToFront(out);
    return out;
}

std::vector<VectorExport::Facet> VectorExport::segments(std::span<const MeshVertex> vertices,
                                                        std::span<const std::uint32_t> lines,
                                                        const Mat4& viewProjection, const Mat4& view,
                                                        const ColourForSlot& colourFor) {
    std::vector<Facet> out;
    FacetSink sink(out, viewProjection, view);
    const std::size_t count = vertices.size();
    for (std::size_t k = 0; k + 1 < lines.size(); k += 2) {
        const std::uint32_t i0 = lines[k], i1 = lines[k + 1];
        if (i0 >= count || i1 >= count) continue;
        const MeshVertex &v0 = vertices[i0], &v1 = vertices[i1];
        const Projected A = sink.project({v0.x, v0.y, v0.z}), B = sink.project({v1.x, v1.y, v1.z});
        // A segment is kept or dropped whole, not cut at the eye.
        if (!A.usable || !B.usable) continue;
        Facet f;
        f.a = A.device;
        f.b = B.device;
        // Repeats b so that the unused corner still holds a point of the segment. The shade keeps
        // its default of 1, which leaves the palette colour as it is.
        f.c = B.device;
        f.depth = (A.ahead + B.ahead) / 2;
        f.colour = colourFor(slotOf(v0));
        f.segment = true;
        out.push_back(f);
    }
    sortBackToFront(out);
    return out;
}

std::vector<VectorExport::Facet> VectorExport::facets(const SurfaceMesh& mesh, const Mat4& viewProjection,
                                                      const Mat4& view, const RGB& colour) {
    std::vector<Facet> out;
    FacetSink sink(out, viewProjection, view);
    const std::size_t count = mesh.positions.size();
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const std::uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
        if (i0 >= count || i1 >= count || i2 >= count) continue;
        // Goes through the winding test, so the mesh must list its corners counter-clockwise as
        // seen from outside, or its far side would be drawn instead.
        sink.triangle(mesh.positions[i0], mesh.positions[i1], mesh.positions[i2], colour);
    }
    sortBackToFront(out);
    return out;
}

} // namespace quib
