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

namespace files {

// Reads back the temporary file before it replaces the target; throws to refuse it.
using WriteCheck = std::function<void(const std::filesystem::path& temporary)>;

// Writes to a temporary name in the same folder, flushes, checks it, then
// renames over the target, so a reader sees the old file or the whole new,
// checked one. On any failure the temporary is removed and the target is
// left as it was. Temporaries of the same target that no live writer holds
// (a run killed while writing) are removed first.
void writeAtomically(const std::filesystem::path& path, std::string_view contents, const WriteCheck& check = {});

std::string readWhole(const std::filesystem::path& path);

// The last extension without its dot, ASCII letters lower-cased ("DCD" gives
// "dcd"); empty when the name has none.
std::string lowerExtension(const std::filesystem::path& path);

// $XDG_DATA_HOME/QUIB (default ~/.local/share/QUIB) and $XDG_CACHE_HOME/QUIB.
std::filesystem::path applicationSupportFolder();
std::filesystem::path cachesFolder();

} // namespace files
} // namespace quib
