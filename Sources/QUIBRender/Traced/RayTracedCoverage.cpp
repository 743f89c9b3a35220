#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "QUIBRender/Geometry/BoundaryChoice.hpp"
#include "QUIBRender/Traced/FlushDenormals.hpp"
#include "QUIBRender/Traced/RayTracedScene.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"
#include "QUIBRender/Traced/VectorLanes.hpp"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace quib {

namespace {

// Sub-pixel offsets of the edge rays: two rotated grids of four, the outer
// first, no two in a row or a column, so an edge at any angle is weighed in
// eighths.
constexpr std::array<Vec2, RayTracedTierC::coverageSamples> coverageOffsets = {{{-0.1875f, -0.4375f},
                                                                                {0.4375f, -0.1875f},
                                                                                {0.1875f, 0.4375f},
                                                                                {-0.4375f, 0.1875f},
                                                                                {-0.3125f, -0.0625f},
                                                                                {-0.0625f, 0.3125f},
                                                                                {0.3125f, 0.0625f},
                                                                                {0.0625f, -0.3125f}}};

// Field values of a code.
constexpr std::uint32_t ownSurfaceField = 5;
constexpr std::uint32_t backgroundField = 10;
// How far an edge ray reaches before the nearest and past the furthest of the nine depths.
constexpr float edgeRayMargin = 2.0f;

std::uint32_t withField(std::uint32_t code, int field, std::uint32_t value) {
    return code | (value & 0xFu) << (4 * field);
}

bool isFiniteVec(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

// What the coverage steps read of one frame: the guides, the camera's rays
// and the surfaces of a pixel's 3 × 3 neighbourhood, read clamped at the
// picture's edges.
struct RayTracedTierC::CoverageView {
    const TracedImage& normal;
    const TracedImage& albedo;
    int width, height;
    Mat4 inverseViewProjection;
    Vec3 eye;
    bool boundaryAA;
    int ribbonInstance;

    struct Ray {
        Vec3 origin, direction;
    };

    // The ray through the point (px, py) of the picture, in pixels from its top-left corner.
    Ray ray(float px, float py) const {
        const float nx = px / float(width) * 2.0f - 1.0f;
        const float ny = -(py / float(height) * 2.0f - 1.0f);
#if defined(__SSE2__)
        // The matrix product and the divisions four components at a time:
        // the same sums in the same order as the scalar ones below.
        const auto column = [&](int c) { return _mm_loadu_ps(&inverseViewProjection.columns[c].x); };
        const __m128 c2 = column(2), c3 = column(3);
        const __m128 plane = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(nx), column(0)), _mm_mul_ps(_mm_set1_ps(ny), column(1)));
        const __m128 nearH = _mm_add_ps(_mm_add_ps(plane, _mm_mul_ps(_mm_setzero_ps(), c2)), c3);
        const __m128 farH = _mm_add_ps(_mm_add_ps(plane, c2), c3);
        const __m128 nearP = _mm_div_ps(nearH, _mm_shuffle_ps(nearH, nearH, _MM_SHUFFLE(3, 3, 3, 3)));
        const __m128 farP = _mm_div_ps(farH, _mm_shuffle_ps(farH, farH, _MM_SHUFFLE(3, 3, 3, 3)));
        alignas(16) float o[4], d[4];
        _mm_store_ps(o, nearP);
        _mm_store_ps(d, _mm_sub_ps(farP, nearP));
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        _mm_store_ps(d, _mm_div_ps(_mm_load_ps(d), _mm_set1_ps(length)));
        return {{o[0], o[1], o[2]}, {d[0], d[1], d[2]}};
#else
        const auto unproject = [&](float depth) {
            const Vec4 p = inverseViewProjection * Vec4{nx, ny, depth, 1};
            return Vec3{p.x, p.y, p.z} / p.w;
        };
        const Vec3 origin = unproject(0);
        return {origin, normalize(unproject(1) - origin)};
#endif
    }

