/*
 * Workers draw task numbers from one shared counter, so a quick worker simply takes more of them.
 */
#include "QUIBRender/Geometry/SurfaceWorkers.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quib {

void runTasks(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task) {
    if (count == 0) return;
    if (threads == 0) threads = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    threads = std::min(threads, count);
    // One worker needs no threads: tasks run in order here and an exception leaves at once.
    if (threads == 1) {
        for (std::size_t i = 0; i < count; ++i) task(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                task(i);
            } catch (...) {
                const std::lock_guard hold(failureLock);
                if (!failure) failure = std::current_exception();
                // Moving the counter to the end stops further tasks from being handed out; those
                // already running still finish.
                next.store(count);
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    // Counting starts at 1 because the calling thread is a worker too.
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    // Joining comes before the rethrow, since the workers use this function's locals.
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

} // namespace quib
