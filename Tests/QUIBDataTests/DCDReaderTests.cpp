/*
 * Exercises the DCD trajectory reader on two real files and on small ones assembled in memory.
 * DCDShape turns header fields and frames into bytes, withWord and byteSwapped alter them, and
 * thrown and thrownWithin hand back the failure that reading raises so that it can be compared as
 * a value. Accepted and malformed shapes are read in both byte orders, since the reader has to
 * give the same frames or the same failure for either. Patches are written little-endian, so they
 * must be made before the bytes are swapped.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QUIBCore/Files.hpp"
#include "QUIBData/Files/DCDReader.hpp"
#include "FileFolderTest.hpp"

using namespace quib;
using namespace std::string_literals;
using Failure = DCDReader::Failure;
using Frames = std::vector<std::vector<Vec3>>;

namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

// A small DCD file written the way CHARMM lays it out: an 84-byte first
// record, an 84-byte title record, the atom-count record, then the frames.
// The header words and markers can be set to anything, to break the file.
struct DCDShape {
    // Stays the first member, because DCDShape{frames(3)} fills it by position. The designated
    // initialisers below also have to follow the order of declaration.
    Frames frames;
    std::int32_t atoms = 2;                               // NATOM as written; records hold the frames' own points
    std::optional<std::int32_t> announced = std::nullopt; // NSET; the number of frames when absent
    std::int32_t fixedAtoms = 0;
    std::int32_t cellFlag = 0;
    std::optional<bool> cellRecords = std::nullopt; // written when the flag is 1 unless said otherwise
    bool bigEndian = false;
    std::string stamp = "CORD";
    std::uint32_t titleMarker = 84;
    std::uint32_t atomCountMarker = 4;

    // Makes no attempt at consistency: the header words come from the fields, the record lengths
    // from the frames. With atoms = -2 and a frame of two points, the header says -2 while the
    // coordinate markers say 8, which is how a mismatch is produced.
    std::string bytes() const {
        std::string out;
        // Writes one 32-bit word in the chosen order: 84 becomes 54 00 00 00 in hex little-endian
        // and 00 00 00 54 big-endian. The stamp and the title text bypass it, so they are the same
        // bytes in both orders.
        auto word = [&](std::uint32_t w) {
            for (int k = 0; k < 4; ++k) out += char(bigEndian ? w >> (24 - 8 * k) : w >> (8 * k));
        };
        // Between this marker and its closing twin lie 21 words counting the stamp, which is 84
        // bytes. Adding or dropping a header word would make both markers wrong and shift the
        // offsets the tests patch.
        word(84);
        out += stamp;
        word(std::uint32_t(announced.value_or(std::int32_t(frames.size()))));
        for (int k = 0; k < 7; ++k) word(k == 1 ? 1 : 0); // start, interval, steps, reserved
        word(std::uint32_t(fixedAtoms));
        word(std::bit_cast<std::uint32_t>(0.02f));
        word(std::uint32_t(cellFlag));
        for (int k = 0; k < 8; ++k) word(0);
        word(24);
        word(84);
        // The title record holds a count of 1 and one 80-character line, so 4 + 80 = 84. Only the
        // leading marker can be falsified; the closing one stays 84.
        word(titleMarker);
        word(1);
        out += std::string(80, ' ');
        word(84);
        word(atomCountMarker);
        word(std::uint32_t(atoms));
        word(4);
        for (const auto& frame : frames) {
            // Setting cellRecords apart from the flag allows a file whose flag is 2 but which
            // still carries 48-byte cell records.
            if (cellRecords.value_or(cellFlag == 1)) {
                word(48);
                out += std::string(48, '\0');
                word(48);
            }
            for (std::size_t axis = 0; axis < 3; ++axis) {
                // Taken from the points actually written and not from atoms, so two points give 8
                // whatever the header claims.
                const auto length = std::uint32_t(4 * frame.size());
                word(length);
                for (const Vec3& v : frame) word(std::bit_cast<std::uint32_t>(v[axis]));
                word(length);
            }
        }
        return out;
    }
};

// Frame f of n atoms, every value distinct and exact in binary.
Frames frames(std::size_t count, std::size_t atoms = 2) {
    // Frame 1, atom 1, both counted from 0, is (1.25, -1.5, 101). Quarters and halves survive the
    // trip through bytes unchanged, so the tests can compare frames with plain equality.
    Frames out(count);
    for (std::size_t f = 0; f < count; ++f)
        for (std::size_t j = 0; j < atoms; ++j)
            out[f].push_back({float(f) + 0.25f * float(j), -float(f) - 0.5f, 100.f + float(j)});
    return out;
}

// The same file with every 32-bit word byte-swapped except the stamp: how a
// big-endian machine writes it, as long as every field is four bytes wide.
std::string byteSwapped(const std::string& bytes) {
    // The stamp occupies bytes 4 to 7 and is text, so it is skipped. One to three bytes left over
    // at the end do not make a word and stay as they are, which lets files that were cut short be
    // swapped too.
    std::string out = bytes;
    for (std::size_t k = 0; k + 4 <= out.size(); k += 4)
        if (k != 4) std::swap(out[k], out[k + 3]), std::swap(out[k + 1], out[k + 2]);
    return out;
}

// Overwrites four bytes in little-endian order at a byte offset. The offset is not checked, so at
// + 4 must not exceed the size; to make a lone word, the caller passes a four-character string and
// replaces it whole.
std::string withWord(std::string bytes, std::size_t at, std::uint32_t w) {
    for (int k = 0; k < 4; ++k) bytes[at + std::size_t(k)] = char(w >> (8 * k));
    return bytes;
}

// The first two records take 4 + 84 + 4 = 92 bytes each and the atom-count record 4 + 4 + 4 = 12,
// so 92 + 92 + 12 = 196.
constexpr std::size_t framesStart = 196; // where the first frame begins in a DCDShape file

// If nothing is thrown, the test is marked as failed here and tooShort is returned merely to have
// a value. A case that expects tooShort therefore still fails when the read succeeds. An exception
// of another type passes through to the test framework.
Failure thrown(const std::string& bytes, std::optional<std::int64_t> expecting) {
    try {
        DCDReader::read(bytes, expecting);
    } catch (const Failure& f) {
        return f;
    }
    ADD_FAILURE() << "read succeeded";
    return Failure::tooShort();
}

// The same as thrown, but with a bound on frames × atoms and no atom count to match.
Failure thrownWithin(const std::string& bytes, std::int64_t positions) {
    try {
        DCDReader::read(bytes, std::nullopt, positions);
    } catch (const Failure& f) {
        return f;
    }
    ADD_FAILURE() << "read succeeded";
    return Failure::tooShort();
}

} // namespace

TEST(DCDReader, RealTrajectoriesMatchTheirHeadersAndAPlainReading) {
    // The coordinates were read with a few lines of Python struct unpacking.
    struct Sample {
        std::size_t frame, atom; // from 1
        Vec3 position;
    };
    struct Case {
        std::string file;
        std::int32_t atoms;
        std::size_t frames;
        bool hasUnitCell;
        std::vector<Sample> samples;
    };
    const std::vector<Case> cases = {
        {"ala3.dcd",
         42,
         256,
         false,
         {{1, 1, {5.970190048217773f, 6.491909980773926f, 1.0193699598312378f}},
          {128, 21, {8.81013011932373f, 1.8694900274276733f, 1.3009999990463257f}},
          {256, 42, {13.325380325317383f, 1.5331300497055054f, 5.992539882659912f}}}},
        {"1l2y.dcd",
         304,
         38,
         true,
         {{1, 1, {-8.901000022888184f, 4.126999855041504f, -0.5550000071525574f}},
          {38, 304, {2.3469998836517334f, 9.51300048828125f, 2.047999858856201f}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = files::readWhole(fixtures / "traj" / c.file);
        const auto trajectory = DCDReader::read(bytes, c.atoms);
        EXPECT_EQ(trajectory.atomCount, c.atoms);
        EXPECT_EQ(trajectory.hasUnitCell, c.hasUnitCell);
        // Stops this test when the count is wrong, since the samples below index into the frames
        // without a check.
        ASSERT_EQ(trajectory.frames.size(), c.frames);
        for (const auto& frame : trajectory.frames) EXPECT_EQ(frame.size(), std::size_t(c.atoms));
        // Samples are numbered from 1 and the vectors from 0.
        for (const Sample& s : c.samples) EXPECT_EQ(trajectory.frames[s.frame - 1][s.atom - 1], s.position);
        // Swapping a real file gives a big-endian twin, which must produce an equal trajectory and
        // not merely equal samples.
        EXPECT_EQ(DCDReader::read(byteSwapped(bytes), c.atoms), trajectory);
    }
}

TEST(DCDReader, AcceptedShapesGiveTheirFramesInEitherByteOrder) {
    struct Case {
        std::string name;
        DCDShape shape;
        std::string tail; // bytes after the last frame
    };
    // The announced count does not limit what is read: with three frames present, announcing 2 or
    // 5 still yields three. It does decide how a tail is judged, since bytes too few for a frame
    // are ignored once the announced frames have been read. The negative atom count is kept as
    // written, because no coordinate record exists to contradict it.
    const std::vector<Case> cases = {
        {"ends after the last z record", {frames(3)}, ""},
        {"more frames than announced", {.frames = frames(3), .announced = 2}, ""},
        {"fewer frames than announced, at a frame boundary", {.frames = frames(3), .announced = 5}, ""},
        {"one stray byte after the announced frames", {frames(3)}, "x"},
        {"three stray bytes after the announced frames", {frames(3)}, "xyz"},
        {"cell records skipped", {.frames = frames(3), .cellFlag = 1}, ""},
        {"a cell marker past the end after the announced frames",
         {.frames = frames(3), .cellFlag = 1},
         "\xF0\xFF\xFF\xFF"},
        {"no frames", {frames(0)}, ""},
        {"no atoms", {.frames = frames(4, 0), .atoms = 0}, ""},
        {"a negative atom count and no frame data", {.frames = frames(0), .atoms = -2}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool bigEndian : {false, true}) {
            DCDShape shape = c.shape;
            shape.bigEndian = bigEndian;
            // The tail is appended as raw bytes in both orders. F0 FF FF FF is 4294967280 read
            // little-endian and 4043309055 read big-endian as an unsigned length, so it points
            // past the end either way.
            const auto trajectory = DCDReader::read(shape.bytes() + c.tail);
            EXPECT_EQ(trajectory.atomCount, shape.atoms);
            EXPECT_EQ(trajectory.hasUnitCell, shape.cellFlag == 1);
            EXPECT_EQ(trajectory.frames, shape.frames);
        }
    }
}

TEST(DCDReader, MalformedFilesGiveTypedFailures) {
    const std::string good = DCDShape{frames(3)}.bytes();
    const std::string withCells = DCDShape{.frames = frames(3), .cellFlag = 1}.bytes();
    // Three records, for x, y and z, each a 4-byte marker, two 4-byte floats and a closing marker:
    // 48 bytes.
    const std::size_t frameBytes = 3 * (4 + 8 + 4);
    // 196 + 96 + 16 = 308. Cutting at 308 + 4 + 5 leaves five coordinate bytes after the marker,
    // hence truncated(3, 8, 5). Cutting two bytes off the whole file leaves 8 + 2 = 10 after the z
    // marker, so the number found includes what remains of the closing marker.
    const std::size_t frame3y = framesStart + 2 * frameBytes + 16; // frame 3's y marker

    DCDShape fixed{frames(3)};
    fixed.fixedAtoms = 3;
    DCDShape veld{frames(1)};
    veld.stamp = "VELD";
    DCDShape invalidStamp{frames(1)};
    invalidStamp.stamp = "C\xFFRD";
    DCDShape farTitle{frames(1)};
    // The title's contents start at byte 96, and 96 + 4294967280 would wrap round to 80 in 32
    // bits, back inside the file. The sum has to be made in a wider type for the file to be found
    // too short.
    farTitle.titleMarker = 0xFFFFFFF0u;
    DCDShape wideCount{frames(1)};
    wideCount.atomCountMarker = 8;
    // Only a flag of 1 announces cell records, so the 48 here is taken for the x marker of frame
    // 1, where two atoms need 8.
    DCDShape flagTwo{.frames = frames(2), .cellFlag = 2, .cellRecords = true};
    DCDShape negative{.frames = frames(1), .atoms = -2};
    // Four bytes for each of 2147483647 atoms is 8589934588, more than 32 bits hold, so the
    // expected length must be computed wider than the marker it is compared with.
    DCDShape huge{.frames = frames(1), .atoms = 2147483647};
    DCDShape marked{.frames = {}, .atoms = 100000000}; // the atom-count record promises 400 MB of records

    struct Case {
        std::string name;
        std::string bytes;
        std::optional<std::int64_t> expecting;
        Failure failure;
    };
    // Several rows fix the order of the checks. Below 100 bytes the file is too short whatever it
    // holds; from 100 on, the first word is judged. A wrong atom count is reported ahead of fixed
    // atoms when a structure is given. Frame and atom numbers in the failures count from 1, so the
    // NAN in the second atom of the second frame is notFinite(2, 2).
    const std::vector<Case> cases = {
        {"99 bytes", good.substr(0, 99), {}, Failure::tooShort()},
        {"100 bytes with a bad first word",
         withWord(good, 0, 1234).substr(0, 100),
         {},
         Failure::notDCD("its first record is 1234 bytes, not 84")},
        {"8-byte markers",
         withWord(withWord(good, 0, 84), 4, 0),
         {},
         Failure::notDCD("its header says '\0\0\0\0', not 'CORD'"s)},
        {"velocities", veld.bytes(), {}, Failure::notDCD("its header says 'VELD', not 'CORD'")},
        {"a stamp that is not UTF-8",
         invalidStamp.bytes(),
         {},
         Failure::notDCD("its header says 'C\uFFFDRD', not 'CORD'")},
        {"a title marker near 2^32", farTitle.bytes(), {}, Failure::tooShort()},
        {"a header cut inside the atom-count record", good.substr(0, 190), {}, Failure::tooShort()},
        {"an 8-byte atom-count record", wideCount.bytes(), {}, Failure::notDCD("the atom-count record is not 4 bytes")},
        {"fixed atoms",
         fixed.bytes(),
         {},
         Failure::notDCD("it uses 3 fixed atoms, which store only free atoms after frame 1")},
        {"fixed atoms and another atom count", fixed.bytes(), 5, Failure::atomCountMismatch(2, 5)},
        {"another atom count", good, 3, Failure::atomCountMismatch(2, 3)},
        {"a negative atom count against a structure", negative.bytes(), 2, Failure::atomCountMismatch(-2, 2)},
        {"a negative atom count with frame data", negative.bytes(), {}, Failure::badMarker(1, -8, 8)},
        {"a cell record under flag 2", flagTwo.bytes(), {}, Failure::badMarker(1, 8, 48)},
        {"cut inside frame 3's y record", good.substr(0, frame3y + 4 + 5), {}, Failure::truncated(3, 8, 5)},
        {"cut after frame 3's y marker", good.substr(0, frame3y + 4), {}, Failure::truncated(3, 8, 0)},
        {"cut inside the last trailing marker", good.substr(0, good.size() - 2), {}, Failure::truncated(3, 8, 10)},
        {"a wrong x marker in frame 2", withWord(good, framesStart + frameBytes, 12), {}, Failure::badMarker(2, 8, 12)},
        // A marker is a signed length: -5 is said as -5, not as 4294967291.
        {"a negative y marker in frame 1", withWord(good, framesStart + 16, std::uint32_t(-5)), {},
         Failure::badMarker(1, 8, -5)},
        {"a NaN in frame 2", DCDShape{{{{1, 2, 3}, {4, 5, 6}}, {{1, 2, 3}, {4, NAN, 6}}}}.bytes(), {},
         Failure::notFinite(2, 2)},
        {"an infinity in frame 1", DCDShape{{{{INFINITY, 2, 3}, {4, 5, 6}}}}.bytes(), {}, Failure::notFinite(1, 1)},
        {"stray bytes after fewer frames than announced", withWord(good, 8, 4) + "ab", {}, Failure::truncated(4, 8, 2)},
        {"stray bytes where a cell record should be", withCells + "ab", {}, Failure::tooShort()},
        {"a cell marker past the end before the announced frames",
         withWord(withCells, 8, 4) + "\xF0\xFF\xFF\xFF",
         {},
         Failure::truncated(4, 8, 0)},
        {"an atom count no marker can match", huge.bytes(), {}, Failure::badMarker(1, 8589934588, 8)},
        {"records promised beyond the bytes present",
         marked.bytes() + withWord("....", 0, 400000000u) + "abcd",
         {},
         Failure::truncated(1, 400000000, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool bigEndian : {false, true}) {
            // Swapped, the bad first word would read as another number.
            if (bigEndian && c.name.starts_with("100 bytes")) continue;
            const Failure f = thrown(bigEndian ? byteSwapped(c.bytes) : c.bytes, c.expecting);
            // The failure carries numbers already decoded, so the same one is expected for both
            // byte orders.
            EXPECT_EQ(f, c.failure) << f.description() << (bigEndian ? " (big-endian)" : "");
        }
    }
}

TEST(DCDReader, FailuresDescribeThemselves) {
    // The advice in tooManyPositions is derived: 50000000 / 100000 = 500 frames fit, and 5000 /
    // 500 gives one in 10. Without atoms a frame counts as one position, so 2 frames fit, and 3 /
    // 2 is rounded up to one in 2, as rounding down would advise keeping them all.
    const std::vector<std::pair<Failure, std::string>> cases = {
        {Failure::notDCD("its first record is 1234 bytes, not 84"),
         "this is not a DCD trajectory: its first record is 1234 bytes, not 84"},
        {Failure::atomCountMismatch(304, 11552),
         "the trajectory has 304 atoms and the loaded structure has 11552. A trajectory carries no topology, so it can "
         "only be applied to the structure it was run on."},
        {Failure::truncated(3, 168, 5),
         "the trajectory ends inside frame 3: expected 168 bytes of coordinates and found 5"},
        {Failure::tooShort(), "this file is too short to be a DCD trajectory"},
        {Failure::badMarker(1, 7920, -5),
         "a coordinate record of frame 1 is marked as -5 bytes long, where the trajectory's atoms take 7920"},
        {Failure::tooManyPositions(5000, 100000, 50000000),
         "the trajectory holds 5000 frames of 100000 atoms, more than the 50000000 atom positions QUIB lays over one "
         "structure (500 frames of these atoms). Thin it to one frame in 10 with a trajectory tool, then open that"},
        {Failure::tooManyPositions(3, 0, 2),
         "the trajectory holds 3 frames of 0 atoms, more than the 2 atom positions QUIB lays over one structure (2 "
         "frames of these atoms). Thin it to one frame in 2 with a trajectory tool, then open that"},
        {Failure::notFinite(3, 12), "frame 3 gives atom 12 a coordinate that is not a finite number (NaN or "
                                    "infinite), so the frame cannot be drawn"},
    };
    for (const auto& [failure, text] : cases) {
        EXPECT_EQ(failure.description(), text);
        EXPECT_STREQ(failure.what(), text.c_str());
    }
}

// Frames × atoms is bounded: the file's length is held against the bound
// before a frame is read, and a file read from disk is read a record at a
// time, so a sparse file of gigabytes costs nothing to refuse.
class DCDFiles : public quib::testing::FileFolderTest {};

TEST_F(DCDFiles, FramesBeyondThePositionBoundAreRefusedBeforeTheyAreRead) {
    const std::string three = DCDShape{frames(3)}.bytes();
    // Three frames of two atoms are 6 positions, so the bound itself is allowed and 5 is the first
    // value to refuse them.
    EXPECT_EQ(DCDReader::read(three, 2, 6).frames.size(), 3u);
    EXPECT_EQ(thrownWithin(three, 5), Failure::tooManyPositions(3, 2, 5));
    // Atomless frames still count one each, since each is a model.
    EXPECT_EQ(thrownWithin(DCDShape{.frames = frames(4, 0), .atoms = 0}.bytes(), 3),
              Failure::tooManyPositions(4, 0, 3));

    const std::filesystem::path path = write("long.dcd", three);
    EXPECT_EQ(DCDReader::read(path, 2).frames, frames(3));
    // Six gigabytes of frames of two atoms, sparse, so it takes no disk.
    std::filesystem::resize_file(path, 6ull << 30);
    // The added stretch reads as zeros, so a reader that went frame by frame would stop at frame 4
    // over a marker of 0. Getting tooManyPositions instead shows that the length was judged first.
    try {
        DCDReader::read(path, 2);
        ADD_FAILURE() << "read";
    } catch (const Failure& f) {
        EXPECT_EQ(f.kind, Failure::Kind::tooManyPositions);
        // For this kind of failure, frame holds how many frames the length has room for, not the 3
        // in the header: (6442450944 − 196) / 48, rounded down, is 134217723.
        EXPECT_EQ(f.frame, std::int64_t((6ull << 30) - framesStart) / 48);
    }
}

TEST(DCDReader, RecognisesItsExtensionInAnyCase) {
    EXPECT_EQ(DCDReader::readableExtensions(), std::vector<std::string>{"dcd"});
    // Only the last extension counts, so run.dcd.gz is refused, and a bare dcd is a file name
    // without an extension.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"run.DCD", true}, {"/data/md/run.dcd", true}, {"run.Dcd", true}, {"run.xtc", false},
        {"dcd", false},    {"run.dcd.gz", false},
    };
    for (const auto& [name, readable] : cases) EXPECT_EQ(DCDReader::canRead(name), readable) << name;
}
