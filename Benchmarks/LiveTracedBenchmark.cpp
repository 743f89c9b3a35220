// The live traced frame of the 1UBQ cartoon at the canvas size 1200 × 900
// on 15 threads, with 2 bounces as the canvas traces them: a moving frame
// (the view's first sample, one pixel in four bouncing) and a settled one
// (a later sample through reuse and denoising), and in the same run one
// sample of the traced still (3 bounces, as figure export draws it) for the
// ratios. Aims: moving ≤ 66 ms and ≤ 1.5 × the still's sample; settled ≤
// 1.3 × moving; the counter `bytesPerPixel` gives the frame's own images.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <tbb/task_arena.h>

#include "QUIBData/Analysis/SecondaryStructure.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBRender/Geometry/RibbonBuilder.hpp"
#include "QUIBRender/Geometry/RibbonMesh.hpp"
#include "QUIBRender/Traced/LiveTracedFrame.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"
#include "QUIBRender/Traced/TracedStill.hpp"

namespace {

constexpr int kLiveWidth = 1200, kLiveHeight = 900, kLiveThreads = 15;

struct LiveScene {
    std::shared_ptr<quib::RibbonMesh> mesh = std::make_shared<quib::RibbonMesh>();
    quib::Camera camera{quib::Vec3{0, 0, 0}, 50, quib::Quat::identity(), 30, 1, 1000, false};
    std::vector<quib::Vec4> palette;
};

const LiveScene& liveScene() {
    static const LiveScene made = [] {
        LiveScene s;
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

// range(0): 0 a moving frame, 1 a settled one, 2 one sample of the still.
void LiveTraced(benchmark::State& state) {
    const LiveScene& s = liveScene();
    quib::RayTracedTierC tier{quib::DeviceCaps{}};
    tier.build({}, {}, s.palette, s.mesh, {}, {});
    tbb::task_arena arena(kLiveThreads);
    const int which = int(state.range(0));
    quib::LiveTracedFrame live;
    quib::Camera camera = s.camera;
    std::int64_t index = 0;
    arena.execute([&] {
        // A settled view is timed from its 16th sample on, past the hand-over.
        if (which == 1)
            for (; index < 16; ++index)
                live.tracedLiveFrame(tier, camera, index, {0, 0, 0}, 2, quib::Lighting::threePoint, index == 0, true,
                                     kLiveWidth, kLiveHeight);
    });
    for (auto _ : state) {
        arena.execute([&] {
            if (which == 0) {
                camera.orbit(0.5f, 0);
                benchmark::DoNotOptimize(live.tracedLiveFrame(tier, camera, 0, {0, 0, 0}, 2, quib::Lighting::threePoint,
                                                              true, true, kLiveWidth, kLiveHeight));
            } else if (which == 1) {
                benchmark::DoNotOptimize(live.tracedLiveFrame(tier, camera, index++, {0, 0, 0}, 2,
                                                              quib::Lighting::threePoint, false, true, kLiveWidth,
                                                              kLiveHeight));
            } else {
                const quib::TracedStill::Request request{
                    .camera = s.camera, .width = kLiveWidth, .height = kLiveHeight, .samples = 1, .bounces = 3};
                benchmark::DoNotOptimize(quib::TracedStill::render(tier, request));
            }
        });
    }
    if (which != 2) state.counters["bytesPerPixel"] = double(live.imageBytes()) / double(kLiveWidth * kLiveHeight);
    state.counters["threads"] = kLiveThreads;
}

} // namespace

BENCHMARK(LiveTraced)
    ->ArgName("moving0_settled1_still2")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
