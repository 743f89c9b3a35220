/*
 * Sizes the canvas's drawable, starts frames on it and collects their pixels, and decides which
 * presses are clicks. resize() only records the wanted size; beginFrame() builds the drawable when
 * that size differs from the current one. The drawable's present hook marks a frame as unread, and
 * collectFrame(), called after the drawing, queues that frame's read-back and hands out the newest
 * finished one.
 */
#include "QUIBApp/Canvas/LayerHost.hpp"

#include <algorithm>
#include <cmath>

#include "QUIBRender/Scene/GPUError.hpp"

namespace quib {

LayerHost::LayerHost(std::shared_ptr<GLDevice> device, Drawable::Present present)
    : device_(std::move(device)), present_(std::move(present)),
      scheduler_(FrameScheduler::make(FrameScheduler::bufferCount)) {
    if (!device_) throw GPUError::noDevice("no GL device for the canvas");
}

bool LayerHost::holds(int width, int height, double scale) const noexcept {
    // Clamps as resize() does, so a 0 by 0 request matches a stored 1 by 1. Before the first
    // resize the stored size is 0 by 0, which nothing clamped can equal.
    return PointSize{double(std::max(width, 1)), double(std::max(height, 1))} == lastSize_ && scale == lastScale_;
}

void LayerHost::resize(int width, int height, double scale) {
    ++resizeCalls_;
    // Compared before the stored size and scale are overwritten, or every call would count as no
    // change.
    if (holds(width, height, scale)) ++resizeNoChange_;
    const PointSize size{double(std::max(width, 1)), double(std::max(height, 1))};
    lastSize_ = size;
    lastScale_ = scale;
    // A view 800 points wide at scale 2 and resolution scale 0.5 gets 800 pixels.
    const double k = scale * resolutionScale_;
    // A size GL cannot allocate fails at the drawable, which then gives no frame.
    const auto pixels = [](double v) { return std::isfinite(v) && v >= 1 ? int(std::min(v, 1e9)) : 0; };
    drawableSize_ = {pixels(size.width * k), pixels(size.height * k)};
}

void LayerHost::setResolutionScale(double scale) {
    const double old = resolutionScale_;
    resolutionScale_ = scale;
    // Before the first resize there is no size to recompute, so the factor is just kept for later.
    if (scale != old && (lastSize_.width != 0 || lastSize_.height != 0))
        resize(int(lastSize_.width), int(lastSize_.height), lastScale_);
}

LayerHost::FrameStart LayerHost::beginFrame() {
    std::shared_ptr<FrameToken> token = scheduler_->beginFrame();
    if (!token) return {StartKind::noFreeBuffer, nullptr, nullptr};
    if (drawableSize_.width > 0 && drawableSize_.height > 0) {
        if (!drawable_ || drawable_->width() != drawableSize_.width || drawable_->height() != drawableSize_.height) {
            try {
                drawable_ = std::make_unique<Drawable>(*device_, drawableSize_.width, drawableSize_.height,
                                                       [this](const GLTexture& texture) {
                                                           ++presented_;
                                                           unread_ = true;
                                                           if (present_) present_(texture);
                                                       });
            } catch (const Error&) {
                // Leaves no drawable, so the next frame tries to build one again.
                drawable_.reset();
            }
        }
        if (drawable_) return {StartKind::ready, std::move(token), drawable_.get()};
    }
    // The slot was taken before the drawable was known to be missing; completing the token frees
    // it.
    token->complete();
    return {StartKind::noDrawable, nullptr, nullptr};
}

const FrameReadback::Image* LayerHost::collectFrame() {
    // The present hook runs before the renderer has committed the frame, so
    // the read is queued here, after the frame's commands.
    if (unread_ && drawable_) {
        // Cleared before the attempt, so a presented frame is offered for read-back once, even if
        // the read does not start.
        unread_ = false;
        // Errors of the frame were the renderer's to report; they are no refusal of the read.
        (void)device_->takeErrors();
        if (readback_.start(drawable_->texture(), presented_)) ++readbacksStarted_;
    }
    return readback_.take(finished_) ? &finished_ : nullptr;
}

ClickTracker::Pixel ClickTracker::backingPixel(double x, double y, double scale) {
    // At scale 2, 10.25 points become 20.5 and round to 21.
    return {int(std::lround(x * scale)), int(std::lround(y * scale))};
}

void ClickTracker::press(double x, double y) {
    pressedAt_ = {x, y};
    lastDrag_ = {x, y};
    travelled_ = 0;
}

void ClickTracker::drag(double x, double y) {
    // Sums path length, not displacement: 6 points out and 6 back make 12, over the limit although
    // the pointer is back at the press.
    if (lastDrag_) travelled_ += std::hypot(x - lastDrag_->first, y - lastDrag_->second);
    lastDrag_ = {x, y};
}

std::optional<ClickTracker::Pixel> ClickTracker::release(double x, double y, double scale) {
    if (!pressedAt_) return std::nullopt;
    const auto [px, py] = *pressedAt_;
    // Cleared before the distance test, so a second release without a new press gives none.
    pressedAt_.reset();
    if (std::hypot(x - px, y - py) > limit || travelled_ > limit) return std::nullopt;
    return backingPixel(x, y, scale);
}

} // namespace quib
