/*
 * Reads the header of an MTZ reflection file, extracts its reflection table as floats in a
 * separate call, and picks conventional amplitude and phase columns for a map. Reading the header
 * starts with the byte order and the header location, then collects the text records and draws the
 * cell, counts, columns and symmetry from them. Sizes the file claims are checked against its real
 * length before they are used. The table call takes its counts from the caller, who is expected to
 * pass those of a header read from the same bytes. Column detection works on the parsed header
 * alone.
 */
#include "QUIBData/Files/MTZReader.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "QUIBCore/Files.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

constexpr std::int64_t tableStart = 80; // the reflection table follows the 80-byte file header
// Header records have a fixed width and no line breaks, so the reader steps by this length.
constexpr std::int64_t recordLength = 80;

std::string joinedPairs(const std::vector<ColumnPairing>& pairs, bool withKind) {
    std::vector<std::string> parts;
    for (const ColumnPairing& p : pairs) {
        std::string part = p.amplitude + "/" + p.phase;
        if (withKind) part += " (" + std::string(p.kind.rawValue()) + ")";
        parts.push_back(std::move(part));
    }
    return text::join(parts, ", ");
}

} // namespace

// Built on first use and kept for the life of the program, so the reference stays valid. The order
// here is the order in which candidates are reported. Several entries share a kind, so a file with
// both FC_ALL and FC pairs is ambiguous when a calculated map is wanted.
const std::vector<ColumnPairing>& ColumnPairing::known() {
    static const std::vector<ColumnPairing> pairs{
        {"FWT", "PHWT", MapKind::twoFoFc, "PHENIX/REFMAC"},
        {"2FOFCWT", "PH2FOFCWT", MapKind::twoFoFc, "PHENIX"},
        {"DELFWT", "PHDELWT", MapKind::difference, "PHENIX/REFMAC"},
        {"FOFCWT", "PHFOFCWT", MapKind::difference, "PHENIX"},
        {"ANOM", "PHANOM", MapKind::anomalous, "PHENIX"},
        {"FC_ALL", "PHIC_ALL", MapKind::calculated, "PHENIX"},
        {"FC", "PHIC", MapKind::calculated, "REFMAC"},
    };
    return pairs;
}

// Appends only the parts that are given: a resolution of 1.8 adds ", 1.8 Å", and an absent one
// adds nothing.
std::string ColumnPairing::describe(std::optional<float> resolution, std::optional<float> gridSpacing) const {
    std::string out = amplitude + "/" + phase + " → " + std::string(kind.rawValue());
    if (resolution) out += ", " + numbers::fixed(*resolution, 1) + " Å";
    if (gridSpacing) out += ", grid " + numbers::fixed(*gridSpacing, 1) + " Å";
    return out;
}

MTZError MTZError::truncated(std::string detail) {
    // The message must be built before the detail is moved into the error. The two factories below
    // follow the same order with their lists.
    MTZError e(Kind::truncated, "MTZ is truncated: " + detail + ".");
    e.detail = std::move(detail);
    return e;
}

MTZError MTZError::noUsablePairing(std::vector<std::string> available) {
    MTZError e(Kind::noUsablePairing,
               "No conventional amplitude/phase pair found. Columns present: " + text::join(available, ", ") +
                   ". Name the pair explicitly — guessing would risk showing a different map with no indication.");
    e.available = std::move(available);
    return e;
}

MTZError MTZError::ambiguous(std::vector<ColumnPairing> candidates) {
    MTZError e(Kind::ambiguous,
               "Several conventional pairs of the same kind are present: " + joinedPairs(candidates, true) +
                   ". Choose one explicitly rather than have the viewer pick — \"choose wrong and "
                   "you are looking at a different map with no indication\".");
    e.candidates = std::move(candidates);
    return e;
}

MTZError MTZError::notAnMTZ() { return MTZError(Kind::notAnMTZ, "No \"MTZ \" stamp: this is not an MTZ file."); }

std::vector<std::string> MTZFile::columnLabels() const {
    std::vector<std::string> labels;
    for (const MTZColumn& c : columns) labels.push_back(c.label);
    return labels;
}

