#include <filesystem>
#include <unistd.h>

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
    for (auto& e : std::filesystem::directory_iterator(folder)) { (void)e; ++entries; }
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

TEST(Dates, ISO8601RoundTripInUTC) {
    auto when = dates::parseISO8601("2026-01-05T23:59:07Z");
    ASSERT_TRUE(when.has_value());
    EXPECT_EQ(dates::iso8601(*when), "2026-01-05T23:59:07Z");
    EXPECT_EQ(dates::day(*when), "2026-01-05");
    EXPECT_FALSE(dates::parseISO8601("2026-02-30T00:00:00Z").has_value());
    EXPECT_FALSE(dates::parseISO8601("2026-01-05 23:59:07").has_value());
    EXPECT_EQ(dates::today().size(), 10u);
}
