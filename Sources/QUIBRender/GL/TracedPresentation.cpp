/*
 * Shows traced pictures on a drawable, fading from one picture to the next. drawTraced uploads a
 * frame and either starts a fade to it or puts back the bytes last kept; presentTraced redraws the
 * current picture while the fade goes on. Both finish with the selection outline and the colour
 * vision filter, then present and commit. The fade rests on two textures, each with a flag telling
 * whether it holds a picture, and on a start time from the injected clock. The static probes
 * measure the albedo image kept by the last upload.
 */
#include "QUIBRender/GL/TracedPresentation.hpp"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "QUIBRender/GL/AccumulationPass.hpp"
#include "QUIBRender/GL/ColourVisionPass.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/GL/MarkingGPUPass.hpp"
#include "QUIBRender/GL/PassTimer.hpp"
#include "QUIBRender/GL/RenderError.hpp"

namespace quib {

namespace {

// An empty texture matches nothing, so a missing fade texture is handled like one of the wrong
// size.
bool fadeSameShape(const GLTexture& a, const GLTexture& b) {
    return a && b && a.width() == b.width() && a.height() == b.height() && a.format() == b.format();
}

// A timed frame, when the harness listens for pass timings: the renderer's
// timer is the current one while the frame's commands are recorded, and
// stops being so however the frame ends.
class TimedFrame {
public:
    // Without a sink the timer stays null and the other methods do nothing.
    explicit TimedFrame(ImpostorRenderer& renderer)
        : timer_(ImpostorRenderer::passTimingSink ? renderer.passTimer() : nullptr) {
        if (!timer_) return;
        timer_->beginFrame();
        PassTimer::setCurrent(timer_);
    }
    ~TimedFrame() {
        if (timer_) PassTimer::setCurrent(nullptr);
    }
    TimedFrame(const TimedFrame&) = delete;
    TimedFrame& operator=(const TimedFrame&) = delete;

