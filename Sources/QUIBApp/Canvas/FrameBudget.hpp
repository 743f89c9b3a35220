#pragma once

// The frame-time budget of the main screen, as the sentence the timing reports end with.

#include <optional>
#include <string>

namespace quib {

// 70 % of one frame of the main screen. The window writes the screen's
// refresh rate when the canvas is shown; without one the budget is that of 60 Hz.
struct FrameBudget {
    FrameBudget() = delete;

    static inline std::optional<double> screenRate;

    // The budget in milliseconds for a refresh rate (a rate below 1 counts as 1).
    static double milliseconds(double rate);
    // "budget 11.7 ms — 70% of this 60 Hz panel's frame; 8.3 ms is 1/120 s"
    static std::string sentence(double rate);
    static std::string sentence() { return sentence(screenRate.value_or(60)); }
};

} // namespace quib
