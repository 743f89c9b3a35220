#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "QUIBCore/Files.hpp"
#include "QUIBData/Remote/Fetcher.hpp"
#include "RemoteTestSupport.hpp"

namespace quib {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::bytes;
using testing::text;
using C = EgressClass;
using D = EgressDecision;

const ConnectorManifest& rcsb = Connectors::rcsb();

class Fetching : public testing::FolderTest {
protected:
    // The base class goes first, because the cache is placed in the folder named by dir.
    void SetUp() override {
        FolderTest::SetUp();
        cache = std::make_shared<ContentCache>(dir / "cache");
    }
    // Standing consent for accessions and for nothing else, with one allowed host.
    NetworkPolicy forHost(const std::string& host, bool airGapped = false) {
        return NetworkPolicy(airGapped, {C::accession}, {host});
    }
    // Each call gives a new fetcher with its own policy and spacing, on the same cache, ledger and
    // transport. A test can thus change the policy and keep what was stored.
    Fetcher fetcher(NetworkPolicy policy) { return Fetcher(cache, ledger, std::move(policy), transport); }
    Fetcher fetcher() { return fetcher(forHost(rcsb.host)); }
    // The error a fetch throws, as the user reads it.
    template <class F>
    std::string failure(F&& f) {
        // Catches only the library's own errors. Another exception leaves the helper and fails the
        // test, which is why refusals by a body check are tested with EXPECT_THROW.
        try {
            f();
        } catch (const Error& error) {
            return error.description();
        }
        return "no failure";
    }
    // Null until SetUp, unlike the two below, because it needs the test's folder.
    std::shared_ptr<ContentCache> cache;
    std::shared_ptr<EgressLedger> ledger = std::make_shared<EgressLedger>();
    std::shared_ptr<testing::FakeTransport> transport = std::make_shared<testing::FakeTransport>();
};

// The fields the fetcher chooses per outcome; time, connector, host and reason are checked apart.
struct Written {
    std::string path;
    C egress;
    D decision;
    std::string description;
    std::int64_t bytes;
    std::optional<std::string> digest;
    // False unless a row says otherwise; among the rows below only the HTTP status proves that a
    // host answered.
    bool reachedHost = false;
};

void expectRecords(const std::vector<EgressRecord>& records, const std::vector<Written>& expected) {
    // Guards the indexing below. A failed ASSERT leaves only this helper, and the calling test
    // goes on.
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const EgressRecord& r = records[k];
        const Written& w = expected[k];
        EXPECT_EQ(r.path, w.path) << k;
        EXPECT_EQ(r.egressClass.rawValue(), w.egress.rawValue()) << k;
        EXPECT_EQ(r.decision.rawValue(), w.decision.rawValue()) << k;
        EXPECT_EQ(r.payloadDescription, w.description) << k;
        EXPECT_EQ(r.payloadBytes, w.bytes) << k;
        EXPECT_EQ(r.payloadDigest, w.digest) << k;
        EXPECT_EQ(r.reachedHost, w.reachedHost) << k;
        // Fixed here, so each fetch whose record is compared must pass this same reason.
        EXPECT_EQ(r.reason, "load 1ABC") << k;
    }
}

