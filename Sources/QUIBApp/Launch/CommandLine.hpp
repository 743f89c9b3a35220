#pragma once
// The command line's own answers, given before any window or toolkit exists.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

struct CommandLine {
    CommandLine() = delete;

    struct Answer {
        int status = 0;
        std::string out, err;
    };

    // What the refusal of a window says when no display variable is set.
    static constexpr std::string_view noDisplaySet = "none is set (DISPLAY or WAYLAND_DISPLAY)";

    // Help, the version, or the refusal of a window nobody could see; none
    // when the launch goes on. `arguments` excludes the program; `display`
    // says whether a window could be shown, and `whyNone` why not, as the
    // end of the sentence "a window needs a display, and …".
    static std::optional<Answer> answer(const std::vector<std::string>& arguments, bool display,
                                        std::string_view whyNone = noDisplaySet);

    // The options, the modes and the source tree's two commands.
    static std::string usage();
    static std::string version();

    // Some option makes the run end by itself, or works with no display.
    static bool worksHeadless(const std::vector<std::string>& arguments);

    // DISPLAY or WAYLAND_DISPLAY, or a Qt platform chosen by name; an empty
    // variable chooses nothing. Whether the display answers is LaunchDispatch's.
    static bool displayChosen();
    // For the window program: with no display and no platform chosen, Qt's
    // offscreen platform; an empty QT_QPA_PLATFORM is dropped, since Qt
    // would otherwise refuse to start.
    static void choosePlatform();
};

} // namespace quib
