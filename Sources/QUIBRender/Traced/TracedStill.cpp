#include "QUIBRender/Traced/TracedStill.hpp"

#include <algorithm>
#include <exception>
#include <new>

#include <tbb/task_group.h>

#include "QUIBRender/Scene/GPUError.hpp"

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
    // The picture, the two guides and the sum, at 16 bytes a pixel each.
    const std::int64_t bytes = std::max<std::int64_t>(width, 0) * std::max<std::int64_t>(height, 0) * 16 * 4;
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
    // sample after another, without a picture or guides per sample. Nothing
    // here reads the guides, as no denoiser is built.
    tier.boundaryAA = boundaryAA;
    const std::int64_t n = std::max<std::int64_t>(request.samples, 1);
    const std::int64_t traced = faults.stopBeforeSample ? std::clamp<std::int64_t>(*faults.stopBeforeSample, 0, n) : n;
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
    if (traced > 0 && tier.traceSum(sum, request.width, request.height, trace, traced)) result.samplesSummed = traced;

    // The mean is over what was summed, so a render cut short is not darkened.
    const float d = float(std::max<std::int64_t>(result.samplesSummed, 1));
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
