#include "QUIBRender/GL/FrameReadback.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "GLTestSupport.hpp"
#include "QUIBRender/GL/Drawable.hpp"

namespace quib {
namespace {

// Bytes that differ in every texel and from frame to frame.
std::vector<std::uint8_t> pattern(int width, int height, int frame) {
    std::vector<std::uint8_t> bytes(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7 + std::size_t(frame) * 31);
    return bytes;
}

std::optional<FrameReadback::Image> taken(FrameReadback& readback) {
    FrameReadback::Image image;
    if (!readback.take(image)) return std::nullopt;
    return image;
}

// A finished read-back; glFinish stands in for the GPU getting there, so no test waits on time.
std::optional<FrameReadback::Image> finished(FrameReadback& readback) {
    glFinish();
    return taken(readback);
}

TEST(FrameReadback, TheImageOfAFrameArrivesTexelForTexel) {
    const auto device = test::device();
    Drawable drawable(*device, 5, 3);
    const auto bytes = pattern(5, 3, 1);
    ASSERT_TRUE(writeDrawableBGRA(drawable.texture(), 5, 3, bytes));
    FrameReadback readback;
    ASSERT_TRUE(readback.start(drawable.texture(), 41));
    // Taken at once, the read may still be under way and give nothing yet.
    std::optional<FrameReadback::Image> image = taken(readback);
    if (!image) image = finished(readback);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->frame, 41u);
    EXPECT_EQ(image->width, 5);
    EXPECT_EQ(image->height, 3);
    EXPECT_EQ(image->bgra, bytes);
    EXPECT_EQ(readback.pending(), 0);
    EXPECT_FALSE(finished(readback)) << "a frame is handed back once";

    // The same bytes the synchronous read gives, at each frame's own size.
    Drawable wider(*device, 9, 4);
    const auto wide = pattern(9, 4, 2);
    ASSERT_TRUE(writeDrawableBGRA(wider.texture(), 9, 4, wide));
    ASSERT_TRUE(readback.start(wider.texture(), 42));
    image = finished(readback);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 9);
    EXPECT_EQ(image->height, 4);
    EXPECT_EQ(image->bgra, wide);
    EXPECT_EQ(image->bgra, *readDrawableBGRA(wider.texture()));
}

TEST(FrameReadback, AFullRingRefusesTheNextReadAndTheNewestFinishedFrameWins) {
    const auto device = test::device();
    Drawable drawable(*device, 4, 4);
    FrameReadback readback;
    ASSERT_EQ(readback.slots(), FrameReadback::defaultSlots);
    for (int frame = 1; frame <= readback.slots(); ++frame) {
        ASSERT_TRUE(writeDrawableBGRA(drawable.texture(), 4, 4, pattern(4, 4, frame)));
        ASSERT_TRUE(readback.start(drawable.texture(), std::uint64_t(frame)));
    }
    // Slots are freed only by a take: with every one queued the read is
    // refused at once, never waited for.
    EXPECT_EQ(readback.pending(), readback.slots());
    EXPECT_FALSE(readback.start(drawable.texture(), 99));
    const auto image = finished(readback);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->frame, std::uint64_t(readback.slots()));
    EXPECT_EQ(image->bgra, pattern(4, 4, readback.slots()));
    EXPECT_EQ(readback.pending(), 0) << "the older finished frames go with the newest";
    EXPECT_TRUE(readback.start(drawable.texture(), 100));
}

TEST(FrameReadback, OnlyFourBytePixelTexturesAreRead) {
    const auto device = test::device();
    FrameReadback readback;
    const GLTexture wide = device->makeTexture2D(GL_RGBA16F, 4, 4);
    EXPECT_FALSE(readback.start(wide, 1));
    EXPECT_FALSE(readback.start(GLTexture(), 2));
    EXPECT_EQ(readback.pending(), 0);
    EXPECT_FALSE(finished(readback));
}

} // namespace
} // namespace quib
