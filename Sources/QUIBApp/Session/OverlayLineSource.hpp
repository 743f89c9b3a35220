#pragma once

// What the window's one-line bar says: the live problem first, the loaded structure last.

#include <optional>

#include "QUIBApp/Session/ScriptSession.hpp"
#include "QUIBStyle/Panels/OverlayLine.hpp"

namespace quib {

class ShellView;

// What the road gives the bar to choose from: the live problem, the result,
// the selection and the loaded structure.
OverlayLine::Input overlayInput(const ScriptSession& session);
// What the bar says of a session with no window, as a script run reports it.
std::optional<OverlayLine::Line> overlayLine(const ScriptSession& session);
// The same with the window's own: the armed tool, the pointer and the selection's detail.
std::optional<OverlayLine::Line> overlayLine(const ShellView& view);

} // namespace quib
