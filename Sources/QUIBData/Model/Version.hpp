#pragma once

// The language version of the structure-data module.

namespace quib {

// The same value as QUIBCore's and QUIBGrammar's; nothing reads it at run time.
struct QUIBData {
    QUIBData() = delete;
    static constexpr const char* specVersion = "0.1";
};

} // namespace quib
