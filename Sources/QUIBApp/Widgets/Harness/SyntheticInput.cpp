/*
 * Sends pointer and key events to the X server and asks it where the pointer is, who has the focus
 * and which window lies on top. Everything goes through one connection, opened on first use, and
 * without it the calls answer false or empty. Presses and releases are separate calls, so a caller
 * that sends a down must also send the matching up. Questions about windows run under a temporary
 * error handler and compare top-level windows, since a window manager may have put a frame around
 * the client.
 */
#include "QUIBApp/Widgets/Harness/SyntheticInput.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace quib {

namespace {

// A connection of its own, beside the toolkit's, opened on first use.
Display* syntheticDisplay() {
    // The static is set once, so a failure is remembered too: after a null, later calls do not try
    // to connect again.
    static Display* const display = [] {
        Display* opened = XOpenDisplay(nullptr);
        if (!opened) return static_cast<Display*>(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        // The call demands the four outputs, but only its answer matters. A display without XTest
        // is closed and then counts as no display at all.
        if (!XTestQueryExtension(opened, &event, &error, &major, &minor)) {
            XCloseDisplay(opened);
            return static_cast<Display*>(nullptr);
        }
        return opened;
    }();
    return display;
}

// Xlib buffers requests, so without the flush an event could wait until some later call. True
// means the request was issued, not that a window has handled it.
bool syntheticSent(Display* display, int sent) {
    XFlush(display);
    return sent != 0;
}

} // namespace

bool SyntheticInput::available() { return syntheticDisplay() != nullptr; }

bool SyntheticInput::moveTo(int x, int y) {
    Display* display = syntheticDisplay();
    // Screen -1 stands for the screen the pointer is on now, and CurrentTime, which is zero, asks
    // for no delay.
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
    // The keycode is 0 when the keyboard mapping has no key for this symbol; nothing is sent then
    // and the answer is false.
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
    // The query also answers False when the pointer is on another screen than this root, and the
    // coordinates would then mean nothing.
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask))
        return std::nullopt;
    return std::pair{rootX, rootY};
}

namespace {

// A window can go at any moment between two requests; its error is an answer
// of "not there", never the end of the process, which Xlib's default handler is.
class QuietErrors {
public:
    // Xlib has one error handler for the whole process, so errors on the toolkit's connection are
    // swallowed too while this object lives. Keep its scope to a single query.
    explicit QuietErrors(Display* display) : display_(display), previous_(XSetErrorHandler(ignore)) {}
    ~QuietErrors() {
        // Errors arrive some time after the request that caused them. The sync collects them while
        // the ignoring handler is still in place; restoring first would hand a late one to the
        // previous handler.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    static int ignore(Display*, XErrorEvent*) { return 0; }
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

// The ancestor of a window that is a child of the root: a window manager's frame, or the window itself without one.
Window topLevel(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    // A client inside a frame takes two rounds: its parent is the frame, whose parent is the root,
    // so the frame is returned. Starting from None or the root itself gives None.
    while (window != None && window != root) {
        Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &rootOut, &parent, &children, &count)) return None;
        // Only the parent is wanted, but Xlib allocates the list of children as well and leaves it
        // to the caller to free.
        if (children) XFree(children);
        if (parent == root) return window;
        window = parent;
    }
    return None;
}

Window onTopAt(Display* display, int x, int y) {
    const Window root = DefaultRootWindow(display);
    Window child = None;
    int innerX = 0, innerY = 0;
    // Translating from the root to the root leaves the point unchanged; the call is made for its
    // last output, the root's child that contains the point. It stays None over the bare root.
    if (!XTranslateCoordinates(display, root, root, x, y, &innerX, &innerY, &child)) return None;
    return child;
}

std::string classOf(Display* display, Window window) {
    XClassHint hint{nullptr, nullptr};
    if (!XGetClassHint(display, window, &hint)) return {};
    // The text is copied before Xlib's two strings are freed, and either of them may be null.
    std::string name = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return name;
}

} // namespace

bool SyntheticInput::pointerHeldElsewhere() {
    Display* display = syntheticDisplay();
    if (!display) return false;
    // Only another client's active grab refuses ours; ours is let go at once.
    const int answer = XGrabPointer(display, DefaultRootWindow(display), False, 0, GrabModeAsync, GrabModeAsync, None,
                                    None, CurrentTime);
    if (answer == GrabSuccess) {
        // The flush sends the release now; left in the buffer, it would keep the pointer grabbed
        // by this connection.
        XUngrabPointer(display, CurrentTime);
        XFlush(display);
    }
    // Other refusals, such as a window that is not viewable, do not show that another client holds
    // the pointer.
    return answer == AlreadyGrabbed || answer == GrabFrozen;
}

bool SyntheticInput::focused(unsigned long window) {
    Display* display = syntheticDisplay();
    if (!display) return false;
    const QuietErrors quiet(display);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // None and PointerRoot are special values rather than windows, so there is no parent chain to
    // follow.
    if (focus == None || focus == PointerRoot) return false;
    const Window ours = topLevel(display, window);
    // The focus may lie on a child or on the frame, so both sides are raised to their top level
    // first. The test against None matters because two windows that have gone would otherwise
    // compare equal.
    return ours != None && topLevel(display, focus) == ours;
}

bool SyntheticInput::onTop(unsigned long window, int x, int y) {
    Display* display = syntheticDisplay();
    if (!display) return false;
    const QuietErrors quiet(display);
    const Window ours = topLevel(display, window);
    return ours != None && onTopAt(display, x, y) == ours;
}

std::string SyntheticInput::classAt(int x, int y) {
    Display* display = syntheticDisplay();
    if (!display) return {};
    const QuietErrors quiet(display);
    // Under a window manager the class is on the client inside its frame: the first that has one, a level at a time.
    std::vector<Window> level{onTopAt(display, x, y)};
    // Looks at the top window and at most three levels beneath it, breadth first, and stops early
    // when a level has no windows.
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (Window window : level) {
            if (window == None) continue;
            if (std::string name = classOf(display, window); !name.empty()) return name;
            Window rootOut = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display, window, &rootOut, &parent, &children, &count) && children) {
                // The ids are copied into the next level before the list is freed.
                next.insert(next.end(), children, children + count);
                XFree(children);
            }
        }
        level = std::move(next);
    }
    return {};
}

} // namespace quib
