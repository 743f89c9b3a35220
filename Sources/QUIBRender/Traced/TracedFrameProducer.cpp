/*
 * Runs queued trace jobs one at a time on a single worker thread and posts each finished picture
 * back through the poster. `request` puts a job in the queue, `run` takes it out, and `make`
 * traces its samples inside the arena and posts the result. `mutex_` guards the queue, settings
 * and cancel flag, while `scene_` is held for the length of a frame or a rebuild; neither is taken
 * while the other is held. A newer generation raises the flag of the running frame, and its result
 * is then dropped.
 */
#include "QUIBRender/Traced/TracedFrameProducer.hpp"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace quib {

// Defined here because the header only declares it, which keeps TBB's headers out of that file.
struct TracedFrameProducer::Arena {
    tbb::task_arena arena;
};

TracedFrameProducer::TracedFrameProducer(RayTracedTierC& tier, Poster poster, int threads)
    : tier_(tier), poster_(std::move(poster)),
      arena_(std::make_unique<Arena>(Arena{tbb::task_arena(threads > 0 ? threads : tbb::task_arena::automatic)})) {
    // Started in the body, once every member `run` uses has been constructed.
    worker_ = std::thread([this] { run(); });
}

TracedFrameProducer::~TracedFrameProducer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so the worker cannot test its wait condition just before this and
        // then sleep through the notification.
        stopping_ = true;
        waiting_.clear();
        if (inFlight_) inFlight_->store(true);
    }
    wake_.notify_all();
    worker_.join();
}

bool TracedFrameProducer::request(const Request& request, Completion completion) {
    if (request.width < 1 || request.height < 1) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::uint64_t latest = shared_->latest.load();
        // With 5 the latest, a request of 4 is refused, another 5 joins the queue, and a 6 empties
        // the queue and cancels the running frame.
        if (request.generation < latest) return false;
        if (request.generation > latest) {
            shared_->latest.store(request.generation);
            waiting_.clear();
            if (inFlight_) inFlight_->store(true);
        }
        waiting_.push_back(Job{request, std::move(completion)});
    }
    wake_.notify_one();
    return true;
}

void TracedFrameProducer::rebuild(const std::function<void(RayTracedTierC&)>& build) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (inFlight_) inFlight_->store(true);
    }
    // The frame in flight stops at its next tile and lets go of the scene;
    // the frames waiting run on the new one, whose build count starts their
    // histories again.
    std::lock_guard<std::mutex> scene(scene_);
    // Still under `scene_`: a job the worker has already taken waits at its own lock until the
    // build returns.
    build(tier_);
}

void TracedFrameProducer::setSettings(const Settings& settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = settings;
}

void TracedFrameProducer::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    // `run` pops a job and sets `running_` under one lock, so a job between queue and tracing is
    // never mistaken for idle.
    idle_.wait(lock, [&] { return !running_ && waiting_.empty(); });
}

std::uint64_t TracedFrameProducer::latestGeneration() const { return shared_->latest.load(); }

std::vector<std::uint8_t> TracedFrameProducer::bytesOf(const TracedImage& picture) {
    const std::size_t pixels = std::size_t(std::max(picture.width, 0)) * std::size_t(std::max(picture.height, 0));
    std::vector<std::uint8_t> bytes(pixels * 4);
    // A picture with fewer values than its size needs gives all-zero bytes, alpha included, rather
    // than a read past its end.
    if (picture.rgba.size() < pixels * 4) return bytes;
    const auto byte = &TracedImage::byte;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pixels, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t p = r.begin(); p < r.end(); ++p) {
            bytes[4 * p + 0] = byte(picture.rgba[4 * p + 2]);
            bytes[4 * p + 1] = byte(picture.rgba[4 * p + 1]);
            bytes[4 * p + 2] = byte(picture.rgba[4 * p + 0]);
            bytes[4 * p + 3] = 255;
        }
    });
    return bytes;
}

void TracedFrameProducer::run() {
    for (;;) {
        Job job;
        std::shared_ptr<std::atomic<bool>> cancel;
        Settings settings;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            job = std::move(waiting_.front());
            waiting_.pop_front();
            // A fresh flag for each job, so a cancel meant for one frame cannot stop the next.
            cancel = std::make_shared<std::atomic<bool>>(false);
            inFlight_ = cancel;
            running_ = true;
            settings = settings_;
        }
        {
            std::lock_guard<std::mutex> scene(scene_);
            frame_.unifiedSettle = settings.unifiedSettle;
            frame_.coverageAA = settings.coverageAA;
            frame_.rayReprojection = settings.rayReprojection;
            frame_.boundaryAA = settings.boundaryAA;
            make(job, *cancel);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_ = false;
            inFlight_.reset();
        }
        idle_.notify_all();
    }
}

void TracedFrameProducer::make(const Job& job, const std::atomic<bool>& cancel) {
    const Request& r = job.request;
    auto result = std::make_shared<Result>();
    result->generation = r.generation;
    result->sampleIndex = r.sampleIndex;
    result->samples = std::max(r.samples, 1);
    bool finished = false;
    // The frame's samples are kept only when it is delivered.
    frame_.beginBatch();
    try {
        arena_->arena.execute([&] {
            // The batch's first sample moves only when it is the view's
            // first and alone; only the last one's picture is shown.
            const TracedImage* picture = nullptr;
            for (int t = 0; t < result->samples; ++t) {
                const bool last = t + 1 == result->samples;
                // For example, a batch of 4 from index 8 traces samples 8 to 11, none of them
                // moving, and only 11 may be presented.
                const bool moving = t == 0 && r.sampleIndex == 0 && result->samples == 1;
                picture = frame_.tracedLiveFrame(tier_, r.camera, r.sampleIndex + t, r.background, r.bounces,
                                                 r.lighting, moving, r.present && last, r.width, r.height, &cancel);
                // Leaves only the lambda; `finished` stays false, so nothing is posted.
                if (!picture) return;
            }
            result->picture = *picture;
            result->bgra = bytesOf(*picture);
            result->albedo = frame_.liveAlbedo();
            finished = true;
        });
    } catch (...) {
        result->error = std::current_exception();
        // An error counts as finished so that it reaches the completion, though its batch is not
        // kept.
        finished = true;
    }
    // The flag is tested as well as the generation because a rebuild cancels without changing the
    // generation.
    const bool stands = finished && !cancel.load() && shared_->latest.load() == r.generation;
    frame_.endBatch(stands && !result->error);
    if (!stands || !poster_) return;
    // Checked again on the caller's thread: a newer request may have come
    // while the completion waited to run.
    poster_([shared = shared_, result, completion = job.completion] {
        // Uses only captured copies and never `this`, so it can run after the producer is
        // destroyed.
        if (shared->latest.load() != result->generation || !completion) return;
        completion(std::move(*result));
    });
}

} // namespace quib
