#pragma once

// Whether an X server or a Wayland compositor answers, asked without the toolkit.

#include <string>

namespace quib {

// Asks a display whether it answers, before any toolkit is loaded: the
// toolkit itself ends the process when the display it was sent to is not
// there. Each question connects and disconnects at once; a remote X display
// (host:0) waits as long as the network takes to refuse.
struct DisplayProbe {
    DisplayProbe() = delete;

    // True when the X server DISPLAY names accepts a connection (its
    // authorisation included), as the toolkit's own connection would.
    static bool xServerAnswers(const std::string& display);
    // True when the Wayland socket WAYLAND_DISPLAY names accepts a
    // connection: an absolute path, or a name in XDG_RUNTIME_DIR.
    static bool waylandAnswers(const std::string& display);
};

} // namespace quib
