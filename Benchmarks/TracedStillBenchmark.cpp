// The traced still of the 1UBQ cartoon at 1200 × 900 with 3 bounces, as
// figure export draws it, at 1, 20 and 64 samples. The target is at most
// 0.15 s a sample; the counter `perSample` gives it in seconds.
//
// TracedStillDenoised is the batch figure's still: 1500 × 1125, 7 samples,
// denoised a band of rows at a time. Its peak memory is the process's:
//
//   /usr/bin/time -f %M TracedStillBenchmark --benchmark_filter=TracedStillDenoised
#include <benchmark/benchmark.h>

#include "QUIBRender/Traced/RayTracedTierC.hpp"
#include "QUIBRender/Traced/TracedStill.hpp"
#include "UbiquitinCartoon.hpp"

namespace {

void TracedStill(benchmark::State& state) {
    const quib::bench::UbiquitinCartoon& s = quib::bench::ubiquitinCartoon(QUIB_SHARED_FIXTURES "/mmcif/1ubq.cif");
    quib::RayTracedTierC tier{quib::DeviceCaps{}};
    tier.build({}, {}, s.palette, s.mesh, {}, {});
    const quib::TracedStill::Request request{
        .camera = s.camera, .width = 1200, .height = 900, .samples = state.range(0), .bounces = 3};
    double covered = 0;
    for (auto _ : state) {
        auto result = quib::TracedStill::render(tier, request);
        std::int64_t lit = 0;
        for (std::size_t p = 0; p < result.frame.colour.size(); p += 4)
            lit += (result.frame.colour[p] | result.frame.colour[p + 1] | result.frame.colour[p + 2]) != 0;
        covered = double(lit) / double(request.width * request.height);
        benchmark::DoNotOptimize(result);
    }
    // The share of pixels the cartoon covers, so an empty picture is not timed by mistake.
    state.counters["covered"] = covered;
    state.counters["perSample"] = benchmark::Counter(double(state.iterations() * state.range(0)),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["triangles"] = double(tier.ribbonTriangles());
}

void TracedStillDenoised(benchmark::State& state) {
    const quib::bench::UbiquitinCartoon& s = quib::bench::ubiquitinCartoon(QUIB_SHARED_FIXTURES "/mmcif/1ubq.cif");
    quib::RayTracedTierC tier{quib::DeviceCaps{}};
    tier.build({}, {}, s.palette, s.mesh, {}, {});
    const quib::TracedStill::Request request{
        .camera = s.camera, .width = 1500, .height = 1125, .samples = 7, .bounces = 3, .denoise = true};
    for (auto _ : state) {
        auto result = quib::TracedStill::render(tier, request);
        if (!result.denoised) state.SkipWithError("the still was not denoised");
        benchmark::DoNotOptimize(result);
    }
}

} // namespace

BENCHMARK(TracedStillDenoised)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(TracedStill)->Arg(1)->Arg(20)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
