#include "QUIBRender/Traced/TracedStill.hpp"

#include <algorithm>
#include <exception>
#include <new>

#include <tbb/task_group.h>

#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/Traced/Denoiser.hpp"

namespace quib {

namespace {

// Clamped and truncated; a non-finite mean is black rather than undefined.
std::uint8_t byte(float value) {
    const float scaled = value * 255.0f;
    if (!(scaled > 0)) return 0;
    return std::uint8_t(std::min(scaled, 255.0f));
}

} // namespace

TracedStill::Result TracedStill::render(RayTracedTierC& tier, const Request& request, bool boundaryAA,
                                        const Faults& faults) {
    const std::int64_t width = request.width, height = request.height;
    // The picture, the two guides, a scratch image and the sum, at 16 bytes a pixel each.
    const std::int64_t bytes = std::max<std::int64_t>(width, 0) * std::max<std::int64_t>(height, 0) * 16 * 5;
    if (width <= 0 || height <= 0 || faults.refuseImages) throw GPUError::allocationFailed(bytes);

    Result result;
    std::vector<float> sum;
    try {
        sum.assign(std::size_t(width * height * 4), 0.0f);
    } catch (const std::bad_alloc&) {
        throw GPUError::allocationFailed(bytes);
    }

    // Every sample of a pixel is traced and summed in turn within its tile
    // (RayTracedTierC::traceSum): the same sums as whole pictures traced one
    // sample after another, without a picture or guides per sample. A still
    // to be denoised traces its last sample on its own with the guides the
    // filter steers by, which leaves the sums as they were.
    tier.boundaryAA = boundaryAA;
    const std::int64_t n = std::max<std::int64_t>(request.samples, 1);
    const std::int64_t traced = faults.stopBeforeSample ? std::clamp<std::int64_t>(*faults.stopBeforeSample, 0, n) : n;
    const bool denoising = request.denoise && request.samples <= maximumDenoisedSamples;
    const RayTracedTierC::TraceRequest trace{.camera = request.camera,
                                             .sampleIndex = 0,
                                             .bounces = request.bounces,
                                             .seed = std::nullopt,
                                             .sampler = request.sampler,
                                             .centred = false,
                                             .softLamp = false,
                                             .indirectPhase = -1,
                                             .lighting = request.lighting,
                                             .background = request.background};
    TracedImage picture, normal, albedo;
    if (denoising && traced > 0) {
        try {
            picture = TracedImage(request.width, request.height);
            normal = TracedImage(request.width, request.height);
            albedo = TracedImage(request.width, request.height);
        } catch (const std::bad_alloc&) {
            throw GPUError::allocationFailed(bytes);
        }
        const bool summed = traced == 1 || tier.traceSum(sum, request.width, request.height, trace, traced - 1);
        RayTracedTierC::TraceRequest last = trace;
        last.sampleIndex = traced - 1;
        if (summed && tier.trace(picture, last, {.normal = &normal, .albedo = &albedo})) {
            for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += picture.rgba[k];
            result.samplesSummed = traced;
        }
    } else if (traced > 0 && tier.traceSum(sum, request.width, request.height, trace, traced)) {
        result.samplesSummed = traced;
    }

    // The mean is over what was summed, so a render cut short is not darkened.
    const float d = float(std::max<std::int64_t>(result.samplesSummed, 1));
    if (denoising && result.samplesSummed > 0) {
        // The mean, filtered along its surfaces with the noise of the
        // samples it holds, becomes the sum again.
        for (std::size_t k = 0; k < sum.size(); ++k) picture.rgba[k] = sum[k] / d;
        TracedImage scratch;
        try {
            scratch = TracedImage(request.width, request.height);
        } catch (const std::bad_alloc&) {
            throw GPUError::allocationFailed(bytes);
        }
        const TracedImage& filtered =
            Denoiser().denoise(picture, scratch, normal, albedo, 4, result.samplesSummed, false);
        for (std::size_t k = 0; k < sum.size(); ++k) sum[k] = filtered.rgba[k] * d;
        result.denoised = true;
    }
    Frame& frame = result.frame;
    frame.width = request.width;
    frame.height = request.height;
    frame.colour.resize(std::size_t(width * height * 4));
    for (std::size_t p = 0; p < std::size_t(width * height); ++p) {
        frame.colour[4 * p + 0] = byte(sum[4 * p + 2] / d);
        frame.colour[4 * p + 1] = byte(sum[4 * p + 1] / d);
        frame.colour[4 * p + 2] = byte(sum[4 * p + 0] / d);
        frame.colour[4 * p + 3] = 255;
    }
    return result;
}

struct TracedStill::Pending::Work {
    tbb::task_group group;
    Result result;
    std::exception_ptr error;
    bool waited = false;
};

TracedStill::Pending::Pending(std::unique_ptr<Work> work) : work_(std::move(work)) {}
TracedStill::Pending::Pending(Pending&&) noexcept = default;

TracedStill::Pending::~Pending() {
    if (work_ && !work_->waited) work_->group.wait();
}

TracedStill::Result TracedStill::Pending::wait() {
    work_->group.wait();
    work_->waited = true;
    if (work_->error) std::rethrow_exception(work_->error);
    return std::move(work_->result);
}

TracedStill::Pending TracedStill::start(RayTracedTierC& tier, const Request& request) {
    auto work = std::make_unique<Pending::Work>();
    Pending::Work* w = work.get();
    w->group.run([w, &tier, &request] {
        try {
            w->result = render(tier, request);
        } catch (...) {
            w->error = std::current_exception();
        }
    });
    return Pending(std::move(work));
}

} // namespace quib
