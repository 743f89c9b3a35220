#include "QUIBCore/Files.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

// "it is 6.4 GB, more than the 2 GB QUIB reads for an mmCIF or PDB file",
// in bytes where the two sizes would read alike.
std::string tooLargeReason(std::uint64_t size, const FileLimit& limit) {
    std::string shown = files::readableSize(size), most = files::readableSize(limit.bytes);
    if (shown == most) {
        shown = numbers::integer(std::int64_t(size)) + " bytes";
        most = numbers::integer(std::int64_t(limit.bytes)) + " bytes";
    }
    return "it is " + shown + ", more than the " + most + " QUIB reads for " + std::string(limit.kind);
}

} // namespace

FileTooLarge::FileTooLarge(const std::filesystem::path& path, std::uint64_t size, const FileLimit& limit)
    : FileError(path, "Could not read " + path.string() + ": " + tooLargeReason(size, limit) + ".",
                tooLargeReason(size, limit)),
      size_(size), limit_(limit.bytes) {}

} // namespace quib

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

namespace {

// What a name is when it is not a regular file, for the refusal's words.
std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "an unknown kind of file";
}

FileError readFailure(const std::filesystem::path& path, int err) {
    return FileError(path, "Could not read " + path.string() + ": " + reason(err) + ".", reason(err));
}

} // namespace

ReadableFile::ReadableFile(std::filesystem::path path) : path_(std::move(path)) {
    // Refused by its name first, so a device is never even opened (opening
    // some has effects of its own); the descriptor is checked again below,
    // since the name may be replaced in between.
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) throw readFailure(path_, errno);
    if (!S_ISREG(info.st_mode)) throw NotRegularFile(path_, kindOf(info.st_mode));
    // Non-blocking, so a FIFO put in the file's place cannot hold the open.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) throw readFailure(path_, errno);
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int err = errno;
        ::close(fd_);
        if (!S_ISREG(info.st_mode)) throw NotRegularFile(path_, kindOf(info.st_mode));
        throw readFailure(path_, err);
    }
    size_ = std::uint64_t(std::max<off_t>(info.st_size, 0));
}

ReadableFile::~ReadableFile() { ::close(fd_); }

void ReadableFile::refuseAbove(const FileLimit& limit) const {
    if (size_ > limit.bytes) throw FileTooLarge(path_, size_, limit);
}

std::size_t ReadableFile::read(std::uint64_t offset, char* into, std::size_t count) const {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_, into + done, count - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw readFailure(path_, errno);
        }
        if (n == 0) break; // the file ends there, or was cut short while it was read
        done += std::size_t(n);
    }
    return done;
}

std::string ReadableFile::bytes(std::uint64_t offset, std::size_t count) const {
    const std::size_t size = std::size_t(std::min<std::uint64_t>(count, size_ > offset ? size_ - offset : 0));
    std::string out;
    try {
        out.resize(size);
    } catch (const std::exception&) {
        throw readFailure(path_, ENOMEM);
    }
    out.resize(read(offset, out.data(), size));
    return out;
}

std::string readWhole(const std::filesystem::path& path) {
    const ReadableFile file(path);
    return file.bytes(0, SIZE_MAX);
}

std::string readWhole(const std::filesystem::path& path, const FileLimit& limit) {
    const ReadableFile file(path);
    file.refuseAbove(limit);
    return file.bytes(0, SIZE_MAX);
}

std::string readStart(const std::filesystem::path& path, std::size_t count) {
    const ReadableFile file(path);
    return file.bytes(0, count);
}

std::string readableSize(std::uint64_t bytes) {
    if (bytes < 1000) return numbers::integer(std::int64_t(bytes)) + (bytes == 1 ? " byte" : " bytes");
    static constexpr const char* units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1000;
    std::size_t unit = 0;
    // 999.96 kB rounds to "1000.0 kB" at one decimal, so it moves up a unit.
    while (value >= 999.95 && unit + 1 < std::size(units)) {
        value /= 1000;
        ++unit;
    }
    const double tenths = std::round(value * 10);
    const std::string digits = std::fmod(tenths, 10) == 0 ? numbers::integer(std::int64_t(tenths / 10))
                                                           : numbers::fixed(value, 1);
    return digits + " " + units[unit];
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
