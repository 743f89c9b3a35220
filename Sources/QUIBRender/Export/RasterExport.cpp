/*
 * Writes premultiplied 32-bit pixels as a PNG or TIFF file with straight alpha, and makes an
 * in-memory image from the same kind of buffer. The shorter writePNG overloads hand over to the
 * first one, which checks the size and the destination, encodes in memory, puts any provenance
 * texts into a PNG and writes the file once, then reads it back to compare the texts. PNG data is
 * filtered and deflated in bands on several threads before libpng frames it, while TIFF rows go
 * through libtiff into a memory buffer. Both encoders convert their rows through straightRow.
 */
#include "QUIBRender/Export/RasterExport.hpp"

#include <cmath>
#include <cstring>
#include <filesystem>

#include <png.h>
#include <zlib.h>
#include <tiffio.h>

#include "QUIBCore/Files.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBRender/Export/PNGTextChunks.hpp"
#include "QUIBRender/Export/Threads.hpp"

namespace quib {

namespace {

// zlib's fastest level with the Sub filter: figures are mostly flat ground,
// which this packs nearly as well as the slow settings at a fraction of the time.
constexpr int pngCompressionLevel = 1;

bool sizeHolds(std::size_t count, int width, int height) {
    // Dividing instead of multiplying keeps large sizes from overflowing, and the tests for 1 come
    // first so the division is never by zero. A 100 by 50 image needs 20,000 bytes: 20,000 / 4 /
    // 100 is 50 and passes, 19,999 gives 49 and fails. Spare bytes are allowed.
    return width >= 1 && height >= 1 && std::uint64_t(count) / 4 / std::uint64_t(width) >= std::uint64_t(height);
}


// IDAT chunks of at most 1 MiB, as encoders commonly split them.
constexpr std::size_t idatLength = std::size_t(1) << 20;

// The zlib stream of the filtered rows (filter Sub on every row), deflated in
// horizontal bands on several threads: each band is a raw deflate stream
// flushed to a byte boundary, the last one finished, joined under one zlib
// header with the checksum combined from the bands'. Sub reads only within a
// row, so bands are independent.
std::string deflatedImageData(const std::uint8_t* pixels, int width, int height, RasterExport::ByteOrder order) {
    const std::size_t stride = std::size_t(width) * 4, filtered = stride + 1;
    // One band per 64 rows, at least one and no more than the threads available, so a short figure
    // is done as a single band.
    const int bands = std::clamp(height / 64, 1, exportThreads::available());
    struct Band {
        std::string deflated;
        uLong adler = 1;
        std::size_t length = 0;
        bool ok = false;
    };
    std::vector<Band> out(static_cast<std::size_t>(bands));
    const auto work = [&](int band) {
        // Each band ends where the next begins, with no row lost to rounding: 200 rows in 3 bands
        // give 0 to 66, 66 to 133 and 133 to 200, with `last` itself not included.
        const int first = int(std::int64_t(height) * band / bands),
                  last = int(std::int64_t(height) * (band + 1) / bands);
        std::vector<std::uint8_t> rows(filtered * std::size_t(last - first));
        std::vector<std::uint8_t> straight(stride);
        for (int y = first; y < last; ++y) {
            std::uint8_t* row = &rows[filtered * std::size_t(y - first)];
            RasterExport::straightRow(pixels + stride * std::size_t(y), straight.data(), width, order);
            row[0] = 1; // Sub
            // Each byte is stored as its difference from the same channel of the pixel to the
            // left, modulo 256: 10 after 250 is stored as 16. The first pixel has no neighbour and
            // is stored as it is.
            for (std::size_t k = 0; k < stride; ++k)
                row[1 + k] = std::uint8_t(straight[k] - (k >= 4 ? straight[k - 4] : 0));
        }
        Band& b = out[std::size_t(band)];
        b.length = rows.size();
        // The checksum is over the filtered bytes before compression, as zlib defines it, and
        // starts at 1, the value for no data.
        b.adler = adler32(1, rows.data(), uInt(rows.size()));
        z_stream z{};
        // Negative window bits ask for a raw stream without header or checksum, since those may
        // occur only once in the joined result.
        if (deflateInit2(&z, pngCompressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
        b.deflated.resize(deflateBound(&z, uLong(rows.size())) + 16);
        z.next_in = rows.data();
        z.avail_in = uInt(rows.size());
        z.next_out = reinterpret_cast<Bytef*>(b.deflated.data());
        z.avail_out = uInt(b.deflated.size());
        // A band before the last must not mark its final block, or a decoder would stop there; the
        // sync flush ends it on a whole byte so the next can be appended directly. A flush reports
        // Z_OK and must have taken all input, while the last band has to reach Z_STREAM_END.
        const int result = deflate(&z, band + 1 == bands ? Z_FINISH : Z_SYNC_FLUSH);
        b.ok = band + 1 == bands ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0;
        b.deflated.resize(z.total_out);
        deflateEnd(&z);
    };
    // A failure in a band (memory) leaves it unmarked, never escapes its thread.
    exportThreads::each(bands, work);
    std::string stream = {char(0x78), char(0x01)};
    uLong adler = 1;
    for (const Band& b : out) {
        if (!b.ok) throw RasterExport::Failure::noContext();
        stream += b.deflated;
        // Combining needs the length of the band's filtered bytes, not of its deflated ones, and
        // the bands in their order.
        adler = adler32_combine(adler, b.adler, z_off_t(b.length));
    }
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(char((adler >> shift) & 0xFF));
    return stream;
}

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void pngFlush(png_structp) {}
// libpng requires that its error handler does not return; the jump lands at the setjmp in
// encodePNG.
[[noreturn]] void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

// A growing byte buffer that libtiff reads, writes and seeks in.
struct MemoryFile {
    std::string bytes;
    std::size_t at = 0;
};
tsize_t tiffRead(thandle_t h, tdata_t data, tsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    const std::size_t n = std::min<std::size_t>(std::size_t(size), f->bytes.size() - std::min(f->at, f->bytes.size()));
    std::memcpy(data, f->bytes.data() + f->at, n);
    f->at += n;
    return tsize_t(n);
}
tsize_t tiffWrite(thandle_t h, tdata_t data, tsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    // A seek may have gone past the end, in which case resize fills the gap with zeros. Writing
    // inside the buffer overwrites in place, as libtiff does when it patches the header's
    // directory offset.
    if (f->bytes.size() < f->at + std::size_t(size)) f->bytes.resize(f->at + std::size_t(size));
    std::memcpy(f->bytes.data() + f->at, data, std::size_t(size));
    f->at += std::size_t(size);
    return size;
}
toff_t tiffSeek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    const long long base = whence == SEEK_CUR ? (long long)f->at : whence == SEEK_END ? (long long)f->bytes.size() : 0;
    const long long to = base + (long long)offset;
    if (to < 0) return toff_t(-1);
    f->at = std::size_t(to);
    return toff_t(f->at);
}
// Nothing to release: the MemoryFile belongs to encodeTIFF, which takes the bytes after closing.
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return toff_t(static_cast<MemoryFile*>(h)->bytes.size()); }
// Returning 0 says the file cannot be mapped, so libtiff uses the read function.
int tiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiffUnmap(thandle_t, tdata_t, toff_t) {}

// The folder must exist before anything is encoded, so a bad path writes nothing.
void checkDestination(const std::string& path) {
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::error_code error;
    if (target.filename().empty() || !std::filesystem::is_directory(folder, error) ||
        std::filesystem::is_directory(target, error))
        throw RasterExport::Failure::noDestination(path);
}

std::string sizeText(long long width, long long height) {
    return numbers::integer(width) + "\u00D7" + numbers::integer(height);
}

} // namespace

void RasterExport::straightRow(const std::uint8_t* in, std::uint8_t* out, int width, ByteOrder order) {
    // The offset of red in the input, 0 or 2; blue takes the other one. The output is RGBA for
    // both orders.
    const int red = order == RasterExport::ByteOrder::rgba ? 0 : 2;
    const int blue = 2 - red;
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        const unsigned a = in[3];
        unsigned r = in[red], g = in[1], b = in[blue];
        if (a == 0) {
            r = g = b = 0;
        } else if (a != 255) {
            // Half of alpha is added to round to nearest: 64 at alpha 128 gives (16320 + 64) / 128
            // = 128. A colour above its alpha is held at 255, as 200 at alpha 100 would give 510.
            // Alpha 0 was split off above to keep it from being a divisor.
            r = std::min(255u, (r * 255 + a / 2) / a);
            g = std::min(255u, (g * 255 + a / 2) / a);
            b = std::min(255u, (b * 255 + a / 2) / a);
        }
        out[0] = std::uint8_t(r);
        out[1] = std::uint8_t(g);
        out[2] = std::uint8_t(b);
        out[3] = std::uint8_t(a);
    }
}

