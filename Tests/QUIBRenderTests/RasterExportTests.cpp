/*
 * Writes small images as PNG and TIFF into a scratch folder and reads them back with libpng,
 * libtiff and a chunk reader, so pixels, resolution and provenance are judged from the bytes on
 * disk. Most tests share one premultiplied image and one provenance record. The failure tests also
 * look at what is left in the folder, because some refusals come before the file is written and
 * one comes after. The last test covers the in-memory image, which uses the same byte orders.
 */
#include "QUIBRender/Export/RasterExport.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include "FigureFiles.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBRender/Export/PNGTextChunks.hpp"

namespace quib {
namespace {

using testing::ScratchFolder;
using Order = RasterExport::ByteOrder;
using Container = RasterExport::Container;

// 2 x 2 premultiplied B,G,R,A: opaque blue, green, red, and a half-covered grey.
const std::vector<std::uint8_t> twoByTwo = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 32, 64, 64, 128};

// The fixed time lets a test write one record and compare the file with the entries of a second
// call. The curly quotes, the dash and the Å take the script beyond ASCII.
FigureProvenance provenance() {
    return FigureProvenance("# Kinase, chain A\nshow chain A as cartoon\ncolour it “teal” — 3.4 Å\n",
                            ScriptStamp("0.1", ScriptLocale::enGB), "QUIB 0.1",
                            dates::Clock::time_point(std::chrono::seconds(1797000000)));
}

// Straight R,G,B,A pixels of a PNG, read by libpng.
std::vector<std::uint8_t> decoded(const std::string& bytes) {
    // libpng's simplified reader wants a zeroed struct with its version set before the header is
    // read.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    // Set after the header is read and before the buffer is sized: PNG_IMAGE_SIZE depends on the
    // format, and libpng converts whatever the file stores to four channels.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    return pixels;
}

// The pHYs body: x and y per unit, then the unit byte.
std::string physBody(const std::string& bytes) {
    // The body follows the four-letter type directly: two four-byte numbers and one unit byte make
    // nine. A file without the chunk gives an empty string, which equals no expected body.
    const auto at = bytes.find("pHYs");
    return at == std::string::npos ? "" : bytes.substr(at + 4, 9);
}

std::string perMetre(std::uint32_t v) {
    // PNG stores integers with the high byte first, so 11811 (0x2E23) becomes 00 00 2E 23. The
    // same number serves for x and y, and unit byte 1 means the metre.
    const std::string four{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return four + four + "\x01";
}

TEST(RasterExport, APNGCarriesTheFiveEntriesAfterTheEncoderChunksAndBeforeIEND) {
    ScratchFolder folder;
    const std::string path = folder.file("figure.png");
    RasterExport::writePNG(twoByTwo, 2, 2, 300, Order::bgra, provenance(), Container::png, path);
    const std::string bytes = files::readWhole(path);
    const auto types = testing::chunkTypes(bytes);
    // Fatal on failure, because the iterator end() - 6 below needs at least six chunks.
    ASSERT_GE(types.size(), 8u);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    // The range stops one short of the end, which leaves out IEND: the five text chunks must form
    // one run directly before it. The count that follows rules out further ones elsewhere.
    EXPECT_EQ(std::vector<std::string>(types.end() - 6, types.end() - 1), std::vector<std::string>(5, "iTXt"));
    EXPECT_EQ(std::count(types.begin(), types.end(), "iTXt"), 5);

    const auto stored = PNGTextChunks::read(path);
    const auto entries = provenance().entries();
    EXPECT_EQ(stored.size(), 5u);
    std::size_t last = 0;
    for (const auto& entry : entries) {
        EXPECT_EQ(stored.at(entry.key), entry.value) << entry.key;
        // In an uncompressed iTXt chunk with no language or translated keyword, five zero bytes
        // follow the key: its terminator, the compression flag and method, and the ends of two
        // empty strings. Searching for them as well avoids a match on the key inside some entry's
        // text.
        const std::size_t at = bytes.find(entry.key + std::string(5, '\0'));
        EXPECT_GT(at, last) << entry.key << " out of order";
        last = at;
    }
    // 300 dots per inch / 0.0254 m = 11811.02, stored as 11811.
    EXPECT_EQ(physBody(bytes), perMetre(11811));
}

TEST(RasterExport, ResolutionChangesOnlyTheResolutionChunk) {
    ScratchFolder folder;
    RasterExport::writePNG(twoByTwo, 2, 2, 300, Order::bgra, std::nullopt, Container::png, folder.file("300.png"));
    RasterExport::writePNG(twoByTwo, 2, 2, 600, Order::bgra, std::nullopt, Container::png, folder.file("600.png"));
    const std::string at300 = files::readWhole(folder.file("300.png")),
                      at600 = files::readWhole(folder.file("600.png"));
    EXPECT_EQ(physBody(at300), perMetre(11811));
    // 600 / 0.0254 = 23622.05. Doubling the rounded 11811 gives the same number here.
    EXPECT_EQ(physBody(at600), perMetre(23622));
    EXPECT_EQ(decoded(at300), decoded(at600));
    // With no provenance the file has no text chunk at all, and the resolution comes before the
    // image data, as PNG requires.
    EXPECT_EQ(testing::chunkTypes(at300), (std::vector<std::string>{"IHDR", "pHYs", "IDAT", "IEND"}));
}

TEST(RasterExport, PixelsAreStoredStraightInEitherByteOrder) {
    ScratchFolder folder;
    // The same bytes are written under both orders, so the first pixel is blue when read as
    // B,G,R,A and red when read as R,G,B,A.
    RasterExport::writePNG(twoByTwo, 2, 2, 72, Order::bgra, std::nullopt, Container::png, folder.file("b.png"));
    RasterExport::writePNG(twoByTwo, 2, 2, 72, Order::rgba, std::nullopt, Container::png, folder.file("r.png"));
    // The half-covered grey 32,64,64 at alpha 128 is 64,128,128 unmultiplied.
    EXPECT_EQ(decoded(files::readWhole(folder.file("b.png"))),
              (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 128, 128, 64, 128}));
    // 32 × 255 / 128 = 63.75 is stored as 64, and 64 × 255 / 128 = 127.5 as 128. Alpha itself
    // stays 128.
    EXPECT_EQ(decoded(files::readWhole(folder.file("r.png"))),
              (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 64, 128, 128, 128}));
}

