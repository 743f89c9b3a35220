#pragma once

// The CPU path tracer behind shadowed figures, with its Embree scene and traced image.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBCore/RawValues.hpp"
#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/Scene/GPUDevice.hpp"
#include "QUIBRender/Geometry/RibbonMesh.hpp"
#include "QUIBRender/Geometry/SIMDMaths.hpp"
#include "QUIBStyle/Look/Lighting.hpp"

namespace quib {

class RayTraceError : public Error {
public:
    enum class Kind : std::uint8_t { unsupported, allocation };

    static RayTraceError unsupported() { return RayTraceError(Kind::unsupported, "the ray tracer cannot be made"); }
    static RayTraceError allocation() {
        return RayTraceError(Kind::allocation, "the ray tracer could not allocate its scene");
    }

    Kind kind() const noexcept { return kind_; }
    friend bool operator==(const RayTraceError& a, const RayTraceError& b) noexcept { return a.kind_ == b.kind_; }

private:
    RayTraceError(Kind kind, std::string text) : Error(std::move(text)), kind_(kind) {}
    Kind kind_;
};

// A float32 RGBA image, rows top first; what `trace` writes.
struct TracedImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;

    TracedImage() = default;
    TracedImage(int width, int height) : width(width), height(height), rgba(std::size_t(width) * height * 4, 0.0f) {}
    Vec4 at(int x, int y) const {
        const float* p = &rgba[(std::size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // A channel in a byte, clamped and rounded as the raster's bytes are, so
    // a white ground is 255 in every path; not a number is black.
    static std::uint8_t byte(float value) {
        const float scaled = value * 255.0f;
        if (!(scaled > 0)) return 0;
        return std::uint8_t(std::min(scaled + 0.5f, 255.0f));
    }
};

// One 32-bit code a pixel, rows top first: the edge coverage `coverage` writes.
struct CoverageCodes {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> codes;

    CoverageCodes() = default;
    CoverageCodes(int width, int height) : width(width), height(height), codes(std::size_t(width) * height, 0) {}
    std::uint32_t at(int x, int y) const { return codes[std::size_t(y) * width + x]; }
};

// The CPU path tracer behind shadowed figures: exact spheres for atoms, exact
// cylinders for bonds (open, or round-capped at a far end that is no atom)
// and the opaque cartoon triangles, in one Embree scene per build. Geometry
// IDs are the instance indices: atoms, then bonds, then cartoon, each present
// only when it has primitives.
//
// A build replaces the scene only when it succeeds: one that throws leaves the
// previous scene whole and traceable. `trace` only reads the scene, so it may
// run on a worker thread while no build runs; a pixel's value depends only on
// its position and the request, so results do not depend on how many threads
// draw them.
class RayTracedTierC {
public:
    struct SamplerCases {
        enum Value : std::uint8_t { white, stratified };
        static constexpr auto rawValues = std::to_array<std::string_view>({"white", "stratified"});
    };
    class Sampler : public RawValueEnum<Sampler, SamplerCases> {
    public:
        using RawValueEnum::RawValueEnum;
    };

    // Refusals injected by tests: the build throws `allocation` when it comes
    // to the geometry of that instance index. With `oneSampleAtATime` the
    // tracer shades, and the edge coverage casts and codes its rays, as
    // where the processor has no AVX2, for tests that their eight at a time
    // give the same values.
    struct Faults {
        std::optional<int> refuseInstance;
        bool oneSampleAtATime = false;
    };

    struct Counts {
        std::int64_t atoms = 0, triangles = 0, bonds = 0;
        friend bool operator==(const Counts&, const Counts&) = default;
    };

    struct TraceRequest {
        Camera camera{Vec3{0, 0, 0}, 50, Quat::identity(), 45, 1, 100, false};
        std::int64_t sampleIndex = 0;
        int bounces = 1;
        std::optional<std::int64_t> seed{};
        Sampler sampler = Sampler::stratified;
        bool centred = false;
        bool softLamp = false;
        std::int32_t indirectPhase = -1;
        Lighting lighting = Lighting::threePoint;
        Vec3 background{0, 0, 0};
        // Set by another thread to stop the work at its next tile.
        const std::atomic<bool>* cancel = nullptr;
        // A band of a taller picture, traced a band at a time: the images
        // given hold its rows from `firstRow` on, of `pictureHeight` (0: the
        // images are the whole picture). Its pixels are the whole picture's,
        // ray for ray, while `firstRow` is a multiple of `tileSide` (so the
        // tiles are the whole picture's too); it must be.
        int firstRow = 0;
        int pictureHeight = 0;
        // For traceSum: one byte a pixel of the rows traced; only the pixels
        // it marks are traced and written, the others left as they are.
        const std::uint8_t* only = nullptr;
        // Every sample of a pixel starts from the one hit of the ray through
        // its centre, everything after it sampled as before: for pixels whose
        // square holds one surface, which jittered eye rays would only move
        // about on. The guides are that hit's.
        bool sharedEyeHit = false;
        // For traceSum with `sharedEyeHit`: one byte a pixel, laid out as
        // `only`, of how many of its first samples go on past its eye hit
        // (all of them without it), and with `bounceLight` given (laid out
        // as the sum) what their bounces bring back is summed there instead,
        // its count those samples', the sum then holding only the eye hits'
        // own light. Light that changes slowly over a surface can then be
        // gathered from a pixel's neighbours rather than traced again at
        // every pixel.
        const std::uint8_t* bouncing = nullptr;
        std::span<float> bounceLight{};
        // For traceSum: the guides of the hits through the pixels' centres
        // (as traceGuides writes them, laid out as the sum) and the test of
        // whether two hits lie on different surfaces. A sample whose eye
        // hit the test puts on its pixel's centre surface goes no further
        // and adds only 1 to the pixel's count (its light is that surface's,
        // found by the samples sharing the centre hit); any other sample
        // adds its light and nothing to the count. Unused unless all three
        // are given, and with `sharedEyeHit`.
        struct CentreSurface {
            const float* normal = nullptr;
            const float* albedo = nullptr;
            bool (*differ)(const float* normalA, const float* albedoA, const float* normalB,
                           const float* albedoB) = nullptr;
        };
        CentreSurface centre{};
    };

    // The guides `trace` can write beside the picture; each of the picture's size.
    struct Outputs {
        TracedImage* normal = nullptr;
        TracedImage* albedo = nullptr;
        TracedImage* direct = nullptr;
    };

    // The guides `traceSum` can write of its last sample, laid out as the sum is.
    struct SumGuides {
        std::span<float> normal;
        std::span<float> albedo;
    };

    // What the lighting preset puts into the trace.
    struct LightShares {
        float key, rim, floor, sky;
    };

    // The edge coverage of one set of guides. `codes` is the image it was
    // written into, which the caller keeps; `list` holds the pixels looked
    // at, y × width + x, with `colourBoundary` set on those listed only for
    // a two-colour cartoon triangle. At most `capacity` are listed: the rest
    // stay uncovered and are shown as they are.
    struct Coverage {
        const CoverageCodes* codes = nullptr;
        std::vector<std::uint32_t> list;
        std::size_t capacity = 0;
        std::int64_t listed() const noexcept { return std::int64_t(list.size()); }
    };
    static constexpr std::uint32_t colourBoundary = 0x80000000u;

    // The side of the square tiles the work is shared out in.
    static constexpr int tileSide = 8;
    static constexpr int coverageSamples = 8;
    static constexpr float minimumDistance = 0.001f;
    static constexpr float maximumDistance = 10000.0f;

    // RayTraceError::unsupported when the device says it cannot ray trace or
    // the process's Embree device cannot be made.
    explicit RayTracedTierC(const DeviceCaps& caps);
    ~RayTracedTierC();
    RayTracedTierC(const RayTracedTierC&) = delete;
    RayTracedTierC& operator=(const RayTracedTierC&) = delete;

    bool boundaryAA = true;

    Faults& faults() noexcept { return faults_; }

    // Builds from explicit arrays: position-radius per atom, a palette slot per
    // atom (padded with 0), palette colours (padded to 256 with grey), the
    // cartoon (co-owned; its arrays are traced in place), two float4s per bond
    // as BondGeometry lays them out (the radius in the first's w, the cap flag
    // in the second's) and two slots per bond. Throws RayTraceError::allocation and then keeps
    // the previous scene.
    Counts build(std::span<const Vec4> positionRadius, std::span<const std::uint8_t> colourIndices,
                 std::span<const Vec4> palette, std::shared_ptr<const RibbonMesh> ribbon, std::span<const Vec4> bonds,
                 std::span<const std::uint8_t> bondColourIndices);

    bool isAvailable() const noexcept;
    std::int64_t atomCount() const noexcept;
    std::int64_t bondCount() const noexcept;
    std::int64_t ribbonTriangles() const noexcept;
    std::int64_t buildCount() const noexcept { return buildCount_; }
    int sphereInstance() const noexcept;
    int bondInstance() const noexcept;
    int ribbonInstance() const noexcept;
    // The 256 colours the scene is shaded with.
    std::span<const Vec4> palette() const noexcept;

    // One sample per pixel of `picture` (sized by the caller). False, writing
    // nothing, when the tier holds no scene. Guides are written when given and
    // `keepGuides` is false; the direct image only with the guides. Work is
    // spread over TBB tiles of the calling arena, 8 × 8 pixels each, whose
    // rays go to Embree in packets of the processor's native width: the eye
    // rays of the tile, then their shadow rays, then the bounces still going.
    // A pixel that no primitive's projection comes within a pixel of is given
    // what a ray that met nothing gives, without a ray; a shadow ray is asked
    // only where the lamp can light the hit (n·l above 0, a key of some
    // strength), since elsewhere its answer changes nothing. A request
    // cancelled while it runs skips the tiles not yet begun and returns false;
    // the picture and guides are then only partly written. False too, writing
    // nothing, when the request's band is not one of the picture's.
    bool trace(TracedImage& picture, const TraceRequest& request, Outputs outputs, bool keepGuides = false) const;
    bool trace(TracedImage& picture, const TraceRequest& request) const { return trace(picture, request, Outputs()); }

    // The sum of `samples` samples of every pixel, as that many calls of
    // `trace` with the sample indices that follow the request's one (or its
    // seed) would give them added up one after another, written into `sum`:
    // four floats a pixel (radiance and the count of samples), rows top
    // first, `width` × `height` pixels. A tile traces all its samples before
    // the next tile starts, so the picture is written once, not once a
    // sample. With `guides` given (both), the last sample's normal and
    // albedo are written too, as `trace` writes them. False, writing
    // nothing, when the tier holds no scene, `sum` or a guide is too small
    // or the band is not one of the picture's; false too when cancelled,
    // the sum then partly written.
    bool traceSum(std::span<float> sum, int width, int height, const TraceRequest& request, std::int64_t samples,
                  SumGuides guides = {}) const;
    // The guides alone of the hits through the pixels' centres, as traceSum
    // writes them with `sharedEyeHit`, for the band and the pixels the
    // request names: only the eye rays are traced. False as for traceSum.
    bool traceGuides(SumGuides guides, int width, int height, const TraceRequest& request) const;

    // Smooth edges for a moving picture without more samples everywhere:
    // from the guides of a centred sample (normal, and albedo with the hit
    // distance, negative where nothing was met) it lists the pixels on a
    // silhouette or depth edge, and, while `boundaryAA` is on, those on a
    // colour boundary of the cartoon; it then traces up to `coverageSamples`
    // short rays through each listed pixel and writes into `into` (made the
    // guides' size) one code a pixel, eight 4-bit fields, one a ray: 1 to 9
    // the surface of that pixel of the 3 × 3 neighbourhood (row by row from
    // the upper left, plus one; 5 is the pixel's own), 10 open background, 0
    // not traced. An unlisted pixel's code is 0. Nothing when the tier holds
    // no scene or the guides differ in size or are empty. Spread over TBB
    // workers of the calling arena; the codes do not depend on their number.
    std::optional<Coverage> coverage(const TracedImage& normal, const TracedImage& albedo, CoverageCodes& into,
                                     const Camera& camera) const;
    static std::size_t coverageCapacity(int width, int height);

    // The sampling functions, exposed for their exact values.
    static std::uint32_t whiteState(int x, int y, int width, std::uint32_t sampleIndex);
    static float whiteDraw(std::uint32_t& state);
    static float sequence(int x, int y, int width, int dimension, std::uint32_t sampleIndex);
    static Vec3 cosineDirection(Vec3 n, float u1, float u2);
    static LightShares shares(Lighting lighting);
    // The key light in view space: right, up and towards the viewer.
    static Vec3 keyDirection();
    static Vec3 worldDirection(Vec3 viewDirection, const Camera& camera);

    struct Scene;

    // Held while one picture is traced in several calls from one camera (its
    // bands and passes): the tier then works out once which pixels the
    // scene's primitives can reach, rather than in every call. Nothing is
    // kept once none is held.
    class SameView {
    public:
        explicit SameView(const RayTracedTierC& tier);
        ~SameView();
        SameView(const SameView&) = delete;
        SameView& operator=(const SameView&) = delete;

    private:
        std::shared_ptr<const Scene> scene_;
    };

private:
    // traceSum, or with `eyeOnly` traceGuides (no sums written).
    bool traceSums(std::span<float> sum, int width, int height, const TraceRequest& request, std::int64_t samples,
                   SumGuides guides, bool eyeOnly) const;
    struct CoverageView;
    std::vector<std::uint32_t> coverageFind(const CoverageView& view, CoverageCodes& codes) const;
    void coverageTrace(const CoverageView& view, std::uint32_t entry, CoverageCodes& codes) const;

    std::shared_ptr<const Scene> scene_;
    std::int64_t buildCount_ = 0;
    Faults faults_;
};

} // namespace quib
