#pragma once

// The GPU timer of a frame's labelled passes, read back from timestamp samples.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quib {

class GLDevice;

// Times the labelled GPU passes of a frame with timestamp samples written at
// each pass's start and end, read back once the frame has finished.
//
// The 128 samples form a ring of four frames of 16 passes, two samples each:
// frame k of the ring owns slots 16k … 16k + 15, and slot s writes samples 2s
// and 2s + 1. Four frames may be in flight before a fifth reuses the first
// quarter. A frame's 17th and later passes go untimed.
class PassTimer {
public:
    static constexpr std::int64_t ringFrames = 4;
    static constexpr std::int64_t passesPerFrame = 16;
    static constexpr std::int64_t sampleCount = ringFrames * passesPerFrame * 2;
    // A sample the GPU never wrote.
    static constexpr std::uint64_t errorValue = ~std::uint64_t(0);

    struct Frame {
        std::int64_t base = 0; // first slot
        std::vector<std::string> labels;
        std::uint64_t serial = 0; // which beginFrame() opened it, from 1
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    struct Span {
        std::string label;
        double ms;   // duration
        double atMs; // start, from the `since` given to spans()
        friend bool operator==(const Span&, const Span&) = default;
    };
    // One reading of the CPU clock and the GPU clock taken together.
    struct ClockPair {
        std::uint64_t cpu, gpu;
    };

    // Where the samples live: GPU timestamp queries in the renderer, a fake in tests.
    class Counters {
    public:
        virtual ~Counters() = default;
        // Records the GPU time at this point of the command stream into a sample.
        virtual void write(std::int64_t sample) = 0;
        // The samples [first, first + count) once the GPU has finished, unwritten
        // ones as errorValue; none when they cannot be read.
        virtual std::optional<std::vector<std::uint64_t>> resolve(std::int64_t first, std::int64_t count) = 0;
        virtual ClockPair sampleClocks() = 0;
        // A new frame takes over these samples: earlier values are forgotten.
        virtual void forget(std::int64_t first, std::int64_t count) = 0;
    };

    // A timed pass: it ends before its timer goes. Its end sample is written when it ends or is destroyed.
    // An untimed one (no current timer, or no slot left) does nothing.
    class Pass {
    public:
        Pass() = default;
        Pass(Pass&& other) noexcept : timer_(other.timer_), slot_(other.slot_) { other.timer_ = nullptr; }
        Pass& operator=(Pass&&) = delete;
        ~Pass() { end(); }
        bool isTimed() const { return timer_ != nullptr; }
        std::optional<std::int64_t> slot() const { return timer_ ? std::optional(slot_) : std::nullopt; }
        void end();

    private:
        friend class PassTimer;
        Pass(PassTimer* timer, std::int64_t slot) : timer_(timer), slot_(slot) {}
        PassTimer* timer_ = nullptr;
        std::int64_t slot_ = 0;
    };

    explicit PassTimer(std::unique_ptr<Counters> counters);
    // A timer on 128 GL timestamp queries; none when the device cannot time
    // (no timestamp bits, or timers refused). Used on the context's thread.
    static std::unique_ptr<PassTimer> make(const std::shared_ptr<GLDevice>& device);

    // The timer passes use right now; set and cleared by the thread that
    // records a timed frame, around its encoding.
    static PassTimer* current() { return current_.load(std::memory_order_relaxed); }
    static void setCurrent(PassTimer* timer) { current_.store(timer, std::memory_order_relaxed); }
    // A pass timed by the current timer, or an untimed one.
    static Pass timeCurrent(std::string label);

    // Starts a timed frame, replacing one left open.
    void beginFrame();
    // Hands the frame over; none when no frame is open.
    std::optional<Frame> closeFrame();
    // Takes a slot under `label` and writes its start sample. GL has no pass
    // descriptors to instrument, so draws and dispatches are timed alike.
    Pass attach(std::string label);

    // Runs once the frame's commands have finished; reads only the frame
    // handed over, the samples and the count of frames begun. `since` in
    // seconds. None once four later frames have begun: the fourth took the
    // frame's quarter, so its samples may be another frame's times.
    std::vector<Span> spans(const Frame& frame, double since) const;

    // CPU nanoseconds per GPU tick from two readings, 1 when either clock stood still.
    static double clockRatio(ClockPair first, ClockPair second);
    // The spans of a frame from its resolved samples (start, end per pass in
    // label order): passes with an unwritten sample or running backwards are
    // left out; too few samples give none.
    static std::vector<Span> spans(const Frame& frame, std::span<const std::uint64_t> timestamps, double ratio,
                                   double since);

private:
    std::optional<std::int64_t> take(std::string label);

    std::unique_ptr<Counters> counters_;
    std::optional<Frame> frame_;
    std::int64_t ring_ = 0;
    std::atomic<std::uint64_t> begun_{0};
    static inline std::atomic<PassTimer*> current_{nullptr};
};

} // namespace quib
