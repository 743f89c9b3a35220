/*
 * Turns a density file into a VolumeMap plus a one-line note, choosing the road by file extension
 * alone. The CCP4/MRC road hands the path to MapReader and notes the grid it found. The MTZ road
 * parses the header, settles on one column pair, pulls the reflection rows, lays a grid in the
 * cell and sums the coefficients into a map. Errors from those steps are not caught here, so their
 * order decides which one a caller sees.
 */
#include "QUIBData/Files/MapFile.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "QUIBCore/Files.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Files/MTZReader.hpp"
#include "QUIBData/Files/MapReader.hpp"
#include "QUIBData/Files/StructureFactorMap.hpp"
#include "QUIBData/Geometry/CrystalFrame.hpp"

namespace quib {

namespace {

// Without the leading dot and in lower case, so "A.MTZ" gives "mtz". A name with no extension
// gives an empty string, and so does a bare ".mtz", which std::filesystem takes as a stem.
std::string extensionOf(const std::filesystem::path& path) {
    const std::string dotted = path.extension().string();
    return text::lowercased(dotted.empty() ? dotted : dotted.substr(1));
}

std::string gridText(std::int64_t x, std::int64_t y, std::int64_t z) {
    return numbers::integer(x) + "×" + numbers::integer(y) + "×" + numbers::integer(z);
}

UnitCell cellOf(const MTZFile& file) {
    return {file.cellLengths.a,    file.cellLengths.b,   file.cellLengths.c,
            file.cellAngles.alpha, file.cellAngles.beta, file.cellAngles.gamma};
}

// `grid` along a; along b and c the same spacing, at least 4 samples. A grid
// below 1 is left for the transform to refuse.
VolumeMap::GridSampling samplingFor(const MTZFile& file, std::int64_t grid) {
    const auto cell = cellOf(file);
    // The frame is built only as a test of the cell, and must come before cell.a is used as a
    // divisor below.
    if (!CrystalFrame::of(cell)) throw MTZError::truncated("no usable CELL record");
    if (grid < 1) return {grid, 4, 4};
    const auto along = [&](double edge) -> std::int64_t {
        // Truncation never makes the spacing finer than along a: with a = 50, grid = 100 and an
        // edge of 33.4, 66.8 becomes 66. An edge of 1.5 gives 3, which the minimum raises to 4.
        const double n = std::trunc(edge * double(grid) / cell.a);
        // Must precede the cast, since converting a NaN, an infinity or an oversized double to an
        // integer is undefined.
        if (!std::isfinite(n) || n > double(std::int64_t(1) << 53)) throw MTZError::truncated("no usable CELL record");
        return std::max<std::int64_t>(4, std::int64_t(n));
    };
    return {grid, along(cell.b), along(cell.c)};
}

MapFile::Opened readMTZ(const std::filesystem::path& path, MapKind kind, std::int64_t grid, float sharpenB) {
    const std::string bytes = files::readWhole(path, limits::mtz);
    const MTZFile file = MTZReader::read(std::string_view(bytes));
    // The pair is settled before the table is read, so a file without a usable pair fails on that
    // first.
    const ColumnPairing pairing = MTZColumnDetector::detect(file, kind);
    const auto table = MTZReader::reflections(bytes, std::int64_t(file.columns.size()), file.reflectionCount);
    const auto reflections = StructureFactors::reflections(table, file.columns, pairing);
    // Computed ahead of the empty check, so a bad cell is reported even when there are also no
    // reflections.
    const auto sampling = samplingFor(file, grid);
    if (reflections.empty()) throw StructureFactors::Failure::noReflections();

    VolumeMap map = StructureFactors::transform(reflections, cellOf(file), sampling, file.spaceGroupNumber,
                                                StructureFactors::operators(file), sharpenB);
    std::string note = pairing.describe(file.resolutionRange.high, std::nullopt) + " · FFT " +
                       gridText(sampling.x, sampling.y, sampling.z) + " from " +
                       numbers::integer(std::int64_t(reflections.size())) + " reflections";
    // A negative value is noted too; only exactly zero leaves the note out.
    if (sharpenB != 0) note += " · sharpened " + numbers::shortestFloat(sharpenB) + " Å²";
    return {std::move(map), note + "   [frozen]"};
}

} // namespace

const std::vector<std::string>& MapFile::readableExtensions() {
    static const std::vector<std::string> extensions{"ccp4", "map", "mrc", "mtz"};
    return extensions;
}

bool MapFile::canRead(const std::filesystem::path& url) {
    const auto& known = readableExtensions();
    return std::find(known.begin(), known.end(), extensionOf(url)) != known.end();
}

MapFile::Opened MapFile::read(const std::filesystem::path& contentsOf, MapKind kind, std::int64_t grid,
                              float sharpenB) {
    if (extensionOf(contentsOf) == "mtz") return readMTZ(contentsOf, kind, grid, sharpenB);
    VolumeMap map = MapReader::read(contentsOf);
    // Built before the return moves the map away, because it reads the map's dimensions.
    std::string note =
        contentsOf.filename().string() + " · " + gridText(map.columns(), map.rows(), map.sections()) + " grid";
    return {std::move(map), std::move(note)};
}

} // namespace quib
