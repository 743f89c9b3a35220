#include "QUIBRender/Traced/TracedStill.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <new>
#include <span>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/Traced/Denoiser.hpp"

namespace quib {

namespace {

// Pixel `p` of the frame, as blue, green, red and opaque alpha, from its mean.
void putColour(std::vector<std::uint8_t>& colour, std::size_t p, const float* mean) {
    colour[4 * p + 0] = TracedImage::byte(mean[2]);
    colour[4 * p + 1] = TracedImage::byte(mean[1]);
    colour[4 * p + 2] = TracedImage::byte(mean[0]);
    colour[4 * p + 3] = 255;
}

constexpr int stillPasses = 4;
constexpr int stillTile = RayTracedTierC::tileSide;

// How many pixels either way a pixel gathers its bounce light from.
constexpr int gatherReach = 3;
constexpr int gatherSide = 2 * gatherReach + 1;
static_assert(gatherSide * gatherSide <= 64, "a pixel's sharers are bits of a 64-bit word");
// A pixel bounces enough of its samples for those of it and of its
// neighbours on its surface to be about this many, so a pixel on a small
// or curved surface bounces more of its own.
constexpr int gatheredSamples = 96;
// The rows below a band whose guides it reads.
constexpr int belowRows = gatherReach;

// The rows traced and filtered about a band: the filter's reach, and the
// gathering's beyond it, in whole tiles, so every band starts on a tile.
// The band's last `gatherReach` rows, whose neighbours below are not yet
// traced, then lie beyond what the filter reads for the band's own rows.
constexpr int halo = (Denoiser::reach(stillPasses) + gatherReach + stillTile - 1) / stillTile * stillTile;

// The images a denoised still is made in, a band of rows at a time: the
// picture, its two guides and the filter's scratch image, each of `window`
// rows of the picture at most, and the undenoised rows two bands share,
// kept while the filter overwrites them. With edge samples, the edge
// samples' sums and which pixels are edges are kept from the band's first
// row to its last traced one (the rows traced beyond its own are the next
// band's first), with the guides of the row below.
struct BandImages {
    int width = 0, core = 0, window = 0, shared = 0;
    bool edges = false;
    TracedImage picture, scratch, normal, albedo;
    std::vector<float> kept, extra, belowNormal, belowAlbedo, keptBounce;
    std::vector<std::uint8_t> edge, bouncing;
    std::vector<std::uint64_t> sharers;

    BandImages(int width, int height, int bandRows, bool edges) : width(width), edges(edges) {
        const std::int64_t rows = (std::max<std::int64_t>(bandRows, 1) + stillTile - 1) / stillTile * stillTile;
        core = int(std::min<std::int64_t>(rows, (std::int64_t(height) + stillTile - 1) / stillTile * stillTile));
        window = int(std::min<std::int64_t>(std::int64_t(core) + 2 * halo, height));
        shared = core < height ? std::min(2 * halo, height) : 0;
    }
    std::int64_t bytes() const {
        const std::int64_t own =
            edges ? std::int64_t(window) * width * (16 + 2 + 8) + (32 + 32) * gatherReach * std::int64_t(width) : 0;
        return (4 * std::int64_t(window) + shared) * width * 16 + own;
    }

    void allocate() {
        for (TracedImage* image : {&picture, &scratch, &normal, &albedo}) {
            image->width = width;
            image->rgba.reserve(std::size_t(window) * std::size_t(width) * 4);
        }
        kept.resize(std::size_t(shared) * std::size_t(width) * 4);
        if (!edges) return;
        extra.resize(std::size_t(window) * std::size_t(width) * 4);
        edge.resize(std::size_t(window) * std::size_t(width));
        belowNormal.resize(std::size_t(belowRows) * std::size_t(width) * 4);
        belowAlbedo.resize(std::size_t(belowRows) * std::size_t(width) * 4);
        keptBounce.resize(std::size_t(2 * gatherReach) * std::size_t(width) * 4);
        bouncing.resize(std::size_t(window) * std::size_t(width));
        sharers.resize(std::size_t(window) * std::size_t(width));
    }
    // Within the reserved rows, so nothing is reallocated.
    void setRows(int rows) {
        for (TracedImage* image : {&picture, &scratch, &normal, &albedo}) {
            image->height = rows;
            image->rgba.resize(std::size_t(rows) * std::size_t(width) * 4);
        }
    }
    std::size_t row(int y) const { return std::size_t(y) * std::size_t(width) * 4; }
    // Pixel (x, y) of a guide, whose rows from `from` to `to` − 1 the band
    // holds and those below in `under`.
    const float* guide(const TracedImage& image, const std::vector<float>& under, int y, int x, int from,
                       int to) const {
        return y >= to ? &under[row(y - to) + 4 * std::size_t(x)] : &image.rgba[row(y - from) + 4 * std::size_t(x)];
    }
};

// Runs `row(y)` for the rows first … end − 1 over the TBB workers: each row's pixels are its own.
template <class Row>
void forRows(int first, int end, Row&& row) {
    tbb::parallel_for(tbb::blocked_range<int>(first, end, 8), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y < rows.end(); ++y) row(y);
    });
}

