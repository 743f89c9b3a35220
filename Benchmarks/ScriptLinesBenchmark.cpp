// A script's cost per line as it grows: `load` 1ubq, then N lines of
// `colour residue k in red`, run by the batch run (its reports written to
// nothing and no figure asked for, which costs the same for every N) and
// opened by the window (the script run, then the window refreshed and its
// events handled once, offscreen). Aim: 100,000 lines in under 10 s, and the
// time per line (the per_line counter) within 2x from 1,000 to 100,000 lines.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>
#include <unistd.h>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Batch/BatchRun.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBApp/Widgets/ShellWindow.hpp"

namespace {

namespace fs = std::filesystem;

// A folder of the process's own, the session's data folder too, so no
// recovery copy reaches the user's.
const fs::path& workFolder() {
    static const fs::path folder = [] {
        fs::path made = fs::temp_directory_path() / ("quib-script-lines-" + std::to_string(::getpid()));
        fs::create_directories(made);
        ::setenv("XDG_DATA_HOME", (made / "data").c_str(), 1);
        return made;
    }();
    return folder;
}

fs::path scriptOf(std::int64_t lines) {
    const fs::path path = workFolder() / ("colour-" + std::to_string(lines) + ".quib");
    if (fs::exists(path)) return path;
    std::ofstream file(path);
    file << "load \"" << QUIB_TEST_FIXTURES << "/mmcif/1ubq.cif\"\n";
    for (std::int64_t k = 0; k < lines; ++k) file << "colour residue " << (k % 76 + 1) << " in red\n";
    return path;
}

struct Discard : std::streambuf {
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void perLine(benchmark::State& state) {
    state.counters["per_line"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_BatchRunsTheScript(benchmark::State& state) {
    const fs::path script = scriptOf(state.range(0));
    Discard nothing;
    std::ostream out(&nothing);
    // As the process is launched, so the run writes no recovery copy.
    quib::LaunchArguments::set({"--script", script.string()});
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<quib::ShellView>();
        state.ResumeTiming();
        const int status = quib::BatchRun::runScriptFile(*view, script, {"quib", "--script", script.string()}, out, out);
        if (status != 0) state.SkipWithError("the script run did not end with status 0");
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    perLine(state);
}

QApplication& windowApplication() {
    static int argc = 1;
    static char name[] = "ScriptLinesBenchmark";
    static char* argv[] = {name, nullptr};
    static QApplication* made = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *made;
}

void BM_WindowOpensTheScript(benchmark::State& state) {
    windowApplication();
    const fs::path script = scriptOf(state.range(0));
    quib::LaunchArguments::set({});
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<quib::ShellWindow>();
        window->show();
        QApplication::processEvents();
        state.ResumeTiming();
        window->shell().open(script);
        window->refresh();
        QApplication::processEvents();
        state.PauseTiming();
        if (window->shell().scene.scene().script.size() < std::size_t(state.range(0)))
            state.SkipWithError("the window ran fewer lines than the script holds");
        window.reset();
        state.ResumeTiming();
    }
    perLine(state);
}

void lineCounts(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
    for (const std::int64_t lines : {1000, 2000, 4000, 8000, 100000}) benchmark->Arg(lines);
}

BENCHMARK(BM_BatchRunsTheScript)->Apply(lineCounts);
BENCHMARK(BM_WindowOpensTheScript)->Apply(lineCounts);

} // namespace
