#pragma once

// What the start screen and the about card say about the application: its version and links.

#include <string>
#include <vector>

namespace quib {

// What the start screen and the about card say about the application itself.
struct SplashDoors {
    SplashDoors() = delete;

    struct Link {
        std::string title;
        std::string address;
    };

    // The application's version, from the core module; empty when it has none.
    static std::string version();
    // The application's own links, in display order.
    static const std::vector<Link>& links();
};

} // namespace quib