// TracedStill::shareBounceLight, inlined where it is asked of every pixel's neighbours.
[[gnu::always_inline]] inline bool sharesBounceLight(const float* normalA, const float* albedoA, const float* normalB,
                                                     const float* albedoB) {
    const float a = albedoA[3], b = albedoB[3];
    if (a < 0 || b < 0 || std::abs(a - b) > TracedStill::bounceDepthStep * std::max(a, b)) return false;
    return normalA[0] * normalB[0] + normalA[1] * normalB[1] + normalA[2] * normalB[2] >=
           TracedStill::bounceNormalCosine;
}

// Each pixel's bounce light, from the samples of it and its neighbours that
// bounced: the light reaching a surface changes slowly along it, where its
// colour need not. `bounced` holds what a pixel's bouncing samples brought
// back over its colour (none where it has none of a channel), their count
// in alpha; rows first … end − 1 of the picture, which hold each pixel's
// eye-hit sum, are given the mean over the pixels within `gatherReach` it
// shares its bounce light with (its `sharers`), under its own colour, as a
// sum of `d` samples.
void gatherBounceLight(BandImages& band, int from, int first, int end, float d) {
    const int width = band.width;
    const std::vector<float>& bounced = band.scratch.rgba;
    forRows(first, end, [&](int y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t pixel = std::size_t(y - from) * std::size_t(width) + std::size_t(x);
            const float* albedo = &band.albedo.rgba[4 * pixel];
            if (albedo[3] < 0) continue;
            float gathered[3] = {0, 0, 0}, counted[3] = {0, 0, 0};
            for (std::uint64_t sharers = band.sharers[pixel]; sharers != 0; sharers &= sharers - 1) {
                const int k = std::countr_zero(sharers);
                const std::ptrdiff_t q = std::ptrdiff_t(pixel) +
                                         (k / gatherSide - gatherReach) * std::ptrdiff_t(width) +
                                         (k % gatherSide - gatherReach);
                const float* light = &bounced[4 * std::size_t(q)];
                for (int c = 0; c < 3; ++c) {
                    const bool has = light[c] >= 0;
                    gathered[c] += has ? light[c] : 0.0f;
                    counted[c] += has ? light[3] : 0.0f;
                }
            }
            float* v = &band.picture.rgba[4 * pixel];
            for (int c = 0; c < 3; ++c)
                if (counted[c] > 0) v[c] += albedo[c] * (gathered[c] / counted[c]) * d;
        }
    });
}

