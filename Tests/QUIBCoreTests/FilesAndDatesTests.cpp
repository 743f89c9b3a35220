/*
 * Pins down how files are written and read and how dates are parsed. On the writing side, contents
 * go to a temporary beside the target, an optional check sees that temporary, and only then is the
 * target replaced; the tests make each stage fail and look for leftovers. On the reading side,
 * anything but a regular file, or a file above its limit, is refused with an exact wording. Most
 * file tests work in a Folder of their own, whose listing shows every remaining temporary. The
 * date tests cover the round trip and the ends of the clock's range.
 */
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "QUIBCore/Dates.hpp"
#include "QUIBCore/Files.hpp"

using namespace quib;

TEST(Files, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
    auto folder = std::filesystem::temp_directory_path() / ("quib-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto path = folder / "script.quib";
    files::writeAtomically(path, "first");
    files::writeAtomically(path, "second, longer");
    EXPECT_EQ(files::readWhole(path), "second, longer");
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++entries;
    }
    // The iterator lists dot files too, so a forgotten temporary would raise the count to 2.
    EXPECT_EQ(entries, 1u);
    std::filesystem::remove_all(folder);
}

TEST(Files, WriteIntoMissingFolderIsAWordedError) {
    try {
        files::writeAtomically("/nonexistent-quib-folder/x.quib", "x");
        FAIL() << "expected a FileError";
    } catch (const FileError& e) {
        EXPECT_NE(e.description().find("Could not write /nonexistent-quib-folder/x.quib"), std::string::npos);
    }
}