TEST_F(Fetching, EachOutcomeLeavesItsRecord) {
    Fetcher f = fetcher();
    // Sent, then served from the cache whatever the query.
    EXPECT_EQ(text(f.fetch(rcsb, "mmcif", "1ABC", "load 1ABC")), "data_1ABC\n");
    // The query is no part of the cache key, so this is a hit and the transport has still been
    // called once.
    EXPECT_EQ(text(f.fetch(rcsb, "mmcif", "1ABC", "load 1ABC", {{"q", "1"}})), "data_1ABC\n");
    ASSERT_EQ(transport->calls().size(), 1u);
    EXPECT_EQ(transport->calls()[0].url, "https://files.rcsb.org/download/1ABC.cif");
    EXPECT_EQ(transport->calls()[0].headers, (std::map<std::string, std::string>{{"User-Agent", "QUIB/1.0"}}));
    // A status, and the transport's own failure.
    transport->answer = [](const std::string&) -> std::vector<std::uint8_t> {
        // The transport's own error type reaches the caller with its text unchanged, while the
        // plain exception further down is reported as a network error.
        throw FetchError::httpStatus(404, "files.rcsb.org");
    };
    EXPECT_EQ(failure([&] { f.fetch(rcsb, "mmcif", "2XYZ", "load 1ABC"); }), "HTTP 404 from files.rcsb.org");
    transport->answer = [](const std::string&) -> std::vector<std::uint8_t> { throw std::runtime_error("odd"); };
    EXPECT_EQ(failure([&] { f.fetch(rcsb, "mmcif", "3XYZ", "load 1ABC"); }), "network error: odd");
    // Refused by the host list, and an endpoint of class local.
    f.setPolicy(forHost("elsewhere"));
    EXPECT_EQ(failure([&] { f.fetch(rcsb, "mmcif", "4XYZ", "load 1ABC"); }),
              "files.rcsb.org is not in this session's allowed hosts");
    EXPECT_EQ(failure([&] { f.fetch(Connectors::localFilesystem(), "file", "x.cif", "load 1ABC"); }),
              "local/file is declared local egress and has no remote source; read the file directly instead");
    // Nothing recorded: no such endpoint, an accession that would change the path.
    EXPECT_EQ(failure([&] { f.fetch(rcsb, "MMCIF", "1ABC", "load 1ABC"); }), "no endpoint 'MMCIF' on this connector");
    // The first host is allowed again, so the refusal that follows comes from the accession and
    // not from the host list.
    f.setPolicy(forHost(rcsb.host));
    EXPECT_EQ(failure([&] { f.fetch(rcsb, "mmcif", "../1ABC", "load 1ABC"); }),
              "the connector produced an unusable URL");

    const std::string digest = ContentCache::digest("data_1ABC\n");
    // Eight fetches leave six records. The ten bytes are the length of "data_1ABC\n", and the
    // digest is that of the same body. A cache hit counts as local egress with no bytes and no
    // digest, and the local endpoint, which has no remote path, is recorded as "/".
    expectRecords(ledger->all(),
                  {
                      {"/download/1ABC.cif", C::accession, D::allowedByPolicy, "accession: 1ABC", 10, digest},
                      {"/download/1ABC.cif", C::local, D::servedFromCache, "cache hit for 1ABC", 0, {}},
                      {"/download/2XYZ.cif", C::accession, D::failed, "accession: 2XYZ", 0, {}, true},
                      {"/download/3XYZ.cif", C::accession, D::failed, "accession: 3XYZ", 0, {}},
                      {"/download/4XYZ.cif", C::accession, D::blockedByPolicy, "accession: 4XYZ", 0, {}},
                      {"/", C::local, D::blockedByPolicy, "local: x.cif", 0, {}},
                  });
    for (const EgressRecord& r : ledger->all())
        EXPECT_EQ(r.connector, r.payloadDescription.starts_with("local") ? "local" : "rcsb");
    // 1ABC, 2XYZ and 3XYZ were sent; the cache hit and the four refusals never came to the
    // transport.
    EXPECT_EQ(transport->calls().size(), 3u);
}

TEST_F(Fetching, TheAirGapServesTheCacheAndSendsNothingElse) {
    fetcher().fetch(rcsb, "mmcif", "1ABC", "load 1ABC");
    Fetcher gapped = fetcher(forHost(rcsb.host, true));
    EXPECT_EQ(text(gapped.fetch(rcsb, "mmcif", "1ABC", "load 1ABC")), "data_1ABC\n");
    // Case counts in the key, so 1abc is not the stored 1ABC. The fetch misses the cache and meets
    // the air gap.
    EXPECT_EQ(failure([&] { gapped.fetch(rcsb, "mmcif", "1abc", "load 1ABC"); }),
              "air-gap mode is on: nothing was sent to files.rcsb.org");
    EXPECT_EQ(transport->calls().size(), 1u);
    const auto records = ledger->all();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].decision, D::servedFromCache);
    EXPECT_EQ(records[2].decision, D::blockedByAirGap);
    // Asking the cache alone reports a miss as the cache's own error, not as a refusal by the air
    // gap.
    EXPECT_EQ(failure([&] { gapped.cached(rcsb, "mmcif", "2XYZ"); }), "2XYZ (mmcif) is not cached yet from rcsb");
    EXPECT_EQ(text(gapped.cached(rcsb, "mmcif", "1ABC")), "data_1ABC\n");
}

