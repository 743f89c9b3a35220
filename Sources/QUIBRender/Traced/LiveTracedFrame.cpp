#include "QUIBRender/Traced/LiveTracedFrame.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "QUIBRender/Scene/GPUError.hpp"

namespace quib {

namespace {

// Samples of a view through which the moving picture hands over.
constexpr std::int64_t liveHandOver = 15;

bool liveSizedAs(const TracedImage& image, int width, int height) {
    return image.width == width && image.height == height && image.rgba.size() == std::size_t(width) * height * 4;
}

bool liveSizedAs(const TracedPlane& plane, int width, int height) {
    return plane.width == width && plane.height == height && plane.values.size() == std::size_t(width) * height;
}

template <typename Image>
bool liveSizedAs(const std::optional<Image>& image, int width, int height) {
    return image && liveSizedAs(*image, width, height);
}

// An image of the size, or none when it cannot be had.
template <typename Image>
bool liveImage(std::optional<Image>& image, int width, int height) {
    if (liveSizedAs(image, width, height)) return true;
    try {
        image.emplace(width, height);
        return true;
    } catch (const std::bad_alloc&) {
        image.reset();
        return false;
    }
}

bool liveFiniteRGB(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

template <class Row>
void forEachLiveRow(int height, Row&& row) {
    tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& r) {
        for (int y = r.begin(); y < r.end(); ++y) row(y);
    });
}

} // namespace

std::int64_t LiveTracedFrame::filterSamples(std::int64_t sampleIndex, bool shown) {
    const std::int64_t n = sampleIndex + 1;
    if (!shown || n >= 128) return n;
    if (n <= 64) return std::min<std::int64_t>(n, 8);
    const double relaxed = std::round(double(n - 8) * double(sampleIndex - 63) / 64.0 + 8.0);
    return std::max<std::int64_t>(8, std::int64_t(relaxed));
}

void LiveTracedFrame::reset() {
    if (liveTemporal_) liveTemporal_->discardHistory();
    accumulatedSamples_ = 0;
    liveGuidesCentred_ = false;
    liveCoverage_.reset();
    liveLook_.reset();
}

void LiveTracedFrame::beginBatch() {
    batch_ = Batch{liveSeed_,
                   indirectPhase_,
                   liveGuidesCentred_,
                   liveLook_,
                   accumulatedSamples_,
                   accumulatedTier_,
                   accumulatedBuild_,
                   mean_,
                   false};
    if (liveTemporal_) liveTemporal_->hold();
}

void LiveTracedFrame::endBatch(bool keep) {
    if (!batch_) return;
    if (!keep) abandonBatch();
    batch_.reset();
    if (liveTemporal_) liveTemporal_->release();
}

void LiveTracedFrame::abandonBatch() {
    const Batch& b = *batch_;
    liveSeed_ = b.seed;
    indirectPhase_ = b.phase;
    liveLook_ = b.look;
    accumulatedSamples_ = b.samples;
    accumulatedTier_ = b.tier;
    accumulatedBuild_ = b.build;
    mean_ = b.mean;
    // Guides rewritten by the batch are not those the view started with.
    liveGuidesCentred_ = b.guidesRewritten ? false : b.centred;
    if (b.guidesRewritten) liveCoverage_.reset();
    if (liveTemporal_) liveTemporal_->restoreHeld();
}

std::int64_t LiveTracedFrame::historyBytes() const { return liveTemporal_ ? liveTemporal_->imageBytes() : 0; }

std::int64_t LiveTracedFrame::imageBytes() const {
    std::int64_t floats = std::int64_t(liveTracedTarget_.rgba.size() + means_[0].rgba.size() + means_[1].rgba.size());
    for (const auto* image : {&liveNormal_, &liveScratch_, &liveFiltered_, &liveDirect_, &liveShownDirect_})
        if (*image) floats += std::int64_t((*image)->rgba.size());
    for (const auto* plane : {&liveShadowScratch_, &liveShadowSecond_})
        if (*plane) floats += std::int64_t((*plane)->values.size());
    floats += std::int64_t(liveCoverageCodes_.codes.size()); // uint32, a float's size
    for (const auto* albedo : {&liveAlbedo_, &liveAlbedoSpare_})
        if (*albedo) floats += std::int64_t((*albedo)->rgba.size());
    return floats * std::int64_t(sizeof(float)) + (liveMoving_ ? liveMoving_->imageBytes() : 0) +
           (liveDenoiser_ ? liveDenoiser_->workspaceBytes() : 0);
}

