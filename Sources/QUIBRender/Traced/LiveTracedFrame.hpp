#pragma once

// One live traced sample and the picture to show for it, with the state kept between samples.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/Traced/Denoiser.hpp"
#include "QUIBRender/Traced/MovingFrame.hpp"
#include "QUIBRender/Traced/TemporalReuse.hpp"
#include "QUIBRender/Traced/TracedPlane.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"
#include "QUIBStyle/Look/Lighting.hpp"

namespace quib {

// The live traced picture of the viewport, one sample at a time: each sample
// is traced at full size with guides, folded into a running mean, split into
// direct and indirect light whose histories are carried across camera
// motion, denoised and put back together with softened silhouettes. All of
// it is CPU work on the calling thread (the tracer spreads its tiles over
// the calling TBB arena); one object is used by one thread at a time.
//
// The running mean is a float image of its own rather than the GL
// accumulation pass: the samples are CPU images made off the GL thread, and
// only the finished picture is uploaded.
class LiveTracedFrame {
public:
    LiveTracedFrame() = default;
    // The coverage points into the frame's own code image.
    LiveTracedFrame(const LiveTracedFrame&) = delete;
    LiveTracedFrame& operator=(const LiveTracedFrame&) = delete;

    // The picture keeps going through temporal reuse, live denoising and
    // composition after the view stops, the histories acting as the mean;
    // when off, the first 15 samples hand over from the moving picture to
    // the accumulated mean, which is then shown (filtered until 255).
    bool unifiedSettle = true;
    // Silhouettes of a first or moving frame are softened by traced coverage.
    bool coverageAA = true;
    // The reuse finds a pixel's world point along its own ray.
    bool rayReprojection = true;
    // Copied into the tier before every trace.
    bool boundaryAA = true;

    // The look of the last frame; a change discards the histories.
    struct Look {
        Lighting lighting = Lighting::threePoint;
        Vec3 background{0, 0, 0};
        int bounces = 0;
    };

    // Traces one sample of the view into the kept images and returns the
    // picture to present, owned by this object and valid until the next
    // call; none when `cancel` was set before the trace or the temporal
    // blend finished, in which case nothing of the sample is kept. `sampleIndex` 0 is the view's
    // first sample and restarts the running mean. A target or mean that
    // cannot be made throws GPUError::allocationFailed; the other images are
    // optional and their steps are skipped when they cannot be made.
    const TracedImage* tracedLiveFrame(RayTracedTierC& tracer, const Camera& camera, std::int64_t sampleIndex,
                                       Vec3 background, int bounces, Lighting lighting, bool moving, bool shown,
                                       int width, int height, const std::atomic<bool>* cancel = nullptr);

    // A frame of several samples: between `beginBatch` and `endBatch` the
    // samples are folded in as usual, and `endBatch(false)` (a cancelled
    // frame) puts the mean, the histories and the sampling state back as
    // they were at `beginBatch`. Guides a sample of the batch rewrote are
    // not kept for later samples then. Outside a batch each sample is a
    // batch of its own.
    void beginBatch();
    void endBatch(bool keep);

    // The sample count the still-frame filter's colour stop assumes: for a
    // shown picture at most 8 up to 64 samples, relaxing to the true count
    // between 65 and 127.
    static std::int64_t filterSamples(std::int64_t sampleIndex, bool shown);

    std::int64_t liveSeed() const noexcept { return liveSeed_; }
    std::int32_t indirectPhase() const noexcept { return indirectPhase_; }
    bool liveGuidesCentred() const noexcept { return liveGuidesCentred_; }
    const std::optional<Look>& liveLook() const noexcept { return liveLook_; }
    // The albedo guide of the last traced sample (albedo, distance; a
    // negative distance where no surface is). Shared: a later sample that
    // rewrites the guide writes a new image.
    std::shared_ptr<const TracedImage> liveAlbedo() const noexcept { return liveAlbedo_; }
    const TracedImage* liveNormal() const noexcept { return liveNormal_ ? &*liveNormal_ : nullptr; }
    const TracedImage* liveDirect() const noexcept { return liveDirect_ ? &*liveDirect_ : nullptr; }
    const std::optional<RayTracedTierC::Coverage>& liveCoverage() const noexcept { return liveCoverage_; }
    // The running mean of the view's samples and how many it holds.
    const TracedImage& accumulated() const noexcept { return means_[mean_]; }
    std::int64_t accumulatedSamples() const noexcept { return accumulatedSamples_; }

    // Bytes held by the target, the means, the guides, the filter images,
    // the denoiser's working planes and the composition (not the temporal
    // histories, which the reuse holds).
    std::int64_t imageBytes() const;
    // Bytes of the temporal histories; 0 before the first blend.
    std::int64_t historyBytes() const;

    // Forgets the histories, the mean and the guides (a rebuilt scene).
    void reset();

private:
    bool liveGuides(int width, int height);
    bool liveShadowTextures(int width, int height);
    const TracedImage* filtered(const TracedImage& picture, std::int64_t sampleIndex, bool shown, bool perPixel);
    const TracedImage& accumulate(int width, int height);

    // What `beginBatch` kept of the sampling state and the mean.
    struct Batch {
        std::int64_t seed;
        std::int32_t phase;
        bool centred;
        std::optional<Look> look;
        std::int64_t samples;
        const RayTracedTierC* tier;
        std::int64_t build;
        int mean;
        bool guidesRewritten = false;
    };
    void abandonBatch();

    TracedImage liveTracedTarget_;
    // The running mean ping-pongs between two images, so that the one a
    // batch started from stays whole until the batch ends.
    TracedImage means_[2];
    int mean_ = 0;
    std::optional<Batch> batch_;
    std::int64_t accumulatedSamples_ = 0;
    const RayTracedTierC* accumulatedTier_ = nullptr;
    std::int64_t accumulatedBuild_ = -1;

    std::optional<TemporalReuse> liveTemporal_;
    std::optional<MovingFrame> liveMoving_;
    std::optional<Denoiser> liveDenoiser_;

    std::int64_t liveSeed_ = 0;
    std::int32_t indirectPhase_ = 0;
    bool liveGuidesCentred_ = false;
    std::optional<RayTracedTierC::Coverage> liveCoverage_;
    // The codes the coverage points into.
    CoverageCodes liveCoverageCodes_{0, 0};
    std::optional<Look> liveLook_;

    std::optional<TracedImage> liveNormal_;
    // The albedo guide, and the one the probes were last handed (rewritten
    // once they let go of it).
    std::shared_ptr<TracedImage> liveAlbedo_, liveAlbedoSpare_;
    std::optional<TracedImage> liveScratch_, liveFiltered_;
    std::optional<TracedImage> liveDirect_;
    std::optional<TracedPlane> liveShadowScratch_, liveShadowSecond_;
    std::optional<TracedImage> liveShownDirect_;
};

} // namespace quib
