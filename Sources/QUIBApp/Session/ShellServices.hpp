#pragma once

// Services the window calls whose real code lives elsewhere: the widgets.
// Each is a value holding its calls; the defaults are what a window without
// that service does, and tests put their own in.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quib {

// The save panel: given the proposed name and the panel's message, the
// chosen file, or none when the user cancelled.
using SaveChooser =
    std::function<std::optional<std::filesystem::path>(const std::string& name, const std::string& message)>;

} // namespace quib
