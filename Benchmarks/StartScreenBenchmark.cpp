// The surfaces over an empty canvas. The start screen built over four
// bundled samples and painted at the window's default size, as the first
// appearance with nothing loaded shows it (aim under 150 ms from the event
// loop's start under Xvfb with llvmpipe; here offscreen, so the build, the
// layout and one paint); and the help page built and painted (aim under 50 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>

#include "QUIBApp/Session/FileRequests.hpp"
#include "QUIBApp/Widgets/Panels/HelpPage.hpp"
#include "QUIBApp/Widgets/Start/StartScreen.hpp"

namespace {

QApplication& startApplication() {
    static int argc = 1;
    static char name[] = "StartScreenBenchmark";
    static char* argv[] = {name, nullptr};
    static QApplication* made = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *made;
}

void BM_StartScreenBuiltAndPainted(benchmark::State& state) {
    startApplication();
    auto bus = quib::FileRequests::make({}, nullptr);
    const std::vector<std::string> samples{"1cbs", "1l2y", "1ubq", "4hhb"};
    QImage frame(1440 - 304, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        quib::StartScreen screen(
            quib::Theme::dark(), [](const std::string&) {}, *bus, samples);
        screen.resize(frame.size());
        frame.fill(Qt::transparent);
        screen.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_StartScreenBuiltAndPainted)->Unit(benchmark::kMillisecond);

void BM_HelpPageBuiltAndPainted(benchmark::State& state) {
    startApplication();
    QImage frame(1440 - 304, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        quib::HelpPage page(
            quib::Theme::dark(), [](const std::string&) {}, [] {});
        page.resize(frame.size());
        frame.fill(Qt::transparent);
        page.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_HelpPageBuiltAndPainted)->Unit(benchmark::kMillisecond);

} // namespace
