#include "QUIBData/Files/MapReader.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "QUIBCore/Files.hpp"
#include "QUIBCore/InputLimits.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

std::string triple(std::int32_t a, std::int32_t b, std::int32_t c) {
    return numbers::integer(a) + "," + numbers::integer(b) + "," + numbers::integer(c);
}

} // namespace

MapReadError MapReadError::tooShort(std::int64_t byteCount) {
    MapReadError e(Kind::tooShort, "File is " + numbers::integer(byteCount) + " bytes; an MRC header alone is 1024.");
    e.byteCount = byteCount;
    return e;
}

MapReadError MapReadError::notAMap(std::string found) {
    MapReadError e(Kind::notAMap, "No \"MAP \" stamp at word 53 (found \"" + found + "\").");
    e.found = std::move(found);
    return e;
}

MapReadError MapReadError::unsupportedMode(std::int32_t mode) {
    MapReadError e(Kind::unsupportedMode,
                   "MRC mode " + numbers::integer(mode) + " is not supported (0, 1, 2 and 6 are).");
    e.mode = mode;
    return e;
}

MapReadError MapReadError::truncated(std::int64_t expected, std::int64_t got) {
    MapReadError e(Kind::truncated, "Header declares " + numbers::integer(expected) + " samples; file holds " +
                                        numbers::integer(got) + ".");
    e.expected = expected;
    e.got = got;
    return e;
}

MapReadError MapReadError::badAxisOrder(std::int32_t col, std::int32_t row, std::int32_t sect) {
    MapReadError e(Kind::badAxisOrder,
                   "MAPC/MAPR/MAPS = " + triple(col, row, sect) + " is not a permutation of 1,2,3.");
    e.col = col, e.row = row, e.sect = sect;
    return e;
}

MapReadError MapReadError::negativeGridSize(std::int32_t columns, std::int32_t rows, std::int32_t sections) {
    MapReadError e(Kind::negativeGridSize,
                   "NC/NR/NS = " + triple(columns, rows, sections) + " is not a grid: a size is negative.");
    e.col = columns, e.row = rows, e.sect = sections;
    return e;
}

MapReadError MapReadError::tooManySamples(std::int32_t columns, std::int32_t rows, std::int32_t sections,
                                          std::int64_t samples) {
    MapReadError e(Kind::tooManySamples,
                   "NC/NR/NS = " + triple(columns, rows, sections) + " declares " + numbers::integer(samples) +
                       " samples, more than the " + numbers::integer(limits::mapSamples) +
                       " (1024³) QUIB reads in one map.");
    e.col = columns, e.row = rows, e.sect = sections;
    e.expected = samples;
    return e;
}

MapReadError MapReadError::gridTooLarge(std::int32_t columns, std::int32_t rows, std::int32_t sections) {
    MapReadError e(Kind::gridTooLarge,
                   "NC/NR/NS = " + triple(columns, rows, sections) + " declares more samples than can be counted.");
    e.col = columns, e.row = rows, e.sect = sections;
    return e;
}

namespace {

constexpr std::size_t headerBytes = 1024;

// Word n of the header, counted from 1 as the format's documents do.
constexpr std::size_t wordOffset(int n) { return std::size_t(4 * (n - 1)); }

std::uint16_t load16(const char* p, bool swap) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return swap ? __builtin_bswap16(v) : v;
}

std::uint32_t load32(const char* p, bool swap) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return swap ? __builtin_bswap32(v) : v;
}

// The machine stamp's first byte says how floats (and, on every machine that
// writes these files, integers) are laid out: 4 in its high nibble for
// little-endian, 1 for big-endian. Anything else (zero, VAX, Cray) says
// nothing usable.
std::optional<std::endian> machineStampOrder(std::string_view bytes) {
    switch (std::uint8_t(bytes[wordOffset(54)]) >> 4) {
    case 4: return std::endian::little;
    case 1: return std::endian::big;
    default: return std::nullopt;
    }
}

