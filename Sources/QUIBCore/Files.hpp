#pragma once

// File helpers: the file error, checked atomic writes, whole reads, extensions and the data folders.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "QUIBCore/Error.hpp"
#include "QUIBCore/InputLimits.hpp"

namespace quib {

class FileError : public Error {
public:
    FileError(std::filesystem::path path, std::string message, std::string reason = {})
        : Error(std::move(message)), path_(std::move(path)), reason_(std::move(reason)) {}
    const std::filesystem::path& path() const noexcept { return path_; }
    // The system's own words for the cause ("No space left on device"); empty when it gave none.
    const std::string& reason() const noexcept { return reason_; }

private:
    std::filesystem::path path_;
    std::string reason_;
};

// A device, FIFO, socket or directory where a file's contents were wanted.
// It is refused before it is opened, so nothing is ever read from it.
class NotRegularFile : public FileError {
public:
    // `kind` says what the name is instead, with its article: "a character device".
    NotRegularFile(const std::filesystem::path& path, const std::string& kind)
        : FileError(path, "Could not read " + path.string() + ": it is " + kind + ", not a regular file.",
                    "it is " + kind + ", not a regular file") {}
};

// A file larger than the limit of its kind, refused from its size unread.
class FileTooLarge : public FileError {
public:
    FileTooLarge(const std::filesystem::path& path, std::uint64_t size, const FileLimit& limit);
    std::uint64_t size() const noexcept { return size_; }
    std::uint64_t limit() const noexcept { return limit_; }

private:
    std::uint64_t size_, limit_;
};

namespace files {

// Reads back the temporary file before it replaces the target; throws to refuse it.
using WriteCheck = std::function<void(const std::filesystem::path& temporary)>;

// Writes to a temporary name in the same folder, flushes, checks it, then
// renames over the target, so a reader sees the old file or the whole new,
// checked one. On any failure the temporary is removed and the target is
// left as it was. Temporaries of the same target that no live writer holds
// (a run killed while writing) are removed first.
void writeAtomically(const std::filesystem::path& path, std::string_view contents, const WriteCheck& check = {});

// The contents of a regular file, read by the size the file system gives
// for it: never past that size, so a file that grows while it is read, or
// one whose size is not its contents (/proc), costs no more than its size.
// Anything else at the name is refused unopened (NotRegularFile), so a FIFO
// never blocks and a device is never read. Throws FileError, naming the file.
std::string readWhole(const std::filesystem::path& path);
// The same, refusing a file larger than `limit` (FileTooLarge) from the size
// the file system gives before anything is read.
std::string readWhole(const std::filesystem::path& path, const FileLimit& limit);
// The same, reading no more than the first `count` bytes.
std::string readStart(const std::filesystem::path& path, std::size_t count);

// A regular file open for reading in pieces, for readers that take only the
// parts of a file they need. Opened with the checks readWhole makes (a
// device, FIFO or socket is refused unopened); its size is the one the file
// system gave at the open. Throws FileError, naming the file.
class ReadableFile {
public:
    explicit ReadableFile(std::filesystem::path path);
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    std::uint64_t size() const noexcept { return size_; }
    // Throws FileTooLarge when the file is larger than the limit.
    void refuseAbove(const FileLimit& limit) const;
    // Reads up to `count` bytes at `offset` into `into`; fewer only where the
    // file ends. Returns how many were read.
    std::size_t read(std::uint64_t offset, char* into, std::size_t count) const;
    // Up to `count` bytes at `offset`, never past the size given at the open.
    std::string bytes(std::uint64_t offset, std::size_t count) const;

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// A size as people read it, in decimal units: "512 bytes", "85.6 kB",
// "6.4 GB", "2 GB" (no decimal when it is a whole number of units).
std::string readableSize(std::uint64_t bytes);

// The last extension without its dot, ASCII letters lower-cased ("DCD" gives
// "dcd"); empty when the name has none.
std::string lowerExtension(const std::filesystem::path& path);

// $XDG_DATA_HOME/QUIB (default ~/.local/share/QUIB) and $XDG_CACHE_HOME/QUIB.
std::filesystem::path applicationSupportFolder();
std::filesystem::path cachesFolder();

} // namespace files
} // namespace quib
