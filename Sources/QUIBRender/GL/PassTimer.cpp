/*
 * Measures how long labelled GPU passes take, using a ring of timestamp slots. beginFrame claims a
 * stretch of the ring, attach writes a pass's start sample and Pass::end its end sample, and
 * closeFrame hands the frame over for spans to read later. Slot n owns samples 2n and 2n + 1. A
 * frame stays readable only until ringFrames newer ones have begun.
 */
#include "QUIBRender/GL/PassTimer.hpp"

#include "QUIBRender/GL/GLDevice.hpp"

namespace quib {

namespace {

// The samples as GL timestamp queries. A sample not written since its frame
// began reads as the error value rather than an older frame's time.
class GLTimestampCounters final : public PassTimer::Counters {
public:
    GLTimestampCounters() { glGenQueries(GLsizei(PassTimer::sampleCount), queries_); }
    ~GLTimestampCounters() override { glDeleteQueries(GLsizei(PassTimer::sampleCount), queries_); }
    GLTimestampCounters(const GLTimestampCounters&) = delete;
    GLTimestampCounters& operator=(const GLTimestampCounters&) = delete;

    void write(std::int64_t sample) override {
        if (sample < 0 || sample >= PassTimer::sampleCount) return;
        glQueryCounter(queries_[sample], GL_TIMESTAMP);
        written_[sample] = true;
    }

    // Asking for GL_QUERY_RESULT waits until the GPU has reached that timestamp, so reading a
    // recent frame can stall the caller. Unwritten samples are skipped and keep errorValue.
    std::optional<std::vector<std::uint64_t>> resolve(std::int64_t first, std::int64_t count) override {
        if (first < 0 || count < 0 || first + count > PassTimer::sampleCount) return std::nullopt;
        std::vector<std::uint64_t> out(std::size_t(count), PassTimer::errorValue);
        for (std::int64_t k = 0; k < count; ++k) {
            if (!written_[first + k]) continue;
            GLuint64 value = 0;
            glGetQueryObjectui64v(queries_[first + k], GL_QUERY_RESULT, &value);
            out[std::size_t(k)] = value;
        }
        return out;
    }

    // GL's timestamp counter counts nanoseconds, so the GPU tick is the CPU
    // nanosecond and both readings come from it: the ratio is exactly 1,
    // where two clocks read a moment apart would add noise that the absolute
    // start times magnify.
    PassTimer::ClockPair sampleClocks() override {
        GLint64 gpu = 0;
        glGetInteger64v(GL_TIMESTAMP, &gpu);
        return {std::uint64_t(gpu), std::uint64_t(gpu)};
    }

    void forget(std::int64_t first, std::int64_t count) override {
        for (std::int64_t k = first; k < first + count && k < PassTimer::sampleCount; ++k)
            if (k >= 0) written_[k] = false;
    }

private:
    GLuint queries_[PassTimer::sampleCount] = {};
    bool written_[PassTimer::sampleCount] = {};
};

} // namespace

// Returns null when timing is unavailable. The thread check comes before construction because the
// counters create their queries at once, which needs the context current here.
std::unique_ptr<PassTimer> PassTimer::make(const std::shared_ptr<GLDevice>& device) {
    if (!device || device->caps().timestampBits <= 0 || device->faults().refuseTimer) return nullptr;
    if (!device->isCurrentThread()) return nullptr;
    return std::make_unique<PassTimer>(std::make_unique<GLTimestampCounters>());
}

PassTimer::PassTimer(std::unique_ptr<Counters> counters) : counters_(std::move(counters)) {}

// Clearing timer_ makes a second end() do nothing, so the end sample is not overwritten by a later
// time.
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
    // fetch_add returns the old count, so adding 1 gives the first frame serial 1, matching begun_
    // after the increment.
    frame_ = Frame{ring_ * passesPerFrame, {}, begun_.fetch_add(1, std::memory_order_relaxed) + 1};
    counters_->forget(2 * frame_->base, 2 * passesPerFrame);
    ring_ = (ring_ + 1) % ringFrames;
}

std::optional<PassTimer::Frame> PassTimer::closeFrame() {
    std::optional<Frame> out = std::move(frame_);
    // A moved-from optional still holds a value; without the reset, take would go on handing out
    // slots in the closed frame.
    frame_.reset();
    return out;
}

// The number of labels is also the next free offset. Outside a frame, or once it is full, nothing
// is returned and the pass goes untimed.
std::optional<std::int64_t> PassTimer::take(std::string label) {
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
    // Drops frames whose slots have been claimed again: were ringFrames 3, frame 5 would be
    // readable until frame 8 begins.
    if (begun_.load(std::memory_order_relaxed) - frame.serial >= std::uint64_t(ringFrames)) return {};
    const auto timestamps = counters_->resolve(2 * frame.base, 2 * n);
    if (!timestamps || timestamps->empty()) return {};
    const ClockPair first = counters_->sampleClocks();
    const ClockPair second = counters_->sampleClocks();
    return spans(frame, *timestamps, clockRatio(first, second), since);
}

double PassTimer::clockRatio(ClockPair first, ClockPair second) {
    const double dc = double(second.cpu) - double(first.cpu);
    const double dg = double(second.gpu) - double(first.gpu);
    // Falls back to 1 when either clock did not advance between the readings, which also avoids
    // dividing by zero.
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
        // A pass that was never ended, or whose end precedes its start, is left out; the unsigned
        // subtraction below would otherwise wrap.
        if (start == errorValue || end == errorValue || end < start) continue;
        // Timestamps are in nanoseconds, since is in seconds and the results in milliseconds: with
        // ratio 1, start 5,000,000, end 7,500,000 and since 0.004, the pass lasts 2.5 and starts
        // at 5 - 4 = 1.
        out.push_back({frame.labels[i], ratio * double(end - start) / 1'000'000,
                       ratio * double(start) / 1'000'000 - since * 1000});
    }
    return out;
}

} // namespace quib
