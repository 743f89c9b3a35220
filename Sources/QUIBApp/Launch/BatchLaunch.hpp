#pragma once

// A script run to a figure with no display, launched without the window.

#include <string>
#include <vector>

namespace quib {

// The main job, `quib --script FILE [--out PATH]` with no display that
// answers, started without the widgets, the canvas or its GL context (in
// quib, which links no Qt): the window would only sit unseen while it costs
// start-up time and memory. Any other option, or a display, keeps the
// window's launch, which runs the same steps.
struct BatchLaunch {
    BatchLaunch() = delete;

    // Whether the arguments (program path first) ask for nothing but a
    // script's run, and no display could show the window.
    static bool applies(const std::vector<std::string>& arguments, bool display);
    // Runs the launch sequence on a session of its own and ends the process.
    [[noreturn]] static void run(const std::vector<std::string>& arguments);
};

} // namespace quib
