#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "QUIBApp/Canvas/LayerHost.hpp"
#include "QUIBRender/Scene/GPUError.hpp"

namespace quib {
namespace {

std::shared_ptr<GLDevice> device() {
    try {
        return GLDevice::shared();
    } catch (const GPUError&) {
        return nullptr;
    }
}

TEST(LayerHost, TheDrawableIsTheViewInBackingPixelsTimesTheResolutionScale) {
    const auto gl = device();
    if (!gl) GTEST_SKIP() << "no GL device";
    LayerHost host(gl);
    // Before any size: no drawable, and the slot comes back.
    EXPECT_EQ(host.beginFrame().kind, LayerHost::StartKind::noDrawable);

    struct Case {
        int width, height;
        double scale, resolution;
        LayerHost::Size drawable;
    };
    const std::vector<Case> cases{
        {0, 0, 2, 1, {2, 2}}, {800, 600, 2, 0.5, {800, 600}}, {101, 51, 1, 1, {101, 51}}, {10, 10, 1.5, 1, {15, 15}}};
    for (const Case& c : cases) {
        LayerHost sized(gl);
        sized.setResolutionScale(c.resolution);
        sized.resize(c.width, c.height, c.scale);
        EXPECT_EQ(sized.drawableSize(), c.drawable) << c.width << "x" << c.height << " at " << c.scale;
    }

    EXPECT_FALSE(host.holds(64, 32, 1));
    host.resize(64, 32, 1);
    host.resize(64, 32, 1);
    EXPECT_EQ(host.resizeCalls(), 2);
    EXPECT_EQ(host.resizeNoChange(), 1);
    // What a caller asks before resizing, so a move or a frame's tick adds no call.
    EXPECT_TRUE(host.holds(64, 32, 1));
    EXPECT_FALSE(host.holds(64, 33, 1));
    EXPECT_FALSE(host.holds(64, 32, 2));
    // A new scale resizes at once; the same one does nothing.
    host.setResolutionScale(0.5);
    EXPECT_EQ(host.drawableSize(), (LayerHost::Size{32, 16}));
    EXPECT_EQ(host.resizeCalls(), 3);
    host.setResolutionScale(0.5);
    EXPECT_EQ(host.resizeCalls(), 3);
}

TEST(LayerHost, FramesBeginOnThreeSlotsAndTheDrawableFollowsTheSize) {
    const auto gl = device();
    if (!gl) GTEST_SKIP() << "no GL device";
    int presented = 0;
    LayerHost host(gl, [&](const GLTexture&) { ++presented; });
    host.resize(40, 30, 2);
    std::vector<LayerHost::FrameStart> open;
    for (int k = 0; k < 3; ++k) {
        open.push_back(host.beginFrame());
        ASSERT_EQ(open.back().kind, LayerHost::StartKind::ready);
        EXPECT_EQ(open.back().drawable->width(), 80);
        EXPECT_EQ(open.back().drawable->height(), 60);
    }
    EXPECT_EQ(host.beginFrame().kind, LayerHost::StartKind::noFreeBuffer);
    open.front().drawable->present();
    EXPECT_EQ(presented, 1);
    open.front().token->complete();
    host.resize(20, 10, 1);
    const LayerHost::FrameStart next = host.beginFrame();
    ASSERT_EQ(next.kind, LayerHost::StartKind::ready);
    EXPECT_EQ(next.drawable->width(), 20);
    EXPECT_EQ(next.drawable->height(), 10);
}

// The tick never waits for the GPU: a presented frame comes back on a later
// collect once its fence has signalled (glFinish stands in for the GPU), and
// a frame the renderer did not present is not read at all.
TEST(LayerHost, APresentedFrameIsReadBackWithoutWaitingAndTheNewestFinishedOneIsShown) {
    const auto gl = device();
    if (!gl) GTEST_SKIP() << "no GL device";
    LayerHost host(gl);
    host.resize(6, 4, 1);
    const auto frameOf = [&host](std::uint8_t shade) {
        const LayerHost::FrameStart start = host.beginFrame();
        EXPECT_EQ(start.kind, LayerHost::StartKind::ready);
        const std::vector<std::uint8_t> bytes(6 * 4 * 4, shade);
        EXPECT_TRUE(writeDrawableBGRA(start.drawable->texture(), 6, 4, bytes));
        start.drawable->present();
        const FrameReadback::Image* shown = host.collectFrame();
        start.token->complete();
        return shown;
    };
    for (std::uint8_t shade : {std::uint8_t(10), std::uint8_t(20)}) {
        const FrameReadback::Image* shown = frameOf(shade);
        if (!shown) {
            glFinish();
            shown = host.collectFrame();
        }
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->frame, shade == 10 ? 1u : 2u);
        EXPECT_EQ(shown->width, 6);
        EXPECT_EQ(shown->height, 4);
        EXPECT_EQ(shown->bgra, std::vector<std::uint8_t>(6 * 4 * 4, shade));
    }
    EXPECT_EQ(host.presentedFrames(), 2u);
    EXPECT_EQ(host.readbacksStarted(), 2u);

    // Drawn but never presented: nothing new is read.
    const LayerHost::FrameStart unshown = host.beginFrame();
    ASSERT_EQ(unshown.kind, LayerHost::StartKind::ready);
    glFinish();
    EXPECT_FALSE(host.collectFrame());
    unshown.token->complete();
    EXPECT_EQ(host.readbacksStarted(), 2u);
}

TEST(ClickTracker, AClickIsAShortPressWithAShortPath) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> drags;
        double releaseX;
        bool click;
    };
    const std::vector<Case> cases{
        {"out six points and back", {{106, 40}, {100, 40}}, 100, false},
        {"a straight ten points", {{110, 40}}, 110, true},
        {"ten and a half points", {{110.5, 40}}, 110.5, false},
        {"still", {}, 100, true},
    };
    for (const Case& c : cases) {
        ClickTracker tracker;
        tracker.press(100, 40);
        for (const auto& [x, y] : c.drags) tracker.drag(x, y);
        EXPECT_EQ(tracker.release(c.releaseX, 40, 1).has_value(), c.click) << c.what;
    }
    ClickTracker tracker;
    tracker.press(100.5, 40.25);
    EXPECT_EQ(tracker.release(100.5, 40.25, 2), (ClickTracker::Pixel{201, 81}));
    // A release with no press of its own is no click.
    EXPECT_FALSE(tracker.release(100, 40, 1));
}

} // namespace
} // namespace quib
