#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QUIBGrammar/StringTables.hpp"

namespace quib {

// The spelling of rendered statements. Input accepts both spellings always.
class ScriptLocale {
public:
    enum Value : std::uint8_t { enGB, enUS };

    constexpr ScriptLocale(Value v = enGB) : value_(v) {}
    constexpr operator Value() const { return value_; }

    std::string_view rawValue() const { return value_ == enUS ? "en-US" : "en-GB"; }
    static std::optional<ScriptLocale> fromRawValue(std::string_view raw);
    static const std::array<ScriptLocale, 2>& allCases();

    // British word → American word, ten pairs; and the reverse.
    static const StringMap& gbToUS();
    static const StringMap& usToGB();

private:
    Value value_;
};

} // namespace quib

template <>
struct std::hash<quib::ScriptLocale> {
    size_t operator()(quib::ScriptLocale l) const noexcept { return std::hash<std::string_view>()(l.rawValue()); }
};
