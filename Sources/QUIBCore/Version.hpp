#pragma once

// The language version the modules agree on.

namespace quib {

// The language version the modules agree on; nothing reads it at run time.
struct QUIBCore {
    QUIBCore() = delete;
    static constexpr const char* specVersion = "0.1";
};

} // namespace quib