namespace {

// Whether the header location and the reflection values are big-endian.
bool bigEndian(std::string_view bytes) {
    // Reads up to byte 11, so callers must have checked the length first.
    const auto byte = [&](std::size_t k) { return std::uint8_t(bytes[k]); };
    // The upper half of the byte decides: 0x44 gives 4 and means little-endian, 0x11 gives 1 and
    // means big-endian.
    switch (byte(8) >> 4) { // the real-number format of the writing machine
    case 1: return true;
    case 4: return false;
    // Without a known format, a zero first byte and a non-zero last byte mark the four bytes as a
    // small big-endian number, such as 00 00 00 01.
    default: return byte(8) == 0 && byte(11) != 0;
    }
}

// Here swapped means the file is big-endian; on a big-endian host the flag is inverted, so the
// same call works on both. The bytes 00 00 00 15 (hex) with the flag set load as 0x15000000 on a
// little-endian host and are turned into 21. Copying avoids an unaligned read. The caller
// guarantees four bytes at the position.
std::uint32_t word(std::string_view bytes, std::size_t at, bool swapped) {
    std::uint32_t w = 0;
    std::memcpy(&w, bytes.data() + at, 4);
    if constexpr (std::endian::native == std::endian::big) swapped = !swapped;
    return swapped ? __builtin_bswap32(w) : w;
}

// 80 + 4 × columns × rows, or none when that does not fit 64 bits.
std::optional<std::int64_t> tableEnd(std::int64_t columns, std::int64_t rows) {
    std::int64_t cells = 0, bytes = 0;
    // Each step runs only if the one before it fitted. 8 columns by 1000 rows give 80 + 32000 =
    // 32080. Two negative counts would also give a positive result, so callers test the signs
    // themselves.
    if (__builtin_mul_overflow(columns, rows, &cells) || __builtin_mul_overflow(cells, std::int64_t(4), &bytes) ||
        __builtin_add_overflow(bytes, tableStart, &bytes))
        return std::nullopt;
    return bytes;
}

std::string asText(std::string_view bytes) {
    return text::isAscii(bytes) ? std::string(bytes) : text::encode(text::decode(bytes));
}

// Returns a view into its argument, which must outlive the result.
std::string_view trimSpacesAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The header's kept records and the lookups over them.
struct HeaderPass {
    // The lookups below return views into these strings, so their results are valid only while
    // this object lives unchanged.
    std::vector<std::string> records;

    // The offset must not exceed the length, or the unsigned subtraction in the loop would wrap. A
    // last piece shorter than 80 bytes is ignored.
    HeaderPass(std::string_view bytes, std::int64_t offset) {
        for (auto at = std::size_t(offset); bytes.size() - at >= std::size_t(recordLength); at += recordLength) {
            // The text is copied into the record before the temporary that the trimmed view points
            // to is destroyed.
            std::string record(trimSpacesAndTabs(asText(bytes.substr(at, recordLength))));
            // The end marker is not stored. Without one, reading goes on to the last whole record.
            if (record.starts_with("MTZENDOFHEADERS")) break;
            if (!record.empty()) records.push_back(std::move(record));
        }
    }

    // The rest of the first record that is the keyword or begins with it and a space.
    std::optional<std::string_view> find(std::string_view keyword) const {
        for (const std::string& r : records) {
            const std::string_view v = r;
            if (v == keyword) return std::string_view();
            // The space is required so that a longer word starting with the keyword does not
            // match. The size test comes first to keep the index in range.
            if (v.size() > keyword.size() && v.starts_with(keyword) && v[keyword.size()] == ' ')
                return v.substr(keyword.size() + 1);
        }
        return std::nullopt;
    }

    // A missing keyword gives an empty list, so callers need only check how many words they got.
    std::vector<std::string_view> tokens(std::string_view keyword) const {
        if (auto rest = find(keyword)) return text::splitWords(*rest, " ");
        return {};
    }

    std::optional<std::pair<VolumeMap::CellLengths, VolumeMap::CellAngles>> cell() const {
        const auto t = tokens("CELL");
        if (t.size() < 6) return std::nullopt;
        float v[6];
        for (std::size_t k = 0; k < 6; ++k) {
            const auto x = numbers::parseDouble(t[k]);
            // One unreadable or non-finite value discards the whole cell, since read() refuses a
            // file without six usable numbers.
            if (!x || !std::isfinite(*x)) return std::nullopt;
            v[k] = float(*x);
        }
        return std::pair{VolumeMap::CellLengths{v[0], v[1], v[2]}, VolumeMap::CellAngles{v[3], v[4], v[5]}};
    }

    std::pair<std::int64_t, std::int64_t> counts() const {
        const auto t = tokens("NCOL");
        // A missing or unreadable count becomes 0, which read() then refuses. "NCOL 8 1000 0"
        // gives 8 columns and 1000 reflections.
        const auto count = [&](std::size_t k) { return k < t.size() ? numbers::parseInt64(t[k]).value_or(0) : 0; };
        return {count(0), count(1)};
    }

