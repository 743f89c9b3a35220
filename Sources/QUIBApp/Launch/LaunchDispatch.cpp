/*
 * Chooses how the process goes on, then carries the choice out. beginProcess has to come first,
 * because run reads the arguments back from LaunchArguments. run gathers the environment, and
 * decide turns it and the arguments into a Decision without printing anything, though it may probe
 * a display on the way. Whether a window could be shown is worked out by walking Qt's platform
 * list, with an Asking holding each probe's answer and the words for a refusal. For a window the
 * process image is replaced, so coming back from that call is the failure case.
 */
#include "QUIBApp/Launch/LaunchDispatch.hpp"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string_view>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Launch/BatchLaunch.hpp"
#include "QUIBApp/Launch/DisplayProbe.hpp"
#include "QUIBData/Remote/Connectors.hpp"

namespace quib {

namespace {

// Gives an unset variable and an empty one the same empty string; a null pointer must not reach
// the std::string constructor.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The platform names of QT_QPA_PLATFORM in the order Qt tries them: a list
// separated by ';', each name perhaps followed by ':' and its options.
std::vector<std::string_view> platformsOf(std::string_view value) {
    // The views point into the caller's text, which must outlive the list. For example
    // "xcb:a=1;;offscreen" gives xcb and offscreen: options are cut at the ':' and the empty entry
    // between the semicolons is skipped.
    std::vector<std::string_view> names;
    while (!value.empty()) {
        const std::size_t end = value.find(';');
        std::string_view entry = value.substr(0, end);
        entry = entry.substr(0, entry.find(':'));
        if (!entry.empty()) names.push_back(entry);
        if (end == std::string_view::npos) break;
        value.remove_prefix(end + 1);
    }
    return names;
}

// Asks each display at most once, and words the ones that did not answer.
struct Asking {
    const LaunchDispatch::Environment& environment;
    // Empty means not asked yet, which is different from an answer of false; a platform list that
    // leads to the same display twice probes it once and words its refusal once.
    std::optional<bool> x, wayland;
    std::vector<std::string> reasons;

