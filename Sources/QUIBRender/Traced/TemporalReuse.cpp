#include "QUIBRender/Traced/TemporalReuse.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "QUIBRender/Traced/ReuseMaths.hpp"

namespace quib {

namespace {

using reuse::lerp;
using reuse::positive;
using reuse::withAlpha;

struct ReprojectUniforms {
    Mat4 inverseViewProjection;
    Mat4 previousViewProjection;
    Vec3 eye, previousEye;
    bool alongRay = false;
    // Pixels that skipped their bounce are marked with a count of 0.
    bool marks = false;
    bool valid = false;
    TemporalReuse::Limits limits;
};

// Raw rows of the images one blend reads and writes: four values a pixel
// (the shadow planes one), rows top first, all of one size. The histories
// are `Kept`: float, or half when not precise.
template <typename Kept>
struct ReprojectImages {
    const float* sample;
    const float* direct;
    const float* guide;
    const Kept* history;
    const std::uint16_t* previousDistance;
    const std::uint8_t* previousAlbedo;
    const Kept* directHistory;
    const Kept* shadowHistory;
    Kept* next;
    Kept* directNext;
    float* output;
    Kept* shadowNext;
    // The guide kept for the next blend; null while the view is still.
    std::uint16_t* distanceNext;
    std::uint8_t* albedoNext;
    int width, height;
};

[[gnu::always_inline]] inline float keptValue(float v) { return v; }
[[gnu::always_inline]] inline float keptValue(std::uint16_t v) { return floatOfHalf(v); }

[[gnu::always_inline]] inline Vec4 reuseTexel(const std::uint16_t* image, int width, int x, int y) {
    const std::uint16_t* p = image + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    return {floatOfHalf(p[0]), floatOfHalf(p[1]), floatOfHalf(p[2]), floatOfHalf(p[3])};
}

[[gnu::always_inline]] inline void reuseStore(std::uint16_t* image, std::size_t k, Vec4 v) {
    const std::uint16_t values[4] = {halfOf(v.x), halfOf(v.y), halfOf(v.z), halfOf(v.w)};
    reuse::storeKept(image + k * 4, values);
}

[[gnu::always_inline]] inline void reuseStorePlane(float* plane, std::size_t k, float v) {
    const float values[1] = {v};
    reuse::storeKept(plane + k, values);
}

[[gnu::always_inline]] inline void reuseStorePlane(std::uint16_t* plane, std::size_t k, float v) {
    const std::uint16_t values[1] = {halfOf(v)};
    reuse::storeKept(plane + k, values);
}

[[gnu::always_inline]] inline Vec4 reuseTexel(const float* image, int width, int x, int y) {
    const float* p = image + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

[[gnu::always_inline]] inline void reuseStore(float* image, std::size_t k, Vec4 v) {
    reuse::storeKept(image + k * 4, v);
}

// m × v, written out so that it is always inlined into the per-pixel work.
[[gnu::always_inline]] inline Vec4 reuseTransform(const Mat4& m, Vec4 v) {
    const Vec4 &c0 = m.columns[0], &c1 = m.columns[1], &c2 = m.columns[2], &c3 = m.columns[3];
    return {v.x * c0.x + v.y * c1.x + v.z * c2.x + v.w * c3.x, v.x * c0.y + v.y * c1.y + v.z * c2.y + v.w * c3.y,
            v.x * c0.z + v.y * c1.z + v.z * c2.z + v.w * c3.z, v.x * c0.w + v.y * c1.w + v.z * c2.w + v.w * c3.w};
}

Mat4 reuseViewProjection(const Camera& camera, int width, int height) {
    const float aspect = float(width) / float(std::max(height, 1));
    return camera.projectionMatrix(aspect, {0, 0}) * camera.viewMatrix();
}

[[gnu::always_inline]] inline Vec3 reuseUnproject(const Mat4& inverse, float nx, float ny, float depth) {
    const Vec4 p = reuseTransform(inverse, Vec4{nx, ny, depth, 1});
    return Vec3{p.x, p.y, p.z} / p.w;
}

// v of length 1, as `normalize` gives it, inlined.
[[gnu::always_inline]] inline Vec3 reuseDirection(Vec3 v) { return v / norm(v); }

// A guide entry with a surface under it (a negative or undefined distance has none).
bool hasSurface(Vec4 guide) { return guide.w >= 0; }

// An albedo channel in a byte, rounded; one that is not a number reads 0.
std::uint8_t albedoByte(float v) { return std::uint8_t((v > 0 ? (v < 1 ? v : 1.0f) : 0.0f) * 255.0f + 0.5f); }

[[gnu::always_inline]] inline Vec3 albedoOfBytes(const std::uint8_t* p) {
    constexpr float scale = 1.0f / 255.0f;
    return {float(p[0]) * scale, float(p[1]) * scale, float(p[2]) * scale};
}

bool sameSurface(Vec4 a, Vec4 b) {
    return hasSurface(a) && hasSurface(b) && std::fabs(a.w - b.w) <= 0.5f && norm(a.xyz() - b.xyz()) <= 0.1f;
}

// What one pixel writes into the three histories and the picture.
struct PixelResult {
    Vec4 next, directNext, output;
    float shadowNext;
};

template <typename Kept>
PixelResult reprojectPixel(const ReprojectImages<Kept>& im, const ReprojectUniforms& u, int x, int y) {
    const int width = im.width, height = im.height;
    const Vec4 s = reuseTexel(im.sample, width, x, y), d = reuseTexel(im.direct, width, x, y),
               g = reuseTexel(im.guide, width, x, y);
    // A sample that is not finite adds nothing anywhere.
    const bool contributes = reuse::isFinite(s) && reuse::isFinite(d);
    const Vec3 current = s.xyz();
    const float share = std::clamp(std::fabs(d.w) - 1.0f, 0.0f, 1.0f);
    Vec3 direct = d.xyz() * share;
    const bool traced = d.w > 0;
    Vec3 indirect = positive(current - direct);
    float fresh = 1;

    if (!traced && u.marks) fresh = 0, indirect = {0, 0, 0};
    // With marks only a block pixel on this surface stands in, so open
    // ground (most of a picture) has no block to look at.
    if (!traced && (!u.marks || hasSurface(g))) {
        // The bounce light of the 2 × 2 block's pixel that traced one stands in.
        const int bx = x & ~1, by = y & ~1;
        for (int j = by; j <= by + 1; ++j)
            for (int i = bx; i <= bx + 1; ++i) {
                if (i >= width || j >= height) continue;
                const Vec4 nd = reuseTexel(im.direct, width, i, j), ns = reuseTexel(im.sample, width, i, j);
                if (!(nd.w > 0) || !reuse::isFinite(nd) || !reuse::isFinite(ns)) continue;
                if (u.marks && !sameSurface(g, reuseTexel(im.guide, width, i, j))) continue;
                indirect = positive(ns.xyz() - nd.xyz() * std::clamp(nd.w - 1.0f, 0.0f, 1.0f));
                if (u.marks) fresh = 1;
            }
    }
    direct = current - positive(current - direct);

    const auto restart = [&]() -> PixelResult {
        if (!contributes) return {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
        return {withAlpha(indirect, fresh), withAlpha(direct, 1), withAlpha(current, 1), share};
    };

    if (u.limits.still && u.valid) {
        const Vec4 h = reuseTexel(im.history, width, x, y), dh = reuseTexel(im.directHistory, width, x, y);
        const float sh = keptValue(im.shadowHistory[std::size_t(y) * std::size_t(width) + std::size_t(x)]);
        if (!contributes) return {h, dh, withAlpha(dh.xyz() + h.xyz(), dh.w), sh};
        const float n = std::min(h.w + 1.0f, float(u.limits.indirect));
        // A direct count of 0 holds nothing, so this sample is its first.
        const float nd = dh.w < 0.5f ? 1.0f : std::min(std::max(dh.w, 1.0f) + 1.0f, float(u.limits.direct));
        const Vec4 next = withAlpha(lerp(h.xyz(), indirect, 1.0f / n), n);
        const Vec4 directNext = withAlpha(lerp(dh.xyz(), direct, 1.0f / nd), nd);
        return {next, directNext, withAlpha(directNext.xyz() + next.xyz(), nd), lerp(sh, share, 1.0f / nd)};
    }
    if (!hasSurface(g) || !u.valid) return restart();

    // The pixel's first hit, on the ray through its centre.
    const float nx = (float(x) + 0.5f) / float(width) * 2.0f - 1.0f;
    const float ny = -((float(y) + 0.5f) / float(height) * 2.0f - 1.0f);
    const Vec3 far = reuseUnproject(u.inverseViewProjection, nx, ny, 1);
    Vec3 p;
    if (u.alongRay) {
        const Vec3 origin = reuseUnproject(u.inverseViewProjection, nx, ny, 0);
        const Vec3 dir = reuseDirection(far - origin);
        const Vec3 o = origin - u.eye;
        const float b = dot(o, dir);
        const float t = -b + std::sqrt(std::max(b * b - dot(o, o) + g.w * g.w, 0.0f));
        p = origin + dir * t;
    } else {
        p = u.eye + reuseDirection(far - u.eye) * g.w;
    }
    const Vec4 clip = reuseTransform(u.previousViewProjection, Vec4{p.x, p.y, p.z, 1});
    if (!(clip.w > 0)) return restart();
    const float ux = clip.x / clip.w * 0.5f + 0.5f, uy = 0.5f - clip.y / clip.w * 0.5f;
    if (!(ux >= 0 && ux <= 1 && uy >= 0 && uy <= 1)) return restart();

    // Four bilinear taps of the previous picture, each kept only on this surface.
    const float expected = norm(p - u.previousEye);
    const float slack = std::max(0.5f, expected * 0.006f);
    const float px = ux * float(width) - 0.5f, py = uy * float(height) - 0.5f;
    const float fx0 = std::floor(px), fy0 = std::floor(py);
    const int x0 = int(fx0), y0 = int(fy0);
    const float fx = px - fx0, fy = py - fy0;
    Vec3 indirectSum{0, 0, 0}, directSum{0, 0, 0};
    float indirectCount = 0, indirectWeight = 0, directCount = 0, weight = 0, shadowSum = 0;
    for (int j = 0; j <= 1; ++j)
        for (int i = 0; i <= 1; ++i) {
            const int tx = x0 + i, ty = y0 + j;
            if (tx < 0 || ty < 0 || tx >= width || ty >= height) continue;
            // The distance first: most refused taps need no albedo.
            const std::size_t tap = std::size_t(ty) * std::size_t(width) + std::size_t(tx);
            const float distance = floatOfHalf(im.previousDistance[tap]);
            if (!(distance >= 0) || !(std::fabs(distance - expected) <= slack)) continue;
            if (!(norm(albedoOfBytes(im.previousAlbedo + tap * 3) - g.xyz()) <= 0.1f)) continue;
            const float w = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
            // A count of 0 holds no light (a skipped bounce or a refused sample).
            const Vec4 h = reuseTexel(im.history, width, tx, ty);
            if (h.w > 0.5f) {
                indirectSum = indirectSum + h.xyz() * w;
                indirectCount += std::max(h.w, 1.0f) * w;
                indirectWeight += w;
            }
            const Vec4 dh = reuseTexel(im.directHistory, width, tx, ty);
            if (dh.w > 0.5f) {
                directSum = directSum + dh.xyz() * w;
                directCount += std::max(dh.w, 1.0f) * w;
                shadowSum += keptValue(im.shadowHistory[std::size_t(ty) * std::size_t(width) + std::size_t(tx)]) * w;
                weight += w;
            }
        }
    if (weight < 0.05f) return restart();

    Vec4 next;
    if (indirectWeight >= 0.05f) {
        const float held = indirectCount / indirectWeight;
        const Vec3 mean = indirectSum / indirectWeight;
        if (traced && contributes) {
            const float n = std::min(held + 1.0f, float(u.limits.indirect));
            next = withAlpha(lerp(mean, indirect, 1.0f / n), n);
        } else {
            next = withAlpha(mean, std::max(held, 1.0f));
        }
    } else {
        next = contributes ? withAlpha(indirect, fresh) : Vec4{0, 0, 0, 0};
    }
    const Vec3 directMean = directSum / weight;
    const float shadowMean = shadowSum / weight;
    const float heldDirect = directCount / weight;
    if (!contributes)
        return {next, withAlpha(directMean, heldDirect), withAlpha(directMean + next.xyz(), heldDirect), shadowMean};
    const float nd = std::min(heldDirect + 1.0f, float(u.limits.direct));
    const Vec4 directNext = withAlpha(lerp(directMean, direct, 1.0f / nd), nd);
    return {next, directNext, withAlpha(directNext.xyz() + next.xyz(), nd), lerp(shadowMean, share, 1.0f / nd)};
}

// Every pixel of one blend, row strips at a time; false when cancelled.
template <typename Kept>
bool reprojectRows(const ReprojectImages<Kept>& im, const ReprojectUniforms& u,
                   const std::function<bool()>& cancelled) {
    const int width = im.width;
    return reuse::forEachRow(im.height, cancelled, [&](int y) {
        for (int x = 0; x < width; ++x) {
            const PixelResult r = reprojectPixel(im, u, x, y);
            const std::size_t k = std::size_t(y) * std::size_t(width) + std::size_t(x);
            reuseStore(im.next, k, r.next);
            reuseStore(im.directNext, k, r.directNext);
            if (im.output) reuseStore(im.output, k, r.output);
            reuseStorePlane(im.shadowNext, k, r.shadowNext);
            if (im.distanceNext) {
                const float* g = im.guide + k * 4;
                const std::uint16_t distance[1] = {halfOf(g[3])};
                const std::uint8_t albedo[3] = {albedoByte(g[0]), albedoByte(g[1]), albedoByte(g[2])};
                reuse::storeKept(im.distanceNext + k, distance);
                reuse::storeKept(im.albedoNext + k * 3, albedo);
            }
        }
    });
}

bool sized(const TracedImage& image, int width, int height) {
    return image.width == width && image.height == height && image.rgba.size() == std::size_t(width) * height * 4;
}

bool sized(const TracedHalfImage& image, int width, int height) {
    return image.width == width && image.height == height && image.values.size() == std::size_t(width) * height * 4;
}

bool sizedPlane(const TracedPlane& plane, int width, int height) {
    return plane.width == width && plane.height == height && plane.values.size() == std::size_t(width) * height;
}

bool sizedPlane(const TracedHalfPlane& plane, int width, int height) {
    return plane.width == width && plane.height == height && plane.values.size() == std::size_t(width) * height;
}

// The set of three neither of the two given.
int otherSet(int a, int b) {
    for (int k = 0; k < 3; ++k)
        if (k != a && k != b) return k;
    return 0;
}

} // namespace

bool TemporalReuse::sizedSet(int set, int width, int height) const {
    const Histories& h = sets_[set];
    if (!precise_)
        return sized(h.indirectHalf, width, height) && sized(h.directHalf, width, height) &&
               sizedPlane(h.shadowHalf, width, height);
    return sized(h.indirect, width, height) && sized(h.direct, width, height) && sizedPlane(h.shadow, width, height);
}

bool TemporalReuse::makeSet(int set, int width, int height) {
    if (sizedSet(set, width, height)) return true;
    Histories& h = sets_[set];
    try {
        if (precise_) {
            h.indirect = TracedImage(width, height);
            h.direct = TracedImage(width, height);
            h.shadow = TracedPlane(width, height);
        } else {
            h.indirectHalf = TracedHalfImage(width, height);
            h.directHalf = TracedHalfImage(width, height);
            h.shadowHalf = TracedHalfPlane(width, height);
        }
        return true;
    } catch (const std::bad_alloc&) {
        h = Histories();
        return false;
    }
}

bool TemporalReuse::makeGuide(int set, int width, int height) {
    if (guides_[set].sized(width, height)) return true;
    try {
        guides_[set] = PreviousGuide(width, height);
        return true;
    } catch (const std::bad_alloc&) {
        guides_[set] = PreviousGuide();
        return false;
    }
}

bool TemporalReuse::ensure(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    if (sizedSet(current_, width, height) && guides_[guideCurrent_].sized(width, height)) return true;
    previousCamera_.reset();
    undo_.reset();
    if (held_) heldLost_ = true;
    current_ = guideCurrent_ = 0;
    output_ = TracedImage();
    for (int k = 0; k < 3; ++k) sets_[k] = Histories(), guides_[k] = PreviousGuide();
    if (makeSet(0, width, height) && makeSet(1, width, height) && makeGuide(0, width, height) &&
        makeGuide(1, width, height))
        return true;
    for (int k = 0; k < 3; ++k) sets_[k] = Histories(), guides_[k] = PreviousGuide();
    return false;
}

std::optional<TemporalReuse::Blended> TemporalReuse::blend(const TracedImage& sample, const TracedImage& direct,
                                                           const TracedImage& guide, const Camera& camera,
                                                           const RayTracedTierC& tracer, bool split, bool unified,
                                                           bool first, bool alongRay,
                                                           const std::function<bool()>& cancelled, bool withPicture) {
    const int width = sample.width, height = sample.height;
    // An image of another size is never read as if it were this one.
    if (!sized(sample, width, height) || !sized(direct, width, height) || !sized(guide, width, height))
        return std::nullopt;
    if (!ensure(width, height)) return std::nullopt;

    const bool valid = previousCamera_ && previousSource_ == &tracer && previousBuild_ == tracer.buildCount();
    const Camera& previous = valid ? *previousCamera_ : camera;
    ReprojectUniforms u;
    u.limits = historyLimits(valid, split, unified, first, previous, camera);
    u.valid = valid;
    u.inverseViewProjection = inverted(reuseViewProjection(camera, width, height));
    u.previousViewProjection = reuseViewProjection(previous, width, height);
    u.eye = camera.eye();
    u.previousEye = previous.eye();
    u.alongRay = alongRay;
    u.marks = split && unified;

    // The sets written are neither the ones read nor the ones held. A still
    // blend reads each pixel's own histories only, so while holding, over
    // histories that are not the held ones, it writes them in place: a frame
    // of several settling samples needs no third set.
    const bool inPlace = u.limits.still && u.valid && held_ && !heldLost_ && current_ != held_->histories;
    const int target = inPlace ? current_ : otherSet(current_, held_ ? held_->histories : current_);
    // While still the guide has not changed, so the previous one stands.
    const bool newGuide = !u.limits.still;
    const int guideTarget = otherSet(guideCurrent_, held_ ? held_->guide : guideCurrent_);
    if (!makeSet(target, width, height) || (newGuide && !makeGuide(guideTarget, width, height))) return std::nullopt;
    if (withPicture && !sized(output_, width, height)) {
        try {
            output_ = TracedImage(width, height);
        } catch (const std::bad_alloc&) {
            output_ = TracedImage();
            return std::nullopt;
        }
    }

    const Histories& from = sets_[current_];
    Histories& to = sets_[target];
    float* output = withPicture ? output_.rgba.data() : nullptr;
    std::uint16_t* distanceNext = newGuide ? guides_[guideTarget].distance.data() : nullptr;
    std::uint8_t* albedoNext = newGuide ? guides_[guideTarget].albedo.data() : nullptr;
    const PreviousGuide& previousGuide = guides_[guideCurrent_];
    const bool finished =
        precise_ ? reprojectRows(ReprojectImages<float>{sample.rgba.data(), direct.rgba.data(), guide.rgba.data(),
                                                        from.indirect.rgba.data(), previousGuide.distance.data(),
                                                        previousGuide.albedo.data(), from.direct.rgba.data(),
                                                        from.shadow.values.data(), to.indirect.rgba.data(),
                                                        to.direct.rgba.data(), output, to.shadow.values.data(),
                                                        distanceNext, albedoNext, width, height},
                                 u, cancelled)
                 : reprojectRows(
                       ReprojectImages<std::uint16_t>{
                           sample.rgba.data(), direct.rgba.data(), guide.rgba.data(), from.indirectHalf.values.data(),
                           previousGuide.distance.data(), previousGuide.albedo.data(), from.directHalf.values.data(),
                           from.shadowHalf.values.data(), to.indirectHalf.values.data(), to.directHalf.values.data(),
                           output, to.shadowHalf.values.data(), distanceNext, albedoNext, width, height},
                       u, cancelled);
    if (!finished) {
        // Histories written in place part-way are no longer those of before.
        if (inPlace) restoreHeld();
        return std::nullopt;
    }

    // Histories written in place cannot be had back but by going to the held ones.
    undo_ = inPlace ? *held_ : committed();
    current_ = target;
    if (newGuide) guideCurrent_ = guideTarget;
    previousCamera_ = camera;
    previousSource_ = &tracer;
    previousBuild_ = tracer.buildCount();
    const Histories& now = sets_[current_];
    if (!precise_)
        return Blended{withPicture ? &output_ : nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       &now.indirectHalf,
                       &now.directHalf,
                       &now.shadowHalf};
    return Blended{withPicture ? &output_ : nullptr, &now.indirect, &now.direct, &now.shadow};
}

TemporalReuse::Committed TemporalReuse::committed() const {
    return Committed{previousCamera_, previousSource_, previousBuild_, current_, guideCurrent_};
}

void TemporalReuse::restore(const Committed& to) {
    previousCamera_ = to.camera;
    previousSource_ = to.source;
    previousBuild_ = to.build;
    current_ = to.histories;
    guideCurrent_ = to.guide;
}

void TemporalReuse::revert() {
    if (!undo_) return;
    restore(*undo_);
    undo_.reset();
}

void TemporalReuse::hold() {
    held_ = committed();
    heldLost_ = false;
}

void TemporalReuse::restoreHeld() {
    if (!held_) return;
    if (heldLost_) {
        previousCamera_.reset();
    } else {
        restore(*held_);
    }
    undo_.reset();
}

void TemporalReuse::release() {
    held_.reset();
    heldLost_ = false;
}

std::int64_t TemporalReuse::imageBytes() const {
    std::size_t floats = output_.rgba.size(), halves = 0, bytes = 0;
    for (int k = 0; k < 3; ++k) {
        floats += sets_[k].indirect.rgba.size() + sets_[k].direct.rgba.size() + sets_[k].shadow.values.size();
        halves += sets_[k].indirectHalf.values.size() + sets_[k].directHalf.values.size() +
                  sets_[k].shadowHalf.values.size() + guides_[k].distance.size();
        bytes += guides_[k].albedo.size();
    }
    return std::int64_t(floats * sizeof(float) + halves * sizeof(std::uint16_t) + bytes);
}
void TemporalReuse::discardHistory() {
    previousCamera_.reset();
    undo_.reset();
}

TemporalReuse::Limits TemporalReuse::historyLimits(bool valid, bool split, bool unified, bool first,
                                                   const Camera& previous, const Camera& current) {
    if (!valid) return {split ? 16 : 6, 1, false};
    if (!split) return {6, directHistoryLimit(Camera::deviation(previous.orientation, current.orientation)), false};
    if (previous == current) {
        if (unified && !first) return {4096, 4096, true};
        return {16, unified ? 1 : 16, false};
    }
    return {16, 1, false};
}

int TemporalReuse::directHistoryLimit(float turnDegrees) {
    if (!std::isfinite(turnDegrees)) return 1;
    return int(std::clamp(std::round(1.5f / std::max(turnDegrees, 0.01f)), 1.0f, 6.0f));
}

} // namespace quib