TEST_F(Fetching, ADamagedBlobIsFetchedAgainUnlessTheAirGapIsOn) {
    fetcher().fetch(rcsb, "mmcif", "1ABC", "load 1ABC");
    const std::string digest = ContentCache::digest("data_1ABC\n");
    const fs::path blob = dir / "cache" / "blobs" / digest.substr(0, 2) / digest;
    // As long as the real body, ten bytes, so the damage shows only in the digest.
    files::writeAtomically(blob, "damaged!!!");
    const std::size_t before = ledger->all().size();
    // With the network shut there is nothing to replace the blob, so the cache's error comes
    // through, and the ledger gets no record of it.
    EXPECT_EQ(failure([&] { fetcher(forHost(rcsb.host, true)).fetch(rcsb, "mmcif", "1ABC", "load 1ABC"); }),
              "cached blob is corrupt: expected " + digest.substr(0, 12) + ", got " +
                  ContentCache::digest("damaged!!!").substr(0, 12));
    EXPECT_EQ(ledger->all().size(), before);
    EXPECT_EQ(text(fetcher().fetch(rcsb, "mmcif", "1ABC", "load 1ABC")), "data_1ABC\n");
    EXPECT_EQ(transport->calls().size(), 2u);
    // The second download gives the same digest and so lands in the same file, which its store has
    // to overwrite.
    EXPECT_EQ(files::readWhole(blob), "data_1ABC\n");
    EXPECT_EQ(ledger->all().back().decision, D::allowedByPolicy);
}

TEST_F(Fetching, ABodyTheCallerRefusesIsNeverStored) {
    transport->answer = [](const std::string&) { return bytes("<html>Service unavailable</html>"); };
    // A check refuses a body by throwing. The transport cannot tell this page from a good answer,
    // since the request itself succeeded.
    const Fetcher::BodyCheck check = [](const std::vector<std::uint8_t>& body) {
        if (text(body).starts_with("<html>")) throw std::runtime_error("not an mmCIF file");
    };
    Fetcher f = fetcher();
    EXPECT_THROW(f.fetch(rcsb, "mmcif", "1ABC", "load 1ABC", {}, false, check), std::runtime_error);
    // Had the page been stored, later fetches for this key would find it in the cache.
    EXPECT_EQ(cache->count(), 0u);
    transport->answer = [](const std::string&) { return bytes("data_1ABC\n"); };
    EXPECT_EQ(text(f.fetch(rcsb, "mmcif", "1ABC", "load 1ABC", {}, false, check)), "data_1ABC\n");
    EXPECT_EQ(cache->count(), 1u);
}

