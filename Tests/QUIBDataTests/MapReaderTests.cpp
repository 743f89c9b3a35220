/*
 * Tests MapReader in two ways: on four stored crystallographic and EM maps, and on small files
 * built in memory with MapBytes. The helpers load a fixture as bytes, patch or reverse header
 * words, and hand the result back to MapReader::read, whose VolumeMap or MapReadError is compared
 * with expected values. Header words are counted from 1, so word n starts at byte 4 * (n - 1), and
 * samples start at byte 1024 plus the extended header length. The tests share only constant data,
 * so they can run in any order.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "MapBytes.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBData/Files/MapReader.hpp"

using namespace quib;
using quib::testing::MapBytes;

namespace {

// QUIB_TEST_FIXTURES must be defined by the build as a string literal naming the fixture
// directory.
const std::filesystem::path maps = std::filesystem::path(QUIB_TEST_FIXTURES) / "maps";

// Decompresses a whole file into memory. gzread returns the number of decompressed bytes, which
// can be less than the buffer holds, so exactly n bytes are appended each time; a result of zero
// or below ends the loop.
std::string gunzipped(const std::filesystem::path& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot open " + path.string());
    std::string out;
    char buffer[1 << 16];
    for (int n; (n = gzread(file, buffer, sizeof buffer)) > 0;) out.append(buffer, std::size_t(n));
    gzclose(file);
    return out;
}

// Gives the uncompressed bytes of a fixture, so that tests can edit header words at fixed offsets
// whether or not the file is stored gzipped.
std::string fixtureBytes(const std::string& name) {
    const std::filesystem::path path = maps / name;
    return path.extension() == ".gz" ? gunzipped(path) : files::readWhole(path);
}

// Plain maps go through the path overload of read and gzipped ones through the bytes overload, so
// the fixture tests exercise both ways in.
VolumeMap fixture(const std::string& name) {
    return name.ends_with(".gz") ? MapReader::read(fixtureBytes(name)) : MapReader::read(maps / name);
}

// Reads header word n, counted from 1, in the host's byte order. The copy through memcpy avoids an
// unaligned or wrongly typed access. On a little-endian host this gives the true value only while
// the bytes have not been swapped yet.
std::int32_t wordOf(const std::string& bytes, int n) {
    std::int32_t v;
    std::memcpy(&v, bytes.data() + 4 * (n - 1), 4);
    return v;
}

// Takes a byte offset, not a word number: word 53, the text stamp, is at 208.
void swapWord(std::string& bytes, std::size_t at) { std::reverse(bytes.begin() + at, bytes.begin() + at + 4); }

// The file as a big-endian machine writes it: every number word and every
// four-byte sample reversed; the stamp, as text, only when asked.
std::string bigEndianCopy(std::string bytes, bool stampAsWord, unsigned char machineStamp) {
    // Word 24, the extended header length, has to be read before the loop below reverses it. A
    // negative length counts as zero, so the samples then start at 1024.
    const std::size_t samplesAt = 1024 + std::size_t(std::max(wordOf(bytes, 24), 0));
    // Words 53 and 54 are left out because they hold bytes rather than numbers: the text stamp and
    // the machine stamp, which are handled separately below. Words after 56 are label text and
    // keep their order, as does the extended header.
    for (int n = 1; n <= 56; ++n)
        if (n != 53 && n != 54) swapWord(bytes, std::size_t(4 * (n - 1)));
    if (stampAsWord) swapWord(bytes, 208);
    bytes[212] = char(machineStamp), bytes[213] = char(machineStamp);
    // Correct for four-byte samples only. The test of the other sample modes passes a file without
    // samples, for which this loop does nothing, and appends its own big-endian bytes.
    for (std::size_t at = samplesAt; at + 4 <= bytes.size(); at += 4) swapWord(bytes, at);
    return bytes;
}

// Returns the error that reading raises, so that callers can compare its value and its texts. An
// exception of another type is not caught and fails the test by itself.
MapReadError readError(const std::string& bytes) {
    try {
        MapReader::read(bytes);
    } catch (const MapReadError& e) {
        return e;
    }
    // ADD_FAILURE does not leave the function, so something must still be returned. A size of -1
    // cannot come from a real file, so the placeholder does not match an expected error by
    // accident.
    ADD_FAILURE() << "read without an error";
    return MapReadError::tooShort(-1);
}

// Expected contents of one fixture. Origin follows the file's own order of columns, rows and
// sections, while sampling, lengths and angles follow the cell axes. An axis order of {2, 1, 3}
// means that columns run along the second cell axis and rows along the first.
struct FixtureMap {
    const char* name;
    std::int64_t columns, rows, sections;
    VolumeMap::FileAxes origin;
    VolumeMap::GridSampling sampling;
    VolumeMap::CellLengths lengths;
    VolumeMap::CellAngles angles;
    VolumeMap::FileAxes axisOrder;
    int spaceGroup;
    float minValue, maxValue, meanValue, sigma, first, last;
};

// As the headers give them; the first and last samples as stored.
const FixtureMap fixtureMaps[] = {
    {"3pqr.ccp4",
     69,
     100,
     59,
     {-43, -98, 13},
     {252, 252, 120},
     {241.55f, 241.55f, 109.8625f},
     {90, 90, 120},
     {2, 1, 3},
     155,
     -0.5163028f,
     0.9091419f,
     -0.0025831545f,
     0.14218739f,
     -0.028059935f,
     -0.09540378f},
    {"5i55_tiny.ccp4",
     8,
     6,
     10,
     {50, -8, 40},
     {60, 24, 60},
     {29.45f, 10.5f, 29.7f},
     {90, 111.975f, 90},
     {2, 1, 3},
     4,
     -0.5310383f,
     2.398828f,
     0.3471205f,
     0.6912229f,
     0.054934993f,
     -0.29298663f},
    {"emd_3001.map",
     73,
     43,
     25,
     {0, -21, -12},
     {40, 12, 72},
     {17.93f, 4.71f, 33.03f},
     {90, 94.326f, 90},
     {3, 1, 2},
     4,
     -0.36814296f,
     0.72161025f,
     0.00053296669f,
     0.15705723f,
     0.042834472f,
     0.06724498f},
    {"3nzd.ccp4.gz",
     100,
     105,
     103,
     {-70, -96, -46},
     {144, 144, 132},
     {84.6125f, 84.6125f, 77.5875f},
     {90, 90, 120},
     {2, 1, 3},
     146,
     -1.0586319f,
     4.132736f,
     -0.0079666385f,
     0.40499368f,
     -0.14250815f,
     -0.040716615f},
};

// Compares each header field with the table, then uses the samples themselves to check that the
// data block was found and converted correctly.
TEST(MapReader, ReadsEveryFixtureMapAsItsHeaderDescribesIt) {
    for (const FixtureMap& f : fixtureMaps) {
        SCOPED_TRACE(f.name);
        const VolumeMap m = fixture(f.name);
        EXPECT_EQ(m.columns(), f.columns);
        EXPECT_EQ(m.rows(), f.rows);
        EXPECT_EQ(m.sections(), f.sections);
        // Must stop the test on a mismatch, because front() and back() below need a sample vector
        // that is not empty. For 5i55_tiny the count is 8 * 6 * 10 = 480.
        ASSERT_EQ(std::int64_t(m.samples().size()), f.columns * f.rows * f.sections);
        EXPECT_EQ(m.sampleCount(), std::int64_t(m.samples().size()));
        EXPECT_EQ(m.origin(), f.origin);
        EXPECT_EQ(m.gridSampling(), f.sampling);
        EXPECT_EQ(m.cellLengths(), f.lengths);
        EXPECT_EQ(m.cellAngles(), f.angles);
        EXPECT_EQ(m.axisOrder(), f.axisOrder);
        EXPECT_EQ(m.spaceGroup(), f.spaceGroup);
        EXPECT_EQ(m.sigmaBasis(), "whole map");
        EXPECT_FLOAT_EQ(m.meanValue(), f.meanValue);
        EXPECT_FLOAT_EQ(m.sigma(), f.sigma);
        // Compared exactly, since reading a stored 32-bit float involves no arithmetic. The first
        // sample would differ if the data offset were wrong, and the last if the count were.
        EXPECT_EQ(m.samples().front(), f.first);
        EXPECT_EQ(m.samples().back(), f.last);
        // The stored extremes are those of the samples read, so no sample was misplaced or misconverted.
        const auto [low, high] = std::ranges::minmax(m.samples());
        EXPECT_EQ(low, m.minValue());
        EXPECT_EQ(high, m.maxValue());
        EXPECT_FLOAT_EQ(m.minValue(), f.minValue);
        EXPECT_FLOAT_EQ(m.maxValue(), f.maxValue);
    }
}

// Clears the stored mean and deviation so that the reader has to compute both, then uses the
// original header values as the reference.
TEST(MapReader, StatisticsComputedFromTheSamplesAgreeWithTheFixtureHeaders) {
    for (const FixtureMap& f : fixtureMaps) {
        SCOPED_TRACE(f.name);
        std::string bytes = fixtureBytes(f.name);
        // Byte 84 is the start of word 22 and byte 216 the start of word 55. Zero has the same
        // bytes in either byte order, so the patch does not depend on how the fixture was written.
        std::memset(&bytes[4 * 21], 0, 4); // AMEAN
        std::memset(&bytes[4 * 54], 0, 4); // RMS
        const VolumeMap m = MapReader::read(bytes);
        EXPECT_NEAR(m.meanValue(), f.meanValue, 1e-6f);
        // The tolerance for the deviation is relative to its size; the one for the mean is
        // absolute, because these means lie close to zero, where a relative limit would be too
        // strict.
        EXPECT_NEAR(m.sigma(), f.sigma, 1e-6f * f.sigma);
    }
}

// gemmi's interpolation of the same maps, written by Benchmarks/compare_gemmi_maps.sh.
TEST(MapReader, SamplesObliqueFixtureMapsAsGemmiInterpolatesThem) {
    for (const FixtureMap& f : fixtureMaps) {
        SCOPED_TRACE(f.name);
        const VolumeMap m = fixture(f.name);
        // Cuts at the first dot, so "3nzd.ccp4.gz" loses both extensions and leads to
        // "3nzd.gemmi.txt".
        const std::string base = std::string(f.name).substr(0, std::string(f.name).find('.'));
        std::istringstream lines(files::readWhole(maps / (base + ".gemmi.txt")));
        int compared = 0;
        for (std::string line; std::getline(lines, line);) {
            // Blank lines and lines starting with # carry no data. Any other line holds x, y, z
            // and the expected density at that point.
            if (line.empty() || line[0] == '#') continue;
            std::istringstream in(line);
            float x, y, z, expected;
            in >> x >> y >> z >> expected;
            const std::optional<float> v = m.value({x, y, z});
            // value() returns an optional, so its presence is asserted before it is dereferenced.
            // The line is printed to show which point failed.
            ASSERT_TRUE(v) << line;
            // The limit is absolute up to a magnitude of 1 and relative above it: an expected
            // density of 4 allows a difference of 8e-6.
            EXPECT_NEAR(*v, expected, 2e-6f * std::max(1.f, std::abs(expected))) << line;
            ++compared;
        }
        // Without this count an empty or shortened reference file would pass with nothing
        // compared.
        EXPECT_EQ(compared, 64);
    }
}

// Writes one map in several byte layouts, each of which has to give a VolumeMap equal to the
// original's. The cases set the two clues, machine stamp and text stamp, together, singly and
// against each other.
TEST(MapReader, TakesTheByteOrderFromTheMachineStampAndElseFromTheMapStamp) {
    const std::string original = fixtureBytes("5i55_tiny.ccp4");
    const VolumeMap expected = MapReader::read(original);
    std::string reversedStamp = original;
    // Reversing four characters turns "MAP " into " PAM", while the numbers and the machine stamp
    // stay little-endian.
    swapWord(reversedStamp, 208);
    const struct {
        const char* name;
        std::string bytes;
    } sameMap[] = {
        {"big-endian, machine stamp set, stamp as text", bigEndianCopy(original, false, 0x11)},
        {"big-endian, no machine stamp, stamp swapped as a word", bigEndianCopy(original, true, 0)},
        {"big-endian, machine stamp set, stamp swapped as a word", bigEndianCopy(original, true, 0x11)},
        {"big-endian, machine stamp of another float format, stamp swapped", bigEndianCopy(original, true, 0x22)},
        {"little-endian machine stamp outranks a reversed stamp", reversedStamp},
    };
    for (const auto& c : sameMap) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MapReader::read(c.bytes), expected);
    }
    // Without a machine stamp the text stamp says little-endian, so the swapped axis words are refused.
    const MapReadError e = readError(bigEndianCopy(original, false, 0));
    // This fixture's axis words are 2, 1, 3. A big-endian 2 is stored as 00 00 00 02, which read
    // as little-endian is 2 << 24, so the error reports the shifted values.
    EXPECT_EQ(e, MapReadError::badAxisOrder(2 << 24, 1 << 24, 3 << 24));
}

// Each case spells the same four samples in both byte orders. Mode 0 has one-byte samples, so its
// two strings are equal. Modes 1 and 6 share the bytes 00 80, which mean -32768 when signed and
// 32768 when unsigned. The explicit string lengths are needed because the literals contain zero
// bytes.
TEST(MapReader, ConvertsEachSampleModeInEitherByteOrder) {
    const struct {
        std::int32_t mode;
        std::string littleEndian, bigEndian;
        std::vector<float> values;
    } cases[] = {
        {0, std::string("\x80\x7f\x00\xff", 4), std::string("\x80\x7f\x00\xff", 4), {-128, 127, 0, -1}},
        {1,
         std::string("\x00\x80\xff\x7f\x01\x00\xff\xff", 8),
         std::string("\x80\x00\x7f\xff\x00\x01\xff\xff", 8),
         {-32768, 32767, 1, -1}},
        {6,
         std::string("\x00\x80\xff\xff\x01\x00\x00\x00", 8),
         std::string("\x80\x00\xff\xff\x00\x01\x00\x00", 8),
         {32768, 65535, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string little = MapBytes(4, 1, 1).word(4, c.mode).sampleBytes(c.littleEndian).bytes();
        EXPECT_EQ(MapReader::read(little).samples(), c.values);
        // The header is swapped before any samples are attached, because bigEndianCopy would
        // reverse them in groups of four bytes and so exchange neighbouring two-byte samples.
        const std::string big = bigEndianCopy(MapBytes(4, 1, 1).word(4, c.mode).bytes(), false, 0x11) + c.bigEndian;
        EXPECT_EQ(MapReader::read(big).samples(), c.values);
    }
}

TEST(MapReader, ReadsTheHeaderFieldsItIsGiven) {
    // An empty grid is a map, with no spread and no mean to speak of.
    const VolumeMap empty = MapReader::read(MapBytes(0, 0, 0).bytes());
    EXPECT_EQ(empty.sampleCount(), 0);
    EXPECT_EQ(empty.sigma(), 0);
    EXPECT_EQ(empty.meanValue(), 0);

    // The extended header is skipped: the first sample follows it, and a negative length counts as none.
    const std::vector<float> four{1, 2, 3, 4};
    EXPECT_EQ(MapReader::read(MapBytes(4, 1, 1).extendedHeader(80).samples(four).bytes()).samples(), four);
    EXPECT_EQ(MapReader::read(MapBytes(4, 1, 1).word(24, -5).samples(four).bytes()).samples(), four);
    // Bytes after the last sample are ignored.
    EXPECT_EQ(MapReader::read(MapBytes(4, 1, 1).samples({1, 2, 3, 4, 5, 6}).bytes()).samples(), four);

    // Three zero axis words are read as the default order 1, 2, 3. The other two rows are cyclic
    // orders, which would come out differently if the permutation were inverted: the inverse of 3,
    // 1, 2 is 2, 3, 1.
    const struct {
        std::int32_t c, r, s;
        VolumeMap::FileAxes read;
    } axes[] = {{0, 0, 0, {1, 2, 3}}, {3, 1, 2, {3, 1, 2}}, {2, 3, 1, {2, 3, 1}}};
    for (const auto& a : axes)
        EXPECT_EQ(MapReader::read(MapBytes(1, 1, 1).word(17, a.c).word(18, a.r).word(19, a.s).samples({0}).bytes())
                      .axisOrder(),
                  a.read);

    // Almost every word gets a value of its own, so that exchanged fields show up. Cell lengths
    // and angles are passed as floats and the other words as integers, matching how each is
    // stored. The 2 * 3 * 4 grid needs 24 samples.
    const VolumeMap m = MapReader::read(MapBytes(2, 3, 4)
                                            .word(5, -1)
                                            .word(6, 2)
                                            .word(7, -3)
                                            .word(8, 40)
                                            .word(9, 50)
                                            .word(10, 60)
                                            .word(11, 20.f)
                                            .word(12, 30.f)
                                            .word(13, 40.f)
                                            .word(14, 80.f)
                                            .word(15, 100.f)
                                            .word(16, 110.f)
                                            .word(23, 19)
                                            .samples(std::vector<float>(24, 1.f))
                                            .bytes());
    EXPECT_EQ(m.origin(), (VolumeMap::FileAxes{-1, 2, -3}));
    EXPECT_EQ(m.gridSampling(), (VolumeMap::GridSampling{40, 50, 60}));
    EXPECT_EQ(m.cellLengths(), (VolumeMap::CellLengths{20, 30, 40}));
    EXPECT_EQ(m.cellAngles(), (VolumeMap::CellAngles{80, 100, 110}));
    EXPECT_EQ(m.spaceGroup(), 19);
}

// Mean and deviation are judged separately: a stored value that cannot be used is replaced while
// the other one is kept. With the stored mean 2.5 kept, the computed deviation is still taken
// about the samples' own mean 3, giving sqrt(14 / 4); about 2.5 it would be sqrt(15 / 4).
TEST(MapReader, KeepsStoredStatisticsOnlyWhereTheyAreUsable) {
    const std::vector<float> values{1, 2, 3, 6}; // mean 3, population deviation sqrt(3.5)
    const float deviation = std::sqrt(3.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float amean, rms, mean, sigma;
    } cases[] = {
        {"both stored", 2.5f, 0.75f, 2.5f, 0.75f},        {"RMS zero", 2.5f, 0, 2.5f, deviation},
        {"RMS negative", 2.5f, -1, 2.5f, deviation},      {"RMS infinite", 2.5f, inf, 2.5f, deviation},
        {"RMS not a number", 2.5f, nan, 2.5f, deviation}, {"negative mean stands", -0.2f, 0.75f, -0.2f, 0.75f},
        {"zero mean is recomputed", 0, 0.75f, 3, 0.75f},  {"mean not a number", nan, 0.75f, 3, 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VolumeMap m = MapReader::read(
            MapBytes(4, 1, 1).word(20, 0.f).word(21, 0.f).word(22, c.amean).word(55, c.rms).samples(values).bytes());
        EXPECT_FLOAT_EQ(m.meanValue(), c.mean);
        EXPECT_FLOAT_EQ(m.sigma(), c.sigma);
        // Never recomputed, even when plainly not the samples' extremes.
        EXPECT_EQ(m.minValue(), 0);
        // Words 20 and 21 were set to zero above, and zero is reported although the samples run
        // from 1 to 6.
        EXPECT_EQ(m.maxValue(), 0);
    }
}

// Several inputs are broken in more than one way, which fixes the order of the checks: axis order
// comes before mode, and mode before the sample count. One byte short leaves 31 bytes, hence 7
// whole samples of 8. A stamp byte that is not UTF-8 appears in the message as the replacement
// character EF BF BD.
TEST(MapReader, RefusesBrokenFilesWithTheFirstFailingCheck) {
    const std::string good = MapBytes(2, 2, 2).samples(std::vector<float>(8, 0.5f)).bytes();
    // The square of this value still fits in 64 bits, so that count can be reported in the
    // message; its cube does not fit and needs an error without a count.
    constexpr std::int32_t big = std::numeric_limits<std::int32_t>::max();
    const struct {
        const char* name;
        std::string bytes;
        MapReadError error;
        const char* description;
    } cases[] = {
        {"empty", "", MapReadError::tooShort(0), "File is 0 bytes; an MRC header alone is 1024."},
        {"a byte short of a header", good.substr(0, 1023), MapReadError::tooShort(1023),
         "File is 1023 bytes; an MRC header alone is 1024."},
        {"no stamp", MapBytes(2, 2, 2).stamp("ABC\xff").bytes(), MapReadError::notAMap("ABC\xef\xbf\xbd"),
         "No \"MAP \" stamp at word 53 (found \"ABC\xef\xbf\xbd\")."},
        {"repeated axis", MapBytes(2, 2, 2).word(17, 1).word(18, 1).word(19, 3).bytes(),
         MapReadError::badAxisOrder(1, 1, 3), "MAPC/MAPR/MAPS = 1,1,3 is not a permutation of 1,2,3."},
        {"axis out of range before the mode", MapBytes(2, 2, 2).word(17, 4).word(4, 3).bytes(),
         MapReadError::badAxisOrder(4, 2, 3), "MAPC/MAPR/MAPS = 4,2,3 is not a permutation of 1,2,3."},
        {"mode 3", MapBytes(2, 2, 2).word(4, 3).samples(std::vector<float>(8, 0)).bytes(),
         MapReadError::unsupportedMode(3), "MRC mode 3 is not supported (0, 1, 2 and 6 are)."},
        {"mode 4 without samples: the mode first", MapBytes(2, 2, 2).word(4, 4).bytes(),
         MapReadError::unsupportedMode(4), "MRC mode 4 is not supported (0, 1, 2 and 6 are)."},
        {"one byte short of the last sample", good.substr(0, good.size() - 1), MapReadError::truncated(8, 7),
         "Header declares 8 samples; file holds 7."},
        {"extended header past the end", MapBytes(2, 2, 2).word(24, 1 << 20).bytes(), MapReadError::truncated(8, 0),
         "Header declares 8 samples; file holds 0."},
        {"a count too large for the bytes to be counted", MapBytes(big, big, 1).bytes(),
         MapReadError::tooManySamples(big, big, 1, std::int64_t(big) * big),
         "NC/NR/NS = 2147483647,2147483647,1 declares 4611686014132420609 samples, more than the 1073741824 (1024³) "
         "QUIB reads in one map."},
        {"negative grid size", MapBytes(2, -1, 2).bytes(), MapReadError::negativeGridSize(2, -1, 2),
         "NC/NR/NS = 2,-1,2 is not a grid: a size is negative."},
        {"count beyond 64 bits", MapBytes(big, big, big).bytes(), MapReadError::gridTooLarge(big, big, big),
         "NC/NR/NS = 2147483647,2147483647,2147483647 declares more samples than can be counted."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MapReadError e = readError(c.bytes);
        EXPECT_EQ(e, c.error);
        EXPECT_EQ(e.description(), c.description);
        // what() returns a C string, so the text has to be compared with STREQ; EXPECT_EQ would
        // compare pointers.
        EXPECT_STREQ(e.what(), c.description);
    }
}

// A file that cannot be opened is reported as FileError, not wrapped in a MapReadError, so callers
// have to handle both types.
TEST(MapReader, PassesFileErrorsOnUnchanged) { EXPECT_THROW(MapReader::read(maps / "no such map.ccp4"), FileError); }

} // namespace
