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

struct ReprojectImages {
    const TracedImage& sample;
    const TracedImage& direct;
    const TracedImage& guide;
    const TracedImage& history;
    const TracedImage& previousGuide;
    const TracedImage& directHistory;
    const TracedPlane& shadowHistory;
    TracedImage& next;
    TracedImage& directNext;
    TracedImage& output;
    TracedPlane& shadowNext;
};

Mat4 reuseViewProjection(const Camera& camera, int width, int height) {
    const float aspect = float(width) / float(std::max(height, 1));
    return camera.projectionMatrix(aspect, {0, 0}) * camera.viewMatrix();
}

Vec3 reuseUnproject(const Mat4& inverse, float nx, float ny, float depth) {
    const Vec4 p = inverse * Vec4{nx, ny, depth, 1};
    return Vec3{p.x, p.y, p.z} / p.w;
}

// A guide entry with a surface under it (a negative or undefined distance has none).
bool hasSurface(Vec4 guide) { return guide.w >= 0; }

bool sameSurface(Vec4 a, Vec4 b) {
    return hasSurface(a) && hasSurface(b) && std::fabs(a.w - b.w) <= 0.5f && norm(a.xyz() - b.xyz()) <= 0.1f;
}

// What one pixel writes into the three histories and the picture.
struct PixelResult {
    Vec4 next, directNext, output;
    float shadowNext;
};

PixelResult reprojectPixel(const ReprojectImages& im, const ReprojectUniforms& u, int x, int y) {
    const int width = im.sample.width, height = im.sample.height;
    const Vec4 s = im.sample.at(x, y), d = im.direct.at(x, y), g = im.guide.at(x, y);
    // A sample that is not finite adds nothing anywhere.
    const bool contributes = reuse::isFinite(s) && reuse::isFinite(d);
    const Vec3 current = s.xyz();
    const float share = std::clamp(std::fabs(d.w) - 1.0f, 0.0f, 1.0f);
    Vec3 direct = d.xyz() * share;
    const bool traced = d.w > 0;
    Vec3 indirect = positive(current - direct);
    float fresh = 1;

    if (!traced) {
        if (u.marks) fresh = 0, indirect = {0, 0, 0};
        // The bounce light of the 2 × 2 block's pixel that traced one stands in.
        const int bx = x & ~1, by = y & ~1;
        for (int j = by; j <= by + 1; ++j)
            for (int i = bx; i <= bx + 1; ++i) {
                if (i >= width || j >= height) continue;
                const Vec4 nd = im.direct.at(i, j), ns = im.sample.at(i, j);
                if (!(nd.w > 0) || !reuse::isFinite(nd) || !reuse::isFinite(ns)) continue;
                if (u.marks && !sameSurface(g, im.guide.at(i, j))) continue;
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
        const Vec4 h = im.history.at(x, y), dh = im.directHistory.at(x, y);
        const float sh = im.shadowHistory.at(x, y);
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
        const Vec3 dir = normalize(far - origin);
        const Vec3 o = origin - u.eye;
        const float b = dot(o, dir);
        const float t = -b + std::sqrt(std::max(b * b - dot(o, o) + g.w * g.w, 0.0f));
        p = origin + dir * t;
    } else {
        p = u.eye + normalize(far - u.eye) * g.w;
    }
    const Vec4 clip = u.previousViewProjection * Vec4{p.x, p.y, p.z, 1};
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
            const Vec4 pg = im.previousGuide.at(tx, ty);
            if (!hasSurface(pg) || !(std::fabs(pg.w - expected) <= slack) || !(norm(pg.xyz() - g.xyz()) <= 0.1f))
                continue;
            const float w = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
            // A count of 0 holds no light (a skipped bounce or a refused sample).
            const Vec4 h = im.history.at(tx, ty);
            if (h.w > 0.5f) {
                indirectSum = indirectSum + h.xyz() * w;
                indirectCount += std::max(h.w, 1.0f) * w;
                indirectWeight += w;
            }
            const Vec4 dh = im.directHistory.at(tx, ty);
            if (dh.w > 0.5f) {
                directSum = directSum + dh.xyz() * w;
                directCount += std::max(dh.w, 1.0f) * w;
                shadowSum += im.shadowHistory.at(tx, ty) * w;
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

bool sized(const TracedImage& image, int width, int height) {
    return image.width == width && image.height == height && image.rgba.size() == std::size_t(width) * height * 4;
}

} // namespace

bool TemporalReuse::ensure(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    if (sized(history_, width, height) && sized(next_, width, height) && sized(directHistory_, width, height) &&
        sized(directNext_, width, height) && sized(output_, width, height) && sized(previousGuide_, width, height) &&
        sized(guideNext_, width, height) && shadowHistory_.values.size() == std::size_t(width) * height &&
        shadowNext_.values.size() == std::size_t(width) * height)
        return true;
    previousCamera_.reset();
    undo_.reset();
    try {
        for (TracedImage* image :
             {&history_, &next_, &directHistory_, &directNext_, &output_, &previousGuide_, &guideNext_})
            *image = TracedImage(width, height);
        shadowHistory_ = TracedPlane(width, height);
        shadowNext_ = TracedPlane(width, height);
    } catch (const std::bad_alloc&) {
        for (TracedImage* image :
             {&history_, &next_, &directHistory_, &directNext_, &output_, &previousGuide_, &guideNext_})
            *image = TracedImage();
        shadowHistory_ = TracedPlane();
        shadowNext_ = TracedPlane();
        return false;
    }
    return true;
}

std::optional<TemporalReuse::Blended> TemporalReuse::blend(const TracedImage& sample, const TracedImage& direct,
                                                           const TracedImage& guide, const Camera& camera,
                                                           const RayTracedTierC& tracer, bool split, bool unified,
                                                           bool first, bool alongRay,
                                                           const std::function<bool()>& cancelled) {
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

    const ReprojectImages im{sample,         direct, guide,       history_, previousGuide_, directHistory_,
                             shadowHistory_, next_,  directNext_, output_,  shadowNext_};
    const bool finished = reuse::forEachPixelTile(width, height, cancelled, [&](int x, int y) {
        const PixelResult r = reprojectPixel(im, u, x, y);
        reuse::store(next_.rgba, width, x, y, r.next);
        reuse::store(directNext_.rgba, width, x, y, r.directNext);
        reuse::store(output_.rgba, width, x, y, r.output);
        shadowNext_.values[std::size_t(y) * std::size_t(width) + std::size_t(x)] = r.shadowNext;
    });
    if (!finished) return std::nullopt;

    // While still the guide has not changed, so the previous one stands.
    const bool newGuide = !u.limits.still;
    if (newGuide) std::copy(guide.rgba.begin(), guide.rgba.end(), guideNext_.rgba.begin());
    undo_ = Committed{previousCamera_, previousSource_, previousBuild_, newGuide};
    swapHistories(newGuide);
    previousCamera_ = camera;
    previousSource_ = &tracer;
    previousBuild_ = tracer.buildCount();
    return Blended{&output_, &history_, &directHistory_, &shadowHistory_};
}

void TemporalReuse::swapHistories(bool guide) {
    std::swap(history_, next_);
    std::swap(directHistory_, directNext_);
    std::swap(shadowHistory_, shadowNext_);
    if (guide) std::swap(previousGuide_, guideNext_);
}

void TemporalReuse::revert() {
    if (!undo_) return;
    swapHistories(undo_->guideSwapped);
    previousCamera_ = undo_->camera;
    previousSource_ = undo_->source;
    previousBuild_ = undo_->build;
    undo_.reset();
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
