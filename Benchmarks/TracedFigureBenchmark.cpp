// The batch figure's ray-traced replacement of 1UBQ as a cartoon with
// shadows: TracedFigure::render at 1500 × 1125 with the figure's samples
// (16 denoised, its edges traced to 48), 3 bounces, three-point lighting on the white
// ground, through the camera the batch figure frames, with reframe off. One
// iteration is one whole figure: the tracer's build, the samples and the
// raster pick pass. The aim is at most 2 s on 15 cores. After one untimed
// warm-up render it runs 5 repetitions;
// `TracedFigure1ubq/.../real_time_median` is the figure. Its counter
// `cpuSeconds`, the process's CPU time a figure, is the steadier measure on
// a machine that other work shares.
//
//   TracedFigureBenchmark --benchmark_filter='TracedFigure1ubq/'
//
// QUIB_TRACED_SAMPLES=N traces N samples in place of the figure's 20,
// QUIB_TRACED_EDGE_SAMPLES=M traces its edges to M in place of 48 (0: no
// edge samples), QUIB_TRACED_BOUNCING_SAMPLES=K bounces at least K of
// each pixel's samples in place of 4 (16 or more: every sample, and no
// bounce light gathered from neighbours), and QUIB_TRACED_DENOISE=0 stops
// asking for the denoiser
// (without edge samples the still denoises only up to
// TracedStill::maximumDenoisedSamples samples, whatever is asked). All apply
// to the timed figure, the pictures and the candidate of the quality run.
//
// TracedFigure1ubqPictures, run with QUIB_TRACED_PNG=PATH set, writes the
// traced frame to PATH and the raster frame of the same camera
// (FigureExport::renderFigure, 20 samples) to PATH with ".raster.png" in place
// of ".png", to be looked at side by side:
//
//   QUIB_TRACED_PNG=/tmp/traced.png TracedFigureBenchmark --benchmark_filter=Pictures
//
// QUIB_TRACED_SCRIPT may give other statements, one a line, in place of the
// default "show the protein as cartoon with shadows", and
// QUIB_TRACED_STRUCTURE another structure file in place of 1UBQ's (for the
// timed figure and the pictures), so that a reference of any figure can be
// made and looked at beside it:
//
//   QUIB_TRACED_STRUCTURE=6zu5.cif QUIB_TRACED_SCRIPT='show everything as spheres'
//     QUIB_TRACED_SAMPLES=512 QUIB_TRACED_EDGE_SAMPLES=0 QUIB_TRACED_DENOISE=0
//     QUIB_TRACED_PNG=/tmp/6zu5-512.png TracedFigureBenchmark --benchmark_filter=Pictures
//
// (one command line).
//
// TracedFigureQuality judges a cheaper figure: for 1UBQ as a cartoon and
// 4HHB as a cartoon coloured by chain (fixed scripts, the figure's camera)
// it compares the plain figure (64 undenoised samples, as the figure was
// before it was denoised) and the candidate (the samples asked for, by
// default the figure's) with a 512-sample undenoised reference, by PSNR of 8-bit RGB
// over the pixels off the ground in either image, and says whether the
// candidate is within 1 dB of today's. With QUIB_TRACED_PNG_DIR=FOLDER it
// writes reference-*.png, today-*.png and candidate-*.png there. The
// references are kept as raw bytes in that folder (or the temporary
// folder) and read back on a rerun; delete them after changing the tracer.
//
//   QUIB_TRACED_SAMPLES=8 QUIB_TRACED_PNG_DIR=/tmp/traced TracedFigureBenchmark --benchmark_filter=Quality
//
// Framed as the batch figure is, the plain figure measures 42.2 dB for
// 1UBQ and 38.8 dB for 4HHB. The denoiser smooths surfaces well past that
// but loses the anti-aliasing where one object crosses another: denoised
// alone, the aim is met only from about 40 samples, plain from 56. With
// the edges traced to 64 undenoised samples, 20 denoised samples give 41.6
// and 40.0 dB (18 give 41.4 and 39.9, 16 give 41.1 and 39.7, 12 give 40.4
// and 39.1; 16 with edges to 96 give 41.7 and 40.8), at about half the CPU
// time of the plain figure. With the samples away from the edges sharing
// each pixel's eye hit, and the edges traced again to 64 samples of their
// own, 16 samples give 42.3 and 40.2 dB (20 give 42.7 and 40.6, 12 give
// 41.6 and 39.7 with a mottled shade in the deepest folds; 16 with edges to
// 48 give 41.6 and 39.4), at a sixth less CPU time than 20 did before.
// Later, 16 such samples gave 42.2 and 40.2 dB (the ground had been counted
// in the PSNR, as its bytes were truncated where the still rounds them,
// which read 51.0 and 45.2). Once every pixel took the samples sharing its
// centre hit and an edge's own 64 traced on only where they fell off its
// centre surface, found against four neighbours: 42.0 and 40.1 dB (1crn
// sticks 39.9 -> 39.5, 1ubq surface 45.7 -> 45.5, 6zu5 spheres 38.8 -> 37.2
// dB against their own 512-sample references, made as the example above),
// the batch figures taking 6 to 38 % less processor time
// (figure_vs_pymol.sh). Once only 4 or more of a pixel's 16 samples
// bounced, enough for 96 among the pixels within 3 of it on its surface,
// each pixel gathering their bounce light: 42.0 and 40.0 dB (1crn sticks
// 39.5 -> 39.5, 1ubq surface 45.5 -> 45.0, 6zu5 spheres 37.2 -> 37.1;
// gathering from 2 x 2 blocks with every pixel bouncing 4 gave 41.1 and
// 38.2, from 7 x 7 with normals within 0.8 and depths within 1 % 41.9 and
// 39.7 but 6zu5 spheres 34.8, its crevices lit from the open). Once a
// sample's place in its pixel stepped as the plastic number's
// two-dimensional sequence: 42.3 and 40.4 dB with the edges traced to 64,
// 42.0 and 40.1 to 48 (the figure's since; 40 gave 41.7 and 39.7, 32 41.2
// and 39.1), and at 48 1crn sticks 39.7, 1ubq surface 45.0, 6zu5 spheres
// 37.0 dB.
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
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBApp/Export/CanvasWorkspace.hpp"
#include "QUIBApp/Export/FigureExport.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBRender/Export/RasterExport.hpp"
#include "QUIBRender/Figure/TracedFigure.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/Scene/SceneGPUState.hpp"
#include "Environment.hpp"