TEST(RasterExport, ATallFigureDeflatedInBandsDecodesExactly) {
    // Tall enough for the image data to be deflated in several bands.
    const int w = 67, h = 1000;
    std::vector<std::uint8_t> bgra(std::size_t(w * h * 4));
    // A fixed seed gives the same noise on each run. Noise hardly compresses and has no repeating
    // rows, so a lost or shifted row where two bands meet would show in the comparison.
    std::uint32_t seed = 12345;
    for (std::size_t k = 0; k < bgra.size(); k += 4) {
        seed = seed * 1664525u + 1013904223u;
        // The top four bits are zero for about one pixel in sixteen, which becomes fully clear
        // with zero colour. With alpha at either 0 or 255, unmultiplying changes no value, so the
        // result can be compared exactly.
        const bool clear = (seed >> 28) == 0;
        for (int c = 0; c < 3; ++c) bgra[k + std::size_t(c)] = clear ? 0 : std::uint8_t(seed >> (8 * c));
        bgra[k + 3] = clear ? 0 : 255;
    }
    ScratchFolder folder;
    RasterExport::writePNG(bgra, w, h, 300, Order::bgra, std::nullopt, Container::png, folder.file("tall.png"));
    std::vector<std::uint8_t> rgba = bgra;
    // Swapping the first and third byte of each pixel turns the B,G,R,A input into the R,G,B,A
    // that the decoder returns.
    for (std::size_t k = 0; k < rgba.size(); k += 4) std::swap(rgba[k], rgba[k + 2]);
    EXPECT_EQ(decoded(files::readWhole(folder.file("tall.png"))), rgba);
}

