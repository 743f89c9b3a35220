#pragma once

// The edge-stopping à-trous filter that smooths low-sample traced pictures along their surfaces.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "QUIBRender/Geometry/SIMDMaths.hpp"
#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"
#include "QUIBRender/Traced/TracedPlane.hpp"

namespace quib {

// Smooths low-sample traced pictures with an edge-stopping à-trous wavelet
// filter: 5 × 5 B3-spline passes whose taps spread by a doubling step, each
// tap weighted down when its normal, albedo, depth or colour disagrees with
// the centre's, so noise is averaged along surfaces and never across
// silhouettes. Guides are what `RayTracedTierC::trace` writes: the normal,
// and the albedo with the hit distance (negative where nothing was met).
//
// Every pass reads its 5 × 5 neighbourhood clamped at the picture's edges;
// a picture smaller than 5 × 5 passes through unchanged. A tap whose value
// is not finite has no weight, so a NaN or infinity from a degenerate hit
// never spreads; a centre that is not finite takes its finite neighbours'
// mean, or black. Rows are spread over TBB workers of the calling arena and
// each pixel is worked out alone, so results do not depend on their number.
class Denoiser {
public:
    // What the live filter needs of the camera: its forward direction and
    // the world size of a pixel, (size, 0) for an orthographic camera, or
    // (0, size at unit distance) for a perspective one.
    struct View {
        Vec3 forward;
        Vec2 pixel;
        View(const Camera& camera, int height);
    };

    // The live filter's result: the last indirect destination, and the shown
    // direct light (null when the images did not fit together or no pass ran).
    struct Live {
        const TracedImage* indirect = nullptr;
        const TracedImage* shownDirect = nullptr;
    };

    Denoiser();
    // A copy shares nothing: each keeps its own working planes.
    Denoiser(const Denoiser&);
    Denoiser& operator=(const Denoiser&);
    ~Denoiser();

    // How far one pixel's penumbra filter reaches, in ångström.
    static constexpr float penumbra = 0.5f;
    static constexpr int smallestFiltered = 5;

    // One pass into `destination` (made the source's size): taps `step`
    // pixels apart; the colour stop is `colourStop`, or, when
    // `oneSampleColourStop` is above 0, that ÷ √(the pixel's count in the
    // source's alpha). The alpha is carried unchanged. Guides of another
    // size leave the source as it is.
    void atrous(const TracedImage& source, TracedImage& destination, const TracedImage& normal,
                const TracedImage& albedo, int step, float depthStop, float colourStop,
                float oneSampleColourStop) const;

    // `passes` passes ping-ponging between `image` and `scratch`: pass k has
    // step 2^k, depth stop 0.4, colour stop 1 ÷ (√max(samples, 1) × 2^k) and,
    // with per-pixel samples, a one-sample stop of 2^−k. The last
    // destination (`image` itself when passes < 1).
    TracedImage& denoise(TracedImage& image, TracedImage& scratch, const TracedImage& normal, const TracedImage& albedo,
                         int passes, std::int64_t samples, bool perPixelSamples) const;
    // How many rows (or columns) either side of a pixel `passes` passes read
    // around it: twice each pass's step. A band of a picture denoised with
    // this many more of its rows on either side has the whole picture's
    // values in its own rows.
    static constexpr int reach(int passes) { return 2 * ((1 << passes) - 1); }

    // The viewport's filter over the temporal histories: `passes` passes
    // smoothing the indirect light (alpha: its count; the first pass reads
    // `indirect` into `scratch`, later ones alternate `second` and
    // `scratch`) and the shadow share (`shadow` into `shadowScratch`, then
    // `shadowSecond` and `shadowScratch`), with stops for slanted surfaces,
    // thin surfaces without same-facing neighbours, pixels with no sample
    // yet and a penumbra in ångström. The last pass puts the smoothed share
    // back into the direct light (`direct`: the direct history, alpha its
    // count; `unshadowed`: this sample's unshadowed direct light) and writes
    // it into `shownDirect`. Inputs are never overwritten; destinations are
    // made their size. Only the last destinations are pictures: the earlier
    // ones hold the passes' working planes. The denoiser keeps its other
    // working planes (40 bytes a pixel) for later calls, so a frame of no
    // larger size allocates nothing; a call while another runs makes its own.
    // `rowsFinal`, when given, is called as the last pass finishes each
    // block of rows, on the worker that finished it while others still
    // work: rows [first, end) of the last destinations are then final. It
    // hears of every row once when the passes run, and of none otherwise.
    using RowsFinal = std::function<void(const Live&, int first, int end)>;
    Live live(const TracedImage& indirect, TracedImage& scratch, TracedImage& second, const TracedImage& normal,
              const TracedImage& albedo, const TracedPlane& shadow, TracedPlane& shadowScratch,
              TracedPlane& shadowSecond, const TracedImage& direct, const TracedImage& unshadowed,
              TracedImage& shownDirect, const View& view, int passes, const RowsFinal& rowsFinal = {}) const;

    // Bytes of the working planes the live filter keeps between calls.
    std::int64_t workspaceBytes() const;

private:
    struct LivePass;
    struct LiveWorkspace;
    void atrousLive(const LivePass& pass) const;

    mutable std::unique_ptr<LiveWorkspace> workspace_;
    mutable std::atomic<bool> workspaceBusy_{false};
};

} // namespace quib
