#pragma once

// The CCP4/MRC density map reader.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Model/VolumeMap.hpp"

namespace quib {

class MapReadError : public Error {
public:
    enum class Kind : std::uint8_t {
        tooShort,
        notAMap,
        unsupportedMode,
        truncated,
        badAxisOrder,
        negativeGridSize,
        gridTooLarge,
        tooManySamples
    };

    static MapReadError tooShort(std::int64_t byteCount);
    // `found` is the four stamp bytes as UTF-8 text, invalid bytes replaced.
    static MapReadError notAMap(std::string found);
    static MapReadError unsupportedMode(std::int32_t mode);
    static MapReadError truncated(std::int64_t expected, std::int64_t got);
    static MapReadError badAxisOrder(std::int32_t col, std::int32_t row, std::int32_t sect);
    // NC, NR or NS below zero: no grid has a negative number of samples.
    static MapReadError negativeGridSize(std::int32_t columns, std::int32_t rows, std::int32_t sections);
    // NC × NR × NS beyond a signed 64-bit count.
    static MapReadError gridTooLarge(std::int32_t columns, std::int32_t rows, std::int32_t sections);
    // More samples than one map may hold (limits::mapSamples); `samples` is
    // kept in `expected`.
    static MapReadError tooManySamples(std::int32_t columns, std::int32_t rows, std::int32_t sections,
                                       std::int64_t samples);

    Kind kind;
    std::int64_t byteCount = 0;              // tooShort
    std::string found;                       // notAMap
    std::int32_t mode = 0;                   // unsupportedMode
    std::int64_t expected = 0, got = 0;      // truncated
    std::int32_t col = 0, row = 0, sect = 0; // badAxisOrder; the grid size for the grid cases

    friend bool operator==(const MapReadError& a, const MapReadError& b) {
        return a.kind == b.kind && a.byteCount == b.byteCount && a.found == b.found && a.mode == b.mode &&
               a.expected == b.expected && a.got == b.got && a.col == b.col && a.row == b.row && a.sect == b.sect;
    }

private:
    MapReadError(Kind kind, std::string message) : Error(std::move(message)), kind(kind) {}
};

// Reads CCP4/MRC density maps: modes 0 (signed bytes), 1 (signed 16-bit),
// 2 (32-bit floats) and 6 (unsigned 16-bit), samples kept in file order.
// Byte order comes from the machine stamp (word 54) when it names one, and
// otherwise from how the "MAP " stamp of word 53 reads. All or nothing: the
// first failing check throws MapReadError and nothing is returned. Nothing is
// allocated before the bytes to fill it are known to be present, and no map
// holds more than limits::mapSamples samples.
struct MapReader {
    MapReader() = default;

    static VolumeMap read(std::string_view bytes);
    // Bytes held in a string would otherwise convert to a path as readily.
    static VolumeMap read(const std::string& bytes) { return read(std::string_view(bytes)); }
    // The same from a file, whose samples are read straight into the map: a
    // file is never held whole, and a header that declares more samples than
    // a map may hold is refused before they are read. File-system errors pass unchanged.
    static VolumeMap read(const std::filesystem::path& contentsOf);
};

} // namespace quib
