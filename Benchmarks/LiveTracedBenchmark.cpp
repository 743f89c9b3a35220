// The live traced frame of the 1UBQ cartoon at the canvas size 1200 × 900
// on 15 threads, with 2 bounces as the canvas traces them: a moving frame
// (the view's first sample, one pixel in four bouncing) and a settled one
// (a later sample through reuse and denoising), and in the same run one
// sample of the traced still (3 bounces, as figure export draws it) for the
// ratios. Aims: moving ≤ 66 ms and ≤ 1.5 × the still's sample; settled ≤
// 1.3 × moving; the counters give the bytes a pixel of the frame's own
// images (with the denoiser's working planes) and of the temporal
// histories. The CPU column is the process's (every thread's) time, which a
// shared machine's load does not stretch. `MovingFrameStep` times the steps
// of a moving frame one at a time.
//
// Release, on the shared 15-core machine at load 35–75, medians of three
// runs: moving 940 ms CPU (200–580 ms wall), settled 830 ms CPU, the still's
// sample 295 ms CPU (75–165 ms wall); 220 bytes a pixel of the frame's own
// images (48 of them the denoiser's working planes) and 88 of the
// histories. Of the moving frame's CPU time: trace 205 ms, edge coverage
// 130 ms, blend 135 ms, the denoiser's four passes 355 ms, composition
// 85 ms. A moving frame timed from a fresh frame object counts the making of
// its images too (zero-filled pages on the calling thread), so it is timed
// from its second frame on.
//
// The old and new code in the same run, twice (load 10–22, then 14–16;
// medians of three, each run's two rounds): with the blend and the
// composition along whole rows, the trace's ground along rows and its
// reachable pixels found over the workers, the moving picture put together
// in the sample's image and the previous guide packed, moving 455–480 →
// 360–390 ms CPU and 505 → 440–450 (40–65 → 36–50 ms wall), settled 350 →
// 300 and 380–400 → 340–355 ms CPU, the still's sample 111–129 ms CPU
// (14–31 ms wall) in both; steps trace 82–91 → 77–93 ms CPU, coverage 54–61
// → 56–66, blend 94–103 → 58–69, denoiser 158–186 (not changed),
// composition 48–56 → 25–37; 204 bytes a pixel of the frame's images and 82
// of the histories. A settled frame of four samples in one batch held a
// third set of histories before (118 bytes a pixel of them with the packed
// guide, 124 with the half-float one); written in place, it holds 82.
//
// A moving frame that does not settle into its histories keeps them in half
// floats (load 3–16): 62 ms (400 ms CPU) against 65 ms (535 ms CPU) for the
// unified moving frame, 128 bytes a pixel of the frame's images against
// 204, and 46 of the histories against 82.
//
// With the blend in vector lanes (an AVX2 path chosen at run time, its taps
// tested across the lanes, open ground passed over) and the edge coverage
// marking rows four pixels at a time, tracing each row as it lists it and
// finding neighbours' points only when a ray needs them, old and new code
// in the same run, three times (load 2.5–4, 6–8.5, then 4.5–6; medians of
// three): blend 73–85 → 41 ms CPU (5.3–15 → 2.9–3.6 ms wall), coverage
// 66–80 → 57–58 ms CPU (4.9–9.1 → 4.4–5.1 ms wall); the moving frame
// 426–531 → 380–432 ms CPU (33–70 → 30–43 ms wall) against the still's
// sample 135–179 → 139–159 ms CPU (its own code unchanged), a ratio of CPU
// times 3.0–3.2 → 2.7–2.8. Results are the same bits as before on both
// lane widths.
//
// With the composition summing each texel of a strip once and its luma and
// edge test inlined (machine otherwise idle, load 1–3): composition 2.52 →
// 2.01 ms (36.6 → 29.5 ms CPU), the same bits; the moving frame 20.7 ms
// against the still's sample 12.2 ms, 1.70 ×; the steps trace 5.7, coverage
// 3.1–3.3, blend 2.3, denoiser 7.0 ms. Then, each the same bits: the edge
// coverage's eight sub-pixel rays traced as one packet, coverage 3.09 →
// 2.34 ms; the composition passing over pixels whose nine texels are one
// colour, 2.0 → 1.6 ms; the trace writing a ground pixel only where its
// image does not hold it, 2% off the trace. Six runs of five (load 5–8 from
// the runs): the moving frame 19.1–21.5 ms against the still's sample
// 12.3–13.6 ms, 1.48–1.75 × (median 1.54); steps trace 5.6, coverage 2.5,
// blend 2.3, denoiser 7.0, composition 1.6 ms.
//
// With the edge coverage worked out beside the blend and the denoiser, and
// the picture composed strip by strip as the denoiser's last pass finishes
// their rows (each step alone as before: composition 1.37–1.45 → 1.40–1.47
// ms), old and new code alternating, five rounds of seven repetitions
// (load 1–9, most of it from the runs): the moving frame's median 18.8–24.7
// → 17.7–24.2 ms, against the still's sample 11.5–16.5 ms in both, 1.48–1.70
// × (median 1.60) → 1.32–1.62 × (median 1.47).
//
// The 1AKI cartoon at 480 × 360 (QUIB_LIVE_STRUCTURE, QUIB_LIVE_WIDTH and _HEIGHT), three
// runs of seven repetitions, the best of each (load 2–8): on 15 threads the
// moving frame 7.40 ms against the still's sample 3.75 ms, 1.97 ×, the
// denoiser's four passes 1.74 ms, 0.46 ×; on 4 threads (QUIB_LIVE_THREADS=4
// under taskset) 17.7 against 7.73 ms, 2.29 ×, and 3.50 ms, 0.45 ×. Steps on
// 15 threads: trace 2.7 ms, coverage 1.8, blend 0.55, denoiser 2.0,
// composition 0.5; on 4 threads 6.7, 5.2, 1.7, 4–6 and 1.3. At this size
// the view's reach (the boxes of the cartoon's 32,768 triangles, listed by
// bands of rows, and the mask made from them) is 1.1–1.25 ms of the trace on
// 15 threads, and a still's sample pays it too; the edge coverage lists
// 5.7 % of the pixels (6,050 beside open ground, 1,990 at depth steps, 1,770
// on colour boundaries) and is a quarter of the moving frame.
//
// The same frame timed step by step inside the frame itself (15 threads):
// trace 2.4–2.5 ms (the reach 0.95: boxes and their listing 0.69, mask 0.29;
// the ground 0.2; the tiles 1.2–1.3), the fold into the mean 0.17, the blend
// 0.85 (0.44 in MovingFrameStep, whose camera does not move between
// repetitions), the denoiser with the composition 2.6–2.8, the finish 0.2;
// the edge coverage 1.7–1.8 run after the trace alone, and 0.5–0.7 ms less
// for the frame when it runs beside the rest. 95–100 ms of processor time
// against the still's sample's 38–42: the denoiser's taps 27, the trace 25,
// the coverage 16 (Embree half of it, some 180 ns a grazing ray), the blend
// 11, the composition 4. Tried and not kept: the coverage's rays in two
// packets of four where four may do (no faster: a packet costs its walk,
// not its rays), and the trace without the reach mask (0.25 ms faster, but
// the still's sample gains as much).
//
// The blend with a span of eight read, written and gathered in whole vectors
// (transposed in registers) and a row's own pixels not read again for the
// bounce light its blocks borrow, on one thread (QUIB_LIVE_THREADS=1 under
// taskset), old and new code alternating, six rounds of seven (load ~3): the
// blend while the view turns (step 5) 4.17 → 2.40 ms at best, median 4.86 →
// 3.08; step 2 4.00 → 2.10, median 4.91 → 2.50; the blend's own share of a
// moving frame's profile 5.3–6.3 → 3.2–4.1 ms; the moving frame 53.4 → 52.6
// ms at best, median 60.3 → 57.0. The same bits on both lane widths.
//
// With the reach's cartoon vertices projected once, the coverage's rays and
// points in vector lanes, the blend above, the composition's colours in SSE
// registers and its edge pixels four at a time, and the live filter's set-up
// and last pass in lanes (every picture the same bits), the 1AKI cartoon at
// 480 × 360 on 15 threads, old and new alternating, three rounds of seven
// (load 5–10): the moving frame 7.3–8.9 → 6.0–7.0 ms (best 7.30 → 5.98),
// the still's sample 3.8–5.2 → 3.4–4.8 ms (best 3.81 → 3.37), since the
// reach is the still's too: 1.92 → 1.77 × at best. On one thread, two
// rounds of five: moving 55–62 → 45–53 ms, still 24–28 → 23–25 ms.
//
// Where the rest of the moving frame goes at this size (15 threads, old and
// new alternating, five to eight rounds): the frame without its edge
// coverage (live.coverageAA off) is 4.4–4.8 ms against 5.3–5.7 with it, and
// the still's sample 3.0–3.2: the coverage, run beside the blend and the
// denoiser, costs the frame what it costs alone (1.0 ms; 11 ms on one
// thread, 70 % of it Embree's walks, about 1.1 µs for a pixel's eight
// rays). The edge pixels grow with the figure's outline, not its area, so
// they weigh most at small sizes: from 480 × 360 to 960 × 720 on one thread
// the coverage goes 12.6 → 26.6 ms and the rest of the frame 36 → 126.
// Tried and not kept: the rays of eight pixels of a row as one coherent
// stream of 64 (no faster: Embree walks such a stream a packet of eight at
// a time), Embree's high build quality (no change in trace or coverage),
// the coverage in an arena of low priority (slower: the workers come back
// to the frame's steps late), and the coverage begun after the fold (no
// change beyond the noise).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <tbb/task_arena.h>

