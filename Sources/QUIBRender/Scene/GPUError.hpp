#pragma once

// GPU memory and device failures of the geometry builders and the renderer.

#include <cstdint>
#include <string>

#include "QUIBCore/Error.hpp"

namespace quib {

// GPU memory and device failures of the geometry builders and the renderer.
class GPUError : public Error {
public:
    enum class Kind : std::uint8_t { allocationFailed, bufferTooLarge, noDevice };

    static GPUError allocationFailed(std::int64_t bytes);
    static GPUError bufferTooLarge(std::int64_t bytes, std::int64_t limit);
    // `detail` names the step of device creation that failed and the version
    // found; it is for logs and is not part of the user-facing text.
    static GPUError noDevice(std::string detail = {});

    Kind kind() const noexcept { return kind_; }
    std::int64_t bytes() const noexcept { return bytes_; }
    std::int64_t limit() const noexcept { return limit_; }
    const std::string& failureDetail() const noexcept { return detail_; }

    // The case and its payload; the failure detail is not compared.
    friend bool operator==(const GPUError& a, const GPUError& b) noexcept {
        return a.kind_ == b.kind_ && a.bytes_ == b.bytes_ && a.limit_ == b.limit_;
    }

private:
    GPUError(Kind kind, std::string text, std::int64_t bytes, std::int64_t limit, std::string detail)
        : Error(std::move(text)), kind_(kind), bytes_(bytes), limit_(limit), detail_(std::move(detail)) {}
    Kind kind_;
    std::int64_t bytes_;
    std::int64_t limit_;
    std::string detail_;
};

} // namespace quib
