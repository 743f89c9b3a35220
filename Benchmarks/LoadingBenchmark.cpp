// Loading the largest entry through the window's whole road (read, adoption,
// opening look) beside its bare read and beside adoption alone; the aim is an
// adoption that costs less than the read. Then a rebuild replaying ten
// `mutate` lines over the 38 models of an NMR ensemble, every mutation
// recomputed from the structure as loaded.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "LargestFixture.hpp"
#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Session/FileRequests.hpp"
#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace {

using namespace quib;

struct Window {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<QueuedScheduler> scheduler = std::make_shared<QueuedScheduler>(clock);
    std::shared_ptr<FileRequests> bus;
    std::unique_ptr<FrameCounter> counter;
    std::unique_ptr<ShellView> view;

    Window() {
        // No recovery copy: the benchmark measures loading, not the disk.
        LaunchArguments::set({"--script"});
        MainActor::use(clock, scheduler);
        bus = FileRequests::make({}, nullptr);
        counter = std::make_unique<FrameCounter>(clock);
        view = std::make_unique<ShellView>(*bus, *counter);
    }
};

const Structure& largest() {
    static const Structure structure = StructureFile::read(bench::largestCIF());
    return structure;
}

void BM_BareRead6ZU5(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(StructureFile::read(bench::largestCIF()));
}
BENCHMARK(BM_BareRead6ZU5)->Unit(benchmark::kMillisecond);

void BM_Adoption6ZU5(benchmark::State& state) {
    const Structure& structure = largest();
    for (auto _ : state) {
        state.PauseTiming();
        Window window;
        state.ResumeTiming();
        window.view->adopt(structure, "6ZU5");
        benchmark::DoNotOptimize(window.view->shown.revision());
    }
}
BENCHMARK(BM_Adoption6ZU5)->Unit(benchmark::kMillisecond);

void BM_LoadThroughAdoption6ZU5(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Window window;
        state.ResumeTiming();
        benchmark::DoNotOptimize(window.view->loadStructure(bench::largestCIF(), std::nullopt, std::nullopt));
    }
}
BENCHMARK(BM_LoadThroughAdoption6ZU5)->Unit(benchmark::kMillisecond);

void BM_ReplayTenMutations1L2Y(benchmark::State& state) {
    Window window;
    window.view->adopt(StructureFile::read(std::filesystem::path(QUIB_SHARED_FIXTURES) / "mmcif" / "1l2y.cif"), "1L2Y");
    for (int residue : {2, 3, 4, 5, 6, 8, 10, 12, 14, 16})
        window.view->script.append(
            Canon::parse("mutate residue " + std::to_string(residue) + " of chain A to alanine"));
    for (auto _ : state) {
        window.view->rebuildFromScript();
        benchmark::DoNotOptimize(window.view->shown.structure());
    }
    state.counters["applied"] = window.view->shown.mutationsApplied() ? 1 : 0;
}
BENCHMARK(BM_ReplayTenMutations1L2Y)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
