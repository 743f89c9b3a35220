#pragma once

// The `--frametest` self-check: the canvas draws, then the frame counter is reported and the process ends.

#include <cstdint>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "QUIBApp/Launch/LaunchSequence.hpp"

namespace quib {

class FrameCounter;

// `--frametest SECONDS`: lets the canvas draw, then reports the frame
// counter and ends the process: 0 with frames drawn, 1 when the check ran
// and failed, 3 when it could not run on this machine.
struct FrameTest {
    FrameTest() = delete;

    // The value after the first "--frametest", read as a decimal number.
    static std::optional<double> frametestSeconds(const std::vector<std::string>& arguments);
    // The value after the first "--stress", a decimal integer with an optional sign.
    static std::optional<std::int64_t> stressAtoms(const std::vector<std::string>& arguments);

    // Returns at once; the report and the end follow `seconds` later.
    static void runFrameTest(ShellView& view, LaunchContext& context, double seconds);
    // The frame counter's own times, and in words the GPU times a driver did not report.
    static void writeFrameTimes(std::ostream& out, const FrameCounter& counter);
    // Sends the renderer's GPU times to the app-wide frame counter on the main actor.
    static void installGPUTimeSink(bool replacing);
};

} // namespace quib
