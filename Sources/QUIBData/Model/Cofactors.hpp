#pragma once

// The cofactor class of a chemical component.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quib {

// The cofactor class of a chemical component ("HEM" is "Heme").
struct Cofactors {
    Cofactors() = delete;

    // Upper-case component id to class name; 364 ids. Built once, read-only.
    static const std::map<std::string, std::string>& byCompID();
    // Distinct class names in the table.
    static std::int64_t classCount();
    // The id is upper-cased first, so "hem" finds "Heme".
    static std::optional<std::string> cofactorClass(std::string_view compID);
};

} // namespace quib