    // Once the GPU has finished the buffer, the sink hears the frame's spans
    // and the buffer's GPU milliseconds.
    void report(CommandBuffer& buffer) {
        if (!timer_) return;
        // Recording ends before the frame is closed. The handler runs later and holds the bare
        // timer pointer, so the timer has to outlive the buffer's completion.
        PassTimer::setCurrent(nullptr);
        const std::optional<PassTimer::Frame> frame = timer_->closeFrame();
        if (!frame) return;
        buffer.addCompletedHandler([timer = timer_, frame = *frame](const CommandBuffer& done) {
            // The sink is tested again because it may have been cleared since the frame was
            // recorded; a buffer without both GPU times is not reported.
            if (!ImpostorRenderer::passTimingSink || !done.gpuStartTime() || !done.gpuEndTime()) return;
            ImpostorRenderer::passTimingSink(timer->spans(frame, *done.gpuStartTime()),
                                             (*done.gpuEndTime() - *done.gpuStartTime()) * 1000);
        });
    }

private:
    PassTimer* timer_;
};

// A negative fourth component marks background; zero already counts as covered.
bool probeCovered(const TracedImage& albedo, std::size_t pixel) { return albedo.rgba[pixel * 4 + 3] >= 0; }

// Checks the array against the dimensions, so the probes can index any pixel without further
// tests.
bool probeReadable(const TracedImage& albedo) {
    return albedo.width > 0 && albedo.height > 0 &&
           albedo.rgba.size() >= std::size_t(albedo.width) * std::size_t(albedo.height) * 4;
}

} // namespace

TracedPresentation::TracedPresentation(ImpostorRenderer& renderer, Clock clock)
    : renderer_(renderer), clock_(std::move(clock)) {
    // The default is a monotonic clock in seconds. A clock passed in has to count seconds too, as
    // its differences are compared with fadeSeconds.
    if (!clock_)
        clock_ = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
}

TracedPresentation::~TracedPresentation() = default;

AccumulationPass& TracedPresentation::resolver() {
    if (!resolver_) resolver_ = std::make_unique<AccumulationPass>(renderer_.device());
    return *resolver_;
}

// The byte count has to be exactly width × height × 4, and a mismatch leaves the former picture
// and albedo in place. The texture is remade just when the size changes.
bool TracedPresentation::upload(const TracedFrameProducer::Result& frame) {
    const int w = frame.picture.width, h = frame.picture.height;
    if (w < 1 || h < 1 || frame.bgra.size() != std::size_t(w) * std::size_t(h) * 4) return false;
    if (!picture_ || picture_.width() != w || picture_.height() != h)
        picture_ = renderer_.texture(ImpostorRenderer::colourFormat, w, h);
    albedo_ = frame.albedo;
    return writeDrawableBGRA(picture_, w, h, frame.bgra);
}

void TracedPresentation::keepShown(const Drawable& from) {
    auto bytes = readDrawableBGRA(from.texture());
    // If the pixels cannot be read, the bytes kept earlier stay in use.
    if (!bytes) return;
    shown_ = std::move(*bytes);
    shownWidth_ = from.width();
    shownHeight_ = from.height();
}

void TracedPresentation::reportGPUTime(CommandBuffer& buffer, int samples) {
    // Nothing is queued without a sink; the handler tests again, since the sink can change before
    // the buffer completes.
    if (!ImpostorRenderer::gpuTimeSink) return;
    buffer.addCompletedHandler([samples](const CommandBuffer& done) {
        if (ImpostorRenderer::gpuTimeSink && done.gpuStartTime() && done.gpuEndTime())
            ImpostorRenderer::gpuTimeSink(*done.gpuEndTime() - *done.gpuStartTime(), samples);
    });
}

// With present set, the drawable gets the fading picture, and newPicture decides whether a fade
// starts. Otherwise it gets the last kept image again, so the new samples are uploaded without a
// visible change. A GPU error is thrown after the commit.
void TracedPresentation::drawTraced(Drawable& into, const TracedFrameProducer::Result& frame, bool outline,
                                    std::optional<ColourVision> colourVision, bool present, bool newPicture) {
    if (into.width() < 1 || into.height() < 1) return;
    // A frame of another size, such as one traced before a resize, is dropped without presenting.
    if (frame.picture.width != into.width() || frame.picture.height != into.height()) return;
    auto buffer = renderer_.queue().makeCommandBuffer();
    TimedFrame timed(renderer_);
    bool uploaded = false;
    {
        auto pass = PassTimer::timeCurrent("traced upload");
        uploaded = upload(frame);
    }
    // Leaving here presents nothing, and the destructor of timed still clears the current timer.
    if (!uploaded) return;
    const int batch = std::max(frame.samples, 1);

    if (present) {
        if (newPicture) {
            const std::int64_t previous = lastPresentedSamples_;
            // Counts the samples behind the picture: index 8 with a batch of 4 gives 12. The
            // former value is read first, because a negative one marks the first picture.
            lastPresentedSamples_ = frame.sampleIndex + batch;
            beginFade(picture_);
            // The very first picture is shown at full strength at once.
            if (previous < 0) fadeStartedAt_ -= fadeSeconds;
        }
        presentFade(into, picture_);
        finishTraced(into, outline, colourVision);
        // The picture that starts at sample 0 is shown but not kept for later put-backs.
        if (frame.sampleIndex > 0) keepShown(into);
    } else {
        // The kept bytes were read after finishing, so they already contain the outline and the
        // filter. Putting them back skips finishTraced, which would apply both twice.
        const bool putBack = !shown_.empty() && shownWidth_ == into.width() && shownHeight_ == into.height() &&
                             writeDrawableBGRA(into.texture(), shownWidth_, shownHeight_, shown_);
        if (!putBack) {
            // With nothing kept at this size, the new picture is drawn at full strength, finished
            // and kept for the next call.
            resolver().resolve(picture_, into.texture());
            finishTraced(into, outline, colourVision);
            keepShown(into);
        }
    }

    // Both completion handlers are added before the commit below.
    reportGPUTime(*buffer, batch);
    timed.report(*buffer);
    into.present();
    buffer->commit();
    if (buffer->status() == CommandBuffer::Status::error || !buffer->error().empty())
        throw RenderError::gpu(buffer->error());
}

// Uploads nothing, so it can run for each step of a fade. It returns false, presenting nothing,
// until a picture of the drawable's size has been uploaded.
bool TracedPresentation::presentTraced(Drawable& into, bool outline, std::optional<ColourVision> colourVision) {
    if (!picture_ || into.width() < 1 || into.height() < 1 || picture_.width() != into.width() ||
        picture_.height() != into.height())
        return false;
    auto buffer = renderer_.queue().makeCommandBuffer();
    presentFade(into, picture_);
    finishTraced(into, outline, colourVision);
    // Zero samples tells the sink that this time covers presentation alone.
    reportGPUTime(*buffer, 0);
    into.present();
    buffer->commit();
    return true;
}

// The outline comes first so that the colour vision filter also changes its colours. Both passes
// are static, shared by all presentations and built when first needed.
void TracedPresentation::finishTraced(Drawable& into, bool outline, std::optional<ColourVision> colourVision) {
    const GLTexture* ids = renderer_.liveIDTexture();
    const GPUGeometry* selection = renderer_.markingSelection();
    if (outline && ids != nullptr && selection != nullptr) {
        if (!ImpostorRenderer::markingPass && !ImpostorRenderer::markingPassRefused) {
            try {
                ImpostorRenderer::markingPass = std::make_unique<MarkingGPUPass>(*renderer_.device());
            } catch (const std::exception& error) {
                // Remembering the refusal keeps later frames from compiling again and repeating
                // the message.
                ImpostorRenderer::markingPassRefused = true;
                std::cerr << "marking  the selection outline did not compile: " << error.what() << "\n";
            }
        }
        if (ImpostorRenderer::markingPass) {
            auto timed = PassTimer::timeCurrent("selection outline");
            // The ID texture can be smaller than the drawable: 1600 over 800 gives a ratio of 2
            // and a value of 6 below, scaling it with the picture. A ratio of 0, from larger IDs,
            // is raised to 1.
            const int ratio = ids->width() >= 2 ? into.width() / ids->width() : 1;
            // The selection's length is rounded up to whole bytes, so 9 atoms take 2.
            ImpostorRenderer::markingPass->encode(into.texture(), *ids, selection->selection(),
                                                  (selection->atomCount() + 7) / 8,
                                                  MarkingGPUPass::standardUniforms(3 * std::max(1, ratio)));
        }
    }
    if (colourVision) {
        if (!ImpostorRenderer::colourVisionPass) {
            try {
                ImpostorRenderer::colourVisionPass = std::make_unique<ColourVisionPass>(*renderer_.device());
            } catch (const std::exception&) {
                // The picture stays unfiltered, and the next call tries to build the pass again.
                return;
            }
        }
        auto timed = PassTimer::timeCurrent("colour vision");
        ImpostorRenderer::colourVisionPass->apply(*colourVision, into.texture());
    }
}

bool TracedPresentation::isFading() const { return (fadeFrom_ || fadeTo_) && clock_() - fadeStartedAt_ < fadeSeconds; }

// The caller moves its texture in and stores what comes back: the same texture if the shape fits,
// else a new one whose contents are not yet a picture.
GLTexture TracedPresentation::fadeTexture(GLTexture current, const GLTexture& like) {
    if (fadeSameShape(current, like)) return current;
    return renderer_.texture(like.format(), like.width(), like.height());
}

// After pictures A, B and C, fadeFrom_ holds B and fadeTo_ holds C. A fade cut short therefore
// restarts from its full target, not from the blend on screen. After a size change the old target
// is gone, both shapes are remade and the next picture appears without a blend.
void TracedPresentation::beginFade(const GLTexture& to) {
    if (!fadeSameShape(fadeFrom_, to)) {
        fadeFrom_ = fadeTexture(std::move(fadeFrom_), to);
        fadeFromHoldsPicture_ = false;
    }
    if (!fadeSameShape(fadeTo_, to)) {
        fadeTo_ = fadeTexture(std::move(fadeTo_), to);
        fadeToHoldsPicture_ = false;
    }
    // The fade starts from what was last faded to.
    fadeFromHoldsPicture_ = fadeToHoldsPicture_ && renderer_.copyTexture(fadeTo_, fadeFrom_);
    // Has to follow the copy into fadeFrom_, or the previous picture would be overwritten before
    // it was saved.
    fadeToHoldsPicture_ = renderer_.copyTexture(to, fadeTo_);
    fadeStartedAt_ = clock_();
}

void TracedPresentation::presentFade(Drawable& onto, const GLTexture& fallback) {
    // Runs from 0 at the start to 1 after fadeSeconds; a clock reading before the start counts as
    // 0.
    const double t = std::max((clock_() - fadeStartedAt_) / fadeSeconds, 0.0);
    auto timed = PassTimer::timeCurrent("traced fade");
    // Blends while both textures hold pictures of the drawable's size, shows the target alone once
    // the time is up, and uses the fallback when the target holds no fitting picture.
    if (t < 1 && fadeFromHoldsPicture_ && fadeToHoldsPicture_ && fadeSameShape(fadeFrom_, fadeTo_) &&
        fadeTo_.width() == onto.width() && fadeTo_.height() == onto.height())
        resolver().resolveBlend(fadeTo_, fadeFrom_, float(t), onto.texture());
    else if (fadeToHoldsPicture_ && fadeTo_.width() == onto.width() && fadeTo_.height() == onto.height())
        resolver().resolve(fadeTo_, onto.texture());
    else
        resolver().resolve(fallback, onto.texture());
}

// ---- Probes ----

std::optional<TracedPresentation::Centroid> TracedPresentation::liveTracedCentroid(const TracedImage& albedo) {
    if (!probeReadable(albedo)) return std::nullopt;
    double sx = 0, sy = 0;
    std::int64_t count = 0;
    for (int y = 0; y < albedo.height; ++y)
        for (int x = 0; x < albedo.width; ++x) {
            if (!probeCovered(albedo, std::size_t(y) * std::size_t(albedo.width) + std::size_t(x))) continue;
            // Adds pixel centres as fractions of the image: column 0 of 4 counts as 0.125. Each
            // covered pixel weighs the same.
            sx += (x + 0.5) / albedo.width;
            sy += (y + 0.5) / albedo.height;
            ++count;
        }
    if (count == 0) return std::nullopt;
    return Centroid{sx / double(count), sy / double(count), count};
}

std::optional<TracedPresentation::Bounds> TracedPresentation::liveTracedBounds(const TracedImage& albedo) {
    if (!probeReadable(albedo)) return std::nullopt;
    // The limits start inverted, so the first covered pixel sets all four; maxX still at -1 means
    // none was found.
    int minX = albedo.width, minY = albedo.height, maxX = -1, maxY = -1;
    for (int y = 0; y < albedo.height; ++y)
        for (int x = 0; x < albedo.width; ++x) {
            if (!probeCovered(albedo, std::size_t(y) * std::size_t(albedo.width) + std::size_t(x))) continue;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    if (maxX < 0) return std::nullopt;
    const double w = albedo.width, h = albedo.height;
    // The far edges add 1 to include the last pixel: column 3 alone in a width of 8 spans 0.375 to
    // 0.5.
    return Bounds{minX / w, minY / h, (maxX + 1) / w, (maxY + 1) / h};
}

// Averages the colour of uncovered pixels over the whole image, not one corner. Images under 64
// pixels on a side, or with fewer than 64 uncovered pixels, give no value.
std::optional<TracedPresentation::Colour> TracedPresentation::liveGroundCorner(const TracedImage& albedo) {
    if (!probeReadable(albedo) || albedo.width < 64 || albedo.height < 64) return std::nullopt;
    double r = 0, g = 0, b = 0;
    std::int64_t count = 0;
    const std::size_t pixels = std::size_t(albedo.width) * std::size_t(albedo.height);
    for (std::size_t p = 0; p < pixels; ++p) {
        if (probeCovered(albedo, p)) continue;
        r += albedo.rgba[p * 4], g += albedo.rgba[p * 4 + 1], b += albedo.rgba[p * 4 + 2];
        ++count;
    }
    if (count < 64) return std::nullopt;
    return Colour{r / double(count), g / double(count), b / double(count)};
}

// The member versions read the albedo of the last accepted upload and give nothing while there is
// none.
std::optional<TracedPresentation::Centroid> TracedPresentation::liveTracedCentroid() const {
    return albedo_ ? liveTracedCentroid(*albedo_) : std::nullopt;
}
std::optional<TracedPresentation::Bounds> TracedPresentation::liveTracedBounds() const {
    return albedo_ ? liveTracedBounds(*albedo_) : std::nullopt;
}
std::optional<TracedPresentation::Colour> TracedPresentation::liveGroundCorner() const {
    return albedo_ ? liveGroundCorner(*albedo_) : std::nullopt;
}

} // namespace quib
