#pragma once

// File helpers: the file error, checked atomic writes, whole reads, extensions and the data folders.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "QUIBCore/Error.hpp"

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
// The same, reading no more than the first `count` bytes.
std::string readStart(const std::filesystem::path& path, std::size_t count);

// The last extension without its dot, ASCII letters lower-cased ("DCD" gives
// "dcd"); empty when the name has none.
std::string lowerExtension(const std::filesystem::path& path);

// $XDG_DATA_HOME/QUIB (default ~/.local/share/QUIB) and $XDG_CACHE_HOME/QUIB.
std::filesystem::path applicationSupportFolder();
std::filesystem::path cachesFolder();

} // namespace files
} // namespace quib
