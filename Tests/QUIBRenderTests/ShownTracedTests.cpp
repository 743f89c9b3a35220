/*
 * Exercises ShownTraced as a round trip: a BGRA picture is kept, from bytes or a GL texture, then
 * read back through a saved PNG, a copy into a buffer or texture, or the grain measure. Pictures
 * are built with opaque alpha and compared byte for byte. A keep has to succeed before a save or
 * copy can, and copies must match the kept size. The grain test also reads two static counters on
 * ShownTraced, which outlive each object.
 */
#include "QUIBRender/Figure/ShownTraced.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "GLTestSupport.hpp"

namespace quib {
namespace {

std::vector<std::uint8_t> uniform(int width, int height, std::uint8_t grey) {
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 4, grey);
    for (std::size_t p = 3; p < bytes.size(); p += 4) bytes[p] = 255;
    return bytes;
}

void setGrey(std::vector<std::uint8_t>& bytes, int width, int x, int y, std::uint8_t grey) {
    // Rows are packed without padding: with width 300, pixel (150, 100) starts at byte (100 * 300
    // + 150) * 4 = 120600. Alpha is left as it was.
    std::uint8_t* p = &bytes[(std::size_t(y) * width + x) * 4];
    p[0] = p[1] = p[2] = grey;
}

std::uint32_t bigEndian(const std::string& s, std::size_t at) {
    // Each char goes through uint8_t first, since a signed char of 0x80 or more would otherwise
    // widen with its high bits set. Bytes 0, 0, 11, 19 give 11 * 256 + 19 = 2835.
    return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint32_t(std::uint8_t(s[at + 3]));
}

TEST(ShownTraced, SavedPNGHoldsTheKeptBytesAt72DotsPerInch) {
    const int width = 7, height = 5;
    std::vector<std::uint8_t> bgra(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < bgra.size(); ++i) bgra[i] = std::uint8_t(i * 37 % 256);
    // With opaque alpha, reading back as BGRA gives these bytes whether or not the PNG stores an
    // alpha channel.
    for (std::size_t p = 3; p < bgra.size(); p += 4) bgra[p] = 255;
    ShownTraced shown;
    ASSERT_TRUE(shown.keepShownTraced(width, height, bgra));

    const auto folder = std::filesystem::temp_directory_path() / ("quib-shown-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / "shown.png";
    ASSERT_TRUE(shown.saveShownTraced(path));

    png_image image;
    // libpng needs the struct zeroed and its version set before the read begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    // The format is chosen after the header is read and before the buffer is sized, as
    // PNG_IMAGE_SIZE depends on it: 7 * 5 * 4 = 140 bytes here.
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> read(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr));
    EXPECT_EQ(int(image.width), width);
    EXPECT_EQ(int(image.height), height);
    EXPECT_EQ(read, bgra);

    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool sawResolution = false;
    // The walk starts after the 8-byte PNG signature and needs 8 more bytes for a chunk's length
    // and type.
    for (std::size_t at = 8; at + 8 <= file.size();) {
        const std::uint32_t length = bigEndian(file, at);
        const std::string type = file.substr(at + 4, 4);
        EXPECT_NE(type, "tEXt");
        EXPECT_NE(type, "zTXt");
        EXPECT_NE(type, "iTXt");
        if (type == "pHYs") {
            sawResolution = true;
            // 72 dots per inch is 72 / 0.0254 = 2834.6 per metre, rounded to 2835; the two axes
            // come first in the chunk's data, then the unit byte.
            EXPECT_EQ(bigEndian(file, at + 8), 2835u);
            EXPECT_EQ(bigEndian(file, at + 12), 2835u);
            EXPECT_EQ(file[at + 16], 1); // metres
        }
        // A chunk is 4 bytes of length, 4 of type, its data and a 4-byte checksum; the length
        // counts the data alone.
        at += 12 + length;
    }
    EXPECT_TRUE(sawResolution);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "shown.png"); // no temporary left behind
    std::filesystem::remove_all(folder);
}

