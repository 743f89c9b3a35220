#pragma once

// The live traced picture put back together from direct and indirect light, with smoothed edges.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "QUIBRender/Traced/HalfFloat.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"

namespace quib {

// Puts the live traced picture back together: direct + indirect light, an
// FXAA-style filter along edges (so a one-sample moving frame has no
// stair-stepped silhouettes), and a mix towards the settled mean while a
// view settles. Where the edge coverage was traced, a listed pixel becomes
// the mean of the surfaces its sub-sample rays met instead.
//
// Each output pixel is read from the inputs alone, so the result does not
// depend on the thread count. Not thread-safe: one frame at a time.
class MovingFrame {
public:
    // The traced edge coverage: one code a pixel, eight 4-bit fields, field
    // k for sub-sample ray k: 1 to 9 the surface of that pixel of the 3 × 3
    // neighbourhood (row by row from the upper left, 5 the pixel itself), 10
    // open background, 0 not traced; and the listed pixels, y × width + x,
    // the top bit marking a colour boundary, each pixel once. Both spans must
    // outlive the call.
    struct EdgeCodes {
        int width = 0;
        int height = 0;
        std::span<const std::uint32_t> codes;
        std::span<const std::uint32_t> listed;
    };

    // The picture: direct + indirect, edges filtered by `edgeWeight` (0…1)
    // when `edges` is on, listed coverage pixels replaced where coverage of
    // this size is given (a field of open background takes `ground`), then
    // mixed towards `settled` by `blend` (0…1; 0 without a settled picture).
    // Alpha is 1. The picture goes into `into` when given (made the inputs'
    // size), for a caller with an image to spare, else into this object's
    // own image, valid until the next call; null when the inputs differ in
    // size or the picture cannot be made. No input may be the image written.
    const TracedImage* compose(const TracedImage& direct, const TracedImage& indirect, const TracedImage* settled,
                               float blend, bool edges, float edgeWeight, const std::optional<EdgeCodes>& coverage,
                               Vec3 ground, TracedImage* into = nullptr);
    // The same with the direct light in halves.
    const TracedImage* compose(const TracedHalfImage& direct, const TracedImage& indirect, const TracedImage* settled,
                               float blend, bool edges, float edgeWeight, const std::optional<EdgeCodes>& coverage,
                               Vec3 ground, TracedImage* into = nullptr);

    // `compose` put together while its light is still being made, for a
    // picture of `width` × `height`: `rowsFinal` composes each strip of
    // rows as soon as every row it reads is final, and `finish` composes the
    // strips left and the coverage and gives what `compose` would. Null when
    // `settled` differs in size or the picture cannot be made.
    class Rows;
    std::unique_ptr<Rows> begin(int width, int height, const TracedImage* settled, float blend, bool edges,
                                float edgeWeight, Vec3 ground, TracedImage* into = nullptr);

    // Bytes of the images the composition keeps between calls.
    std::int64_t imageBytes() const { return std::int64_t(output_.rgba.size() * sizeof(float)); }

private:
    TracedImage output_;
};

class MovingFrame::Rows {
public:
    struct State;
    explicit Rows(std::unique_ptr<State> state);
    ~Rows();
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    // Rows [first, end) of both lights are final and stay so until
    // `finish`: composes the strips that now read only final rows. Each row
    // is said once; calls may come from several threads at once, and the
    // lights are the same images on every call and in `finish`.
    void rowsFinal(const TracedImage& direct, const TracedImage& indirect, int first, int end);
    // The strips not composed yet, then the listed coverage pixels; the
    // picture, or null when the lights are not of its size. Not while
    // `rowsFinal` runs.
    const TracedImage* finish(const TracedImage& direct, const TracedImage& indirect,
                              const std::optional<EdgeCodes>& coverage);
    const TracedImage* finish(const TracedHalfImage& direct, const TracedImage& indirect,
                              const std::optional<EdgeCodes>& coverage);

private:
    const TracedImage* finishWith(const float* direct, const std::uint16_t* directHalf, const TracedImage& indirect,
                                  const std::optional<EdgeCodes>& coverage);

    std::unique_ptr<State> state_;
};

} // namespace quib