bool LiveTracedFrame::liveGuides(int width, int height) {
    if (liveSizedAs(liveNormal_, width, height) && liveAlbedo_ && liveSizedAs(*liveAlbedo_, width, height) &&
        liveSizedAs(liveScratch_, width, height) && liveSizedAs(liveFiltered_, width, height))
        return true;
    liveGuidesCentred_ = false;
    try {
        liveAlbedoSpare_.reset();
        liveNormal_.emplace(width, height);
        liveAlbedo_ = std::make_shared<TracedImage>(width, height);
        liveScratch_.emplace(width, height);
        liveFiltered_.emplace(width, height);
        return true;
    } catch (const std::bad_alloc&) {
        liveNormal_.reset(), liveAlbedo_.reset(), liveScratch_.reset(), liveFiltered_.reset();
        return false;
    }
}

bool LiveTracedFrame::liveShadowTextures(int width, int height) {
    return liveImage(liveShadowScratch_, width, height) && liveImage(liveShadowSecond_, width, height) &&
           liveImage(liveShownDirect_, width, height);
}

// The sample folded into the running mean. A non-finite sample leaves the
// pixel's mean as it was (black before its first sample), and is replaced by
// that value in the sample itself, so that nothing downstream sees it. The
// mean a batch started from is read, never written. A view's first sample
// is its mean: its image is swapped into the mean's place rather than
// copied, and the sample is then read from there (the image returned).
const TracedImage& LiveTracedFrame::accumulate(int width, int height) {
    const int target = batch_ && batch_->mean == mean_ ? 1 - mean_ : mean_;
    if (!liveSizedAs(means_[mean_], width, height)) accumulatedSamples_ = 0;
    const bool first = accumulatedSamples_ == 0;
    if (!first && !liveSizedAs(means_[target], width, height)) {
        try {
            means_[target] = TracedImage(width, height);
        } catch (const std::bad_alloc&) {
            means_[target] = TracedImage();
            throw GPUError::allocationFailed(std::int64_t(width) * height * 16);
        }
    }
    const float weight = 1.0f / float(accumulatedSamples_ + 1);
    const float* from = first ? nullptr : means_[mean_].rgba.data();
    float* to = first ? nullptr : means_[target].rgba.data();
    TracedImage* direct = liveSizedAs(liveDirect_, width, height) ? &*liveDirect_ : nullptr;
    forEachLiveRow(height, [&](int y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t k = (std::size_t(y) * width + x) * 4;
            float* s = &liveTracedTarget_.rgba[k];
            if (!liveFiniteRGB(s)) {
                for (int c = 0; c < 4; ++c) s[c] = first ? (c == 3 ? 1.0f : 0.0f) : from[k + c];
                // No direct light and a skipped bounce: the reuse takes no sample here.
                if (direct) {
                    float* d = &direct->rgba[k];
                    d[0] = d[1] = d[2] = 0.0f;
                    d[3] = -1.0f;
                }
            }
            if (first) continue;
            float* m = to + k;
            for (int c = 0; c < 4; ++c) m[c] = from[k + c] + (s[c] - from[k + c]) * weight;
        }
    });
    mean_ = target;
    ++accumulatedSamples_;
    if (!first) return liveTracedTarget_;
    // The next sample is traced into what the mean's place held.
    std::swap(means_[target], liveTracedTarget_);
    return means_[target];
}

