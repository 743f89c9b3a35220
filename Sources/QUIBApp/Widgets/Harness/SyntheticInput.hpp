#pragma once

// Pointer and key events made at the X server through XTest, and the pointer read back from it.

#include <optional>
#include <utility>

namespace quib {

// Events made at the X server take the real path through the server and the
// toolkit, as a user's do. Callers aim them; this only sends. Every call is
// false, and sends nothing, when the display has no XTest.
struct SyntheticInput {
    SyntheticInput() = delete;

    static bool available();
    // Moves the pointer to a point of the root window.
    static bool moveTo(int x, int y);
    // Button 1 is the left button; 4 and 5 are the wheel's notches up and down.
    static bool button(int number, bool down);
    static bool shift(bool down);
    // The adding modifier of a click.
    static bool control(bool down);
    // Where the server says the pointer is.
    static std::optional<std::pair<int, int>> pointer();
};

} // namespace quib
