#pragma once

// Live traced frames made on a worker thread and handed back to the caller by a posted completion.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/Traced/LiveTracedFrame.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"
#include "QUIBStyle/Look/Lighting.hpp"

namespace quib {

// Makes live traced frames off the caller's thread: a frame is asked for
// with the camera, the view's sample index, the look, the size and a
// generation number, traced on a thread the producer owns (its tiles on a
// TBB arena of the given width) and handed back by a completion the poster
// runs on the caller's thread. A request of a newer generation cancels the
// frame in flight at its next tile and drops those waiting; a cancelled or
// superseded frame is never delivered. The tier's scene is only read while a
// frame runs; `rebuild` waits for the frame to stop.
class TracedFrameProducer {
public:
    // Runs a function on the caller's thread (its event loop), later.
    using Poster = std::function<void(std::function<void()>)>;

    struct Request {
        Camera camera{Vec3{0, 0, 0}, 50, Quat::identity(), 45, 1, 100, false};
        // The view's sample index at the start of this frame (0: first since
        // the view changed) and the samples to trace in it.
        std::int64_t sampleIndex = 0;
        int samples = 1;
        Lighting lighting = Lighting::threePoint;
        Vec3 background{0, 0, 0};
        int bounces = 3;
        int width = 0;
        int height = 0;
        // Whether the frame's picture will be shown.
        bool present = true;
        std::uint64_t generation = 0;
    };

    struct Result {
        std::uint64_t generation = 0;
        std::int64_t sampleIndex = 0;
        int samples = 0;
        // The finished picture (linear float RGBA) and the same as blue,
        // green, red, alpha bytes, rows top first.
        TracedImage picture;
        std::vector<std::uint8_t> bgra;
        // The albedo guide the picture was traced with, for the probes.
        std::shared_ptr<const TracedImage> albedo;
        // The frame's error (an image that could not be made); no picture then.
        std::exception_ptr error;
    };
    using Completion = std::function<void(Result)>;

    struct Settings {
        bool unifiedSettle = true;
        bool coverageAA = true;
        bool rayReprojection = true;
        bool boundaryAA = true;
    };

    // `threads` 0 takes TBB's default width. The tier must outlive the producer.
    TracedFrameProducer(RayTracedTierC& tier, Poster poster, int threads = 0);
    // Cancels the frame in flight and waits for the worker.
    ~TracedFrameProducer();
    TracedFrameProducer(const TracedFrameProducer&) = delete;
    TracedFrameProducer& operator=(const TracedFrameProducer&) = delete;

    // Queues a frame; false, queuing nothing, for a generation older than one
    // already asked for or a size below 1 × 1. Frames of one generation run in
    // the order asked.
    bool request(const Request& request, Completion completion);
    // Cancels whatever is asked for or in flight, waits until no frame runs
    // and runs `build` on the tier with no frame running; the histories start
    // again after it.
    void rebuild(const std::function<void(RayTracedTierC&)>& build);
    // Taken by the frames that start after it.
    void setSettings(const Settings& settings);
    // Blocks until nothing is queued or running (the completions may still
    // be waiting in the poster).
    void waitIdle();
    std::uint64_t latestGeneration() const;

    // The bytes of a float picture as the drawable takes them: each channel
    // clamped to [0, 1] and scaled to 255, truncated; a non-finite one is 0.
    static std::vector<std::uint8_t> bytesOf(const TracedImage& picture);

private:
    struct Job {
        Request request;
        Completion completion;
    };
    // What a posted completion checks after the producer may be gone.
    struct Shared {
        std::atomic<std::uint64_t> latest{0};
    };

    struct Arena;
    void run();
    void make(const Job& job, const std::atomic<bool>& cancel);

    RayTracedTierC& tier_;
    Poster poster_;
    std::unique_ptr<Arena> arena_;
    LiveTracedFrame frame_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();

    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> waiting_;
    Settings settings_;
    bool running_ = false;
    bool stopping_ = false;
    std::shared_ptr<std::atomic<bool>> inFlight_;
    // Held by a running frame; a rebuild takes it to keep frames off the scene.
    std::mutex scene_;
    std::thread worker_;
};

} // namespace quib
