// The sampled offscreen still of the 1UBQ cartoon at 1200 × 900 with 1, 20
// and 64 samples, drawn by the GL raster and by the CPU still, and 100k
// synthetic spheres at 20 samples. The CPU still is taken automatically on a
// software device only while it beats the raster at every sample count; the
// traced still of the same cartoon is TracedStill in TracedStillBenchmark.
// `perSample` is seconds per sample.
//
// On llvmpipe, 15 threads, a machine shared with other builds (load 8 to 10):
// cartoon GL 24 / 505 / 1523 ms, CPU 18–21 / 214 / 633 ms at 1 / 20 / 64
// samples; 100k spheres GL 4.6 s, CPU 0.6 s.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "QUIBData/Analysis/SecondaryStructure.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBRender/Scene/GPUGeometry.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "Support/RenderBenchmark.hpp"
#include "QUIBRender/Geometry/RibbonBuilder.hpp"
#include "QUIBRender/Geometry/RibbonMesh.hpp"
#include "QUIBRender/Scene/RibbonMeshBuffers.hpp"

namespace {

struct Scene {
    quib::ImpostorRenderer renderer;
    quib::Structure structure;
    std::unique_ptr<quib::GPUGeometry> geometry;
    quib::RibbonMesh mesh;
    std::unique_ptr<quib::RibbonMeshBuffers> ribbon;
    quib::Camera camera{quib::Vec3{0, 0, 0}, 50, quib::Quat::identity(), 30, 1, 1000, false};
};

Scene& scene() {
    static Scene& s = *[] {
        auto* made = new Scene;
        Scene& m = *made;
        m.structure = quib::StructureFile::read(QUIB_SHARED_FIXTURES "/mmcif/1ubq.cif");
        // The cartoon alone: every atom hidden.
        m.geometry = std::make_unique<quib::GPUGeometry>(m.renderer.device(), m.structure.atomCount());
        m.geometry->write(m.structure, 1.0f, quib::Transform::identity);
        m.geometry->writeVisible(std::vector<bool>(std::size_t(m.structure.atomCount()), false));
        const quib::SecondaryStructure secondary = quib::DSSP::assign(m.structure);
        const quib::RibbonGeometry geometry = quib::RibbonBuilder::build(m.structure, secondary, std::nullopt);
        m.mesh.build(
            geometry, quib::Style::cartoon, quib::RibbonOptions(),
            [](std::int32_t r) { return std::uint8_t(1 + r % 3); }, [](std::int32_t) { return false; },
            [&](std::int32_t r) { return m.structure.residues[std::size_t(r)].atoms.lower; });
        m.ribbon = std::make_unique<quib::RibbonMeshBuffers>(m.renderer.device());
        m.ribbon->upload(m.mesh.vertices(), m.mesh.indices());
        std::vector<quib::Vec4> points;
        for (const auto& v : m.mesh.vertices()) points.push_back({v.x, v.y, v.z, 0});
        m.camera.frame(points, 4.0f / 3.0f, 0.06f, 0, quib::Camera::Fit::thisOrientation);
        // Kept for the process: the renderer must outlive every benchmark.
        return made;
    }();
    return s;
}

void still(benchmark::State& state, quib::ImpostorRenderer::StillPath path) {
    Scene& s = scene();
    s.renderer.setStillPath(path);
    const int samples = int(state.range(0));
    double covered = 0;
    for (auto _ : state) {
        auto frame = s.renderer.render(*s.geometry, nullptr, s.ribbon.get(), nullptr, s.camera, 1200, 900, {1, 1, 1, 1},
                                       samples, quib::Material::matte, quib::Lighting::threePoint, std::nullopt);
        covered = double(frame.coveredCount()) / double(1200 * 900);
        benchmark::DoNotOptimize(frame.colour.data());
    }
    s.renderer.setStillPath(quib::ImpostorRenderer::StillPath::automatic);
    // The share of pixels the cartoon covers, so an empty picture is not timed by mistake.
    state.counters["covered"] = covered;
    state.counters["perSample"] = benchmark::Counter(double(state.iterations() * samples),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void GLSampledStill(benchmark::State& state) { still(state, quib::ImpostorRenderer::StillPath::raster); }
void CPUStill(benchmark::State& state) { still(state, quib::ImpostorRenderer::StillPath::cpu); }

// 100k synthetic spheres, 20 samples: the automatic rule also takes sphere-heavy stills.
void spheres(benchmark::State& state, quib::ImpostorRenderer::StillPath path) {
    Scene& s = scene();
    static const auto atoms = quib::RenderBenchmark::syntheticAssembly(100'000);
    quib::GPUGeometry geometry(s.renderer.device(), std::int64_t(atoms.size()));
    auto positions = geometry.positions();
    std::vector<quib::Vec4> points;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        positions[i] = {atoms[i].first.x, atoms[i].first.y, atoms[i].first.z, atoms[i].second};
        points.push_back({atoms[i].first.x, atoms[i].first.y, atoms[i].first.z, atoms[i].second});
    }
    geometry.markWritten();
    geometry.writeVisible(std::vector<bool>(atoms.size(), true));
    const auto bounds = quib::Camera::boundingSphere(points);
    const float r = bounds.radius * 1.1f, distance = r / 0.26794916f;
    const quib::Camera camera(bounds.centre, distance, quib::Quat::identity(), 30, distance - 2 * r, distance + 4 * r,
                              false);
    s.renderer.setStillPath(path);
    for (auto _ : state) {
        auto frame = s.renderer.render(geometry, nullptr, nullptr, nullptr, camera, 1200, 900, {1, 1, 1, 1}, 20,
                                       quib::Material::matte, quib::Lighting::threePoint, std::nullopt);
        benchmark::DoNotOptimize(frame.colour.data());
    }
    s.renderer.setStillPath(quib::ImpostorRenderer::StillPath::automatic);
}

void GLSampledSpheres(benchmark::State& state) { spheres(state, quib::ImpostorRenderer::StillPath::raster); }
void CPUStillSpheres(benchmark::State& state) { spheres(state, quib::ImpostorRenderer::StillPath::cpu); }

} // namespace

BENCHMARK(GLSampledSpheres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(CPUStillSpheres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// One sample is short and noisy on a shared machine: more iterations for it.
BENCHMARK(GLSampledStill)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);
BENCHMARK(CPUStill)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);
BENCHMARK(GLSampledStill)->Arg(20)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(CPUStill)->Arg(20)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