const TracedImage* LiveTracedFrame::filtered(const TracedImage& picture, std::int64_t sampleIndex, bool shown,
                                             bool perPixel) {
    if (!liveDenoiser_ || !liveFiltered_ || !liveScratch_ || !liveNormal_ || !liveAlbedo_ ||
        !liveSizedAs(*liveFiltered_, picture.width, picture.height))
        return &picture;
    if (&picture != &*liveFiltered_) liveFiltered_->rgba = picture.rgba;
    const double n = double(filterSamples(sampleIndex, shown));
    TracedImage* from = &*liveFiltered_;
    TracedImage* to = &*liveScratch_;
    for (int k = 0; k < 4; ++k) {
        const float step = float(1 << k);
        liveDenoiser_->atrous(*from, *to, *liveNormal_, *liveAlbedo_, int(step), 0.4f,
                              float(1.0 / (std::sqrt(std::max(n, 1.0)) * step)), perPixel ? 1.0f / step : 0.0f);
        std::swap(from, to);
    }
    return &*liveFiltered_;
}

const TracedImage* LiveTracedFrame::tracedLiveFrame(RayTracedTierC& tracer, const Camera& camera,
                                                    std::int64_t sampleIndex, Vec3 background, int bounces,
                                                    Lighting lighting, bool moving, bool shown, int width, int height,
                                                    const std::atomic<bool>* cancel) {
    if (width <= 0 || height <= 0) throw GPUError::allocationFailed(0);
    // The picture each sample is traced into.
    if (!liveSizedAs(liveTracedTarget_, width, height)) {
        try {
            liveTracedTarget_ = TracedImage(width, height);
        } catch (const std::bad_alloc&) {
            liveTracedTarget_ = TracedImage();
            throw GPUError::allocationFailed(std::int64_t(width) * height * 16);
        }
    }
    // A new tier or build, or a new size, starts everything again: no
    // history is carried into another scene or reprojected across sizes.
    if (accumulatedTier_ != &tracer || accumulatedBuild_ != tracer.buildCount() ||
        !liveSizedAs(means_[mean_], width, height)) {
        reset();
        accumulatedTier_ = &tracer;
        accumulatedBuild_ = tracer.buildCount();
    }

    // A sample outside a batch is a batch of its own, abandoned when it is
    // cancelled or throws.
    const bool ownBatch = !batch_;
    if (ownBatch) beginBatch();
    struct OwnBatch {
        LiveTracedFrame& frame;
        bool open;
        ~OwnBatch() {
            if (open) frame.endBatch(false);
        }
    } ownBatchGuard{*this, ownBatch};

    // What a cancelled sample gives back.
    const std::int64_t seedBefore = liveSeed_;
    const std::int32_t phaseBefore = indirectPhase_;
    const bool centredBefore = liveGuidesCentred_;

    // Guides only while something can use them.
    const bool unified = unifiedSettle;
    const bool wantGuides = unified || sampleIndex < liveHandOver || (shown && sampleIndex < 255);
    const bool movingPath = unified || sampleIndex < liveHandOver;
    const bool guides = wantGuides && liveGuides(width, height);

    // A new noise pattern every sample; the bounce moves on while the view does.
    liveSeed_ += 1;
    if (moving) indirectPhase_ = (indirectPhase_ + 1) & 3;

    const bool direct = guides && liveImage(liveDirect_, width, height);

    // A view's first sample goes through the pixel centres and writes guides the later ones keep.
    const bool softLamp = unified;
    bool centred = false, keepGuides = false;
    if (unified) {
        if (sampleIndex == 0) {
            centred = true;
            if (guides) liveGuidesCentred_ = true;
        } else if (liveGuidesCentred_) {
            keepGuides = true;
        } else {
            liveGuidesCentred_ = false;
        }
    } else {
        centred = sampleIndex == 0;
        if (guides) liveGuidesCentred_ = centred;
    }
    // The probes may still hold the last albedo guide: a rewrite gets its own image.
    if (guides && !keepGuides && liveAlbedo_.use_count() > 1) {
        if (liveAlbedoSpare_ && liveAlbedoSpare_.use_count() == 1 && liveSizedAs(*liveAlbedoSpare_, width, height)) {
            std::swap(liveAlbedo_, liveAlbedoSpare_);
        } else {
            liveAlbedoSpare_ = liveAlbedo_;
            liveAlbedo_ = std::make_shared<TracedImage>(width, height);
        }
    }
    if (guides && !keepGuides) batch_->guidesRewritten = true;

    // The look (its discard waits until the sample is known to stand).
    const Look look{lighting, background, bounces};
    const bool lookChanged = liveLook_ && (liveLook_->lighting != lighting || liveLook_->background.x != background.x ||
                                           liveLook_->background.y != background.y ||
                                           liveLook_->background.z != background.z || liveLook_->bounces != bounces);
    tracer.boundaryAA = boundaryAA;

    RayTracedTierC::TraceRequest request;
    request.camera = camera;
    request.sampleIndex = liveSeed_ % 65536;
    request.bounces = bounces;
    request.sampler = RayTracedTierC::Sampler::stratified;
    request.centred = centred;
    request.softLamp = softLamp;
    request.indirectPhase = moving ? indirectPhase_ : -1;
    request.lighting = lighting;
    request.background = background;
    request.cancel = cancel;
    RayTracedTierC::Outputs outputs;
    if (guides) {
        outputs.normal = &*liveNormal_;
        outputs.albedo = liveAlbedo_.get();
        if (direct) outputs.direct = &*liveDirect_;
    }
    const bool traced = tracer.trace(liveTracedTarget_, request, outputs, keepGuides);
    // A cancelled sample gives back its sampling state; its batch, once
    // abandoned, the rest.
    const auto cancelled = [&] {
        if (!cancel || !cancel->load()) return false;
        liveSeed_ = seedBefore;
        indirectPhase_ = phaseBefore;
        // Guides cut short are not kept for later samples.
        liveGuidesCentred_ = (guides && !keepGuides) ? false : centredBefore;
        return true;
    };
    if (cancelled()) return nullptr;
    if (!traced) {
        // No scene: the ground alone, as a trace that met nothing gives it.
        const auto ground = [&](TracedImage* image, Vec4 value) {
            if (!image) return;
            for (std::size_t p = 0; p < image->rgba.size(); p += 4)
                image->rgba[p] = value.x, image->rgba[p + 1] = value.y, image->rgba[p + 2] = value.z,
                image->rgba[p + 3] = value.w;
        };
        ground(&liveTracedTarget_, {background.x, background.y, background.z, 1});
        if (guides && !keepGuides) {
            ground(outputs.normal, {0, 0, 0, 0});
            ground(outputs.albedo, {background.x, background.y, background.z, -1});
        }
        ground(outputs.direct, {background.x, background.y, background.z, 2});
    }
    if (lookChanged) {
        if (liveTemporal_) liveTemporal_->discardHistory();
        // The running mean of another look is no mean of this one.
        accumulatedSamples_ = 0;
    }
    liveLook_ = look;

    // Edge coverage of a centred sample, reused by the later ones. Only the
    // composition reads it, so it is worked out beside the blend and the
    // denoiser, whose wavefronts leave workers idle.
    tbb::task_group coverageWork;
    struct CoverageJoin {
        tbb::task_group& work;
        bool joined = false;
        void join() {
            if (!joined) joined = true, work.wait();
        }
        // On a way out before the composition. The coverage was reset
        // before its task began, so a failure there leaves none.
        ~CoverageJoin() {
            try {
                join();
            } catch (...) {}
        }
    } coverageJoin{coverageWork};
    if (guides && !keepGuides) {
        liveCoverage_.reset();
        if (coverageAA && unified && centred)
            coverageWork.run(
                [&] { liveCoverage_ = tracer.coverage(*liveNormal_, *liveAlbedo_, liveCoverageCodes_, camera); });
    }

    // The view's first sample starts the mean again.
    if (sampleIndex == 0) accumulatedSamples_ = 0;
    const TracedImage& sample = accumulate(width, height);
    const TracedImage* accumulated = &means_[mean_];

    const auto stands = [&] {
        if (ownBatch) endBatch(true);
        ownBatchGuard.open = false;
    };
    if (!guides || !liveFiltered_) {
        stands();
        return accumulated;
    }

    // Light split into direct and indirect and carried across frames.
    if (!liveDenoiser_) liveDenoiser_.emplace();
    std::optional<TemporalReuse::Blended> blended;
    if (direct) {
        if (!liveTemporal_) {
            liveTemporal_.emplace(unified);
            if (batch_) liveTemporal_->hold();
        }
        // A cancelled blend leaves the histories as they were.
        const auto stop = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
        blended = liveTemporal_->blend(sample, *liveDirect_, *liveAlbedo_, camera, tracer, true, unified,
                                       sampleIndex == 0, rayReprojection, stop, false);
    }
    if (cancelled()) return nullptr;
    stands();

    // A picture not shown past the hand-over needs no denoising or composition.
    if (unified && blended && !shown && sampleIndex >= liveHandOver) return accumulated;

    // The moving picture: denoised, or filtered and handed over to the mean.
    // It is put together in the image the next sample is traced into,
    // which nothing reads now, so the frame keeps no picture of its own for it.
    if (movingPath && blended &&
        ((blended->indirect && blended->direct) || (blended->indirectHalf && blended->directHalf))) {
        if (!liveMoving_) liveMoving_.emplace();
        if (unified && liveDenoiser_ && direct && blended->shadow && liveShadowTextures(width, height)) {
            const Denoiser::View view(camera, height);
            const float edgeWeight = 1.0f - float(sampleIndex) / float(liveHandOver);
            // The picture is put together strip by strip as the denoiser's
            // last pass finishes their rows, while it works on the others.
            const auto rows =
                liveMoving_->begin(width, height, nullptr, 0, true, edgeWeight, background, &liveTracedTarget_);
            Denoiser::RowsFinal rowsFinal;
            if (rows)
                rowsFinal = [&rows](const Denoiser::Live& done, int first, int end) {
                    if (done.shownDirect && done.indirect)
                        rows->rowsFinal(*done.shownDirect, *done.indirect, first, end);
                };
            const auto live =
                liveDenoiser_->live(*blended->indirect, *liveScratch_, *liveFiltered_, *liveNormal_, *liveAlbedo_,
                                    *blended->shadow, *liveShadowScratch_, *liveShadowSecond_, *blended->direct,
                                    *liveDirect_, *liveShownDirect_, view, 4, rowsFinal);
            coverageJoin.join();
            if (live.indirect && rows) {
                std::optional<MovingFrame::EdgeCodes> coverage;
                if (coverageAA && liveCoverage_ && liveCoverage_->codes)
                    coverage = MovingFrame::EdgeCodes{liveCoverage_->codes->width, liveCoverage_->codes->height,
                                                      liveCoverage_->codes->codes, liveCoverage_->list};
                if (const TracedImage* composed =
                        rows->finish(live.shownDirect ? *live.shownDirect : *blended->direct, *live.indirect, coverage))
                    return composed;
            }
        }
        if (blended->indirect) {
            const TracedImage* indirect = filtered(*blended->indirect, sampleIndex, shown, true);
            if (const TracedImage* composed = liveMoving_->compose(*blended->direct, *indirect, accumulated,
                                                                   float(sampleIndex) / float(liveHandOver), true, 1,
                                                                   std::nullopt, Vec3{0, 0, 0}, &liveTracedTarget_))
                return composed;
        } else if (liveFiltered_ && liveSizedAs(*liveFiltered_, width, height)) {
            // Half histories are widened into the image the filter starts
            // from anyway, so they take no float image of their own.
            const std::vector<std::uint16_t>& halves = blended->indirectHalf->values;
            std::vector<float>& into = liveFiltered_->rgba;
            if (halves.size() == into.size()) {
                for (std::size_t k = 0; k < halves.size(); ++k) into[k] = floatOfHalf(halves[k]);
                const TracedImage* indirect = filtered(*liveFiltered_, sampleIndex, shown, true);
                if (const TracedImage* composed = liveMoving_->compose(
                        *blended->directHalf, *indirect, accumulated, float(sampleIndex) / float(liveHandOver), true, 1,
                        std::nullopt, Vec3{0, 0, 0}, &liveTracedTarget_))
                    return composed;
            }
        }
    }

    // Otherwise the mean, filtered while few samples make it.
    if (shown) return sampleIndex < 255 ? filtered(*accumulated, sampleIndex, shown, false) : accumulated;
    return sampleIndex < 8 ? filtered(*accumulated, sampleIndex, shown, false) : accumulated;
}

} // namespace quib
