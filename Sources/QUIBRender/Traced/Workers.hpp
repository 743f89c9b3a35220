#pragma once

// The renderer's worker threads, for layers that hand work to them without
// calling the thread library themselves.

#include <cstddef>
#include <functional>

namespace quib::workers {

// `body(begin, end)` over pieces of about `grain` of 0 … count − 1, on the
// workers of the calling arena; back once every piece is done.
void forRanges(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& body);

// `a` and `b` side by side; back once both are done. An error of either is
// passed on after both have stopped.
void sideBySide(const std::function<void()>& a, const std::function<void()>& b);

} // namespace quib::workers
