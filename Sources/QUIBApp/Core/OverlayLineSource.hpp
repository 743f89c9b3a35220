#pragma once

// What the window's one-line bar says: the live problem first, the loaded structure last.

#include <optional>

#include "QUIBApp/Core/ShellView.hpp"
#include "QUIBStyle/Panels/OverlayLine.hpp"

namespace quib {

// The latest card of the current act that is a question, refusal or error,
// as (title, text); none once dismissed.
std::optional<std::pair<std::string, std::string>> liveProblem(const ShellView& view);

// What the window's one-line bar says: the live problem first, the loaded
// structure last.
std::optional<OverlayLine::Line> overlayLine(const ShellView& view);

} // namespace quib