// Which pixels within `gatherReach` each pixel of rows first … end − 1
// shares its bounce light with (itself among them, unless it sees only the
// ground; none off the picture), and how many of its samples bounce, at
// least `least` and at most `samples`: enough for about `gatheredSamples`
// among them. Reads the guides `gatherReach` rows beyond, clipped to the
// picture's `height`.
void chooseBouncing(BandImages& band, int from, int first, int end, int height, std::int64_t least,
                    std::int64_t samples) {
    const int width = band.width;
    const std::int64_t most = std::min<std::int64_t>(samples, 255);
    forRows(first, end, [&](int y) {
        for (int x = 0; x < width; ++x) {
            const float *normal = band.guide(band.normal, band.belowNormal, y, x, from, end),
                        *albedo = band.guide(band.albedo, band.belowAlbedo, y, x, from, end);
            std::uint64_t sharers = 0;
            if (albedo[3] >= 0)
                for (int dy = -gatherReach; dy <= gatherReach; ++dy) {
                    const int ny = y + dy;
                    if (ny < 0 || ny >= height) continue;
                    for (int dx = -gatherReach; dx <= gatherReach; ++dx) {
                        const int nx = x + dx;
                        if (nx < 0 || nx >= width) continue;
                        const bool shares = sharesBounceLight(
                            normal, albedo, band.guide(band.normal, band.belowNormal, ny, nx, from, end),
                            band.guide(band.albedo, band.belowAlbedo, ny, nx, from, end));
                        sharers |= std::uint64_t(shares) << ((dy + gatherReach) * gatherSide + dx + gatherReach);
                    }
                }
            band.sharers[std::size_t(y - from) * std::size_t(width) + std::size_t(x)] = sharers;
            const int sharing = std::max(std::popcount(sharers), 1);
            const std::int64_t wanted = albedo[3] < 0 ? 0 : (gatheredSamples + sharing - 1) / sharing;
            band.bouncing[std::size_t(y - first) * std::size_t(width) + std::size_t(x)] =
                std::uint8_t(std::clamp(wanted, std::min(least, most), most));
        }
    });
}

// Rows first … end − 1 of what `bounced` summed, over each pixel's colour;
// −1 in a channel its colour has (next to) none of, which has no light of
// its own to give.
void overColour(BandImages& band, int from, int first, int end) {
    constexpr float least = 1.0f / 1024.0f;
    forRows(first, end, [&](int y) {
        for (std::size_t k = band.row(y - from); k < band.row(y - from + 1); k += 4) {
            float* light = &band.scratch.rgba[k];
            const float* albedo = &band.albedo.rgba[k];
            for (int c = 0; c < 3; ++c) light[c] = albedo[3] >= 0 && albedo[c] > least ? light[c] / albedo[c] : -1.0f;
        }
    });
}

