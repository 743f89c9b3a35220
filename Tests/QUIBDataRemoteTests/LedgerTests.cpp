/*
 * Checks one egress record turned into its display line and JSON and read back, then a whole
 * ledger that counts, reports, stores and reloads such records. The helper made() gives its
 * records the same timestamp, host, path and reason, so equal arguments yield equal records and a
 * test can rebuild an expected one. The LedgerFile tests compare the file byte for byte, then open
 * it again with a new ledger.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "QUIBCore/Dates.hpp"
#include "QUIBData/Remote/EgressLedger.hpp"
#include "RemoteTestSupport.hpp"

namespace quib {
namespace {

using testing::FolderTest;
using C = EgressClass;
using D = EgressDecision;

// The payload size follows the decision: 10 bytes for allowedByPolicy and 0 for the rest,
// allowedByConsent included. The expected JSON strings depend on it.
EgressRecord made(D decision, C egress = C::accession, std::optional<std::string> digest = std::nullopt,
                  bool reached = false) {
    return EgressRecord{*dates::parseISO8601("2026-12-20T02:10:00Z"),
                        "rcsb",
                        "files.rcsb.org",
                        "/download/1ABC.cif",
                        egress,
                        decision,
                        "load 1ABC",
                        "accession: 1ABC",
                        decision == D::allowedByPolicy ? 10 : 0,
                        std::move(digest),
                        reached};
}

TEST(Ledger, LinesJSONAndTheReportSayWhatLeft) {
    struct Case {
        EgressRecord record;
        std::string line, json;
    };
    const std::string digest(64, 'a');
    // Optional fields appear in the JSON when they hold something: payloadDigest is absent without
    // a digest, and reachedHost is absent while false.
    const std::vector<Case> cases = {
        {made(D::allowedByPolicy, C::accession, digest),
         "2026-12-20T02:10:00Z \u2192 files.rcsb.org/download/1ABC.cif [accession] allowedByPolicy \u2014 load 1ABC "
         "\u2014 sent: accession: 1ABC",
         R"({"timestamp":"2026-12-20T02:10:00Z","connector":"rcsb","host":"files.rcsb.org","path":"/download/1ABC.cif","egressClass":"accession","decision":"allowedByPolicy","reason":"load 1ABC","payloadDescription":"accession: 1ABC","payloadBytes":10,"payloadDigest":")" +
             digest + R"("})"},
        {made(D::servedFromCache, C::local),
         "2026-12-20T02:10:00Z \u2A2F files.rcsb.org/download/1ABC.cif [local] servedFromCache \u2014 load 1ABC "
         "\u2014 sent: accession: 1ABC",
         R"({"timestamp":"2026-12-20T02:10:00Z","connector":"rcsb","host":"files.rcsb.org","path":"/download/1ABC.cif","egressClass":"local","decision":"servedFromCache","reason":"load 1ABC","payloadDescription":"accession: 1ABC","payloadBytes":0})"},
        // A failure that reached its host left the machine all the same.
        {made(D::failed, C::accession, std::nullopt, true),
         "2026-12-20T02:10:00Z \u2192 files.rcsb.org/download/1ABC.cif [accession] failed \u2014 load 1ABC \u2014 "
         "sent: accession: 1ABC",
         R"({"timestamp":"2026-12-20T02:10:00Z","connector":"rcsb","host":"files.rcsb.org","path":"/download/1ABC.cif","egressClass":"accession","decision":"failed","reason":"load 1ABC","payloadDescription":"accession: 1ABC","payloadBytes":0,"reachedHost":true})"},
    };
    EgressLedger ledger;
    for (const Case& c : cases) {
        EXPECT_EQ(c.record.line(), c.line);
        EXPECT_EQ(c.record.json(), c.json);
        EXPECT_EQ(EgressRecord::fromJSON(c.json), c.record);
        ledger.record(c.record);
    }
    // With these two the ledger holds five records. The departures are allowedByPolicy, the
    // failure that reached its host, and allowedByConsent; the cached answer and the failure added
    // here stayed on the machine.
    ledger.record(made(D::allowedByConsent, C::sequence));
    ledger.record(made(D::failed));
    const std::string rule = [] {
        std::string r;
        for (int k = 0; k < 72; ++k) r += "\u2500";
        return r;
    }();
    EXPECT_EQ(EgressLedger().report(),
              "QUIB egress ledger \u2014 0 request(s) considered, 0 left this machine\n" + rule);
    const std::string report = ledger.report();
    EXPECT_TRUE(report.starts_with("QUIB egress ledger \u2014 5 request(s) considered, 3 left this machine\n" + rule +
                                   "\n" + cases[0].line + "\n"))
        << report;
    EXPECT_FALSE(report.ends_with("\n"));
    EXPECT_EQ(ledger.departed().size(), 3u);
    // The class is a lower bound, not an exact match: no departed record is of class local, yet
    // all three are found, while sequence leaves out the two accession ones.
    EXPECT_EQ(ledger.departedCarrying(C::local).size(), 3u);
    ASSERT_EQ(ledger.departedCarrying(C::sequence).size(), 1u);
    EXPECT_EQ(ledger.departedCarrying(C::sequence)[0].decision, D::allowedByConsent);
}

TEST(Ledger, ReadsOnlyTheLinesThatAreRecords) {
    const std::string good = made(D::allowedByPolicy).json();
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {R"("timestamp":"2026-12-20T02:10:00Z")", R"("timestamp":"2026-12-20T02:10:00.5Z")"},
        {R"("timestamp":"2026-12-20T02:10:00Z")", R"("timestamp":"2026-12-20 02:10:00")"},
        {R"("decision":"allowedByPolicy")", R"("decision":"allowed")"},
        {R"("egressClass":"accession")", R"("egressClass":"Accession")"},
        {R"("payloadBytes":10)", R"("payloadBytes":"10")"},
        {R"("reason":"load 1ABC",)", ""},
    };
    // One spoiled field is enough to refuse the whole record. If the serialised form changes and a
    // fragment is no longer found, replace() throws std::out_of_range, so a stale pair cannot pass
    // unnoticed.
    for (const auto& [from, to] : damaged) {
        std::string line = good;
        line.replace(line.find(from), from.size(), to);
        EXPECT_FALSE(EgressRecord::fromJSON(line)) << line;
    }
    std::string nullDigest = good;
    // Inserts before the closing brace. A null digest reads as an absent one, and an unknown key
    // does not spoil the record.
    nullDigest.insert(nullDigest.size() - 1, R"(,"payloadDigest":null,"extra":1)");
    ASSERT_TRUE(EgressRecord::fromJSON(nullDigest));
    EXPECT_FALSE(EgressRecord::fromJSON(nullDigest)->payloadDigest);
    EXPECT_FALSE(EgressRecord::fromJSON(good)->reachedHost);
    EXPECT_FALSE(EgressRecord::fromJSON("not json"));
}

class LedgerFile : public FolderTest {};

TEST_F(LedgerFile, ReloadsItsRecordsAndAppendsOneWholeLineEach) {
    const auto file = dir / "new" / "folder" / "ledger.jsonl";
    {
        // Neither parent folder exists yet, so the ledger has to create the whole path.
        EgressLedger ledger(file);
        ledger.record(made(D::allowedByPolicy));
        ledger.record(made(D::blockedByAirGap));
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(read("new/folder/ledger.jsonl"),
              made(D::allowedByPolicy).json() + "\n" + made(D::blockedByAirGap).json() + "\n");
    EXPECT_EQ(EgressLedger(file).all(), (std::vector{made(D::allowedByPolicy), made(D::blockedByAirGap)}));
    // A memory-only ledger writes nowhere.
    EgressLedger memory;
    memory.record(made(D::failed));
    // The iterator does not descend, so the single entry is the folder "new"; a file left here by
    // the memory ledger would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST_F(LedgerFile, ADamagedOrTornLineNeverSwallowsTheNextRecord) {
    const std::string a = made(D::allowedByPolicy).json(), b = made(D::failed).json();
    // The middle line is no record; the last was cut off without its line feed.
    write("ledger.jsonl", a + "\n{broken\n\n" + b + "\n" + b.substr(0, 20));
    EgressLedger ledger(dir / "ledger.jsonl");
    EXPECT_EQ(ledger.all(), (std::vector{made(D::allowedByPolicy), made(D::failed)}));
    ledger.record(made(D::blockedByPolicy));
    // The append first ends the torn line with a line feed. Without that the new JSON would be
    // joined to the fragment and lost on the next load. The damaged bytes stay where they were.
    EXPECT_EQ(read("ledger.jsonl"),
              a + "\n{broken\n\n" + b + "\n" + b.substr(0, 20) + "\n" + made(D::blockedByPolicy).json() + "\n");
    EXPECT_EQ(EgressLedger(dir / "ledger.jsonl").all().size(), 3u);
}

} // namespace
} // namespace quib
