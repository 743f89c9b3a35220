#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "QUIBApp/Base/RecoveryWriter.hpp"

namespace quib {
namespace {

// A writer that keeps what it was given, in order, and can hold its first
// write until released.
struct FakeDisk {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> writes; // base, text ("-" for a removal)
    std::promise<void> entered;
    std::shared_future<void> release;
    bool holdFirst = false;

    RecoveryWriter::Write write() {
        return [this](const RecoveryWriter::Copy& copy) {
            bool first;
            {
                const std::lock_guard lock(mutex);
                first = writes.empty();
                writes.emplace_back(copy.base.string(), copy.text.value_or("-"));
            }
            if (first && holdFirst) {
                entered.set_value();
                release.wait();
            }
            if (copy.text == "refused") return false;
            if (copy.text == "thrown") throw std::runtime_error("disk full");
            return true;
        };
    }
    std::vector<std::pair<std::string, std::string>> seen() {
        const std::lock_guard lock(mutex);
        return writes;
    }
};

TEST(RecoveryWriter, RapidHandOffsEndWithEachBasesLastTextAfterAFlush) {
    FakeDisk disk;
    RecoveryWriter writer(disk.write());
    for (int k = 1; k <= 500; ++k) {
        writer.handOff({"a", std::to_string(k)});
        writer.handOff({"b", k == 500 ? std::nullopt : std::optional<std::string>(std::to_string(k))});
    }
    EXPECT_TRUE(writer.flush());
    const auto writes = disk.seen();
    std::optional<std::string> lastA, lastB;
    for (const auto& [base, text] : writes) (base == "a" ? lastA : lastB) = text;
    EXPECT_EQ(lastA, "500");
    EXPECT_EQ(lastB, "-") << "the removal handed over last wins";
    EXPECT_LE(writes.size(), 1000u);
}

// The writer is held inside its first write while the texts after it are
// handed over: were a hand-off to wait for the disk, this test would hang.
TEST(RecoveryWriter, HandingOffNeverWaitsForTheWriteInProgress) {
    FakeDisk disk;
    disk.holdFirst = true;
    std::promise<void> release;
    disk.release = release.get_future().share();
    RecoveryWriter writer(disk.write());
    writer.handOff({"a", "1"});
    disk.entered.get_future().wait();
    for (const char* text : {"2", "3", "4", "5"}) writer.handOff({"a", text});
    EXPECT_EQ(disk.seen().size(), 1u) << "nothing was written while the first write was held";
    release.set_value();
    EXPECT_TRUE(writer.flush());
    // The texts not yet begun gave way to the newest.
    EXPECT_EQ(disk.seen(), (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"a", "5"}}));
}

TEST(RecoveryWriter, DestroyingItWritesWhatIsStillPending) {
    FakeDisk disk;
    disk.holdFirst = true;
    std::promise<void> release;
    disk.release = release.get_future().share();
    {
        RecoveryWriter writer(disk.write());
        writer.handOff({"a", "1"});
        disk.entered.get_future().wait();
        writer.handOff({"a", "2"});
        writer.handOff({"b", "3"});
        release.set_value();
    }
    EXPECT_EQ(disk.seen(), (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"a", "2"}, {"b", "3"}}));
}

// A write that fails is told by the next flush, and only by that one.
TEST(RecoveryWriter, AFailedWriteIsReportedByTheNextFlushOnce) {
    FakeDisk disk;
    RecoveryWriter writer(disk.write());
    EXPECT_TRUE(writer.flush()) << "nothing handed over";
    for (const char* failing : {"refused", "thrown"}) {
        writer.handOff({"a", failing});
        EXPECT_FALSE(writer.flush()) << failing;
        EXPECT_TRUE(writer.flush()) << failing;
        writer.handOff({"a", "fine"});
        EXPECT_TRUE(writer.flush()) << failing;
    }
}

} // namespace
} // namespace quib
