#pragma once

// The render, compute and transfer queues on one device and the counter event between them.

#include <atomic>
#include <cstdint>
#include <memory>

#include "QUIBRender/GL/CommandQueue.hpp"
#include "QUIBRender/GL/GLDevice.hpp"

namespace quib {

// A render, a compute and a transfer queue on one device, and a counter
// event for ordering work between them. The event's value rises when a
// producer that signals it completes; values handed out only ever increase.
// Meant for one owner thread, the context's.
class RenderQueues {
public:
    // No device given: the process's device, or GPUError::noDevice.
    // RenderError::noCommandQueue when a queue cannot be made.
    explicit RenderQueues(std::shared_ptr<GLDevice> device = nullptr);

    const std::shared_ptr<GLDevice>& device() const noexcept { return device_; }
    CommandQueue& render() noexcept { return render_; }
    CommandQueue& compute() noexcept { return compute_; }
    CommandQueue& transfer() noexcept { return transfer_; }

    // The next event value; the first is 1.
    std::uint64_t nextSignal() { return ++signalValue_; }
    // The largest value signalled by a completed producer; 0 before any.
    std::uint64_t lastSignalled() const noexcept { return event_->load(std::memory_order_acquire); }

    // Orders `waiter` after `producer` and returns the event value the
    // producer signals when it completes. The one GL context runs commands in
    // the order they were issued, so a waiter begun after its producer
    // already runs after it on the GPU. Both must be uncommitted:
    // RenderError::gpu otherwise, with nothing changed.
    std::uint64_t chain(CommandBuffer& producer, CommandBuffer& waiter);

private:
    static std::shared_ptr<GLDevice> deviceOrShared(std::shared_ptr<GLDevice> device);

    std::shared_ptr<GLDevice> device_;
    CommandQueue render_, compute_, transfer_;
    std::shared_ptr<std::atomic<std::uint64_t>> event_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::uint64_t signalValue_ = 0;
};

} // namespace quib
