/*
 * Measures how fast the canvas draws over a set number of seconds, then prints the figures and
 * ends the run with a status. The renderer's GPU times pass through a sink to the shared
 * FrameCounter on the main actor, and the report, scheduled for the end of the wait, reads that
 * counter. The frame budget it quotes is worked out here too, and two argument readers supply the
 * duration and the atom count.
 */
#include "QUIBApp/Launch/FrameTest.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Canvas/FrameBudget.hpp"
#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"

namespace quib {

// Seven tenths of the 1000 / rate milliseconds a frame lasts: 60 Hz gives 11.7 ms, 120 Hz 5.8 ms.
// A rate below 1, zero included, counts as 1 and gives 700 ms, which avoids dividing by zero.
double FrameBudget::milliseconds(double rate) { return 700 / std::max(rate, 1.0); }

std::string FrameBudget::sentence(double rate) {
    return "budget " + numbers::fixed(milliseconds(rate), 1) + " ms \u2014 70% of this " + numbers::fixed(rate, 0) +
           " Hz panel's frame; 8.3 ms is 1/120 s";
}

std::optional<double> FrameTest::frametestSeconds(const std::vector<std::string>& arguments) {
    const auto text = LaunchArguments::value(arguments, "--frametest");
    if (!text || text->empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The number must use up the whole text: 2.5 is read, while 2.5s stops before the end and
    // gives none.
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> FrameTest::stressAtoms(const std::vector<std::string>& arguments) {
    auto text = LaunchArguments::value(arguments, "--stress");
    if (!text || text->empty()) return std::nullopt;
    std::string_view digits = *text;
    // from_chars takes no leading plus, so it is removed and +5000 reads as 5000. A lone + leaves
    // nothing and gives none, as does a count too large for 64 bits.
    if (digits.front() == '+') digits.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

void FrameTest::installGPUTimeSink(bool replacing) {
    // A sink already in place is kept unless the caller asks to replace it, as runFrameTest does.
    if (ImpostorRenderer::gpuTimeSink && !replacing) return;
    // Called from the GPU's completion handlers: only hop to the main actor.
    ImpostorRenderer::gpuTimeSink = [](double seconds, int samples) {
        MainActor::scheduler().after(0, [seconds, samples] { FrameCounter::shared().recordGPU(seconds, samples); });
    };
}

namespace {

std::string medianAndP95(const std::vector<double>& values) {
    return numbers::fixed(FrameCounter::median(values), 2) + " ms median, " +
           numbers::fixed(FrameCounter::p95(values), 2) + " ms p95";
}

} // namespace

void FrameTest::writeFrameTimes(std::ostream& out, const FrameCounter& counter) {
    if (counter.frames <= 0) return;
    if (!counter.frameIntervals.empty())
        out << "frame     " << medianAndP95(counter.frameIntervals) << " from one frame to the next\n";
    if (!counter.drawTimes.empty())
        out << "draw      " << medianAndP95(counter.drawTimes) << " in draw, " << medianAndP95(counter.readbackTimes)
            << " taking the read-back\n";
    // A driver without GPU timestamps leaves the GPU's share unknown: say so
    // rather than print no line at all.
    if (!(counter.gpuMedian() > 0))
        out << "gpu       no GPU frame times: the driver reports none, so only the main thread's times above are "
               "known ("
            << FrameBudget::sentence() << ")\n";
}

void FrameTest::runFrameTest(ShellView& view, LaunchContext& context, double seconds) {
    installGPUTimeSink(true);
    // The --stress count wins over the shown structure's, and with neither it is 0. It is read
    // before the wait, so the report uses the count from the start.
    const std::int64_t atoms =
        stressAtoms(context.arguments).value_or(view.shown.structure() ? view.shown.structure()->atomCount() : 0);
    // The report runs after this function has returned: seconds and atoms are copied, but context
    // is held by reference and must live until then.
    context.scheduler->after(seconds, 22, [&context, seconds, atoms] {
        std::ostream& out = *context.out;
        const FrameCounter& counter = FrameCounter::shared();
        const std::int64_t frames = counter.frames;
        const double rate = counter.rate();
        if (counter.settledSamples > 0) out << "tier B    settled over " << counter.settledSamples << " samples\n";
        if (counter.gpuMedian() > 0)
            out << "gpu       " << numbers::fixed(counter.gpuMedian(), 2) << " ms median, "
                << numbers::fixed(counter.gpuP95(), 2) << " ms p95 (" << FrameBudget::sentence() << ")\n";
        out << "frames " << frames << " in " << numbers::fixed(seconds, 1) << "s  (" << numbers::fixed(rate, 1)
            << " fps), " << atoms << " atoms\n";
        FrameTest::writeFrameTimes(out, counter);
        if (counter.tracedFrames > 0)
            out << "tier C    " << counter.tracedFrames << " of " << frames << " frames path traced live\n";
        if (counter.degreesTurned > 0)
            out << "spin      " << numbers::fixed(counter.degreesTurned, 0) << "\u00b0 turned over "
                << numbers::fixed(seconds, 1) << "s\n";
        if (counter.composedPeers > 0)
            out << "compose   " << counter.composedPeers << " peer structure(s) drawn with " << counter.composedAtoms
                << " atoms between them, " << counter.composedAligned << " carrying an alignment transform\n";
        out.flush();
        // Tested before the frame count, because an empty viewport can draw frames too and would
        // otherwise end with status 0.
        if (atoms == 0) {
            out << "NO STRUCTURE LOADED \u2014 frames drew an empty viewport\n";
            out.flush();
            context.end(1);
            return;
        }
        if (frames > 0) {
            context.end(0);
            return;
        }
        if (context.windowOnScreen) {
            out << "NO FRAMES DRAWN \u2014 the display link never fired\n";
            out.flush();
            context.end(1);
            return;
        }
        // Status 3 sets a check that could not run apart from status 1, a check that failed.
        out << "NO WINDOW \u2014 this process cannot obtain one (locked screen or detached session); the frame check "
               "did not run\n";
        out.flush();
        context.end(3);
    });
}

} // namespace quib
