/*
 * Moves and releases a buffer handle whose bytes sit either in plain memory or under a name in a
 * BufferStore, and routes reads and writes to whichever holds them.
 */
#include "QUIBRender/Scene/GPUDevice.hpp"

#include <cstring>
#include <utility>

#include "QUIBRender/Scene/GPUError.hpp"

namespace quib {

GLBuffer& GLBuffer::operator=(GLBuffer&& other) noexcept {
    if (this != &other) {
        // The name held so far must be released before it is overwritten, or nothing could delete
        // it any more.
        if (name_ != 0 && store_ != nullptr) store_->release(name_);
        // Zeroing the source leaves its destructor nothing to release, so one name is not deleted
        // twice.
        name_ = std::exchange(other.name_, 0);
        length_ = std::exchange(other.length_, 0);
        memory_ = std::move(other.memory_);
        store_ = std::exchange(other.store_, nullptr);
    }
    return *this;
}

GLBuffer::~GLBuffer() {
    if (name_ != 0 && store_ != nullptr) store_->release(name_);
}

void GLBuffer::write(std::int64_t offset, const void* bytes, std::int64_t count) const {
    // A handle with neither memory nor a name also ignores the call without an error.
    if (count <= 0) return;
    if (memory_)
        std::memcpy(memory_.get() + offset, bytes, std::size_t(count));
    else if (name_ != 0 && store_ != nullptr)
        store_->write(name_, offset, bytes, count);
}

void GLBuffer::read(std::int64_t offset, void* bytes, std::int64_t count) const {
    if (count <= 0) return;
    if (memory_)
        std::memcpy(bytes, memory_.get() + offset, std::size_t(count));
    else if (name_ != 0 && store_ != nullptr)
        store_->read(name_, offset, bytes, count);
}

std::shared_ptr<GPUDevice> GPUDevice::required(std::shared_ptr<GPUDevice> device) {
    if (!device) throw GPUError::noDevice("no device was given");
    return device;
}

} // namespace quib
