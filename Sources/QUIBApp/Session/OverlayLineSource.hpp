#pragma once

// What the window's one-line bar says: the live problem first, the loaded structure last.

#include <optional>

#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBStyle/Panels/OverlayLine.hpp"

namespace quib {

// What the window's one-line bar says: the live problem first, the loaded
// structure last.
std::optional<OverlayLine::Line> overlayLine(const ShellView& view);

} // namespace quib
