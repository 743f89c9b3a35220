#pragma once

// The signal a fetch's worker gives once its result is posted to the main actor.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quib {

// Counts the results posted by fetch workers, so the main actor can sleep
// until one is waiting instead of polling. Thread safe.
class FetchArrivals {
public:
    // From the worker, after posting.
    void arrived();
    std::uint64_t count() const;
    // Until the count passes seen or the deadline comes; false at the deadline.
    bool waitBeyond(std::uint64_t seen, std::chrono::steady_clock::time_point deadline) const;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::uint64_t count_ = 0;
};

} // namespace quib