// The "MAP " stamp, read forwards or, from a writer that swapped it as a
// word, backwards; which way it reads is the byte order when the machine
// stamp gives none.
std::endian stampOrder(std::string_view bytes) {
    const std::string_view stamp = bytes.substr(wordOffset(53), 4);
    const std::string forwards = text::encode(text::decode(stamp));
    if (forwards == "MAP ") return std::endian::little;
    const std::string reversed(stamp.rbegin(), stamp.rend());
    if (text::encode(text::decode(reversed)) == "MAP ") return std::endian::big;
    throw MapReadError::notAMap(forwards);
}

std::int64_t bytesPerSample(std::int32_t mode) {
    switch (mode) {
    case 0: return 1;
    case 1:
    case 6: return 2;
    case 2: return 4;
    default: throw MapReadError::unsupportedMode(mode);
    }
}

// The header words the map is built from, in the file's byte order.
struct Header {
    std::string_view bytes;
    bool swap = false;

    std::int32_t integer(int word) const { return std::int32_t(load32(bytes.data() + wordOffset(word), swap)); }
    float real(int word) const { return std::bit_cast<float>(load32(bytes.data() + wordOffset(word), swap)); }
};

VolumeMap::FileAxes axisOrderOf(const Header& h) {
    const std::int32_t c = h.integer(17), r = h.integer(18), s = h.integer(19);
    if (c == 0 && r == 0 && s == 0) return {1, 2, 3};
    std::array<std::int32_t, 3> sorted{c, r, s};
    std::ranges::sort(sorted);
    if (sorted != std::array<std::int32_t, 3>{1, 2, 3}) throw MapReadError::badAxisOrder(c, r, s);
    return {c, r, s};
}

std::int64_t declaredSampleCount(const Header& h) {
    const std::int32_t nc = h.integer(1), nr = h.integer(2), ns = h.integer(3);
    if (nc < 0 || nr < 0 || ns < 0) throw MapReadError::negativeGridSize(nc, nr, ns);
    std::int64_t n = 0;
    if (__builtin_mul_overflow(std::int64_t(nc), std::int64_t(nr), &n) ||
        __builtin_mul_overflow(n, std::int64_t(ns), &n))
        throw MapReadError::gridTooLarge(nc, nr, ns);
    return n;
}

// Samples from their bytes, `count` of them from `p` into `out`.
void convert(const char* p, std::size_t count, std::int32_t mode, bool swap, float* out) {
    for (std::size_t i = 0; i < count; ++i) {
        switch (mode) {
        case 0: out[i] = float(std::int8_t(p[i])); break;
        case 1: out[i] = float(std::int16_t(load16(p + 2 * i, swap))); break;
        case 6: out[i] = float(load16(p + 2 * i, swap)); break;
        default: out[i] = std::bit_cast<float>(load32(p + 4 * i, swap)); break;
        }
    }
}

struct Statistics {
    float mean = 0, sigma = 0;
};

// A stored mean stands unless it is zero or not finite; a stored RMS unless
// it is not positive and finite. Sums run in double so a large map keeps its
// digits; the deviation is the population one, about the computed mean.
Statistics statisticsOf(const std::vector<float>& samples, float storedMean, float storedRMS) {
    const bool keepMean = std::isfinite(storedMean) && storedMean != 0;
    const bool keepSigma = std::isfinite(storedRMS) && storedRMS > 0;
    Statistics out{storedMean, storedRMS};
    if (keepMean && keepSigma) return out;
    const double count = double(std::max<std::size_t>(samples.size(), 1));
    double sum = 0;
    for (float v : samples) sum += v;
    const double mean = sum / count;
    if (!keepMean) out.mean = float(mean);
    if (!keepSigma) {
        double squares = 0;
        for (float v : samples) squares += (v - mean) * (v - mean);
        out.sigma = float(std::sqrt(squares / count));
    }
    return out;
}

} // namespace

