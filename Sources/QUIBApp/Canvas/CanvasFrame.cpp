// The canvas engine's display tick: the raster frame, or the newest traced batch for the view.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBRender/Export/Shell.hpp"
#include "QUIBRender/Figure/TracedFigure.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"

namespace quib {


// A stated ground wins over everything. Next, an empty canvas or a dark appearance takes the
// viewport's ground. Only a structure in a light appearance follows the background setting:
// "white" gives lightness 1, any other value a near-black of 0.05.
Colour CanvasEngine::groundOf(const FrameInputs& inputs) {
    if (stated()) return *stated();
    if (!inputs.structure || inputs.darkAppearance) return inputs.viewportGround;
    return inputs.appearance.background == "white" ? OKLab::resolve(1, 0, 0) : OKLab::resolve(0.05f, 0, 0);
}

// Answers for the picture last drawn, following the flag drawFrame leaves behind, and gives
// nothing when too little ground is visible to speak of.
std::optional<Colour> CanvasEngine::shownGround() {
    if (showedTraced_) {
        if (!presentation_) return std::nullopt;
        const auto corner = presentation_->liveGroundCorner();
        if (!corner) return std::nullopt;
        return Colour{float(corner->r), float(corner->g), float(corner->b), 1};
    }
    const auto size = renderer_->liveIDBufferSize();
    if (!rasterGround_ || !size || size->first < 64 || size->second < 64) return std::nullopt;
    const auto covered = renderer_->liveAtomCentroid();
    // Widened before multiplying, so a large buffer cannot overflow int.
    const std::int64_t all = std::int64_t(size->first) * size->second;
    // At least 64 pixels must be left over: a 100x100 buffer with 9950 covered leaves 50, so no
    // ground is reported.
    if (all - (covered ? covered->count : 0) < 64) return std::nullopt;
    return rasterGround_;
}

// Sizes a batch by the seconds t since the camera last moved and the measured cost of a sample.
// With a limit of 8 and a cost of 10, t = 0.1 gives 1, t = 1 gives 2 (33/10 is 3, capped at 2),
// and t = 3 gives 6 (66/10). Small batches early on keep the picture quick to follow a moving
// camera.
int CanvasEngine::traceBatch(int limit, double t, double costPerSample) {
    // A cost of 0.1 or less counts as unmeasured, which also keeps zero out of the divisions
    // below.
    const std::optional<double> s = costPerSample > 0.1 ? std::optional<double>(costPerSample) : std::nullopt;
    if (t < 0.25) return 1;
    if (t < 2) {
        if (!s) return limit > 1 ? std::min(limit, 2) : limit;
        const int m = int(std::trunc(33 / *s));
        // A sample dearer than the whole allowance still gets a batch of one, or refinement would
        // stop.
        if (m < 1) return std::min(limit, 1);
        return limit > 1 ? std::min(m, 2) : std::min(m, limit);
    }
    if (!s) return limit;
    return std::min(std::max(int(std::trunc(66 / *s)), 1), limit);
}

int CanvasEngine::traceBatch(int limit) const {
    return traceBatch(limit, MainActor::clock().mediaSeconds() - lastCameraMove, FrameCounter::costPerSample);
}

// True on the first frame as well, when no camera has been drawn yet. A move discards the samples
// of both tiers, since they were taken from the old view, and marks the picking IDs as out of
// date.
bool CanvasEngine::cameraMovedSinceLastFrame() {
    if (drawnCamera_ && *drawnCamera_ == camera_) return false;
    drawnCamera_ = camera_;
    lastCameraMove = MainActor::clock().mediaSeconds();
    if (accumulation_) accumulation_->reset();
    restartTraced();
    pickIDsStale = true;
    return true;
}

// The view's traced refinement starts again: a batch in flight is of another view.
void CanvasEngine::restartTraced() {
    tracedSamples_ = 0;
    arrived_.reset();
    batchInFlight_ = false;
    // The old batch still comes back, but its number no longer matches, so requestBatch's callback
    // drops it.
    ++generation_;
}

// Whether nothing in the built figure keeps it from being traced: asked of
// the figure's arrays once per build, not on every tick.
bool CanvasEngine::traceable(const SceneState& scene) {
    if (!traceable_) {
        // Without a built scene the questions are put to empty arrays.
        const TracedFigure::GPUScene gpu = scene_ ? TracedFigure::arrays(*scene_) : TracedFigure::GPUScene{};
        traceable_ = TracedFigure::untraceable(scene, &gpu).empty() && TracedFigure::obstacles(scene, &gpu).empty();
    }
    return *traceable_;
}

// Returns true only with a tracer and producer ready for use. On false both are gone and the
// revision is 0, so the next call tries again and the frame falls back to raster.
bool CanvasEngine::prepareTracer(const SceneState& scene, const SceneGPUState& state) {
    (void)scene;
    if (tracedRevision == 1 && tracer_ && producer_) return true;
    // The producer holds the old tier: it goes first.
    producer_.reset();
    tracer_.reset();
    // Samples already counted belong to the old tracer and must not be continued by the new one.
    restartTraced();
    try {
        auto tracer = std::make_unique<RayTracedTierC>(device_->caps());
        const RayTracedTierC::Counts counts = TracedFigure::build(*tracer, TracedFigure::arrays(state));
        // An empty figure gives the tracer nothing to hit. The new tier is still a local here, so
        // it is released on return.
        if (counts.atoms == 0 && counts.triangles == 0 && counts.bonds == 0) {
            tracedRevision = 0;
            return false;
        }
        tracer_ = std::move(tracer);
        producer_ = std::make_unique<TracedFrameProducer>(
            *tracer_, [](std::function<void()> work) {
                // Held for the call: the main thread may install another scheduler meanwhile.
                const std::shared_ptr<Scheduler> scheduler = MainActor::sharedScheduler();
                scheduler->post(std::move(work));
            });
        // Made once and kept across later rebuilds of the tracer.
        if (!presentation_)
            presentation_ =
                std::make_unique<TracedPresentation>(*renderer_, [] { return MainActor::clock().mediaSeconds(); });
    } catch (const std::exception&) {
        // The same order as above: the producer refers to the tracer, so it is released before it.
        producer_.reset();
        tracer_.reset();
        tracedRevision = 0;
        return false;
    }
    tracedRevision = 1;
    FrameCounter::tracerBuilds += 1;
    return true;
}

// The next batch goes to the producer's thread; the tick never waits for it.
void CanvasEngine::requestBatch(const Drawable& drawable, const FrameInputs& inputs, const Colour& ground) {
    // One batch at a time, and none once the target is reached.
    if (batchInFlight_ || tracedSamples_ >= tracedTarget || !producer_ || !inputs.scene) return;
    TracedFrameProducer::Request request;
    request.camera = camera_;
    request.sampleIndex = tracedSamples_;
    // Never asks past the target: with 4 samples left and a batch size of 8, 4 are requested.
    request.samples = std::max(1, std::min(traceBatch(tracedBatchLimit), int(tracedTarget - tracedSamples_)));
    request.lighting = TracedFigure::lighting(*inputs.scene);
    request.background = {ground.r, ground.g, ground.b};
    request.bounces = 2;
    request.width = drawable.width();
    request.height = drawable.height();
    request.generation = generation_;
    // The result may arrive after the engine is gone, so the callback tests this token before it
    // touches any member.
    const std::weak_ptr<bool> alive = alive_;
    batchInFlight_ = producer_->request(request, [this, alive](TracedFrameProducer::Result result) {
        if (const auto held = alive.lock(); !held || !*held) return;
        batchInFlight_ = false;
        // A failed or outdated result is dropped, yet the in-flight flag is already lowered, so a
        // later tick can ask again.
        if (result.generation == generation_ && !result.error) arrived_ = std::move(result);
    });
}

// One tick: settle the ground, turn and compare the camera, then try the traced picture and fall
// through to raster when it has nothing to show. The order matters, because a changed ground or
// camera must discard old samples before any are drawn or requested.
void CanvasEngine::drawFrame(Drawable& drawable, const FrameInputs& inputs) {
    FrameCounter& counter = FrameCounter::shared();
    // Earlier frames the GPU has finished hand over their times (the
    // completed handlers run here) and leave the queue; nothing waits.
    renderer_->queue().pollCompletions();
    const Colour ground = groundOf(inputs);
    // The ground is part of every accumulated sample, so a new colour cannot be blended with the
    // old ones.
    if (!tracedGround_ || !(*tracedGround_ == ground)) {
        tracedGround_ = ground;
        if (accumulation_) accumulation_->reset();
        restartTraced();
    }
    counter.tick();

    // Automatic spin: 24° a second, never more than a quarter second's worth at once.
    if (inputs.spinAxis && inputs.lastSpinTick) {
        const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        // A tick 0.1 s after the last turns 2.4°, while a stall of a full second counts as 0.25 s
        // and turns 6°, so the view does not jump.
        const double elapsed = std::min(now - *inputs.lastSpinTick, 0.25);
        *inputs.lastSpinTick = now;
        // The system clock can be set back; a negative step is skipped, but the new time has been
        // stored and the spin resumes from it.
        if (elapsed > 0) {
            const float theta = float(elapsed) * 24.0f * std::numbers::pi_v<float> / 180.0f;
            camera_.orbit((inputs.spinAxis->y + inputs.spinAxis->z) * theta, inputs.spinAxis->x * theta);
            if (accumulation_) accumulation_->reset();
            counter.degreesTurned += double(theta) * 180.0 / std::numbers::pi;
        }
    }
    ChromeInsets::apply(*this);

    counter.cameraDistance = camera_.distance;
    counter.cameraTarget = FrameCounter::Float3{camera_.target.x, camera_.target.y, camera_.target.z};
    const Vec3 eye = camera_.eye(), right = camera_.right(), up = camera_.up();
    counter.cameraEye = {eye.x, eye.y, eye.z};
    counter.canvasAtoms = geometry_ ? geometry_->atomCount() : 0;
    counter.cameraRight = FrameCounter::Float3{right.x, right.y, right.z};
    counter.cameraUp = FrameCounter::Float3{up.x, up.y, up.z};
    // The field of view is in degrees, so dividing by 360 both halves it and converts it: 60° at
    // distance 10 gives about 5.77.
    counter.cameraHalfHeight = camera_.distance * std::tan(camera_.fieldOfView * std::numbers::pi_v<float> / 360.0f);

    // Peers and alignments are drawn by the raster tier alone.
    const bool wantsTracing = inputs.scene && scene_ && TracedFigure::wanted(*inputs.scene) &&
                              traceable(*inputs.scene) && composed_.empty() && !selfInstances_ &&
                              device_->caps().supportsRayTracing;
    counter.wantsTracing = wantsTracing;
    // Asked after the spin, so that this tick's own turn counts as a move.
    const bool moved = cameraMovedSinceLastFrame();
    counter.drawableWidth = drawable.width();
    const int target = wantsTracing ? tracedTarget : rasterTarget;
    // Raster samples pile up only in the settled tier and only until the target; otherwise the
    // frame is drawn without accumulation.
    const bool rasterAccumulates =
        scheduler_.tier() == RenderTier::settled && accumulation_ && accumulation_->samples() < target;
    counter.settledSamples = accumulation_ ? accumulation_->samples() : 0;

    const Colour clear = ground;
    ImpostorRenderer::LiveFrame raster;
    // The frame borrows raw pointers to what the engine holds, so it must not outlive this call.
    raster.geometry = geometry_.get();
    raster.bonds = bonds_.get();
    raster.ribbon = scene_ && scene_->ribbonBuffers ? scene_->ribbonBuffers.get() : nullptr;
    raster.instances = instances_.get();
    raster.camera = &camera_;
    raster.clear = {clear.r, clear.g, clear.b, 1};
    raster.colourVision = inputs.colourVision;
    // Atoms carry their own materials (see layMaterials); this is the rest's.
    raster.material = drawnMaterial_;
    raster.lighting = Lighting::threePoint;
    if (scene_ && scene_->transparentSurfaceBuffers)
        raster.transparent =
            ImpostorRenderer::Transparent{scene_->transparentSurfaceBuffers.get(), scene_->surfaceAlpha};
    for (const Composed& peer : composed_)
        raster.peers.push_back({peer.state.geometry.get(), peer.state.bonds.get(),
                                peer.state.ribbonBuffers ? peer.state.ribbonBuffers.get() : nullptr,
                                peer.instances.get()});

    const auto endDraw = [&counter] { counter.endDraw(); };
    const RenderTier tier = scheduler_.tier();
    // The tests run left to right, so a tracer is built only once tracing is wanted and the tier
    // allows it.
    if (wantsTracing && tier != RenderTier::publication && scene_ && accumulation_ &&
        prepareTracer(*inputs.scene, *scene_) && tracer_ && producer_ && presentation_) {
        // The picking IDs come from one raster frame that is never shown.
        if (pickIDsStale && !moved && geometry_) {
            pickIDsStale = false;
            ImpostorRenderer::LiveFrame ids = raster;
            ids.accumulation = nullptr;
            ids.sampleIndex = 0;
            ids.present = false;
            try {
                renderer_->draw(drawable, ids);
            } catch (const std::exception&) {}
        }
        // A batch back for this view: shown when it is a step worth showing.
        if (arrived_ && arrived_->generation == generation_) {
            // Moved out and cleared at once, so a batch is shown or counted a single time.
            TracedFrameProducer::Result result = std::move(*arrived_);
            arrived_.reset();
            const std::int64_t from = tracedSamples_;
            // The next request starts where this batch ended: index 4 with 2 samples continues at
            // 6.
            tracedSamples_ = result.sampleIndex + result.samples;
            const bool viewChanged = !lastShownCamera_ || !(*lastShownCamera_ == camera_);
            const bool newPicture = RefinementSteps::shows(from, tracedSamples_, tracedTarget, viewChanged);
            // A running fade needs frames even when this batch is not a step worth showing.
            const bool present = newPicture || presentation_->isFading();
            try {
                presentation_->drawTraced(drawable, result, !pickIDsStale, inputs.colourVision, present, newPicture);
                counter.tracedFrames += 1;
                counter.tracedNewFrames += 1;
                if (newPicture) {
                    counter.refinementsShown += 1;
                    lastShownCamera_ = camera_;
                    shownTracedSamples_ = tracedSamples_;
                }
                // A traced picture on screen: its samples, not the raster accumulation's, are what settled.
                counter.settledSamples = shownTracedSamples_;
                // Asked for before returning, so the tracer works on while this picture is on
                // screen.
                requestBatch(drawable, inputs, ground);
                showedTraced_ = true;
                endDraw();
                return;
            } catch (const std::exception&) {}
        }
        requestBatch(drawable, inputs, ground);
        // Nothing new arrived, or drawing it failed, so the last traced picture is presented
        // again. The count returns to zero whenever the view restarts, which keeps a picture of
        // the old view from being repeated.
        if (tracedSamples_ > 0) {
            try {
                if (presentation_->presentTraced(drawable, !pickIDsStale, inputs.colourVision)) {
                    counter.tracedFrames += 1;
                    counter.settledSamples = shownTracedSamples_;
                    showedTraced_ = true;
                    endDraw();
                    return;
                }
            } catch (const std::exception&) {}
        }
    }

    // Reached when tracing is not wanted, has no picture for this view yet, or threw.
    counter.rasterFrames += 1;
    showedTraced_ = false;
    // Kept for shownGround, which answers with it while the raster picture is up.
    rasterGround_ = clear;
    raster.accumulation = rasterAccumulates ? accumulation_.get() : nullptr;
    raster.sampleIndex = accumulation_ ? accumulation_->samples() : 0;
    raster.present = true;
    try {
        // With no geometry nothing is drawn, but the counters below are still filled and the draw
        // is still closed.
        if (geometry_) renderer_->draw(drawable, raster);
    } catch (const std::exception&) {}
    counter.composedPeers = std::int64_t(composed_.size());
    counter.composedAtoms = 0;
    counter.composedAligned = selfInstances_ ? 1 : 0;
    for (const Composed& peer : composed_) {
        // A peer without geometry adds no atoms, though it is included in the peer count above.
        if (peer.state.geometry) counter.composedAtoms += peer.state.geometry->atomCount();
        if (peer.aligned) counter.composedAligned += 1;
    }
    endDraw();
}

} // namespace quib
