/*
 * Caps how many frames are open at once by counting slots under a mutex. beginFrame takes a slot
 * and returns a token; completing or destroying the token calls release, which gives the slot
 * back. beginFrameBlocking repeats beginFrame until it succeeds or time runs out. The counters
 * change under the same lock, yet are atomic so that the inline getters can read them without it.
 */
#include "QUIBRender/Figure/FrameScheduler.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>

#include "QUIBCore/Numbers.hpp"

namespace quib {

void FrameToken::complete() {
    // The exchange lets one caller through, so an explicit complete() followed by the destructor
    // frees one slot, not two. Once the scheduler is gone, lock() yields null and there is no slot
    // to free.
    if (completed_.exchange(true)) return;
    if (const auto scheduler = scheduler_.lock()) scheduler->release();
}

std::shared_ptr<FrameScheduler> FrameScheduler::make(std::int64_t capacity) {
    return std::make_shared<FrameScheduler>(Key{}, capacity);
}

std::shared_ptr<FrameToken> FrameScheduler::takeSlotLocked() {
    if (inFlight_ >= capacity_) return nullptr;
    ++inFlight_;
    const std::int64_t begun = framesBegun_.load(std::memory_order_relaxed);
    framesBegun_.store(begun + 1, std::memory_order_relaxed);
    // With capacity 3, the fifth frame reads begun as 4 and gets index 1. Plain new is used
    // because make_shared cannot reach the private constructor.
    return std::shared_ptr<FrameToken>(new FrameToken(begun % capacity_, weak_from_this()));
}

std::shared_ptr<FrameToken> FrameScheduler::beginFrame() {
    const std::lock_guard guard(lock_);
    auto token = takeSlotLocked();
    if (!token) framesSkipped_.fetch_add(1, std::memory_order_relaxed);
    return token;
}

std::shared_ptr<FrameToken> FrameScheduler::beginFrameBlocking(double timeoutSeconds) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    for (;;) {
        if (auto token = beginFrame()) {
            if (const double waited = elapsed(); waited > 0) recordBlock(waited);
            return token;
        }
        // Tested after an attempt, so even a timeout of 0 tries once.
        if (const double waited = elapsed(); waited > timeoutSeconds) {
            recordBlock(waited);
            return nullptr;
        }
        std::this_thread::yield();
    }
}

// Takes the lock itself, so callers must not hold it: std::mutex is not recursive. The lock also
// makes the load, max and store one step.
void FrameScheduler::recordBlock(double seconds) {
    const std::lock_guard guard(lock_);
    blockCount_.fetch_add(1, std::memory_order_relaxed);
    longestBlock_.store(std::max(longestBlock_.load(std::memory_order_relaxed), seconds), std::memory_order_relaxed);
}

void FrameScheduler::release() {
    const std::lock_guard guard(lock_);
    // A token begun before reset() may still arrive here; the clamp keeps 0 at 0 instead of -1.
    inFlight_ = std::max<std::int64_t>(inFlight_ - 1, 0);
}

std::int64_t FrameScheduler::currentInFlight() const {
    const std::lock_guard guard(lock_);
    return inFlight_;
}

bool FrameScheduler::neverBlocked() const {
    const std::lock_guard guard(lock_);
    return blockCount_.load(std::memory_order_relaxed) == 0;
}

std::string FrameScheduler::report() const {
    const std::lock_guard guard(lock_);
    return reportLine(framesBegun_.load(std::memory_order_relaxed), framesSkipped_.load(std::memory_order_relaxed),
                      blockCount_.load(std::memory_order_relaxed), longestBlock_.load(std::memory_order_relaxed));
}

std::string FrameScheduler::reportLine(std::int64_t begun, std::int64_t skipped, std::int64_t blocks, double longest) {
    std::string out = "frames " + numbers::integer(begun) + " begun, " + numbers::integer(skipped) + " skipped, " +
                      numbers::integer(blocks) + " blocks";
    if (blocks >= 1) {
        // As "%.2f": ties to even on the binary value.
        char buffer[400];
        // Seconds become milliseconds: 0.00417 prints as 4.17.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, longest * 1000, std::chars_format::fixed, 2).ptr;
        out += " (longest " + std::string(buffer, end) + " ms)";
    }
    return out;
}

void FrameScheduler::reset() {
    const std::lock_guard guard(lock_);
    inFlight_ = 0;
    framesBegun_.store(0, std::memory_order_relaxed);
    framesSkipped_.store(0, std::memory_order_relaxed);
    blockCount_.store(0, std::memory_order_relaxed);
    longestBlock_.store(0, std::memory_order_relaxed);
}

} // namespace quib
