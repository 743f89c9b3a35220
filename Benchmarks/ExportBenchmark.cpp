// Writing a batch figure, 1500 x 1125 pixels: the PNG with its provenance
// embedded and proven, the TIFF at 300 dpi, each CPU ink pass, and the
// overlays drawn into the pixels. Exporting must not be the slow step of a
// batch figure: under 50 ms a PNG.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "QUIBRender/Export/FigureCanvas.hpp"
#include "QUIBRender/Export/InkPasses.hpp"
#include "QUIBRender/Export/LegendRenderer.hpp"
#include "QUIBRender/Export/RasterExport.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"

namespace {

using namespace quib;

// Shared by the drawn figure and by each call below. The buffers carry no size of their own, so
// the sizes passed on must match those allocated here: 1500 x 1125 is 1,687,500 depths and
// 6,750,000 pixel bytes.
constexpr int width = 1500, height = 1125;

// Shaded spheres over a transparent ground, with smooth depth inside each and
// jumps between them: what an atoms figure hands the export.
struct Figure {
    // All zero, so a pixel no sphere covers keeps alpha 0 and stays transparent.
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(std::size_t(width) * height * 4, 0);
    // 1.0 lies behind the spheres, whose depth is at most 0.2 + 0.01 * 59 = 0.79, so the first
    // sphere to reach a pixel wins it.
    std::vector<float> depth = std::vector<float>(std::size_t(width) * height, 1.0f);
    Figure() {
        for (int s = 0; s < 60; ++s) {
            // The remainders scatter the spheres with no random source, so the figure is the same
            // on every run: s = 6 gives cx = 150 + 1266 % 1200 = 216. The radius runs from 60 to
            // 149.
            const double cx = 150 + (s * 211) % 1200, cy = 120 + (s * 137) % 880, r = 60 + (s * 29) % 90;
            const double hue = (s * 47) % 360;
            for (int y = int(cy - r); y < int(cy + r); ++y)
                for (int x = int(cx - r); x < int(cx + r); ++x) {
                    // A centre can lie nearer the top or bottom edge than its radius, so rows
                    // outside the image must be dropped before i is computed.
                    if (x < 0 || y < 0 || x >= width || y >= height) continue;
                    const double dx = (x - cx) / r, dy = (y - cy) / r, q = dx * dx + dy * dy;
                    // Outside the disc. It also keeps 1 - q positive for the square roots below.
                    if (q >= 1) continue;
                    // The rim lies at 0.2 + 0.01 * s and the centre 0.1 nearer: sphere 10 runs
                    // from 0.3 at its rim to 0.2 in the middle. Each sphere sits 0.01 behind the
                    // one before, so overlapping ones meet in a step or a crease.
                    const float d = float(0.2 + 0.01 * s - 0.1 * std::sqrt(1 - q));
                    const std::size_t i = std::size_t(y) * width + std::size_t(x);
                    // The smaller depth is the nearer and wins; at equal depths the earlier sphere
                    // stays.
                    if (d >= depth[i]) continue;
                    depth[i] = d;
                    // 1 at the centre, falling towards 0.35 at the rim. The colour factors lie
                    // between 0 and 1, so the products stay within 0 to 255 and fit a byte.
                    const double shade = 0.35 + 0.65 * std::sqrt(1 - q);
                    std::uint8_t* p = &pixels[4 * i];
                    // The exports read these bytes as BGRA, so p[0] is blue and p[2] is red.
                    p[0] = std::uint8_t(255 * shade * (0.5 + 0.5 * std::cos(hue)));
                    p[1] = std::uint8_t(255 * shade * (0.5 + 0.5 * std::sin(hue)));
                    p[2] = std::uint8_t(255 * shade);
                    p[3] = 255;
                }
        }
    }
};

// Drawn at the first call and then shared. The benchmarks call it ahead of their loops, which
// keeps the drawing out of the times, and it is const, so whatever draws into the pixels works on
// a copy.
const Figure& figure() {
    static const Figure made;
    return made;
}

// A temporary directory that lives as long as the object.
struct Folder {
    std::filesystem::path path;
    Folder() {
        // mkdtemp replaces the six X in place, so it needs a writable string of its own.
        std::string pattern = (std::filesystem::temp_directory_path() / "quib-export-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    // Takes the exported file along, so its size must be read while the Folder is still in scope.
    ~Folder() { std::filesystem::remove_all(path); }
};

// A script of 41 lines with a fixed time in place of the clock's, so each run embeds the same
// content.
FigureProvenance provenance() {
    std::string script = "# Kinase figure\n";
    for (int k = 0; k < 40; ++k) script += "colour residue " + std::to_string(k + 1) + " of chain A teal\n";
    return FigureProvenance(script, ScriptStamp("0.1", ScriptLocale::enGB), "QUIB 0.1",
                            dates::Clock::time_point(std::chrono::seconds(1797000000)));
}

void BM_ExportPNGWithProvenance(benchmark::State& state) {
    const Figure& f = figure();
    const auto p = provenance();
    Folder folder;
    // Every iteration writes to this one path, so the time includes writing the file and the
    // folder holds a single figure.
    const std::string path = (folder.path / "figure.png").string();
    for (auto _ : state)
        RasterExport::writePNG(f.pixels, width, height, 300, RasterExport::ByteOrder::bgra, p,
                               RasterExport::Container::png, path);
    state.counters["bytes"] = double(std::filesystem::file_size(path));
}
BENCHMARK(BM_ExportPNGWithProvenance)->Unit(benchmark::kMillisecond);

// The encoder alone, in memory: the share of the export that is compression.
void BM_EncodePNG(benchmark::State& state) {
    const Figure& f = figure();
    // Same pixels and settings as the export above, but with no provenance and no file.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            RasterExport::encodePNG(f.pixels.data(), width, height, 300, RasterExport::ByteOrder::bgra));
}
BENCHMARK(BM_EncodePNG)->Unit(benchmark::kMillisecond);

void BM_ExportTIFF300dpi(benchmark::State& state) {
    const Figure& f = figure();
    Folder folder;
    const std::string path = (folder.path / "figure.tiff").string();
    // The container argument selects TIFF in the same writer; nullopt leaves the provenance out.
    for (auto _ : state)
        RasterExport::writePNG(f.pixels, width, height, 300, RasterExport::ByteOrder::bgra, std::nullopt,
                               RasterExport::Container::tiff, path);
    state.counters["bytes"] = double(std::filesystem::file_size(path));
}
BENCHMARK(BM_ExportTIFF300dpi)->Unit(benchmark::kMillisecond);

// Each pass on a fresh copy of the rendered figure; the copy is not timed.
template <typename Pass>
void runPass(benchmark::State& state, Pass pass) {
    const Figure& f = figure();
    // Declared outside the loop so that later copies can reuse its storage.
    std::vector<std::uint8_t> pixels;
    for (auto _ : state) {
        state.PauseTiming();
        // A pass changes the pixels in place, so without this copy the second iteration would ink
        // an already inked figure. The depth is only read and needs none.
        pixels = f.pixels;
        state.ResumeTiming();
        benchmark::DoNotOptimize(pass(pixels, f.depth));
    }
}

void BM_FlatColourPass(benchmark::State& state) {
    // The pixels come by reference here and in the passes below: by value, the lambda would copy
    // 6.75 MB inside the timed part.
    runPass(state, [](auto& px, const auto& d) { return FlatColourPass::apply(px, d, width, height, 4); });
}
void BM_HalftonePass(benchmark::State& state) {
    runPass(state, [](auto& px, const auto& d) { return HalftonePass::apply(px, d, width, height, 300); });
}
void BM_HatchPass(benchmark::State& state) {
    runPass(state, [](auto& px, const auto& d) { return HatchPass::apply(px, d, width, height, 300); });
}
void BM_WashPass(benchmark::State& state) {
    runPass(state, [](auto& px, const auto& d) { return WashPass::apply(px, d, width, height, 300); });
}
void BM_OutlinePass(benchmark::State& state) {
    runPass(state, [](auto& px, const auto& d) { return OutlinePass::apply(px, d, width, height, 0.0015f, 40); });
}
BENCHMARK(BM_FlatColourPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalftonePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HatchPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WashPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutlinePass)->Unit(benchmark::kMillisecond);

// Measurements, scale bar and a twelve-entry legend, as the export draws them.
void BM_OverlaysAt300dpi(benchmark::State& state) {
    const Figure& f = figure();
    const Colour ground = OKLab::fromSRGB(1, 1, 1);
    Legend legend;
    legend.title = "Secondary structure";
    for (int k = 0; k < 12; ++k)
        legend.entries.push_back({"entry " + std::to_string(k), OKLab::resolve(0.6f, 0.1f, float(k * 30))});
    legend.note = "coloured by the figure's own scheme, with a note long enough to wrap onto a second line";
    std::vector<MeasurementLines::Placed> lines;
    // The coordinates stay between 0 and 1: the last line, k = 7, runs from 0.8 to 0.85 across.
    for (int k = 0; k < 8; ++k) lines.push_back({0.1 + 0.1 * k, 0.2, 0.15 + 0.1 * k, 0.6, "3.42 Å", 1});
    std::vector<std::uint8_t> pixels;
    for (auto _ : state) {
        state.PauseTiming();
        // Restored once per iteration, not between the three draws, which go onto the same pixels
        // one after another; the time is their sum.
        pixels = f.pixels;
        state.ResumeTiming();
        MeasurementRenderer::draw(lines, pixels, width, height, 7, 300, ground);
        ScaleBarRenderer::draw(pixels, width, height, 4, 7, 300, ground);
        LegendRenderer::draw(legend, pixels, width, height, LegendRenderer::Placement::bottomLeft, 7, 300, false);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_OverlaysAt300dpi)->Unit(benchmark::kMillisecond);

} // namespace