// The denoised still, a band of `core` rows at a time. Each band's images
// hold its rows and `halo` more on either side (clipped at the picture's
// edges): the filter's reach, so its own rows come out as the whole
// picture's would. The rows are traced once, in order: a band starts with
// the rows the band before traced beyond its own (their guides moved up,
// their picture from the copy kept before it was filtered) and traces only
// those below. Gathering bounce light, the band's last `gatherReach` rows
// are gathered by the next band, from the bounce light kept of the rows
// about them. False when tracing is refused, the frame then partly written.
bool renderBanded(const RayTracedTierC& tier, const RayTracedTierC::TraceRequest& trace, int height,
                  std::int64_t samples, std::int64_t edgeSamples, std::int64_t bouncing, BandImages& band,
                  std::vector<std::uint8_t>& colour, std::int64_t& edgePixels) {
    const int width = band.width;
    const float d = float(samples);
    const bool edges = band.edges;
    std::vector<float>& extra = band.extra;
    std::vector<std::uint8_t>& edge = band.edge;
    const bool gathering = edges && bouncing >= 0 && bouncing < samples;
    int top = 0, bottom = 0;
    for (int first = 0; first < height; first += band.core) {
        const int end = std::min(first + band.core, height);
        const int from = std::max(first - halo, 0), to = std::min(end + halo, height);
        const int held = bottom - from;
        if (held > 0) {
            if (from > top) {
                for (TracedImage* guide : {&band.normal, &band.albedo})
                    std::copy(guide->rgba.begin() + std::ptrdiff_t(band.row(from - top)),
                              guide->rgba.begin() + std::ptrdiff_t(band.row(bottom - top)), guide->rgba.begin());
                if (gathering)
                    std::copy(band.sharers.begin() + std::ptrdiff_t(from - top) * width,
                              band.sharers.begin() + std::ptrdiff_t(bottom - top) * width, band.sharers.begin());
            }
            std::copy_n(band.kept.begin(), band.row(held), band.picture.rgba.begin());
        }
        band.setRows(to - from);
        RayTracedTierC::TraceRequest rows = trace;
        rows.firstRow = bottom;
        rows.pictureHeight = height;
        const std::size_t at = band.row(bottom - from), count = band.row(to - bottom);
        const auto part = [&](TracedImage& image) { return std::span(image.rgba).subspan(at, count); };
        // The rows whose sums are now the picture's, to be made the mean.
        int settledFrom = bottom, settledTo = bottom;
        if (edges) {
            // Every pixel takes the samples that share its eye hit, its
            // centre surface's light, which the filter smooths along it;
            // that hit's guides come with them, and with the guides of the
            // row below the band's they tell which pixels are edges.
            if (to > bottom) {
                settledFrom = bottom, settledTo = to;
                RayTracedTierC::TraceRequest shared = rows;
                shared.sharedEyeHit = true;
                // The guides of the rows below the band's tell its last
                // rows' edges (the first row) and sharers (all of them).
                RayTracedTierC::TraceRequest below = rows;
                below.firstRow = to;
                const int under = std::min(to + (gathering ? belowRows : 1), height) - to;
                if (under > 0 && !tier.traceGuides({band.belowNormal, band.belowAlbedo}, width, under, below))
                    return false;
                // Gathering, the band's own guides come first, to choose how
                // many samples each pixel bounces; the bounce light goes into
                // the filter's scratch image, free until it runs.
                RayTracedTierC::SumGuides guides{part(band.normal), part(band.albedo)};
                if (gathering) {
                    if (!tier.traceGuides(guides, width, to - bottom, rows)) return false;
                    chooseBouncing(band, from, bottom, to, height, bouncing, samples);
                    shared.bouncing = band.bouncing.data();
                    shared.bounceLight = part(band.scratch);
                    guides = {};
                }
                if (!tier.traceSum(part(band.picture), width, to - bottom, shared, samples, guides)) return false;
                if (gathering) {
                    overColour(band, from, bottom, to);
                    // The band before's last rows are gathered now their
                    // neighbours below are traced, from the bounce light
                    // kept of the rows about them; this band's last wait
                    // for the next's, as sums, and are not yet the mean.
                    const int held = bottom > 0 ? 2 * gatherReach : 0;
                    std::copy_n(band.keptBounce.begin(), band.row(held),
                                band.scratch.rgba.begin() + std::ptrdiff_t(band.row(bottom - held - from)));
                    settledFrom = bottom - held / 2;
                    settledTo = to < height ? to - gatherReach : to;
                    gatherBounceLight(band, from, settledFrom, settledTo, d);
                    if (to < height)
                        std::copy_n(band.scratch.rgba.begin() + std::ptrdiff_t(band.row(to - 2 * gatherReach - from)),
                                    band.row(2 * gatherReach), band.keptBounce.begin());
                }
            }
            const auto guide = [&](const TracedImage& image, const std::vector<float>& under, int y, int x) {
                return band.guide(image, under, std::clamp(y, 0, height - 1), x, from, to);
            };
            // A pixel is an edge when any of its four neighbours is across
            // one: both sides of every step are marked, and a neighbour
            // across a corner adds pixels the step barely touches.
            forRows(first, to, [&](int y) {
                for (int x = 0; x < width; ++x) {
                    const float* normal = guide(band.normal, band.belowNormal, y, x);
                    const float* albedo = guide(band.albedo, band.belowAlbedo, y, x);
                    bool across = false;
                    constexpr int steps[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
                    for (int k = 0; k < 4 && !across; ++k) {
                        const int nx = std::clamp(x + steps[k][0], 0, width - 1), ny = y + steps[k][1];
                        across = TracedStill::differ(normal, albedo, guide(band.normal, band.belowNormal, ny, nx),
                                                     guide(band.albedo, band.belowAlbedo, ny, nx));
                    }
                    edge[std::size_t(y - first) * std::size_t(width) + std::size_t(x)] = across;
                }
            });
            if (to > bottom) {
                // An edge's own samples then find what of its square lies on
                // that surface, and trace on only where they meet another.
                RayTracedTierC::TraceRequest more = rows;
                more.only = edge.data() + std::size_t(bottom - first) * std::size_t(width);
                more.centre = {band.normal.rgba.data() + at, band.albedo.rgba.data() + at, &TracedStill::offCentre};
                if (!tier.traceSum(std::span(extra).subspan(band.row(bottom - first), count), width, to - bottom,
                                   more, edgeSamples))
                    return false;
                forRows(settledFrom, settledTo, [&](int y) {
                    const std::size_t row = band.row(y - from);
                    for (std::size_t k = row; k < row + std::size_t(width) * 4; ++k) band.picture.rgba[k] /= d;
                });
            }
        } else if (to > bottom) {
            if (!tier.traceSum(part(band.picture), width, to - bottom, rows, samples,
                               {part(band.normal), part(band.albedo)}))
                return false;
            // The mean, to be filtered along its surfaces with the noise of
            // the samples it holds.
            forRows(bottom, to, [&](int y) {
                const std::size_t row = band.row(y - from);
                for (std::size_t k = row; k < row + std::size_t(width) * 4; ++k) band.picture.rgba[k] /= d;
            });
        }
        top = from, bottom = to;
        if (end < height) {
            const int next = std::max(end - halo, 0);
            std::copy(band.picture.rgba.begin() + std::ptrdiff_t(band.row(next - from)),
                      band.picture.rgba.begin() + std::ptrdiff_t(band.row(to - from)), band.kept.begin());
        }
        const TracedImage& filtered =
            Denoiser().denoise(band.picture, band.scratch, band.normal, band.albedo, stillPasses, samples, false);
        // Back to the sum and over the count again, as an unfiltered still's
        // mean is: v × d ÷ d is not always v.
        if (edges) edgePixels += std::count(edge.begin(), edge.begin() + std::ptrdiff_t(end - first) * width, 1);
        const float all = float(edgeSamples);
        forRows(first, end, [&](int y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t own = std::size_t(y - first) * std::size_t(width) + std::size_t(x);
                const float* v = &filtered.rgba[band.row(y - from) + 4 * std::size_t(x)];
                if (edges && edge[own]) {
                    // The centre surface's filtered light over the share of
                    // the square it covers, and the other surfaces' own.
                    const float* e = &extra[4 * own];
                    const float mean[3] = {(e[3] * v[0] + e[0]) / all, (e[3] * v[1] + e[1]) / all,
                                           (e[3] * v[2] + e[2]) / all};
                    putColour(colour, std::size_t(y) * std::size_t(width) + std::size_t(x), mean);
                    continue;
                }
                const float mean[3] = {v[0] * d / d, v[1] * d / d, v[2] * d / d};
                putColour(colour, std::size_t(y) * std::size_t(width) + std::size_t(x), mean);
            }
        });
        // The edge sums of the rows traced beyond this band's, which the next band starts with.
        if (edges && to > end)
            std::copy(extra.begin() + std::ptrdiff_t(band.row(end - first)),
                      extra.begin() + std::ptrdiff_t(band.row(to - first)), extra.begin());
    }
    return true;
}

} // namespace

