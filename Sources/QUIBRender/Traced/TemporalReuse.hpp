#pragma once

// The live traced picture's histories of indirect light, direct light and shadow, carried across frames.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/Traced/HalfFloat.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"
#include "QUIBRender/Traced/TracedPlane.hpp"

namespace quib {

// Carries the live traced picture across frames. Each sample is split into
// the light a bounce brought (indirect: the sample less the first hit's
// direct light), the first hit's unshadowed direct light and the share of it
// the shadow left; each has a history with a per-pixel count. A blend finds
// where each pixel's first hit was in the previous frame, takes the history
// there where the surface is the same (four bilinear taps, each tested on
// its own), and mixes the new sample in as a running mean capped at a
// history length. While the camera is still the history is a per-pixel
// running mean.
//
// The history starts again after a change of picture size, of tier object or
// of its build count, after `discardHistory`, and on the first blend. A
// sample that is not finite (a degenerate hit) never enters a history: the
// pixel keeps what it held, or becomes black with a count of 0, so the next
// finite sample is its first.
//
// The histories are float32 when `precise` (they serve as the settled
// running mean, up to 4096 samples), else half floats: a history of at most
// 16 frames loses nothing to see at half rounding, in half the memory. The
// previous frame's guide, which only decides whether a surface is the same,
// is kept packed (a half-float distance, byte albedo). A pixel's result depends
// only on the inputs and the histories, so blends do not depend on the
// thread count. Not thread-safe: one frame at a time.
class TemporalReuse {
public:
    // History lengths of a blend and whether the view counts as still.
    struct Limits {
        int indirect = 16;
        int direct = 1;
        bool still = false;
        friend bool operator==(const Limits&, const Limits&) = default;
    };

    // What a blend leaves: images of this object, valid until its next
    // blend, `revert`, `discardHistory` or `ensure`. `picture` is direct +
    // indirect light with the direct count in alpha; `indirect` and `direct`
    // hold their light in rgb and their count in alpha. The histories are
    // the float ones when precise, else the half ones (the others null).
    struct Blended {
        const TracedImage* picture;
        const TracedImage* indirect;
        const TracedImage* direct;
        const TracedPlane* shadow;
        const TracedHalfImage* indirectHalf = nullptr;
        const TracedHalfImage* directHalf = nullptr;
        const TracedHalfPlane* shadowHalf = nullptr;
    };

    explicit TemporalReuse(bool precise) : precise_(precise) {}

    bool precise() const noexcept { return precise_; }

    // Keeps the images when they have this size, else makes them anew (and
    // forgets the history). False when they cannot be made.
    bool ensure(int width, int height);

    // One reprojection of the histories to `camera` and the mix of this
    // sample into them. `direct` is the trace's direct image (unshadowed
    // direct light, w = ±(1 + shadow share), negative where the pixel skipped
    // its bounce) and `guide` its albedo guide (albedo, distance from the eye,
    // negative where nothing was hit). With `alongRay` a pixel's point is
    // found along its own ray (as an orthographic camera needs), else along
    // the line from the eye. None when the three images differ in size, the
    // images cannot be made or `cancelled` (asked once a strip of rows, from worker
    // threads) answers true; the histories are then left as they were (or,
    // for a still blend written in place while holding, as they were held).
    // Without `withPicture` the picture is neither made nor written (a null
    // `picture`), for a caller that puts the light together itself.
    std::optional<Blended> blend(const TracedImage& sample, const TracedImage& direct, const TracedImage& guide,
                                 const Camera& camera, const RayTracedTierC& tracer, bool split, bool unified,
                                 bool first, bool alongRay, const std::function<bool()>& cancelled = {},
                                 bool withPicture = true);

    // Undoes the last blend (its histories, camera and tier), for a frame
    // that is cancelled after it blended; a second revert does nothing. A
    // still blend written in place (below) is undone by going back to the
    // held histories.
    void revert();

    // Keeps the histories as they are now, through any number of blends,
    // until `release`: `restoreHeld` goes back to them (a frame of several
    // samples that is cancelled after some of them blended). A moving blend
    // while holding, over histories that are not the held ones, writes a
    // third set of images, made when first needed; a still one writes those
    // histories in place (each pixel reads only its own), and when it is
    // cancelled part-way the held histories are restored. A change of size
    // while holding loses what was held; restoring then forgets the history
    // instead.
    void hold();
    void restoreHeld();
    void release();

    // Bytes of the histories, the guides kept with them and the picture.
    std::int64_t imageBytes() const;

    // Forgets the previous camera, so the next blend starts the history again
    // (a change of lighting, background or bounces).
    void discardHistory();

    // The history lengths of a blend: `valid` when there is a history of this
    // tier and build; `previous` the camera it was drawn with.
    static Limits historyLimits(bool valid, bool split, bool unified, bool first, const Camera& previous,
                                const Camera& current);

    // Frames of direct light kept while the view turns by `turnDegrees` a
    // frame: 6 still, fewer as it turns faster, 1 from 1.5° (and when the
    // turn is not finite).
    static int directHistoryLimit(float turnDegrees);

    // Blends on four lanes even where the processor has eight, for the test
    // that holds the two widths to the same bits. For every object of the
    // process; changed only while no blend runs.
    static void narrowLanes(bool on);

private:
    // One frame's histories of indirect light, direct light and shadow share.
    // Only the float or only the half images are made, by `precise`.
    struct Histories {
        TracedImage indirect, direct;
        TracedPlane shadow;
        TracedHalfImage indirectHalf, directHalf;
        TracedHalfPlane shadowHalf;
    };
    struct Committed {
        std::optional<Camera> camera;
        const RayTracedTierC* source = nullptr;
        std::int64_t build = -1;
        int histories = 0;
        int guide = 0;
    };

    // The previous frame's guide as the surface test reads it: the distance
    // as a half float (a sixteenth of an ångström at a hundred, well inside
    // the test's half-ångström slack) and the albedo in bytes (within 1/510
    // a channel of a test that allows 0.1): 5 bytes a pixel.
    struct PreviousGuide {
        int width = 0, height = 0;
        std::vector<std::uint16_t> distance;
        std::vector<std::uint8_t> albedo; // three a pixel
        PreviousGuide() = default;
        PreviousGuide(int width, int height)
            : width(width), height(height), distance(std::size_t(width) * std::size_t(height), 0),
              albedo(std::size_t(width) * std::size_t(height) * 3, 0) {}
        bool sized(int w, int h) const {
            return width == w && height == h && distance.size() == std::size_t(w) * std::size_t(h) &&
                   albedo.size() == distance.size() * 3;
        }
    };

    Committed committed() const;
    void restore(const Committed& to);
    bool sizedSet(int set, int width, int height) const;
    bool makeSet(int set, int width, int height);
    bool makeGuide(int set, int width, int height);

    bool precise_;
    // The histories and the previous frame's guide ping-pong between the
    // first two sets; the third is only made while holding.
    Histories sets_[3];
    PreviousGuide guides_[3];
    TracedImage output_;
    int current_ = 0, guideCurrent_ = 0;
    std::optional<Camera> previousCamera_;
    const RayTracedTierC* previousSource_ = nullptr;
    std::int64_t previousBuild_ = -1;
    // What the last blend replaced, for `revert`.
    std::optional<Committed> undo_;
    // What `hold` kept, for `restoreHeld`.
    std::optional<Committed> held_;
    bool heldLost_ = false;
};

} // namespace quib
