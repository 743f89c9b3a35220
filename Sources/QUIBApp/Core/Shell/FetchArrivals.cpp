// The signal a fetch's worker gives once its result is posted.

#include "QUIBApp/Core/Shell/FetchArrivals.hpp"

namespace quib {

void FetchArrivals::arrived() {
    {
        std::lock_guard guard(lock_);
        count_ += 1;
    }
    changed_.notify_all();
}

std::uint64_t FetchArrivals::count() const {
    std::lock_guard guard(lock_);
    return count_;
}

bool FetchArrivals::waitBeyond(std::uint64_t seen, std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock guard(lock_);
    return changed_.wait_until(guard, deadline, [&] { return count_ > seen; });
}

} // namespace quib
