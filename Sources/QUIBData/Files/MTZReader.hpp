#pragma once

// The MTZ reflection file reader and the choice of its amplitude/phase column pair.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Model/VolumeMap.hpp"

namespace quib {

// A conventional amplitude/phase pair of map coefficients.
struct ColumnPairing {
    std::string amplitude;
    std::string phase;
    MapKind kind;
    std::string convention; // the programs that write the pair under these labels

    // In candidate order: FWT/PHWT, 2FOFCWT/PH2FOFCWT, DELFWT/PHDELWT,
    // FOFCWT/PHFOFCWT, ANOM/PHANOM, FC_ALL/PHIC_ALL, FC/PHIC.
    static const std::vector<ColumnPairing>& known();

    // "FWT/PHWT → 2mFo-DFc, 1.8 Å, grid 0.6 Å"; each number only when given.
    std::string describe(std::optional<float> resolution, std::optional<float> gridSpacing) const;

    friend bool operator==(const ColumnPairing&, const ColumnPairing&) = default;
};

class MTZError : public Error {
public:
    enum class Kind : std::uint8_t { truncated, noUsablePairing, ambiguous, notAnMTZ };

    // The header disagrees with the file's size or with itself; the detail names the numbers.
    static MTZError truncated(std::string detail);
    static MTZError noUsablePairing(std::vector<std::string> available);
    static MTZError ambiguous(std::vector<ColumnPairing> candidates);
    static MTZError notAnMTZ();

    Kind kind;
    std::string detail;                    // truncated
    std::vector<std::string> available;    // noUsablePairing
    std::vector<ColumnPairing> candidates; // ambiguous

    friend bool operator==(const MTZError& a, const MTZError& b) {
        return a.kind == b.kind && a.detail == b.detail && a.available == b.available && a.candidates == b.candidates;
    }

private:
    MTZError(Kind kind, std::string message) : Error(std::move(message)), kind(kind) {}
};

struct MTZColumn {
    std::string label; // as written in its COLUMN record
    char type = 0;     // F for amplitudes, P for phases, H for Miller indices, ...

    friend bool operator==(const MTZColumn&, const MTZColumn&) = default;
};

// What the map path needs of an MTZ header.
struct MTZFile {
    struct ResolutionRange {
        float low = 0, high = 0; // Å; 0 when the file gives none
        friend bool operator==(const ResolutionRange&, const ResolutionRange&) = default;
    };

    std::vector<MTZColumn> columns; // in the order of the COLUMN records
    VolumeMap::CellLengths cellLengths;
    VolumeMap::CellAngles cellAngles;
    ResolutionRange resolutionRange;
    int spaceGroupNumber = 1; // from SYMINF; 1 when absent
    std::int64_t reflectionCount = 0;
    // The symmetry a map is expanded by: SYMINF's quoted symbol ("P 21 21 21";
    // empty when absent) and the SYMM records' operator texts, in file order.
    std::string spaceGroupName;
    std::vector<std::string> symmetryOperators;

    std::vector<std::string> columnLabels() const;
};

// The reflection rows, row after row, each of columnCount values exactly as
// stored (missing values stay NaN).
struct MTZReflectionTable {
    std::int64_t columnCount = 0;
    std::vector<float> values;

    std::int64_t rowCount() const { return columnCount > 0 ? std::int64_t(values.size()) / columnCount : 0; }
    std::span<const float> row(std::int64_t index) const {
        return {values.data() + index * columnCount, std::size_t(columnCount)};
    }
};

// Reads the header of an MTZ reflection file and its reflection table. Byte
// order comes from the machine stamp at bytes 8-11: its first byte's high
// half is 1 for a big-endian and 4 for a little-endian writer; any other
// stamp is big-endian when byte 8 is 0 and byte 11 is not.
struct MTZReader {
    MTZReader() = delete;

    // Throws MTZError (truncated, notAnMTZ).
    static MTZFile read(std::string_view bytes);
    // File-system errors pass unchanged.
    static MTZFile read(const std::filesystem::path& contentsOf);
    // `count` rows of `columns` values from byte 80 on; throws truncated with
    // the detail "reflection table" when the bytes are short of them, or a
    // count is negative or too large to address.
    static MTZReflectionTable reflections(std::string_view bytes, std::int64_t columns, std::int64_t count);
};

// Chooses the amplitude/phase pair of a wanted map kind, and refuses to guess.
struct MTZColumnDetector {
    MTZColumnDetector() = delete;

    // The known pairs whose labels (compared in upper case) name an F and a P
    // column of the file, in the order of ColumnPairing::known().
    static std::vector<ColumnPairing> candidates(const MTZFile& in);
    // The one candidate of the wanted kind; throws noUsablePairing or ambiguous.
    static ColumnPairing detect(const MTZFile& in, MapKind wanting);
    // resolution ÷ sampling when both are positive, otherwise 0.
    static float gridSpacing(float forResolution, float sampling);
};

} // namespace quib
