#pragma once

// Failures of command submission, shader compilation and pipeline set-up.

#include <cstdint>
#include <string>

#include "QUIBCore/Error.hpp"

namespace quib {

// Failures of command submission, shader compilation and pipeline set-up.
class RenderError : public Error {
public:
    enum class Kind : std::uint8_t {
        shaderCompilation,
        gpu,
        noCommandQueue,
        missingShaderFunction,
        noDepthState,
        noSharedEvent
    };

    static RenderError shaderCompilation(std::string log);
    static RenderError gpu(std::string message);
    static RenderError noCommandQueue();
    // Names the function the source lacks, so a broken source is found at once.
    static RenderError missingShaderFunction(std::string function);
    static RenderError noDepthState();
    static RenderError noSharedEvent();

    Kind kind() const noexcept { return kind_; }
    const std::string& payload() const noexcept { return payload_; }

    friend bool operator==(const RenderError& a, const RenderError& b) noexcept {
        return a.kind_ == b.kind_ && a.payload_ == b.payload_;
    }

private:
    RenderError(Kind kind, std::string text, std::string payload)
        : Error(std::move(text)), kind_(kind), payload_(std::move(payload)) {}
    Kind kind_;
    std::string payload_;
};

} // namespace quib
