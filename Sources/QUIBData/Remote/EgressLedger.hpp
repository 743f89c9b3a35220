#pragma once

// The egress ledger: one record per request considered, its JSON line, and the printable report.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Remote/NetworkPolicy.hpp"

namespace quib {

// One considered request, whatever became of it.
struct EgressRecord {
    std::chrono::system_clock::time_point timestamp;
    std::string connector;
    std::string host;
    std::string path;
    EgressClass egressClass = EgressClass::local;
    EgressDecision decision = EgressDecision::failed;
    std::string reason;
    std::string payloadDescription;
    std::int64_t payloadBytes = 0;
    std::optional<std::string> payloadDigest;
    // A failed request that got as far as its host (an HTTP status, a body
    // cut off) still left the machine.
    bool reachedHost = false;

    bool leftMachine() const { return decision.didLeaveMachine() || reachedHost; }
    // "2026-12-20T02:10:00Z → files.rcsb.org/download/1ABC.cif [accession] allowedByPolicy — load 1ABC — sent: accession: 1ABC"
    std::string line() const;
    // Compact JSON; "payloadDigest" and "reachedHost" only when present.
    std::string json() const;
    // None for a line that is no record.
    static std::optional<EgressRecord> fromJSON(std::string_view text);

    friend bool operator==(const EgressRecord&, const EgressRecord&) = default;
};

// The session's account of what was asked of the network, in order. Thread
// safe: every operation takes the ledger's lock, and readers get copies.
// With a file, each record is also appended as one JSON line, and the file's
// records are read back when the ledger is made.
class EgressLedger {
public:
    explicit EgressLedger(std::optional<std::filesystem::path> fileURL = std::nullopt);
    EgressLedger(const EgressLedger&) = delete;
    EgressLedger& operator=(const EgressLedger&) = delete;
    // A session reset gives the window a fresh ledger in place: the records
    // and file of the new one, taken under both locks.
    EgressLedger& operator=(EgressLedger&& other);

    // Never fails: the record is always held; a file that cannot be written misses its line.
    void record(EgressRecord record);
    std::vector<EgressRecord> all() const;
    std::vector<EgressRecord> departed() const;
    // Departed records whose class is at least the given one.
    std::vector<EgressRecord> departedCarrying(EgressClass atLeast) const;
    std::string report() const;

private:
    mutable std::mutex lock_;
    std::vector<EgressRecord> entries_;
    std::optional<std::filesystem::path> fileURL_;
};

} // namespace quib