    // How far along the ray the point lies whose distance from the eye is `depth`.
    float along(const Ray& r, float depth) const {
        const Vec3 o = r.origin - eye;
        const float b = dot(o, r.direction);
        return -b + std::sqrt(std::max(b * b - dot(o, o) + depth * depth, 0.0f));
    }

    int clampX(int x) const { return std::clamp(x, 0, width - 1); }
    int clampY(int y) const { return std::clamp(y, 0, height - 1); }

    // The nine pixels around (x, y), row by row from the upper left: their
    // depth (negative: no surface) and, where asked, hit point and normal.
    struct Nine {
        float depth[9];
        Vec3 point[9];
        Vec3 normal[9];
        bool has(int k) const { return depth[k] >= 0; }
        float largest() const { return *std::max_element(std::begin(depth), std::end(depth)); }
    };

    float depthAt(int px, int py) const {
        return albedo.rgba[(std::size_t(py) * std::size_t(width) + std::size_t(px)) * 4 + 3];
    }

    // The hit point of the pixel (px, py), whose distance from the eye is `depth`.
    Vec3 pointAt(int px, int py, float depth) const {
        const Ray r = ray(float(px) + 0.5f, float(py) + 0.5f);
        return r.origin + r.direction * along(r, depth);
    }

    Nine nine(int x, int y, bool points) const {
        Nine n;
        for (int k = 0; k < 9; ++k) {
            const int px = clampX(x + k % 3 - 1), py = clampY(y + k / 3 - 1);
            n.depth[k] = depthAt(px, py);
            if (!points || !n.has(k)) continue;
            n.point[k] = pointAt(px, py, n.depth[k]);
            n.normal[k] = normal.at(px, py).xyz();
        }
        return n;
    }

    // The guides' tolerance for one surface: half-float guides hold about a
    // sixteenth of an ångström at a hundred.
    static float slack(float largestDepth) { return 0.06f + 0.0015f * largestDepth; }
    static float slack(const Nine& n) { return slack(n.largest()); }
};

std::size_t RayTracedTierC::coverageCapacity(int width, int height) {
    return std::max<std::size_t>(1024, std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) / 4);
}

namespace {

// One row's depths (the guide's distances), with a copy of the first and
// the last at either end so that a pixel's neighbours are read unclamped,
// and open ground past that for a last group of lanes.
constexpr int coverageLanes = 4;
void coverageDepths(const TracedImage& albedo, int y, std::vector<float>& into) {
    const int width = albedo.width;
    into.assign(std::size_t(width) + 2 + coverageLanes, -1.0f);
    const float* p = albedo.rgba.data() + std::size_t(y) * std::size_t(width) * 4 + 3;
    for (int x = 0; x < width; ++x) into[std::size_t(x) + 1] = p[std::size_t(x) * 4];
    into[0] = into[1];
    into[std::size_t(width) + 1] = into[std::size_t(width)];
}

// What the first look at a pixel's 3 × 3 depths found.
enum class CoverageMark : std::uint8_t { open, edge, step, surface };

// Four pixels of a row side by side, as the compiler's vector type (SSE
// registers on every x86-64); each step is the scalar one lane by lane.
using Lanes = lanes::Narrow;
using LaneMask = lanes::Mask<Lanes>;

} // namespace