bool TracedStill::offCentre(const float* normalA, const float* albedoA, const float* normalB, const float* albedoB) {
    if (differ(normalA, albedoA, normalB, albedoB)) return true;
    if (albedoA[3] < 0) return false;
    return normalA[0] * normalB[0] + normalA[1] * normalB[1] + normalA[2] * normalB[2] < offCentreNormalCosine;
}

bool TracedStill::shareBounceLight(const float* normalA, const float* albedoA, const float* normalB,
                                   const float* albedoB) {
    return sharesBounceLight(normalA, albedoA, normalB, albedoB);
}

bool TracedStill::differ(const float* normalA, const float* albedoA, const float* normalB, const float* albedoB) {
    const bool hitA = albedoA[3] >= 0, hitB = albedoB[3] >= 0;
    if (hitA != hitB) return true;
    if (!hitA) return false;
    // A step in depth well beyond what a surface's slope gives between neighbours.
    const float a = albedoA[3], b = albedoB[3];
    if (std::abs(a - b) > edgeDepthStep * std::max(a, b)) return true;
    const float turn = normalA[0] * normalB[0] + normalA[1] * normalB[1] + normalA[2] * normalB[2];
    if (turn < edgeNormalCosine) return true;
    for (int c = 0; c < 3; ++c)
        if (std::abs(albedoA[c] - albedoB[c]) > edgeColourStep) return true;
    return false;
}

