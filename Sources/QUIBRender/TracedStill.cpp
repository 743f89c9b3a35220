/*
 * Renders a still by tracing one view once per sample, adding each pass to a float buffer and
 * writing the mean as 8-bit pixels. The picture, guides and sum are allocated before the first
 * trace, and running out of memory there becomes a GPUError that carries the byte count. A trace
 * that returns false, or a stop set in the faults, ends the loop early and still yields a frame.
 */
#include "QUIBRender/TracedStill.hpp"

#include <algorithm>
#include <new>

#include "QUIBRender/GPUError.hpp"

namespace quib {

namespace {

// Clamped and truncated; a non-finite mean is black rather than undefined.
std::uint8_t byte(float value) {
    const float scaled = value * 255.0f;
    // The negated test also catches NaN, for which every ordered comparison is false.
    if (!(scaled > 0)) return 0;
    // The cap comes before the cast, because converting a float beyond the range of uint8_t is
    // undefined. A mean of 0.5 gives 127.5 and is cut to 127.
    return std::uint8_t(std::min(scaled, 255.0f));
}

} // namespace

TracedStill::Result TracedStill::render(RayTracedTierC& tier, const Request& request, bool boundaryAA,
                                        const Faults& faults) {
    const std::int64_t width = request.width, height = request.height;
    // The picture, the two guides and the sum, at 16 bytes a pixel each.
    const std::int64_t bytes = std::max<std::int64_t>(width, 0) * std::max<std::int64_t>(height, 0) * 16 * 4;
    // Tested before the buffers are made, so a negative side never reaches the casts to size_t.
    if (width <= 0 || height <= 0 || faults.refuseImages) throw GPUError::allocationFailed(bytes);

    Result result;
    TracedImage picture, normal, albedo;
    std::vector<float> sum;
    try {
        picture = TracedImage(request.width, request.height);
        normal = TracedImage(request.width, request.height);
        albedo = TracedImage(request.width, request.height);
        sum.assign(std::size_t(width * height * 4), 0.0f);
    } catch (const std::bad_alloc&) {
        throw GPUError::allocationFailed(bytes);
    }

    tier.boundaryAA = boundaryAA;
    // A request for zero or fewer samples still traces one.
    const std::int64_t n = std::max<std::int64_t>(request.samples, 1);
    for (std::int64_t i = 0; i < n; ++i) {
        if (faults.stopBeforeSample && i >= *faults.stopBeforeSample) break;
        // The sample index wraps, so pass 65536 uses index 0 again while the loop counter runs on.
        const RayTracedTierC::TraceRequest trace{.camera = request.camera,
                                                 .sampleIndex = i % 65536,
                                                 .bounces = request.bounces,
                                                 .seed = std::nullopt,
                                                 .sampler = request.sampler,
                                                 .centred = false,
                                                 .softLamp = false,
                                                 .indirectPhase = -1,
                                                 .lighting = request.lighting,
                                                 .background = request.background};
        // A pass is added only when trace returns true, which keeps the sum and samplesSummed in
        // step.
        if (!tier.trace(picture, trace, {&normal, &albedo, nullptr})) break;
        for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += picture.rgba[k];
        ++result.samplesSummed;
    }

    // The mean is over what was summed, so a render cut short is not darkened.
    const float d = float(std::max<std::int64_t>(result.samplesSummed, 1));
    Frame& frame = result.frame;
    frame.width = request.width;
    frame.height = request.height;
    frame.colour.resize(std::size_t(width * height * 4));
    // Channels 0 and 2 change places because a Frame holds B, G, R, A. With nothing summed the
    // divisor is 1 and each pixel is opaque black.
    for (std::size_t p = 0; p < std::size_t(width * height); ++p) {
        frame.colour[4 * p + 0] = byte(sum[4 * p + 2] / d);
        frame.colour[4 * p + 1] = byte(sum[4 * p + 1] / d);
        frame.colour[4 * p + 2] = byte(sum[4 * p + 0] / d);
        frame.colour[4 * p + 3] = 255;
    }
    return result;
}

} // namespace quib