RasterExport::Failure RasterExport::Failure::badDimensions(long long width, long long height) {
    return {Kind::badDimensions, "cannot write a " + sizeText(width, height) + " image"};
}
RasterExport::Failure RasterExport::Failure::noDestination(std::string path) {
    return {Kind::noDestination, "could not open " + path + " for writing"};
}
RasterExport::Failure RasterExport::Failure::writeFailed(std::string path) {
    return {Kind::writeFailed, "writing " + path + " failed"};
}
RasterExport::Failure RasterExport::Failure::provenanceNotStored(std::string key) {
    return {Kind::provenanceNotStored,
            "the figure was written but its provenance did not survive: " + key + " is missing or altered in the file"};
}
RasterExport::Failure RasterExport::Failure::noContext() {
    return {Kind::noContext, "could not create a bitmap context"};
}

FigureImage::Failure FigureImage::Failure::badDimensions(long long width, long long height) {
    return {Kind::badDimensions, "cannot make an image " + sizeText(width, height)};
}
FigureImage::Failure FigureImage::Failure::noContext() {
    return {Kind::noContext, "CoreGraphics would not make a bitmap context for the frame"};
}

std::string RasterExport::encodePNG(const std::uint8_t* pixels, int width, int height, int dpi, ByteOrder order) {
    // Done before libpng's structures exist, so an exception from here leaves none of them to
    // free.
    const std::string data = deflatedImageData(pixels, width, height, order);
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw Failure::noContext();
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw Failure::noContext();
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (dpi > 0) {
        // PNG stores pixels per metre: 300 dpi becomes 11811.
        const auto perMetre = png_uint_32(std::lround(double(dpi) / 0.0254));
        png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    // The image data was compressed above, band by band; libpng frames it.
    for (std::size_t at = 0; at < data.size(); at += idatLength) {
        const std::size_t length = std::min(idatLength, data.size() - at);
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"),
                        reinterpret_cast<png_const_bytep>(data.data() + at), length);
    }
    // IEND is written directly because png_write_end expects the image data to have passed through
    // libpng's own row functions, which were not used.
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string RasterExport::encodeTIFF(const std::uint8_t* pixels, int width, int height, int dpi, ByteOrder order) {
    MemoryFile file;
    TIFF* tiff =
        TIFFClientOpen("figure", "w", &file, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap, tiffUnmap);
    if (!tiff) throw Failure::noContext();
    // Declares alpha as unassociated, to match the straight colours that straightRow produces.
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Has to follow the compression tag, since libtiff knows the predictor only once the LZW codec
    // is set. The strip size below in turn is derived from the width, sample count and bit depth
    // set above.
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(dpi));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(dpi));
    std::vector<std::uint8_t> row(std::size_t(width) * 4);
    const std::size_t stride = std::size_t(width) * 4;
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        RasterExport::straightRow(pixels + stride * std::size_t(y), row.data(), width, order);
        ok = TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0) == 1;
    }
    // Closing flushes the last strip and the directory into `file`, so the bytes are complete only
    // after this and are taken below.
    TIFFClose(tiff);
    if (!ok) throw Failure::noContext();
    return std::move(file.bytes);
}

