#pragma once

// The spelling, British or American, that rendered statements are written in.

#include <array>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QUIBCore/RawValues.hpp"
#include "QUIBGrammar/StringTables.hpp"

namespace quib {

struct ScriptLocaleCases {
    enum Value : std::uint8_t { enGB, enUS };
    static constexpr auto rawValues = std::to_array<std::string_view>({"en-GB", "en-US"});
};

// The spelling of rendered statements. Input accepts both spellings always.
class ScriptLocale : public RawValueEnum<ScriptLocale, ScriptLocaleCases> {
public:
    using RawValueEnum::RawValueEnum;
    constexpr ScriptLocale() : RawValueEnum(enGB) {}

    // British word → American word, ten pairs; and the reverse.
    static const StringMap& gbToUS();
    static const StringMap& usToGB();
};

} // namespace quib

template <>
struct std::hash<quib::ScriptLocale> {
    size_t operator()(quib::ScriptLocale l) const noexcept { return std::hash<std::string_view>()(l.rawValue()); }
};
