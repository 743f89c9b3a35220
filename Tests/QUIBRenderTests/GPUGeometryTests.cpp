/*
 * Checks the CPU stores that hold a structure's atoms, the GL buffers behind them, and the palette
 * texture. Writes go into page-aligned stores that can be read back at once, and prepareForDraw
 * then brings the position buffer up to date. An atom takes 16 bytes of position and radius, one
 * colour byte, one visibility bit, one selection bit and two honesty bits. Fault hooks on the
 * shared device bring about the refusals and have to be cleared afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "../QUIBDataTests/BuiltStructures.hpp"
#include "GLTestSupport.hpp"
#include "QUIBRender/GL/GLPalette.hpp"
#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/Scene/GPUGeometry.hpp"
#include "QUIBRender/Scene/PageAlignedStorage.hpp"
#include "QUIBRender/Scene/PaletteTexture.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"

namespace quib {
namespace {

TEST(PageAlignedStorageTests, WholeAlignedZeroedPages) {
    struct Case {
        std::int64_t asked, allocated;
    };
    // Sizes round up to whole 16384-byte pages, and 0 still takes one: 100000 / 16384 is a little
    // over 6, so 7 pages, 114688 bytes.
    for (const Case& c :
         {Case{0, 16384}, Case{1, 16384}, Case{16384, 16384}, Case{16385, 32768}, Case{100000, 114688}}) {
        PageAlignedStorage store(c.asked);
        EXPECT_EQ(store.byteCount(), c.asked);
        EXPECT_EQ(store.allocatedBytes(), c.allocated);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(store.pointer()) % 16384, 0u);
        // Binds the allocated size, not the size asked for, so that the padding is checked for
        // zeros too.
        auto bytes = store.bind<const std::uint8_t>(store.allocatedBytes());
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), c.allocated);
    }
    EXPECT_THROW(PageAlignedStorage(-1), GPUError);
}

TEST(GPUGeometryTests, SizesPerAtomCount) {
    auto device = test::device();
    struct Case {
        std::int64_t atoms;
        std::int64_t position, colour, bits, honesty;
    };
    // For 1025 atoms: 1025 x 16 = 16400, 1025 / 8 rounds up to 129 and 1025 / 4 to 257. With no
    // atoms each store is still 1 byte long.
    for (const Case& c : {Case{0, 1, 1, 1, 1}, Case{8, 128, 8, 1, 2}, Case{1025, 16400, 1025, 129, 257}}) {
        SCOPED_TRACE(c.atoms);
        GPUGeometry g(device, c.atoms);
        EXPECT_EQ(g.positionStore().byteCount(), c.position);
        EXPECT_EQ(g.colourStore().byteCount(), c.colour);
        EXPECT_EQ(g.visibilityStore().byteCount(), c.bits);
        EXPECT_EQ(g.selectionStore().byteCount(), c.bits);
        EXPECT_EQ(g.honestyStore().byteCount(), c.honesty);
        EXPECT_EQ(g.residentBytes(), c.position + c.colour + 2 * c.bits + c.honesty);
        EXPECT_EQ(g.positionRadius().length(), g.positionStore().allocatedBytes());
        EXPECT_TRUE(g.honesty());
        EXPECT_EQ(g.visibleCount(), 0);
    }
    // No atoms must give 0 and not a division by zero, although the five stores hold a byte each.
    EXPECT_EQ(GPUGeometry(device, 0).bytesPerAtom(), 0.0);
    // The estimate needs no device and agrees with residentBytes for 8 atoms: 128 + 8 + 1 + 1 + 2
    // = 140.
    EXPECT_EQ(GPUGeometry::projectedBytes(8), 140);
}

TEST(GPUGeometryTests, BufferLimitAndRefusedBuffers) {
    auto device = test::device();
    struct Reset {
        GLDevice& d;
        ~Reset() { d.faults() = {}; }
    } reset{*device};
    device->faults().bufferLimit = 2 * 1048576;
    try {
        GPUGeometry g(device, 200000);
        ADD_FAILURE() << "made";
    } catch (const GPUError& error) {
        // 200000 atoms x 16 bytes = 3200000, above 2 x 1048576 = 2097152; the error carries the
        // exact bytes and only its text rounds them.
        EXPECT_EQ(error, GPUError::bufferTooLarge(3'200'000, 2 * 1048576));
        EXPECT_EQ(error.description(), "geometry needs 3 MB but this device's buffer limit is 2 MB");
    }
    device->faults() = {};
    device->faults().refuseBuffer = true;
    try {
        GPUGeometry g(device, 2000);
        ADD_FAILURE() << "made";
    } catch (const GPUError& error) {
        // 2000 x 16 = 32000 bytes, rounded up to two pages.
        EXPECT_EQ(error, GPUError::allocationFailed(32768)); // the position store's pages
    }
}

TEST(GPUGeometryTests, BitWritesClearAndCut) {
    auto device = test::device();
    const std::int64_t n = 1025;
    GPUGeometry g(device, n);
    // Ten flags more than there are atoms: the surplus must not set the spare bits of the last
    // byte, which is why byte 128 is compared with exactly 1 below.
    std::vector<bool> all(std::size_t(n + 10), true);
    g.writeVisible(all);
    EXPECT_EQ(g.visibleCount(), n);
    EXPECT_EQ(static_cast<const std::uint8_t*>(g.visibilityStore().pointer())[128], 1)
        << "atom 1024 is bit 0 of byte 128";
    g.writeVisible({true, false, true});
    EXPECT_EQ(g.visibleCount(), 2) << "a later write clears what an earlier one set";
    EXPECT_TRUE(g.isVisible(2));
    EXPECT_FALSE(g.isVisible(1024));

    // -1 and n lie just outside the atoms and are skipped without an error.
    const std::vector<std::int64_t> indices = {-1, 3, n};
    g.writeSelectedIndices(indices);
    EXPECT_EQ(g.selectedAtomIndices(), (std::vector<std::int64_t>{3}));
    g.writeSelected({false, true});
    EXPECT_EQ(g.selectedAtomIndices(), (std::vector<std::int64_t>{1}));

    const std::vector<HonestyTexture> honesty = {HonestyTexture::ghosted, HonestyTexture::hatched,
                                                 HonestyTexture::outlined, HonestyTexture::dotted,
                                                 HonestyTexture::none};
    g.write(std::span<const HonestyTexture>(honesty));
    const auto* h = static_cast<const std::uint8_t*>(g.honestyStore().pointer());
    // Two bits an atom, the first atom lowest: ghosted 1, hatched 2, outlined 2 and dotted 3 give
    // 11 10 10 01, or 0xE9. Hatched and outlined share a code, so the store can't tell them apart.
    EXPECT_EQ(h[0], 0xE9);
    EXPECT_EQ(h[1], 0);
    EXPECT_EQ(g.honestyTexture(3), 3);
    // Unlike isVisible, colour and position, this read answers 0 outside the range instead of
    // throwing.
    EXPECT_EQ(g.honestyTexture(n), 0);
    EXPECT_EQ(g.honestyTexture(-1), 0);

    const std::vector<std::uint8_t> colours = {5, 6};
    g.write(std::span<const std::uint8_t>(colours));
    g.write(std::span<const std::uint8_t>(std::vector<std::uint8_t>{9}));
    EXPECT_EQ(g.colour(0), 9);
    EXPECT_EQ(g.colour(1), 6) << "a shorter colour write leaves the rest";
}

TEST(GPUGeometryTests, DirectReadsRefuseIndicesOutOfRange) {
    auto device = test::device();
    GPUGeometry g(device, 4);
    // Index 4 is refused although its visibility bit lies in a byte the store has: the check is
    // against the atom count, not the storage.
    for (std::int64_t i : {std::int64_t(-1), std::int64_t(4)}) {
        EXPECT_THROW((void)g.isVisible(i), std::out_of_range);
        EXPECT_THROW((void)g.colour(i), std::out_of_range);
        EXPECT_THROW((void)g.position(i), std::out_of_range);
    }
}

TEST(GPUGeometryTests, StructurePositionsAndUploadOnDraw) {
    auto device = test::device();
    const Structure s = testing::StructureBuilder().atom("C", "C", 1, 2, 3).atom("N", "N", 4, 5, 6).build();
    GPUGeometry g(device, 2);
    g.write(s, 0.5f, Transform::identity);
    // The fourth value is the element's radius times the scale, 7 being nitrogen's element number.
    EXPECT_EQ(g.position(1), (std::array<float, 4>{4, 5, 6, 0.5f * Element::radius(7)}));
    Transform shift;
    shift.translation = {10, 0, 0};
    g.write(s, 1.0f, shift);
    EXPECT_EQ(g.position(0)[0], 11.0f);

    // The buffer holds the store's bytes only after prepareForDraw.
    std::array<float, 4> onGPU{};
    g.positionRadius().read(0, onGPU.data(), 16);
    // The store already says 11 here, while the buffer still holds zero.
    EXPECT_EQ(onGPU[0], 0.0f);
    g.prepareForDraw();
    g.positionRadius().read(0, onGPU.data(), 16);
    EXPECT_EQ(onGPU, g.position(0));
}

TEST(PaletteTextureTests, LayoutAndScaleWrites) {
    auto device = test::device();
    GLTexture palette = GLPalette::make(*device);
    ASSERT_EQ(palette.width(), 196);
    auto bytes = GLPalette::read(palette);
    auto texelAt = [&](int x) {
        return std::array<std::uint8_t, 4>{bytes[4 * x], bytes[4 * x + 1], bytes[4 * x + 2], bytes[4 * x + 3]};
    };
    EXPECT_EQ(texelAt(0), PaletteTexture::texel(OKLab::resolve(0.8f, 0, 0)));
    EXPECT_EQ(texelAt(64), PaletteTexture::texel(OKLab::resolve(0.5f, 0, 0)));
    const auto bFactor = PaletteTexture::scaleSamples(Ramps::bFactor());
    // The scale fills the last 64 texels, 132 to 195.
    for (int k = 0; k < 64; ++k) EXPECT_EQ(texelAt(132 + k), PaletteTexture::texel(bFactor[std::size_t(k)])) << k;

    GLPalette::write(Ramps::rainbow(), palette);
    bytes = GLPalette::read(palette);
    EXPECT_EQ(texelAt(132), PaletteTexture::texel(PaletteTexture::scaleSamples(Ramps::rainbow())[0]));
    EXPECT_EQ(texelAt(68), texelAt(132)) << "the rainbow slots and the scale now agree";

    // A texture too narrow for the scale block is left as it is.
    GLTexture narrow = device->makeTexture1D(GL_RGBA8, 100);
    std::vector<std::uint8_t> zeros(400, 7);
    glTextureSubImage1D(narrow.name(), 0, 0, 100, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
    GLPalette::write(Ramps::rainbow(), narrow);
    EXPECT_EQ(GLPalette::read(narrow), zeros);
}

TEST(PaletteTextureTests, TexelRoundingAndGreySlots) {
    Colour c;
    c.r = 0.5f; // 127.5 rounds away from zero
    c.g = -1.0f;
    c.b = 2.0f;
    // 0.5 x 255 = 127.5 gives 128, and -1 and 2 are clamped to 0 and 255.
    EXPECT_EQ(PaletteTexture::texel(c), (std::array<std::uint8_t, 4>{128, 0, 255, 255}));
    struct Case {
        float percent;
        std::optional<std::uint8_t> slot;
    };
    // A percentage close to a grey step takes its slot: 50.4 still counts as 50, while 50.5 and 45
    // belong to none. The ends, 0 and 100, are slots 61 and 67.
    for (const Case& k :
         {Case{50.4f, 64}, Case{50.5f, std::nullopt}, Case{45, std::nullopt}, Case{0, 61}, Case{100, 67}})
        EXPECT_EQ(PaletteTexture::greySlot(k.percent), k.slot) << k.percent;
    EXPECT_EQ(PaletteTexture::indices(std::nullopt).size(), 196u);
}

} // namespace
} // namespace quib