#include "QUIBRender/Traced/Denoiser.hpp"
#include "QUIBRender/Traced/LiveTracedFrame.hpp"
#include "QUIBRender/Traced/MovingFrame.hpp"
#include "QUIBRender/Traced/TemporalReuse.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"
#include "QUIBRender/Traced/TracedStill.hpp"
#include "Environment.hpp"
#include "UbiquitinCartoon.hpp"

namespace {

// QUIB_LIVE_STRUCTURE names another structure file for the cartoon, and
// QUIB_LIVE_WIDTH, QUIB_LIVE_HEIGHT and QUIB_LIVE_THREADS another frame size
// and count of threads, as
//   QUIB_LIVE_STRUCTURE=Tests/fixtures/mmcif/1aki.cif QUIB_LIVE_WIDTH=480 QUIB_LIVE_HEIGHT=360 LiveTracedBenchmark
const char* liveStructure() {
    const char* given = std::getenv("QUIB_LIVE_STRUCTURE");
    return given && *given ? given : QUIB_SHARED_FIXTURES "/mmcif/1ubq.cif";
}
const int kLiveWidth = int(quib::bench::wholeFromEnvironment("QUIB_LIVE_WIDTH", 1200, 16, 16384)),
          kLiveHeight = int(quib::bench::wholeFromEnvironment("QUIB_LIVE_HEIGHT", 900, 16, 16384)),
          kLiveThreads = int(quib::bench::wholeFromEnvironment("QUIB_LIVE_THREADS", 15, 1, 1024));

// range(0): 0 a moving frame, 1 a settled one, 2 one sample of the still,
// 3 a settled frame of four samples in one batch, as the canvas draws them
// (its counters give the frame's peak while a batch holds the histories),
// 4 a moving frame that does not settle into its histories (half-float ones).
void LiveTraced(benchmark::State& state) {
    const auto& s = quib::bench::ubiquitinCartoon(liveStructure());
    quib::RayTracedTierC tier{quib::DeviceCaps{}};
    tier.build({}, {}, s.palette, s.mesh, {}, {});
    tbb::task_arena arena(kLiveThreads);
    const int which = int(state.range(0)) == 4 ? 0 : int(state.range(0));
    quib::LiveTracedFrame live;
    live.unifiedSettle = state.range(0) != 4;
    quib::Camera camera = s.camera;
    std::int64_t index = 0;
    arena.execute([&] {
        // A moving view is timed from its second frame on: the first makes
        // the frame's images, which later frames of the canvas reuse.
        if (which == 0)
            live.tracedLiveFrame(tier, camera, 0, {0, 0, 0}, 2, quib::Lighting::threePoint, true, true, kLiveWidth,
                                 kLiveHeight);
        // A settled view is timed from its 16th sample on, past the hand-over.
        if (which == 1 || which == 3)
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
            } else if (which == 3) {
                live.beginBatch();
                for (int k = 0; k < 4; ++k)
                    benchmark::DoNotOptimize(live.tracedLiveFrame(tier, camera, index++, {0, 0, 0}, 2,
                                                                  quib::Lighting::threePoint, false, k == 3, kLiveWidth,
                                                                  kLiveHeight));
                live.endBatch(true);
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

// The steps of one moving frame timed apart, on the images a moving frame
// leaves, in the order the frame runs them. range(0): 0 the trace with its
// guides, 1 the edge coverage, 2 the temporal blend, 3 the live denoiser's
// four passes, 4 the composition; 5 the temporal blend while the view turns.
void MovingFrameStep(benchmark::State& state) {
    const auto& s = quib::bench::ubiquitinCartoon(liveStructure());
    quib::RayTracedTierC tier{quib::DeviceCaps{}};
    tier.build({}, {}, s.palette, s.mesh, {}, {});
    tbb::task_arena arena(kLiveThreads);
    quib::Camera camera = s.camera;
    quib::TracedImage sample(kLiveWidth, kLiveHeight), normal(kLiveWidth, kLiveHeight), albedo(kLiveWidth, kLiveHeight),
        direct(kLiveWidth, kLiveHeight);
    quib::TracedImage scratch, second, shownDirect;
    quib::TracedPlane shadowScratch, shadowSecond;
    quib::CoverageCodes codes;
    quib::TemporalReuse reuse(true);
    quib::Denoiser denoiser;
    quib::MovingFrame moving;
    quib::RayTracedTierC::TraceRequest request;
    request.bounces = 2;
    request.centred = true;
    request.softLamp = true;
    request.indirectPhase = 0;
    std::optional<quib::RayTracedTierC::Coverage> coverage;
    std::optional<quib::TemporalReuse::Blended> blended;
    quib::Denoiser::Live filtered;
    const auto step = [&](int k) {
        switch (k) {
        case 0:
            request.camera = camera;
            tier.trace(sample, request, {.normal = &normal, .albedo = &albedo, .direct = &direct});
            break;
        case 1: coverage = tier.coverage(normal, albedo, codes, camera); break;
        case 2: blended = reuse.blend(sample, direct, albedo, camera, tier, true, true, true, true, {}, false); break;
        case 3:
            filtered = denoiser.live(*blended->indirect, scratch, second, normal, albedo, *blended->shadow,
                                     shadowScratch, shadowSecond, *blended->direct, direct, shownDirect,
                                     quib::Denoiser::View(camera, kLiveHeight), 4);
            break;
        default:
            benchmark::DoNotOptimize(moving.compose(
                *filtered.shownDirect, *filtered.indirect, nullptr, 0, true, 1,
                quib::MovingFrame::EdgeCodes{kLiveWidth, kLiveHeight, codes.codes, coverage->list}, {0, 0, 0}));
        }
    };
    const int which = int(state.range(0));
    // Two whole frames, the second over the first's histories, as the view turns.
    arena.execute([&] {
        for (int frame = 0; frame < 2; ++frame) {
            camera.orbit(0.5f, 0);
            for (int k = 0; k < 5; ++k) step(k);
        }
    });
    if (which == 5) {
        // The blend's camera above does not move between repetitions; here
        // two traces half a degree apart are blended in turn, each over the
        // other's histories, as a turning view's frames are.
        quib::TracedImage samples[2], directs[2], guides[2];
        quib::Camera cameras[2] = {camera, camera};
        arena.execute([&] {
            for (int k = 0; k < 2; ++k) {
                camera.orbit(0.5f, 0);
                step(0);
                samples[k] = sample, directs[k] = direct, guides[k] = albedo, cameras[k] = camera;
            }
        });
        int k = 0;
        for (auto _ : state) {
            arena.execute([&] {
                benchmark::DoNotOptimize(reuse.blend(samples[k], directs[k], guides[k], cameras[k], tier, true, true,
                                                     true, true, {}, false));
            });
            k ^= 1;
        }
    } else {
        for (auto _ : state) arena.execute([&] { step(which); });
    }
    state.counters["threads"] = kLiveThreads;
    // The pixels the edge coverage looks at, a share of the frame's.
    state.counters["listed"] = coverage ? double(coverage->listed()) / (double(kLiveWidth) * kLiveHeight) : 0.0;
}

} // namespace

BENCHMARK(MovingFrameStep)
    ->ArgName("trace0_coverage1_blend2_denoise3_compose4_turningBlend5")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(LiveTraced)
    ->ArgName("moving0_settled1_still2_batch3_halfMoving4")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
