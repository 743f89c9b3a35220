#pragma once
// Work split over threads of the writers' own: the figure files are written
// below the layers that keep a pool.

#include <functional>

namespace quib::exportThreads {

// Runs work(0) … work(count - 1), the first on the calling thread and each
// other on a thread of its own, and returns once all have ended; false when
// any of them threw (what it threw stays in its thread).
bool each(int count, const std::function<void(int)>& work);

// The threads a writer spreads over: the machine's, at most eight.
int available();

} // namespace quib::exportThreads
