#pragma once

// Command buffers and their queue over the one GL context, with fences and GPU times.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QUIBRender/GL/GLDevice.hpp"

namespace quib {

// A command buffer over the one GL context: the GL calls made between its
// creation and `commit()` are its commands. Commit flushes and places a
// fence; completion is that fence signalling, seen by `waitUntilCompleted()`
// or by the queue's `pollCompletions()`, both on the context's thread, where
// the completed handlers then run in commit order. GPU start and end times
// come from GL_TIMESTAMP queries placed at creation and at commit.
class CommandBuffer {
public:
    enum class Status : std::uint8_t { notCommitted, committed, completed, error };
    using Handler = std::function<void(const CommandBuffer&)>;

    ~CommandBuffer();
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;

    std::string label;

    // Handlers added after completion never run.
    void addCompletedHandler(Handler handler);
    // Flush and fence; a second commit is ignored. GL errors raised while
    // encoding make the buffer complete with status `error` and that text.
    void commit();
    // Blocks until the fence signals, then runs the handlers (once).
    void waitUntilCompleted();
    // Non-blocking: runs the handlers and returns true once the fence has signalled.
    bool poll();

    Status status() const noexcept { return status_; }
    // The GL errors that made the status `error`.
    const std::string& error() const noexcept { return error_; }
    // Seconds on the GPU clock; absent without timer queries or before completion.
    std::optional<double> gpuStartTime() const noexcept { return start_; }
    std::optional<double> gpuEndTime() const noexcept { return end_; }
    // The fence placed by commit; 0 before.
    GLsync fence() const noexcept { return fence_; }

private:
    friend class CommandQueue;
    explicit CommandBuffer(std::shared_ptr<GLDevice> device);
    void finish();

    std::shared_ptr<GLDevice> device_;
    std::vector<Handler> handlers_;
    Status status_ = Status::notCommitted;
    std::string error_;
    GLsync fence_ = nullptr;
    GLuint queries_[2] = {0, 0};
    std::optional<double> start_;
    std::optional<double> end_;
};

class CommandQueue {
public:
    explicit CommandQueue(std::shared_ptr<GLDevice> device);

    const std::shared_ptr<GLDevice>& device() const noexcept { return device_; }

    // A new buffer, begun now. Throws RenderError::noCommandQueue off the
    // context's thread (there is no context to record into).
    std::shared_ptr<CommandBuffer> makeCommandBuffer();
    // Commands issued after this call wait on the GPU until `earlier` has
    // completed (fence and glWaitSync), without blocking the CPU.
    // RenderError::noSharedEvent when `earlier` holds no fence.
    void chain(const CommandBuffer& earlier);
    // Runs the handlers of every committed buffer whose fence has signalled,
    // in commit order; returns how many completed.
    int pollCompletions();
    // Blocks until every committed buffer has completed.
    void waitUntilIdle();
    // Committed buffers not yet seen complete.
    int pending() const noexcept { return int(inFlight_.size()); }

private:
    friend class CommandBuffer;
    std::shared_ptr<GLDevice> device_;
    std::deque<std::shared_ptr<CommandBuffer>> inFlight_;
};

} // namespace quib
