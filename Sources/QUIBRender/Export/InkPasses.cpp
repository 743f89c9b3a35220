/*
 * Restyles rendered figures by looping over their pixels, with the depth list deciding which ones
 * belong to the subject. Each pass first checks sizes through sizesHold, then turns a pixel's
 * bytes into a lightness with luma, and rewrites it through relight (flat colour, wash) or darken
 * (halftone, hatch). The outline pass differs: it reads depth alone and writes a fixed ink. Passes
 * share just the constant tables, so their order matters only through the pixels they leave
 * behind, and a caller can cancel that for lightness by passing an untouched source.
 */
#include "QUIBRender/Export/InkPasses.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quib {

namespace {

constexpr double fromByte = 1.0 / 255.0;

// Guards the unchecked indexing in the passes. Byte counts are divided by 4 rather than the pixel
// count multiplied, and the size is widened before multiplying so that it is not computed in int.
// Longer lists are accepted; the excess is ignored.
bool sizesHold(std::span<std::uint8_t> pixels, std::span<const float> depth, int width, int height,
               const InkSource& source) {
    if (width < 1 || height < 1) return false;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    return pixels.size() / 4 >= count && depth.size() >= count && (!source || source->size() / 4 >= count);
}

// Each channel's weighted share, tabled once: the same products the formula
// gives, without three multiplications a pixel.
struct LumaTable {
    double red[256], green[256], blue[256];
    LumaTable() {
        for (int v = 0; v < 256; ++v) {
            red[v] = 0.2126 * v * fromByte;
            green[v] = 0.7152 * v * fromByte;
            blue[v] = 0.0722 * v * fromByte;
        }
    }
};
// Filled once during static initialisation and only read afterwards.
const LumaTable lumaTable;

// 255 / M for every largest channel M, so a relit pixel pays one division.
const auto headroom = [] {
    // Entry 0 stays 0 and must not be used as a factor; relight tests for a black pixel before
    // looking here.
    std::array<double, 256> t{};
    for (int m = 1; m < 256; ++m) t[std::size_t(m)] = 255.0 / m;
    return t;
}();

// Rec. 709 weights over B,G,R bytes.
double luma(const std::uint8_t* p) { return lumaTable.red[p[2]] + lumaTable.green[p[1]] + lumaTable.blue[p[0]]; }

// Half away from zero; the values rounded here are never negative.
std::uint8_t rounded(double v) { return std::uint8_t(std::min(255.0, std::floor(std::max(v, 0.0) + 0.5))); }
// Dropping the fraction means any factor below 1 lowers every non-zero byte by at least one, so
// inked pixels do get darker.
std::uint8_t truncated(double v) { return std::uint8_t(std::clamp(std::trunc(v), 0.0, 255.0)); }

// Scales the colour channels towards lightness `target` without overflowing
// any of them; whether a byte changed.
bool relight(std::uint8_t* p, double target, double L) {
    // Capping the factor by the largest channel keeps the three channels in proportion, where
    // clamping them one by one would shift the hue. With a largest byte of 200 the cap is 255 /
    // 200 = 1.275, so a wanted factor of 1.5 becomes 1.275. L must be above zero, which callers
    // ensure by skipping pixels at 0.001 or less.
    const int M = std::max(p[0], std::max(p[1], p[2]));
    const double m = std::min(target / L, M == 0 ? 1.0 : headroom[std::size_t(M)]);
    bool changed = false;
    for (int k = 0; k < 3; ++k) {
        const std::uint8_t v = rounded(m * p[k]);
        changed |= v != p[k];
        p[k] = v;
    }
    return changed;
}

// Leaves the fourth byte, alpha, alone.
void darken(std::uint8_t* p, double f) {
    for (int k = 0; k < 3; ++k) p[k] = truncated(p[k] * f);
}

// Without a source the result aliases the pixels being rewritten. That works because a pass reads
// a pixel's lightness before changing that pixel and does not read it from there again; a pass
// that looked at neighbours would need its own copy, as the wash makes.
const std::uint8_t* lightnessFrom(std::span<std::uint8_t> pixels, const InkSource& source) {
    return source ? source->data() : pixels.data();
}

} // namespace

// An exact half rounds away from zero: 9 at 150 dpi is 4.5 and gives 5. The result can be 0 at low
// resolutions, so callers set their own minimum.
int inkLength(int dpi, int lengthAt300dpi) {
    const double d = dpi < 2 ? 1 : dpi;
    return int(std::lround(d * lengthAt300dpi / 300));
}