TracedStill::Result TracedStill::render(RayTracedTierC& tier, const Request& request, bool boundaryAA,
                                        const Faults& faults) {
    const std::int64_t width = request.width, height = request.height;
    const std::int64_t n = std::max<std::int64_t>(request.samples, 1);
    const std::int64_t traced = faults.stopBeforeSample ? std::clamp<std::int64_t>(*faults.stopBeforeSample, 0, n) : n;
    // A still with edge samples is filtered whatever its count: its edges
    // keep their anti-aliasing, and the filter smooths the rest.
    const bool edged = request.edgeSamples > request.samples;
    const bool denoising = request.denoise && (request.samples <= maximumDenoisedSamples || edged);
    if (width <= 0 || height <= 0) throw GPUError::allocationFailed(0);
    // Undenoised, the sum at 16 bytes a pixel; denoised, a band's images.
    // A render cut short traces no edge samples beyond what it stopped at.
    const std::int64_t edgeSamples = traced < n ? 0 : request.edgeSamples;
    BandImages band(request.width, request.height, request.bandRows, edgeSamples > traced);
    const std::int64_t bytes = denoising ? band.bytes() : width * height * 16;
    if (faults.refuseImages) throw GPUError::allocationFailed(bytes);

    // Every sample of a pixel is traced and summed in turn within its tile
    // (RayTracedTierC::traceSum): the same sums as whole pictures traced one
    // sample after another, without a picture or guides per sample. A still
    // to be denoised has the guides of its last sample written beside them.
    tier.boundaryAA = boundaryAA;
    // Every band and pass of the picture is traced from this one camera.
    const RayTracedTierC::SameView sameView(tier);
    const RayTracedTierC::TraceRequest trace{.camera = request.camera,
                                             .sampleIndex = 0,
                                             .bounces = request.bounces,
                                             .seed = std::nullopt,
                                             .sampler = request.sampler,
                                             .centred = false,
                                             .softLamp = false,
                                             .indirectPhase = -1,
                                             .lighting = request.lighting,
                                             .background = request.background};
    Result result;
    Frame& frame = result.frame;
    frame.width = request.width;
    frame.height = request.height;
    frame.colour.resize(std::size_t(width * height * 4));
    const auto black = [&] {
        constexpr float none[3] = {0, 0, 0};
        for (std::size_t p = 0; p < std::size_t(width * height); ++p) putColour(frame.colour, p, none);
    };
    if (denoising) {
        if (traced > 0) {
            try {
                band.allocate();
            } catch (const std::bad_alloc&) {
                throw GPUError::allocationFailed(bytes);
            }
            if (renderBanded(tier, trace, request.height, traced, edgeSamples, request.bouncingSamples, band,
                             frame.colour, result.edgePixels)) {
                result.samplesSummed = traced;
                result.denoised = true;
                return result;
            }
        }
        black();
        return result;
    }

    std::vector<float> sum;
    try {
        sum.assign(std::size_t(width * height * 4), 0.0f);
    } catch (const std::bad_alloc&) {
        throw GPUError::allocationFailed(bytes);
    }
    if (traced > 0 && tier.traceSum(sum, request.width, request.height, trace, traced)) result.samplesSummed = traced;
    // The mean is over what was summed, so a render cut short is not darkened.
    const float d = float(std::max<std::int64_t>(result.samplesSummed, 1));
    for (std::size_t p = 0; p < std::size_t(width * height); ++p) {
        const float mean[3] = {sum[4 * p] / d, sum[4 * p + 1] / d, sum[4 * p + 2] / d};
        putColour(frame.colour, p, mean);
    }
    return result;
}

struct TracedStill::Pending::Work {
    tbb::task_group group;
    Result result;
    std::exception_ptr error;
    bool waited = false;
};

TracedStill::Pending::Pending(std::unique_ptr<Work> work) : work_(std::move(work)) {}
TracedStill::Pending::Pending(Pending&&) noexcept = default;

TracedStill::Pending::~Pending() {
    if (work_ && !work_->waited) work_->group.wait();
}

TracedStill::Result TracedStill::Pending::wait() {
    work_->group.wait();
    work_->waited = true;
    if (work_->error) std::rethrow_exception(work_->error);
    return std::move(work_->result);
}

TracedStill::Pending TracedStill::start(RayTracedTierC& tier, const Request& request) {
    auto work = std::make_unique<Pending::Work>();
    Pending::Work* w = work.get();
    w->group.run([w, &tier, &request] {
        try {
            w->result = render(tier, request);
        } catch (...) {
            w->error = std::current_exception();
        }
    });
    return Pending(std::move(work));
}

} // namespace quib
