/*
 * Runs command buffers on a real device to check how the queues number and order their signals.
 * Chaining ties a waiting buffer to a producing one through a value from a rising counter, and
 * that value counts as signalled after the producer has run.
 */
#include <gtest/gtest.h>

#include "GLTestSupport.hpp"
#include "QUIBRender/GL/RenderError.hpp"
#include "QUIBRender/GL/RenderQueues.hpp"

namespace quib {
namespace {

TEST(RenderQueues, SignalsRiseAndChainsCompleteInOrder) {
    RenderQueues queues(test::device());
    EXPECT_EQ(queues.device(), test::device());
    // Asking for a signal uses it up: 1 is taken here, so the chain below gets 2. Handing out a
    // number does not signal it, hence the 0 on the next line.
    EXPECT_EQ(queues.nextSignal(), 1u);
    EXPECT_EQ(queues.lastSignalled(), 0u);

    const auto producer = queues.compute().makeCommandBuffer();
    const auto waiter = queues.render().makeCommandBuffer();
    EXPECT_EQ(queues.chain(*producer, *waiter), 2u);
    EXPECT_EQ(queues.nextSignal(), 3u);
    // Committed before the waiter, which depends on the producer's signal.
    producer->commit();
    waiter->commit();
    waiter->waitUntilCompleted();
    producer->waitUntilCompleted();
    EXPECT_EQ(queues.lastSignalled(), 2u);

    // A later chain whose producer completes first never lowers the value.
    const auto second = queues.transfer().makeCommandBuffer();
    const auto third = queues.render().makeCommandBuffer();
    EXPECT_EQ(queues.chain(*second, *third), 4u);
    second->waitUntilCompleted();
    EXPECT_EQ(queues.lastSignalled(), 4u);
    third->waitUntilCompleted();

    // Committed buffers cannot be chained, and nothing is taken from the counter.
    try {
        queues.chain(*second, *third);
        ADD_FAILURE();
    } catch (const RenderError& e) {
        EXPECT_EQ(e.kind(), RenderError::Kind::gpu);
    }
    // The last chain took 4, so 5 shows that the refused one used no number.
    EXPECT_EQ(queues.nextSignal(), 5u);
}

TEST(RenderQueues, DefaultsToTheProcessDevice) {
    (void)test::device();
    RenderQueues queues;
    EXPECT_EQ(queues.device(), GLDevice::shared());
}

} // namespace
} // namespace quib
