#pragma once

// The edge coverage, denoiser, temporal reuse and moving-frame composition the live traced frame calls.

#include <cstdint>
#include <optional>
#include <vector>

#include "QUIBRender/Geometry/SIMDMaths.hpp"
#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"

namespace quib::liveparts {

// The edge coverage of a centred sample: one code per pixel (eight 4-bit
// fields, 0 for a pixel that is not an edge) and the pixels listed.
struct Coverage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> codes;
    std::vector<std::uint32_t> list;
};

// The coverage of the silhouettes and colour boundaries the guides show, or
// none when it cannot be traced.
std::optional<Coverage> coverage(const RayTracedTierC& tier, const TracedImage& normal, const TracedImage& albedo,
                                 const Camera& camera);

// The edge-stopping à-trous filter over the normal and albedo guides.
class Denoiser {
public:
    // The camera's forward direction and the size of a pixel: (world size,
    // 0) for an orthographic camera, (0, size at unit distance) otherwise.
    struct View {
        Vec3 forward{0, 0, -1};
        Vec2 pixel{0, 0};
        View(const Camera& camera, int height);
    };

    // One pass from `source` into `destination` (both of the guides' size);
    // params: step, depth stop, colour stop, one-sample colour stop.
    void atrous(const TracedImage& source, TracedImage& destination, const TracedImage& normal,
                const TracedImage& albedo, Vec4 params) const;

    // The live filter's result: the smoothed indirect light and the shown
    // direct light (none when a pass could not run).
    struct Live {
        const TracedImage* indirect = nullptr;
        const TracedImage* shownDirect = nullptr;
    };
    // `passes` passes over the indirect light and the shadow share; the
    // inputs are never overwritten.
    Live live(const TracedImage& indirect, TracedImage& scratch, TracedImage& second, const TracedImage& normal,
              const TracedImage& albedo, const TracedImage& shadow, TracedImage& shadowScratch,
              TracedImage& shadowSecond, const TracedImage& direct, const TracedImage& unshadowed,
              TracedImage& shownDirect, const View& view, int passes) const;
};

// The histories of indirect light, direct light and shadow share carried
// across frames.
class TemporalReuse {
public:
    explicit TemporalReuse(bool precise) : precise_(precise) {}

    // This frame's picture and its new histories, owned by the reuse.
    struct Blended {
        const TracedImage* picture = nullptr;
        const TracedImage* indirect = nullptr;
        const TracedImage* direct = nullptr;
        const TracedImage* shadow = nullptr;
    };
    std::optional<Blended> blend(const TracedImage& sample, const TracedImage& direct, const TracedImage& guide,
                                 const Camera& camera, const RayTracedTierC& tier, bool split, bool unified, bool first,
                                 bool alongRay);
    // Forgets the previous camera, so the next blend starts again.
    void discardHistory();

    bool precise() const noexcept { return precise_; }

private:
    bool precise_;
};

// Direct and indirect light put back together, with the edge filter and the
// hand-over to a settled picture.
class MovingFrame {
public:
    // The composed picture, owned by this object; none when it cannot be made.
    const TracedImage* compose(const TracedImage& direct, const TracedImage& indirect, const TracedImage* settled,
                               float blend, bool edges, float edgeWeight, const Coverage* coverage, Vec3 ground);

private:
    TracedImage output_;
};

} // namespace quib::liveparts
