#pragma once

// Types of the window's session whose real definitions belong to parts of
// the application not written yet. Each holds what the session's own code
// reads today; the real type replaces it under the same field. A stand-in
// never takes the name of a type defined elsewhere: the program links both.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QUIBCore/RawValues.hpp"
#include "QUIBData/Remote/AccessionSuggester.hpp"
#include "QUIBData/Remote/EgressLedger.hpp"

namespace quib {

// The canvas tool: select, lasso, measure, cartoon, sticks, surface, map.
struct ShellToolCases {
    enum Value : std::uint8_t { select, lasso, measure, cartoon, sticks, surface, map };
    static constexpr auto rawValues =
        std::to_array<std::string_view>({"select", "lasso", "measure", "cartoon", "sticks", "surface", "map"});
};
class ShellTool : public RawValueEnum<ShellTool, ShellToolCases> {
public:
    using RawValueEnum::RawValueEnum;
};

struct ThemeAppearanceCases {
    enum Value : std::uint8_t { light, dark };
    static constexpr auto rawValues = std::to_array<std::string_view>({"light", "dark"});
};
class ThemeAppearance : public RawValueEnum<ThemeAppearance, ThemeAppearanceCases> {
public:
    using RawValueEnum::RawValueEnum;
};

// The colour scheme the environment reports.
enum class EnvironmentColourScheme : std::uint8_t { light, dark };

// Keyboard focus of a field.
struct FocusState {
    bool focused = false;
    friend bool operator==(const FocusState&, const FocusState&) = default;
};

// What the session holds, deciding which workspaces are offered.
struct SessionContents {
    bool hasStructure = false;
    std::int64_t frameCount = 0;
    std::int64_t scriptStatementCount = 0;
    std::int64_t tableRowCount = 0;
    friend bool operator==(const SessionContents&, const SessionContents&) = default;
};

// One exchange of the chat.
struct ChatExchange {
    std::int64_t id = 0;
    std::string asked;
    std::string answer;
    std::optional<std::string> source;
    friend bool operator==(const ChatExchange&, const ChatExchange&) = default;
};

// A running task the window may cancel.
struct TaskHandle {
    bool cancelled = false;
    void cancel() { cancelled = true; }
};

// The session's ledger is the real one (EgressLedger, included above).
using AccessionSuggestion = AccessionSuggester::Suggestion;

} // namespace quib
