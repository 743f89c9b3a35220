#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "QUIBApp/Base/MainActor.hpp"

namespace quib {
namespace {

// Work posted from other threads lands on the thread that drives the loop,
// each poster's work in its own order, and wakes a loop waiting for it.
TEST(MainActorPosting, WorkFromOtherThreadsRunsOnTheLoopsThreadInPostingOrder) {
    auto clock = std::make_shared<ManualClock>();
    QueuedScheduler scheduler(clock);
    const auto loop = std::this_thread::get_id();
    std::vector<std::pair<int, int>> ran; // touched only on the loop's thread
    std::atomic<bool> offLoop{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&, t] {
            for (int k = 0; k < 50; ++k)
                scheduler.post([&, t, k] {
                    if (std::this_thread::get_id() != loop) offLoop = true;
                    ran.emplace_back(t, k);
                });
        });
    std::size_t drained = 0;
    while (ran.size() < 200 && drained < 10000) {
        scheduler.waitForPosted(1.0);
        scheduler.runReady();
        ++drained;
    }
    for (auto& p : posters) p.join();
    scheduler.runReady();
    ASSERT_EQ(ran.size(), 200u);
    EXPECT_FALSE(offLoop);
    std::vector<int> next(4, 0);
    for (const auto& [t, k] : ran) EXPECT_EQ(k, next[t]++);
    EXPECT_EQ(scheduler.waiting(), 0u);
}

TEST(MainActorPosting, AWaitingLoopWakesForAPostAndOtherwiseTimesOut) {
    QueuedScheduler scheduler(std::make_shared<ManualClock>());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(scheduler.waitForPosted(0.05));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    bool ran = false;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        scheduler.post([&] { ran = true; });
    });
    EXPECT_TRUE(scheduler.waitForPosted(10));
    poster.join();
    // Posted work waits for the loop; it does not run by itself.
    EXPECT_FALSE(ran);
    EXPECT_EQ(scheduler.waiting(), 1u);
    // Posted work runs as work with no delay, after what was already due.
    std::vector<std::string> order;
    scheduler.after(0, [&] { order.push_back("due"); });
    scheduler.post([&] { order.push_back("posted"); });
    scheduler.after(5, [&] { order.push_back("later"); });
    scheduler.runReady();
    EXPECT_TRUE(ran);
    EXPECT_EQ(order, (std::vector<std::string>{"due", "posted"}));
}

} // namespace
} // namespace quib
