#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "QUIBRender/Figure/FrameScheduler.hpp"

// The layer host's frame slots. Tested in this program rather than the
// renderer's, since the sanitized tree builds and runs this one.

namespace quib {
namespace {

TEST(FrameScheduler, CapacityIsAtLeastOne) {
    for (const std::int64_t requested : {0, -5, 1}) {
        const auto s = FrameScheduler::make(requested);
        EXPECT_EQ(s->capacity(), 1);
        const auto first = s->beginFrame();
        ASSERT_TRUE(first);
        EXPECT_FALSE(s->beginFrame()) << requested;
    }
    EXPECT_EQ(FrameScheduler::bufferCount, 3);
}

TEST(FrameScheduler, IndicesFollowTheFramesBegun) {
    const auto s = FrameScheduler::make(3);
    std::vector<std::shared_ptr<FrameToken>> open;
    for (int i = 0; i < 3; ++i) open.push_back(s->beginFrame());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(open[std::size_t(i)]->index, i);
    EXPECT_FALSE(s->beginFrame());
    EXPECT_EQ(s->framesSkipped(), 1);
    EXPECT_EQ(s->framesBegun(), 3);
    EXPECT_EQ(s->currentInFlight(), 3);

    // The freed slot is 1, but the next index is 3 mod 3 while the first 0 is still open.
    open[1]->complete();
    const auto next = s->beginFrame();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->index, 0);
    EXPECT_EQ(s->currentInFlight(), 3);
}

TEST(FrameScheduler, SlotsComeBackOnce) {
    const auto s = FrameScheduler::make(2);
    auto a = s->beginFrame();
    auto b = s->beginFrame();
    a->complete();
    a->complete();
    EXPECT_EQ(s->currentInFlight(), 1);
    a.reset(); // already completed: dropping it frees nothing more
    EXPECT_EQ(s->currentInFlight(), 1);
    b.reset(); // dropped uncompleted: frees its slot
    EXPECT_EQ(s->currentInFlight(), 0);

    // Two open tokens, a reset, then both completed: never below zero.
    auto c = s->beginFrame();
    auto d = s->beginFrame();
    s->reset();
    EXPECT_EQ(s->framesBegun(), 0);
    c->complete();
    d->complete();
    EXPECT_EQ(s->currentInFlight(), 0);
}

// A token does not keep its scheduler alive, and once the scheduler is gone
// completing or dropping the token touches nothing: under AddressSanitizer a
// token that kept a plain pointer fails as a use after free, and elsewhere
// it would free a slot of the next scheduler, which often takes the same memory.
TEST(FrameScheduler, TokensOutliveTheirScheduler) {
    for (const bool completed : {true, false}) {
        std::shared_ptr<FrameToken> orphan;
        std::weak_ptr<FrameScheduler> gone;
        {
            const auto s = FrameScheduler::make(3);
            gone = s;
            orphan = s->beginFrame();
            ASSERT_TRUE(orphan);
        }
        EXPECT_TRUE(gone.expired()) << "the token kept its scheduler alive";
        gone.reset(); // nothing of the test holds the scheduler's memory now

        const auto next = FrameScheduler::make(3);
        const auto held = next->beginFrame();
        ASSERT_TRUE(held);
        if (completed) orphan->complete();
        orphan.reset();
        EXPECT_EQ(next->currentInFlight(), 1) << (completed ? "completed" : "dropped");
    }
}

TEST(FrameScheduler, ReportLines) {
    struct Case {
        std::int64_t begun, skipped, blocks;
        double longest;
        std::string line;
    };
    const Case cases[] = {
        {12, 3, 2, 0.00417, "frames 12 begun, 3 skipped, 2 blocks (longest 4.17 ms)"},
        {0, 0, 0, 0, "frames 0 begun, 0 skipped, 0 blocks"},
        {5, 0, 0, 0.5, "frames 5 begun, 0 skipped, 0 blocks"},
        {1, 9, 1, 0.0000001, "frames 1 begun, 9 skipped, 1 blocks (longest 0.00 ms)"},
        {1, 1, 1, 2.5, "frames 1 begun, 1 skipped, 1 blocks (longest 2500.00 ms)"},
    };
    for (const Case& k : cases) EXPECT_EQ(FrameScheduler::reportLine(k.begun, k.skipped, k.blocks, k.longest), k.line);
}

TEST(FrameScheduler, Reports) {
    const auto s = FrameScheduler::make(1);
    EXPECT_EQ(s->report(), "frames 0 begun, 0 skipped, 0 blocks");
    EXPECT_TRUE(s->neverBlocked());

    const auto held = s->beginFrame();
    EXPECT_FALSE(s->beginFrameBlocking(0));
    EXPECT_GE(s->framesSkipped(), 1);
    EXPECT_EQ(s->blockCount(), 1);
    EXPECT_GT(s->longestBlock(), 0);
    EXPECT_FALSE(s->neverBlocked());
    const std::string report = s->report();
    const std::string prefix = "frames 1 begun, " + std::to_string(s->framesSkipped()) + " skipped, 1 blocks (longest ";
    EXPECT_EQ(report.substr(0, prefix.size()), prefix);
    EXPECT_EQ(report.substr(report.size() - 4), " ms)");
}

TEST(FrameScheduler, BlockingBeginTakesASlotFreedElsewhere) {
    const auto s = FrameScheduler::make(1);
    auto held = s->beginFrame();
    // Freed only once the caller is seen waiting, however late it starts.
    std::thread releaser([&] {
        while (s->framesSkipped() < 1) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        held->complete();
    });
    const auto token = s->beginFrameBlocking(10);
    releaser.join();
    ASSERT_TRUE(token);
    EXPECT_EQ(token->index, 0); // 1 mod 1
    EXPECT_EQ(s->blockCount(), 1);
    EXPECT_GT(s->longestBlock(), 0.005);
    EXPECT_GE(s->framesSkipped(), 1);
}

} // namespace
} // namespace quib
