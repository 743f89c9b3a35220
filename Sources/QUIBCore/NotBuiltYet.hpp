#pragma once

// The error a service throws while its body is not written yet.

#include <cstdint>
#include <string>

#include "QUIBCore/Error.hpp"

namespace quib {

// Thrown by a service whose body is not written yet, so a caller reports it
// plainly instead of taking an empty answer for a real one.
class NotBuiltYet : public Error {
public:
    enum class Kind : std::uint8_t { notBuilt };

    // "Reading density maps is not built yet"
    static NotBuiltYet notBuilt(std::string capability) { return NotBuiltYet(std::move(capability)); }

    Kind kind() const noexcept { return Kind::notBuilt; }
    const std::string& capability() const noexcept { return capability_; }

private:
    explicit NotBuiltYet(std::string capability)
        : Error(capability + " is not built yet"), capability_(std::move(capability)) {}
    std::string capability_;
};

} // namespace quib
