// The live canvas's moving frame of 1cbs at 512 × 384, drawn and finished on
// the device, for two figures (spheres and sticks; cartoon, spheres and a
// see-through surface), each with no material line, with one material for
// every subject and with the protein's own beside a matte ligand, where each
// atom is lit in its own. A moving frame must cost the same whichever the
// script says.
//
// RelWithDebInfo tree on llvmpipe, a machine shared with other builds (load
// about 10 on 15 cores), medians of 7: spheres and sticks 7.2, 7.2 and 7.1 ms
// with random interleaving; cartoon under the surface 36 to 37 ms in every
// case. The tree before atoms carried materials drew the same two figures in
// 6.4 to 8.4 ms and 36 to 38 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/JournalledScene.hpp"

namespace {

using namespace quib;

// Two figures, each said with no material, with one for every subject, and
// with a material of the protein's own beside a matte ligand.
const std::vector<std::vector<std::string>> figures = {
    {"show the protein as spheres", "show the ligand as ball and stick"},
    {"show the protein as cartoon", "show the ligand as spheres", "show the protein as surface, 50% transparent"},
};
const std::vector<std::vector<std::string>> materials = {
    {},
    {"colour everything in metallic light blue"},
    {"colour the protein in metallic light blue", "colour the ligand in matte orange"},
};

void BM_LiveMovingFrame(benchmark::State& state) {
    auto clock = std::make_shared<ManualClock>();
    MainActor::use(clock, std::make_shared<QueuedScheduler>(clock));
    auto engine = CanvasEngine::make();
    if (!engine) {
        state.SkipWithError("no GL device");
        return;
    }
    const Structure structure = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1cbs.cif");
    JournalledScene journal;
    for (const std::string& line : figures[std::size_t(state.range(0))]) journal.apply(Canon::parse(line));
    for (const std::string& line : materials[std::size_t(state.range(1))]) journal.apply(Canon::parse(line));
    const SceneState scene = journal.scene();
    constexpr int width = 512, height = 384;
    Drawable drawable(*GLDevice::shared(), width, height);
    engine->host().resize(width, height, 1);
    engine->show(structure);
    engine->apply(scene, structure);
    CanvasEngine::FrameInputs inputs;
    inputs.structure = &structure;
    inputs.scene = &scene;
    inputs.appearance.background = "white";
    engine->drawFrame(drawable, inputs);
    glFinish();
    for (auto _ : state) {
        // A turn each frame: every frame is a moving one, never accumulated.
        engine->camera().turn(1, Vec3{0, 1, 0});
        engine->drawFrame(drawable, inputs);
        glFinish();
    }
}
BENCHMARK(BM_LiveMovingFrame)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace
