#include "QUIBCore/Files.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

#include "QUIBCore/Text.hpp"

namespace quib::files {

namespace {

std::string reason(int err) { return std::strerror(err); }

std::filesystem::path xdgFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && *value && value[0] == '/') return std::filesystem::path(value) / "QUIB";
    const char* home = std::getenv("HOME");
    std::filesystem::path base = home && *home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
    return base / fallback / "QUIB";
}

} // namespace

void writeAtomically(const std::filesystem::path& path, std::string_view contents) {
    std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::random_device rd;
    std::string tempName = "." + path.filename().string() + ".tmp" + std::to_string(rd());
    std::filesystem::path temp = folder / tempName;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw FileError(path, "Could not write " + path.string() + ": " + reason(errno) + ".");
    size_t written = 0;
    while (written < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            throw FileError(path, "Could not write " + path.string() + ": " + reason(err) + ".");
        }
        written += size_t(n);
    }
    // Close whatever fsync says, so a failed flush never leaks the descriptor.
    int err = ::fsync(fd) != 0 ? errno : 0;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        throw FileError(path, "Could not write " + path.string() + ": " + reason(err) + ".");
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        throw FileError(path, "Could not write " + path.string() + ": " + reason(err) + ".");
    }
}

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError(path, "Could not read " + path.string() + ": " + reason(errno) + ".");
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) throw FileError(path, "Could not read " + path.string() + ".");
    return out.str();
}

std::string lowerExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    for (char& c : extension) c = text::asciiLower(c);
    return extension;
}

std::filesystem::path applicationSupportFolder() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path cachesFolder() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }

} // namespace quib::files
