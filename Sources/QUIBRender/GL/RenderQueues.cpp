/*
 * Sets up three queues on one shared device and lets a completed producer raise a common counter.
 */
#include "QUIBRender/GL/RenderQueues.hpp"

#include "QUIBRender/GL/RenderError.hpp"

namespace quib {

std::shared_ptr<GLDevice> RenderQueues::deviceOrShared(std::shared_ptr<GLDevice> device) {
    return device ? std::move(device) : GLDevice::shared();
}

RenderQueues::RenderQueues(std::shared_ptr<GLDevice> device)
    : device_(deviceOrShared(std::move(device))), render_(device_), compute_(device_), transfer_(device_) {}

std::uint64_t RenderQueues::chain(CommandBuffer& producer, CommandBuffer& waiter) {
    if (producer.status() != CommandBuffer::Status::notCommitted ||
        waiter.status() != CommandBuffer::Status::notCommitted)
        throw RenderError::gpu("only command buffers not yet committed can be chained");
    const std::uint64_t value = ++signalValue_;
    // The event outlives these queues while a handler still holds it.
    producer.addCompletedHandler([event = event_, value](const CommandBuffer&) {
        std::uint64_t seen = event->load(std::memory_order_relaxed);
        // Raises the event to at least this value, never lowers it: if producer 2 completes before
        // producer 1, the handler for 1 sees 2 and leaves it. A failed exchange reloads `seen`, so
        // the test repeats on the current value.
        while (seen < value && !event->compare_exchange_weak(seen, value, std::memory_order_release)) {}
    });
    return value;
}

} // namespace quib
