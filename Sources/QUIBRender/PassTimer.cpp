/*
 * Times labelled passes with pairs of GPU timestamps and turns them into millisecond spans.
 * beginFrame takes the next block of a ring, an attached pass takes a slot there and writes
 * counter 2 × slot at its start and 2 × slot + 1 at its end, and closeFrame hands the frame over
 * for spans to read. A block is reused after ringFrames frames, so results must be read before
 * then.
 */
#include "QUIBRender/PassTimer.hpp"

namespace quib {

PassTimer::PassTimer(std::unique_ptr<Counters> counters) : counters_(std::move(counters)) {}

// Clearing timer_ makes a second end, or the end of an empty Pass, do nothing.
void PassTimer::Pass::end() {
    if (!timer_) return;
    timer_->counters_->write(2 * slot_ + 1);
    timer_ = nullptr;
}

PassTimer::Pass PassTimer::timeCurrent(std::string label) {
    PassTimer* timer = current();
    return timer ? timer->attach(std::move(label)) : Pass();
}

void PassTimer::beginFrame() {
    frame_ = Frame{ring_ * passesPerFrame, {}};
    ring_ = (ring_ + 1) % ringFrames;
}

std::optional<PassTimer::Frame> PassTimer::closeFrame() {
    std::optional<Frame> out = std::move(frame_);
    // A moved-from optional still holds a value, so it must be reset to close the frame.
    frame_.reset();
    return out;
}

std::optional<std::int64_t> PassTimer::take(std::string label) {
    // Without an open frame or a free slot, the pass runs untimed.
    if (!frame_ || std::int64_t(frame_->labels.size()) >= passesPerFrame) return std::nullopt;
    const std::int64_t slot = frame_->base + std::int64_t(frame_->labels.size());
    frame_->labels.push_back(std::move(label));
    return slot;
}

PassTimer::Pass PassTimer::attach(std::string label) {
    const auto slot = take(std::move(label));
    if (!slot) return Pass();
    counters_->write(2 * *slot);
    return Pass(this, *slot);
}

std::vector<PassTimer::Span> PassTimer::spans(const Frame& frame, double since) const {
    const auto n = std::int64_t(frame.labels.size());
    if (n == 0) return {};
    const auto timestamps = counters_->resolve(2 * frame.base, 2 * n);
    if (!timestamps || timestamps->empty()) return {};
    const ClockPair first = counters_->sampleClocks();
    const ClockPair second = counters_->sampleClocks();
    return spans(frame, *timestamps, clockRatio(first, second), since);
}

double PassTimer::clockRatio(ClockPair first, ClockPair second) {
    const double dc = double(second.cpu) - double(first.cpu);
    const double dg = double(second.gpu) - double(first.gpu);
    // CPU ticks per GPU tick; 1 when either clock has not advanced.
    return dc > 0 && dg > 0 ? dc / dg : 1.0;
}

std::vector<PassTimer::Span> PassTimer::spans(const Frame& frame, std::span<const std::uint64_t> timestamps,
                                              double ratio, double since) {
    const std::size_t n = frame.labels.size();
    if (n == 0 || timestamps.size() < 2 * n) return {};
    std::vector<Span> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t start = timestamps[2 * i], end = timestamps[2 * i + 1];
        if (start == errorValue || end == errorValue || end < start) continue;
        // At ratio 1, 5,000,000 to 7,000,000 with since at 0.004 s gives 2 ms, starting at 1 ms.
        out.push_back({frame.labels[i], ratio * double(end - start) / 1'000'000,
                       ratio * double(start) / 1'000'000 - since * 1000});
    }
    return out;
}

} // namespace quib