namespace {

// What the header says of the samples: how many, how stored and where.
struct Layout {
    Header header;
    VolumeMap::FileAxes axisOrder;
    std::int64_t samples = 0;
    std::int32_t mode = 0;
    std::int64_t width = 0;  // bytes per sample
    std::int64_t offset = 0; // of the first sample
};

// Checks the header (its first 1024 bytes, which must outlive the layout)
// against a file of `fileSize` bytes, before anything is allocated for the samples.
Layout layoutOf(std::string_view header, std::int64_t fileSize) {
    if (fileSize < std::int64_t(headerBytes)) throw MapReadError::tooShort(fileSize);
    const std::endian order = [&] {
        const std::endian fromStamp = stampOrder(header); // refuses a file without the stamp either way
        return machineStampOrder(header).value_or(fromStamp);
    }();
    Layout l{Header{header, order != std::endian::native}, {}};
    l.axisOrder = axisOrderOf(l.header);
    l.samples = declaredSampleCount(l.header);
    l.mode = l.header.integer(4);
    l.width = bytesPerSample(l.mode);
    if (l.samples > limits::mapSamples) {
        const Header& h = l.header;
        throw MapReadError::tooManySamples(h.integer(1), h.integer(2), h.integer(3), l.samples);
    }
    l.offset = std::int64_t(headerBytes) + std::max<std::int64_t>(l.header.integer(24), 0);
    // Divided rather than multiplied, so no declared count can overflow.
    const std::int64_t present = std::max<std::int64_t>(0, fileSize - l.offset) / l.width;
    if (present < l.samples) throw MapReadError::truncated(l.samples, present);
    return l;
}

VolumeMap built(const Layout& l, std::vector<float> samples) {
    const Header& h = l.header;
    const Statistics stats = statisticsOf(samples, h.real(22), h.real(55));
    return VolumeMap(std::move(samples), h.integer(1), h.integer(2), h.integer(3),
                     {h.integer(8), h.integer(9), h.integer(10)}, {h.real(11), h.real(12), h.real(13)},
                     {h.real(14), h.real(15), h.real(16)}, {h.integer(5), h.integer(6), h.integer(7)}, l.axisOrder,
                     h.real(20), h.real(21), stats.mean, stats.sigma, h.integer(23));
}

} // namespace

VolumeMap MapReader::read(std::string_view bytes) {
    const Layout l = layoutOf(bytes.substr(0, headerBytes), std::int64_t(bytes.size()));
    std::vector<float> samples(static_cast<std::size_t>(l.samples));
    convert(bytes.data() + l.offset, samples.size(), l.mode, l.header.swap, samples.data());
    return built(l, std::move(samples));
}

// The samples go from the file straight into the map a piece at a time, so
// reading costs the map and one piece, whatever the file's size.
VolumeMap MapReader::read(const std::filesystem::path& contentsOf) {
    const files::ReadableFile file(contentsOf);
    const std::string header = file.bytes(0, headerBytes);
    const Layout l = layoutOf(header, std::int64_t(std::min<std::uint64_t>(file.size(), INT64_MAX)));
    std::vector<float> samples(static_cast<std::size_t>(l.samples));
    constexpr std::size_t piece = std::size_t(1) << 22;
    std::string bytes(std::min<std::size_t>(piece, samples.size()) * std::size_t(l.width), '\0');
    for (std::size_t done = 0; done < samples.size();) {
        const std::size_t count = std::min(piece, samples.size() - done);
        const std::size_t wanted = count * std::size_t(l.width);
        const std::size_t got = file.read(std::uint64_t(l.offset) + done * std::size_t(l.width), bytes.data(), wanted);
        // The file was cut short after it was opened.
        if (got < wanted) throw MapReadError::truncated(l.samples, std::int64_t(done + got / std::size_t(l.width)));
        convert(bytes.data(), count, l.mode, l.header.swap, samples.data() + done);
        done += count;
    }
    return built(l, std::move(samples));
}

} // namespace quib
