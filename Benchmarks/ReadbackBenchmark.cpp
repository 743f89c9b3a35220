// What reading a canvas frame back costs the display tick at the window's
// default canvas size: the synchronous read the checks use, against queueing
// the fenced read of this frame and taking an earlier finished one.
#include <benchmark/benchmark.h>

#include <vector>

#include "QUIBRender/GL/Drawable.hpp"
#include "QUIBRender/GL/FrameReadback.hpp"

namespace {

constexpr int kWidth = 1440, kHeight = 900;

quib::Drawable& canvasDrawable() {
    static quib::Drawable drawable(*quib::GLDevice::shared(), kWidth, kHeight);
    static const bool filled = [] {
        std::vector<std::uint8_t> bytes(std::size_t(kWidth) * kHeight * 4);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7);
        return quib::writeDrawableBGRA(drawable.texture(), kWidth, kHeight, bytes);
    }();
    (void)filled;
    return drawable;
}

void BM_ReadbackSynchronous(benchmark::State& state) {
    quib::Drawable& drawable = canvasDrawable();
    for (auto _ : state) {
        auto bytes = quib::readDrawableBGRA(drawable.texture());
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kWidth) * kHeight * 4);
}
BENCHMARK(BM_ReadbackSynchronous)->Unit(benchmark::kMillisecond);

// One tick's share: the read of frame n queued, the newest finished one taken.
void BM_ReadbackFencedTick(benchmark::State& state) {
    quib::Drawable& drawable = canvasDrawable();
    quib::FrameReadback readback;
    quib::FrameReadback::Image image;
    std::uint64_t frame = 0;
    for (auto _ : state) {
        readback.start(drawable.texture(), ++frame);
        if (readback.take(image)) benchmark::DoNotOptimize(image.bgra.data());
    }
    state.counters["frames behind"] = double(frame - image.frame);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kWidth) * kHeight * 4);
}
BENCHMARK(BM_ReadbackFencedTick)->Unit(benchmark::kMillisecond);

} // namespace
