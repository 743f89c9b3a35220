#pragma once

// The content-addressed cache of fetched payloads: keys, entries, their errors and the store on disk.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"

namespace quib {

// What was asked for; its digest names its index member.
struct CacheKey {
    std::string source;
    std::string accession;
    std::string kind;
    std::string version;

    // SHA-256 of the four fields joined by U+0001, so no two keys share one by
    // moving a field boundary.
    std::string digest() const;
    friend bool operator==(const CacheKey&, const CacheKey&) = default;
    friend auto operator<=>(const CacheKey&, const CacheKey&) = default;
};

// One stored payload as the index describes it.
struct CacheEntry {
    CacheKey key;
    std::string contentDigest; // names the blob
    std::int64_t byteCount = 0;
    std::chrono::system_clock::time_point storedAt;
    std::string origin; // the request's URL
    friend bool operator==(const CacheEntry&, const CacheEntry&) = default;
};

class CacheError : public Error {
public:
    enum class Kind : std::uint8_t { notCached, corrupt };
    static CacheError notCached(CacheKey key);
    static CacheError corrupt(std::string expected, std::string got);

    Kind kind() const noexcept { return kind_; }
    const CacheKey& key() const noexcept { return key_; }
    const std::string& expected() const noexcept { return expected_; }
    const std::string& got() const noexcept { return got_; }
    friend bool operator==(const CacheError& a, const CacheError& b) {
        return a.kind_ == b.kind_ && a.key_ == b.key_ && a.expected_ == b.expected_ && a.got_ == b.got_;
    }

private:
    CacheError(Kind kind, std::string text, CacheKey key, std::string expected, std::string got)
        : Error(std::move(text)), kind_(kind), key_(std::move(key)), expected_(std::move(expected)),
          got_(std::move(got)) {}
    Kind kind_;
    CacheKey key_;
    std::string expected_, got_;
};

// Payloads on disk, named by the SHA-256 of their bytes, with an index from
// request key to entry. Every read re-hashes the blob. Nothing is expired or
// evicted. Layout under root: "index.json", "index.lock" and
// "blobs/<first two digits>/<digest>".
//
// Handles on one folder may store at once, in this process or others: each
// store re-reads the index under an advisory lock on "index.lock", merges its
// entry into it and renames a whole new index into place, so no store loses
// another's entry and a reader never sees a partial index. Folders are made
// private to the user (mode 0700).
class ContentCache {
public:
    // Creates the folder; throws FileError when it cannot.
    explicit ContentCache(std::filesystem::path root);

    const std::filesystem::path& root() const noexcept { return root_; }
    // The entry is indexed and its blob exists; the blob is not read.
    bool contains(const CacheKey& key) const;
    std::optional<CacheEntry> entry(const CacheKey& key) const;
    // The verified bytes; throws CacheError (notCached, corrupt) or FileError.
    std::vector<std::uint8_t> read(const CacheKey& key) const;
    // Stores the bytes and indexes them under the key; a blob already there
    // with the same bytes is kept, one with other bytes (damaged) is replaced.
    // Throws FileError when the blob or the index cannot be written; the
    // index in memory is then unchanged.
    CacheEntry write(const std::vector<std::uint8_t>& data, const CacheKey& key, const std::string& origin);
    // The same, for a caller that has just computed the digest of these very bytes.
    CacheEntry write(const std::vector<std::uint8_t>& data, const CacheKey& key, const std::string& origin,
                     const std::string& contentDigest);
    // Newest first.
    std::vector<CacheEntry> versions(const std::string& source, const std::string& accession,
                                     const std::string& kind) const;
    // Distinct, ascending.
    std::vector<std::string> accessions() const;
    std::size_t count() const;

    // SHA-256 as 64 lower-case hexadecimal digits.
    static std::string digest(std::string_view bytes);
    static std::string digest(const std::vector<std::uint8_t>& bytes);

private:
    std::filesystem::path blobPath(const std::string& contentDigest) const;
    std::map<std::string, CacheEntry> readIndexFile() const;

    std::filesystem::path root_;
    mutable std::mutex lock_;
    std::map<std::string, CacheEntry> index_;
    std::filesystem::path indexURL_;
};

} // namespace quib
