#pragma once

// The fetch part of a session: the ledger, the transport, and the count of the loads, fetches and lookups under way.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "QUIBData/Remote/EgressLedger.hpp"
#include "QUIBData/Remote/Transport.hpp"

namespace quib {

// What a session keeps of the work it sends away: the record of what was
// sent, how a transport is made, and the generations and counts that tell
// a landing whether it is late and an unattended run whether all has come.
// The counts change only as loads are asked for, fetches and lookups start
// and land, structures are adopted and the session is reset.
class ShellFetches {
public:
    using TransportMaker = std::function<std::unique_ptr<Transport>()>;

    // The session's record of what was sent; fetches running on workers share it.
    const std::shared_ptr<EgressLedger>& ledger() const noexcept { return ledger_; }
    bool hasTransport() const noexcept { return bool(makeTransport_); }
    // Made afresh for every fetch; one that reaches nothing when no network transport is installed.
    std::shared_ptr<Transport> transport() const {
        return makeTransport_ ? std::shared_ptr<Transport>(makeTransport_()) : std::make_shared<NoTransport>();
    }
    // The launch installs the network's transport, a test its fake; none leaves the session offline.
    void installTransport(TransportMaker make) { makeTransport_ = std::move(make); }

    // Raised by every load request and never reset, so a late fetch knows it is late.
    std::int64_t loadGeneration() const noexcept { return loadGeneration_; }
    void loadRequested() noexcept { loadGeneration_ += 1; }
    // Structure fetches started and not yet landed on the main actor.
    std::int64_t fetchesInFlight() const noexcept { return fetchesInFlight_; }
    void fetchStarted() noexcept { fetchesInFlight_ += 1; }
    void fetchLanded() noexcept { fetchesInFlight_ -= 1; }

    // Raised by every adoption and every reset, never lowered: the lookups an
    // adoption starts write into the session only while it stands.
    std::int64_t adoptionGeneration() const noexcept { return adoptionGeneration_; }
    // An adoption: its lookups carry the generation this returns.
    std::int64_t adopted() noexcept { return ++adoptionGeneration_; }

    // Annotation, ligand and matrix lookups whose worker has not landed yet.
    std::int64_t lookupsInFlight() const noexcept { return std::int64_t(lookupsAsked_.size()); }
    // The same lookups by what each asks for, keyed in the order they started.
    const std::map<std::int64_t, std::string>& lookupsAsked() const noexcept { return lookupsAsked_; }
    // A lookup's worker started, asking for this; its key, to land it by.
    std::int64_t lookupStarted(std::string asked) {
        const std::int64_t started = ++lookupsStarted_;
        lookupsAsked_.emplace(started, std::move(asked));
        return started;
    }
    // Every landing of the lookup started under this key has run.
    void lookupLanded(std::int64_t started) { lookupsAsked_.erase(started); }
    // How long an unattended run waits for the lookups, in all, before it
    // draws its figure without them.
    double lookupPatience() const noexcept { return lookupPatience_; }
    void setLookupPatience(double seconds) noexcept { lookupPatience_ = seconds; }

    // A reset: a fresh ledger, and the lookups of the adoption before are
    // late. The work under way still lands and is counted off; the transport
    // and the patience stand.
    void reset() {
        ledger_ = std::make_shared<EgressLedger>();
        adoptionGeneration_ += 1;
    }

private:
    std::shared_ptr<EgressLedger> ledger_ = std::make_shared<EgressLedger>();
    TransportMaker makeTransport_;
    std::int64_t loadGeneration_ = 0;
    std::int64_t fetchesInFlight_ = 0;
    std::int64_t adoptionGeneration_ = 0;
    std::map<std::int64_t, std::string> lookupsAsked_;
    std::int64_t lookupsStarted_ = 0;
    double lookupPatience_ = 20;
};

} // namespace quib
