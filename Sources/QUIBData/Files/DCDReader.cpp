#include "QUIBData/Files/DCDReader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

#include "QUIBCore/Files.hpp"
#include "QUIBCore/InputLimits.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

DCDReader::Failure DCDReader::Failure::notDCD(std::string reason) {
    Failure f(Kind::notDCD, "this is not a DCD trajectory: " + reason);
    f.reason = std::move(reason);
    return f;
}

DCDReader::Failure DCDReader::Failure::atomCountMismatch(std::int64_t file, std::int64_t structure) {
    Failure f(Kind::atomCountMismatch,
              "the trajectory has " + numbers::integer(file) + " atoms and the loaded structure has " +
                  numbers::integer(structure) +
                  ". A trajectory carries no topology, so it can only be applied to the structure it was run on.");
    f.file = file;
    f.structure = structure;
    return f;
}

DCDReader::Failure DCDReader::Failure::inFrame(Kind kind, std::string message, std::int64_t frame,
                                               std::int64_t expected, std::int64_t got) {
    Failure f(kind, std::move(message));
    f.frame = frame;
    f.expected = expected;
    f.got = got;
    return f;
}

DCDReader::Failure DCDReader::Failure::truncated(std::int64_t frame, std::int64_t expected, std::int64_t got) {
    return inFrame(Kind::truncated,
                   "the trajectory ends inside frame " + numbers::integer(frame) + ": expected " +
                       numbers::integer(expected) + " bytes of coordinates and found " + numbers::integer(got),
                   frame, expected, got);
}

DCDReader::Failure DCDReader::Failure::badMarker(std::int64_t frame, std::int64_t expected, std::int64_t found) {
    return inFrame(Kind::badMarker,
                   "a coordinate record of frame " + numbers::integer(frame) + " is marked as " +
                       numbers::integer(found) + " bytes long, where the trajectory's atoms take " +
                       numbers::integer(expected),
                   frame, expected, found);
}

DCDReader::Failure DCDReader::Failure::tooManyPositions(std::int64_t frames, std::int64_t atoms,
                                                        std::int64_t positions) {
    const std::int64_t perFrame = std::max<std::int64_t>(atoms, 1);
    const std::int64_t fitting = std::max<std::int64_t>(positions / perFrame, 1);
    // Every k-th frame fits: k frames of the file for each one kept.
    const std::int64_t stride = frames / fitting + (frames % fitting != 0 ? 1 : 0);
    Failure f(Kind::tooManyPositions,
              "the trajectory holds " + numbers::integer(frames) + " frames of " + numbers::integer(atoms) +
                  " atoms, more than the " + numbers::integer(positions) +
                  " atom positions QUIB lays over one structure (" + numbers::integer(fitting) +
                  " frames of these atoms). Thin it to one frame in " +
                  numbers::integer(std::max<std::int64_t>(stride, 2)) + " with a trajectory tool, then open that");
    f.frame = frames;
    f.file = atoms;
    f.expected = positions;
    return f;
}

DCDReader::Failure DCDReader::Failure::notFinite(std::int64_t frame, std::int64_t atom) {
    Failure f(Kind::notFinite, "frame " + numbers::integer(frame) + " gives atom " + numbers::integer(atom) +
                                   " a coordinate that is not a finite number (NaN or infinite), so the frame "
                                   "cannot be drawn");
    f.frame = frame;
    f.got = atom;
    return f;
}

DCDReader::Failure DCDReader::Failure::tooShort() {
    return Failure(Kind::tooShort, "this file is too short to be a DCD trajectory");
}

namespace {

using Failure = DCDReader::Failure;

constexpr std::int64_t firstRecordLength = 84;
constexpr std::int64_t shortestFile = 100;
// A unit-cell record: its two markers around six doubles.
constexpr std::int64_t cellRecordBytes = 4 + 48 + 4;

// Where the bytes come from: memory, or a file read a record at a time.
struct Source {
    std::int64_t length = 0;
    // Copies `count` bytes at `at` into `into`; the caller has checked they lie inside `length`.
    std::function<void(std::int64_t at, std::size_t count, std::uint8_t* into)> copy;
};

// The file's bytes in its byte order. Positions are 64-bit: a marker near
// 2^32 added to a position cannot wrap, it only lands past the end.
struct Words {
    Source source;
    bool bigEndian = false;

