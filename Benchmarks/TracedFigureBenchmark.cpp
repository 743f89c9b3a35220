// The batch figure's ray-traced replacement of 1UBQ as a cartoon with
// shadows: TracedFigure::render at 1500 × 1125 with 64 samples,
// 3 bounces and denoising, three-point lighting on the white ground, through
// the camera the batch figure frames, with reframe off. One iteration is one
// whole figure: the tracer's build, the 64 samples and the raster pick pass.
// The aim is at most 2 s on 15 cores. After one untimed warm-up render it
// runs 5 repetitions; `TracedFigure1ubq/.../real_time_median` is the figure.
//
//   TracedFigureBenchmark --benchmark_filter='TracedFigure1ubq/'
//
// TracedFigure1ubqPictures, run with QUIB_TRACED_PNG=PATH set, writes the
// traced frame to PATH and the raster frame of the same camera
// (BatchRun::renderFigure, 20 samples) to PATH with ".raster.png" in place
// of ".png", to be looked at side by side:
//
//   QUIB_TRACED_PNG=/tmp/traced.png TracedFigureBenchmark --benchmark_filter=Pictures
//
// QUIB_TRACED_SCRIPT may give other statements, one a line, in place of the
// default "show the protein as cartoon with shadows", and QUIB_TRACED_SAMPLES
// another sample count (7 or fewer are denoised).
//
// Measured on the 15-core machine (RelWithDebInfo, -O2), median of 5, shared
// with other builds, so the load average is given: 64 samples, 3 bounces,
// 1500 × 1125, the figure's own camera (7.9% of the pixels drawn):
//   one picture after another, every sample through the whole image, single
//   rays: 8.1–8.5 s at load 31–35, about 51 CPU-seconds a figure;
//   a tile's samples together in packets, ground-only pixels and pointless
//   shadow rays skipped, pick pass alongside: 2.4–2.5 s at load 31–35 and
//   1.2–1.5 s at load 7–15, about 17 CPU-seconds a figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "QUIBApp/Core/BatchRun.hpp"
#include "QUIBApp/Core/CanvasWorkspace.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/Export/RasterExport.hpp"
#include "QUIBRender/Scene/SceneGPUState.hpp"
#include "QUIBRender/Figure/TracedFigure.hpp"

namespace {

using namespace quib;

constexpr int width = BatchRun::figureWidth, height = BatchRun::figureHeight;

struct Figure {
    SceneState scene;
    Structure structure;
    std::unique_ptr<ImpostorRenderer> renderer;
    SceneGPUState state;
    Camera camera = CanvasWorkspace::defaultExportCamera();
};

std::vector<std::string> statements() {
    const char* given = std::getenv("QUIB_TRACED_SCRIPT");
    if (!given) return {"show the protein as cartoon with shadows"};
    std::vector<std::string> lines;
    std::istringstream in(given);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

Figure& figure() {
    static Figure made = [] {
        Figure f;
        for (const std::string& line : statements()) f.scene.apply(Canon::parse(line));
        f.structure = StructureFile::read(QUIB_SHARED_FIXTURES "/mmcif/1ubq.cif");
        f.renderer = std::make_unique<ImpostorRenderer>(GLDevice::shared());
        f.state = BatchRun::figureScene(f.scene, f.structure, f.renderer->device());
        // As BatchRun::figureCamera frames a script with no camera lines.
        const float aspect = float(width) / float(height);
        const std::vector<Vec4> points = BatchRun::framingPoints(f.state);
        f.camera.frame(points, aspect, BatchRun::framingPadding, 0, Camera::Fit::sphereAboutPivot);
        f.camera = CanvasWorkspace::still(f.camera, points, aspect, BatchRun::framingPadding);
        return f;
    }();
    return made;
}

std::int64_t samples() {
    const char* given = std::getenv("QUIB_TRACED_SAMPLES");
    return given ? std::max<std::int64_t>(std::atoll(given), 1) : 64;
}

TracedStill::Request request(const Figure& f) {
    const auto ground = BatchRun::figureGround(f.scene);
    return {.camera = f.camera,
            .width = width,
            .height = height,
            .samples = samples(),
            .bounces = 3,
            .denoise = true,
            .lighting = TracedFigure::lighting(f.scene),
            .background = {ground[0], ground[1], ground[2]}};
}

TracedFigure::Rendered renderOnce(Figure& f) {
    return TracedFigure::render(f.scene, f.state, *f.renderer, f.camera, false, request(f));
}

void writeFrames(Figure& f, const TracedFigure::Rendered& traced) {
    const char* path = std::getenv("QUIB_TRACED_PNG");
    if (!path) return;
    std::string rasterPath = path;
    if (rasterPath.ends_with(".png")) rasterPath.resize(rasterPath.size() - 4);
    rasterPath += ".raster.png";
    RasterExport::writePNG({traced.frame.width, traced.frame.height, traced.frame.colour}, 72, path);
    const Frame raster = BatchRun::renderFigure(*f.renderer, f.state, f.camera, width, height,
                                                BatchRun::figureGround(f.scene), Material::matte);
    RasterExport::writePNG({raster.width, raster.height, raster.colour}, 72, rasterPath);
}

void TracedFigure1ubq(benchmark::State& state) {
    Figure& f = figure();
    static const bool warmed = [&] {
        renderOnce(f);
        return true;
    }();
    (void)warmed;
    TracedFigure::Rendered rendered;
    for (auto _ : state) {
        rendered = renderOnce(f);
        benchmark::DoNotOptimize(rendered);
    }
    // The share of pixels off the ground, so an empty picture is not timed by mistake.
    const auto ground = BatchRun::figureGround(f.scene);
    const std::uint8_t blue = std::uint8_t(ground[2] * 255), green = std::uint8_t(ground[1] * 255),
                       red = std::uint8_t(ground[0] * 255);
    std::int64_t drawn = 0;
    const auto& c = rendered.frame.colour;
    for (std::size_t p = 0; p + 3 < c.size(); p += 4) drawn += c[p] != blue || c[p + 1] != green || c[p + 2] != red;
    state.counters["covered"] = double(drawn) / double(width * height);
    state.counters["triangles"] = double(rendered.triangles);
}

// Not timed: the traced and raster frames as PNG files, when asked for.
void TracedFigure1ubqPictures(benchmark::State& state) {
    if (!std::getenv("QUIB_TRACED_PNG")) {
        state.SkipWithError("set QUIB_TRACED_PNG=PATH to write the pictures");
        return;
    }
    Figure& f = figure();
    for (auto _ : state) writeFrames(f, renderOnce(f));
}

} // namespace

BENCHMARK(TracedFigure1ubq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(TracedFigure1ubqPictures)->Unit(benchmark::kMillisecond)->Iterations(1);
