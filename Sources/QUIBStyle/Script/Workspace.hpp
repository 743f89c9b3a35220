#pragma once

// The window's workspaces.

#include <cstdint>

namespace quib {

// The window's workspaces; the command bar words its placeholder for each.
enum class Workspace : std::uint8_t { canvas, script, timeline, sheet };

} // namespace quib
