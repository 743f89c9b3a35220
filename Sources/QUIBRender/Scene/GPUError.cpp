/*
 * Builds the GPU failures, pairing each message with figures or detail that a caller can read
 * separately.
 */
#include "QUIBRender/Scene/GPUError.hpp"

namespace quib {

GPUError GPUError::allocationFailed(std::int64_t bytes) {
    return GPUError(Kind::allocationFailed,
                    "could not allocate " + std::to_string(bytes) + " bytes of page-aligned memory", bytes, 0, {});
}

// Only the text is rounded; the exact figures stay in bytes() and limit(). A need of 1572864 bytes
// reads as 1 MB.
GPUError GPUError::bufferTooLarge(std::int64_t bytes, std::int64_t limit) {
    // Whole mebibytes, rounded down.
    return GPUError(Kind::bufferTooLarge,
                    "geometry needs " + std::to_string(bytes / 1048576) + " MB but this device's buffer limit is " +
                        std::to_string(limit / 1048576) + " MB",
                    bytes, limit, {});
}

GPUError GPUError::noDevice(std::string detail) {
    // The detail is reachable through failureDetail() and stays out of the message.
    return GPUError(Kind::noDevice, "no OpenGL 4.5 device is available", 0, 0, std::move(detail));
}

} // namespace quib
