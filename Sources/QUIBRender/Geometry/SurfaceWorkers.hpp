#pragma once

// The worker threads the surface builders share their tasks among.

#include <cstddef>
#include <functional>

namespace quib {

// Runs task(0) ... task(count - 1) on up to `threads` worker threads (0: one
// per core), returning when all are done. Tasks must write only their own
// results, so what comes out never depends on the thread count or which
// thread ran what. The first exception a task throws is rethrown here.
void runTasks(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task);

} // namespace quib
