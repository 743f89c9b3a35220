/*
 * Runs indexed work on short-lived threads and reports a failure as a flag instead of an
 * exception.
 */
#include "QUIBRender/Export/Threads.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace quib::exportThreads {

bool each(int count, const std::function<void(int)>& work) {
    std::atomic<bool> held{true};
    const auto guarded = [&](int k) {
        try {
            work(k);
        } catch (...) {
            held = false;
        }
    };
    {
        // Leaving this block joins the threads, so held is read after all the work has ended.
        std::vector<std::jthread> threads;
        for (int k = 1; k < count; ++k) threads.emplace_back(guarded, k);
        if (count >= 1) guarded(0);
    }
    return held;
}

int available() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)); }

} // namespace quib::exportThreads
