/*
 * Turns a request key into an index member and payload bytes into a blob, and keeps the two in
 * step on disk and in memory. A store runs bytes to digest, to blob file, to index file, and last
 * to the in-memory index, so a failure at one stage leaves the later ones untouched. A lookup goes
 * the other way: key digest, entry, blob path, bytes, and then a digest check. The mutex guards
 * the in-memory index alone, while a lock file orders the index rewrites. Helpers in the unnamed
 * namespace report system failures as FileError, except where a miss or an empty result is the
 * intended answer.
 */
#include "QUIBData/Remote/ContentCache.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include "QUIBCore/Dates.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBCore/JSONLimits.hpp"

namespace quib {

namespace fs = std::filesystem;
using nlohmann::json;

std::string ContentCache::digest(std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // The chain stops at the first failing call, and a null context skips all three. The free
    // below accepts null, so success and failure share one path.
    const bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(context, bytes.data(), bytes.size()) == 1 &&
                    EVP_DigestFinal_ex(context, out, &length) == 1;
    EVP_MD_CTX_free(context);
    if (!ok) throw std::runtime_error("SHA-256 is not available from libcrypto");
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    // Each byte gives its high four bits and then its low four: 0x3f becomes "3" and then "f". The
    // 32 bytes of SHA-256 so make the 64 digits isDigest demands.
    for (unsigned int k = 0; k < length; ++k) {
        text += hex[out[k] >> 4];
        text += hex[out[k] & 15];
    }
    return text;
}

std::string ContentCache::digest(const std::vector<std::uint8_t>& bytes) {
    return digest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string CacheKey::digest() const {
    return ContentCache::digest(source + '\x01' + accession + '\x01' + kind + '\x01' + version);
}

// The text is built before the key is moved into the error; the other order would read emptied
// strings.
CacheError CacheError::notCached(CacheKey key) {
    std::string text = key.accession + " (" + key.kind + ") is not cached yet from " + key.source;
    return CacheError(Kind::notCached, std::move(text), std::move(key), "", "");
}

// Twelve digits of each digest are enough to tell them apart in a message; the full values travel
// in the error's own fields.
CacheError CacheError::corrupt(std::string expected, std::string got) {
    std::string text = "cached blob is corrupt: expected " + expected.substr(0, 12) + ", got " + got.substr(0, 12);
    return CacheError(Kind::corrupt, std::move(text), {}, std::move(expected), std::move(got));
}

namespace {

std::string systemReason(int err) { return std::strerror(err); }

// Takes the error number as an argument instead of reading errno, since cleanup or string building
// between the failure and this call may change errno.
FileError fileError(const fs::path& path, const std::string& doing, int err) {
    return FileError(path, "Could not " + doing + " " + path.string() + ": " + systemReason(err) + ".",
                     systemReason(err));
}

// Index text is never a path: a digest is exactly 64 lower-case hexadecimal digits.
bool isDigest(const std::string& text) {
    // Both the length and the alphabet matter: blobPath cuts two characters off the front and uses
    // the text as folder and file name, so "../x" or an upper-case digest must not get through.
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void makeFolders(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw fileError(folder, "create the folder", error.value());
    // Made private whether new or found; a cache another user can write could feed us their bytes.
    ::chmod(folder.c_str(), 0700);
}

// The member names here are the ones fromJSON looks up; a name changed on one side alone makes
// each stored entry unreadable at the next open.
json toJSON(const CacheEntry& e) {
    return json{
        {"key",
         {{"source", e.key.source}, {"accession", e.key.accession}, {"kind", e.key.kind}, {"version", e.key.version}}},
        {"contentDigest", e.contentDigest},
        {"byteCount", e.byteCount},
        {"storedAt", dates::iso8601(e.storedAt)},
        {"origin", e.origin}};
}

// The pointer reaches into the JSON value and lasts no longer than it does. Null covers both an
// absent member and one of another type.
const std::string* textMember(const json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// Accepts an entry whole or not at all: one missing or mistyped field, a malformed digest or an
// unreadable date gives nullopt, which the index reader takes as "skip this member". A byteCount
// written as 12.0 is refused too, being no integer.
std::optional<CacheEntry> fromJSON(const json& value) {
    if (!value.is_object()) return std::nullopt;
    auto key = value.find("key");
    if (key == value.end() || !key->is_object()) return std::nullopt;
    const std::string *source = textMember(*key, "source"), *accession = textMember(*key, "accession"),
                      *kind = textMember(*key, "kind"), *version = textMember(*key, "version");
    const std::string *digest = textMember(value, "contentDigest"), *stored = textMember(value, "storedAt"),
                      *origin = textMember(value, "origin");
    auto bytes = value.find("byteCount");
    if (!source || !accession || !kind || !version || !digest || !stored || !origin || bytes == value.end() ||
        !bytes->is_number_integer() || !isDigest(*digest))
        return std::nullopt;
    const auto when = dates::parseISO8601(*stored);
    if (!when) return std::nullopt;
    // The strings are copied out here, so the entry outlives the parsed document the pointers
    // refer to.
    return CacheEntry{{*source, *accession, *kind, *version}, *digest, bytes->get<std::int64_t>(), *when, *origin};
}

std::string newUUID() {
    uuid_t id;
    uuid_generate(id);
    // The printed form has 36 characters, and the last place is for the terminating zero.
    char text[37];
    uuid_unparse_upper(id, text);
    return text;
}

// The whole file straight into one buffer: a cache hit costs one read and one digest.
std::vector<std::uint8_t> readBytes(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw fileError(path, "read", errno);
    std::vector<std::uint8_t> bytes;
    struct stat info {};
    // The size is only a hint that spares reallocations; the loop below reads until end of file,
    // whatever fstat said.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(std::size_t(info.st_size));
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal that arrives before any data is no failure, so the read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            throw fileError(path, "read", err);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

bool sameBytes(const fs::path& path, const std::vector<std::uint8_t>& data) {
    std::error_code error;
    // The size is compared first, so a missing or differently sized blob is settled without
    // reading it. On an error file_size returns the largest value, and the error test covers the
    // rest.
    if (fs::file_size(path, error) != data.size() || error) return false;
    try {
        return readBytes(path) == data;
    } catch (const std::exception&) {
        return false;
    }
}

// Leaves either a complete file or none: each failure after the open removes what was written.
// O_EXCL makes an existing path an error, so two writers can't share one partial file. Empty data
// makes an empty file.
void writeWhole(const fs::path& path, const std::vector<std::uint8_t>& data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw fileError(path, "write", errno);
    std::size_t written = 0;
    while (written < data.size()) {
        // A write may take fewer bytes than offered. With 100 bytes to store and 60 taken, the
        // next round offers the 40 left from offset 60.
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so a general I/O error stands in for the
            // reason.
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(path.c_str());
            throw fileError(path, "write", err);
        }
        written += std::size_t(n);
    }
    // No fsync: every read re-hashes the blob, so one cut short by a crash is a miss, never wrong bytes.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(path.c_str());
        throw fileError(path, "write", err);
    }
}

// Holds the index's advisory lock: stores in every process take turns at the index.
class IndexLock {
public:
    explicit IndexLock(const fs::path& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) throw fileError(path, "open", errno);
        // The lock belongs to this open of the file, so two threads that each open it exclude each
        // other as two processes do. The call blocks until the holder lets go.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd_);
            throw fileError(path, "lock", err);
        }
    }
    // Closing the descriptor gives up the lock. A copy of the object would close it twice, hence
    // the deleted copies.
    ~IndexLock() { ::close(fd_); }
    IndexLock(const IndexLock&) = delete;
    IndexLock& operator=(const IndexLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace

// indexURL_ is built from root_, not from the parameter, which has been moved from by then. This
// relies on root_ being declared before indexURL_ in the class.
ContentCache::ContentCache(fs::path root) : root_(std::move(root)), indexURL_(root_ / "index.json") {
    makeFolders(root_);
    index_ = readIndexFile();
}

// Touches the file and not index_, so it needs no mutex. A missing, unreadable, oversized or
// malformed file yields an empty index, which is also how a new cache starts.
std::map<std::string, CacheEntry> ContentCache::readIndexFile() const {
    std::map<std::string, CacheEntry> index;
    std::string text;
    try {
        text = files::readWhole(indexURL_);
    } catch (const std::exception&) {
        return index;
    }
    // An entry takes about 350 bytes of the index, two levels deep: the bound
    // holds some 190,000 stored replies.
    static constexpr JSONLimits indexLimits{64u << 20, 8, "cache indexes"};
    if (indexLimits.refusal(text, "the index")) return index;
    // With exceptions turned off, malformed text gives a discarded value, which the object test
    // below turns away.
    const json value = json::parse(text, nullptr, false);
    if (!value.is_object()) return index;
    // One damaged member costs that member only.
    for (auto it = value.begin(); it != value.end(); ++it)
        if (isDigest(it.key()))
            if (auto entry = fromJSON(it.value())) index.emplace(it.key(), std::move(*entry));
    return index;
}

fs::path ContentCache::blobPath(const std::string& contentDigest) const {
    return root_ / "blobs" / contentDigest.substr(0, 2) / contentDigest;
}

bool ContentCache::contains(const CacheKey& key) const {
    std::lock_guard guard(lock_);
    auto it = index_.find(key.digest());
    if (it == index_.end()) return false;
    std::error_code error;
    // The error code overload keeps this from throwing: a path that can't be examined counts as
    // not there.
    return fs::exists(blobPath(it->second.contentDigest), error);
}

std::optional<CacheEntry> ContentCache::entry(const CacheKey& key) const {
    std::lock_guard guard(lock_);
    auto it = index_.find(key.digest());
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::uint8_t> ContentCache::read(const CacheKey& key) const {
    // entry returns a copy and releases the mutex, so slow disk reads don't hold up other threads.
    // An indexed key whose blob has gone fails in readBytes with FileError, not with notCached.
    const auto found = entry(key);
    if (!found) throw CacheError::notCached(key);
    std::vector<std::uint8_t> bytes = readBytes(blobPath(found->contentDigest));
    const std::string got = digest(bytes);
    if (got != found->contentDigest) throw CacheError::corrupt(found->contentDigest, got);
    return bytes;
}

CacheEntry ContentCache::write(const std::vector<std::uint8_t>& data, const CacheKey& key, const std::string& origin) {
    return write(data, key, origin, digest(data));
}

// The digest must be that of exactly these bytes: it names the blob, and read later measures the
// bytes against it.
CacheEntry ContentCache::write(const std::vector<std::uint8_t>& data, const CacheKey& key, const std::string& origin,
                               const std::string& contentDigest) {
    const fs::path blob = blobPath(contentDigest);
    makeFolders(root_ / "blobs");
    makeFolders(blob.parent_path());
    // A blob holding other bytes than its name says (damaged on disk) is
    // replaced, so one bad copy never blocks the key for good.
    if (!sameBytes(blob, data)) {
        // The partial file sits in the blob's own folder, so the rename stays within one file
        // system and replaces the blob in one step. The UUID keeps concurrent stores of the same
        // bytes apart.
        const fs::path partial = blob.parent_path() / (contentDigest + ".partial-" + newUUID());
        writeWhole(partial, data);
        if (::rename(partial.c_str(), blob.c_str()) != 0) {
            const int err = errno;
            ::unlink(partial.c_str());
            throw fileError(blob, "store", err);
        }
    }
    const CacheEntry made{key, contentDigest, std::int64_t(data.size()), std::chrono::system_clock::now(), origin};
    const std::string name = key.digest();
    // Taken after the blob is in place, so no index written here names a blob not yet stored, and
    // the hashing and blob writing happen outside the lock. It is held to the end of the method,
    // across the read, merge and rewrite.
    IndexLock held(root_ / "index.lock");
    // What other handles stored since this one was opened is kept; a key both hold takes the disk's entry.
    std::map<std::string, CacheEntry> merged = readIndexFile();
    {
        std::lock_guard guard(lock_);
        for (const auto& [member, e] : index_) merged.emplace(member, e);
    }
    // Runs after the merge, so the new entry wins over an older one for the same key from either
    // side.
    merged.insert_or_assign(name, made);
    json document = json::object();
    for (const auto& [member, e] : merged) document[member] = toJSON(e);
    files::writeAtomically(indexURL_, document.dump(-1, ' ', false, json::error_handler_t::replace));
    // Memory changes only once the file is written. If the write throws, index_ still holds what
    // it held before.
    std::lock_guard guard(lock_);
    index_ = std::move(merged);
    return made;
}

std::vector<CacheEntry> ContentCache::versions(const std::string& source, const std::string& accession,
                                               const std::string& kind) const {
    std::vector<CacheEntry> found;
    {
        std::lock_guard guard(lock_);
        for (const auto& [name, e] : index_)
            if (e.key.source == source && e.key.accession == accession && e.key.kind == kind) found.push_back(e);
    }
    // The stable sort keeps entries with equal times in index order, so the result doesn't vary
    // between calls.
    std::stable_sort(found.begin(), found.end(),
                     [](const CacheEntry& a, const CacheEntry& b) { return a.storedAt > b.storedAt; });
    return found;
}

std::vector<std::string> ContentCache::accessions() const {
    std::vector<std::string> names;
    {
        std::lock_guard guard(lock_);
        for (const auto& [name, e] : index_) names.push_back(e.key.accession);
    }
    // unique drops only neighbouring duplicates, so the names must be sorted first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::size_t ContentCache::count() const {
    std::lock_guard guard(lock_);
    // Counts keys, not blobs: two keys with identical bytes count as two but share one blob.
    return index_.size();
}

} // namespace quib
