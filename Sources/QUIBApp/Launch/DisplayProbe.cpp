/*
 * Opens a real connection to the X server or Wayland socket and closes it again, reporting only
 * whether it succeeded. An empty name is refused first, since xcb would otherwise fall back to
 * DISPLAY.
 */
#include "QUIBApp/Launch/DisplayProbe.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace quib {

bool DisplayProbe::xServerAnswers(const std::string& display) {
    if (display.empty()) return false;
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    // A failed connection is an error object of its own, still to be freed.
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

bool DisplayProbe::waylandAnswers(const std::string& display) {
    if (display.empty()) return false;
    std::string path = display;
    if (display.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return false;
        path = std::string(runtime) + "/" + display;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing null too, so with the 108 bytes Linux gives, 107
    // characters is the longest that passes; a longer one would overrun sun_path in the copy.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

} // namespace quib