std::int64_t FlatColourPass::apply(std::span<std::uint8_t> pixels, std::span<const float> depth, int width, int height,
                                   int levels, InkSource source) {
    if (levels < 2 || !sizesHold(pixels, depth, width, height, source)) return 0;
    const std::uint8_t* measured = lightnessFrom(pixels, source);
    const std::size_t count = std::size_t(width) * std::size_t(height);
    std::int64_t changed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Written as a negated comparison so that a NaN depth counts as uncovered too.
        if (!(depth[i] < 1)) continue;
        const double L = luma(measured + 4 * i);
        if (!(L > 0.001)) continue;
        // With 4 levels, lightness 0.6 gives int(2.4) = band 2 and a target of 2.5 / 4 = 0.625.
        // Lightness 1 would give band 4, which the minimum brings back to 3.
        const int band = std::min(levels - 1, int(L * levels));
        changed += relight(&pixels[4 * i], (band + 0.5) / levels, L);
    }
    return changed;
}

std::int64_t HalftonePass::apply(std::span<std::uint8_t> pixels, std::span<const float> depth, int width, int height,
                                 int dpi, InkSource source) {
    if (width < 2 || height < 2 || !sizesHold(pixels, depth, width, height, source)) return 0;
    const std::uint8_t* measured = lightnessFrom(pixels, source);
    // The pitch is at least 3 pixels. At 300 dpi it is 8, so r, half a cell, is 4.
    const double p = std::max(inkLength(dpi, pitchAt300dpi), 3), r = p / 2;
    std::int64_t inked = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            if (!(depth[i] < 1)) continue;
            const double L = luma(measured + 4 * i);
            if (!(L < lightest)) continue;
            // Turns the pixel grid by 45 degrees; 0.7071068 is the sine and cosine of that angle.
            const double u = (x + y) * 0.7071068, v = (x - y) * 0.7071068;
            // Offsets from the centre of the dot's cell, from -r up to r. floor rather than
            // truncation keeps the cells even where v is negative, that is where y exceeds x.
            const double du = u - std::floor(u / p) * p - r, dv = v - std::floor(v / p) * p - r;
            const double t = std::clamp((lightest - L) / lightest, 0.0, 1.0);
            // The square root makes the dot's area, not its radius, grow in step with darkness. At
            // L = 0.45, t is 0.5 and the radius is about 4 x 0.707 x 1.414 = 4 for a cell of 8. At
            // black the radius reaches nearly to the cell's corners.
            if (std::sqrt(du * du + dv * dv) <= r * std::sqrt(t) * 1.414) {
                // The factor runs from 0.65 at the lightest inked tone to 0.20 at black, so dots
                // deepen as well as grow.
                darken(&pixels[4 * i], 1 - (0.45 * t + 0.35));
                ++inked;
            }
        }
    }
    return inked;
}

std::int64_t HatchPass::apply(std::span<std::uint8_t> pixels, std::span<const float> depth, int width, int height,
                              int dpi) {
    if (width < 2 || height < 2 || !sizesHold(pixels, depth, width, height, std::nullopt)) return 0;
    // At least 2, so the modulo below has a usable divisor and a gap can remain between lines.
    const int e = std::max(inkLength(dpi, spacingAt300dpi), 2);
    // inkedAt[n][o]: whether offset o along the diagonal is inked at weight n.
    std::vector<std::vector<bool>> inkedAt(4, std::vector<bool>(std::size_t(e), false));
    // Heavier weights keep the lighter ones' offsets and add one more. With a spacing of 6 the
    // offsets are 0, 1, 3 and 4. At a spacing below 4 some coincide, so neighbouring weights look
    // alike.
    for (int n = 0; n < 4; ++n)
        for (int k = 0; k <= n; ++k) inkedAt[std::size_t(n)][std::size_t(e * k / 4)] = true;
    std::int64_t inked = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            if (!(depth[i] < 1)) continue;
            std::uint8_t* px = &pixels[4 * i];
            const double L = luma(px);
            if (!(L < lightest)) continue;
            const double w = std::clamp((lightest - L) / lightest, 0.0, 1.0);
            // The factor 3.999 keeps full darkness at index 3. At L = 0.41, w is 0.5 and the index
            // is int(1.9995) = 1, so offsets 0 and 1 are inked.
            const auto& set = inkedAt[std::size_t(std::min(3, int(w * 3.999)))];
            const bool first = set[std::size_t((x + y) % e)];
            // x - y can be negative and % keeps the sign, hence the added e before the second
            // modulo. Crossing uses the same weight set as the first direction.
            const bool crossing = L <= crossBelow && set[std::size_t(((x - y) % e + e) % e)];
            if (first || crossing) {
                darken(px, 1 - (0.45 * w + 0.35));
                ++inked;
            }
        }
    }
    return inked;
}

