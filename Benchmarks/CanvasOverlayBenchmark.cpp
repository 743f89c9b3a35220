// The canvas's per-frame overlay placement at window size (1600 × 1000
// points) with 100 labelled residues and 20 measurements of 1ubq, aimed
// under 2 ms a frame; and Ctrl+E of the 1ubq cartoon at Nature single column
// beside the batch figure of the same script, which writes the same file.
//
// RelWithDebInfo tree on llvmpipe, a machine shared with other builds (load
// 55 to 60 on 15 cores), so only a rough guide: placement 38 µs a frame
// (120 items placed); Ctrl+E 3.3 s and the batch figure 2.7 s wall clock,
// 1.1 s and 0.95 s of this thread's CPU.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Export/FigureExport.hpp"
#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBApp/Canvas/CanvasExport.hpp"
#include "QUIBApp/Canvas/ViewportOverlays.hpp"

namespace {

using namespace quib;

const std::vector<std::string> overlayScript = {"load 1ubq", "show the protein as cartoon without shadows",
                                                "export the figure as png"};

std::unique_ptr<ShellView> overlaySession() {
    LaunchArguments::set({"--script", "ubiquitin.quib"});
    auto view = std::make_unique<ShellView>();
    for (const std::string& line : overlayScript) view->submit(line);
    return view;
}

void BM_OverlayPlacement(benchmark::State& state) {
    const auto view = overlaySession();
    if (!view->shown.structure()) {
        state.SkipWithError("the sample did not load");
        return;
    }
    const Structure& structure = *view->shown.structure();
    ViewportOverlays::Inputs inputs;
    inputs.structure = &structure;
    const std::int64_t residues = std::int64_t(structure.residues.size());
    for (std::int64_t k = 0; k < 100; ++k) inputs.labelled.push_back(k % residues);
    // Twenty distances between CA-bearing atoms far apart in the chain.
    std::vector<MeasureResult> measurements;
    for (int k = 0; k < 20; ++k) {
        const std::int64_t a = (k * 37) % structure.atomCount(), b = (k * 53 + 200) % structure.atomCount();
        MeasureResult result;
        result.pairs.push_back(MeasuredPair{a, b, 3.5f});
        measurements.push_back(result);
    }
    inputs.measurements = &measurements;
    Camera camera = CanvasEngine::defaultCamera();
    std::vector<Vec4> spheres;
    for (std::int64_t atom = 0; atom < structure.atomCount(); ++atom) {
        const Vec3 p = structure.atoms.position(std::size_t(atom));
        spheres.push_back({p.x, p.y, p.z, 1.5f});
    }
    camera.frame(spheres, 1.6f, 0.1f, 0, Camera::Fit::thisOrientation);
    std::size_t placed = 0;
    for (auto _ : state) {
        const ViewportOverlays::Frame frame = ViewportOverlays::place(inputs, camera, 1600, 1000);
        placed = frame.labels.size() + frame.lines.size();
        benchmark::DoNotOptimize(placed);
    }
    state.counters["placed"] = double(placed);
}
BENCHMARK(BM_OverlayPlacement)->Unit(benchmark::kMicrosecond);

void BM_CanvasExport(benchmark::State& state) {
    const auto view = overlaySession();
    const auto path = std::filesystem::temp_directory_path() / "quib-canvas-export-benchmark.png";
    CanvasExport::Inputs inputs;
    inputs.view = view.get();
    inputs.engine = true;
    inputs.drawable = {1600, 1200};
    inputs.harness = path;
    std::int64_t notes = 0;
    inputs.onNote = [&notes](const std::string&) { ++notes; };
    for (auto _ : state) {
        view->requests.exportRequested = true;
        CanvasExport::perform(true, inputs);
    }
    if (!std::filesystem::exists(path)) state.SkipWithError("the export wrote no file");
    state.counters["notes"] = double(notes);
    std::filesystem::remove(path);
}
BENCHMARK(BM_CanvasExport)->Unit(benchmark::kMillisecond);

void BM_BatchFigureOfTheSameScript(benchmark::State& state) {
    const auto view = overlaySession();
    const auto path = std::filesystem::temp_directory_path() / "quib-canvas-export-batch.png";
    for (auto _ : state) FigureExport::writeScriptFigure(*view, path.string());
    std::filesystem::remove(path);
}
BENCHMARK(BM_BatchFigureOfTheSameScript)->Unit(benchmark::kMillisecond);

} // namespace
