#include "QUIBApp/Widgets/Harness/SyntheticInput.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quib {

namespace {

// A connection of its own, beside the toolkit's, opened on first use.
Display* syntheticDisplay() {
    static Display* const display = [] {
        Display* opened = XOpenDisplay(nullptr);
        if (!opened) return static_cast<Display*>(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(opened, &event, &error, &major, &minor)) {
            XCloseDisplay(opened);
            return static_cast<Display*>(nullptr);
        }
        return opened;
    }();
    return display;
}

bool syntheticSent(Display* display, int sent) {
    XFlush(display);
    return sent != 0;
}

} // namespace

bool SyntheticInput::available() { return syntheticDisplay() != nullptr; }

bool SyntheticInput::moveTo(int x, int y) {
    Display* display = syntheticDisplay();
    return display && syntheticSent(display, XTestFakeMotionEvent(display, -1, x, y, CurrentTime));
}

bool SyntheticInput::button(int number, bool down) {
    Display* display = syntheticDisplay();
    return display &&
           syntheticSent(display, XTestFakeButtonEvent(display, unsigned(number), down ? True : False, CurrentTime));
}

namespace {

bool syntheticKey(KeySym key, bool down) {
    Display* display = syntheticDisplay();
    if (!display) return false;
    const KeyCode code = XKeysymToKeycode(display, key);
    return code != 0 && syntheticSent(display, XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime));
}

} // namespace

bool SyntheticInput::shift(bool down) { return syntheticKey(XK_Shift_L, down); }

bool SyntheticInput::control(bool down) { return syntheticKey(XK_Control_L, down); }

std::optional<std::pair<int, int>> SyntheticInput::pointer() {
    Display* display = syntheticDisplay();
    if (!display) return std::nullopt;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask))
        return std::nullopt;
    return std::pair{rootX, rootY};
}

} // namespace quib