std::vector<std::uint32_t> RayTracedTierC::coverageFind(const CoverageView& view, CoverageCodes& codes) const {
    // Each row lists its own pixels and traces them; the rows are joined in
    // order so the list does not depend on how the rows were shared out.
    std::vector<std::vector<std::uint32_t>> rows(std::size_t(view.height));
    const bool boundaries = view.boundaryAA && view.ribbonInstance >= 0;
    tbb::parallel_for(tbb::blocked_range<int>(0, view.height, 4), [&](const tbb::blocked_range<int>& range) {
        // The depths of the rows above, at and below the one looked at,
        // handed down from row to row.
        std::vector<float> above, here, below;
        std::vector<CoverageMark> marks(std::size_t(view.width) + coverageLanes);
        for (int y = range.begin(); y < range.end(); ++y) {
            if (y == range.begin()) {
                coverageDepths(view.albedo, view.clampY(y - 1), above);
                coverageDepths(view.albedo, y, here);
            } else {
                std::swap(above, here);
                std::swap(here, below);
            }
            coverageDepths(view.albedo, view.clampY(y + 1), below);
            std::vector<std::uint32_t>& row = rows[std::size_t(y)];
            // Every code starts at 0, cleared here row by row rather than in a pass of its own.
            std::fill_n(codes.codes.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(view.width)), view.width,
                        std::uint32_t(0));
            // The depths alone first, over the whole row without a branch: a
            // surface beside open ground, a step to look at more closely, or
            // one surface. Open ground beside no surface is passed over.
            const float *a = above.data(), *b = here.data(), *c = below.data();
            for (int x = 0; x < view.width; x += coverageLanes) {
                const Lanes d0 = lanes::load<Lanes>(a + x), d1 = lanes::load<Lanes>(a + x + 1),
                            d2 = lanes::load<Lanes>(a + x + 2);
                const Lanes d3 = lanes::load<Lanes>(b + x), d4 = lanes::load<Lanes>(b + x + 1),
                            d5 = lanes::load<Lanes>(b + x + 2);
                const Lanes d6 = lanes::load<Lanes>(c + x), d7 = lanes::load<Lanes>(c + x + 1),
                            d8 = lanes::load<Lanes>(c + x + 2);
                const LaneMask own = d4 >= 0.0f;
                const LaneMask edge =
                    ((d1 >= 0.0f) ^ own) | ((d3 >= 0.0f) ^ own) | ((d5 >= 0.0f) ^ own) | ((d7 >= 0.0f) ^ own);
                // The first largest of the nine, as std::max_element finds it.
                Lanes largest = d0;
                for (const Lanes d : {d1, d2, d3, d4, d5, d6, d7, d8}) largest = largest < d ? d : largest;
                const Lanes slack = 0.06f + 0.0015f * largest;
                const LaneMask steps =
                    (lanes::absolute<Lanes>(d1 - d4) > slack) | (lanes::absolute<Lanes>(d3 - d4) > slack) |
                    (lanes::absolute<Lanes>(d5 - d4) > slack) | (lanes::absolute<Lanes>(d7 - d4) > slack);
                const LaneMask mark =
                    edge  ? LaneMask{} + int(CoverageMark::edge)
                    : own ? (steps ? LaneMask{} + int(CoverageMark::step) : LaneMask{} + int(CoverageMark::surface))
                          : LaneMask{} + int(CoverageMark::open);
                for (int l = 0; l < coverageLanes; ++l) marks[std::size_t(x + l)] = CoverageMark(mark[l]);
            }
            for (int x = 0; x < view.width; ++x) {
                const CoverageMark mark = marks[std::size_t(x)];
                if (mark == CoverageMark::open) continue;
                bool edge = mark == CoverageMark::edge;
                if (mark == CoverageMark::step) {
                    // The plane decides, not the depth, so a face turned
                    // away from the view is not listed. Only the centre's
                    // and the four sides' points are needed.
                    const int columns[3] = {view.clampX(x - 1), x, view.clampX(x + 1)};
                    const int rowsAround[3] = {view.clampY(y - 1), y, view.clampY(y + 1)};
                    const float* depths[3] = {a + x, b + x, c + x};
                    float depth[9];
                    for (int k = 0; k < 9; ++k) depth[k] = depths[k / 3][k % 3];
                    const float slack = CoverageView::slack(*std::max_element(std::begin(depth), std::end(depth)));
                    const Vec3 centre = view.pointAt(x, y, depth[4]);
                    const Vec3 facing = view.normal.at(x, y).xyz();
                    for (int k : {1, 3, 5, 7})
                        edge = edge || std::fabs(dot(view.pointAt(columns[k % 3], rowsAround[k / 3], depth[k]) - centre,
                                                     facing)) > slack;
                }
                const std::uint32_t entry = std::uint32_t(y) * std::uint32_t(view.width) + std::uint32_t(x);
                if (edge)
                    row.push_back(entry);
                else if (boundaries && view.normal.at(x, y).w > 1.5f)
                    row.push_back(entry | colourBoundary);
            }
            // Traced at once, while the row's guides are at hand.
            const FlushDenormals flush;
            for (const std::uint32_t entry : row) coverageTrace(view, entry, codes);
        }
    });
    const std::size_t capacity = coverageCapacity(view.width, view.height);
    std::vector<std::uint32_t> list;
    for (const auto& row : rows) {
        const std::size_t kept = std::min(row.size(), capacity - std::min(list.size(), capacity));
        list.insert(list.end(), row.begin(), row.begin() + std::ptrdiff_t(kept));
        // A pixel past the capacity is not listed, so it stays uncovered.
        for (std::size_t k = kept; k < row.size(); ++k) codes.codes[row[k] & ~colourBoundary] = 0;
    }
    return list;
}

