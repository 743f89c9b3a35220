/*
 * Answers a launch from its arguments and environment alone. The arguments are first reduced to
 * their options, with the values those carry left out, and both answer and worksHeadless decide on
 * that list. An answer holds an exit status with its text, and printing it is left to the caller.
 * The platform choice is separate: it edits the process environment, so it has to run before Qt
 * reads it.
 */
#include "QUIBApp/Launch/CommandLine.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBApp/Window/SplashDoors.hpp"

namespace quib {

namespace {

// An unset variable gives null and an empty one gives an empty string; both count as not set, so
// DISPLAY= behaves like no DISPLAY at all.
bool setAndNotEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The options themselves, skipping the value each value-taking option carries.
std::vector<std::string_view> optionsOf(const std::vector<std::string>& arguments) {
    // The views point into the caller's strings, so the list must not outlive arguments or be kept
    // across a change to it.
    std::vector<std::string_view> options;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        if (!arguments[k].starts_with("-")) continue;
        options.push_back(arguments[k]);
        // Stepping over the value keeps it from being read as an option: if --script takes a
        // value, then in --script --help the second word is a file name and no help is shown. When
        // such an option comes last, k only passes the end and the loop stops.
        if (LaunchArguments::takesValue(arguments[k])) ++k;
    }
    return options;
}

// Matches whole words: --out=FIG.png is not found as --out.
bool has(const std::vector<std::string_view>& options, std::string_view option) {
    return std::find(options.begin(), options.end(), option) != options.end();
}

} // namespace

// Carries no newline; answer appends it.
std::string CommandLine::version() { return "QUIB " + SplashDoors::version(); }

// One literal joined from adjacent pieces, ending in a newline so that answer can hand it over as
// it stands. The refusal in answer repeats the --script and --out form, so the two need to change
// together.
std::string CommandLine::usage() {
    return "Usage: quib [OPTION]... [FILE]\n"
           "Figures of macromolecular structures from a script of plain English statements.\n"
           "\n"
           "Modes:\n"
           "  quib [FILE]                        the window (needs a display), with FILE opened\n"
           "  quib --script FILE --out FIG.png   run a script with no display and write its figure\n"
           "  quib --open FILE --out FIG.png     the figure of a structure file, with no display\n"
           "  quib --screenshot OUT [light|dark] [WxH]\n"
           "                                     the window with no figure, as a PNG, with no display\n"
           "  quib --storeshot OUT [light|dark] [WxH]\n"
           "                                     the window with a sample figure, as a PNG\n"
           "  quib --dumpmenus                   list the menu bar and its keys\n"
           "\n"
           "Options:\n"
           "  --script FILE       run the statements of FILE, one a line, report each and end;\n"
           "                      a PyMOL .pml or ChimeraX .cxc script is translated first\n"
           "  --out FIG.png       write the figure there, as the script's export line says, or\n"
           "                      else at 1500 x 1125 as the extension names it (.png, .tif,\n"
           "                      .svg, .pdf)\n"
           "  --open FILE|NAME    open a structure file, a bundled sample or an accession\n"
           "  --recovery-dir DIR  keep the recovery copy of the script in DIR\n"
           "  --window WxH        the window's size in points\n"
           "  --tab NAME          start the margin on the feature tab NAME: chat, rama, matrix,\n"
           "                      header, ligand or plip\n"
           "  --translate TEXT    ask the on-device language model for the statement TEXT means\n"
           "                      and end; with no model (there is none on Linux) it says so\n"
           "                      and ends with status 2\n"
           "  -h, --help          print this help and exit\n"
           "  --version           print the version and exit\n"
           "\n"
           "A script run ends with status 0, 1 when some statement changed nothing and said\n"
           "nothing, or 2 when the script cannot be read or the figure cannot be written.\n"
           "\n"
           "The interaction harness moves the real pointer and presses real buttons through\n"
           "the X server (XTest), aiming only inside QUIB's own window. Run it in an X\n"
           "session of its own, never on the display you are working at, for example\n"
           "  xvfb-run -s \"-screen 0 1600x1000x24\" quib --open 1ubq.cif --interactiontest\n"
           "Each run prints its verdicts and ends with status 0 when all passed, 1 when\n"
           "one failed, or 2 when nothing could be measured:\n"
           "  --interactiontest   the canvas's checks: viewport, turning, centring, panning,\n"
           "                      zoom and chrome\n"
           "  --dragtest SECONDS  a turning drag of SECONDS timed, and the settle after it;\n"
           "                      with --passtiming, the GPU passes of its worst frame too\n"
           "  --movetest          the window moved and resized while the canvas draws\n"
           "  --zoomtest SECONDS  the wheel's zoom timed for SECONDS\n"
           "  --resettest         a turned figure brought back by the reset link\n"
           "  --ligandtest        the ligand card's atoms clicked and their answers read; needs\n"
           "                      --tab ligand and the ligand's dictionary entry, fetched or\n"
           "                      read from the folder QUIB_CCD_DIR names\n"
           "\n"
           "From the source tree:\n"
           "  scripts/test.sh     install what is missing, build and run all the tests\n"
           "  scripts/run.sh      build and run examples/ubiquitin.quib to build/ubiquitin.png\n";
}

bool CommandLine::worksHeadless(const std::vector<std::string>& arguments) {
    // The automation options (those that keep no recovery copy) and the
    // three that print what they did: each is meant for a run nobody watches.
    const auto options = optionsOf(arguments);
    // With no options at all both searches come back false, so a bare quib, or quib 1ubq.cif,
    // needs a display.
    const auto& automation = ShellView::optionsWithoutRecovery();
    static constexpr std::string_view printing[] = {"--dumpmenus", "--window", "--stress"};
    return std::any_of(automation.begin(), automation.end(),
                       [&options](const std::string& option) { return has(options, option); }) ||
           std::any_of(std::begin(printing), std::end(printing),
                       [&options](std::string_view option) { return has(options, option); });
}

std::optional<CommandLine::Answer> CommandLine::answer(const std::vector<std::string>& arguments, bool display,
                                                      std::string_view whyNone) {
    const auto options = optionsOf(arguments);
    // Help and version come before the display check, so they work on a machine with no display,
    // and help wins when both are asked for. Their text goes to out with status 0, the refusal to
    // err with status 2.
    if (has(options, "--help") || has(options, "-h")) return Answer{0, usage(), {}};
    if (has(options, "--version")) return Answer{0, version() + "\n", {}};
    if (!display && !worksHeadless(arguments))
        return Answer{2,
                      {},
                      "quib: a window needs a display, and " + std::string(whyNone) +
                          ".\n"
                          "To make a figure with no display: quib --script FILE --out FIG.png\n"
                          "See quib --help for the other modes.\n"};
    return std::nullopt;
}

// Looks only at the variables: DISPLAY=:9 counts as chosen even with no server behind it.
bool CommandLine::displayChosen() {
    return setAndNotEmpty("DISPLAY") || setAndNotEmpty("WAYLAND_DISPLAY") || setAndNotEmpty("QT_QPA_PLATFORM");
}

void CommandLine::choosePlatform() {
    // Dropped first: with DISPLAY=:0 and an empty QT_QPA_PLATFORM, displayChosen is already true
    // through DISPLAY, so the next step would leave the empty value in place.
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && !*platform) unsetenv("QT_QPA_PLATFORM");
    // A display or platform the user named is kept. QT_QPA_PLATFORM is absent whenever this sets
    // it, so the overwrite flag replaces no choice.
    if (!displayChosen()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

} // namespace quib
