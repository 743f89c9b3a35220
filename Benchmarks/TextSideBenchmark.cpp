// The window's text side under load. The sequence ribbon of a synthetic
// 2,000-residue chain at window width, painted frame after frame while its
// window is dragged along the chain (target under 4 ms a frame for the rows
// and the overview), and the "load 1" completions over a cache folder of
// 5,000 structures (target under 10 ms a keystroke; the folder is listed once
// per typing pause, not on every keystroke).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBApp/Widgets/Panels/SequenceRibbonView.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBData/Remote/ContentCache.hpp"

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "TextSideBenchmark";
    static char* argv[] = {name, nullptr};
    static QApplication* made = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *made;
}

quib::AnnotationRibbon longChain() {
    quib::ChainSequence chain{"A", {}};
    for (std::int64_t k = 0; k < 2000; ++k) {
        quib::ChainSequence::Entry e;
        e.residueIndex = k;
        e.oneLetter = "ACDEFGHIKLMNPQRSTVWY"[k % 20];
        e.isObserved = k % 97 != 0;
        e.authorNumber = k + 1;
        e.secondary = "HHHHEEE--C"[k % 10];
        e.confidence = float(k % 100);
        if (k % 150 == 0) e.site = 'S';
        chain.residues.push_back(e);
    }
    return quib::AnnotationRibbon::build(chain, {}, quib::ConfidenceKind::bFactor);
}

void BM_RibbonFrameWhileDragging(benchmark::State& state) {
    application();
    quib::SequenceRibbonView view(quib::Theme::dark());
    view.resize(1400, 112);
    view.setRibbon(longChain());
    view.setMarks({10, 11, 12, 500, 501}, {40, 41, 42, 43});
    const double rows = view.rowRect(0).width();
    quib::SequenceWindow window = quib::SequenceWindow::initial(2000, rows, std::nullopt);
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        window.first = (window.first + 7) % (window.total - window.span);
        view.setWindow(window);
        frame.fill(Qt::transparent);
        view.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["span"] = double(window.span);
}
BENCHMARK(BM_RibbonFrameWhileDragging)->Unit(benchmark::kMillisecond);

void BM_LoadCompletionsOverALargeCache(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quib-bench-completions";
    std::filesystem::remove_all(folder);
    ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    {
        // One entry through the cache, then its index entry copied for the
        // rest: writing 5,000 one by one rewrites the index every time.
        const std::filesystem::path root = folder / "QUIB" / "quib-structures";
        quib::ContentCache(root).write({'x'}, quib::CacheKey{"rcsb", "1AAA", "mmcif", "current"},
                                       "https://files.rcsb.org/download");
        const nlohmann::json one = nlohmann::json::parse(quib::files::readWhole(root / "index.json"));
        const nlohmann::json entry = one.begin().value();
        nlohmann::json index = nlohmann::json::object();
        for (int k = 0; k < 5000; ++k) {
            std::string name = std::to_string(1000 + k);
            name[1] = char('A' + k % 26);
            nlohmann::json copy = entry;
            copy["key"]["accession"] = name;
            index[quib::CacheKey{"rcsb", name, "mmcif", "current"}.digest()] = copy;
        }
        quib::files::writeAtomically(root / "index.json", index.dump());
    }
    auto clock = std::make_shared<quib::ManualClock>();
    quib::MainActor::use(clock, std::make_shared<quib::QueuedScheduler>(clock));
    auto bus = quib::FileRequests::make({}, nullptr);
    bus->airGapped = true;
    quib::FrameCounter counter(clock);
    quib::ShellView view(*bus, counter);
    for (auto _ : state) {
        // A keystroke of a burst: a tenth of a second after the last.
        clock->advance(0.1);
        view.utterance.type("load 1");
        view.updateCompletions();
        benchmark::DoNotOptimize(view.bar.completions().data());
    }
    state.counters["rows"] = double(view.bar.completions().size());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadCompletionsOverALargeCache)->Unit(benchmark::kMillisecond);

} // namespace
