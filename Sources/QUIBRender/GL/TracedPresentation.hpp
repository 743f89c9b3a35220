#pragma once

// The live traced picture on the drawable: cross-fades, the outline and colour vision, and probes of the image.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "QUIBRender/GL/Drawable.hpp"
#include "QUIBRender/GL/GLDevice.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"
#include "QUIBRender/Traced/TracedFrameProducer.hpp"
#include "QUIBStyle/Colour/ColourVision.hpp"

namespace quib {

class AccumulationPass;
class CommandBuffer;
class ImpostorRenderer;

// Shows the live traced frames the producer makes: a new picture fades in
// over 0.2 s from the last one on the injected media clock (the first is
// shown at once), then gets the selection outline and the colour-vision
// simulation; between new pictures the picture last shown is put back.
// Only the finished CPU picture is uploaded. On the GL device's thread.
class TracedPresentation {
public:
    // Seconds on the media clock.
    using Clock = std::function<double()>;
    static constexpr double fadeSeconds = 0.2;

    // The renderer lends its queue, its live ID image and its selection.
    TracedPresentation(ImpostorRenderer& renderer, Clock clock);
    ~TracedPresentation();
    TracedPresentation(const TracedPresentation&) = delete;
    TracedPresentation& operator=(const TracedPresentation&) = delete;

    // One traced display frame for a delivered picture: presenting, a new
    // picture starts a fade to it, the fade is drawn and finished, and from
    // the view's second sample on the result is kept as the shown picture;
    // not presenting, the shown picture is put back (or, with none of the
    // drawable's size, the picture itself is drawn, finished and kept). The
    // drawable is presented either way. A zero-sized drawable draws
    // nothing; a picture of another size than the drawable is not drawn.
    // While ImpostorRenderer::passTimingSink is set the frame's passes are
    // timed, and the sink hears them from the frame's completed handler.
    // RenderError::noCommandQueue off the device's thread.
    void drawTraced(Drawable& into, const TracedFrameProducer::Result& frame, bool outline,
                    std::optional<ColourVision> colourVision, bool present, bool newPicture);
    // Re-presents the last picture (mid-fade, the blend) without tracing;
    // false, doing nothing, without a picture of the drawable's size.
    bool presentTraced(Drawable& into, bool outline, std::optional<ColourVision> colourVision);
    // The selection outline and the colour-vision pass over the drawable.
    void finishTraced(Drawable& into, bool outline, std::optional<ColourVision> colourVision);

    bool isFading() const;
    // Starts a fade from what was last faded to towards `to` (an RGBA8
    // picture: the traced one, or a raster frame the canvas hands over).
    void beginFade(const GLTexture& to);
    // The fade at this moment onto the drawable; the fallback when no fade
    // picture is held.
    void presentFade(Drawable& onto, const GLTexture& fallback);
    // `current` when it has the picture's size and format, else a new texture like it.
    GLTexture fadeTexture(GLTexture current, const GLTexture& like);

    std::int64_t lastPresentedSamples() const noexcept { return lastPresentedSamples_; }
    double fadeStartedAt() const noexcept { return fadeStartedAt_; }
    // The last picture uploaded, RGBA8; none before the first.
    const GLTexture* picture() const noexcept { return picture_ ? &picture_ : nullptr; }
    // The copy of what was last shown, blue, green, red, alpha bytes; empty before.
    const std::vector<std::uint8_t>& shownTraced() const noexcept { return shown_; }
    int shownWidth() const noexcept { return shownWidth_; }
    int shownHeight() const noexcept { return shownHeight_; }

    // ---- Probes of the albedo guide of the last picture drawn ----
    struct Centroid {
        double x, y;
        std::int64_t count;
    };
    struct Bounds {
        double minX, minY, maxX, maxY;
    };
    struct Colour {
        double r, g, b;
    };
    // The mean of the covered pixels' centres as fractions of the size.
    std::optional<Centroid> liveTracedCentroid() const;
    // Leftmost column, top row, one past the rightmost and the bottom, as fractions.
    std::optional<Bounds> liveTracedBounds() const;
    // The mean albedo of the uncovered pixels (the ground as traced); none
    // below 64 × 64 or with fewer than 64 such pixels.
    std::optional<Colour> liveGroundCorner() const;
    static std::optional<Centroid> liveTracedCentroid(const TracedImage& albedo);
    static std::optional<Bounds> liveTracedBounds(const TracedImage& albedo);
    static std::optional<Colour> liveGroundCorner(const TracedImage& albedo);

private:
    AccumulationPass& resolver();
    bool upload(const TracedFrameProducer::Result& frame);
    void keepShown(const Drawable& from);
    void reportGPUTime(CommandBuffer& buffer, int samples);

    ImpostorRenderer& renderer_;
    Clock clock_;
    std::unique_ptr<AccumulationPass> resolver_;
    GLTexture picture_;
    GLTexture fadeFrom_, fadeTo_;
    bool fadeFromHoldsPicture_ = false, fadeToHoldsPicture_ = false;
    double fadeStartedAt_ = 0;
    std::int64_t lastPresentedSamples_ = -1;
    std::vector<std::uint8_t> shown_;
    int shownWidth_ = 0, shownHeight_ = 0;
    std::shared_ptr<const TracedImage> albedo_;
};

} // namespace quib
