// Stand-ins until the coverage kernels, the denoiser, the temporal reuse and
// the moving-frame composition are built: each gives the simplest result its
// caller can go on from (no coverage, filters that pass the picture through,
// no history, a plain sum of the two lights).
#include "QUIBRender/Traced/LiveTracedParts.hpp"

#include <algorithm>

namespace quib::liveparts {

std::optional<Coverage> coverage(const RayTracedTierC&, const TracedImage&, const TracedImage&, const Camera&) {
    return std::nullopt;
}

Denoiser::View::View(const Camera& camera, int) : forward(camera.forward()) {}

void Denoiser::atrous(const TracedImage& source, TracedImage& destination, const TracedImage&, const TracedImage&,
                      Vec4) const {
    destination = source;
}

Denoiser::Live Denoiser::live(const TracedImage& indirect, TracedImage&, TracedImage&, const TracedImage&,
                              const TracedImage&, const TracedImage&, TracedImage&, TracedImage&, const TracedImage&,
                              const TracedImage&, TracedImage&, const View&, int) const {
    return {&indirect, nullptr};
}

std::optional<TemporalReuse::Blended> TemporalReuse::blend(const TracedImage&, const TracedImage&, const TracedImage&,
                                                           const Camera&, const RayTracedTierC&, bool, bool, bool,
                                                           bool) {
    return std::nullopt;
}

void TemporalReuse::discardHistory() {}

const TracedImage* MovingFrame::compose(const TracedImage& direct, const TracedImage& indirect,
                                        const TracedImage* settled, float blend, bool, float, const Coverage*, Vec3) {
    if (indirect.width != direct.width || indirect.height != direct.height) return nullptr;
    const bool mixes = settled && settled->width == direct.width && settled->height == direct.height;
    const float t = mixes ? std::clamp(blend, 0.0f, 1.0f) : 0.0f;
    output_ = TracedImage(direct.width, direct.height);
    for (std::size_t k = 0; k < output_.rgba.size(); ++k) {
        const float both = (k % 4 == 3) ? 1.0f : direct.rgba[k] + indirect.rgba[k];
        output_.rgba[k] = mixes ? both + (settled->rgba[k] - both) * t : both;
    }
    return &output_;
}

} // namespace quib::liveparts
