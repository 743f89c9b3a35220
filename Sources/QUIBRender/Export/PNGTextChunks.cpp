/*
 * Adds key/value texts to a PNG and reads them back by walking the file's chunks, without decoding
 * the image. Both directions first check the signature, then step from chunk to chunk by the
 * stored lengths. Writing looks for IEND and splices one new chunk per entry in front of it, and
 * throws when no IEND can be reached. Reading collects texts until IEND or until a length no
 * longer fits, and then returns what it has found. The versions that take only a path wrap the
 * in-memory ones.
 */
#include "QUIBRender/Export/PNGTextChunks.hpp"

#include <optional>

#include "QUIBCore/Files.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/PNGChunk.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

constexpr std::string_view signature{"\x89PNG\r\n\x1a\n", 8};

std::string replacingInvalid(std::string_view bytes) {
    return text::isAscii(bytes) ? std::string(bytes) : text::encode(text::decode(bytes));
}

void checkSignature(std::string_view png, const std::string& path) {
    // A bare signature is refused too. The walks rely on this check: with the size above 8,
    // `png.size() - offset` cannot wrap below zero at the start.
    if (png.size() <= signature.size() || png.substr(0, signature.size()) != signature)
        throw PNGTextChunks::Failure::notAPNG(path);
}

std::string iTXt(std::string_view key, std::string_view text) {
    std::string body;
    body.reserve(key.size() + 5 + text.size());
    body.append(key);
    // Five zero bytes: the keyword's terminator, the compression flag and method, and the
    // terminators of an empty language tag and translated keyword.
    body.append(5, '\0');
    body.append(text);
    return PNGTextChunks::chunk("iTXt", body);
}

// Keyword, its terminator, the two compression bytes, then the language tag
// and translated keyword up to their terminators, then the text.
std::optional<std::pair<std::string, std::string>> parseITXt(std::string_view body) {
    const std::size_t zero = body.find('\0');
    if (zero == std::string_view::npos || zero == 0) return std::nullopt;
    if (body.size() - zero - 1 < 2) return std::nullopt;
    // For `Title`, five zero bytes and `Hi`, `zero` is 5, `at` starts at 8, the two terminators
    // are at 8 and 9, and the text starts at 10.
    std::size_t at = zero + 3;
    for (int seen = 0; seen < 2 && at <= body.size();) {
        if (at == body.size()) break;
        if (body[at++] == '\0') ++seen;
    }
    return std::pair{replacingInvalid(body.substr(0, zero)), replacingInvalid(body.substr(at))};
}

} // namespace

PNGTextChunks::Failure PNGTextChunks::Failure::notAPNG(std::string path) {
    return {Kind::notAPNG, path, "not a PNG: " + path};
}
PNGTextChunks::Failure PNGTextChunks::Failure::noEND(std::string path) {
    return {Kind::noEND, path, "PNG has no IEND chunk: " + path};
}
PNGTextChunks::Failure PNGTextChunks::Failure::keywordTooLong(std::string key) {
    return {Kind::keywordTooLong, key, "PNG keyword exceeds 79 bytes and would be truncated: " + key};
}
PNGTextChunks::Failure PNGTextChunks::Failure::chunkTooLong(std::string what) {
    return {Kind::chunkTooLong, what, "PNG chunk exceeds " + numbers::integer(longestChunk) + " bytes: " + what};
}

std::uint32_t PNGTextChunks::crc32(std::string_view bytes) { return png::crc32(bytes); }

std::string PNGTextChunks::chunk(std::string_view type, std::string_view body) { return png::chunk(type, body); }

std::string PNGTextChunks::appended(const std::vector<Entry>& entries, std::string_view png, const std::string& path) {
    checkSignature(png, path);
    for (const auto& entry : entries) {
        if (entry.key.size() > 79) throw Failure::keywordTooLong(entry.key);
        // The key is at most 79 bytes by now, so the subtraction cannot wrap; the 5 stands for the
        // zero bytes iTXt adds.
        if (entry.value.size() > longestChunk - entry.key.size() - 5) throw Failure::chunkTooLong(entry.key);
    }
    std::size_t offset = signature.size();
    std::optional<std::size_t> end;
    while (png.size() - offset >= 8) {
        const std::uint32_t length = png::bigEndian32(png.substr(offset));
        if (png.substr(offset + 4, 4) == "IEND") {
            end = offset;
            break;
        }
        if (length > longestChunk) throw Failure::chunkTooLong(path);
        // A length running past the end can only mean there is no IEND to find.
        if (std::uint64_t(length) + 12 > png.size() - offset) break;
        // The 12 is length, type and checksum, four bytes each: a 13-byte IHDR moves the offset
        // from 8 to 33.
        offset += std::size_t(length) + 12;
    }
    if (!end) throw Failure::noEND(path);

    std::string chunks;
    for (const auto& entry : entries) chunks += iTXt(entry.key, entry.value);
    std::string out;
    out.reserve(png.size() + chunks.size());
    out.append(png.substr(0, *end));
    out.append(chunks);
    out.append(png.substr(*end));
    return out;
}

std::map<std::string, std::string> PNGTextChunks::parsed(std::string_view png, const std::string& path) {
    checkSignature(png, path);
    std::map<std::string, std::string> stored;
    std::size_t offset = signature.size();
    while (png.size() - offset >= 8) {
        const std::uint32_t length = png::bigEndian32(png.substr(offset));
        const std::string_view type = png.substr(offset + 4, 4);
        if (type == "IEND") break;
        // Never size a read from a length the file cannot hold.
        if (length > longestChunk || std::uint64_t(length) + 8 > png.size() - offset) break;
        if (type == "iTXt" && length > 0) {
            if (auto pair = parseITXt(png.substr(offset + 8, length))) stored[pair->first] = std::move(pair->second);
        }
        // The test above asked only for the header and body, so a text whose checksum is cut off
        // has been stored by now; the walk ends here.
        if (std::uint64_t(length) + 12 > png.size() - offset) break;
        offset += std::size_t(length) + 12;
    }
    return stored;
}

void PNGTextChunks::append(const std::vector<Entry>& entries, const std::string& path) {
    const std::string png = files::readWhole(path);
    files::writeAtomically(path, appended(entries, png, path));
}

std::map<std::string, std::string> PNGTextChunks::read(const std::string& path) {
    return parsed(files::readWhole(path), path);
}

} // namespace quib
