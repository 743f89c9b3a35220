/*
 * Checks how a traced picture gets onto a drawable: shown at once or faded in, kept and put back,
 * run through the colour vision simulation, and timed on the GPU. The pictures are made up pixel
 * by pixel, and the drawable's texture is read back and compared with their bytes, exactly or,
 * during a fade, within one level. The fixture's tests share one renderer, but each has its own
 * presentation with a clock that moves only when the test sets it. The last test works on plain
 * images, finding the covered pixels and the ground colour in them.
 */
#include "QUIBRender/GL/TracedPresentation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GLTestSupport.hpp"
#include "QUIBRender/GL/ColourVisionPass.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"

namespace quib {
namespace {

constexpr int kSide = 16;

// Made on the first call and then shared, along with its queue and pass timer, so whatever a test
// leaves on the renderer is met by the next one.
ImpostorRenderer& presentationRenderer() {
    static ImpostorRenderer made(test::device());
    return made;
}

// A delivered picture whose bytes vary across it, so a blend is checked per pixel.
TracedFrameProducer::Result picture(int seed, std::int64_t sampleIndex, int width = kSide, int height = kSide) {
    TracedFrameProducer::Result r;
    r.sampleIndex = sampleIndex;
    r.samples = 1;
    r.picture = TracedImage(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = &r.picture.rgba[(std::size_t(y) * width + x) * 4];
            // Whole levels out of 255, so turning them into bytes loses nothing. The seed shifts
            // each channel by a different step: at pixel (0, 0) the red is 71 for seed 1 and 142
            // for seed 2, so two pictures cannot be mistaken for each other.
            p[0] = float((x * 13 + seed * 71) % 256) / 255.0f;
            p[1] = float((y * 17 + seed * 29) % 256) / 255.0f;
            p[2] = float((x * y + seed * 101) % 256) / 255.0f;
            p[3] = 1;
        }
    // Converted by the producer's own function, so these bytes are what an unblended picture
    // should leave in the drawable.
    r.bgra = TracedFrameProducer::bytesOf(r.picture);
    return r;
}

// Reads the drawable's own texture, independent of how often it was presented, which
// presentedCount tells separately.
std::vector<std::uint8_t> shown(const Drawable& d) { return *readDrawableBGRA(d.texture()); }

// Every channel within one level of mix(from, to, t).
void expectBlend(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& from,
                 const std::vector<std::uint8_t>& to, double t) {
    // The loop indexes from by the size of got, so a mismatch has to end the helper here.
    ASSERT_EQ(got.size(), from.size());
    // Collects the largest error, so a bad frame gives one failure and not one for each byte.
    int worst = 0;
    for (std::size_t k = 0; k < got.size(); ++k) {
        if (k % 4 == 3) continue;
        const double expected = double(from[k]) + (double(to[k]) - double(from[k])) * t;
        // The error is rounded up to whole levels: from 100 to 200 at t = 0.25 expects 125, so 126
        // passes and 127 fails. Taking off 1e-9 keeps rounding noise from turning an error of
        // exactly 1 into 2.
        worst = std::max(worst, int(std::ceil(std::fabs(double(got[k]) - expected) - 1e-9)));
    }
    EXPECT_LE(worst, 1) << "at t = " << t;
}

struct TracedPresentationTest : ::testing::Test {
    // Declared before the presentation, whose clock reads it through this, so it has its value by
    // the time the presentation is constructed.
    double now = 100;
    TracedPresentation presentation{presentationRenderer(), [this] { return now; }};
    std::shared_ptr<GLDevice> device = test::device();
};

TEST_F(TracedPresentationTest, AZeroSizedDrawableDrawsNothing) {
    Drawable none;
    EXPECT_NO_THROW(presentation.drawTraced(none, picture(1, 0), true, ColourVision::deuteranopia, true, true));
    EXPECT_NO_THROW(EXPECT_FALSE(presentation.presentTraced(none, false, std::nullopt)));
    EXPECT_EQ(none.presentedCount(), 0);
    // -1 is the value before any picture was presented; a draw that shows nothing must not count
    // its samples.
    EXPECT_EQ(presentation.lastPresentedSamples(), -1);
}

// The first picture has nothing to fade from. After it the three legs form a chain: each must end
// with its target fully shown, since that is what the next one starts from, so their order cannot
// be changed.
TEST_F(TracedPresentationTest, TheFirstPictureIsShownAtOnceAndLaterOnesFadeIn) {
    Drawable drawable(*device, kSide, kSide);
    const auto a = picture(1, 0), b = picture(2, 4), c = picture(3, 9);
    presentation.drawTraced(drawable, a, false, std::nullopt, true, true);
    EXPECT_EQ(shown(drawable), a.bgra);
    EXPECT_EQ(presentation.lastPresentedSamples(), 1);
    EXPECT_FALSE(presentation.isFading());

    // Traced to traced, then to a raster frame and back, each over 0.2 s.
    const GLTexture raster = device->makeTexture2D(GL_RGBA8, kSide, kSide);
    const auto r = picture(4, 0).bgra;
    ASSERT_TRUE(writeDrawableBGRA(raster, kSide, kSide, r));
    // Holds pointers to the byte arrays, and the branches below compare these addresses to tell
    // which picture a leg leads to.
    struct Leg {
        const char* name;
        const std::vector<std::uint8_t>* from;
        const std::vector<std::uint8_t>* to;
    };
    for (const Leg& leg : {Leg{"traced to traced", &a.bgra, &b.bgra}, Leg{"traced to raster", &b.bgra, &r},
                           Leg{"raster to traced", &r, &c.bgra}}) {
        SCOPED_TRACE(leg.name);
        // Far beyond the 0.2 s of a fade, so the leg before is over when this one begins.
        now += 10;
        if (leg.to == &b.bgra)
            presentation.drawTraced(drawable, b, false, std::nullopt, true, true);
        else if (leg.to == &r)
            presentation.beginFade(raster);
        else
            presentation.drawTraced(drawable, c, false, std::nullopt, true, true);
        const double start = now;
        // Stops just short of 1, since at the full time the presentation no longer counts as
        // fading.
        for (double t : {0.0, 0.25, 0.5, 0.75, 0.999}) {
            now = start + t * TracedPresentation::fadeSeconds;
            EXPECT_TRUE(presentation.isFading());
            ASSERT_TRUE(presentation.presentTraced(drawable, false, std::nullopt));
            expectBlend(shown(drawable), *leg.from, *leg.to, t);
        }
        // Slightly past the end, because start plus the fade time may round to either side of it.
        // From here on the target is expected byte for byte, with no blend left.
        now = start + TracedPresentation::fadeSeconds + 1e-9;
        EXPECT_FALSE(presentation.isFading());
        ASSERT_TRUE(presentation.presentTraced(drawable, false, std::nullopt));
        EXPECT_EQ(shown(drawable), *leg.to);
    }
    // The sample index counts from 0: the first picture, index 0, was reported as 1 sample, and
    // the last, index 9, is reported as 10.
    EXPECT_EQ(presentation.lastPresentedSamples(), 10);
    EXPECT_EQ(device->takeErrors(), "");
}

// With present off, a picture that was kept earlier goes back into the drawable in place of the
// one handed in; that one is drawn only if nothing has been kept.
TEST_F(TracedPresentationTest, PresentOffPutsBackTheShownPictureOrDrawsItsOwn) {
    Drawable drawable(*device, kSide, kSide);
    const auto a = picture(1, 0), b = picture(2, 3), c = picture(5, 4);
    // Nothing kept yet: the picture itself, and it is kept.
    presentation.drawTraced(drawable, a, false, std::nullopt, false, false);
    EXPECT_EQ(shown(drawable), a.bgra);
    EXPECT_EQ(presentation.shownTraced(), a.bgra);
    EXPECT_EQ(drawable.presentedCount(), 1);
    // A presented picture past the view's first sample is kept and put back.
    presentation.drawTraced(drawable, b, false, std::nullopt, true, true);
    EXPECT_EQ(shown(drawable), b.bgra);
    presentation.drawTraced(drawable, c, false, std::nullopt, false, false);
    EXPECT_EQ(shown(drawable), b.bgra);
    // Putting a picture back counts as a presentation like the other two draws.
    EXPECT_EQ(drawable.presentedCount(), 3);
}

TEST_F(TracedPresentationTest, ColourVisionIsSimulatedOverThePicture) {
    Drawable drawable(*device, kSide, kSide);
    const auto a = picture(1, 0);
    presentation.drawTraced(drawable, a, false, ColourVision::protanopia, true, true);
    const GLTexture expected = device->makeTexture2D(GL_RGBA8, kSide, kSide);
    ASSERT_TRUE(writeDrawableBGRA(expected, kSide, kSide, a.bgra));
    ColourVisionPass(*device).apply(ColourVision::protanopia, expected);
    // Without this check the comparison below would also pass if the simulation left the picture
    // as it was in both places.
    EXPECT_NE(shown(drawable), a.bgra);
    EXPECT_EQ(shown(drawable), *readDrawableBGRA(expected));
}

TEST_F(TracedPresentationTest, PresentTracedNeedsAPictureOfTheDrawablesSize) {
    Drawable drawable(*device, kSide, kSide), wider(*device, kSide + 4, kSide);
    EXPECT_FALSE(presentation.presentTraced(drawable, false, std::nullopt));
    presentation.drawTraced(drawable, picture(1, 0), false, std::nullopt, true, true);
    // Only the width differs, by 4, and the kept picture is neither stretched nor cropped to fit.
    EXPECT_FALSE(presentation.presentTraced(wider, false, std::nullopt));
    EXPECT_EQ(wider.presentedCount(), 0);
    EXPECT_TRUE(presentation.presentTraced(drawable, false, std::nullopt));
    // A picture of another size than the drawable is not drawn.
    presentation.drawTraced(wider, picture(2, 0), false, std::nullopt, true, true);
    EXPECT_EQ(wider.presentedCount(), 0);
}

// The sinks are process-wide: a test that installs them puts back what was there.
struct SinksHeld {
    decltype(ImpostorRenderer::passTimingSink) passes = ImpostorRenderer::passTimingSink;
    decltype(ImpostorRenderer::gpuTimeSink) gpu = ImpostorRenderer::gpuTimeSink;
    // Also runs when a failed ASSERT leaves the test early. The sinks installed there capture
    // local variables by reference, and left in place they would be called after those are gone.
    ~SinksHeld() {
        ImpostorRenderer::passTimingSink = passes;
        ImpostorRenderer::gpuTimeSink = gpu;
    }
};

// With a pass-timing sink a traced frame times its passes on the device's
// timestamp counter, and once the GPU has finished the frame the sink hears
// them, in the order they ran and inside the frame's own GPU time.
TEST_F(TracedPresentationTest, ATimedFrameHandsItsPassesToTheSinkOnceTheGPUHasFinished) {
    ASSERT_TRUE(presentationRenderer().passTimer()) << "llvmpipe has a timestamp counter";
    const SinksHeld held;
    struct Heard {
        std::vector<PassTimer::Span> spans;
        double total;
    };
    std::vector<Heard> heard;
    std::vector<double> gpu;
    ImpostorRenderer::passTimingSink = [&](const std::vector<PassTimer::Span>& spans, double total) {
        heard.push_back({spans, total});
    };
    // The seconds become milliseconds, the unit of the pass sink's total, so the two can be
    // compared.
    ImpostorRenderer::gpuTimeSink = [&](double seconds, int) { gpu.push_back(seconds * 1000); };
    constexpr int side = 128;
    constexpr double slack = 1e-3; // ms: the clocks' rounding
    Drawable drawable(*device, side, side);
    struct Frame {
        const char* name;
        TracedFrameProducer::Result picture;
        std::optional<ColourVision> colourVision;
        bool present;
        std::vector<std::string> labels;
    };
    const std::vector<Frame> frames{
        {"presented", picture(1, 1, side, side), ColourVision::tritanopia, true,
         {"traced upload", "traced fade", "colour vision"}},
        // The picture shown is put back by a plain write, which no pass times.
        {"put back", picture(2, 2, side, side), std::nullopt, false, {"traced upload"}},
    };
    for (const Frame& f : frames) {
        // Both lists collect across frames, and the checks below expect exactly one entry for this
        // frame.
        heard.clear();
        gpu.clear();
        presentation.drawTraced(drawable, f.picture, false, f.colourVision, f.present, f.present);
        EXPECT_EQ(PassTimer::current(), nullptr) << f.name << ": the timer is current only while the frame records";
        EXPECT_TRUE(heard.empty()) << f.name << ": nothing is heard before the GPU has finished";
        // The sinks are called once the GPU is done, so the entries can be counted only after this
        // wait.
        presentationRenderer().queue().waitUntilIdle();
        ASSERT_EQ(heard.size(), 1u) << f.name;
        ASSERT_EQ(gpu.size(), 1u) << f.name;
        const Heard& h = heard[0];
        EXPECT_GT(h.total, 0) << f.name;
        EXPECT_DOUBLE_EQ(h.total, gpu[0]) << f.name << ": the total is the frame's GPU time";
        std::vector<std::string> labels;
        double end = 0;
        for (const PassTimer::Span& span : h.spans) {
            labels.push_back(span.label);
            EXPECT_GE(span.ms, 0) << f.name << " " << span.label;
            // A pass that starts at 0 and takes 2 ms allows the next one to start from 1.999 ms
            // on.
            EXPECT_GE(span.atMs, end - slack) << f.name << " " << span.label << " begins after the pass before";
            end = span.atMs + span.ms;
        }
        EXPECT_EQ(labels, f.labels) << f.name;
        EXPECT_LE(end, h.total + slack) << f.name << ": the passes lie inside the frame";
    }

    // No sink: the frame is not timed and nothing is heard.
    ImpostorRenderer::passTimingSink = nullptr;
    heard.clear();
    presentation.drawTraced(drawable, picture(3, 3, side, side), false, std::nullopt, true, true);
    presentationRenderer().queue().waitUntilIdle();
    EXPECT_TRUE(heard.empty());
}

TEST(TracedPresentationProbes, CoveredPixelsAndTheGround) {
    // A guide of w × h with the ground (0.2, 0.4, 0.6) and a covered block.
    const auto guide = [](int w, int h, int x0, int y0, int x1, int y1) {
        TracedImage g(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float* p = &g.rgba[(std::size_t(y) * w + x) * 4];
                // The far edges are exclusive: the block below covers columns 8 to 23 and rows 16
                // to 47, which makes 16 × 32 = 512 pixels.
                const bool covered = x >= x0 && x < x1 && y >= y0 && y < y1;
                p[0] = covered ? 1 : 0.2f, p[1] = covered ? 1 : 0.4f, p[2] = covered ? 1 : 0.6f;
                // A negative fourth channel marks the ground, a positive one a covered pixel.
                p[3] = covered ? 30.0f : -1.0f;
            }
        return g;
    };
    const TracedImage block = guide(64, 64, 8, 16, 24, 48);
    const auto centroid = TracedPresentation::liveTracedCentroid(block);
    ASSERT_TRUE(centroid);
    // Pixels are taken at their centres: columns 8 to 23 average 15.5, and half a pixel more gives
    // 16, a quarter of the width.
    EXPECT_DOUBLE_EQ(centroid->x, 16.0 / 64);
    EXPECT_DOUBLE_EQ(centroid->y, 32.0 / 64);
    EXPECT_EQ(centroid->count, 16 * 32);
    const auto bounds = TracedPresentation::liveTracedBounds(block);
    ASSERT_TRUE(bounds);
    EXPECT_DOUBLE_EQ(bounds->minX, 8.0 / 64);
    EXPECT_DOUBLE_EQ(bounds->minY, 16.0 / 64);
    // The bounds run to the outer edge of the last covered pixel, so column 23 gives 24 / 64.
    EXPECT_DOUBLE_EQ(bounds->maxX, 24.0 / 64);
    EXPECT_DOUBLE_EQ(bounds->maxY, 48.0 / 64);
    const auto ground = TracedPresentation::liveGroundCorner(block);
    ASSERT_TRUE(ground);
    EXPECT_NEAR(ground->b, 0.6, 1e-6);

    struct Case {
        const char* name;
        TracedImage albedo;
        bool ground;
    };
    // The last row alone is ground; one pixel of it covered leaves 63.
    TracedImage sixtyThree = guide(64, 64, 0, 0, 64, 63);
    // Changes the fourth channel alone, and the pixel keeps its ground colour, so the count must
    // go by that channel.
    sixtyThree.rgba[(std::size_t(63) * 64) * 4 + 3] = 5;
    // The first two guides are ground throughout, with 63 × 64 = 4032 such pixels, and are still
    // turned down: each side must reach 64, apart from the 64 ground pixels needed.
    const Case cases[] = {{"63 wide", guide(63, 64, 0, 0, 0, 0), false},
                          {"63 high", guide(64, 63, 0, 0, 0, 0), false},
                          {"63 ground pixels", sixtyThree, false},
                          {"64 ground pixels", guide(64, 64, 0, 0, 64, 63), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TracedPresentation::liveGroundCorner(c.albedo).has_value(), c.ground);
    }
    const TracedImage empty = guide(64, 64, 0, 0, 0, 0);
    // With no covered pixel there is no mean and no box, so the answer is empty instead of a
    // position at 0. An image without any pixels is answered the same way.
    EXPECT_FALSE(TracedPresentation::liveTracedCentroid(empty));
    EXPECT_FALSE(TracedPresentation::liveTracedBounds(empty));
    EXPECT_FALSE(TracedPresentation::liveTracedCentroid(TracedImage()));
}

} // namespace
} // namespace quib