TEST(ShownTraced, NothingKeptOrBadBytesSaveAndCopyNothing) {
    ShownTraced shown;
    EXPECT_FALSE(shown.saveShownTraced(std::filesystem::temp_directory_path() / "quib-never.png"));
    // A 4 by 4 picture needs 64 bytes, so 10 are refused.
    EXPECT_FALSE(shown.keepShownTraced(4, 4, std::vector<std::uint8_t>(10)));
    ASSERT_TRUE(shown.keepShownTraced(4, 4, uniform(4, 4, 9)));
    // These 48 bytes are right for 3 by 4, so the refusal comes from the kept size and not from a
    // short buffer.
    std::vector<std::uint8_t> target(3 * 4 * 4);
    EXPECT_FALSE(shown.copyShownTraced(3, 4, target)); // the drawable was resized
    target.resize(4 * 4 * 4);
    EXPECT_TRUE(shown.copyShownTraced(4, 4, target));
    EXPECT_EQ(target, uniform(4, 4, 9));
    EXPECT_FALSE(shown.saveShownTraced("/nonexistent-folder/shown.png"));
}

TEST(ShownTraced, GrainMeasuresTheCentredSquare) {
    // The side is the smallest of width, height and window, and its outermost pixels are not
    // measured: 200 gives 198 * 198, and 10 gives 8 * 8 = 64. The spike sums to 50 + 8 * 50 / 8 =
    // 100 over those pixels.
    struct Case {
        const char* name;
        int width, height, window;
        std::uint8_t grey;
        bool spike;
        std::optional<double> grain;
        std::int64_t pixels, side;
    };
    // A spike of 100 in a field of 50 differs by 50 from its neighbours, and
    // each of its eight neighbours by 50 / 8 from theirs.
    const Case cases[] = {
        {"uniform and bright", 300, 200, 400, 50, false, 0.0, 198 * 198, 200},
        {"one spike", 300, 200, 400, 50, true, 100.0 / (198 * 198), 198 * 198, 200},
        {"small window", 300, 200, 10, 50, true, 100.0 / 64, 64, 10},
        {"dark background", 300, 200, 400, 11, false, std::nullopt, 0, 200},
        {"too small", 2, 2, 400, 50, false, std::nullopt, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counters are static, so they are reset for each case; the 2 by 2 picture expects
        // them still at -1.
        ShownTraced::lastGrainPixels = -1;
        ShownTraced::lastGrainWindow = -1;
        auto bytes = uniform(c.width, c.height, c.grey);
        if (c.spike) setGrey(bytes, c.width, c.width / 2, c.height / 2, 100);
        ShownTraced shown;
        ASSERT_TRUE(shown.keepShownTraced(c.width, c.height, bytes));
        const auto grain = shown.shownGrain(c.window);
        ASSERT_EQ(grain.has_value(), c.grain.has_value());
        if (grain) {
            EXPECT_NEAR(*grain, *c.grain, 1e-12);
        }
        EXPECT_EQ(ShownTraced::lastGrainPixels, c.pixels);
        EXPECT_EQ(ShownTraced::lastGrainWindow, c.side);
    }
}

TEST(ShownTraced, KeepsAndSavesWhatTheDrawableShows) {
    auto device = test::device();
    const int width = 6, height = 4;
    std::vector<std::uint8_t> shown(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = std::uint8_t(i * 11 % 256);
    for (std::size_t p = 3; p < shown.size(); p += 4) shown[p] = 255;
    const GLTexture drawable = device->makeTexture2D(GL_RGBA8, width, height);
    glTextureSubImage2D(drawable.name(), 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, shown.data());

    ShownTraced kept;
    ASSERT_TRUE(kept.keepShownTraced(drawable));
    EXPECT_EQ(kept.bytes(), shown);
    // A refused texture format must leave the earlier picture in place.
    EXPECT_FALSE(kept.keepShownTraced(device->makeTexture2D(GL_R32UI, width, height)));
    EXPECT_EQ(kept.bytes(), shown);

    const GLTexture blank = device->makeTexture2D(GL_RGBA8, width, height);
    ASSERT_TRUE(kept.copyShownTraced(blank));
    // A second object reads the texture back, so the comparison cannot be met by bytes still held
    // in the first.
    ShownTraced back;
    ASSERT_TRUE(back.keepShownTraced(blank));
    EXPECT_EQ(back.bytes(), shown);
    EXPECT_FALSE(kept.copyShownTraced(device->makeTexture2D(GL_RGBA8, width + 1, height))); // resized
    // The refused calls must not leave a GL error behind either.
    EXPECT_EQ(device->takeErrors(), "");
}

} // namespace
} // namespace quib
