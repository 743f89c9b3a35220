// The sphere raster at 1200 × 900 with 10k, 100k and 1M synthetic atoms, and
// a 20-sample offscreen figure of 100k atoms. On llvmpipe the medians should
// stay within 1.25× of a bare sphere raster (59 ms, 199 ms, 1.24 s), that is
// at or under 75 ms, 250 ms and 1.55 s. Each run prints its report line.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/Scene/GPUGeometry.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "Support/RenderBenchmark.hpp"

namespace {

void BM_ImpostorRaster(benchmark::State& state) {
    const auto atoms = state.range(0);
    quib::RenderBenchmark::Result result;
    for (auto _ : state) {
        result = quib::RenderBenchmark::impostorRaster(atoms, 1200, 900, 10, 2, "raster", false);
        state.SetIterationTime(result.medianMilliseconds / 1000.0);
    }
    std::printf("%s\n", result.line().c_str());
    state.counters["median_ms"] = result.medianMilliseconds;
    state.counters["p95_ms"] = result.p95Milliseconds;
}
BENCHMARK(BM_ImpostorRaster)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SampledOffscreenFigure(benchmark::State& state) {
    quib::ImpostorRenderer renderer;
    const auto atoms = quib::RenderBenchmark::syntheticAssembly(100'000);
    quib::GPUGeometry geometry(renderer.device(), std::int64_t(atoms.size()));
    auto positions = geometry.positions();
    std::vector<quib::Vec4> spheres;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        positions[i] = {atoms[i].first.x, atoms[i].first.y, atoms[i].first.z, atoms[i].second};
        spheres.push_back({atoms[i].first.x, atoms[i].first.y, atoms[i].first.z, atoms[i].second});
    }
    geometry.markWritten();
    geometry.writeVisible(std::vector<bool>(atoms.size(), true));
    const auto bounds = quib::Camera::boundingSphere(spheres);
    const float r = bounds.radius * 1.1f, distance = r / 0.26794916f;
    const quib::Camera camera(bounds.centre, distance, quib::Quat::identity(), 30, distance - 2 * r, distance + 4 * r,
                              false);
    for (auto _ : state) {
        auto frame = renderer.render(geometry, nullptr, nullptr, nullptr, camera, 1200, 900, {1, 1, 1, 1}, 20,
                                     quib::Material::matte, quib::Lighting::threePoint, std::nullopt);
        benchmark::DoNotOptimize(frame.colour.data());
    }
}
BENCHMARK(BM_SampledOffscreenFigure)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