namespace {

// A fresh folder of its own for each test, removed afterwards.
struct Folder {
    std::filesystem::path path;
    // The process id keeps runs at the same time apart. Clearing the path first matters because an
    // earlier process with that id may have been killed before its destructor ran.
    explicit Folder(const char* name)
        : path(std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    // Sorted, because a directory is listed in no particular order and the tests compare whole
    // lists. Hidden names are included, which is how leftover temporaries are noticed.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path)) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    }
};

// Gives the cause of a failed write, or "written" if it succeeded. Only a FileError is caught; any
// other exception, such as one thrown by the check, passes on to the caller.
std::string reasonOfWrite(const std::filesystem::path& path, std::string_view contents,
                          const files::WriteCheck& check = {}) {
    try {
        files::writeAtomically(path, contents, check);
    } catch (const FileError& error) {
        EXPECT_NE(error.description().find("Could not write " + path.string()), std::string::npos);
        return error.reason();
    }
    return "written";
}

} // namespace

TEST(Files, FailedWritesGiveTheCauseAndLeaveTheEarlierFileAndNoTemporary) {
    Folder folder("quib-files-fail");
    const auto figure = folder.path / "fig.png";
    files::writeAtomically(figure, "earlier");
    std::filesystem::create_directory(folder.path / "taken");

    EXPECT_EQ(reasonOfWrite(folder.path / "missing" / "fig.png", "x"), "No such file or directory");
    // A directory can't be replaced by a file, so the write fails although its parent folder
    // exists and is writable.
    EXPECT_EQ(reasonOfWrite(folder.path / "taken", "x"), "Is a directory");
    // An exception from the check comes out as the type it was thrown as, not wrapped in a
    // FileError, and the target keeps its earlier contents.
    EXPECT_THROW(files::writeAtomically(figure, "refused",
                                        [](const std::filesystem::path&) { throw std::runtime_error("bad"); }),
                 std::runtime_error);
    {
        // Past a file-size limit the write fails in words; the signal would end the process.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays, so an ordinary process can raise
        // the soft one again afterwards.
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // 100000 bytes against a limit of 4096. The limit holds for the whole process, so the
        // reason is stored and compared only after the limit is back.
        const std::string reason = reasonOfWrite(figure, std::string(100000, 'x'));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(reason, "File too large");
    }
    EXPECT_EQ(files::readWhole(figure), "earlier");
    // The list also shows that the failed write into "missing" did not create that folder.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"fig.png", "taken"}));
}

TEST(Files, TheCheckReadsTheTemporaryBeforeItReplacesTheTarget) {
    Folder folder("quib-files-check");
    const auto figure = folder.path / "fig.png";
    std::string seen;
    files::writeAtomically(figure, "whole", [&](const std::filesystem::path& temporary) {
        // The temporary is in the target's own folder and so on the same file system, which a
        // rename needs in order to replace the target in one step.
        EXPECT_EQ(temporary.parent_path(), folder.path);
        EXPECT_FALSE(std::filesystem::exists(figure));
        seen = files::readWhole(temporary);
    });
    EXPECT_EQ(seen, "whole");
    EXPECT_EQ(files::readWhole(figure), "whole");
}

TEST(Files, AStaleTemporaryIsRemovedAndALiveWritersIsKept) {
    Folder folder("quib-files-stale");
    const auto figure = folder.path / "fig.png";
    // Left by a run killed while writing: nobody holds it.
    files::writeAtomically(folder.path / ".fig.png.tmp123", "half");
    // Held by a live writer: its lock is taken.
    const auto held = folder.path / ".fig.png.tmp456";
    files::writeAtomically(held, "writing");
    const int fd = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A flock belongs to the open file description, not to the process. A writer that opens the
    // same file again is therefore refused the lock even within this process, just as it would be
    // by another program's.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // Another target's temporary is not this write's business.
    files::writeAtomically(folder.path / ".other.png.tmp1", "other");

    files::writeAtomically(figure, "whole");
    ::close(fd);
    // Only ".fig.png.tmp123" is gone: it belonged to this target and nobody had it locked.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{".fig.png.tmp456", ".other.png.tmp1", "fig.png"}));
}

TEST(Files, ConcurrentWritersOfOneTargetAlwaysLeaveOneWholeFile) {
    Folder folder("quib-files-race");
    const auto figure = folder.path / "fig.png";
    // The two contents differ in both letter and length, so a mixture or a cut-off file equals
    // neither.
    const std::string a(200000, 'a'), b(300000, 'b');
    std::atomic<int> failures = 0;
    const auto writer = [&](const std::string& contents) {
        for (int k = 0; k < 40; ++k) {
            // An exception leaving a thread's function would end the whole process, so each one is
            // caught and counted. The counter is atomic because both threads may raise it.
            try {
                // The check reads the temporary while the other thread is writing too; if both
                // shared one temporary, it would see the other's bytes and throw "torn".
                files::writeAtomically(figure, contents, [&](const std::filesystem::path& temporary) {
                    if (files::readWhole(temporary) != contents) throw std::runtime_error("torn");
                });
            } catch (const std::exception&) {
                ++failures;
            }
        }
    };
    std::thread first(writer, a), second(writer, b);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    const std::string last = files::readWhole(figure);
    // Either writer may finish last, so both contents are right, but nothing in between.
    EXPECT_TRUE(last == a || last == b);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"fig.png"});
}

