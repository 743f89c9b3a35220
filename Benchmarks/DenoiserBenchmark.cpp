// The denoiser's four passes on a 1200 × 900 traced frame of the 1UBQ
// cartoon: the live filter over the indirect light and shadow share, and the
// still's filter of a mean. The targets are at most 20 ms a megapixel
// (counter `msPerMegapixel`) and at most half the time of one traced sample
// of the same frame, which `TracedSample` times and the counter
// `perTracedSample` gives as a ratio from a sample timed in the same run.
//
// Release, on the shared 15-core machine with other builds running (load
// 4–27), fastest runs: the live filter 72–105 ms on one thread and 10–22 ms
// on 15 (0.6–1.1 of a traced sample), the still's 50–60 ms and 6–14 ms
// (0.35–0.8). The live filter's taps are nearly three quarters of its work;
// its ratio to the sample on one thread is about 0.8.
//
// The old and new code in the same run, twice (load 1.8–4.6, medians of
// three): with the taps sixteen lanes at a time where there is AVX-512, each
// tap's start worked out once a row, the wavefronts' first stage handed out
// by splitting, each pass of a block in two pieces, the last pass's ground
// streamed, the slopes worked out at the centres and the planes made only
// where the taps reach, the live filter 87–109 → 79–86 ms on one thread and
// 10.1–10.7 → 7.7–8.0 ms on 15 (the run's traced sample 10.0–10.9 ms: about
// 1.0 → 0.75 of it); the still's filter as it was. Timed call by call, the
// fastest of 25 (load 2.9–4.1): 77 → 58 ms and 9.3 → 6.6 ms. The live
// filter's instructions a call 560 → 318 million; on this processor
// (AVX-512 in two 256-bit halves) its time falls less than that. Every lane
// width gives the same values, bit for bit.
//
// Later, on a 15-core machine without AVX-512 and otherwise idle, once the
// traced sample itself had got faster (7.2–8.4 ms): the live filter 70 ms
// on one thread and 6.8–7.1 ms on 15, 0.85–0.95 of a traced sample; a
// perfect share of the one-thread time over 15 threads would still be 0.6.
#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "QUIBRender/Traced/Denoiser.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"
#include "UbiquitinCartoon.hpp"

namespace {

constexpr int frameWidth = 1200, frameHeight = 900;

// One traced sample with its guides, and the histories the temporal reuse
// would hand the live filter after it: indirect light and direct light with
// a count of one, and the shadow share.
struct TracedFrame {
    quib::RayTracedTierC tier{quib::DeviceCaps{}};
    quib::RayTracedTierC::TraceRequest request;
    quib::TracedImage sample{frameWidth, frameHeight}, normal{frameWidth, frameHeight}, albedo{frameWidth, frameHeight},
        unshadowed{frameWidth, frameHeight};
    quib::TracedImage indirect{frameWidth, frameHeight}, direct{frameWidth, frameHeight};
    quib::TracedPlane shadow{frameWidth, frameHeight};
    // The fastest of three traced samples, in seconds.
    double sampleSeconds = 0;

    TracedFrame() {
        const auto& cartoon = quib::bench::ubiquitinCartoon(QUIB_TEST_FIXTURES "/mmcif/1ubq.cif");
        tier.build({}, {}, cartoon.palette, cartoon.mesh, {}, {});
        request.camera = cartoon.camera;
        request.bounces = 3;
        request.softLamp = true;
        sampleSeconds = 1e30;
        for (int k = 0; k < 3; ++k) {
            request.sampleIndex = k;
            const auto start = std::chrono::steady_clock::now();
            traceOnce();
            sampleSeconds = std::min(sampleSeconds,
                                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        for (std::size_t p = 0; p < std::size_t(frameWidth) * frameHeight; ++p) {
            const float* d = &unshadowed.rgba[4 * p];
            const float share = std::clamp(std::fabs(d[3]) - 1, 0.0f, 1.0f);
            shadow.values[p] = share;
            for (int c = 0; c < 3; ++c) {
                direct.rgba[4 * p + c] = d[c] * share;
                indirect.rgba[4 * p + c] = std::max(sample.rgba[4 * p + c] - d[c] * share, 0.0f);
            }
            direct.rgba[4 * p + 3] = 1;
            indirect.rgba[4 * p + 3] = 1;
        }
    }

    void traceOnce() { tier.trace(sample, request, {.normal = &normal, .albedo = &albedo, .direct = &unshadowed}); }
};

TracedFrame& frame() {
    static TracedFrame made;
    return made;
}

void setCounters(benchmark::State& state, const TracedFrame& f, double seconds, int threads) {
    const double perPass = seconds / double(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["msPerMegapixel"] = perPass * 1e3 / (double(frameWidth) * frameHeight / 1e6);
    state.counters["perTracedSample"] = perPass / f.sampleSeconds;
    state.counters["threads"] = threads;
    // The share of pixels with a surface: the live filter copies the rest.
    std::int64_t surface = 0;
    for (std::size_t p = 3; p < f.albedo.rgba.size(); p += 4) surface += f.albedo.rgba[p] >= 0;
    state.counters["covered"] = double(surface) / (double(frameWidth) * frameHeight);
}

void TracedSample(benchmark::State& state) {
    TracedFrame& f = frame();
    for (auto _ : state) {
        f.traceOnce();
        benchmark::DoNotOptimize(f.sample.rgba.data());
    }
    state.counters["sampleSeconds"] = f.sampleSeconds;
}

void LiveDenoiser(benchmark::State& state) {
    TracedFrame& f = frame();
    const quib::Denoiser denoiser;
    const quib::Denoiser::View view(f.request.camera, frameHeight);
    quib::TracedImage scratch, second, shown;
    quib::TracedPlane shadowScratch, shadowSecond;
    double seconds = 0;
    tbb::task_arena arena(int(state.range(0)));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        arena.execute([&] {
            const auto result = denoiser.live(f.indirect, scratch, second, f.normal, f.albedo, f.shadow, shadowScratch,
                                              shadowSecond, f.direct, f.unshadowed, shown, view, 4);
            benchmark::DoNotOptimize(result);
        });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    setCounters(state, f, seconds, int(state.range(0)));
}

void StillDenoiser(benchmark::State& state) {
    TracedFrame& f = frame();
    const quib::Denoiser denoiser;
    quib::TracedImage image, scratch;
    double seconds = 0;
    tbb::task_arena arena(int(state.range(0)));
    for (auto _ : state) {
        image = f.sample;
        const auto start = std::chrono::steady_clock::now();
        arena.execute([&] {
            auto& result = denoiser.denoise(image, scratch, f.normal, f.albedo, 4, 4, false);
            benchmark::DoNotOptimize(result.rgba.data());
        });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    setCounters(state, f, seconds, int(state.range(0)));
}

} // namespace

BENCHMARK(TracedSample)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// On 15 threads, as the canvas runs, and on one for the work it costs.
BENCHMARK(LiveDenoiser)->Arg(15)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(StillDenoiser)->Arg(15)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
