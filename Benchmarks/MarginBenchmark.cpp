// The margin column on a large entry. A rebuild after a statement on 6ZU5
// with a 200-line script and the contacts tab of its largest ligand shown
// (target under 8 ms: the structure's lists are the memo's, made once per
// revision), and a frame of the 200-line script column scrolled at window
// size (target under 4 ms). The entry ships gzipped: gunzip -c
// fixtures/mmcif/6zu5.cif.gz > /tmp/6zu5.cif, or name the file in QUIB_BENCH_CIF.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <cstdlib>
#include <filesystem>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBApp/Widgets/Margin/MarginView.hpp"
#include "QUIBApp/Window/MarginInputs.hpp"

namespace {

QApplication& marginApplication() {
    static int argc = 1;
    static char name[] = "MarginBenchmark";
    static char* argv[] = {name, nullptr};
    static QApplication* made = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *made;
}

std::optional<std::filesystem::path> largeEntry() {
    std::vector<std::filesystem::path> candidates;
    if (const char* named = std::getenv("QUIB_BENCH_CIF")) candidates.emplace_back(named);
    candidates.emplace_back("/tmp/6zu5.cif");
    for (const auto& path : candidates)
        if (std::filesystem::exists(path)) return path;
    return std::nullopt;
}

// A window with 6ZU5 loaded and a script of 200 lines.
struct LoadedMargin {
    std::shared_ptr<quib::ManualClock> clock = std::make_shared<quib::ManualClock>();
    std::shared_ptr<quib::QueuedScheduler> scheduler = std::make_shared<quib::QueuedScheduler>(clock);
    std::unique_ptr<quib::ShellView> view;
    quib::MarginMemo memo;
    std::unique_ptr<quib::MarginView> margin;
    bool loaded = false;

    explicit LoadedMargin(quib::FeatureTab tab) {
        quib::MainActor::use(clock, scheduler);
        view = std::make_unique<quib::ShellView>();
        const auto path = largeEntry();
        if (!path || !view->loadStructure(*path, std::nullopt, std::nullopt)) return;
        static const char* verbs[] = {"show the ligand as sticks", "colour the protein by rainbow", "hide the water",
                                      "colour the ligand by element", "show the protein as cartoon"};
        for (int k = 0; view->scene.scene().script.size() < 200; ++k) view->submit(verbs[k % 5]);
        margin = std::make_unique<quib::MarginView>(quib::Theme::dark(), quib::MarginCallbacks{},
                                                    std::vector<std::string>{});
        margin->resize(quib::MarginView::columnWidth, 900);
        margin->setTab(tab);
        margin->show(quib::MarginInputs::of(*view, memo), false);
        loaded = true;
    }
};

void BM_MarginRebuildAfterAStatement(benchmark::State& state) {
    marginApplication();
    LoadedMargin window(quib::FeatureTab::plip);
    if (!window.loaded) {
        state.SkipWithError("6zu5.cif not found: gunzip it to /tmp/6zu5.cif or set QUIB_BENCH_CIF");
        return;
    }
    // A statement, then its undo, each moving the scene on; the statements
    // themselves are not timed, only the margin rebuilt after each.
    bool said = false;
    for (auto _ : state) {
        state.PauseTiming();
        if (said)
            window.view->undoLastStatement();
        else
            window.view->submit("colour the ligand in orange");
        said = !said;
        state.ResumeTiming();
        window.margin->show(quib::MarginInputs::of(*window.view, window.memo), false);
        window.margin->layout()->activate();
    }
}
BENCHMARK(BM_MarginRebuildAfterAStatement)->Unit(benchmark::kMillisecond);

void BM_ScrollingTheScriptColumn(benchmark::State& state) {
    marginApplication();
    LoadedMargin window(quib::FeatureTab::chat);
    if (!window.loaded || !window.margin->column()) {
        state.SkipWithError("6zu5.cif not found: gunzip it to /tmp/6zu5.cif or set QUIB_BENCH_CIF");
        return;
    }
    QListView& column = *window.margin->column();
    window.margin->layout()->activate();
    QImage frame(column.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar& bar = *column.verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        bar.setValue((step += 37) % std::max(1, bar.maximum()));
        column.render(&frame);
    }
}
BENCHMARK(BM_ScrollingTheScriptColumn)->Unit(benchmark::kMillisecond);

} // namespace