TEST_F(Fetching, ACachedCopyTheCallerRefusesIsAskedForAgain) {
    // Stored by a fetch that checked nothing, as older caches were.
    transport->answer = [](const std::string&) { return bytes("<html>Service unavailable</html>"); };
    // No check is passed, so the page is accepted and stored under the key.
    fetcher().fetch(rcsb, "mmcif", "1ABC", "load 1ABC");
    const Fetcher::BodyCheck check = [](const std::vector<std::uint8_t>& body) {
        if (text(body).starts_with("<html>")) throw std::runtime_error("not an mmCIF file");
    };
    // Under the air gap nothing else may be asked: the refusal is the answer.
    EXPECT_THROW(fetcher(forHost(rcsb.host, true)).fetch(rcsb, "mmcif", "1ABC", "load 1ABC", {}, false, check),
                 std::runtime_error);
    EXPECT_EQ(transport->calls().size(), 1u);
    transport->answer = [](const std::string&) { return bytes("data_1ABC\n"); };
    // The check runs on cached copies too. A refused one counts as a miss here, so the fetcher
    // goes on to the network.
    EXPECT_EQ(text(fetcher().fetch(rcsb, "mmcif", "1ABC", "load 1ABC", {}, false, check)), "data_1ABC\n");
    EXPECT_EQ(transport->calls().size(), 2u);
    EXPECT_EQ(ledger->all().back().decision, D::allowedByPolicy);
    // The fresh body took the key: the next fetch is a cache hit, checked and kept.
    EXPECT_EQ(text(fetcher().fetch(rcsb, "mmcif", "1ABC", "load 1ABC", {}, false, check)), "data_1ABC\n");
    EXPECT_EQ(transport->calls().size(), 2u);
    EXPECT_EQ(ledger->all().back().decision, D::servedFromCache);
}

TEST_F(Fetching, AFailedStoreFollowsTheCompletedRecordWithAFailedOne) {
    // The folder blocks index.json, so the request succeeds and only the store fails.
    fs::create_directories(dir / "cache" / "index.json" / "in-the-way");
    // rfind from position 0 tests for a prefix; the rest of the message depends on the file error.
    EXPECT_EQ(failure([&] { fetcher().fetch(rcsb, "mmcif", "1ABC", "load 1ABC"); }).rfind("network error: ", 0), 0u);
    const auto records = ledger->all();
    // The data had already left when the store failed, so that record stays as it is and the
    // failure follows as a second one with no payload bytes.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].decision, D::allowedByPolicy);
    EXPECT_EQ(records[1].decision, D::failed);
    EXPECT_EQ(records[1].payloadBytes, 0);
}

TEST_F(Fetching, AccessionsKeepTheirCaseInTheKey) {
    // No host list, because the fixture's usual policy allows only the host of rcsb.
    Fetcher f = fetcher(NetworkPolicy(false, {C::accession}, {}));
    const ConnectorManifest& validation = Connectors::pdbeValidation();
    f.fetch(validation, "report", "1ABC", "r");
    f.fetch(validation, "report", "1abc", "r");
    ASSERT_EQ(transport->calls().size(), 2u);
    // The endpoint writes the accession in lower case, so both requests go to one address. The
    // keys still differ, hence two requests and two entries.
    EXPECT_EQ(transport->calls()[0].url, transport->calls()[1].url);
    EXPECT_EQ(cache->count(), 2u);
}

// Time that moves only when the test moves it or a throttle's sleep ends; each
// sleep is noted and held until the test lets it go.
class HeldClock {
public:
    // Gives the fetcher a way to read the time and a way to sleep. Both refer to this object, so
    // it must outlive the fetcher that holds them.
    Fetcher::Clock clock() {
        return {[this] {
                    std::lock_guard guard(lock_);
                    return now_;
                },
                [this](std::chrono::nanoseconds wait) {
                    std::unique_lock guard(lock_);
                    waits_.push_back(wait);
                    // The number of this sleep, counted from 1. The first goes on once released_
                    // reaches 1, the second once it reaches 2.
                    const std::size_t mine = waits_.size();
                    // Wakes awaitSleep, which waits on the same condition variable as the
                    // sleepers; that is why all waiters are notified.
                    changed_.notify_all();
                    // Waiting gives up the lock, so the test can read the time and the list of
                    // waits while a sleep is held.
                    changed_.wait(guard, [&] { return released_ >= mine; });
                    // Time jumps by the whole wait only after the release, so the throttle finds
                    // its interval over when it wakes.
                    now_ += wait;
                }};
    }
    void advance(std::chrono::nanoseconds by) {
        std::lock_guard guard(lock_);
        now_ += by;
    }
    // False when no sleep has begun within a generous time.
    bool awaitSleep() {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 10s, [&] { return waits_.size() > released_; });
    }
    void release() {
        std::lock_guard guard(lock_);
        ++released_;
        changed_.notify_all();
    }
    // Returns a copy made under the lock, since a sleeping thread may be adding to the list.
    std::vector<std::chrono::nanoseconds> waits() {
        std::lock_guard guard(lock_);
        return waits_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    // Starts at zero, so a throttle that took zero as the time of an earlier request would wait on
    // the first one and fail the test.
    std::chrono::steady_clock::time_point now_{};
    std::vector<std::chrono::nanoseconds> waits_;
    std::size_t released_ = 0;
};

