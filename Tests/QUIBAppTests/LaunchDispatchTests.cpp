#include <gtest/gtest.h>

#include <set>

#include "QUIBApp/Launch/LaunchDispatch.hpp"

namespace quib {
namespace {

using Route = LaunchDispatch::Route;

// The displays that answer in a case; every question asked is noted.
struct Displays {
    std::set<std::string> answering;
    std::vector<std::string> asked;

    LaunchDispatch::Environment environment(std::string display, std::string wayland, std::string platform) {
        LaunchDispatch::Environment environment;
        environment.display = std::move(display);
        environment.waylandDisplay = std::move(wayland);
        environment.platform = std::move(platform);
        environment.xServerAnswers = [this](const std::string& name) {
            asked.push_back("x " + name);
            return answering.count("x " + name) > 0;
        };
        environment.waylandAnswers = [this](const std::string& name) {
            asked.push_back("wayland " + name);
            return answering.count("wayland " + name) > 0;
        };
        return environment;
    }
};

const std::string refusalTail = ".\nTo make a figure with no display: quib --script FILE --out FIG.png\n"
                                "See quib --help for the other modes.\n";

// A script run opens the window only where a display answers; with none it
// runs in this process, saying why when a display had been asked for; a
// window nobody could see is refused in words; the headless window modes
// start Qt offscreen unless a windowless platform was already chosen.
TEST(LaunchDispatch, ChoosesTheRouteFromTheDisplayThatAnswers) {
    const std::vector<std::string> script{"quib", "--script", "s.quib", "--out", "f.png"};
    const std::vector<std::string> screenshot{"quib", "--screenshot", "out.png"};
    struct Case {
        std::vector<std::string> arguments;
        std::string display, wayland, platform;
        std::set<std::string> answering;
        Route route;
        std::string text; // the note of a batch run, or the answer's standard error
        bool offscreen = false;
    };
    const std::string dead = "quib: DISPLAY=:987 names no display that answers, so the script runs without the window.\n";
    const Case cases[] = {
        // The main job: nothing set, no note.
        {script, "", "", "", {}, Route::batch, ""},
        {{"quib", "--script", "s.quib"}, "", "", "", {}, Route::batch, ""},
        // An empty variable chooses nothing.
        {script, "", "", "", {"x "}, Route::batch, ""},
        // A display that answers opens the window for the script.
        {script, ":0", "", "", {"x :0"}, Route::window, ""},
        {script, "", "wayland-0", "", {"wayland wayland-0"}, Route::window, ""},
        {script, ":0", "wayland-9", "", {"x :0"}, Route::window, ""},
        // One that does not answer falls back, with the note.
        {script, ":987", "", "", {}, Route::batch, dead},
        {script, ":987", "", "xcb", {}, Route::batch, dead},
        {script, ":987", "wayland-9", "", {},
         Route::batch,
         "quib: WAYLAND_DISPLAY=wayland-9 names no display that answers and DISPLAY=:987 names no display that "
         "answers, so the script runs without the window.\n"},
        // A windowless platform is no display, even with a live X server.
        {script, ":0", "", "offscreen", {"x :0"},
         Route::batch,
         "quib: QT_QPA_PLATFORM=offscreen names no display, so the script runs without the window.\n"},
        {script, "", "", "minimal", {},
         Route::batch,
         "quib: QT_QPA_PLATFORM=minimal names no display, so the script runs without the window.\n"},
        // Qt's list is tried in order, options after ':' aside.
        {script, ":0", "wayland-9", "wayland;xcb", {"x :0"}, Route::window, ""},
        {script, ":0", "", "xcb:nograb", {"x :0"}, Route::window, ""},
        {script, ":0", "", "offscreen;xcb", {"x :0"},
         Route::batch,
         "quib: QT_QPA_PLATFORM=offscreen;xcb names no display, so the script runs without the window.\n"},
        // A platform of its own is trusted to draw.
        {script, "", "", "eglfs", {}, Route::window, ""},
        // A window nobody could see: refused, in words.
        {{"quib"}, "", "", "", {},
         Route::answer,
         "quib: a window needs a display, and none is set (DISPLAY or WAYLAND_DISPLAY)" + refusalTail},
        {{"quib", "s.quib"}, ":987", "", "", {},
         Route::answer,
         "quib: a window needs a display, and DISPLAY=:987 names no display that answers" + refusalTail},
        {{"quib", "--open", "1ubq"}, ":0", "", "offscreen", {"x :0"},
         Route::answer,
         "quib: a window needs a display, and QT_QPA_PLATFORM=offscreen names no display" + refusalTail},
        {{"quib"}, ":0", "", "", {"x :0"}, Route::window, ""},
        // The headless window modes: Qt offscreen where nothing answers.
        {screenshot, "", "", "", {}, Route::window, "", true},
        {screenshot, ":987", "", "", {}, Route::window, "", true},
        {screenshot, ":0", "", "", {"x :0"}, Route::window, "", false},
        {screenshot, "", "", "offscreen", {}, Route::window, "", false},
        {{"quib", "--script", "s.quib", "--exportto", "w.png"}, ":987", "", "", {}, Route::window, "", true},
    };
    for (const Case& c : cases) {
        Displays displays{c.answering, {}};
        const auto decision = LaunchDispatch::decide(c.arguments, displays.environment(c.display, c.wayland, c.platform));
        const std::string where = ::testing::PrintToString(c.arguments) + " DISPLAY=" + c.display +
                                  " WAYLAND_DISPLAY=" + c.wayland + " QT_QPA_PLATFORM=" + c.platform;
        EXPECT_EQ(int(decision.route), int(c.route)) << where;
        EXPECT_EQ(decision.route == Route::answer ? decision.answer.err : decision.note, c.text) << where;
        if (decision.route == Route::answer) {
            EXPECT_EQ(decision.answer.status, 2) << where;
        }
        EXPECT_EQ(decision.offscreen, c.offscreen) << where;
    }
}

// Help and the version are answered whatever the display, and ask none of them,
// so a display that takes long to refuse never holds them up.
TEST(LaunchDispatch, AnswersHelpAndTheVersionWithoutAskingADisplay) {
    for (const std::string option : {"--help", "-h", "--version"}) {
        Displays displays;
        const auto decision = LaunchDispatch::decide({"quib", "--script", "s.quib", option},
                                                     displays.environment("far.example:0", "wayland-0", ""));
        EXPECT_EQ(int(decision.route), int(Route::answer)) << option;
        EXPECT_EQ(decision.answer.status, 0) << option;
        EXPECT_TRUE(displays.asked.empty()) << option;
    }
}

// Each display is asked once, however often the platform list names it.
TEST(LaunchDispatch, AsksEachDisplayOnce) {
    Displays displays;
    (void)LaunchDispatch::decide({"quib", "--script", "s.quib"},
                                 displays.environment(":987", "", "xcb;xcb"));
    EXPECT_EQ(displays.asked, std::vector<std::string>{"x :987"});
}

} // namespace
} // namespace quib
