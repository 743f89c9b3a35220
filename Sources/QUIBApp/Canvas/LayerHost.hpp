#pragma once

// The canvas's drawing surface: the drawable sized for the view, the frames begun on it, and its click rule.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "QUIBRender/Figure/FrameScheduler.hpp"
#include "QUIBRender/GL/Drawable.hpp"
#include "QUIBRender/GL/FrameReadback.hpp"
#include "QUIBRender/GL/GLDevice.hpp"

namespace quib {

// Owns the process's GL device for the canvas, the drawable frames are drawn
// into (sized like the view in device pixels, times the resolution scale)
// and a frame scheduler of three slots. No toolkit: the canvas widget hands
// it sizes and ticks, and shows the frames it reads back. A presented frame
// is read back through pixel-buffer objects behind fences, so the tick
// never waits for the GPU. Main actor only.
class LayerHost {
public:
    enum class StartKind { ready, noFreeBuffer, noDrawable };
    struct FrameStart {
        StartKind kind;
        std::shared_ptr<FrameToken> token;
        Drawable* drawable = nullptr;
    };
    struct Size {
        int width = 0, height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };
    struct PointSize {
        double width = 0, height = 0;
        friend bool operator==(const PointSize&, const PointSize&) = default;
    };

    // GPUError::noDevice without a device.
    explicit LayerHost(std::shared_ptr<GLDevice> device, Drawable::Present present = {});
    // The drawable's present hook holds the host.
    LayerHost(const LayerHost&) = delete;
    LayerHost& operator=(const LayerHost&) = delete;

    // Width and height in points, scale the backing pixels per point.
    void resize(int width, int height, double scale);
    // Whether the host already has that size and scale, so resizing to them would change nothing.
    bool holds(int width, int height, double scale) const noexcept;
    double resolutionScale() const noexcept { return resolutionScale_; }
    void setResolutionScale(double scale);
    Size drawableSize() const noexcept { return drawableSize_; }
    PointSize pointSize() const noexcept { return lastSize_; }

    // A free slot and a drawable of the current size, or why not: every slot
    // taken (the scheduler counts the skip), or no drawable at this size
    // (the slot is given back at once).
    FrameStart beginFrame();

    // Once the frame's drawing is done: queues the read-back of the frame
    // when the renderer presented it, and gives the newest read-back that
    // has finished, which may be an earlier frame's; it lasts until the next
    // call. None while the GPU is still at work; never waits. A check that
    // needs this very frame's pixels reads the drawable itself (`readDrawableBGRA`).
    const FrameReadback::Image* collectFrame();
    // Frames the renderer presented on the drawable, and those queued for read-back.
    std::uint64_t presentedFrames() const noexcept { return presented_; }
    std::uint64_t readbacksStarted() const noexcept { return readbacksStarted_; }

    std::int64_t resizeCalls() const noexcept { return resizeCalls_; }
    std::int64_t resizeNoChange() const noexcept { return resizeNoChange_; }
    bool neverBlocked() const { return scheduler_->neverBlocked(); }
    std::string report() const { return scheduler_->report(); }
    GLDevice& device() const noexcept { return *device_; }

private:
    std::shared_ptr<GLDevice> device_;
    Drawable::Present present_;
    std::shared_ptr<FrameScheduler> scheduler_;
    std::unique_ptr<Drawable> drawable_;
    FrameReadback readback_;
    FrameReadback::Image finished_;
    std::uint64_t presented_ = 0;
    std::uint64_t readbacksStarted_ = 0;
    bool unread_ = false;
    double resolutionScale_ = 1.0;
    PointSize lastSize_;
    double lastScale_ = 1.0;
    Size drawableSize_;
    std::int64_t resizeCalls_ = 0;
    std::int64_t resizeNoChange_ = 0;
};

// The canvas view's press-to-click rule, in view points: a release is a
// click when it lies at most 10 points from the press and the pointer's path
// on the way was at most 10 points long, so a press that wanders out and
// back is no click. Clicks are reported in backing pixels.
class ClickTracker {
public:
    static constexpr double limit = 10;
    struct Pixel {
        int x = 0, y = 0;
        friend bool operator==(const Pixel&, const Pixel&) = default;
    };

    // The pixel nearest a view point at the backing scale, halves away from zero.
    static Pixel backingPixel(double x, double y, double scale);

    void press(double x, double y);
    void drag(double x, double y);
    // The click, or none; the press is over either way.
    std::optional<Pixel> release(double x, double y, double scale);
    double travelled() const noexcept { return travelled_; }

private:
    std::optional<std::pair<double, double>> pressedAt_;
    std::optional<std::pair<double, double>> lastDrag_;
    double travelled_ = 0;
};

} // namespace quib
