#include "QUIBCore/Files.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QUIBCore/Text.hpp"

namespace quib::files {

namespace {

std::string reason(int err) { return std::strerror(err); }

// Every temporary of one target starts so: hidden, beside it, named after it.
std::string temporaryPrefix(const std::filesystem::path& path) { return "." + path.filename().string() + ".tmp"; }

// The descriptor's file is still the one at that name.
bool stillNamed(int fd, const std::filesystem::path& name) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// A writer holds a lock on its temporary until the rename, and the system
// drops it when the writer dies, so a temporary whose lock is free was left
// by a run that ended before finishing.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& prefix) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            stillNamed(fd, it->path()))
            ::unlink(it->path().c_str());
        ::close(fd);
    }
}

std::filesystem::path xdgFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && *value && value[0] == '/') return std::filesystem::path(value) / "QUIB";
    const char* home = std::getenv("HOME");
    std::filesystem::path base = home && *home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
    return base / fallback / "QUIB";
}

} // namespace

void writeAtomically(const std::filesystem::path& path, std::string_view contents, const WriteCheck& check) {
    const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    const std::string prefix = temporaryPrefix(path);
    const auto failed = [&path](int err) {
        return FileError(path, "Could not write " + path.string() + ": " + reason(err) + ".", reason(err));
    };
    removeStaleTemporaries(folder, prefix);

    std::random_device rd;
    int fd = -1;
    std::filesystem::path temp;
    // A cleaner in another process may take a new file in the moment before
    // it is locked; a file no longer linked at its name is abandoned for a new one.
    for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
        temp = folder / (prefix + std::to_string(rd()));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) throw failed(errno);
        if (::flock(fd, LOCK_EX) != 0 || !stillNamed(fd, temp)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) throw failed(EAGAIN);
    const auto abandon = [&](int err) {
        ::unlink(temp.c_str());
        ::close(fd);
        return failed(err);
    };
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw abandon(errno);
        }
        written += std::size_t(n);
    }
    if (::fsync(fd) != 0) throw abandon(errno);
    if (check) {
        try {
            check(temp);
        } catch (...) {
            ::unlink(temp.c_str());
            ::close(fd);
            throw;
        }
    }
    // The lock is held through the rename, so no cleaner takes the checked file.
    if (::rename(temp.c_str(), path.c_str()) != 0) throw abandon(errno);
    // The contents were flushed before the check, so closing cannot lose them.
    ::close(fd);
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
