#pragma once

// The device whose buffers are plain memory, for building scenes without a GL context.

#include <cstdint>
#include <memory>

#include "QUIBRender/Scene/GPUDevice.hpp"

namespace quib {

// A device whose buffers are plain memory: the scene builder and the geometry
// holders run on it without a GL context, and the injected refusals
// (`faults()`) reach every failure path. Its buffers are never drawn.
class CPUDevice final : public GPUDevice {
public:
    // A limit as large as a desktop driver's, so only an injected one bites.
    static constexpr std::int64_t defaultBufferLimit = std::int64_t(1) << 31;

    CPUDevice();
    static std::shared_ptr<CPUDevice> make() { return std::make_shared<CPUDevice>(); }

    GLBuffer makeBuffer(std::int64_t bytes, const void* data = nullptr) override;

    // Buffers made so far and their bytes, for tests and benchmarks.
    std::int64_t buffersMade() const noexcept { return buffersMade_; }
    std::int64_t bytesMade() const noexcept { return bytesMade_; }

private:
    std::int64_t buffersMade_ = 0;
    std::int64_t bytesMade_ = 0;
};

} // namespace quib