    std::int64_t length() const { return source.length; }
    // The bytes from `at` to the end; 0 when `at` lies past it.
    std::int64_t left(std::int64_t at) const { return std::max<std::int64_t>(0, length() - at); }
    static std::uint32_t decoded(const std::uint8_t* b, bool bigEndian) {
        if (bigEndian) return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
        return std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[1]) << 8 | b[0];
    }
    // The caller has checked that four bytes remain at `at`.
    std::uint32_t word(std::int64_t at) const {
        std::uint8_t b[4];
        source.copy(at, 4, b);
        return decoded(b, bigEndian);
    }
};

// The header words the frames need.
struct Header {
    std::int32_t announcedFrames = 0; // NSET
    std::int32_t fixedAtoms = 0;      // NAMNF
    std::int32_t cellFlag = 0;
    std::int32_t atomCount = 0; // NATOM
    std::int64_t framesStart = 0;
};

// One pass over the file: the header, then the frames up to the end.
struct Pass {
    Words in;
    std::int64_t p = 0;
    std::vector<std::uint8_t> buffer; // one coordinate record, reused frame after frame

    // A 32-bit word at the cursor; a header that ends first is too short.
    std::uint32_t next() {
        if (in.left(p) < 4) throw Failure::tooShort();
        const std::uint32_t w = in.word(p);
        p += 4;
        return w;
    }

    Header header() {
        Header h;
        p = 8;
        h.announcedFrames = std::int32_t(next());
        p += 28; // start step, save interval, step count, reserved
        h.fixedAtoms = std::int32_t(next());
        p += 4; // time step
        h.cellFlag = std::int32_t(next());
        p += 32 + 4 + 4; // four-dimension flag and control words, version, trailing marker
        const std::int64_t title = next();
        p += title + 4;
        if (next() != 4) throw Failure::notDCD("the atom-count record is not 4 bytes");
        h.atomCount = std::int32_t(next());
        p += 4;
        h.framesStart = p;
        return h;
    }

    // Where the floats of one coordinate record start, after checking that
    // its marker holds `recordBytes` and that they and the trailing marker are
    // present. Empty when the file stops cleanly before an x record.
    std::optional<std::int64_t> record(const Header& h, std::int64_t framesRead, bool isX, std::int64_t recordBytes) {
        const std::int64_t frame = framesRead + 1;
        if (in.left(p) < 4) {
            if (isX && framesRead == h.announcedFrames) return std::nullopt;
            throw Failure::truncated(frame, recordBytes, in.left(p));
        }
        // Markers are signed 32-bit lengths, and the words say what the file says.
        const std::int64_t marker = std::int32_t(in.word(p));
        p += 4;
        if (marker != recordBytes) throw Failure::badMarker(frame, recordBytes, marker);
        if (in.left(p) < recordBytes + 4) throw Failure::truncated(frame, recordBytes, in.left(p));
        const std::int64_t start = p;
        p += recordBytes + 4;
        return start;
    }

    // Frames are read one record at a time, so the file is never held whole;
    // `positions` bounds frames × atoms, checked against what the file's
    // length can hold before the first frame and again at every frame.
    std::vector<std::vector<Vec3>> frames(const Header& h, std::int64_t positions) {
        const std::int64_t recordBytes = 4 * std::int64_t(h.atomCount);
        // A frame of no atoms still costs a model, so it counts as one position.
        const std::int64_t perFrame = std::max<std::int64_t>(h.atomCount, 1);
        const std::int64_t frameBytes = (h.cellFlag == 1 ? cellRecordBytes : 0) + 3 * (recordBytes + 8);
        // A negative atom count holds no frame: its first marker cannot match.
        const std::int64_t held = frameBytes > 0 ? in.left(h.framesStart) / frameBytes : 0;
        if (held > positions / perFrame) throw Failure::tooManyPositions(held, h.atomCount, positions);

        std::vector<std::vector<Vec3>> out;
        p = h.framesStart;
        while (p < in.length()) {
            if (h.cellFlag == 1) {
                const std::int64_t cell = next(); // the six values are not used
                p += cell + 4;
            }
            std::array<std::int64_t, 3> starts{};
            for (std::size_t axis = 0; axis < 3; ++axis) {
                auto start = record(h, std::int64_t(out.size()), axis == 0, recordBytes);
                if (!start) return out;
                starts[axis] = *start;
            }
            // Shorter cell records than the usual let more frames in than the estimate.
            if (std::int64_t(out.size()) + 1 > positions / perFrame)
                throw Failure::tooManyPositions(std::int64_t(out.size()) + 1, h.atomCount, positions);
            // All three records are present, so the frame's storage is backed by their bytes.
            std::vector<Vec3>& frame = out.emplace_back(std::size_t(h.atomCount));
            buffer.resize(std::size_t(recordBytes));
            for (std::size_t axis = 0; axis < 3; ++axis) {
                in.source.copy(starts[axis], buffer.size(), buffer.data());
                for (std::size_t j = 0; j < frame.size(); ++j)
                    frame[j][axis] = std::bit_cast<float>(Words::decoded(buffer.data() + 4 * j, in.bigEndian));
            }
            // Every frame's atoms are the structure's, so one that cannot be placed cannot be left out.
            for (std::size_t j = 0; j < frame.size(); ++j)
                if (!std::isfinite(frame[j].x) || !std::isfinite(frame[j].y) || !std::isfinite(frame[j].z))
                    throw Failure::notFinite(std::int64_t(out.size()), std::int64_t(j) + 1);
        }
        return out;
    }
};

