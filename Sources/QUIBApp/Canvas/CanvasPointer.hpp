#pragma once

// The canvas's pointer: the resting pointer and what it points at, the pinch, and the window's title strip.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Canvas/LayerHost.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBStyle/Panels/SequenceRibbon.hpp"

namespace quib {

// Waits for the pointer to rest: 0.15 s after its last move over the canvas
// the pixel under it is reported, once; leaving the canvas reports none at
// once. The wait runs on the main actor's scheduler. Main actor only.
class PointerRest {
public:
    using Pixel = ClickTracker::Pixel;
    static constexpr double restSeconds = 0.15;

    explicit PointerRest(std::function<void(std::optional<Pixel>)> onRest) : onRest_(std::move(onRest)) {}
    // A wait still pending when the canvas goes never reports.
    ~PointerRest() { cancel(); }
    PointerRest(const PointerRest&) = delete;
    PointerRest& operator=(const PointerRest&) = delete;

    // The pointer moved to this pixel: the wait starts again.
    void moved(Pixel pixel);
    void left();
    // Nothing is reported for the moves so far (a press began).
    void cancel();
    bool waiting() const { return pending_ && !pending_->isCancelled(); }

private:
    std::function<void(std::optional<Pixel>)> onRest_;
    std::shared_ptr<ScheduledWork> pending_;
};

// What a resting pointer finds, and what it tells the window and the engine.
struct CanvasHover {
    CanvasHover() = delete;

    // The atom the live id buffer shows within `tolerance` pixels of (x, y), if any.
    using Pick = std::function<std::optional<int>(int x, int y, int tolerance)>;
    // The engine's outline preview: a residue phrase, or none for the scene's selection.
    using Preview = std::function<void(const std::optional<std::string>&)>;
    using Pointed = std::function<void(const std::optional<PointedText>&)>;
    static constexpr int tolerance = 4;

    // Tells the session's watcher of the rest and why nothing was found;
    // with an atom of a residue found, the window hears the residue's hover
    // text and the engine outlines it, otherwise the window hears none and
    // the preview goes.
    static void rested(std::optional<PointerRest::Pixel> pixel, const Structure* structure, const Pick& pick,
                       const Preview& preview, const Pointed& onPointed);
};

// A pinch as the toolkit delivers it, step by step: each step's change of
// scale adds up to the magnification since the pinch began, and the pinch is
// only recognised once that has moved at least 0.01 from 1.
class PinchTracker {
public:
    static constexpr double minimumChange = 0.01;

    void begin();
    // The magnification since the pinch began once recognised, else none.
    std::optional<double> step(double scaleChange);
    // True when the pinch that ends was recognised.
    bool end();
    bool recognised() const noexcept { return recognised_; }

private:
    double magnification_ = 1;
    bool recognised_ = false;
};

// The height in points of a window's title strip: what lies between the
// top of its frame and its content when the content runs under the title
// bar, else 0; never negative.
struct TitleStrip {
    TitleStrip() = delete;

    struct Window {
        double frameHeight = 0;
        double contentHeight = 0;
        bool contentUnderTitleBar = false;
    };
    static double height(const std::optional<Window>& window);

    struct Listed {
        Window window;
        bool visible = false;
    };
    // The key window, visible or not; else the first visible one listed.
    static std::optional<Window> choose(const std::optional<Window>& key, const std::vector<Listed>& windows);
};

} // namespace quib