TEST_F(Fetching, RequestsThroughOneConnectorAreSpacedOthersAreNot) {
    HeldClock time;
    const NetworkPolicy policy(false, {C::accession}, {});
    Fetcher f(cache, ledger, policy, transport, time.clock());
    // A fresh fetcher never waits on its first request through a connector,
    // nor on one through another connector to the same host.
    f.fetch(rcsb, "mmcif", "1ABC", "r");
    time.advance(50ms);
    // The ccd connector has the same host as rcsb, and only 50 ms have passed, so spacing by host
    // would show up as a wait.
    f.fetch(Connectors::ccd(), "component", "ATP", "r");
    EXPECT_TRUE(time.waits().empty());
    // The next through the first connector waits out the rest of its interval, from the first's release.
    auto spaced = std::async(std::launch::async, [&] { f.fetch(rcsb, "mmcif", "2ABC", "r"); });
    ASSERT_TRUE(time.awaitSleep());
    // The interval is 200 ms and 50 ms of it have gone by, which leaves 150 ms.
    EXPECT_EQ(time.waits(), std::vector<std::chrono::nanoseconds>{150ms});
    EXPECT_EQ(transport->calls().size(), 2u) << "nothing is sent before the wait is over";
    // The wait holds no lock.
    auto asked = std::async(std::launch::async, [&] { return f.currentPolicy(); });
    // Only noted here and checked after the release. Leaving the test earlier would block in the
    // destructor of the async future, with the sleep never let go.
    const bool answered = asked.wait_for(10s) == std::future_status::ready;
    time.release();
    spaced.get();
    EXPECT_TRUE(answered);
    EXPECT_EQ(transport->calls().size(), 3u);
    // Another fetcher keeps its own table.
    Fetcher(cache, ledger, policy, transport, time.clock()).fetch(rcsb, "mmcif", "3ABC", "r");
    // Still the one earlier wait: a new fetcher does not know that rcsb has just been used.
    EXPECT_EQ(time.waits().size(), 1u);
    EXPECT_EQ(transport->calls().size(), 4u);
}

TEST_F(Fetching, TheLockIsNotHeldWhileTheTransportWorks) {
    // One promise tells the test that the transport was entered, the other lets the transport
    // return. A promise can be set only once, so this answer serves a single request.
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    transport->answer = [&](const std::string&) {
        entered.set_value();
        released.wait();
        return bytes("late");
    };
    Fetcher f = fetcher();
    auto fetch = std::async(std::launch::async, [&] { return f.fetch(rcsb, "mmcif", "1ABC", "r"); });
    entered.get_future().wait();
    // Both return while the fetch is still inside the transport; a held lock would keep them waiting.
    auto replace = std::async(std::launch::async, [&] {
        f.setPolicy(forHost("elsewhere"));
        return f.currentPolicy();
    });
    // Kept in a variable so that the transport is released before the check; otherwise both
    // futures could wait for ever when the test ends.
    const bool returned = replace.wait_for(2s) == std::future_status::ready;
    release.set_value();
    EXPECT_TRUE(returned);
    EXPECT_EQ(replace.get().allowedHosts, std::set<std::string>{"elsewhere"});
    EXPECT_EQ(text(fetch.get()), "late"); // decided before, by the policy then in force
}

} // namespace
} // namespace quib
