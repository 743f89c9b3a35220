#pragma once

// The reader of CHARMM/NAMD DCD trajectories.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBCore/InputLimits.hpp"
#include "QUIBData/Geometry/Vec3.hpp"

namespace quib {

// Reads a CHARMM/NAMD DCD trajectory: a header, then frame after frame the x,
// y and z coordinates of every atom as 32-bit floats in length-marked records,
// in either byte order. It carries no topology, so it is laid over a loaded
// structure with the same atom count (TrajectoryAttachment).
struct DCDReader {
    DCDReader() = delete;

    struct Trajectory {
        std::int32_t atomCount = 0;            // from the atom-count record
        std::vector<std::vector<Vec3>> frames; // frame k lists atom j at index j
        bool hasUnitCell = false;              // every frame began with a cell record

        friend bool operator==(const Trajectory&, const Trajectory&) = default;
    };

    class Failure : public Error {
    public:
        enum class Kind : std::uint8_t { notDCD, atomCountMismatch, truncated, badMarker, tooManyPositions, notFinite,
                                        tooShort };

        static Failure notDCD(std::string reason);
        static Failure atomCountMismatch(std::int64_t file, std::int64_t structure);
        // `frame` counts from 1; `expected` is the bytes of one coordinate record.
        static Failure truncated(std::int64_t frame, std::int64_t expected, std::int64_t got);
        // A coordinate record whose marker, read as the signed length it is,
        // is not the bytes the atom count gives; kept in `expected` and `got`.
        static Failure badMarker(std::int64_t frame, std::int64_t expected, std::int64_t found);
        // More frames × atoms than `positions`; the frames in `frame`, the
        // atoms in `file`, the bound in `expected`.
        static Failure tooManyPositions(std::int64_t frames, std::int64_t atoms, std::int64_t positions);
        // A frame places an atom at a NaN or infinite coordinate; both count
        // from 1, the atom kept in `got`. The whole trajectory is refused: a
        // frame must move every atom of the structure.
        static Failure notFinite(std::int64_t frame, std::int64_t atom);
        static Failure tooShort();

        Kind kind;
        std::string reason;         // notDCD
        std::int64_t file = 0;      // atomCountMismatch
        std::int64_t structure = 0; // atomCountMismatch
        std::int64_t frame = 0;     // truncated, badMarker, notFinite
        std::int64_t expected = 0;  // truncated, badMarker
        std::int64_t got = 0;       // truncated, badMarker; the atom of notFinite

        friend bool operator==(const Failure& a, const Failure& b) {
            return a.kind == b.kind && a.reason == b.reason && a.file == b.file && a.structure == b.structure &&
                   a.frame == b.frame && a.expected == b.expected && a.got == b.got;
        }

    private:
        Failure(Kind kind, std::string message) : Error(std::move(message)), kind(kind) {}
        // A failure inside a frame, with what it expected and what it found.
        static Failure inFrame(Kind kind, std::string message, std::int64_t frame, std::int64_t expected,
                               std::int64_t got);
    };

    // "dcd": lower case, without the dot.
    static const std::vector<std::string>& readableExtensions();
    // Whether the location's extension, in any letter case, is one of them.
    static bool canRead(const std::filesystem::path& location);

    // The whole file. With an expected atom count, a file of another size is
    // refused as soon as its header is read, before any frame is decoded.
    // Every read is bounded by the bytes present, and coordinates are stored
    // only once a record's marker has matched and its bytes are there. A file
    // whose length holds more than `positions` atom positions (frames ×
    // atoms) is refused before its first frame is read.
    // Throws Failure; nothing partial is returned.
    static Trajectory read(std::span<const std::uint8_t> bytes, std::optional<std::int64_t> expecting = std::nullopt,
                           std::int64_t positions = limits::trajectoryPositions);
    static Trajectory read(std::string_view bytes, std::optional<std::int64_t> expecting = std::nullopt,
                           std::int64_t positions = limits::trajectoryPositions) {
        return read(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), expecting,
                    positions);
    }
    // Bytes held in a string would otherwise convert to a path as readily.
    static Trajectory read(const std::string& bytes, std::optional<std::int64_t> expecting = std::nullopt,
                           std::int64_t positions = limits::trajectoryPositions) {
        return read(std::string_view(bytes), expecting, positions);
    }
    // The same from a file, read a record at a time, so that no more than the
    // frames kept and one record are ever held. Also throws FileError.
    static Trajectory read(const std::filesystem::path& contentsOf,
                           std::optional<std::int64_t> expecting = std::nullopt,
                           std::int64_t positions = limits::trajectoryPositions);
};

} // namespace quib
