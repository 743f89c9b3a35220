// The phases of a batch figure on the 1ubq sample: the statements of the
// example script run through a script session's road, the geometry count and the
// 1500 × 1125 figure written with its provenance.
//
// On llvmpipe, 15 threads, a machine shared with other builds (load 3 to 8),
// with the CPU still drawing the figure: statements 1.1 ms, geometry 1.5 ms,
// frame 244 ms, PNG encoding 5 ms, the figure written 243 ms. The whole
// process (Benchmarks/batch_timing.sh) 0.40 s median, peak 155 MB.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Batch/BatchRun.hpp"
#include "QUIBApp/Export/FigureExport.hpp"
#include "QUIBRender/Export/RasterExport.hpp"

namespace {

using namespace quib;

const std::vector<std::string> script = {"load 1ubq", "show the protein as cartoon"};

// A batch launch writes no recovery copy, so neither does the benchmark.
std::unique_ptr<ScriptSession> ranScript() {
    LaunchArguments::set({"--script", "ubiquitin.quib"});
    auto view = std::make_unique<ScriptSession>();
    for (const std::string& line : script) view->submit(line);
    return view;
}

void BM_BatchStatements(benchmark::State& state) {
    for (auto _ : state) {
        auto view = ranScript();
        if (!view->shown.structure()) {
            state.SkipWithError("the sample did not load");
            return;
        }
        benchmark::DoNotOptimize(view->scene.mutations());
    }
}
BENCHMARK(BM_BatchStatements)->Unit(benchmark::kMillisecond);

void BM_ScriptGeometry(benchmark::State& state) {
    const auto view = ranScript();
    std::int64_t triangles = 0;
    for (auto _ : state) triangles = BatchRun::scriptGeometry(*view).ribbonTriangles;
    state.counters["ribbon"] = double(triangles);
}
BENCHMARK(BM_ScriptGeometry)->Unit(benchmark::kMillisecond);

void BM_WriteScriptFigure(benchmark::State& state) {
    const auto view = ranScript();
    const auto path = std::filesystem::temp_directory_path() / "quib-batch-benchmark.png";
    for (auto _ : state) FigureExport::writeScriptFigure(*view, path.string());
    state.counters["bytes"] = double(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_WriteScriptFigure)->Unit(benchmark::kMillisecond);

// The two halves of the figure: the 20-sample frame and its PNG encoding.
void BM_RenderScriptFigure(benchmark::State& state) {
    const auto view = ranScript();
    for (auto _ : state) benchmark::DoNotOptimize(FigureExport::renderScriptFigure(*view).colour.data());
}
BENCHMARK(BM_RenderScriptFigure)->Unit(benchmark::kMillisecond);

void BM_EncodeScriptFigure(benchmark::State& state) {
    const auto view = ranScript();
    const Frame frame = FigureExport::renderScriptFigure(*view);
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes =
            RasterExport::encodePNG(frame.colour.data(), frame.width, frame.height, 0, RasterExport::ByteOrder::bgra)
                .size();
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EncodeScriptFigure)->Unit(benchmark::kMillisecond);

} // namespace