void RayTracedTierC::coverageTrace(const CoverageView& view, std::uint32_t entry, CoverageCodes& codes) const {
    const Scene& scene = *scene_;
    const RTCScene handle = scene.embree->handle();
    const std::uint32_t pixel = entry & ~colourBoundary;
    const int x = int(pixel % std::uint32_t(view.width)), y = int(pixel / std::uint32_t(view.width));
    if (y >= view.height) return;
    std::uint32_t& code = codes.codes[pixel];

    const auto nearest = [&](const CoverageView::Ray& r, float tnear, float tfar) {
        RTCRayHit rh;
        rh.ray.org_x = r.origin.x, rh.ray.org_y = r.origin.y, rh.ray.org_z = r.origin.z;
        rh.ray.dir_x = r.direction.x, rh.ray.dir_y = r.direction.y, rh.ray.dir_z = r.direction.z;
        rh.ray.tnear = tnear;
        rh.ray.tfar = tfar;
        rh.ray.time = 0;
        rh.ray.mask = 0xFFFFFFFFu;
        rh.ray.id = 0;
        rh.ray.flags = 0;
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        rtcIntersect1(handle, &context, &rh);
        return rh;
    };

    if (entry & colourBoundary) {
        // A pixel on a colour boundary of the cartoon borrows the share of the
        // pixel the other colour holds from the neighbour across the line.
        if (view.ribbonInstance < 0) return;
        const float ownDepth = view.albedo.at(x, y).w;
        if (ownDepth < 0) return;
        const CoverageView::Ray centre = view.ray(float(x) + 0.5f, float(y) + 0.5f);
        const RTCRayHit hit = nearest(centre, minimumDistance, maximumDistance);
        if (hit.hit.geomID == RTC_INVALID_GEOMETRY_ID || int(hit.hit.geomID) != view.ribbonInstance) return;
        const auto& vertices = scene.ribbon->vertices();
        const auto& indices = scene.ribbon->indices();
        const std::size_t triangle = hit.hit.primID;
        const MeshVertex* corners[3];
        std::array<std::uint32_t, 3> slots;
        for (std::size_t k = 0; k < 3; ++k) {
            corners[k] = &vertices[indices[3 * triangle + k]];
            slots[k] = std::min(std::uint32_t(corners[k]->slot), 255u);
        }
        if (slots[0] == slots[1] && slots[1] == slots[2]) return;
        const Vec3 p0{corners[0]->x, corners[0]->y, corners[0]->z};
        const Vec3 e1 = Vec3{corners[1]->x, corners[1]->y, corners[1]->z} - p0;
        const Vec3 e2 = Vec3{corners[2]->x, corners[2]->y, corners[2]->z} - p0;
        // The weights of the second and third corners where a ray meets the
        // triangle's plane (not bounded by the triangle).
        const auto planeWeights = [&](const CoverageView::Ray& r) {
            const Vec3 pv = cross(r.direction, e2);
            const float inverse = 1.0f / dot(e1, pv);
            const Vec3 tv = r.origin - p0;
            return Vec2{dot(tv, pv) * inverse, dot(r.direction, cross(tv, e1)) * inverse};
        };
        const Vec2 here = planeWeights(centre);
        const Vec2 right = planeWeights(view.ray(float(x) + 1.5f, float(y) + 0.5f));
        const Vec2 below = planeWeights(view.ray(float(x) + 0.5f, float(y) + 1.5f));
        const auto spread = [](Vec2 to, Vec2 from) {
            const float a = to.x - from.x, b = to.y - from.y;
            return Vec3{-a - b, a, b};
        };
        const Vec3 dx = spread(right, here), dy = spread(below, here);
        if (!isFiniteVec(dx) || !isFiniteVec(dy)) return;
        const Vec3 w{1.0f - hit.hit.u - hit.hit.v, hit.hit.u, hit.hit.v};
        const BoundaryChoice choice = boundaryChoice(slots, w, dx, dy, true);
        if (slots[choice.second] == slots[choice.first]) return;
        int eighths = std::min(int(std::lround((1.0f - choice.share) * 8.0f)), 4);
        const float length = std::sqrt(choice.inward.x * choice.inward.x + choice.inward.y * choice.inward.y);
        const Vec2 across{-choice.inward.x / length, -choice.inward.y / length};
        if (eighths <= 0 || !std::isfinite(across.x) || !std::isfinite(across.y)) return;
        const auto step = [](float c) { return c > 0.3827f ? 1 : c < -0.3827f ? -1 : 0; };
        int ndx = step(across.x), ndy = step(across.y);
        if (ndx == 0 && ndy == 0) return;
        const Vec3 ownColour = view.albedo.at(x, y).xyz();
        const auto colourAt = [&](int dxk, int dyk) {
            return view.albedo.at(view.clampX(x + dxk), view.clampY(y + dyk)).xyz();
        };
        if (colourAt(ndx, ndy) == ownColour) {
            // The pixel lies within a tenth of a pixel of the line: half of it
            // belongs to the colour on the other side.
            ndx = -ndx, ndy = -ndy;
            eighths = 4;
            if (colourAt(ndx, ndy) == ownColour) return;
        }
        const float theirDepth = view.albedo.at(view.clampX(x + ndx), view.clampY(y + ndy)).w;
        if (theirDepth < 0 || std::fabs(theirDepth - ownDepth) > 0.5f) return; // one sheet of cartoon only
        const std::uint32_t neighbour = std::uint32_t((ndy + 1) * 3 + (ndx + 1)) + 1;
        std::uint32_t written = 0;
        for (int k = 0; k < coverageSamples; ++k)
            written = withField(written, k, k < eighths ? neighbour : ownSurfaceField);
        code = written;
        return;
    }

    // A silhouette or depth edge: which of the nine surfaces each sub-pixel ray meets.
    CoverageView::Nine n = view.nine(x, y, false);
    const float slack = CoverageView::slack(n);
    // A neighbour's hit point and normal are found when a ray first needs
    // them: rays that miss, or meet the pixel's own surface, need few.
    std::uint32_t made = 0;
    const auto pointOf = [&](int m) -> const Vec3& {
        if (!(made >> m & 1u)) {
            const int px = view.clampX(x + m % 3 - 1), py = view.clampY(y + m / 3 - 1);
            n.point[m] = view.pointAt(px, py, n.depth[m]);
            n.normal[m] = view.normal.at(px, py).xyz();
            made |= 1u << m;
        }
        return n.point[m];
    };
    float nearestDepth = maximumDistance, furthestDepth = 0;
    int furthest = 4;
    bool anyOpen = false;
    for (int k = 0; k < 9; ++k) {
        if (!n.has(k)) {
            anyOpen = true;
            continue;
        }
        nearestDepth = std::min(nearestDepth, n.depth[k]);
        if (n.depth[k] > furthestDepth) furthestDepth = n.depth[k], furthest = k;
    }
    const bool own = n.has(4);
    std::uint32_t written = 0;
    // The sub-pixel rays walk the hierarchy together, as one packet: they
    // barely part, and a packet costs less than even the four the first
    // test below may stop at.
    CoverageView::Ray rays[coverageSamples];
    alignas(32) RTCRayHit8 hits;
    alignas(32) int valid[coverageSamples];
    static_assert(coverageSamples == 8);
    for (int k = 0; k < coverageSamples; ++k) {
        const Vec2 offset = coverageOffsets[std::size_t(k)];
        const CoverageView::Ray r = view.ray(float(x) + 0.5f + offset.x, float(y) + 0.5f + offset.y);
        const float tnear = std::max(view.along(r, std::max(nearestDepth - edgeRayMargin, 0.001f)), 0.0f);
        const float tfar = std::max(view.along(r, furthestDepth + edgeRayMargin), tnear);
        rays[k] = r;
        valid[k] = -1;
        hits.ray.org_x[k] = r.origin.x, hits.ray.org_y[k] = r.origin.y, hits.ray.org_z[k] = r.origin.z;
        hits.ray.dir_x[k] = r.direction.x, hits.ray.dir_y[k] = r.direction.y, hits.ray.dir_z[k] = r.direction.z;
        hits.ray.tnear[k] = tnear;
        hits.ray.tfar[k] = tfar;
        hits.ray.time[k] = 0;
        hits.ray.mask[k] = 0xFFFFFFFFu;
        hits.ray.id[k] = 0;
        hits.ray.flags[k] = 0;
        hits.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
        hits.hit.instID[0][k] = RTC_INVALID_GEOMETRY_ID;
    }
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
    rtcIntersect8(valid, handle, &context, &hits);
    for (int k = 0; k < coverageSamples; ++k) {
        if (k == 4 && written == 0x5555u) break; // the first four agree on the pixel's own surface
        const Vec2 offset = coverageOffsets[std::size_t(k)];
        const CoverageView::Ray& r = rays[k];
        std::uint32_t field;
        if (hits.hit.geomID[k] == RTC_INVALID_GEOMETRY_ID) {
            field = anyOpen ? backgroundField : std::uint32_t(furthest) + 1;
        } else {
            const Vec3 q = r.origin + r.direction * hits.ray.tfar[k];
            const Vec3 toOwn = own ? q - pointOf(4) : Vec3{};
            if (own && std::fabs(dot(toOwn, n.normal[4])) <= slack) {
                field = ownSurfaceField;
            } else {
                field = backgroundField;
                float best = 0;
                for (int m = 0; m < 9; ++m) {
                    if (!n.has(m)) continue;
                    const float ox = offset.x - float(m % 3 - 1), oy = offset.y - float(m / 3 - 1);
                    const Vec3 toPoint = q - pointOf(m);
                    const float score =
                        std::fabs(dot(toPoint, n.normal[m])) + slack * 0.25f * std::sqrt(ox * ox + oy * oy);
                    if (field == backgroundField || score < best) best = score, field = std::uint32_t(m) + 1;
                }
            }
        }
        written = withField(written, k, field);
    }
    code = written;
}

std::optional<RayTracedTierC::Coverage> RayTracedTierC::coverage(const TracedImage& normal, const TracedImage& albedo,
                                                                 CoverageCodes& into, const Camera& camera) const {
    if (!scene_ || !scene_->embree) return std::nullopt;
    const int width = albedo.width, height = albedo.height;
    if (width <= 0 || height <= 0 || normal.width != width || normal.height != height ||
        albedo.rgba.size() < std::size_t(width) * std::size_t(height) * 4 || normal.rgba.size() != albedo.rgba.size())
        return std::nullopt;
    into.width = width;
    into.height = height;
    // Sized only: `coverageFind` clears the codes.
    into.codes.resize(std::size_t(width) * std::size_t(height));

    const float aspect = float(width) / float(std::max(height, 1));
    const CoverageView view{normal,
                            albedo,
                            width,
                            height,
                            inverted(camera.projectionMatrix(aspect, {0, 0}) * camera.viewMatrix()),
                            camera.eye(),
                            boundaryAA,
                            scene_->ribbonInstance};
    Coverage result;
    result.codes = &into;
    result.capacity = coverageCapacity(width, height);
    result.list = coverageFind(view, into);
    return result;
}

} // namespace quib
