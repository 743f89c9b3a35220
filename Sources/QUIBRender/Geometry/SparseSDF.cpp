/*
 * Stores signed distances in 8×8×8 bricks held in a hash map keyed by brick coordinate, fills them
 * from atoms and reads them back by interpolation. Data flows from allocate, which creates the
 * bricks the inflated atoms touch, through compute, which fills one existing brick at a time, to
 * sample, node and sampleAcrossBricks. After atoms move, invalidate sets dirty flags, dirtyBricks
 * lists them in a fixed order, and compute clears each one. Points become brick coordinates by
 * floor division, with saturation at the 32-bit limits, so code that must know a coordinate is
 * real asks inDomain first.
 */
#include "QUIBRender/Geometry/SparseSDF.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "QUIBRender/Geometry/SurfaceError.hpp"

namespace quib {

namespace {

constexpr float defaultRadius = 1.7f;

std::int32_t saturated(float v) {
    // NaN and values past 32 bits pin to the limits; inDomain tells them apart.
    if (!(v >= -2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
    // 2147483648 is 2^31, which a float holds exactly, unlike the largest 32-bit integer.
    // Comparing with >= therefore catches each value whose cast below would be undefined.
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(v);
}

// NaN fails the first comparison, so it never fits. The limits match those in saturated, so a
// value that fits here is cast there without pinning.
bool fits(float v) { return v >= -2147483648.0f && v < 2147483648.0f; }

float radiusOf(std::span<const float> radii, std::size_t i) { return i < radii.size() ? radii[i] : defaultRadius; }

// Radii beyond the last position go unchecked because no atom reads them. The probe radius has
// only to be finite, while atom radii must also not be negative.
void requireAtoms(std::span<const Vec3> positions, std::span<const float> radii, float probeRadius) {
    if (!std::isfinite(probeRadius)) throw SurfaceError::spacing("probe radius", probeRadius);
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (!isFinite(positions[i])) throw SurfaceError::nonFinitePosition("atoms", std::int64_t(i));
    for (std::size_t i = 0; i < radii.size() && i < positions.size(); ++i)
        if (!std::isfinite(radii[i]) || radii[i] < 0) throw SurfaceError::radius(std::int64_t(i));
}

// The inner loop of every computed brick: one atom against all 512 samples,
// written so the compiler can run it four or eight samples at a time. The
// minimum does not depend on the order atoms come in, so the result is the
// same as comparing each sample with each atom in turn.
__attribute__((optimize("tree-vectorize", "no-math-errno"))) void
nearerOf(float* __restrict best, const float* __restrict px, const float* __restrict py, const float* __restrict pz,
         float ax, float ay, float az, float e) {
    for (int s = 0; s < 512; ++s) {
        const float dx = px[s] - ax, dy = py[s] - ay, dz = pz[s] - az;
        const float v = std::sqrt(dx * dx + dy * dy + dz * dz) - e;
        best[s] = v < best[s] ? v : best[s];
    }
}

} // namespace

// A cheap test that may say yes for a brick without a crossing. A distance changes by at most the
// length moved, so the sample range is widened by the brick's diagonal. With 0.5 voxels that is
// about 6.93: samples from 8 to 10 rule out level 0, since 8 - 6.93 is still above it. Samples at
// emptyValue hold no distance and are skipped, and a brick with nothing else answers no.
bool SDFBrick::mayContainSurface(float isoLevel, float voxelSize) const {
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    bool any = false;
    for (float v : samples) {
        if (v == emptyValue) continue;
        any = true;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (!any) return false;
    // 1.7320508 is the square root of 3, which turns the brick's edge of 8 voxels into its
    // diagonal.
    const float margin = voxelSize * 8.0f * 1.7320508f;
    return lo - margin <= isoLevel && isoLevel <= hi + margin;
}

SparseSDF::SparseSDF(float voxelSize, Vec3 origin) : voxelSize_(voxelSize), origin_(origin) {
    // Later methods divide by the voxel size without checking it, so it has to be finite and
    // positive from here on.
    if (!(std::isfinite(voxelSize) && voxelSize > 0)) throw SurfaceError::spacing("voxel size", voxelSize);
    if (!isFinite(origin)) throw SurfaceError::nonFinitePosition("field origin", 0);
}

// Scans all bricks on each call, so the cost grows with their number. Callers in a loop should
// keep the result, as invalidate does.
std::optional<std::pair<BrickIndex, BrickIndex>> SparseSDF::bounds() const {
    if (bricks_.empty()) return std::nullopt;
    BrickIndex lo = bricks_.begin()->first, hi = lo;
    for (const auto& [k, brick] : bricks_) {
        lo = {std::min(lo.x, k.x), std::min(lo.y, k.y), std::min(lo.z, k.z)};
        hi = {std::max(hi.x, k.x), std::max(hi.y, k.y), std::max(hi.z, k.z)};
    }
    return std::pair{lo, hi};
}

std::int64_t SparseSDF::denseBytes() const {
    const auto box = bounds();
    if (!box) return 0;
    const auto [lo, hi] = *box;
    // Each extent is below 2^32, so the product of three only overflows past
    // 2^63 bytes; saturate there instead of wrapping.
    const double bytes = (double(hi.x) - lo.x + 1) * (double(hi.y) - lo.y + 1) * (double(hi.z) - lo.z + 1) * 2048.0;
    // The double product is only an estimate to choose the branch, and 9.2e18 sits a little under
    // 2^63 to absorb its rounding. Below it the integer product is exact: bricks at x = 0 and x =
    // 3 alone span 4 bricks, or 4 * 2048 = 8192 bytes.
    if (bytes >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    return (std::int64_t(hi.x) - lo.x + 1) * (std::int64_t(hi.y) - lo.y + 1) * (std::int64_t(hi.z) - lo.z + 1) * 2048;
}

Vec3 SparseSDF::worldOrigin(BrickIndex k) const {
    return {origin_.x + voxelSize_ * float(k.x) * 8.0f, origin_.y + voxelSize_ * float(k.y) * 8.0f,
            origin_.z + voxelSize_ * float(k.z) * 8.0f};
}

// Floor, not truncation, puts points below the origin in negative bricks: with an edge of 4 and
// origin 0, x = -0.1 gives -1. A saturated result does not contain the point.
BrickIndex SparseSDF::brickIndex(Vec3 p) const {
    const float edge = voxelSize_ * 8.0f;
    return {saturated(std::floor((p.x - origin_.x) / edge)), saturated(std::floor((p.y - origin_.y) / edge)),
            saturated(std::floor((p.z - origin_.z) / edge))};
}

// Must use the same arithmetic as brickIndex. If the two rounded differently, a point accepted
// here could still saturate there.
bool SparseSDF::inDomain(Vec3 p) const {
    const float edge = voxelSize_ * 8.0f;
    return fits(std::floor((p.x - origin_.x) / edge)) && fits(std::floor((p.y - origin_.y) / edge)) &&
           fits(std::floor((p.z - origin_.z) / edge));
}

const SDFBrick* SparseSDF::find(BrickIndex key) const {
    const auto it = bricks_.find(key);
    return it == bricks_.end() ? nullptr : &it->second;
}

// Covers each atom's inflated bounding cube with bricks. For voxel 0.5, origin 0, radius 1.7 and
// probe 1.4, an atom at the origin reaches 3.1 each way, so each axis spans bricks -1 to 0 and 8
// bricks result. If a later atom throws, the bricks made for earlier ones remain.
void SparseSDF::allocate(std::span<const Vec3> positions, std::span<const float> radii, float probeRadius) {
    requireAtoms(positions, radii, probeRadius);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const float e = probeRadius + radiusOf(radii, i);
        const Vec3 lowCorner = positions[i] - Vec3{e, e, e}, highCorner = positions[i] + Vec3{e, e, e};
        if (!inDomain(lowCorner) || !inDomain(highCorner))
            throw SurfaceError::nonFinitePosition("atoms", std::int64_t(i));
        const BrickIndex lo = brickIndex(lowCorner), hi = brickIndex(highCorner);
        // The counters are 64-bit because a 32-bit one would overflow when stepping past a high
        // corner at the largest brick coordinate.
        for (std::int64_t z = lo.z; z <= hi.z; ++z)
            for (std::int64_t y = lo.y; y <= hi.y; ++y)
                for (std::int64_t x = lo.x; x <= hi.x; ++x) {
                    const BrickIndex k{std::int32_t(x), std::int32_t(y), std::int32_t(z)};
                    // Atoms overlap, so the same key comes up repeatedly; try_emplace builds a
                    // brick only the first time and keeps the samples of one already there.
                    bricks_.try_emplace(k, k, 0);
                }
    }
}

// Changes only the named brick and never the map's structure, which lets calls for different keys
// run in parallel. A missing key returns before the atoms are checked. With no atoms, the samples
// all become emptyValue and the brick still counts as computed.
void SparseSDF::compute(BrickIndex key, std::span<const Vec3> positions, std::span<const float> radii,
                        float probeRadius) {
    const auto it = bricks_.find(key);
    if (it == bricks_.end()) return;
    requireAtoms(positions, radii, probeRadius);
    const Vec3 base = worldOrigin(key);
    alignas(32) float px[512], py[512], pz[512], best[512];
    for (std::int32_t z = 0; z < 8; ++z)
        for (std::int32_t y = 0; y < 8; ++y)
            for (std::int32_t x = 0; x < 8; ++x) {
                const auto s = std::size_t(SDFBrick::position(x, y, z));
                px[s] = base.x + voxelSize_ * float(x);
                py[s] = base.y + voxelSize_ * float(y);
                pz[s] = base.z + voxelSize_ * float(z);
                best[s] = SDFBrick::emptyValue;
            }
    for (std::size_t i = 0; i < positions.size(); ++i)
        nearerOf(best, px, py, pz, positions[i].x, positions[i].y, positions[i].z, probeRadius + radiusOf(radii, i));
    SDFBrick& brick = it->second;
    std::copy(best, best + 512, brick.samples.begin());
    brick.dirty = false;
}

std::int64_t SparseSDF::invalidate(std::span<const Vec3> around, float radius) {
    if (!std::isfinite(radius)) throw SurfaceError::spacing("invalidation radius", radius);
    for (std::size_t i = 0; i < around.size(); ++i)
        if (!isFinite(around[i])) throw SurfaceError::nonFinitePosition("points", std::int64_t(i));
    // A set, so a brick reached from several points is counted once. Bricks that were already
    // dirty are counted too.
    std::unordered_set<BrickIndex, BrickIndexHash> marked;
    const auto box = bounds();
    if (!box) return 0;
    for (const Vec3& p : around) {
        BrickIndex lo = brickIndex(p - Vec3{radius, radius, radius}), hi = brickIndex(p + Vec3{radius, radius, radius});
        // Only the bricks' own box can hold one, which also bounds the loop.
        lo = {std::max(lo.x, box->first.x), std::max(lo.y, box->first.y), std::max(lo.z, box->first.z)};
        // A cube beside the box ends with lo above hi and the loops do nothing: bricks 0 to 3 and
        // a cube over 5 to 6 give lo 5 and hi 3.
        hi = {std::min(hi.x, box->second.x), std::min(hi.y, box->second.y), std::min(hi.z, box->second.z)};
        for (std::int64_t z = lo.z; z <= hi.z; ++z)
            for (std::int64_t y = lo.y; y <= hi.y; ++y)
                for (std::int64_t x = lo.x; x <= hi.x; ++x) {
                    const BrickIndex k{std::int32_t(x), std::int32_t(y), std::int32_t(z)};
                    if (bricks_.contains(k)) marked.insert(k);
                }
    }
    for (const BrickIndex& k : marked) bricks_.at(k).dirty = true;
    return std::int64_t(marked.size());
}

std::vector<BrickIndex> SparseSDF::dirtyBricks() const {
    std::vector<BrickIndex> out;
    for (const auto& [k, brick] : bricks_)
        if (brick.dirty) out.push_back(k);
    // Hash map order is unspecified, so sorting is what makes the list repeatable.
    std::stable_sort(out.begin(), out.end());
    return out;
}

std::vector<BrickIndex> SparseSDF::sortedIndices() const {
    std::vector<BrickIndex> out;
    out.reserve(bricks_.size());
    for (const auto& [k, brick] : bricks_) out.push_back(k);
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<float> SparseSDF::sample(Vec3 p) const {
    if (bricks_.empty() || !inDomain(p)) return std::nullopt;
    const BrickIndex key = brickIndex(p);
    const SDFBrick* brick = find(key);
    if (!brick) return std::nullopt;
    const Vec3 l = (p - worldOrigin(key)) / voxelSize_;
    std::int32_t i0[3], i1[3];
    float f[3];
    for (std::size_t a = 0; a < 3; ++a) {
        const float fl = std::floor(l[a]);
        f[a] = l[a] - fl;
        // Rounding can put a point a hair outside its own brick's range.
        const auto base = std::int32_t(std::clamp(fl, -1.0f, 8.0f));
        i0[a] = std::clamp(base, 0, 7);
        // Clamping to 7 is what flattens the last layer: at local coordinate 7.25 both indices are
        // 7, so the fraction 0.25 blends a sample with itself.
        i1[a] = std::clamp(base + 1, 0, 7);
    }
    const auto v = [&](bool bx, bool by, bool bz) {
        return brick->at(bx ? i1[0] : i0[0], by ? i1[1] : i0[1], bz ? i1[2] : i0[2]);
    };
    const auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    const float c00 = lerp(v(0, 0, 0), v(1, 0, 0), f[0]), c10 = lerp(v(0, 1, 0), v(1, 1, 0), f[0]);
    const float c01 = lerp(v(0, 0, 1), v(1, 0, 1), f[0]), c11 = lerp(v(0, 1, 1), v(1, 1, 1), f[0]);
    return lerp(lerp(c00, c10, f[1]), lerp(c01, c11, f[1]), f[2]);
}

std::optional<float> SparseSDF::node(std::int64_t x, std::int64_t y, std::int64_t z) const {
    const std::int64_t bx = floorDiv8(x), by = floorDiv8(y), bz = floorDiv8(z);
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    // Checked before the narrowing casts, which would otherwise wrap a distant node onto some
    // unrelated brick. For nodes in range, -1 maps to brick -1, sample 7.
    if (bx < lo || bx > hi || by < lo || by > hi || bz < lo || bz > hi) return std::nullopt;
    const SDFBrick* brick = find({std::int32_t(bx), std::int32_t(by), std::int32_t(bz)});
    if (!brick) return std::nullopt;
    return brick->at(mod8(x), mod8(y), mod8(z));
}

std::optional<float> SparseSDF::sampleAcrossBricks(Vec3 p) const {
    if (bricks_.empty() || !isFinite(p)) return std::nullopt;
    const Vec3 l = (p - origin_) / voxelSize_;
    std::int64_t i0[3];
    float f[3];
    for (std::size_t a = 0; a < 3; ++a) {
        const float fl = std::floor(l[a]);
        // Keeps the brick coordinate near 2e9 at most, within 32 bits, and makes the cast to 64
        // bits defined. The negated form also rejects NaN and infinity from an overflowing
        // division.
        if (!(std::fabs(fl) < 1.6e10f)) return std::nullopt;
        i0[a] = std::int64_t(fl);
        f[a] = l[a] - fl;
    }
    float c[8];
    // The bits of k choose the corner, bit 0 for x, bit 1 for y and bit 2 for z, so k = 5 is the
    // node one up in x and z. A missing corner ends the read even when its weight would be zero.
    for (int k = 0; k < 8; ++k) {
        const auto v = node(i0[0] + (k & 1), i0[1] + ((k >> 1) & 1), i0[2] + ((k >> 2) & 1));
        if (!v) return std::nullopt;
        c[k] = *v;
    }
    const auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    const float c00 = lerp(c[0], c[1], f[0]), c10 = lerp(c[2], c[3], f[0]);
    const float c01 = lerp(c[4], c[5], f[0]), c11 = lerp(c[6], c[7], f[0]);
    return lerp(lerp(c00, c10, f[1]), lerp(c01, c11, f[1]), f[2]);
}

} // namespace quib
