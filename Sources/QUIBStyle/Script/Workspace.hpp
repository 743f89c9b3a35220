#pragma once

// The window's workspaces, and what a session holds that decides which are offered.

#include <array>
#include <cstdint>
#include <string_view>

#include "QUIBCore/RawValues.hpp"

namespace quib {

struct WorkspaceCases {
    enum Value : std::uint8_t { canvas, script, timeline, sheet };
    static constexpr auto rawValues = std::to_array<std::string_view>({"canvas", "script", "timeline", "sheet"});
};

// The window's workspaces; the command bar words its placeholder for each,
// and the Workspace menu lists them by title under Ctrl and their index.
class Workspace : public RawValueEnum<Workspace, WorkspaceCases> {
public:
    using RawValueEnum::RawValueEnum;
    // "Canvas", "Script", "Timeline", "Sheet".
    constexpr std::string_view title() const { return titles[value()]; }
    // The case's position plus one: the digit of its menu shortcut.
    constexpr int shortcutIndex() const { return int(value()) + 1; }

private:
    static constexpr auto titles = perCase<Workspace, std::string_view>({"Canvas", "Script", "Timeline", "Sheet"});
};

// What the session holds, deciding which workspaces are offered.
struct SessionContents {
    bool hasStructure = false;
    std::int64_t frameCount = 0;
    std::int64_t scriptStatementCount = 0;
    std::int64_t tableRowCount = 0;
    // Nothing loaded, no statements, frames or sheet rows.
    static constexpr SessionContents empty() { return {}; }
    friend bool operator==(const SessionContents&, const SessionContents&) = default;
};

} // namespace quib
