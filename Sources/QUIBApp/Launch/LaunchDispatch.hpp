#pragma once

// The process's first choice: the command line's own answer, the batch run in this process, or the window program.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QUIBApp/Launch/CommandLine.hpp"

namespace quib {

// `quib` itself links no toolkit. It answers help and the version, runs a
// script to its figure when no window could be shown, and otherwise replaces
// itself (exec, same process, same arguments and environment) with the
// window program `quib-window` beside it, which alone loads Qt. A script run
// opens the window when there is a display; when none can be reached (none
// set, a DISPLAY or WAYLAND_DISPLAY that does not answer, or a Qt platform
// that draws no window) it runs without, with a one-line note when a display
// had been asked for.
struct LaunchDispatch {
    LaunchDispatch() = delete;

    // What the process was given about displays: each variable's value, empty
    // when unset or empty, and the two questions a display answers.
    struct Environment {
        std::string display, waylandDisplay, platform;
        std::function<bool(const std::string&)> xServerAnswers, waylandAnswers;

        // This process's variables, asked through DisplayProbe.
        static Environment current();
    };

    // Whether a window could be shown, and when not, why in words ("DISPLAY=:9
    // names no display that answers"); `asked` when some variable pointed at
    // a display or platform that shows none; `windowlessPlatform` when
    // QT_QPA_PLATFORM chose one that starts with no display (offscreen, minimal).
    struct Display {
        bool reachable = false;
        bool asked = false;
        bool windowlessPlatform = false;
        std::string whyNone;
    };
    static Display display(const Environment& environment);

    enum class Route { answer, batch, window };
    struct Decision {
        Route route = Route::window;
        // Route::answer: what to print and the status to end with.
        CommandLine::Answer answer;
        // Route::batch: the line for standard error before the run (may be empty).
        std::string note;
        // Route::window: start Qt on its offscreen platform, since no display answers.
        bool offscreen = false;
    };
    // The route for the arguments (program path first) in the environment.
    static Decision decide(const std::vector<std::string>& arguments, const Environment& environment);

    // What either program does first: a write past a file-size limit fails
    // with its own worded error rather than the signal, the connector hosts
    // are checked before any request could go to a host nobody chose, and
    // the raw arguments are captured (Qt strips its own options from argv).
    // Gives the status to end with when the hosts are refused.
    static std::optional<int> beginProcess(int argc, char** argv);
    // The program's run, whose escaping exceptions end it with a word and
    // status 2 rather than an abort: running out of memory, or any other.
    static int endingInWords(const std::function<int()>& run);

    // The process entry after the raw arguments are captured: answers, runs
    // the batch or starts the window program; returns only with an answer's
    // status or when the window program cannot be started.
    static int run(int argc, char** argv);

    // The window program: `quib-window` in the folder of this executable.
    static std::filesystem::path windowProgram();
};

} // namespace quib
