// The temporal reuse and the moving-frame composition of one live traced
// frame at the canvas size 1200 × 900 on 15 threads, on synthetic light:
// a blend while the camera turns (every pixel reprojected through its four
// taps) and a composition with the edge filter and 5 % of the pixels listed
// for edge coverage (on a smooth disc, and on noise where every pixel is an
// edge). They are two of the steps of a moving frame, whose whole budget is
// 66 ms.
//
// On a machine shared with four other builds (load 40 on 15 cores), in the
// same run as one traced sample of the 1UBQ cartoon (TracedStill/1, 118 ms):
// blend 66–84 ms, compose 102–121 ms on the disc and 127–179 ms on noise;
// to be measured again on a quiet machine. At load 15, with the previous
// guide in half floats and the edge filter's corner lumas shared: blend
// 89 ms (340 ms CPU), compose 26 ms on the disc (88 ms CPU) and 53 ms on
// noise (307 ms CPU). With both walking whole rows and the previous guide
// packed, old and new code in the same run, twice (load 10–22, then
// 14–16): blend 182–218 → 167–182 ms CPU, compose on the disc 46–69 → 28–38
// ms CPU and on noise 144–188 → 129–143 ms CPU. The CPU column is every
// thread's time.
//
// Float and half-float histories at load 3–16: blend 23 ms (209 ms CPU)
// with floats, 23 ms (205 ms CPU) with halves; 98 and 62 bytes a pixel of
// the histories, guides and picture.
//
// With the blend in vector lanes, old and new code in the same run, three
// times (load 2.5–4, 6–8.5, then 4.5–6): 198–199 → 66–74 ms CPU with floats
// (14–15 → 5–9 ms wall), 186–194 → 72–79 ms CPU with halves.
#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <cstdint>
#include <random>
#include <vector>

#include "QUIBRender/Traced/MovingFrame.hpp"
#include "QUIBRender/Traced/TemporalReuse.hpp"

namespace {

constexpr int width = 1200, height = 900;

quib::TracedImage noise(std::uint32_t seed, float lo, float hi, float alpha) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(lo, hi);
    quib::TracedImage image(width, height);
    for (std::size_t p = 0; p < image.rgba.size(); p += 4) {
        image.rgba[p] = value(random), image.rgba[p + 1] = value(random), image.rgba[p + 2] = value(random);
        image.rgba[p + 3] = alpha;
    }
    return image;
}

// Argument 1: precise (float) histories, as the settled running mean keeps
// them; 0: half-float ones.
void MovingBlend(benchmark::State& state) {
    quib::RayTracedTierC tier{quib::DeviceCaps{}};
    const std::vector<quib::Vec4> spheres{{0, 0, 0, 2}};
    const std::vector<std::uint8_t> colours{1};
    tier.build(spheres, colours, std::vector<quib::Vec4>(256, quib::Vec4{0.8f, 0.8f, 0.8f, 1}), nullptr, {}, {});
    const quib::TracedImage sample = noise(1, 0, 1, 1), direct = noise(2, 0, 0.5f, 1.5f);
    quib::TracedImage guide = noise(3, 0.5f, 0.52f, 0);
    for (std::size_t p = 3; p < guide.rgba.size(); p += 4) guide.rgba[p] = 50;
    quib::Camera camera({0, 0, 0}, 50, quib::Quat::identity(), 30, 1, 200, false);
    quib::TemporalReuse reuse(state.range(0) == 1);
    tbb::task_arena arena(15);
    arena.execute([&] { reuse.blend(sample, direct, guide, camera, tier, true, true, true, true); });
    for (auto _ : state) {
        camera.orbit(2, 0);
        arena.execute([&] {
            benchmark::DoNotOptimize(reuse.blend(sample, direct, guide, camera, tier, true, true, false, true));
        });
    }
    state.counters["bytesPerPixel"] = double(reuse.imageBytes()) / (double(width) * height);
}

// A smooth disc on black ground, as denoised light is: edges at its rim only.
quib::TracedImage disc() {
    quib::TracedImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float dx = float(x - width / 2), dy = float(y - height / 2);
            const float v = dx * dx + dy * dy < 400.0f * 400.0f ? 0.3f + 0.4f * float(y) / height : 0.0f;
            float* p = &image.rgba[(std::size_t(y) * width + x) * 4];
            p[0] = v, p[1] = v, p[2] = v, p[3] = 1;
        }
    return image;
}

// Argument 0: a smooth disc; 1: noise everywhere, every pixel an edge (the worst case).
void MovingCompose(benchmark::State& state) {
    const bool noisy = state.range(0) == 1;
    const quib::TracedImage direct = noisy ? noise(4, 0, 0.6f, 1) : disc();
    const quib::TracedImage indirect = noisy ? noise(5, 0, 0.4f, 1) : quib::TracedImage(width, height);
    std::vector<std::uint32_t> codes(std::size_t(width) * height, 0), listed;
    std::mt19937 random(6);
    for (std::uint32_t p = 0; p < codes.size(); p += 20) {
        codes[p] = random() & 0x99999999u;
        listed.push_back(p);
    }
    quib::MovingFrame frame;
    tbb::task_arena arena(15);
    for (auto _ : state)
        arena.execute([&] {
            benchmark::DoNotOptimize(frame.compose(direct, indirect, nullptr, 0, true, 1,
                                                   quib::MovingFrame::EdgeCodes{width, height, codes, listed},
                                                   {0, 0, 0}));
        });
}

} // namespace

BENCHMARK(MovingBlend)
    ->ArgName("precise")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(MovingCompose)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