namespace {

using namespace quib;

constexpr int width = FigureExport::figureWidth, height = FigureExport::figureHeight;
constexpr std::int64_t referenceSamples = 512;

using bench::wholeFromEnvironment;

// The candidate's samples and whether it asks for the denoiser, as the batch
// figure does (the still denoises only up to TracedStill::maximumDenoisedSamples).
std::int64_t candidateSamples() {
    static const std::int64_t samples = wholeFromEnvironment("QUIB_TRACED_SAMPLES", FigureExport::tracedSamples, 1, 65536);
    return samples;
}

std::int64_t candidateEdgeSamples() {
    static const std::int64_t samples =
        wholeFromEnvironment("QUIB_TRACED_EDGE_SAMPLES", FigureExport::tracedEdgeSamples, 0, 65536);
    return samples;
}

// The figure before it was denoised: 64 plain samples everywhere.
constexpr std::int64_t plainSamples = 64;

std::int64_t candidateBouncingSamples() {
    static const std::int64_t samples =
        wholeFromEnvironment("QUIB_TRACED_BOUNCING_SAMPLES", FigureExport::tracedBouncingSamples, 0, 65536);
    return samples;
}

bool candidateDenoise() {
    static const bool denoise = wholeFromEnvironment("QUIB_TRACED_DENOISE", 1, 0, 1) == 1;
    return denoise;
}

struct Figure {
    std::string name;
    SceneState scene;
    Structure structure;
    std::unique_ptr<ImpostorRenderer> renderer;
    SceneGPUState state;
    Camera camera = CanvasWorkspace::defaultExportCamera();
};

const std::string defaultStatement = "show the protein as cartoon with shadows";

std::vector<std::string> statements() {
    const char* given = std::getenv("QUIB_TRACED_SCRIPT");
    if (!given) return {defaultStatement};
    std::vector<std::string> lines;
    std::istringstream in(given);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::unique_ptr<Figure> makeFigure(std::string name, const std::string& path, const std::vector<std::string>& lines) {
    auto f = std::make_unique<Figure>();
    f->name = std::move(name);
    for (const std::string& line : lines) f->scene.apply(Canon::parse(line));
    f->structure = StructureFile::read(path);
    f->renderer = std::make_unique<ImpostorRenderer>(GLDevice::shared());
    f->state = FigureExport::figureScene(f->scene, f->structure, f->renderer->device());
    // As FigureExport::figureCamera frames a script with no camera lines.
    const float aspect = float(width) / float(height);
    const std::vector<Vec4> points = FigureExport::framingPoints(f->state);
    CanvasWorkspace::orientAsLoaded(f->camera, f->structure);
    f->camera.frame(points, aspect, FigureExport::framingPadding, 0, Camera::Fit::sphereAboutPivot);
    f->camera = CanvasWorkspace::still(f->camera, points, aspect, FigureExport::framingPadding);
    return f;
}

Figure& figure() {
    static const std::unique_ptr<Figure> made = [] {
        const char* path = std::getenv("QUIB_TRACED_STRUCTURE");
        return path ? makeFigure(std::filesystem::path(path).stem().string(), path, statements())
                    : makeFigure("1ubq", QUIB_SHARED_FIXTURES "/mmcif/1ubq.cif", statements());
    }();
    return *made;
}

TracedStill::Request request(const Figure& f, std::int64_t samples, bool denoise, std::int64_t edgeSamples) {
    const auto ground = FigureExport::figureGround(f.scene);
    TracedStill::Request r{.camera = f.camera,
                           .width = width,
                           .height = height,
                           .samples = samples,
                           .bounces = FigureExport::tracedBounces,
                           .denoise = denoise,
                           .lighting = TracedFigure::lighting(f.scene),
                           .background = {ground[0], ground[1], ground[2]}};
    r.edgeSamples = edgeSamples;
    r.bouncingSamples = candidateBouncingSamples();
    return r;
}

TracedFigure::Rendered renderOnce(Figure& f, std::int64_t samples, bool denoise, std::int64_t edgeSamples = 0) {
    return TracedFigure::render(f.scene, f.state, *f.renderer, f.camera, false,
                                request(f, samples, denoise, edgeSamples));
}

TracedFigure::Rendered renderCandidate(Figure& f) {
    return renderOnce(f, candidateSamples(), candidateDenoise(), candidateEdgeSamples());
}

// The ground's blue, green and red bytes, as the still turns its background
// into bytes (rounded: a ground a hair below white is still 255).
std::array<std::uint8_t, 3> groundBytes(const SceneState& scene) {
    const auto ground = FigureExport::figureGround(scene);
    return {TracedImage::byte(ground[2]), TracedImage::byte(ground[1]), TracedImage::byte(ground[0])};
}

bool isGround(const std::vector<std::uint8_t>& colour, std::size_t p, const std::array<std::uint8_t, 3>& ground) {
    return colour[p] == ground[0] && colour[p + 1] == ground[1] && colour[p + 2] == ground[2];
}

void writeFrames(Figure& f, const TracedFigure::Rendered& traced) {
    const char* path = std::getenv("QUIB_TRACED_PNG");
    if (!path) return;
    std::string rasterPath = path;
    if (rasterPath.ends_with(".png")) rasterPath.resize(rasterPath.size() - 4);
    rasterPath += ".raster.png";
    RasterExport::writePNG({traced.frame.width, traced.frame.height, traced.frame.colour}, 72, path);
    const Frame raster = FigureExport::renderFigure(*f.renderer, f.state, f.camera, width, height,
                                                FigureExport::figureGround(f.scene), Material::matte);
    RasterExport::writePNG({raster.width, raster.height, raster.colour}, 72, rasterPath);
}

void TracedFigure1ubq(benchmark::State& state) {
    Figure& f = figure();
    static const bool warmed = [&] {
        renderCandidate(f);
        return true;
    }();
    (void)warmed;
    TracedFigure::Rendered rendered;
    const std::clock_t cpuStarted = std::clock();
    for (auto _ : state) {
        rendered = renderCandidate(f);
        benchmark::DoNotOptimize(rendered);
    }
    // The process's CPU time over all its threads, steadier than the wall
    // clock on a machine shared with other work.
    state.counters["cpuSeconds"] =
        double(std::clock() - cpuStarted) / CLOCKS_PER_SEC / double(std::max<std::int64_t>(state.iterations(), 1));
    // The share of pixels off the ground, so an empty picture is not timed by mistake.
    const auto ground = groundBytes(f.scene);
    std::int64_t drawn = 0;
    const auto& c = rendered.frame.colour;
    for (std::size_t p = 0; p + 3 < c.size(); p += 4) drawn += !isGround(c, p, ground);
    state.counters["covered"] = double(drawn) / double(width * height);
    state.counters["triangles"] = double(rendered.triangles);
    state.counters["samples"] = double(candidateSamples());
}

// Not timed: the traced and raster frames as PNG files, when asked for.
void TracedFigure1ubqPictures(benchmark::State& state) {
    if (!std::getenv("QUIB_TRACED_PNG")) {
        state.SkipWithError("set QUIB_TRACED_PNG=PATH to write the pictures");
        return;
    }
    Figure& f = figure();
    for (auto _ : state) writeFrames(f, renderCandidate(f));
}

// MARK: quality

// PSNR of 8-bit RGB, peak 255, over the pixels that are off the ground in
// one image or the other: the ground is most of the picture and exactly
// the same in every render, so counting it would only flatter the figure;
// a pixel that is ground in one image and not in the other is kept, as it
// is an error at a silhouette.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
            const std::array<std::uint8_t, 3>& ground) {
    double squares = 0;
    std::int64_t counted = 0;
    for (std::size_t p = 0; p + 3 < a.size() && p + 3 < b.size(); p += 4) {
        if (isGround(a, p, ground) && isGround(b, p, ground)) continue;
        for (std::size_t k = 0; k < 3; ++k) {
            const double d = double(a[p + k]) - double(b[p + k]);
            squares += d * d;
        }
        ++counted;
    }
    if (counted == 0) return 0;
    if (squares == 0) return INFINITY;
    return 10 * std::log10(255.0 * 255.0 / (squares / double(3 * counted)));
}

// Where the pictures go (QUIB_TRACED_PNG_DIR), when asked for.
std::optional<std::filesystem::path> pictureFolder() {
    const char* given = std::getenv("QUIB_TRACED_PNG_DIR");
    if (!given) return std::nullopt;
    std::filesystem::create_directories(given);
    return std::filesystem::path(given);
}

void writePicture(const std::vector<std::uint8_t>& colour, const std::string& fileName) {
    if (const auto folder = pictureFolder())
        RasterExport::writePNG({width, height, colour}, 72, (*folder / fileName).string());
}

// The 512-sample reference, plain mean, never denoised. It takes some
// seconds, so its bytes are kept in the picture folder (or the temporary
// one) under the structure's name, the size, samples and bounces, and read
// back on a rerun; a change to the tracer wants the file deleted.
std::vector<std::uint8_t> reference(Figure& f) {
    const std::string stem = "reference-" + f.name + "-" + std::to_string(width) + "x" + std::to_string(height) + "-" +
                             std::to_string(referenceSamples) + "s" + std::to_string(FigureExport::tracedBounces) + "b";
    const std::filesystem::path cache =
        pictureFolder().value_or(std::filesystem::temp_directory_path()) / (stem + ".bgra");
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    std::vector<std::uint8_t> colour;
    if (std::ifstream in{cache, std::ios::binary})
        colour.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (colour.size() != bytes) {
        colour = renderOnce(f, referenceSamples, false).frame.colour;
        std::ofstream(cache, std::ios::binary)
            .write(reinterpret_cast<const char*>(colour.data()), std::streamsize(bytes));
    }
    writePicture(colour, stem + ".png");
    return colour;
}

// Not timed as the figure: each structure's reference, today's figure (64
// samples) and the candidate, with the two PSNRs against the reference and
// whether the candidate is within 1 dB of today's.
// The scripts are fixed, whatever QUIB_TRACED_SCRIPT says, so the cached
// references stay true to their names.
void TracedFigureQuality(benchmark::State& state) {
    static const std::unique_ptr<Figure> ubiquitin =
        makeFigure("1ubq", QUIB_SHARED_FIXTURES "/mmcif/1ubq.cif", {defaultStatement});
    static const std::unique_ptr<Figure> haemoglobin =
        makeFigure("4hhb", QUIB_SHARED_FIXTURES "/mmcif/4hhb.cif", {defaultStatement, "colour the protein by chain"});
    const std::int64_t samples = candidateSamples();
    const bool denoise = candidateDenoise();
    const std::string candidateName =
        std::to_string(samples) + (denoise ? "" : "-plain") + "-edges" + std::to_string(candidateEdgeSamples());
    for (auto _ : state) {
        bool allMet = true;
        for (Figure* f : {ubiquitin.get(), haemoglobin.get()}) {
            const auto ground = groundBytes(f->scene);
            const std::vector<std::uint8_t> truth = reference(*f);
            const std::vector<std::uint8_t> today = renderOnce(*f, plainSamples, true).frame.colour;
            const auto started = std::chrono::steady_clock::now();
            const std::clock_t cpuStarted = std::clock();
            const std::vector<std::uint8_t> candidate = renderCandidate(*f).frame.colour;
            const double cpuSeconds = double(std::clock() - cpuStarted) / CLOCKS_PER_SEC;
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            writePicture(today, "today-" + f->name + "-" + std::to_string(plainSamples) + ".png");
            writePicture(candidate, "candidate-" + f->name + "-" + candidateName + ".png");

            const double todayPSNR = psnr(truth, today, ground), candidatePSNR = psnr(truth, candidate, ground);
            const bool met = candidatePSNR >= todayPSNR - 1;
            allMet = allMet && met;
            std::printf("%s: today (%lld samples) %.2f dB, candidate (%lld samples%s, %.2f s, %.2f CPU-s) %.2f dB; "
                        "aim ≥ %.2f dB %s\n",
                        f->name.c_str(), (long long)plainSamples, todayPSNR, (long long)samples,
                        denoise ? ", denoise asked" : ", no denoise", seconds, cpuSeconds, candidatePSNR, todayPSNR - 1,
                        met ? "met" : "NOT met");
            state.counters[f->name + "_today_dB"] = todayPSNR;
            state.counters[f->name + "_candidate_dB"] = candidatePSNR;
        }
        state.counters["aim_met"] = allMet ? 1 : 0;
    }
}

} // namespace

BENCHMARK(TracedFigure1ubq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(TracedFigure1ubqPictures)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(TracedFigureQuality)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
