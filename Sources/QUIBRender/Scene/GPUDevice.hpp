#pragma once

// The device interface the geometry holders and the scene builder make their
// buffers on, with no GL: the GL device and the CPU device both stand behind it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quib {

// What the driver offers, read once when the device is made.
struct DeviceCaps {
    std::string vendor;
    std::string renderer;
    std::string version;
    int major = 0;
    int minor = 0;
    // Mesa's CPU rasterisers (llvmpipe, softpipe).
    bool isSoftware = false;
    // The largest shader storage block, the limit every per-atom buffer must fit.
    std::int64_t maxBufferLength = 0;
    int maxTextureSize = 0;
    // Bits of the GL_TIMESTAMP counter; 0 means no GPU timing.
    int timestampBits = 0;
    // The traced tier runs on the CPU, so only this hook says a device cannot
    // ray trace; tests clear it to reach the refusals.
    bool supportsRayTracing = true;
};

// Refusals injected by tests, so every failure path can be reached on a
// driver that never fails.
struct DeviceFaults {
    bool refuseTexture = false;
    bool refuseBuffer = false;
    bool refuseCompile = false;
    bool refuseTimer = false;
    // Stands in for the driver's buffer limit when set.
    std::optional<std::int64_t> bufferLimit;
};

// Where a buffer named by a device lives: the device that made it deletes,
// writes and reads it by name. The GL layer gives one; a buffer in plain
// memory needs none.
class BufferStore {
public:
    virtual void release(std::uint32_t name) const noexcept = 0;
    virtual void write(std::uint32_t name, std::int64_t offset, const void* bytes, std::int64_t count) const = 0;
    virtual void read(std::uint32_t name, std::int64_t offset, void* bytes, std::int64_t count) const = 0;

protected:
    ~BufferStore() = default;
};

// An owning handle of a device buffer; moving transfers the name, destruction deletes it.
class GLBuffer {
public:
    GLBuffer() = default;
    GLBuffer(const BufferStore& store, std::uint32_t name, std::int64_t length)
        : name_(name), length_(length), store_(&store) {}
    // A buffer in plain memory, for devices without a GL context.
    GLBuffer(std::unique_ptr<std::byte[]> memory, std::int64_t length) : length_(length), memory_(std::move(memory)) {}
    GLBuffer(GLBuffer&& other) noexcept { *this = std::move(other); }
    GLBuffer& operator=(GLBuffer&& other) noexcept;
    GLBuffer(const GLBuffer&) = delete;
    GLBuffer& operator=(const GLBuffer&) = delete;
    ~GLBuffer();

    std::uint32_t name() const noexcept { return name_; }
    std::int64_t length() const noexcept { return length_; }
    explicit operator bool() const noexcept { return name_ != 0 || memory_ != nullptr; }
    // The bytes of a buffer held in plain memory; null for a GL buffer.
    const std::byte* memory() const noexcept { return memory_.get(); }

    // Copies bytes into the buffer at an offset; the caller keeps the range in bounds.
    void write(std::int64_t offset, const void* bytes, std::int64_t count) const;
    // Reads bytes back (tests and read-backs); the caller keeps the range in bounds.
    void read(std::int64_t offset, void* bytes, std::int64_t count) const;

private:
    std::uint32_t name_ = 0;
    std::int64_t length_ = 0;
    std::unique_ptr<std::byte[]> memory_;
    const BufferStore* store_ = nullptr;
};

// What the geometry holders need of a device: buffers within a length limit,
// and refusals a test can inject. The GL device and the CPU device both stand
// behind it, so builders can be tested without a context.
class GPUDevice {
public:
    virtual ~GPUDevice() = default;
    GPUDevice(const GPUDevice&) = delete;
    GPUDevice& operator=(const GPUDevice&) = delete;

    const DeviceCaps& caps() const noexcept { return caps_; }
    DeviceFaults& faults() noexcept { return faults_; }
    const DeviceFaults& faults() const noexcept { return faults_; }
    // The buffer limit in force: the injected one, else the device's.
    std::int64_t maxBufferLength() const noexcept { return faults_.bufferLimit.value_or(caps_.maxBufferLength); }

    // A buffer of `bytes` bytes (at least 1), filled from `data` when given,
    // else zeroed. GPUError::allocationFailed(bytes) when it cannot be made.
    virtual GLBuffer makeBuffer(std::int64_t bytes, const void* data = nullptr) = 0;

    // The device given; GPUError::noDevice when there is none, so a holder
    // never reaches for a device of a layer above its own.
    static std::shared_ptr<GPUDevice> required(std::shared_ptr<GPUDevice> device);

protected:
    GPUDevice() = default;
    DeviceCaps caps_;
    DeviceFaults faults_;
};

} // namespace quib
