#pragma once

// The bound on frames begun and not yet finished, and the token each begun frame holds.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace quib {

class FrameScheduler;

// The receipt for one begun frame. Completing it, or dropping the last
// reference to it, gives its slot back once; it does not keep its scheduler
// alive.
class FrameToken {
public:
    ~FrameToken() { complete(); }
    FrameToken(const FrameToken&) = delete;
    FrameToken& operator=(const FrameToken&) = delete;

    // framesBegun before this begin, modulo the capacity: it follows the count
    // of begun frames, not the slot freed, so two open tokens may share it.
    const std::int64_t index;

    void complete();

private:
    friend class FrameScheduler;
    FrameToken(std::int64_t index, std::weak_ptr<FrameScheduler> scheduler)
        : index(index), scheduler_(std::move(scheduler)) {}

    std::weak_ptr<FrameScheduler> scheduler_;
    std::atomic<bool> completed_{false};
};

// Bounds the frames begun and not yet finished. Safe from any thread: a token
// may be completed on another one. The counters' getters read without the
// lock, so off the owner's thread they may lag an update in progress.
class FrameScheduler : public std::enable_shared_from_this<FrameScheduler> {
public:
    static constexpr std::int64_t bufferCount = 3;

    // A capacity below 1 is 1.
    static std::shared_ptr<FrameScheduler> make(std::int64_t capacity);

    // Never waits; null when every slot is taken (counted as a skip).
    std::shared_ptr<FrameToken> beginFrame();
    // Spins, yielding the processor, until a slot frees or `timeoutSeconds`
    // passes (null). Every refused attempt counts as a skip and any positive
    // wait as a block.
    std::shared_ptr<FrameToken> beginFrameBlocking(double timeoutSeconds);

    std::int64_t currentInFlight() const;
    bool neverBlocked() const;
    // "frames 12 begun, 3 skipped, 2 blocks (longest 4.17 ms)"
    std::string report() const;
    // The report's text for these counts; the longest wait in seconds.
    static std::string reportLine(std::int64_t begun, std::int64_t skipped, std::int64_t blocks, double longest);
    // Zeroes the counters; open tokens completed later cannot take inFlight below 0.
    void reset();

    std::int64_t framesBegun() const { return framesBegun_.load(std::memory_order_relaxed); }
    std::int64_t framesSkipped() const { return framesSkipped_.load(std::memory_order_relaxed); }
    std::int64_t blockCount() const { return blockCount_.load(std::memory_order_relaxed); }
    double longestBlock() const { return longestBlock_.load(std::memory_order_relaxed); } // seconds
    std::int64_t capacity() const { return capacity_; }

private:
    friend class FrameToken;
    struct Key {};

public:
    FrameScheduler(Key, std::int64_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

private:
    // With the lock held: a token for a free slot, or null.
    std::shared_ptr<FrameToken> takeSlotLocked();
    void recordBlock(double seconds);
    void release();

    mutable std::mutex lock_;
    std::int64_t inFlight_ = 0;
    std::atomic<std::int64_t> framesBegun_{0}, framesSkipped_{0}, blockCount_{0};
    std::atomic<double> longestBlock_{0};
    const std::int64_t capacity_;
};

} // namespace quib