TEST(Files, ANameThatIsNoRegularFileIsRefusedUnreadAndNamed) {
    Folder folder("quib-files-special");
    const auto fifo = folder.path / "script.pml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto socketPath = folder.path / "structure.cif";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the copied path is always terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // Binding is what creates the socket's name in the folder; nothing has to listen or connect
    // for it to be found there.
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const auto linked = folder.path / "zero.cif";
    // The link is judged by what it points to, so the expected kind below is a character device
    // and not a link.
    std::filesystem::create_symlink("/dev/zero", linked);

    // An unread FIFO, opened for reading, would hold the reader until a writer
    // came; /dev/zero read to its end would never end.
    const std::vector<std::pair<std::filesystem::path, std::string>> cases{
        {"/dev/zero", "a character device"},
        {"/dev/null", "a character device"},
        {linked, "a character device"},
        {fifo, "a FIFO"},
        {socketPath, "a socket"},
        {folder.path, "a directory"},
    };
    for (const auto& [path, kind] : cases) {
        // Both ways of reading are tried on each name, since asking for just two bytes must not
        // get round the refusal.
        for (const bool whole : {true, false}) {
            try {
                whole ? files::readWhole(path) : files::readStart(path, 2);
                ADD_FAILURE() << path << " read";
            } catch (const NotRegularFile& error) {
                EXPECT_EQ(error.description(),
                          "Could not read " + path.string() + ": it is " + kind + ", not a regular file.");
                // The reason is the description without its "Could not read" part and the closing
                // full stop.
                EXPECT_EQ(error.reason(), "it is " + kind + ", not a regular file");
                EXPECT_EQ(error.path(), path);
            }
        }
    }
    ::close(listening);

    try {
        files::readWhole(folder.path / "absent.cif");
        ADD_FAILURE() << "read";
    } catch (const FileError& error) {
        // NotRegularFile is itself a FileError, so the catch alone can't tell them apart. The null
        // result shows that a missing file is reported as the plain kind.
        EXPECT_EQ(dynamic_cast<const NotRegularFile*>(&error), nullptr);
        EXPECT_EQ(error.description(),
                  "Could not read " + (folder.path / "absent.cif").string() + ": No such file or directory.");
    }
}

TEST(Files, AFileIsReadByTheSizeItsFileSystemGives) {
    Folder folder("quib-files-size");
    const auto path = folder.path / "1abc.pdb";
    files::writeAtomically(path, "HEADER    LYASE");
    EXPECT_EQ(files::readWhole(path), "HEADER    LYASE");
    EXPECT_EQ(files::readStart(path, 2), "HE");
    // The count is an upper bound: asking for 100 bytes of a shorter file gives the whole of it
    // and no error.
    EXPECT_EQ(files::readStart(path, 100), "HEADER    LYASE");
    EXPECT_EQ(files::readStart(path, 0), "");
    // The kernel's files give a size of 0 whatever they hold: nothing is read
    // past the size, so nothing of them is read at all.
    ASSERT_EQ(std::filesystem::file_size("/proc/self/status"), 0u);
    EXPECT_EQ(files::readWhole("/proc/self/status"), "");
}

// A file larger than its kind's limit is refused from the size its file
// system gives, before a byte is read: a sparse file of gigabytes costs no
// memory and no time to refuse.
TEST(Files, AFileLargerThanItsKindsLimitIsRefusedUnreadWithBothSizes) {
    Folder folder("quib-files-limit");
    const auto path = folder.path / "huge.cif";
    files::writeAtomically(path, "data_x");
    // The limit is exactly the six bytes of "data_x": a file as large as its limit is still read,
    // and only a larger one is refused.
    const FileLimit small{"a test file", 6};
    EXPECT_EQ(files::readWhole(path, small), "data_x");
    // 6ull << 30 is 6442450944 bytes, which the message gives in decimal units as 6.4 GB. The
    // added part reads as zero bytes.
    std::filesystem::resize_file(path, 6ull << 30);
    for (const FileLimit& limit : {small, limits::structureText}) {
        try {
            files::readWhole(path, limit);
            ADD_FAILURE() << "read";
        } catch (const FileTooLarge& error) {
            EXPECT_EQ(error.size(), 6ull << 30);
            EXPECT_EQ(error.limit(), limit.bytes);
            EXPECT_EQ(error.path(), path);
        }
    }
    // The loop above already fails if this read doesn't throw, so only the wording is compared
    // here.
    try {
        files::readWhole(path, limits::structureText);
    } catch (const FileTooLarge& error) {
        EXPECT_EQ(error.reason(), "it is 6.4 GB, more than the 2 GB QUIB reads for an mmCIF or PDB file");
        EXPECT_EQ(error.description(), "Could not read " + path.string() +
                                           ": it is 6.4 GB, more than the 2 GB QUIB reads for an mmCIF or PDB file.");
    }
    // Pieces of it are read by offset without reading the rest.
    const files::ReadableFile file(path);
    EXPECT_EQ(file.size(), 6ull << 30);
    EXPECT_EQ(file.bytes(0, 4), "data");
    // Bytes 4 to 7 are the last two written ones and two zeros from the extended part. The length
    // is passed because a plain literal would end at the first zero.
    EXPECT_EQ(file.bytes(4, 4), std::string("_x\0\0", 4));
    // Ten bytes are asked for two bytes before the end, and just those two come back. An offset
    // past the end, as in the next check, gives an empty string.
    EXPECT_EQ(file.bytes((6ull << 30) - 2, 10), std::string(2, '\0'));
    EXPECT_EQ(file.bytes(7ull << 30, 10), "");
    EXPECT_THROW(files::ReadableFile(folder.path), NotRegularFile);
    EXPECT_THROW(files::ReadableFile(folder.path / "absent"), FileError);
}

