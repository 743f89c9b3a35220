/*
 * Tracks GPU work through fences and runs completion handlers on the CPU. A buffer goes from
 * notCommitted to committed in commit(), then through finish() to completed or error, reached from
 * either poll() or waitUntilCompleted(). The queue holds buffers in creation order and drops them
 * from the front, so its polling stops at the first one still unfinished.
 */
#include "QUIBRender/GL/CommandQueue.hpp"

#include "QUIBRender/GL/RenderError.hpp"

namespace quib {

namespace {

// When this is false the query names stay 0, which the other methods test before touching a query,
// and the GPU times stay absent.
bool timersAvailable(const GLDevice& device) { return device.caps().timestampBits > 0 && !device.faults().refuseTimer; }

} // namespace

CommandBuffer::CommandBuffer(std::shared_ptr<GLDevice> device) : device_(std::move(device)) {
    if (timersAvailable(*device_)) {
        glGenQueries(2, queries_);
        glQueryCounter(queries_[0], GL_TIMESTAMP);
    }
}

CommandBuffer::~CommandBuffer() {
    if (fence_ != nullptr) glDeleteSync(fence_);
    if (queries_[0] != 0) glDeleteQueries(2, queries_);
}

void CommandBuffer::addCompletedHandler(Handler handler) {
    if (status_ == Status::completed || status_ == Status::error) return;
    handlers_.push_back(std::move(handler));
}

void CommandBuffer::commit() {
    if (status_ != Status::notCommitted) return;
    // The end stamp goes in before the fence, so once the fence has signalled both results are
    // ready and finish() reads them without stalling.
    if (queries_[0] != 0) glQueryCounter(queries_[1], GL_TIMESTAMP);
    error_ = device_->takeErrors();
    fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // poll() waits without the flush flag, so an unflushed fence might never signal for it.
    glFlush();
    status_ = Status::committed;
    // With no fence, poll() and waitUntilCompleted() go straight to finish(), and this text makes
    // the status error.
    if (fence_ == nullptr && error_.empty()) error_ = "no fence could be placed";
}

// Runs once per buffer, since both callers require the committed state and it leaves that state
// before calling handlers. Timestamps are nanoseconds: 2,500,000,000 becomes 2.5 seconds.
void CommandBuffer::finish() {
    if (queries_[0] != 0) {
        GLuint64 start = 0, end = 0;
        glGetQueryObjectui64v(queries_[0], GL_QUERY_RESULT, &start);
        glGetQueryObjectui64v(queries_[1], GL_QUERY_RESULT, &end);
        start_ = double(start) * 1e-9;
        end_ = double(end) * 1e-9;
    }
    status_ = error_.empty() ? Status::completed : Status::error;
    // Moved to a local so the member list is empty while handlers run, and their captures are
    // released on return.
    auto handlers = std::move(handlers_);
    handlers_.clear();
    for (auto& handler : handlers) handler(*this);
}

bool CommandBuffer::poll() {
    if (status_ == Status::completed || status_ == Status::error) return true;
    if (status_ != Status::committed) return false;
    if (fence_ != nullptr) {
        // A timeout of 0 only asks for the state. A failed wait also returns false here, leaving
        // the buffer committed.
        const GLenum state = glClientWaitSync(fence_, 0, 0);
        if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) return false;
    }
    finish();
    return true;
}

void CommandBuffer::waitUntilCompleted() {
    if (status_ == Status::notCommitted) commit();
    if (status_ != Status::committed) return;
    if (fence_ != nullptr) {
        // Flushing on the first wait guarantees the fence reaches the GPU.
        GLbitfield flags = GL_SYNC_FLUSH_COMMANDS_BIT;
        // A timeout after one second just loops again; a failed wait ends the loop and is recorded
        // as an error, so the handlers still run.
        for (;;) {
            const GLenum state = glClientWaitSync(fence_, flags, 1'000'000'000);
            if (state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED) break;
            if (state == GL_WAIT_FAILED) {
                if (error_.empty()) error_ = "waiting for the GPU failed";
                break;
            }
            flags = 0;
        }
    }
    finish();
}

CommandQueue::CommandQueue(std::shared_ptr<GLDevice> device) : device_(std::move(device)) {
    if (!device_) throw RenderError::noCommandQueue();
}

std::shared_ptr<CommandBuffer> CommandQueue::makeCommandBuffer() {
    if (!device_->isCurrentThread()) throw RenderError::noCommandQueue();
    // Buffers waited for have run their handlers already: they go without a
    // poll, so a caller that only ever waits does not keep every fence alive.
    while (!inFlight_.empty() && (inFlight_.front()->status() == CommandBuffer::Status::completed ||
                                  inFlight_.front()->status() == CommandBuffer::Status::error))
        inFlight_.pop_front();
    // The constructor is private to the class and its friend, so std::make_shared cannot be used.
    auto buffer = std::shared_ptr<CommandBuffer>(new CommandBuffer(device_));
    // The queue tracks the buffer once committed; a handler keeps it alive until then.
    inFlight_.push_back(buffer);
    return buffer;
}

void CommandQueue::chain(const CommandBuffer& earlier) {
    if (earlier.fence() == nullptr) throw RenderError::noSharedEvent();
    // glWaitSync accepts no other flags or timeout than these.
    glWaitSync(earlier.fence(), 0, GL_TIMEOUT_IGNORED);
}

int CommandQueue::pollCompletions() {
    int completed = 0;
    // In commit order: a later buffer is not reported before an earlier one.
    while (!inFlight_.empty()) {
        auto& front = inFlight_.front();
        if (front->status() == CommandBuffer::Status::notCommitted) {
            // Never committed and no longer held by its maker: drop it.
            if (front.use_count() == 1) {
                inFlight_.pop_front();
                continue;
            }
            break;
        }
        // Handlers run inside this call, before the buffer leaves the queue.
        if (!front->poll()) break;
        inFlight_.pop_front();
        ++completed;
    }
    return completed;
}

void CommandQueue::waitUntilIdle() {
    while (!inFlight_.empty()) {
        // The local copy keeps the buffer alive through its handlers once it is off the queue.
        auto front = inFlight_.front();
        inFlight_.pop_front();
        // Skipped because waitUntilCompleted() would commit it.
        if (front->status() == CommandBuffer::Status::notCommitted) continue;
        front->waitUntilCompleted();
    }
}

} // namespace quib
