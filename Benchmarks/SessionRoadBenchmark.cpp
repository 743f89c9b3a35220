// A 200-line session typed one statement at a time, each run ending with the
// recovery copy handed to its writer thread (the copy written to a temporary
// folder), then the rebuild from its script. Aims: under 1 ms a line on the
// main thread, under 20 ms a rebuild.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Session/FileRequests.hpp"
#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBData/Files/StructureFile.hpp"

namespace {

using namespace quib;

std::vector<std::string> twoHundredLines() {
    std::vector<std::string> lines;
    for (int k = 0; lines.size() < 200; ++k) {
        const std::string a = std::to_string(1 + k % 60), b = std::to_string(6 + k % 60);
        for (const std::string& line : std::vector<std::string>{
                 "colour residues " + a + " to " + b + " in blue", "show residues " + a + " to " + b + " as sticks",
                 "label residue " + a, "hide residues " + a + " to " + b, "colour residue " + b + " in orange",
                 "show the water", "select residues " + a + " to " + b, "colour the protein red"})
            if (lines.size() < 200) lines.push_back(line);
    }
    return lines;
}

// Argument 0: the system's temporary folder, on disk here; 1: a folder in
// memory (/dev/shm), which leaves out the disk's own cost of every atomic write.
std::filesystem::path temporaryFolder(std::int64_t where) {
    const std::filesystem::path memory = "/dev/shm";
    const auto parent =
        where == 1 && std::filesystem::is_directory(memory) ? memory : std::filesystem::temp_directory_path();
    return parent / "quib-session-benchmark";
}

struct Session {
    std::filesystem::path folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FileRequests> bus;
    std::unique_ptr<FrameCounter> counter;
    std::unique_ptr<ShellView> view;

    explicit Session(std::int64_t where) : folder(temporaryFolder(where)) {
        std::filesystem::remove_all(folder);
        LaunchArguments::set({"--recovery-dir", folder.string()});
        MainActor::use(clock, std::make_shared<QueuedScheduler>(clock));
        bus = FileRequests::make({}, nullptr);
        counter = std::make_unique<FrameCounter>(clock);
        view = std::make_unique<ShellView>(*bus, *counter);
        view->shown.place(StructureFile::read(std::filesystem::path(QUIB_SHARED_FIXTURES) / "mmcif" / "1ubq.cif"),
                          "1ubq");
    }
    ~Session() {
        // The window waits for its last copy, which must not land in a removed folder.
        view.reset();
        std::filesystem::remove_all(folder);
    }
};

void submitOneStatementAtATime(benchmark::State& state) {
    const auto lines = twoHundredLines();
    for (auto _ : state) {
        state.PauseTiming();
        Session session(state.range(0));
        state.ResumeTiming();
        for (const std::string& line : lines) session.view->submit(line);
        benchmark::DoNotOptimize(session.view->script.cards().size());
        state.PauseTiming();
        if (session.view->script.cards().size() != lines.size()) state.SkipWithError("a line was not run");
        state.ResumeTiming();
    }
    // Seconds of a single line: lines per second, inverted.
    state.counters["per_line"] = benchmark::Counter(
        static_cast<double>(lines.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(submitOneStatementAtATime)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void rebuildTwoHundredLines(benchmark::State& state) {
    Session session(state.range(0));
    for (const std::string& line : twoHundredLines()) session.view->submit(line);
    for (auto _ : state) {
        session.view->rebuildFromScript();
        benchmark::DoNotOptimize(session.view->scene.scene().revision);
    }
}
BENCHMARK(rebuildTwoHundredLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