TEST(Files, SizesReadInDecimalUnits) {
    // One decimal is kept and a zero decimal is dropped. The unit is settled after rounding:
    // 999949 is 999.9 kB, but 999950 would round to 1000.0 kB and so becomes 1 MB. Likewise
    // 1'960'000'000 is 1.96 GB, rounds to 2.0 and reads "2 GB".
    const std::vector<std::pair<std::uint64_t, std::string>> cases{
        {0, "0 bytes"},          {1, "1 byte"},           {999, "999 bytes"},          {1000, "1 kB"},
        {85594, "85.6 kB"},      {999949, "999.9 kB"},    {999950, "1 MB"},            {50'000'000, "50 MB"},
        {2'000'000'000, "2 GB"}, {6ull << 30, "6.4 GB"},  {1'960'000'000, "2 GB"},     {1'940'000'000, "1.9 GB"},
        {UINT64_MAX, "18.4 EB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(files::readableSize(bytes), text) << bytes;
}

TEST(Dates, ISO8601RoundTripInUTC) {
    auto when = dates::parseISO8601("2026-01-05T23:59:07Z");
    ASSERT_TRUE(when.has_value());
    EXPECT_EQ(dates::iso8601(*when), "2026-01-05T23:59:07Z");
    EXPECT_EQ(dates::day(*when), "2026-01-05");
    // A day that the month doesn't have is refused, not carried over into March. The next line
    // does the same for a time without the T and the Z.
    EXPECT_FALSE(dates::parseISO8601("2026-02-30T00:00:00Z").has_value());
    EXPECT_FALSE(dates::parseISO8601("2026-01-05 23:59:07").has_value());
    // Ten characters is the length of a day written like 2026-01-05.
    EXPECT_EQ(dates::today().size(), 10u);
}

// The clock counts nanoseconds from 1970 in 64 bits: a time it cannot hold is
// no time, not another one reached by overflow.
TEST(Dates, ATimeBeyondTheClocksReachReadsAsNone) {
    // Signed 64-bit nanoseconds reach about 292 years either way from 1970. The range begins a
    // fraction of a second after 1677-09-21T00:12:43Z and ends a fraction before
    // 2262-04-11T23:47:17Z, so these two are the nearest whole seconds that don't fit.
    for (const char* text : {"1013-12-17T09:30:15Z", "0000-01-01T00:00:00Z", "1677-09-21T00:12:43Z",
                             "2262-04-11T23:47:17Z", "9999-12-31T23:59:59Z"})
        EXPECT_FALSE(dates::parseISO8601(text).has_value()) << text;
    // Times well inside the range, on both sides of 1970 and at 1970 itself, must come back as the
    // same text.
    for (const char* text : {"1678-01-01T00:00:00Z", "1970-01-01T00:00:00Z", "2261-12-31T23:59:59Z"}) {
        const auto when = dates::parseISO8601(text);
        ASSERT_TRUE(when.has_value()) << text;
        EXPECT_EQ(dates::iso8601(*when), text);
    }
}
