#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "QUIBCore/Error.hpp"

namespace quib {

class FileError : public Error {
public:
    FileError(std::filesystem::path path, std::string message) : Error(std::move(message)), path_(std::move(path)) {}
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

namespace files {

// Writes to a temporary name in the same folder, flushes, then renames over
// the target, so a reader sees the old file or the whole new one.
void writeAtomically(const std::filesystem::path& path, std::string_view contents);

std::string readWhole(const std::filesystem::path& path);

// The last extension without its dot, ASCII letters lower-cased ("DCD" gives
// "dcd"); empty when the name has none.
std::string lowerExtension(const std::filesystem::path& path);

// $XDG_DATA_HOME/QUIB (default ~/.local/share/QUIB) and $XDG_CACHE_HOME/QUIB.
std::filesystem::path applicationSupportFolder();
std::filesystem::path cachesFolder();

} // namespace files
} // namespace quib
