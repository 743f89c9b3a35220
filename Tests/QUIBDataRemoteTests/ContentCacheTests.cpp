/*
 * Exercises an on-disk store that keeps each payload in a file named by its SHA-256 digest and
 * finds it through index.json by key. The fixture's tests open one or more handles on the same
 * folder, write through them, and look at the result through a handle or directly on disk. Some
 * damage a blob or replace the index between those steps to see what a read, a store or a new
 * handle makes of it. Entries with equal content share a blob, and handles share the index, so a
 * store must merge with what others wrote.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "QUIBCore/Files.hpp"
#include "QUIBData/Remote/ContentCache.hpp"
#include "RemoteTestSupport.hpp"

namespace quib {
namespace {

namespace fs = std::filesystem;
using testing::bytes;
using testing::text;

// The fields are source, accession, kind and version, in that order.
const CacheKey oneABC{"rcsb", "1ABC", "mmcif", "2026-11"};

class Cache : public testing::FolderTest {
protected:
    fs::path root() const { return dir / "quib-structures"; }
    // Repeats the cache's own layout and must change with it: the empty payload, whose digest
    // starts with e3b0, lies in blobs/e3 under its full digest.
    fs::path blob(const std::string& digest) const { return root() / "blobs" / digest.substr(0, 2) / digest; }
};

TEST(CacheDigests, AreSHA256InLowerCaseHexAndKeysKeepTheirFieldBoundaries) {
    EXPECT_EQ(ContentCache::digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(ContentCache::digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The fields are joined by the byte 1. The literal is split after \x01 where a hex digit
    // follows, because the escape would otherwise swallow the 1 of 1ABC or the 2 of 2026.
    EXPECT_EQ(oneABC.digest(), ContentCache::digest("rcsb\x01"
                                                    "1ABC\x01mmcif\x01"
                                                    "2026-11"));
    // Joined without a separator, both keys would read s123v and share one entry.
    EXPECT_NE((CacheKey{"s", "1", "23", "v"}).digest(), (CacheKey{"s", "12", "3", "v"}).digest());
}

TEST_F(Cache, StoresBlobsByContentAndIndexesThemByKey) {
    ContentCache cache(root());
    const CacheKey other{"ccd", "1ABC", "ccd", "2026-11"};
    const CacheEntry first = cache.write(bytes("payload"), oneABC, "https://files.rcsb.org/download/1ABC.cif");
    cache.write(bytes("payload"), other, "o");
    EXPECT_EQ(first.contentDigest, ContentCache::digest("payload"));
    EXPECT_EQ(first.byteCount, 7);
    EXPECT_EQ(text(cache.read(oneABC)), "payload");
    // Two stores of equal content leave one file in the digest's folder, and no temporary file
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root() / "blobs" / first.contentDigest.substr(0, 2)), {}), 1);
    EXPECT_EQ(cache.count(), 2u);
    // A later store for the key replaces the entry and keeps the old blob.
    cache.write(bytes("newer"), oneABC, "o");
    EXPECT_EQ(text(cache.read(oneABC)), "newer");
    EXPECT_TRUE(fs::exists(blob(first.contentDigest)));
    // Two keys hold this accession, from rcsb and from ccd, yet it is listed once.
    EXPECT_EQ(cache.accessions(), std::vector<std::string>{"1ABC"});
    // An empty payload is an empty blob named by the digest of nothing.
    const CacheKey empty{"rcsb", "2XYZ", "mmcif", "2026-11"};
    EXPECT_EQ(cache.write({}, empty, "o").byteCount, 0);
    EXPECT_TRUE(fs::exists(blob(ContentCache::digest(""))));
    EXPECT_TRUE(cache.read(empty).empty());
    // A fresh handle reads what this one stored.
    ContentCache again(root());
    // Three keys were stored; the second store for oneABC replaced its entry and did not add one.
    EXPECT_EQ(again.count(), 3u);
    EXPECT_EQ(text(again.read(oneABC)), "newer");
    EXPECT_EQ(again.entry(oneABC)->origin, "o");
    struct stat info {};
    for (const fs::path& folder : {root(), root() / "blobs", blob(first.contentDigest).parent_path()}) {
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        // The mask keeps the permission bits and drops the file type, which st_mode also holds.
        // Only the owner may enter the folders.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(Cache, ReadsRefuseWhatIsMissingOrDamaged) {
    ContentCache cache(root());
    try {
        cache.read(oneABC);
        ADD_FAILURE();
    } catch (const CacheError& error) {
        EXPECT_EQ(error, CacheError::notCached(oneABC));
        EXPECT_EQ(error.description(), "1ABC (mmcif) is not cached yet from rcsb");
    }
    const std::string digest = cache.write(bytes("payload"), oneABC, "o").contentDigest;
    // Two letters are swapped, so the length is still 7 and only the digest can show the damage.
    files::writeAtomically(blob(digest), "paylaod");
    EXPECT_TRUE(cache.contains(oneABC)); // the blob is not read
    try {
        cache.read(oneABC);
        ADD_FAILURE();
    } catch (const CacheError& error) {
        EXPECT_EQ(error.kind(), CacheError::Kind::corrupt);
        EXPECT_EQ(error.description(), "cached blob is corrupt: expected " + digest.substr(0, 12) + ", got " +
                                           ContentCache::digest("paylaod").substr(0, 12));
    }
    // Storing the same payload again mends the damaged blob.
    cache.write(bytes("payload"), oneABC, "o");
    EXPECT_EQ(text(cache.read(oneABC)), "payload");
    fs::remove(blob(digest));
    // With the file gone, contains says no although the index still has the entry. The read then
    // fails with a file error, which keeps a lost blob apart from a key that was never stored.
    EXPECT_FALSE(cache.contains(oneABC));
    EXPECT_TRUE(cache.entry(oneABC));
    EXPECT_THROW(cache.read(oneABC), FileError);
}

TEST_F(Cache, TheIndexSkipsOnlyMembersThatAreDamagedOrNamePaths) {
    {
        ContentCache cache(root());
        cache.write(bytes("a"), oneABC, "o");
        cache.write(bytes("b"), {"rcsb", "2DEF", "mmcif", "2026-11"}, "o");
    }
    std::string index = files::readWhole(root() / "index.json");
    // Names sorted at every level, compact.
    EXPECT_EQ(index.find(' '), std::string::npos);
    EXPECT_LT(index.find("\"byteCount\""), index.find("\"contentDigest\""));
    EXPECT_LT(index.find("\"accession\""), index.find("\"source\""));
    // A well-formed entry. It is used under bad names here and under a good one at the end, so
    // that the name alone makes the difference.
    const std::string entry = R"({"byteCount":1,"contentDigest":")" + ContentCache::digest("a") +
                              R"(","key":{"accession":"X","kind":"m","source":"s","version":"v"},"origin":"o",)"
                              R"("storedAt":"2026-12-20T02:10:00Z"})";
    // Inserts the member right after the opening brace. The comma that follows it needs at least
    // one member already in the index, or the result would not be JSON.
    auto withMember = [&](const std::string& name, const std::string& value) {
        std::string changed = index;
        changed.insert(1, "\"" + name + "\":" + value + ",");
        return changed;
    };
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {std::string(64, 'A'), entry},           // not lower case
        {"../../escape", entry},                 // a name that is a path
        {std::string(64, 'f'), R"({"key":{}})"}, // missing members
        {std::string(64, 'e'), "12"},            // not an object
    };
    for (const auto& [name, value] : damaged) {
        files::writeAtomically(root() / "index.json", withMember(name, value));
        // The two stored entries survive the bad member; rejecting the whole index would give 0,
        // as text that is not JSON does below.
        EXPECT_EQ(ContentCache(root()).count(), 2u) << name << " " << value;
    }
    // A content digest that is not one names no blob.
    std::string traversal = index;
    const std::string real = ContentCache::digest("a");
    // Changes only the entry of oneABC, whose payload is "a". That entry is dropped and 2DEF
    // stays, hence the count of 1.
    traversal.replace(traversal.find(real), real.size(), "../../../../etc/passwd");
    files::writeAtomically(root() / "index.json", traversal);
    ContentCache reopened(root());
    EXPECT_EQ(reopened.count(), 1u);
    EXPECT_FALSE(reopened.entry(oneABC));
    files::writeAtomically(root() / "index.json", "not json");
    EXPECT_EQ(ContentCache(root()).count(), 0u);
    // The same entry under a good name is read.
    files::writeAtomically(root() / "index.json", withMember(std::string(64, 'c'), entry));
    EXPECT_EQ(ContentCache(root()).count(), 3u);
}

TEST_F(Cache, HandlesStoringAtOnceKeepEachOthersEntries) {
    // Opened while the index is still empty, so what it holds in memory is out of date by the time
    // it stores.
    ContentCache early(root());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            // Each thread has its own handle, so the entries can only come together through the
            // index on disk. The numbers t * 10 + k never repeat, which makes 4 times 5, or 20,
            // separate keys.
            ContentCache mine(root());
            for (int k = 0; k < 5; ++k)
                mine.write(bytes("p" + std::to_string(t * 10 + k)), {"rcsb", std::to_string(t * 10 + k), "m", "v"},
                           "o");
        });
    for (auto& w : writers) w.join();
    // A handle opened before them all still keeps theirs when it stores.
    early.write(bytes("last"), oneABC, "o");
    EXPECT_EQ(ContentCache(root()).count(), 21u);
    // The 20 entries of the threads and its own: storing also brings the handle's view in memory
    // up to date.
    EXPECT_EQ(early.count(), 21u);
}

TEST_F(Cache, AStoreFailsWhenItsIndexCannotBeWritten) {
    ContentCache cache(root());
    // A folder with something in it stands where the index file belongs, so the index can neither
    // be written there nor be renamed into place.
    fs::create_directories(root() / "index.json" / "in-the-way");
    EXPECT_THROW(cache.write(bytes("payload"), oneABC, "o"), FileError);
    // The failed store must not stay in memory either, or this handle would report an entry that
    // no other handle can find.
    EXPECT_FALSE(cache.entry(oneABC));
}

TEST_F(Cache, VersionsComeNewestFirst) {
    ContentCache cache(root());
    cache.write(bytes("old"), {"rcsb", "1ABC", "mmcif", "2026-10"}, "o");
    // Sets the two stores apart in time, so that one of them is the newer.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cache.write(bytes("new"), oneABC, "o");
    // Same accession and version but another kind, so versions must leave it out and return two of
    // the three entries.
    cache.write(bytes("x"), {"rcsb", "1ABC", "bcif", "2026-11"}, "o");
    const auto versions = cache.versions("rcsb", "1ABC", "mmcif");
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].key.version, "2026-11");
    EXPECT_EQ(versions[1].key.version, "2026-10");
    EXPECT_EQ(cache.accessions(), std::vector<std::string>{"1ABC"});
}

} // namespace
} // namespace quib
