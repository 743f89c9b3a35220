#pragma once

// Pointer and key events made at the X server through XTest, and what the server says stands in their way.

#include <optional>
#include <string>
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

    // Whether another client holds the pointer, as a screen locker does: a
    // posted click then reaches that client and nothing else.
    static bool pointerHeldElsewhere();
    // Of a window (its X id): whether the input focus lies in its top-level
    // window, and whether that top-level window is the one on top at a point
    // of the root window, which is where the server sends a pointer event.
    static bool focused(unsigned long window);
    static bool onTop(unsigned long window, int x, int y);
    // The class of the application whose window is on top at a point; empty when none is or it has no class.
    static std::string classAt(int x, int y);
};

} // namespace quib
