/*
 * Measures the canvas's frames and condenses the timings into medians, a 95th percentile and a
 * rate. A frame is a tick followed by endDraw, and the state left by one is what the other
 * measures from. The media clock times single frames, while the wall clock serves only the average
 * rate. GPU times arrive separately and are split into raster and ray-traced windows by their
 * sample count.
 */
#include "QUIBApp/Session/FrameCounter.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quib {

FrameCounter& FrameCounter::shared() {
    static FrameCounter instance(MainActor::sharedClock());
    return instance;
}

void FrameCounter::tick() {
    if (!started_) started_ = clock_->wallSeconds();
    frames += 1;
    const double now = clock_->mediaSeconds();
    // The first tick has no predecessor, so n ticks give n - 1 intervals.
    if (lastTick_) keepTimed(frameIntervals, (now - *lastTick_) * 1000);
    lastTick_ = now;
    drawing_ = true;
    // The bounded timings above are kept for every frame; the stamps and worst cases below only
    // while recording is on.
    if (!recordingFrames) return;
    const double t = clock_->mediaSeconds();
    if (lastDrawEnd_) worstBetweenDraws = std::max(worstBetweenDraws, (t - *lastDrawEnd_) * 1000);
    frameStamps.push_back(t);
    lastDrawStart_ = t;
}

void FrameCounter::endDraw() {
    // The exchange clears the flag, so a second endDraw without a new tick adds no draw time.
    if (std::exchange(drawing_, false) && lastTick_) keepTimed(drawTimes, (clock_->mediaSeconds() - *lastTick_) * 1000);
    if (!recordingFrames || !lastDrawStart_) return;
    const double t = clock_->mediaSeconds();
    worstInDraw = std::max(worstInDraw, (t - *lastDrawStart_) * 1000);
    lastDrawEnd_ = t;
}

void FrameCounter::keepRecent(std::vector<double>& values) {
    // Called after each push: at 31 values the oldest goes and 30 remain.
    if (values.size() > recentWindow)
        values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() - recentWindow));
}

void FrameCounter::keepTimed(std::vector<double>& values, double milliseconds) {
    // A full list of 4096 loses its oldest 1024 in one go, so the costly shift comes once in 1024
    // frames and the length stays within the window.
    if (values.size() >= timedWindow) values.erase(values.begin(), values.begin() + timedWindow / 4);
    values.push_back(milliseconds);
}

void FrameCounter::recordReadback(double milliseconds) { keepTimed(readbackTimes, milliseconds); }

void FrameCounter::recordGPU(double seconds, std::int64_t samples) {
    // Written as a negation so that NaN is turned away along with zero and negative times.
    if (!(seconds > 0)) return;
    const double ms = seconds * 1000;
    gpuSamples.push_back(ms);
    if (samples <= 0) {
        rasterRecent_.push_back(ms);
        keepRecent(rasterRecent_);
        return;
    }
    // A traced frame of 8 ms that added 4 samples counts as 2 ms a sample.
    perSample_.push_back(ms / static_cast<double>(samples));
    keepRecent(perSample_);
    costPerSample = median(perSample_);
    tracedRecent_.push_back(ms);
    keepRecent(tracedRecent_);
}

double FrameCounter::median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double FrameCounter::gpuP95() const { return p95(gpuSamples); }

double FrameCounter::p95(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // For 100 values this is index 95, the 96th smallest; the clamp below keeps the index inside
    // the list.
    const auto index = static_cast<std::size_t>(std::floor(static_cast<double>(values.size()) * 0.95));
    return values[std::min(values.size() - 1, index)];
}

double FrameCounter::rate() const {
    // One frame spans no interval, so a rate needs at least two.
    if (!started_ || frames < 2) return 0;
    const double s = clock_->wallSeconds() - *started_;
    return s > 0 ? static_cast<double>(frames) / s : 0;
}

} // namespace quib
