/*
 * Resolves the bar's line from the overlay input that `WindowLayout` derives from the view.
 */
#include "QUIBApp/Core/OverlayLineSource.hpp"

#include "QUIBApp/Core/WindowLayout.hpp"

namespace quib {

std::optional<OverlayLine::Line> overlayLine(const ShellView& view) {
    return OverlayLine::resolve(WindowLayout::overlayInput(view));
}

} // namespace quib
