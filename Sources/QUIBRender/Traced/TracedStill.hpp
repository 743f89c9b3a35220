#pragma once

// A finished shadowed still: traced samples averaged on the CPU and turned into 8-bit colour.

#include <memory>

#include <cstdint>
#include <optional>
#include <vector>

#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"
#include "QUIBStyle/Look/Lighting.hpp"

namespace quib {

// A finished shadowed still: samples traced one after another, averaged on
// the CPU in float32 and turned into 8-bit colour with no tone curve.
struct TracedStill {
    TracedStill() = delete;

    // An offscreen picture read back to memory: colour as blue, green, red,
    // alpha bytes (rows top first), atom IDs with 0 for none, depth.
    struct Frame {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> colour;
        std::vector<std::uint32_t> ids;
        std::vector<float> depth;
        friend bool operator==(const Frame&, const Frame&) = default;
    };

    // A band of 256 rows and its filter's 32 either side: half the rows
    // filtered twice that bands of 128 give, and about half as many parallel
    // steps to wait on, for 16 MB more of band images at 1500 pixels across.
    static constexpr int defaultBandRows = 256;

    struct Request {
        Camera camera;
        int width = 0;
        int height = 0;
        std::int64_t samples = 1;
        int bounces = 3;
        bool denoise = false;
        Lighting lighting = Lighting::threePoint;
        Vec3 background{0, 0, 0};
        RayTracedTierC::Sampler sampler = RayTracedTierC::Sampler::stratified;
        // The rows a denoised still is made in at a time (rounded up to
        // whole tiles), each band filtered with the filter's reach of rows
        // about it. The picture is the same whatever it is: smaller bands
        // need less memory, and filter more rows twice.
        int bandRows = defaultBandRows;
        // A denoised still's edges, where the filter would lose the
        // anti-aliasing its guides cannot steer by (a silhouette, a depth
        // step, a fold, a change of colour), found from the guides of the
        // hits through the pixels' centres. Every pixel's samples start
        // from the hit of the ray through its centre, and are filtered
        // along its surface; an edge pixel then takes this many jittered
        // samples of its own, which say how much of its square that centre
        // surface covers (those on it, off it by no step and by a turn of
        // the normal within `offCentreNormalCosine`, go no further) and
        // carry the light of the rest. Its value is the filtered light
        // over the share its centre surface covers, plus that of the
        // samples off it, over this count. At or below `samples`, none.
        std::int64_t edgeSamples = 0;
        // With edge samples: at least how many of the samples sharing a
        // pixel's eye hit go on past it (all when below 0 or at least
        // `samples`). What their bounces bring back changes slowly along a
        // surface, so each pixel gathers it from the pixels near it that
        // share its surface (`shareBounceLight`), under its own colour, and
        // bounces only as many more of its own as a pixel with fewer such
        // neighbours needs; its direct light and shadow keep all its samples.
        std::int64_t bouncingSamples = -1;
    };

    // Refusals injected by tests: images that cannot be made, and tracing that
    // stops before the sample of that index (as when no more work can be
    // submitted).
    struct Faults {
        bool refuseImages = false;
        std::optional<std::int64_t> stopBeforeSample{};
    };

    static constexpr std::int64_t maximumDenoisedSamples = 7;

    struct Result {
        Frame frame;
        // Samples actually traced and summed; the mean divides by this.
        std::int64_t samplesSummed = 0;
        bool denoised = false;
        // Pixels traced to the edge samples.
        std::int64_t edgePixels = 0;
    };

    // Whether two neighbouring pixels' guides (normal with depth, albedo
    // with the hit distance, negative on the ground) lie on different
    // surfaces or across a fold or a change of colour.
    static bool differ(const float* normalA, const float* albedoA, const float* normalB, const float* albedoB);
    static constexpr float edgeDepthStep = 0.01f;
    static constexpr float edgeNormalCosine = 0.8f;
    static constexpr float edgeColourStep = 0.08f;
    // Whether an edge sample's hit lies off its pixel's centre hit: across
    // an edge, or on a surface turned further from it than this cosine, as
    // the light of a pixel's square may change fast along a fold.
    static bool offCentre(const float* normalA, const float* albedoA, const float* normalB, const float* albedoB);
    static constexpr float offCentreNormalCosine = 0.99f;
    // Whether two pixels' hits lie on one surface for the light their
    // bounces bring back, whatever their colours: depths within this share
    // of the farther, and normals within this cosine, as that light turns
    // with the surface and falls into its folds.
    static bool shareBounceLight(const float* normalA, const float* albedoA, const float* normalB,
                                 const float* albedoB);
    static constexpr float bounceDepthStep = 0.001f;
    static constexpr float bounceNormalCosine = 0.95f;

    // Traces max(samples, 1) samples (index i mod 65536, jittered, hard lamp,
    // every pixel bouncing) and averages them. The samples are summed pixel
    // by pixel in their order, all of a tile's before the next tile
    // (RayTracedTierC::traceSum), which gives the sums whole pictures traced
    // one after another would. With `denoise` asked for and at most
    // `maximumDenoisedSamples` samples, or any count with edge samples, the
    // mean is smoothed by four à-trous passes steered by the last sample's
    // guides, and `denoised` is set; more samples are clean enough as they
    // are. The edges then mix it with their edge samples. A denoised still is made a
    // band of `bandRows` rows at a time, so its working images are a band's
    // and not the picture's; its pixels are those the whole picture filtered
    // at once has. Images that cannot be made: GPUError::allocationFailed.
    static Result render(RayTracedTierC& tier, const Request& request, bool boundaryAA, const Faults& faults);
    static Result render(RayTracedTierC& tier, const Request& request, bool boundaryAA = true) {
        return render(tier, request, boundaryAA, Faults());
    }

    // A still traced on the TBB workers while the caller's thread does other
    // work (the raster's context belongs to it). `wait` gives the result or
    // rethrows the trace's error; destroying an unwaited one waits too.
    class Pending {
    public:
        Pending(Pending&&) noexcept;
        Pending& operator=(Pending&&) = delete;
        ~Pending();
        Result wait();

    private:
        friend struct TracedStill;
        struct Work;
        explicit Pending(std::unique_ptr<Work> work);
        std::unique_ptr<Work> work_;
    };
    // `tier` and `request` must outlive the wait.
    static Pending start(RayTracedTierC& tier, const Request& request);
};

} // namespace quib
