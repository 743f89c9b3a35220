#pragma once

// Helpers for tests of figure files: a scratch folder per test and a PNG's chunk types.

#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "QUIBCore/Files.hpp"

namespace quib::testing {

// A folder of its own per test, removed afterwards.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quib-figure-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string file(std::string_view name) const { return (path / name).string(); }
};

// The chunk types of a PNG in file order.
inline std::vector<std::string> chunkTypes(std::string_view png) {
    std::vector<std::string> types;
    std::size_t at = 8;
    while (png.size() >= at + 12) {
        const auto b = [&](std::size_t k) { return std::uint32_t(static_cast<unsigned char>(png[at + k])); };
        const std::uint32_t length = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
        types.emplace_back(png.substr(at + 4, 4));
        at += std::size_t(length) + 12;
    }
    return types;
}

} // namespace quib::testing
