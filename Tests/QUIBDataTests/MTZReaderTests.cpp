/*
 * Checks that MTZ bytes turn into a header description, a table of reflections and a choice of
 * amplitude/phase columns, or into an MTZError whose exact text is compared. Real fixtures come
 * from disk; the other inputs are built in memory with MTZBuilder. Reading goes in two steps:
 * MTZReader::read gives the columns and counts, and MTZReader::reflections is then given counts to
 * find the floats. MTZColumnDetector works from the header result alone. The tests share only
 * constants, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "BuiltMTZ.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBData/Files/MTZReader.hpp"

using namespace quib;
using quib::testing::MTZBuilder;

namespace {

const std::string fixtures = QUIB_TEST_FIXTURES;

// The explicit string_view selects the overload that takes the file's bytes; a path object, as
// used for the 1cbs file further down, selects the one that reads from disk.
MTZFile readBytes(const std::string& bytes) { return MTZReader::read(std::string_view(bytes)); }

// Turns the outcome of a call into text, so a refusal and its wording are tested in one
// comparison. Only MTZError is caught: another exception leaves the helper and fails the test, and
// a call that throws nothing yields "(no error)", which matches no expected description.
std::string failure(const std::function<void()>& run) {
    try {
        run();
    } catch (const MTZError& e) {
        return e.description();
    }
    return "(no error)";
}

const std::vector<std::pair<std::string, char>> hkl{{"H", 'H'}, {"K", 'H'}, {"L", 'H'}};

// Works on a copy, so the shared hkl list stays as it is. The three index columns come first,
// which puts the first pair given here at columns 3 and 4.
std::vector<std::pair<std::string, char>> withPairs(std::vector<std::pair<std::string, char>> more) {
    auto columns = hkl;
    columns.insert(columns.end(), more.begin(), more.end());
    return columns;
}

// The fixture with every word of the file header and the table swapped, and
// the stamp a big-endian writer leaves.
std::string byteSwapped(std::string bytes, std::int64_t tableWords) {
    // Reverses one word in place by exchanging its outer and its inner bytes: 01 02 03 04 becomes
    // 04 03 02 01. The string must hold all four bytes from the given position.
    const auto swap = [&](std::size_t at) {
        std::swap(bytes[at], bytes[at + 3]), std::swap(bytes[at + 1], bytes[at + 2]);
    };
    // The word at byte 4 is the header location. Left unswapped, it would send a big-endian read
    // to the wrong place for the records.
    swap(4);
    bytes[8] = 0x11, bytes[9] = 0x11, bytes[10] = 0, bytes[11] = 0;
    // The table starts at byte 80 and its length comes from the caller: 17 columns of 367
    // reflections are 6239 words, ending at byte 25036. The header records are text and keep their
    // byte order.
    for (std::int64_t k = 0; k < tableWords; ++k) swap(std::size_t(80 + 4 * k));
    return bytes;
}

} // namespace

TEST(MTZReader, ReadsTheHeadersAndTablesOfTheFixtures) {
    struct Case {
        std::string file;
        std::size_t columns;
        std::int64_t reflections;
        VolumeMap::CellLengths lengths;
        VolumeMap::CellAngles angles;
        float high, low;
        int spaceGroup;
        std::string spaceGroupName;
        std::size_t symmetryOperators;
        std::vector<float> firstRow; // H, K, L, FWT, PHWT
    };
    const std::vector<Case> cases{
        {"1cbs_map.mtz",
         17,
         14540,
         {45.65f, 47.56f, 77.61f},
         {90, 90, 90},
         1.8001f,
         7.9992f,
         19,
         "P 21 21 21",
         4,
         {6, 0, 0, 84.889465f, 1.8979332e-06f}},
        {"5wkd_phases.mtz",
         17,
         367,
         {50.347f, 4.777f, 14.746f},
         {90, 101.73f, 90},
         1.8025f,
         24.6478f,
         5,
         "C 1 2 1",
         4,
         {-26, 0, 1, 0.54994106f, 180.00002f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = files::readWhole(fixtures + "/maps/" + c.file);
        const MTZFile file = readBytes(bytes);
        // ASSERT stops the test on a wrong count, because columns 10 and 11 are indexed next.
        ASSERT_EQ(file.columns.size(), c.columns);
        EXPECT_EQ(file.columns[0], (MTZColumn{"H", 'H'}));
        EXPECT_EQ(file.columns[10], (MTZColumn{"FWT", 'F'}));
        EXPECT_EQ(file.columns[11], (MTZColumn{"PHWT", 'P'}));
        EXPECT_EQ(file.reflectionCount, c.reflections);
        EXPECT_EQ(file.cellLengths, c.lengths);
        EXPECT_EQ(file.cellAngles, c.angles);
        // The resolution is calculated from the stored numbers, as the RESO cases further down
        // show, so it gets a tolerance; the cell lengths and angles are compared exactly.
        EXPECT_NEAR(file.resolutionRange.high, c.high, 1e-4);
        EXPECT_NEAR(file.resolutionRange.low, c.low, 1e-4);
        EXPECT_EQ(file.spaceGroupNumber, c.spaceGroup);
        EXPECT_EQ(file.spaceGroupName, c.spaceGroupName);
        EXPECT_EQ(file.symmetryOperators.size(), c.symmetryOperators);
        // Both fixtures have four operators, so the count cannot tell them apart. The text of the
        // second one can, and it is compared with its spacing.
        EXPECT_EQ(file.symmetryOperators.at(1), c.spaceGroup == 19 ? "-X+1/2,  -Y,  Z+1/2" : "-X,  Y,  -Z");

        const auto table = MTZReader::reflections(bytes, std::int64_t(file.columns.size()), file.reflectionCount);
        ASSERT_EQ(table.rowCount(), c.reflections);
        const auto row = table.row(0);
        // Takes the indices from columns 0 to 2 and the pair from 10 and 11, where FWT and PHWT
        // were found above.
        EXPECT_EQ((std::vector<float>{row[0], row[1], row[2], row[10], row[11]}), c.firstRow);

        // The same file written by a big-endian machine reads the same.
        const std::string swapped = byteSwapped(bytes, std::int64_t(c.columns) * c.reflections);
        const MTZFile again = readBytes(swapped);
        EXPECT_EQ(again.columns, file.columns);
        EXPECT_EQ(again.reflectionCount, file.reflectionCount);
        // Compares every float of the two tables. NaN does not equal itself, so this needs a
        // fixture whose table has none.
        EXPECT_EQ(MTZReader::reflections(swapped, std::int64_t(c.columns), c.reflections).values, table.values);
    }
}

TEST(MTZReader, RefusesMalformedFilesSayingWhatDisagrees) {
    // The accepted file that the broken ones start from. Its records begin with CELL at 0 and NCOL
    // at 1, and the cases replace them by position, so they depend on that order.
    MTZBuilder valid = MTZBuilder::labels(withPairs({{"FWT", 'F'}}));
    // Each change is made to a fresh copy, so one case cannot leak into the next.
    const auto with = [&](const std::function<void(MTZBuilder&)>& change) {
        MTZBuilder b = valid;
        change(b);
        return b.bytes();
    };
    const auto withoutRecord = [&](const std::string& prefix) {
        return with(
            [&](MTZBuilder& b) { std::erase_if(b.records, [&](const auto& r) { return r.starts_with(prefix); }); });
    };
    // Only the fourth stamp byte differs. The case cuts this to 80 bytes, the shortest length that
    // passes the size check, so the stamp is what gets refused.
    std::string notMTZ = valid.bytes();
    notMTZ[3] = '_';
    // Location 1000 means byte (1000 - 1) × 4 = 3996, past the end of this small file. Location
    // 20, next, means byte 76, inside the 80 bytes that come before the table.
    const std::string lateHeader = with([](MTZBuilder& b) { b.location = 1000; });
    const std::string earlyHeader = with([](MTZBuilder& b) { b.location = 20; });
    // Without NCOL both counts stay 0, so the message asks for no more than the 80 leading bytes,
    // yet the file is still refused.
    const std::string noNCOL = withoutRecord("NCOL");
    // The table really has to hold 8 × 1000 floats: with its 32080 bytes present the size checks
    // pass, and the mismatch between 8 declared columns and 7 COLUMN records is left to be
    // reported.
    const std::string sevenColumns = [] {
        MTZBuilder b =
            MTZBuilder::labels({{"A", 'F'}, {"B", 'F'}, {"C", 'F'}, {"D", 'F'}, {"E", 'F'}, {"F", 'F'}, {"G", 'F'}});
        b.values.assign(8 * 1000, 0.f);
        b.records[1] = "NCOL 8 1000 0";
        return b.bytes();
    }();
    // Ten rows of four floats end at byte 80 + 160 = 240. The file is longer than that, but its
    // header starts at byte 96, after a single row, so the declared table would run into the
    // records.
    const std::string intoHeader = with([](MTZBuilder& b) { b.records[1] = "NCOL 4 10 0"; });
    const std::string shortTable = with([](MTZBuilder& b) { b.records[1] = "NCOL 4 1000 0"; });
    // The largest signed 64-bit count: times 4 columns and 4 bytes it overflows, and a wrapped
    // product could look small enough to fit. The expected text therefore says "more than 2^63" in
    // place of a number.
    const std::string hugeCounts = with([](MTZBuilder& b) { b.records[1] = "NCOL 4 9223372036854775807 0"; });

    struct Case {
        std::string name, bytes, description;
    };
    const std::string wordsNote = " — the location is in 4-byte words and 1-indexed, so a factor of four or an "
                                  "off-by-one lands here.";
    const std::vector<Case> cases{
        {"79 bytes", valid.bytes().substr(0, 79), "MTZ is truncated: under 80 bytes."},
        {"no stamp", notMTZ.substr(0, 80), "No \"MTZ \" stamp: this is not an MTZ file."},
        {"location 0", with([](MTZBuilder& b) { b.location = 0; }), "MTZ is truncated: header location 0."},
        {"location -7", with([](MTZBuilder& b) { b.location = -7; }), "MTZ is truncated: header location -7."},
        {"location 20", earlyHeader,
         "MTZ is truncated: header at byte 76 of " + std::to_string(earlyHeader.size()) + wordsNote},
        {"past the end", lateHeader,
         "MTZ is truncated: header at byte 3996 of " + std::to_string(lateHeader.size()) + wordsNote},
        {"only the end record", with([](MTZBuilder& b) { b.records.clear(); }), "MTZ is truncated: no header records."},
        {"five cell numbers", with([](MTZBuilder& b) { b.records[0] = "CELL 10 20 30 90 90"; }),
         "MTZ is truncated: no usable CELL record."},
        {"a cell word", with([](MTZBuilder& b) { b.records[0] = "CELL 10 20 thirty 90 90 90"; }),
         "MTZ is truncated: no usable CELL record."},
        {"no cell", withoutRecord("CELL"), "MTZ is truncated: no usable CELL record."},
        {"no NCOL", noNCOL,
         "MTZ is truncated: NCOL says 0×0 reflections, needing 80 bytes; the file is " + std::to_string(noNCOL.size()) +
             "."},
        {"more rows than bytes", shortTable,
         "MTZ is truncated: NCOL says 4×1000 reflections, needing 16080 bytes; the file is " +
             std::to_string(shortTable.size()) + "."},
        {"rows into the header", intoHeader,
         "MTZ is truncated: NCOL says 4×10 reflections, needing 240 bytes before the header at byte 96."},
        {"counts past 64 bits", hugeCounts,
         "MTZ is truncated: NCOL says 4×9223372036854775807 reflections, needing more than 2^63 bytes; the file is " +
             std::to_string(hugeCounts.size()) + "."},
        {"seven COLUMN records for eight", sevenColumns,
         "MTZ is truncated: NCOL says 8 columns and 7 COLUMN records were found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure([&] { readBytes(c.bytes); }), c.description);
    }
    // The unchanged base has to be accepted; otherwise the refusals above could come from
    // something all the cases share.
    EXPECT_NO_THROW(readBytes(valid.bytes()));
}

TEST(MTZReader, ByteOrderComesFromTheMachineStamp) {
    struct Case {
        std::array<std::uint8_t, 4> stamp;
        bool bigEndian;
    };
    // A big-endian writer's real stamp is 0x11 0x11 0 0; stamps of no known
    // writer fall back to: big-endian when byte 8 is 0 and byte 11 is not.
    const std::vector<Case> cases{
        {{0x44, 0x41, 0, 0}, false}, {{0x11, 0x11, 0, 0}, true}, {{0, 0, 0x41, 0x44}, true},
        {{0, 0, 0, 0}, false},       {{0x21, 0, 0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.stamp[0]));
        MTZBuilder b = MTZBuilder::table(withPairs({{"FWT", 'F'}}), {1, 2, 3, 4.5f});
        b.stamp = c.stamp;
        // The stamp and the order of the words are set separately, so a case can pair them freely.
        // In 0 0 0x41 0x44 byte 8 is 0 and byte 11 is not, hence big-endian; 0x21 0 0 1 fails the
        // first half of that rule and stays little-endian.
        b.bigEndian = c.bigEndian;
        const std::string bytes = b.bytes();
        const MTZFile file = readBytes(bytes);
        EXPECT_EQ(MTZReader::reflections(bytes, 4, file.reflectionCount).values, (std::vector<float>{1, 2, 3, 4.5f}));
    }
}

TEST(MTZReader, OptionalRecordsFallBackQuietly) {
    struct Case {
        std::vector<std::string> records;
        // The record stores 1/d²: 0.0004 gives 1/√0.0004 = 50 and 0.25 gives 2. A stored 0 stays 0
        // instead of becoming infinite.
        MTZFile::ResolutionRange resolution;
        int spaceGroup;
        std::string name;
    };
    // One unreadable half drops the whole RESO record: "0.0004 x" leaves both ends at 0. In SYMINF
    // the fourth value is the group number; when it is missing or not numeric, the group falls
    // back to 1 with an empty name. A quoted name keeps its spaces.
    const std::vector<Case> cases{
        {{}, {0, 0}, 1, ""},
        {{"RESO 0.0004 0.25"}, {50, 2}, 1, ""},
        {{"RESO 0.0004"}, {0, 0}, 1, ""},
        {{"RESO 0.0004 x"}, {0, 0}, 1, ""},
        {{"RESO 0 0.25"}, {0, 2}, 1, ""},
        {{"SYMINF 4 4 P 19 'P 21 21 21' PG222"}, {0, 0}, 19, "P 21 21 21"},
        {{"SYMINF 4 4 P"}, {0, 0}, 1, ""},
        {{"SYMINF 4 4 P nineteen"}, {0, 0}, 1, ""},
        {{"SYMINF 2 2 P 4 P4 PG4"}, {0, 0}, 4, "P4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records.empty() ? "none" : c.records[0]);
        const MTZFile file = readBytes(MTZBuilder::table(hkl, {1, 2, 3}, c.records).bytes());
        EXPECT_EQ(file.resolutionRange, c.resolution);
        EXPECT_EQ(file.spaceGroupNumber, c.spaceGroup);
        EXPECT_EQ(file.spaceGroupName, c.name);
    }
}

TEST(MTZReader, ReflectionTableIsReadAsStoredWithinTheBytesPresent) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Eight floats make two rows of four. The NaN has to come through as it is, neither refused
    // nor turned into 0.
    const std::string bytes = MTZBuilder::table(withPairs({{"FWT", 'F'}}), {1, 0, 0, nan, 2, 0, 0, 7}).bytes();
    const auto table = MTZReader::reflections(bytes, 4, 2);
    EXPECT_EQ(table.rowCount(), 2);
    EXPECT_TRUE(std::isnan(table.row(0)[3]));
    EXPECT_EQ(table.row(1)[3], 7);

    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    // Negative counts, too many rows, and two overflows. With huge and 2 the product of the counts
    // already passes 64 bits; 4 × (huge / 4) still fits, at 9223372036854775804, and overflows
    // only when multiplied by the 4 bytes of a float.
    for (const auto& [columns, count] :
         std::vector<std::pair<std::int64_t, std::int64_t>>{{-4, 2}, {4, -2}, {4, 1000}, {huge, 2}, {4, huge / 4}}) {
        SCOPED_TRACE(std::to_string(columns) + "×" + std::to_string(count));
        EXPECT_EQ(failure([&, &columns = columns, &count = count] { MTZReader::reflections(bytes, columns, count); }),
                  "MTZ is truncated: reflection table.");
    }
}

TEST(MTZColumnDetector, ChoosesTheOnePairOfTheWantedKindOrSaysWhy) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, char>> columns;
        MapKind wanting;
        std::string result; // the pair, or the refusal's description
    };
    const std::string guessing = ". Name the pair explicitly — guessing would risk showing a different map with no "
                                 "indication.";
    // Labels match in any case, but the result has the convention's spelling, so fwt comes back as
    // FWT. Of a repeated label the first counts: the later fwt, of type Q, would leave no pair. A
    // refusal lists the pairs of another kind if there are some, and otherwise the plain column
    // labels, including the H, K, L that withPairs adds.
    const std::vector<Case> cases{
        {"labels in lower case", {{"fwt", 'F'}, {"phwt", 'P'}}, MapKind::twoFoFc, "FWT/PHWT"},
        {"the second convention", {{"2FOFCWT", 'F'}, {"PH2FOFCWT", 'P'}}, MapKind::twoFoFc, "2FOFCWT/PH2FOFCWT"},
        {"difference among others",
         {{"FWT", 'F'}, {"PHWT", 'P'}, {"DELFWT", 'F'}, {"PHDELWT", 'P'}},
         MapKind::difference,
         "DELFWT/PHDELWT"},
        {"first of a repeated label", {{"FWT", 'F'}, {"fwt", 'Q'}, {"PHWT", 'P'}}, MapKind::twoFoFc, "FWT/PHWT"},
        {"amplitude of type G",
         {{"FWT", 'G'}, {"PHWT", 'P'}, {"FP", 'F'}},
         MapKind::twoFoFc,
         "No conventional amplitude/phase pair found. Columns present: H, K, L, FWT, PHWT, FP" + guessing},
        {"only another kind",
         {{"DELFWT", 'F'}, {"PHDELWT", 'P'}},
         MapKind::twoFoFc,
         "No conventional amplitude/phase pair found. Columns present: DELFWT/PHDELWT" + guessing},
        {"two of the kind",
         {{"FWT", 'F'}, {"PHWT", 'P'}, {"2FOFCWT", 'F'}, {"PH2FOFCWT", 'P'}},
         MapKind::twoFoFc,
         "Several conventional pairs of the same kind are present: FWT/PHWT (2mFo-DFc), 2FOFCWT/PH2FOFCWT "
         "(2mFo-DFc). Choose one explicitly rather than have the viewer pick — \"choose wrong and you are looking "
         "at a different map with no indication\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MTZFile file = readBytes(MTZBuilder::labels(withPairs(c.columns)).bytes());
        // Receives either the pair or the refusal, so one comparison covers both outcomes.
        std::string got;
        try {
            const ColumnPairing p = MTZColumnDetector::detect(file, c.wanting);
            EXPECT_EQ(p.kind, c.wanting);
            got = p.amplitude + "/" + p.phase;
        } catch (const MTZError& e) {
            got = e.description();
        }
        EXPECT_EQ(got, c.result);
    }

    // The fixture offers three calculated pairs' worth of labels: two conventions are present.
    const MTZFile cbs = MTZReader::read(std::filesystem::path(fixtures + "/maps/1cbs_map.mtz"));
    std::vector<std::string> found;
    // No wanted kind is passed here, so pairs of several kinds come back; the comparison fixes
    // their order too.
    for (const ColumnPairing& p : MTZColumnDetector::candidates(cbs)) found.push_back(p.amplitude);
    EXPECT_EQ(found, (std::vector<std::string>{"FWT", "DELFWT", "FC_ALL", "FC"}));
}

TEST(ColumnPairing, DescribesThePairForTheNote) {
    // The conventions are addressed by position, so inserting one ahead of entry 0 or 2 changes
    // which pair is tested here.
    const ColumnPairing fwt = ColumnPairing::known()[0];
    EXPECT_EQ(fwt.describe(1.84f, std::nullopt), "FWT/PHWT → 2mFo-DFc, 1.8 Å");
    EXPECT_EQ(ColumnPairing::known()[2].describe(std::nullopt, std::nullopt), "DELFWT/PHDELWT → mFo-DFc");
    // A spacing of 2.0 / 3 = 0.67 is shown as 0.7. Each value that is absent, as in the line
    // above, drops its part of the text together with the comma.
    EXPECT_EQ(fwt.describe(2.0f, MTZColumnDetector::gridSpacing(2.0f, 3)), "FWT/PHWT → 2mFo-DFc, 2.0 Å, grid 0.7 Å");
    // A zero resolution or a zero divisor gives a spacing of 0, not an infinite one.
    EXPECT_EQ(MTZColumnDetector::gridSpacing(0, 3), 0);
    EXPECT_EQ(MTZColumnDetector::gridSpacing(2, 0), 0);
}