std::int64_t WashPass::apply(std::span<std::uint8_t> pixels, std::span<const float> depth, int width, int height,
                             int dpi, InkSource source) {
    if (width < 2 || height < 2 || !sizesHold(pixels, depth, width, height, source)) return 0;
    const std::uint8_t* measured = lightnessFrom(pixels, source);
    const int R = std::max(inkLength(dpi, radiusAt300dpi), 1);
    const std::size_t W = std::size_t(width), count = W * std::size_t(height);
    std::vector<float> lightness(count, 0), across(count, 0), washed(count, 0);
    std::vector<std::uint8_t> covered(count, 0);
    bool any = false;
    // Lightness is copied out before anything is written, so the smoothing works on unmodified
    // values even when the pixels are their own source.
    for (std::size_t i = 0; i < count; ++i) {
        if (depth[i] < 1) {
            covered[i] = 1;
            lightness[i] = float(luma(measured + 4 * i));
            any = true;
        }
    }
    if (!any) return 0;
    // Sliding box sums over covered pixels only, first along rows, then along
    // columns of the row averages; sums in double so they do not drift.
    for (int y = 0; y < height; ++y) {
        const std::size_t row = std::size_t(y) * W;
        double sum = 0;
        int n = 0;
        // Loads the first R pixels only; the loop below adds pixel x + R before using the sum,
        // which completes the window from x - R to x + R.
        for (int x = 0; x < std::min(R, width); ++x)
            if (covered[row + std::size_t(x)]) sum += lightness[row + std::size_t(x)], ++n;
        for (int x = 0; x < width; ++x) {
            const int enter = x + R, leave = x - R - 1;
            if (enter < width && covered[row + std::size_t(enter)]) sum += lightness[row + std::size_t(enter)], ++n;
            if (leave >= 0 && covered[row + std::size_t(leave)]) sum -= lightness[row + std::size_t(leave)], --n;
            // n is at least 1 here, since a covered pixel lies in its own window.
            if (covered[row + std::size_t(x)]) across[row + std::size_t(x)] = float(sum / n);
        }
    }
    std::vector<double> sums(W, 0);
    std::vector<int> counts(W, 0);
    // Adds or removes a whole row in the running column sums. Each row average counts once per
    // column, however many pixels went into it.
    const auto add = [&](int y, int sign) {
        const std::size_t row = std::size_t(y) * W;
        for (std::size_t x = 0; x < W; ++x)
            if (covered[row + x]) sums[x] += sign * double(across[row + x]), counts[x] += sign;
    };
    for (int y = 0; y < std::min(R, height); ++y) add(y, +1);
    for (int y = 0; y < height; ++y) {
        if (y + R < height) add(y + R, +1);
        if (y - R - 1 >= 0) add(y - R - 1, -1);
        const std::size_t row = std::size_t(y) * W;
        for (std::size_t x = 0; x < W; ++x)
            if (covered[row + x]) washed[row + x] = float(sums[x] / counts[x]);
    }
    std::int64_t changed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!covered[i]) continue;
        const double L = lightness[i];
        if (!(L > 0.001)) continue;
        // The target is the smoothed lightness and L the pixel's own, so their ratio is the scale.
        changed += relight(&pixels[4 * i], washed[i], L);
    }
    return changed;
}

std::int64_t OutlinePass::apply(std::span<std::uint8_t> pixels, std::span<const float> depth, int width, int height,
                                float threshold, std::uint8_t ink) {
    if (width < 3 || height < 3 || !sizesHold(pixels, depth, width, height, std::nullopt)) return 0;
    const std::size_t W = std::size_t(width);
    std::int64_t inked = 0;
    // The outermost pixels are skipped because each test reads all four neighbours.
    for (std::size_t y = 1; y + 1 < std::size_t(height); ++y) {
        for (std::size_t x = 1; x + 1 < W; ++x) {
            const std::size_t i = y * W + x;
            const float d = depth[i];
            if (!(d < 1)) continue;
            // A jump to the right or below that the slope from the other side
            // does not carry on: a surface seen at a grazing angle climbs
            // steeply but evenly, and is no silhouette or crease.
            const auto step = [&](std::size_t ahead, std::size_t behind) {
                const float forward = depth[ahead] - d;
                // An uncovered pixel behind counts as no slope, so the forward jump alone decides.
                // With a threshold of 0.01, an even climb of 0.02 a pixel gives a difference of 0
                // and no ink; a step of 0.05 after a slope of 0.02 differs by 0.03 and is inked.
                const float back = depth[behind] < 1 ? d - depth[behind] : 0.0f;
                return std::fabs(forward) > threshold && std::fabs(forward - back) > threshold;
            };
            if (step(i + 1, i - 1) || step(i + W, i - W)) {
                pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = ink;
                ++inked;
            }
        }
    }
    return inked;
}

} // namespace quib