    bool xAnswers() { return answers(x, "DISPLAY", environment.display, environment.xServerAnswers); }
    bool waylandAnswers() {
        return answers(wayland, "WAYLAND_DISPLAY", environment.waylandDisplay, environment.waylandAnswers);
    }

private:
    bool answers(std::optional<bool>& known, const char* variable, const std::string& display,
                 const std::function<bool(const std::string&)>& probe) {
        if (!known) {
            // The tests run left to right, so the probe is called only with a display to ask
            // about. An unset variable counts as no answer but leaves no reason, which is how
            // display later tells "nothing set" from "set but silent".
            known = !display.empty() && probe && probe(display);
            if (!*known && !display.empty())
                reasons.push_back(std::string(variable) + "=" + display + " names no display that answers");
        }
        return *known;
    }
};

} // namespace

LaunchDispatch::Environment LaunchDispatch::Environment::current() {
    Environment environment;
    environment.display = variable("DISPLAY");
    environment.waylandDisplay = variable("WAYLAND_DISPLAY");
    environment.platform = variable("QT_QPA_PLATFORM");
    environment.xServerAnswers = DisplayProbe::xServerAnswers;
    environment.waylandAnswers = DisplayProbe::waylandAnswers;
    return environment;
}

LaunchDispatch::Display LaunchDispatch::display(const Environment& environment) {
    Asking asking{environment, std::nullopt, std::nullopt, {}};
    Display display;
    const std::vector<std::string_view> platforms = platformsOf(environment.platform);
    // With no platform list, the X server is probed only when the compositor gave no answer.
    if (platforms.empty()) {
        // Qt's own choice: the compositor when there is one, else the X server.
        display.reachable = asking.waylandAnswers() || asking.xAnswers();
    }
    // Qt takes the first platform of the list that starts.
    for (const std::string_view name : platforms) {
        if (name == "xcb") {
            // The assignment is the test: an answer ends the walk, and a refusal goes on to the
            // next name, as in "xcb;wayland".
            if ((display.reachable = asking.xAnswers())) break;
        } else if (name.starts_with("wayland")) {
            if ((display.reachable = asking.waylandAnswers())) break;
        } else if (name == "offscreen" || name == "minimal") {
            // The walk ends here even when names follow, so for "offscreen;xcb" the X server is
            // not asked.
            display.windowlessPlatform = true;
            asking.reasons.push_back("QT_QPA_PLATFORM=" + environment.platform + " names no display");
            break;
        } else {
            // A platform of its own (eglfs, linuxfb, vnc…) draws where it was set up to.
            display.reachable = true;
            break;
        }
    }
    // Reasons gathered on the way are dropped when a later choice answered; asked and whyNone
    // describe a failure only.
    if (display.reachable) return display;
    display.asked = !asking.reasons.empty();
    if (!display.asked) {
        display.whyNone = CommandLine::noDisplaySet;
    } else {
        // With DISPLAY=:9 silent and the list "xcb;offscreen", this gives "DISPLAY=:9 names no
        // display that answers and QT_QPA_PLATFORM=xcb;offscreen names no display".
        for (const std::string& reason : asking.reasons)
            display.whyNone += (display.whyNone.empty() ? "" : " and ") + reason;
    }
    return display;
}

LaunchDispatch::Decision LaunchDispatch::decide(const std::vector<std::string>& arguments,
                                                const Environment& environment) {
    Decision decision;
    const std::vector<std::string> options(arguments.empty() ? arguments.end() : arguments.begin() + 1,
                                           arguments.end());
    // Help and the version wait for no display: they are answered before one is asked.
    if (auto answer = CommandLine::answer(options, true)) {
        decision.route = Route::answer;
        decision.answer = std::move(*answer);
        return decision;
    }
    const Display shown = display(environment);
    // The first call was told a window is reachable; this one gets the real state and the reason,
    // so it may answer arguments the first let through.
    if (auto answer = CommandLine::answer(options, shown.reachable, shown.whyNone)) {
        decision.route = Route::answer;
        decision.answer = std::move(*answer);
    } else if (BatchLaunch::applies(arguments, shown.reachable)) {
        decision.route = Route::batch;
        if (shown.asked) decision.note = "quib: " + shown.whyNone + ", so the script runs without the window.\n";
    } else {
        decision.route = Route::window;
        // A windowless platform chosen by the user, such as minimal, is left in place rather than
        // replaced by offscreen.
        decision.offscreen = !shown.reachable && !shown.windowlessPlatform;
    }
    return decision;
}

std::filesystem::path LaunchDispatch::windowProgram() {
    std::error_code error;
    // On Linux this link names the running executable itself, so the folder found does not depend
    // on the working folder or on how the program was called. The captured program path is the
    // fallback when the link cannot be read.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) self = std::filesystem::absolute(LaunchArguments::program(), error);
    return self.parent_path() / "quib-window";
}

std::optional<int> LaunchDispatch::beginProcess(int argc, char** argv) {
    // An ignored signal stays ignored across exec, so the window program starts with the same
    // setting.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        Connectors::checkHostSettings();
    } catch (const ConnectorHostsError& error) {
        std::cerr << "quib: " << error.description() << "\n";
        return 1;
    }
    LaunchArguments::capture(argc, argv);
    return std::nullopt;
}

int LaunchDispatch::endingInWords(const std::function<int()>& run) {
    try {
        // bad_alloc derives from std::exception, so its handler has to stand first to keep its own
        // message.
        return run();
    } catch (const std::bad_alloc&) {
        std::cerr << "quib: out of memory: the input needs more memory than this machine could give, and the run "
                     "was stopped\n";
    } catch (const std::exception& error) {
        std::cerr << "quib: stopped by an unexpected error: " << error.what() << "\n";
    }
    return 2;
}

int LaunchDispatch::run(int, char** argv) {
    // decide and BatchLaunch expect the program path in front, so it is put back before the
    // captured arguments.
    std::vector<std::string> all{LaunchArguments::program()};
    all.insert(all.end(), LaunchArguments::current().begin(), LaunchArguments::current().end());
    const Decision decision = decide(all, Environment::current());
    switch (decision.route) {
    case Route::answer:
        std::cout << decision.answer.out << std::flush;
        std::cerr << decision.answer.err << std::flush;
        return decision.answer.status;
    case Route::batch:
        std::cerr << decision.note << std::flush;
        BatchLaunch::run(all);
    case Route::window: break;
    }
    // Qt refuses an empty platform name rather than choosing its own.
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && !*platform) unsetenv("QT_QPA_PLATFORM");
    // The 1 overwrites a value already set, such as an "xcb" whose server is silent. execv passes
    // on this process's environment, so the change reaches the window program.
    if (decision.offscreen) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::filesystem::path program = windowProgram();
    ::execv(program.c_str(), argv);
    // execv returns only when it failed, so no test of its result is needed.
    std::cerr << "quib: cannot start the window program " << program.string() << ": " << std::strerror(errno)
              << "\n";
    return 2;
}

} // namespace quib
