#pragma once

// The app-wide frame counter: what the 3-D canvas drew, where its camera is, the GPU's frame times.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "QUIBApp/Base/MainActor.hpp"

namespace quib {

// The app-wide blackboard of the 3-D canvas: what it drew, where the camera
// is, and the GPU's frame times. Plain values that readers poll; main actor
// only. Times in milliseconds unless said; media times in seconds.
class FrameCounter {
public:
    using Float3 = std::array<float, 3>;
    static constexpr std::size_t recentWindow = 30;

    static FrameCounter& shared();
    explicit FrameCounter(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

    std::int64_t frames = 0;
    double worstInDraw = 0;
    double worstBetweenDraws = 0;
    std::int64_t canvasAtoms = 0;
    bool sessionHasStructure = false;
    std::int64_t sessionStatements = 0;
    std::int64_t sessionCards = 0;
    bool recordingFrames = false;
    std::vector<double> frameStamps;
    std::int64_t rasterFrames = 0;
    std::int64_t tracedNewFrames = 0;
    bool wantsTracing = false;
    std::int64_t drawableWidth = 0;
    std::int64_t settledSamples = 0;
    std::int64_t composedPeers = 0;
    std::int64_t composedAtoms = 0;
    std::int64_t composedAligned = 0;
    double degreesTurned = 0;
    std::optional<double> cameraDistance;
    std::int64_t refinementsShown = 0;
    Float3 cameraEye{0, 0, 0};
    std::optional<Float3> cameraTarget;
    std::optional<Float3> cameraRight;
    std::optional<Float3> cameraUp;
    std::optional<float> cameraHalfHeight;
    std::int64_t tracedFrames = 0;
    std::vector<double> gpuSamples; // every report since launch, never trimmed
    // Main-actor milliseconds of the newest `timedWindow` frames: from one
    // frame's start to the next, in the frame's drawing, and in taking the
    // finished read-back into the picture shown.
    static constexpr std::size_t timedWindow = 4096;
    std::vector<double> frameIntervals, drawTimes, readbackTimes;

    // One per process.
    static inline double costPerSample = 0;
    static inline std::int64_t sceneBuilds = 0;
    static inline std::int64_t tracerBuilds = 0;

    // First thing in the drawing of every frame.
    void tick();
    // When the drawing of a frame returns, on every path out of it.
    void endDraw();
    // A GPU frame time in seconds and the ray-traced samples that frame added.
    void recordGPU(double seconds, std::int64_t samples);
    void recordReadback(double milliseconds);

    double recentRasterMedian() const { return median(rasterRecent_); }
    double recentTracedMedian() const { return median(tracedRecent_); }
    double recentCostPerSample() const { return median(perSample_); }
    double gpuMedian() const { return median(gpuSamples); }
    double gpuP95() const;
    // Frames per second since the first tick.
    double rate() const;

    // 0 for none; the upper of the two middle values for an even count.
    static double median(std::vector<double> values);
    // The value below which 95 % of them lie; 0 for none.
    static double p95(std::vector<double> values);

private:
    static void keepRecent(std::vector<double>& values);
    static void keepTimed(std::vector<double>& values, double milliseconds);

    std::shared_ptr<Clock> clock_;
    std::optional<double> started_;
    std::optional<double> lastDrawStart_;
    std::optional<double> lastDrawEnd_;
    std::optional<double> lastTick_;
    bool drawing_ = false;
    std::vector<double> rasterRecent_;
    std::vector<double> tracedRecent_;
    std::vector<double> perSample_;
};

} // namespace quib
