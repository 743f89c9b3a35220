#pragma once

// The window's workspaces, and what a session holds that decides which are offered.

#include <cstdint>

namespace quib {

// The window's workspaces; the command bar words its placeholder for each.
enum class Workspace : std::uint8_t { canvas, script, timeline, sheet };

// What the session holds, deciding which workspaces are offered.
struct SessionContents {
    bool hasStructure = false;
    std::int64_t frameCount = 0;
    std::int64_t scriptStatementCount = 0;
    std::int64_t tableRowCount = 0;
    friend bool operator==(const SessionContents&, const SessionContents&) = default;
};

} // namespace quib
