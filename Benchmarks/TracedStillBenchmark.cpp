// The traced still of the 1UBQ cartoon at 1200 × 900 with 3 bounces, as
// figure export draws it, at 1, 20 and 64 samples. The target is at most
// 0.15 s a sample; the counter `perSample` gives it in seconds.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "QUIBData/Analysis/SecondaryStructure.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"
#include "QUIBRender/Geometry/RibbonBuilder.hpp"
#include "QUIBRender/Geometry/RibbonMesh.hpp"
#include "QUIBRender/Traced/TracedStill.hpp"

namespace {

struct Scene {
    std::shared_ptr<quib::RibbonMesh> mesh = std::make_shared<quib::RibbonMesh>();
    quib::Camera camera{quib::Vec3{0, 0, 0}, 50, quib::Quat::identity(), 30, 1, 1000, false};
    std::vector<quib::Vec4> palette;
};

const Scene& scene() {
    static const Scene made = [] {
        Scene s;
        const quib::Structure structure = quib::StructureFile::read(QUIB_SHARED_FIXTURES "/mmcif/1ubq.cif");
        const quib::SecondaryStructure secondary = quib::DSSP::assign(structure);
        const quib::RibbonGeometry geometry = quib::RibbonBuilder::build(structure, secondary, std::nullopt);
        s.mesh->build(
            geometry, quib::Style::cartoon, quib::RibbonOptions(),
            [](std::int32_t r) { return std::uint8_t(1 + r % 3); }, [](std::int32_t) { return false; },
            [&](std::int32_t r) { return structure.residues[std::size_t(r)].atoms.lower; });
        std::vector<quib::Vec4> points;
        for (const auto& v : s.mesh->vertices()) points.push_back({v.x, v.y, v.z, 0});
        s.camera.frame(points, 4.0f / 3.0f, 0.06f, 0, quib::Camera::Fit::thisOrientation);
        s.palette = {{0.7f, 0.7f, 0.7f, 1}, {0.9f, 0.3f, 0.2f, 1}, {0.2f, 0.6f, 0.9f, 1}, {0.9f, 0.8f, 0.2f, 1}};
        return s;
    }();
    return made;
}

void TracedStill(benchmark::State& state) {
    const Scene& s = scene();
    quib::RayTracedTierC tier{quib::DeviceCaps{}};
    tier.build({}, {}, s.palette, s.mesh, {}, {});
    const quib::TracedStill::Request request{
        .camera = s.camera, .width = 1200, .height = 900, .samples = state.range(0), .bounces = 3};
    double covered = 0;
    for (auto _ : state) {
        auto result = quib::TracedStill::render(tier, request);
        std::int64_t lit = 0;
        for (std::size_t p = 0; p < result.frame.colour.size(); p += 4)
            lit += (result.frame.colour[p] | result.frame.colour[p + 1] | result.frame.colour[p + 2]) != 0;
        covered = double(lit) / double(request.width * request.height);
        benchmark::DoNotOptimize(result);
    }
    // The share of pixels the cartoon covers, so an empty picture is not timed by mistake.
    state.counters["covered"] = covered;
    state.counters["perSample"] = benchmark::Counter(double(state.iterations() * state.range(0)),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["triangles"] = double(tier.ribbonTriangles());
}

} // namespace

BENCHMARK(TracedStill)->Arg(1)->Arg(20)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
