// The per-tick costs of the frame loop: beginning and completing a frame
// token, building the camera block for a draw, and asking for a timed pass
// with no timer current (what every untimed pass pays). Each should stay far
// below a microsecond, a small share of an 8.3 ms interactive frame.
#include <benchmark/benchmark.h>

#include "QUIBRender/Scene/CameraUniforms.hpp"
#include "QUIBRender/Figure/FrameScheduler.hpp"
#include "QUIBRender/GL/PassTimer.hpp"

namespace {

void BM_BeginAndCompleteFrame(benchmark::State& state) {
    const auto scheduler = quib::FrameScheduler::make(quib::FrameScheduler::bufferCount);
    for (auto _ : state) {
        auto token = scheduler->beginFrame();
        benchmark::DoNotOptimize(token.get());
        token->complete();
    }
}
BENCHMARK(BM_BeginAndCompleteFrame);

void BM_CameraUniforms(benchmark::State& state) {
    quib::Camera camera({1, 2, 3}, 60, quib::Quat::rotationDegrees(30, {0, 1, 0}), 45, 10, 200, false);
    const quib::TierAAppearance appearance(quib::Material::glossy);
    float jitter = 0;
    for (auto _ : state) {
        jitter += 1e-4f;
        const quib::CameraUniforms block(camera, 1920, 1080, 5000, 1, {jitter, -jitter}, appearance,
                                         quib::Lighting::threePoint, true);
        benchmark::DoNotOptimize(&block);
    }
}
BENCHMARK(BM_CameraUniforms);

void BM_UntimedPass(benchmark::State& state) {
    quib::PassTimer::setCurrent(nullptr);
    for (auto _ : state) {
        quib::PassTimer::Pass pass = quib::PassTimer::timeCurrent("raster present");
        benchmark::DoNotOptimize(pass.isTimed());
    }
}
BENCHMARK(BM_UntimedPass);

} // namespace