    std::vector<MTZColumn> columns() const {
        std::vector<MTZColumn> out;
        for (const std::string& r : records) {
            if (!r.starts_with("COLUMN ")) continue;
            // Skips the seven characters of the keyword and its space: "COLUMN FWT F 0 99 1"
            // yields the label FWT and the type F. A record with fewer than two words is dropped,
            // and the count check in read() then notices the difference.
            const auto t = text::splitWords(std::string_view(r).substr(7), " ");
            if (t.size() >= 2) out.push_back({std::string(t[0]), t[1].front()});
        }
        return out;
    }

    MTZFile::ResolutionRange resolution() const {
        const auto t = tokens("RESO");
        if (t.size() < 2) return {};
        const auto s1 = numbers::parseDouble(t[0]), s2 = numbers::parseDouble(t[1]);
        if (!s1 || !s2) return {};
        // The record holds 1/d², so 0.0004 becomes 50 Å and 0.25 becomes 2 Å. Zero and negative
        // values give 0 instead of a division by zero or a NaN.
        const auto limit = [](double s) { return s > 0 ? float(1 / std::sqrt(s)) : 0.f; };
        return {limit(*s1), limit(*s2)};
    }

    void symmetry(MTZFile& file) const {
        // In "SYMINF 4 4 P 19 'P 21 21 21' PG222" the fourth word is the space group number, 19.
        const auto t = tokens("SYMINF");
        if (t.size() >= 4)
            if (auto n = numbers::parseInt64(t[3]); n && *n >= INT32_MIN && *n <= INT32_MAX)
                file.spaceGroupNumber = int(*n);
        // The quoted name is cut from the raw text because splitting on spaces would break it
        // apart. Without a pair of quotes, the fifth word is taken as the name.
        if (auto rest = find("SYMINF")) {
            const auto open = rest->find('\'');
            const auto close = open == std::string_view::npos ? open : rest->find('\'', open + 1);
            if (close != std::string_view::npos)
                file.spaceGroupName = std::string(rest->substr(open + 1, close - open - 1));
            else if (t.size() >= 5)
                file.spaceGroupName = std::string(t[4]);
        }
        // The operators keep their order in the file and are stored as text, not parsed.
        for (const std::string& r : records)
            if (r.starts_with("SYMM "))
                file.symmetryOperators.emplace_back(trimSpacesAndTabs(std::string_view(r).substr(5)));
    }
};

} // namespace

MTZFile MTZReader::read(std::string_view bytes) {
    const auto length = std::int64_t(bytes.size());
    // This has to come first: the stamp, location and byte order are all read from the first 80
    // bytes.
    if (length < tableStart) throw MTZError::truncated("under 80 bytes");
    if (bytes.substr(0, 4) != "MTZ ") throw MTZError::notAnMTZ();
    // Read as signed, so a negative location is caught below, then widened so that multiplying by
    // four cannot overflow.
    const std::int64_t location = std::int32_t(word(bytes, 4, bigEndian(bytes)));
    if (location < 1) throw MTZError::truncated("header location " + numbers::integer(location));
    // Location 21 gives 4 × 20 = 80, directly after the file header, which is why smaller
    // locations are refused below. An offset equal to the length passes that test but yields no
    // records and is refused afterwards.
    const std::int64_t offset = 4 * (location - 1);
    if (location < 21 || offset > length)
        throw MTZError::truncated("header at byte " + numbers::integer(offset) + " of " + numbers::integer(length) +
                                  " — the location is in 4-byte words and 1-indexed, so a factor of four or an "
                                  "off-by-one lands here");

    const HeaderPass header(bytes, offset);
    if (header.records.empty()) throw MTZError::truncated("no header records");
    const auto cell = header.cell();
    if (!cell) throw MTZError::truncated("no usable CELL record");

    const auto [columnCount, reflectionCount] = header.counts();
    const auto end = tableEnd(columnCount, reflectionCount);
    // The order matters: the table's end is compared only once it is known to exist, and the
    // message allows for it being absent.
    if (columnCount < 1 || reflectionCount < 1 || !end || length < *end)
        throw MTZError::truncated("NCOL says " + numbers::integer(columnCount) + "×" +
                                  numbers::integer(reflectionCount) + " reflections, needing " +
                                  (end ? numbers::integer(*end) : std::string("more than 2^63")) +
                                  " bytes; the file is " + numbers::integer(length));
    // Rows that run into the header would read its text as reflections.
    if (*end > offset)
        throw MTZError::truncated("NCOL says " + numbers::integer(columnCount) + "×" +
                                  numbers::integer(reflectionCount) + " reflections, needing " +
                                  numbers::integer(*end) + " bytes before the header at byte " +
                                  numbers::integer(offset));

    MTZFile file;
    file.columns = header.columns();
    // A column's place in this list is its place in each table row, so a missing or extra record
    // would assign values to the wrong label.
    if (std::int64_t(file.columns.size()) != columnCount)
        throw MTZError::truncated("NCOL says " + numbers::integer(columnCount) + " columns and " +
                                  numbers::integer(std::int64_t(file.columns.size())) + " COLUMN records were found");
    file.cellLengths = cell->first;
    file.cellAngles = cell->second;
    file.resolutionRange = header.resolution();
    file.reflectionCount = reflectionCount;
    // Symmetry is optional: without its records the fields keep their defaults and the read still
    // succeeds.
    header.symmetry(file);
    return file;
}