void RasterExport::writePNG(const std::uint8_t* pixels, std::size_t count, int width, int height, int dpi,
                            ByteOrder order, const std::vector<FigureProvenance::Entry>* entries, Container container,
                            const std::string& path) {
    if (!sizeHolds(count, width, height)) throw Failure::badDimensions(width, height);
    checkDestination(path);
    std::string bytes = container == Container::png ? encodePNG(pixels, width, height, dpi, order)
                                                    : encodeTIFF(pixels, width, height, dpi, order);
    // Entries go into a PNG only; a TIFF is written without them and skips the read-back.
    const bool embeds = entries && container == Container::png;
    // The chunks go in before the one write, so the file on disk is never
    // without them and is written once; the read-back below still proves them.
    if (embeds) {
        std::vector<PNGTextChunks::Entry> texts;
        texts.reserve(entries->size());
        for (const auto& entry : *entries) texts.push_back({entry.key, entry.value});
        // Outside the try below, so a key that is too long is reported as a PNGTextChunks failure,
        // before anything is written to disk.
        bytes = PNGTextChunks::appended(texts, bytes, path);
    }
    try {
        files::writeAtomically(path, bytes);
    } catch (const FileError&) {
        throw Failure::writeFailed(path);
    }
    if (!embeds) return;
    const auto stored = PNGTextChunks::read(path);
    // Keys need to be distinct: PNGTextChunks::parsed keeps the last text of a repeated key, so an
    // earlier entry with another value would fail here. The file stays on disk when this throws.
    for (const auto& entry : *entries) {
        const auto found = stored.find(entry.key);
        if (found == stored.end() || found->second != entry.value) throw Failure::provenanceNotStored(entry.key);
    }
}

void RasterExport::writePNG(const std::vector<std::uint8_t>& rgba, int width, int height, int dpi, ByteOrder order,
                            const std::optional<FigureProvenance>& provenance, Container container,
                            const std::string& path) {
    std::optional<std::vector<FigureProvenance::Entry>> entries;
    if (provenance) entries = provenance->entries();
    writePNG(rgba.data(), rgba.size(), width, height, dpi, order, entries ? &*entries : nullptr, container, path);
}

void RasterExport::writePNG(const FramePixels& frame, int dpi, const std::string& path) {
    writePNG(frame.colour.data(), frame.colour.size(), frame.width, frame.height, dpi, ByteOrder::bgra, nullptr,
             Container::png, path);
}

FigureImage FigureImage::make(const std::vector<std::uint8_t>& rgba, int width, int height,
                              RasterExport::ByteOrder order) {
    if (!sizeHolds(rgba.size(), width, height)) throw Failure::badDimensions(width, height);
    const std::size_t count = std::size_t(width) * std::size_t(height) * 4;
    auto copy = std::make_shared<std::vector<std::uint8_t>>(rgba.begin(), rgba.begin() + std::ptrdiff_t(count));
    // The copy is held as BGRA whichever order came in: RGBA bytes 1, 2, 3, 4 become 3, 2, 1, 4.
    // Alpha is not divided out here.
    if (order == RasterExport::ByteOrder::rgba)
        for (std::size_t k = 0; k < count; k += 4) std::swap((*copy)[k], (*copy)[k + 2]);
    return {width, height, std::move(copy)};
}

} // namespace quib
