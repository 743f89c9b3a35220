/*
 * Opens map files through MapFile::read and checks the resulting map, its one-line note or the
 * text of the error. The extension picks the route: an .mtz file has its reflections summed onto a
 * grid, and the other files opened here are read as CCP4/MRC samples. Real maps and reference
 * results come from the fixtures folder, while small, broken or oversized files are built with
 * MTZBuilder and MapBytes and written to the test's own folder. Successful opens go through
 * open2FoFc, and refusals add failure around it to get the error as text.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BuiltMTZ.hpp"
#include "MapBytes.hpp"
#include "FileFolderTest.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBData/Files/MTZReader.hpp"
#include "QUIBData/Files/MapFile.hpp"
#include "QUIBData/Files/MapReader.hpp"
#include "QUIBData/Files/StructureFactorMap.hpp"

using namespace quib;
using quib::testing::MapBytes;
using quib::testing::MTZBuilder;

namespace {

const std::filesystem::path maps = std::filesystem::path(QUIB_TEST_FIXTURES) / "maps";

// The base class supplies dir, the test's folder, and write, which stores bytes under a name and
// returns the path.
class MapFileTest : public quib::testing::FileFolderTest {
protected:
    // The gzipped fixture unpacked beside the others under its plain name.
    std::filesystem::path gunzipped(const std::string& name) {
        gzFile file = gzopen((maps / name).c_str(), "rb");
        std::string out;
        char buffer[1 << 16];
        // gzread returns the number of bytes delivered, 0 at the end and a negative number on an
        // error. Both of the latter end the loop, so n is positive whenever it is used as a
        // length.
        for (int n; (n = gzread(file, buffer, sizeof buffer)) > 0;) out.append(buffer, std::size_t(n));
        gzclose(file);
        // Cuts off the last three characters, so "3nzd.ccp4.gz" is written as "3nzd.ccp4". The
        // name passed in must end in ".gz"; the extension left over is the one MapFile sees.
        return write(name.substr(0, name.size() - 3), out);
    }
};

// The grid argument is the number of points along the first cell edge; the other two edges follow
// from their lengths. A sharpenB of 0 means no sharpening, and the note then leaves it out.
MapFile::Opened open2FoFc(const std::filesystem::path& path, std::int64_t grid = 24, float sharpenB = 0) {
    return MapFile::read(path, MapKind::twoFoFc, grid, sharpenB);
}

// Catches the base class Error, so refusals of CCP4/MRC files and of MTZ files both come back as
// text.
std::string failure(const std::function<void()>& run) {
    try {
        run();
    } catch (const Error& e) {
        return e.description();
    }
    return "(no error)";
}

// Reads a file of bare 32-bit floats with no header, in the machine's own byte order. The length
// of the file gives the count.
std::vector<float> storedFloats(const std::filesystem::path& path) {
    const std::string bytes = files::readWhole(path);
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// Pearson correlation: means first, then the products of the deviations. Both vectors must have
// the same, non-zero length, since b is indexed by the size of a. A constant vector makes the
// divisor 0 and the result NaN, which fails a comparison with a threshold.
double correlation(const std::vector<float>& a, const std::vector<float>& b) {
    double ma = 0, mb = 0;
    for (std::size_t k = 0; k < a.size(); ++k) ma += a[k], mb += b[k];
    ma /= double(a.size()), mb /= double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        ab += (a[k] - ma) * (b[k] - mb);
        aa += (a[k] - ma) * (a[k] - ma);
        bb += (b[k] - mb) * (b[k] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

const std::vector<std::pair<std::string, char>> fwtColumns{
    {"H", 'H'}, {"K", 'H'}, {"L", 'H'}, {"FWT", 'F'}, {"PHWT", 'P'}};

} // namespace

TEST(MapFile, ReadsTheFourExtensionsInAnyCase) {
    EXPECT_EQ(MapFile::readableExtensions(), (std::vector<std::string>{"ccp4", "map", "mrc", "mtz"}));
    // Only the part after the last dot counts. "mtz" has no dot and so no extension, and
    // "a.ccp4.gz" ends in gz, which is why the gzipped fixture is unpacked before it is opened.
    for (const auto& [name, readable] : std::vector<std::pair<std::string, bool>>{{"a.ccp4", true},
                                                                                  {"MAP.MTZ", true},
                                                                                  {"emd.Map", true},
                                                                                  {"x.mrc", true},
                                                                                  {"data.txt", false},
                                                                                  {"mtz", false},
                                                                                  {"a.ccp4.gz", false}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(MapFile::canRead(name), readable);
    }
}

TEST_F(MapFileTest, EveryFixtureMapOpensWithItsNote) {
    struct Case {
        std::filesystem::path path;
        std::string note;
    };
    // For 1cbs the edges 45.65, 47.56 and 77.61 Å with 24 points on the first give 25.0 and 40.8,
    // rounded down to 25 and 40. For 5wkd the second edge would get 24 × 4.777 / 50.347 = 2.3
    // points and is raised to 4.
    const std::vector<Case> cases{
        {maps / "3pqr.ccp4", "3pqr.ccp4 · 69×100×59 grid"},
        {maps / "5i55_tiny.ccp4", "5i55_tiny.ccp4 · 8×6×10 grid"},
        {maps / "emd_3001.map", "emd_3001.map · 73×43×25 grid"},
        {gunzipped("3nzd.ccp4.gz"), "3nzd.ccp4 · 100×105×103 grid"},
        {maps / "1cbs_map.mtz", "FWT/PHWT → 2mFo-DFc, 1.8 Å · FFT 24×25×40 from 14540 reflections   [frozen]"},
        {maps / "5wkd_phases.mtz", "FWT/PHWT → 2mFo-DFc, 1.8 Å · FFT 24×4×7 from 367 reflections   [frozen]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        const MapFile::Opened opened = open2FoFc(c.path);
        EXPECT_EQ(opened.note, c.note);
        EXPECT_EQ(opened.map.sampleCount(), std::int64_t(opened.map.samples().size()));
        EXPECT_GT(opened.map.sigma(), 0);
        // For sample files MapFile adds nothing but the note: the map must equal what MapReader
        // gives directly.
        if (c.path.extension() != ".mtz") {
            EXPECT_EQ(opened.map, MapReader::read(c.path));
        }
    }
}

TEST(MapFile, MapsFromStructureFactorsAgreeWithGemmisSf2map) {
    // gemmi sums the same coefficients on the same grid (gemmi_sf2map_reference.sh):
    // an orthorhombic cell with screw axes, and a centred monoclinic one.
    for (const auto& [name, cell] : std::vector<std::pair<std::string, VolumeMap::CellAngles>>{
             {"1cbs_map", {90, 90, 90}}, {"5wkd_phases", {90, 101.73f, 90}}}) {
        SCOPED_TRACE(name);
        const VolumeMap map = open2FoFc(maps / (name + ".mtz")).map;
        // The 24 in the reference's name is its grid and matches the default of open2FoFc.
        // Changing that default calls for new reference files.
        const std::vector<float> theirs = storedFloats(maps / (name + ".sf2map-24.f32"));
        // A different length has to stop the test here, because correlation and the loop below
        // index both vectors by the length of one.
        ASSERT_EQ(map.samples().size(), theirs.size());
        EXPECT_EQ(map.cellAngles(), cell);
        // Correlation ignores scale and offset: a map twice as strong would still give 1. The
        // largest single difference is therefore checked as well.
        const double r = correlation(map.samples(), theirs);
        EXPECT_GE(r, 0.99);
        RecordProperty(name + "_correlation", std::to_string(r));
        double worst = 0;
        for (std::size_t k = 0; k < theirs.size(); ++k)
            worst = std::max(worst, double(std::abs(map.samples()[k] - theirs[k])));
        // The limit is a fraction of the map's own sigma, so it is equally strict for both maps
        // whatever the size of their values.
        EXPECT_LT(worst, 1e-4 * map.sigma());
        RecordProperty(name + "_worst_over_sigma", std::to_string(worst / map.sigma()));
    }
}

TEST_F(MapFileTest, GridNoteAndSharpeningOfAnMTZMap) {
    struct Case {
        std::string cell;
        std::vector<std::string> records;
        float sharpenB;
        std::string note;
    };
    // With 24 points on 60 Å, the 30 and 90 Å edges get 12 and 36. With 24 on 100 Å, a 10 Å edge
    // would get 2.4 and is raised to 4. A missing RESO record is shown as 0.0 Å and does not stop
    // the map from being made.
    const std::vector<Case> cases{
        {"CELL 60 30 90 90 90 90",
         {"RESO 0.0004 0.25"},
         0,
         "FWT/PHWT → 2mFo-DFc, 2.0 Å · FFT 24×12×36 from 2 reflections   [frozen]"},
        {"CELL 100 10 10 90 90 90",
         {"RESO 0.0004 0.25"},
         -50,
         "FWT/PHWT → 2mFo-DFc, 2.0 Å · FFT 24×4×4 from 2 reflections · sharpened -50.0 Å²   [frozen]"},
        {"CELL 60 30 90 90 90 90",
         {},
         12.5f,
         "FWT/PHWT → 2mFo-DFc, 0.0 Å · FFT 24×12×36 from 2 reflections · sharpened 12.5 Å²   [frozen]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // The last row has no amplitude and is not summed.
        const auto path = write(
            "MAP.MTZ",
            MTZBuilder::table(fwtColumns, {1, 0, 0, 10, 0, 0, 1, 1, 5, 90, 0, 0, 2, 0, 0}, c.records, c.cell).bytes());
        const MapFile::Opened first = open2FoFc(path, 24, c.sharpenB);
        EXPECT_EQ(first.note, c.note);
        // Opening the same file again with the same arguments must give an equal map and note.
        const MapFile::Opened again = open2FoFc(path, 24, c.sharpenB);
        EXPECT_EQ(again.map, first.map);
        EXPECT_EQ(again.note, first.note);
    }
}

TEST_F(MapFileTest, BrokenFilesGiveTheErrorOfTheirStep) {
    // A single reflection of amplitude 10 is enough to transform, so the cases using it fail on
    // their cell, grid or symmetry and not for want of data. The case "empty.mtz" has amplitude 0
    // instead.
    const std::vector<float> oneRow{1, 0, 0, 10, 0};
    const std::string bothPairs =
        MTZBuilder::labels(
            {{"H", 'H'}, {"K", 'H'}, {"L", 'H'}, {"FWT", 'F'}, {"PHWT", 'P'}, {"2FOFCWT", 'F'}, {"PH2FOFCWT", 'P'}})
            .bytes();
    const std::string shortMap = quib::testing::MapBytes(2, 2, 2).samples({1, 2, 3}).bytes();
    struct Case {
        std::string name, bytes;
        std::int64_t grid;
        std::string description;
    };
    // "data.txt" shows that an unlisted extension still goes to the CCP4/MRC reader. Angles of 10,
    // 10 and 90° cannot form a cell, because 10 + 10 is less than 90. Grids of 0 and INT64_MIN
    // appear in the message as given, while the other edges stay at 4. In "unknown.mtz" the number
    // 19 is not enough by itself when the name Q 9 is unknown.
    const std::vector<Case> cases{
        {"data.txt", "plain text", 24, "File is 10 bytes; an MRC header alone is 1024."},
        {"short.ccp4", shortMap, 24, "Header declares 8 samples; file holds 3."},
        {"stamp.map", quib::testing::MapBytes(1, 1, 1).samples({1}).stamp("ABCD").bytes(), 24,
         "No \"MAP \" stamp at word 53 (found \"ABCD\")."},
        {"short.mtz", "MTZ ", 24, "MTZ is truncated: under 80 bytes."},
        {"both.mtz", bothPairs, 24,
         "Several conventional pairs of the same kind are present: FWT/PHWT (2mFo-DFc), 2FOFCWT/PH2FOFCWT "
         "(2mFo-DFc). Choose one explicitly rather than have the viewer pick — \"choose wrong and you are looking "
         "at a different map with no indication\"."},
        {"empty.mtz", MTZBuilder::table(fwtColumns, {1, 0, 0, 0, 0}).bytes(), 24, "no reflections to transform"},
        {"flat.mtz", MTZBuilder::table(fwtColumns, oneRow, {}, "CELL 0 10 10 90 90 90").bytes(), 24,
         "MTZ is truncated: no usable CELL record."},
        {"sheared.mtz", MTZBuilder::table(fwtColumns, oneRow, {}, "CELL 10 10 10 10 10 90").bytes(), 24,
         "MTZ is truncated: no usable CELL record."},
        {"needle.mtz", MTZBuilder::table(fwtColumns, oneRow, {}, "CELL 1e-30 10 10 90 90 90").bytes(), 24,
         "MTZ is truncated: no usable CELL record."},
        {"grid0.mtz", MTZBuilder::table(fwtColumns, oneRow).bytes(), 0,
         "a map needs at least one grid point along each cell edge, not 0×4×4"},
        {"lowest.mtz", MTZBuilder::table(fwtColumns, oneRow).bytes(), INT64_MIN,
         "a map needs at least one grid point along each cell edge, not -9223372036854775808×4×4"},
        {"highest.mtz", MTZBuilder::table(fwtColumns, oneRow).bytes(), INT64_MAX,
         "MTZ is truncated: no usable CELL record."},
        {"unknown.mtz", MTZBuilder::table(fwtColumns, oneRow, {"SYMINF 2 2 Q 19 'Q 9' PG9"}).bytes(), 24,
         "the file names space group 19 (Q 9) but neither QUIB's table nor the file's SYMM records give its "
         "operators, so the map cannot be expanded by its symmetry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written under the case's own name, because the extension decides which reader gets the
        // bytes.
        const auto path = write(c.name, c.bytes);
        EXPECT_EQ(failure([&] { open2FoFc(path, c.grid); }), c.description);
    }
    // A missing file is reported by its own type, FileError; the wording is left open here.
    EXPECT_THROW(open2FoFc(dir / "missing.mtz"), FileError);
}

// A map's samples are read from the file straight into the map, so only the
// samples its header declares are read, whatever the file's size; a header
// declaring more than a map may hold, and an MTZ file over its limit, are
// refused before anything is read. Sparse files take no disk.
TEST_F(MapFileTest, LargeFilesCostOnlyWhatTheyDeclare) {
    const auto small = write("padded.ccp4", MapBytes(2, 2, 2).samples({1, 2, 3, 4, 5, 6, 7, 8}).bytes());
    // Grows the file to 6 GiB, although its header and eight samples fill only 1024 + 32 = 1056
    // bytes.
    std::filesystem::resize_file(small, 6ull << 30);
    const VolumeMap padded = MapReader::read(small);
    EXPECT_EQ(padded.samples(), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    // The overload that takes bytes in memory must give the same samples as the one that reads
    // from the file.
    EXPECT_EQ(padded.samples(), MapReader::read(MapBytes(2, 2, 2).samples({1, 2, 3, 4, 5, 6, 7, 8}).bytes()).samples());

    const auto large = write("large.mrc", MapBytes(2048, 2048, 2048).bytes());
    // Even at 6 GiB the file is shorter than the 32 GiB its header declares, yet the message
    // speaks of the limit: the limit on samples is checked before the length of the file.
    std::filesystem::resize_file(large, 6ull << 30);
    EXPECT_EQ(failure([&] { open2FoFc(large); }),
              "NC/NR/NS = 2048,2048,2048 declares 8589934592 samples, more than the 1073741824 (1024³) QUIB reads in "
              "one map.");
    // Within the limit, a header that declares more than the file holds is said so before the samples are allocated.
    const auto cut = write("cut.map", MapBytes(1024, 1024, 512).bytes());
    // 1024 × 1024 × 512 = 536870912 is half the limit, so the length check is the one that
    // answers. Only the 1024-byte header was written, hence 0 samples.
    EXPECT_EQ(failure([&] { open2FoFc(cut); }), "Header declares 536870912 samples; file holds 0.");

    const auto mtz = write("huge.mtz", "MTZ ");
    // The stamp is valid, so the size alone causes the refusal. 6 GiB is 6442450944 bytes, which
    // the message gives in decimal units as 6.4 GB.
    std::filesystem::resize_file(mtz, 6ull << 30);
    EXPECT_EQ(failure([&] { open2FoFc(mtz); }), "Could not read " + mtz.string() +
                                                    ": it is 6.4 GB, more than the 2 GB QUIB reads for an MTZ file.");
}
