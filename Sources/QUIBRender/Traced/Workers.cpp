/*
 * Passes loops and paired tasks to oneTBB, so callers deal only in standard types; both functions
 * block until their work has finished.
 */
#include "QUIBRender/Traced/Workers.hpp"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

namespace quib::workers {

void forRanges(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& body) {
    if (count == 0) return;
    // A blocked_range needs a grain above zero, so 0 is raised to 1.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, std::max<std::size_t>(grain, 1)),
                      [&](const tbb::blocked_range<std::size_t>& r) { body(r.begin(), r.end()); });
}

void sideBySide(const std::function<void()>& a, const std::function<void()>& b) { tbb::parallel_invoke(a, b); }

} // namespace quib::workers
