#pragma once

// Key/value texts written into a PNG file as international text chunks.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"

namespace quib {

// Key/value texts inside a PNG file as uncompressed international text
// chunks, written by editing the file's bytes so the stored bytes never
// depend on the encoder: one chunk per entry, in order, directly before IEND.
struct PNGTextChunks {
    struct Entry {
        std::string key, value;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    class Failure : public Error {
    public:
        enum class Kind : std::uint8_t { notAPNG, noEND, keywordTooLong, chunkTooLong };
        static Failure notAPNG(std::string path);
        static Failure noEND(std::string path);
        static Failure keywordTooLong(std::string key);
        // A length in the file over 2^31 - 1 (payload the path), or an entry
        // whose chunk would need one (payload the key).
        static Failure chunkTooLong(std::string what);
        Kind kind() const noexcept { return kind_; }
        const std::string& payload() const noexcept { return payload_; }

    private:
        Failure(Kind kind, std::string payload, std::string message)
            : Error(std::move(message)), kind_(kind), payload_(std::move(payload)) {}
        Kind kind_;
        std::string payload_;
    };

    // The PNG format caps every chunk length at 2^31 - 1.
    static constexpr std::uint32_t longestChunk = 0x7FFFFFFFu;

    // Validates everything on a copy in memory, then replaces the file
    // atomically, so a failure or a crash leaves the old file whole.
    // File-system errors pass through unchanged.
    static void append(const std::vector<Entry>& entries, const std::string& path);
    // Every well-formed text chunk up to IEND, keyword to text; a later
    // keyword replaces an earlier one. Never fails on chunk content: a length
    // over the cap or past the end of the file ends the walk there.
    static std::map<std::string, std::string> read(const std::string& path);

    // The same operations on bytes in memory.
    static std::string appended(const std::vector<Entry>& entries, std::string_view png, const std::string& path);
    static std::map<std::string, std::string> parsed(std::string_view png, const std::string& path);

    // The PNG CRC-32 (reflected 0xEDB88320), 0 for empty input.
    static std::uint32_t crc32(std::string_view bytes);
    // One whole chunk: length, type, body, CRC of type and body.
    static std::string chunk(std::string_view type, std::string_view body);
};

} // namespace quib
