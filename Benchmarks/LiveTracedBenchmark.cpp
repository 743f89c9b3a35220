// The live traced frame of the 1UBQ cartoon at the canvas size 1200 × 900
// on 15 threads, with 2 bounces as the canvas traces them: a moving frame
// (the view's first sample, one pixel in four bouncing) and a settled one
// (a later sample through reuse and denoising), and in the same run one
// sample of the traced still (3 bounces, as figure export draws it) for the
// ratios. Aims: moving ≤ 66 ms and ≤ 1.5 × the still's sample; settled ≤
// 1.3 × moving; the counters give the bytes a pixel of the frame's own
// images and of the temporal histories. The CPU column is the process's
// (every thread's) time, which a shared machine's load does not stretch.
//
// Release, on the shared 15-core machine at load 12–15: moving 150 ms
// (1167 ms CPU), settled 125 ms (977 ms CPU), the still's sample 59 ms
// (301 ms CPU); 172 bytes a pixel of the frame's own images and 88 of the
// histories. Of the moving frame's CPU time before these figures the
// denoiser took 38 %, the blend 11 %, the composition 10 % and the trace
// and the edge coverage 13 %.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <tbb/task_arena.h>

#include "QUIBRender/Traced/LiveTracedFrame.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"
#include "QUIBRender/Traced/TracedStill.hpp"
#include "UbiquitinCartoon.hpp"

namespace {

constexpr int kLiveWidth = 1200, kLiveHeight = 900, kLiveThreads = 15;

// range(0): 0 a moving frame, 1 a settled one, 2 one sample of the still.
void LiveTraced(benchmark::State& state) {
    const auto& s = quib::bench::ubiquitinCartoon(QUIB_SHARED_FIXTURES "/mmcif/1ubq.cif");
    quib::RayTracedTierC tier{quib::DeviceCaps{}};
    tier.build({}, {}, s.palette, s.mesh, {}, {});
    tbb::task_arena arena(kLiveThreads);
    const int which = int(state.range(0));
    quib::LiveTracedFrame live;
    quib::Camera camera = s.camera;
    std::int64_t index = 0;
    arena.execute([&] {
        // A settled view is timed from its 16th sample on, past the hand-over.
        if (which == 1)
            for (; index < 16; ++index)
                live.tracedLiveFrame(tier, camera, index, {0, 0, 0}, 2, quib::Lighting::threePoint, index == 0, true,
                                     kLiveWidth, kLiveHeight);
    });
    for (auto _ : state) {
        arena.execute([&] {
            if (which == 0) {
                camera.orbit(0.5f, 0);
                benchmark::DoNotOptimize(live.tracedLiveFrame(tier, camera, 0, {0, 0, 0}, 2, quib::Lighting::threePoint,
                                                              true, true, kLiveWidth, kLiveHeight));
            } else if (which == 1) {
                benchmark::DoNotOptimize(live.tracedLiveFrame(tier, camera, index++, {0, 0, 0}, 2,
                                                              quib::Lighting::threePoint, false, true, kLiveWidth,
                                                              kLiveHeight));
            } else {
                const quib::TracedStill::Request request{
                    .camera = s.camera, .width = kLiveWidth, .height = kLiveHeight, .samples = 1, .bounces = 3};
                benchmark::DoNotOptimize(quib::TracedStill::render(tier, request));
            }
        });
    }
    if (which != 2) {
        const double pixels = double(kLiveWidth) * kLiveHeight;
        state.counters["bytesPerPixel"] = double(live.imageBytes()) / pixels;
        state.counters["historyBytesPerPixel"] = double(live.historyBytes()) / pixels;
    }
    state.counters["threads"] = kLiveThreads;
}

} // namespace

BENCHMARK(LiveTraced)
    ->ArgName("moving0_settled1_still2")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