// Bytes 4 to 7 as the user should see them: invalid UTF-8 shown as U+FFFD.
std::string stampText(const Words& in) {
    char raw[4];
    in.source.copy(4, 4, reinterpret_cast<std::uint8_t*>(raw));
    return text::encode(text::decode(std::string_view(raw, 4)));
}

DCDReader::Trajectory readFrom(Source source, std::optional<std::int64_t> expecting, std::int64_t positions) {
    if (source.length < shortestFile) throw Failure::tooShort();

    Pass pass{Words{std::move(source), false}, 0, {}};
    const std::uint32_t first = pass.in.word(0);
    if (first != firstRecordLength) {
        pass.in.bigEndian = true;
        if (pass.in.word(0) != firstRecordLength)
            throw Failure::notDCD("its first record is " + numbers::integer(std::int32_t(first)) + " bytes, not 84");
    }
    if (const std::string stamp = stampText(pass.in); stamp != "CORD")
        throw Failure::notDCD("its header says '" + stamp + "', not 'CORD'");

    const Header header = pass.header();
    if (expecting && *expecting != header.atomCount) throw Failure::atomCountMismatch(header.atomCount, *expecting);
    if (header.fixedAtoms != 0)
        throw Failure::notDCD("it uses " + numbers::integer(header.fixedAtoms) +
                              " fixed atoms, which store only free atoms after frame 1");

    DCDReader::Trajectory trajectory;
    trajectory.atomCount = header.atomCount;
    trajectory.hasUnitCell = header.cellFlag == 1;
    trajectory.frames = pass.frames(header, positions);
    return trajectory;
}

} // namespace

const std::vector<std::string>& DCDReader::readableExtensions() {
    static const std::vector<std::string> extensions{"dcd"};
    return extensions;
}

bool DCDReader::canRead(const std::filesystem::path& location) {
    const auto& known = readableExtensions();
    return std::find(known.begin(), known.end(), files::lowerExtension(location)) != known.end();
}

DCDReader::Trajectory DCDReader::read(std::span<const std::uint8_t> bytes, std::optional<std::int64_t> expecting,
                                      std::int64_t positions) {
    Source source{std::int64_t(bytes.size()), [bytes](std::int64_t at, std::size_t count, std::uint8_t* into) {
                      // A frame of no atoms reads nothing, into a buffer that may not exist.
                      if (count > 0) std::memcpy(into, bytes.data() + at, count);
                  }};
    return readFrom(std::move(source), expecting, positions);
}

DCDReader::Trajectory DCDReader::read(const std::filesystem::path& contentsOf, std::optional<std::int64_t> expecting,
                                      std::int64_t positions) {
    const files::ReadableFile file(contentsOf);
    const auto length = std::int64_t(std::min<std::uint64_t>(file.size(), INT64_MAX));
    Source source{length, [&file](std::int64_t at, std::size_t count, std::uint8_t* into) {
                      // A file cut short after it was opened leaves the bytes it no longer has unread.
                      const std::size_t got = file.read(std::uint64_t(at), reinterpret_cast<char*>(into), count);
                      if (got < count) throw Failure::tooShort();
                  }};
    return readFrom(std::move(source), expecting, positions);
}

} // namespace quib