TEST(RasterExport, ALongerListAndAOnePixelFigureAreWritten) {
    ScratchFolder folder;
    std::vector<std::uint8_t> longer = twoByTwo;
    // 40 bytes for an image that needs 16: surplus bytes are accepted, unlike the list that is one
    // byte short in the bad-size test.
    longer.resize(40, 7);
    RasterExport::writePNG(longer, 2, 2, 300, Order::bgra, provenance(), Container::png, folder.file("a.png"));
    // Here the four-pixel list is written as 1 × 1, so just its first pixel, the blue one, reaches
    // the file.
    RasterExport::writePNG(twoByTwo, 1, 1, 300, Order::bgra, provenance(), Container::png, folder.file("b.png"));
    EXPECT_EQ(decoded(files::readWhole(folder.file("b.png"))), (std::vector<std::uint8_t>{0, 0, 255, 255}));
}

TEST(RasterExport, ATIFFCarriesItsResolutionAndNoText) {
    ScratchFolder folder;
    const std::string path = folder.file("figure.tiff");
    RasterExport::writePNG(twoByTwo, 2, 2, 300, Order::bgra, provenance(), Container::tiff, path);
    // Provenance is handed over for the TIFF as well, yet no key prefix may appear anywhere in its
    // bytes.
    EXPECT_EQ(files::readWhole(path).find("quib:"), std::string::npos);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    // TIFFGetField is variadic and writes through the pointers unchecked, so these types must
    // match the tags: float for the resolutions, 16 bits for the unit.
    float x = 0, y = 0;
    std::uint16_t unit = 0;
    char* description = nullptr;
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x));
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y));
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit));
    EXPECT_FALSE(TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description));
    EXPECT_EQ(x, 300.0f);
    EXPECT_EQ(y, 300.0f);
    EXPECT_EQ(unit, RESUNIT_INCH);
    std::vector<std::uint32_t> abgr(4);
    // The top-left orientation makes index 2 the first pixel of the second row. In libtiff's
    // default bottom-left order, index 2 would be the blue pixel.
    ASSERT_TRUE(TIFFReadRGBAImageOriented(tiff, 2, 2, abgr.data(), ORIENTATION_TOPLEFT, 0));
    TIFFClose(tiff);
    EXPECT_EQ(abgr[2], 0xFF0000FFu); // red: alpha in the top byte, red in the lowest
}

