#include "QUIBData/Files/DCDReader.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "QUIBCore/Files.hpp"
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

DCDReader::Failure DCDReader::Failure::truncated(std::int64_t frame, std::int64_t expected, std::int64_t got) {
    Failure f(Kind::truncated, "the trajectory ends inside frame " + numbers::integer(frame) + ": expected " +
                                   numbers::integer(expected) + " bytes of coordinates and found " +
                                   numbers::integer(got));
    f.frame = frame;
    f.expected = expected;
    f.got = got;
    return f;
}

DCDReader::Failure DCDReader::Failure::tooShort() {
    return Failure(Kind::tooShort, "this file is too short to be a DCD trajectory");
}

namespace {

using Failure = DCDReader::Failure;

constexpr std::int64_t firstRecordLength = 84;
constexpr std::int64_t shortestFile = 100;

// The file's bytes in its byte order. Positions are 64-bit: a marker near
// 2^32 added to a position cannot wrap, it only lands past the end.
struct Words {
    std::span<const std::uint8_t> bytes;
    bool bigEndian = false;

    std::int64_t length() const { return std::int64_t(bytes.size()); }
    // The bytes from `at` to the end; 0 when `at` lies past it.
    std::int64_t left(std::int64_t at) const { return std::max<std::int64_t>(0, length() - at); }
    // The caller has checked that four bytes remain at `at`.
    std::uint32_t word(std::int64_t at) const {
        const std::uint8_t* b = bytes.data() + at;
        if (bigEndian) return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
        return std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[1]) << 8 | b[0];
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
        const std::int64_t marker = in.word(p);
        p += 4;
        if (marker != recordBytes) throw Failure::truncated(frame, recordBytes, marker);
        if (in.left(p) < recordBytes + 4) throw Failure::truncated(frame, recordBytes, in.left(p));
        const std::int64_t start = p;
        p += recordBytes + 4;
        return start;
    }

    std::vector<std::vector<Vec3>> frames(const Header& h) {
        const std::int64_t recordBytes = 4 * std::int64_t(h.atomCount);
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
            // All three records are present, so the frame's storage is backed by their bytes.
            std::vector<Vec3>& frame = out.emplace_back(std::size_t(h.atomCount));
            for (std::size_t axis = 0; axis < 3; ++axis)
                for (std::size_t j = 0; j < frame.size(); ++j)
                    frame[j][axis] = std::bit_cast<float>(in.word(starts[axis] + 4 * std::int64_t(j)));
        }
        return out;
    }
};

// Bytes 4 to 7 as the user should see them: invalid UTF-8 shown as U+FFFD.
std::string stampText(std::span<const std::uint8_t> bytes) {
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()) + 4, 4);
    return text::encode(text::decode(raw));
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

DCDReader::Trajectory DCDReader::read(std::span<const std::uint8_t> bytes, std::optional<std::int64_t> expecting) {
    if (std::int64_t(bytes.size()) < shortestFile) throw Failure::tooShort();

    Pass pass{Words{bytes, false}};
    const std::uint32_t first = pass.in.word(0);
    if (first != firstRecordLength) {
        pass.in.bigEndian = true;
        if (pass.in.word(0) != firstRecordLength)
            throw Failure::notDCD("its first record is " + numbers::integer(first) + " bytes, not 84");
    }
    if (const std::string stamp = stampText(bytes); stamp != "CORD")
        throw Failure::notDCD("its header says '" + stamp + "', not 'CORD'");

    const Header header = pass.header();
    if (expecting && *expecting != header.atomCount) throw Failure::atomCountMismatch(header.atomCount, *expecting);
    if (header.fixedAtoms != 0)
        throw Failure::notDCD("it uses " + numbers::integer(header.fixedAtoms) +
                              " fixed atoms, which store only free atoms after frame 1");

    Trajectory trajectory;
    trajectory.atomCount = header.atomCount;
    trajectory.hasUnitCell = header.cellFlag == 1;
    trajectory.frames = pass.frames(header);
    return trajectory;
}

} // namespace quib
