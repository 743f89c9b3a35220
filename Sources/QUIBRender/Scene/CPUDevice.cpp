/*
 * Hands out plain heap memory as buffers, filled from the caller's data or zeroed, and turns an
 * injected refusal, an oversized request and a real shortage into the same allocation error.
 */
#include "QUIBRender/Scene/CPUDevice.hpp"

#include <cstring>
#include <new>

#include "QUIBRender/Scene/GPUError.hpp"

namespace quib {

CPUDevice::CPUDevice() {
    caps_.vendor = "QUIB";
    caps_.renderer = "CPU memory";
    caps_.version = "none";
    caps_.isSoftware = true;
    caps_.maxBufferLength = defaultBufferLimit;
}

GLBuffer CPUDevice::makeBuffer(std::int64_t bytes, const void* data) {
    // An empty or negative request still gets one byte.
    const std::int64_t length = bytes < 1 ? 1 : bytes;
    if (faults_.refuseBuffer || length > maxBufferLength()) throw GPUError::allocationFailed(length);
    std::unique_ptr<std::byte[]> memory(new (std::nothrow) std::byte[std::size_t(length)]);
    if (!memory) throw GPUError::allocationFailed(length);
    if (data != nullptr)
        std::memcpy(memory.get(), data, std::size_t(length));
    else
        std::memset(memory.get(), 0, std::size_t(length));
    // Counted after the last throw, so refused requests leave both totals alone.
    ++buffersMade_;
    bytesMade_ += length;
    return GLBuffer(std::move(memory), length);
}

} // namespace quib