TEST(RasterExport, BadSizesAndPathsGiveTheirTextsAndWriteNothing) {
    ScratchFolder folder;
    struct Case {
        std::vector<std::uint8_t> pixels;
        int width, height;
        std::string path, message;
    };
    const std::string missing = folder.file("absent/figure.png");
    // The list that is one byte short (15 of 16) is refused with the size text. The last two paths
    // cannot be opened as files: one lies in a folder that does not exist, the other is the
    // scratch folder itself.
    const Case cases[] = {
        {twoByTwo, 0, 2, folder.file("a.png"), "cannot write a 0×2 image"},
        {twoByTwo, 2, 0, folder.file("a.png"), "cannot write a 2×0 image"},
        {twoByTwo, -3, 2, folder.file("a.png"), "cannot write a -3×2 image"},
        {std::vector<std::uint8_t>(twoByTwo.begin(), twoByTwo.end() - 1), 2, 2, folder.file("a.png"),
         "cannot write a 2×2 image"},
        {twoByTwo, 2, 2, missing, "could not open " + missing + " for writing"},
        {twoByTwo, 2, 2, folder.path.string(), "could not open " + folder.path.string() + " for writing"},
    };
    for (const auto& c : cases) {
        for (auto container : Container::allCases()) {
            SCOPED_TRACE(c.message);
            try {
                RasterExport::writePNG(c.pixels, c.width, c.height, 300, Order::bgra, provenance(), container, c.path);
                ADD_FAILURE() << "no failure";
            } catch (const RasterExport::Failure& failure) {
                EXPECT_EQ(failure.description(), c.message);
            }
        }
    }
    // Checked once after all cases and containers: no partial file remains, and the absent folder
    // was not created either.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

TEST(RasterExport, AnEntryThatCannotBeReadBackIsReported) {
    // An empty keyword is written but never read back.
    ScratchFolder folder;
    const std::vector<FigureProvenance::Entry> entries = {{"quib:script", "show it"}, {"", "lost"}};
    try {
        RasterExport::writePNG(twoByTwo.data(), twoByTwo.size(), 2, 2, 300, Order::bgra, &entries, Container::png,
                               folder.file("a.png"));
        ADD_FAILURE() << "no failure";
    } catch (const RasterExport::Failure& failure) {
        EXPECT_EQ(failure.kind(), RasterExport::Failure::Kind::provenanceNotStored);
        // The two spaces before "is missing" are where the empty key is printed.
        EXPECT_EQ(failure.description(),
                  "the figure was written but its provenance did not survive:  is missing or altered in the file");
    }
    // This failure is raised after writing, so the file stays on disk and its other entry can
    // still be read.
    EXPECT_EQ(PNGTextChunks::read(folder.file("a.png")).at("quib:script"), "show it");
}

TEST(RasterExport, AFrameIsAPlainPNGAndABadKeyWritesNothing) {
    ScratchFolder folder;
    RasterExport::writePNG(RasterExport::FramePixels{2, 2, twoByTwo}, 72, folder.file("frame.png"));
    const std::string bytes = files::readWhole(folder.file("frame.png"));
    EXPECT_EQ(testing::chunkTypes(bytes), (std::vector<std::string>{"IHDR", "pHYs", "IDAT", "IEND"}));
    // 72 / 0.0254 = 2834.65, so the value is rounded to the nearest integer, not cut off.
    EXPECT_EQ(physBody(bytes), perMetre(2835));

    // Every key is checked before the file is written, so none is left half-made.
    const std::vector<FigureProvenance::Entry> entries = {{std::string(80, 'k'), "v"}};
    EXPECT_THROW(RasterExport::writePNG(twoByTwo.data(), twoByTwo.size(), 2, 2, 300, Order::bgra, &entries,
                                        Container::png, folder.file("bad.png")),
                 PNGTextChunks::Failure);
    EXPECT_FALSE(std::filesystem::exists(folder.file("bad.png")));
}

TEST(RasterExport, ContainersReadFromTheirTexts) {
    EXPECT_EQ(Container::fromRawValue("tiff"), Container(Container::tiff));
    // Raw values are case-sensitive.
    EXPECT_EQ(Container::fromRawValue("PNG"), std::nullopt);
    EXPECT_EQ(Container::allCases()[0], Container::png);
}

TEST(FigureImage, MakesAnIndependentBGRACopyOrRefusesTheSize) {
    std::vector<std::uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
    const FigureImage image = FigureImage::make(rgba, 2, 1, Order::rgba);
    rgba[0] = 99;
    // Red and blue trade places in each pixel while green and alpha stay, so 1,2,3,4 becomes
    // 3,2,1,4. The 99 written into the source afterwards must not show up here.
    EXPECT_EQ(*image.bgra, (std::vector<std::uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
    try {
        // 3 × 1 pixels need 12 bytes and the list has 8.
        FigureImage::make(rgba, 3, 1, Order::bgra);
        ADD_FAILURE() << "no failure";
    } catch (const FigureImage::Failure& failure) {
        EXPECT_EQ(failure.description(), "cannot make an image 3×1");
    }
}

} // namespace
} // namespace quib
