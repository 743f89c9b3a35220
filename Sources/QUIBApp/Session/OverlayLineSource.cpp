#include "QUIBApp/Session/OverlayLineSource.hpp"

#include "QUIBApp/Session/WindowLayout.hpp"

namespace quib {

std::optional<OverlayLine::Line> overlayLine(const ShellView& view) {
    return OverlayLine::resolve(WindowLayout::overlayInput(view));
}

} // namespace quib