MTZFile MTZReader::read(const std::filesystem::path& contentsOf) {
    // The bytes are dropped on return, so a caller who also wants reflections must load the file
    // itself.
    const std::string bytes = files::readWhole(contentsOf);
    return read(std::string_view(bytes));
}

// Values stay in file order, one reflection after another: with 5 columns, column 3 of reflection
// 2 (both from 0) is value 2 × 5 + 3 = 13, at byte 80 + 52 = 132. Counts of zero give an empty
// table. The header's position is not looked at here.
MTZReflectionTable MTZReader::reflections(std::string_view bytes, std::int64_t columns, std::int64_t count) {
    const auto end = tableEnd(columns, count);
    if (columns < 0 || count < 0 || !end || std::int64_t(bytes.size()) < *end || bytes.size() < std::size_t(tableStart))
        throw MTZError::truncated("reflection table");
    const bool swapped = bigEndian(bytes);
    MTZReflectionTable table;
    table.columnCount = columns;
    // The product cannot overflow, as tableEnd has already computed it with checks.
    table.values.resize(std::size_t(columns * count));
    for (std::size_t k = 0; k < table.values.size(); ++k)
        table.values[k] = std::bit_cast<float>(word(bytes, std::size_t(tableStart) + 4 * k, swapped));
    return table;
}

std::vector<ColumnPairing> MTZColumnDetector::candidates(const MTZFile& in) {
    std::unordered_map<std::string, char> typeOf; // upper-cased label; the first in file order wins
    for (const MTZColumn& c : in.columns) typeOf.try_emplace(text::uppercased(c.label), c.type);
    // The type must match as well as the label. If the first column of a repeated label has
    // another type, later ones are not tried.
    const auto has = [&](const std::string& label, char type) {
        const auto it = typeOf.find(text::uppercased(label));
        return it != typeOf.end() && it->second == type;
    };
    std::vector<ColumnPairing> out;
    // The pairs returned are the known ones, so their labels have the table's spelling even when
    // the file writes them in lower case.
    for (const ColumnPairing& p : ColumnPairing::known())
        if (has(p.amplitude, 'F') && has(p.phase, 'P')) out.push_back(p);
    return out;
}

// Returns a pair only when exactly one of the wanted kind is present. Several raise an error that
// lists them, and none raises one that names what the file does offer.
ColumnPairing MTZColumnDetector::detect(const MTZFile& in, MapKind wanting) {
    const auto all = candidates(in);
    if (all.empty()) throw MTZError::noUsablePairing(in.columnLabels());
    std::vector<ColumnPairing> wanted;
    std::copy_if(all.begin(), all.end(), std::back_inserter(wanted), [&](const auto& p) { return p.kind == wanting; });
    if (wanted.size() == 1) return wanted.front();
    if (wanted.size() > 1) throw MTZError::ambiguous(std::move(wanted));
    // Pairs exist but are of other kinds, so the error lists those pairs rather than every column.
    std::vector<std::string> offered;
    for (const ColumnPairing& p : all) offered.push_back(p.amplitude + "/" + p.phase);
    throw MTZError::noUsablePairing(std::move(offered));
}

float MTZColumnDetector::gridSpacing(float forResolution, float sampling) {
    // A resolution of 1.8 with a sampling of 3 gives 0.6. Zero is returned when either input is
    // zero, negative or NaN, so callers must not divide by the result unchecked.
    return forResolution > 0 && sampling > 0 ? forResolution / sampling : 0.f;
}

} // namespace quib
