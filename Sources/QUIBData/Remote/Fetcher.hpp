#pragma once

// The one road from a connector's endpoint and an accession to a payload: cache, policy, throttle, transport, ledger.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "QUIBData/Remote/Connectors.hpp"
#include "QUIBData/Remote/ContentCache.hpp"
#include "QUIBData/Remote/EgressLedger.hpp"
#include "QUIBData/Remote/NetworkPolicy.hpp"
#include "QUIBData/Remote/Transport.hpp"

namespace quib {

// Fetches payloads: from the cache when it holds them (air gap or not),
// otherwise, when the policy allows, through the transport after the
// connector's least interval since the last request through it, storing what
// arrived. Every request considered leaves one ledger record (two when the
// store fails after the body arrived). Nothing retries.
//
// Thread safe. fetch blocks for the whole request and belongs on a worker
// thread, never the main thread; the lock is never held across the throttle's
// sleep or the transport call, so other fetches and setPolicy go on meanwhile.
// The decision is taken before the sleep with the policy then in force.
class Fetcher {
public:
    // The throttle's time; left empty, the steady clock and a real sleep.
    struct Clock {
        std::function<std::chrono::steady_clock::time_point()> now;
        std::function<void(std::chrono::nanoseconds)> sleepFor;
    };

    static constexpr const char* userAgent = "QUIB/1.0";
    // Throws to refuse a body that arrived whole but that the caller cannot
    // read (an error page served as success), so it is never stored.
    using BodyCheck = std::function<void(const std::vector<std::uint8_t>& body)>;

    Fetcher(std::shared_ptr<ContentCache> cache, std::shared_ptr<EgressLedger> ledger, NetworkPolicy policy,
            std::shared_ptr<Transport> transport, Clock clock = {});

    void setPolicy(NetworkPolicy policy);
    NetworkPolicy currentPolicy() const;

    // Throws FetchError, CacheError (a damaged blob under the air gap) or the
    // check's own error. The check sees the cached copy too: a damaged blob, or
    // one the check refuses, is otherwise a miss, and the fresh body replaces it.
    std::vector<std::uint8_t> fetch(const ConnectorManifest& manifest, const std::string& endpointID,
                                    const std::string& accession, const std::string& reason,
                                    const std::map<std::string, std::string>& query = {}, bool consentGiven = false,
                                    const BodyCheck& check = {});
    // Fetches and reads: `read` turns the body into its value and throws on a
    // body it cannot use, so a bad reply is refused before it is stored.
    template <class Read>
    auto fetchRead(const ConnectorManifest& manifest, const std::string& endpointID, const std::string& accession,
                   const std::string& reason, Read&& read, const std::map<std::string, std::string>& query = {}) {
        std::optional<std::invoke_result_t<Read&, const std::vector<std::uint8_t>&>> value;
        fetch(manifest, endpointID, accession, reason, query, false,
              [&](const std::vector<std::uint8_t>& body) { value.emplace(read(body)); });
        return std::move(*value);
    }
    // The cached payload only; never the network, the policy, the throttle or the ledger.
    std::vector<std::uint8_t> cached(const ConnectorManifest& manifest, const std::string& endpointID,
                                     const std::string& accession) const;

private:
    void throttle(const ConnectorManifest& manifest);

    std::shared_ptr<ContentCache> cache_;
    std::shared_ptr<EgressLedger> ledger_;
    std::shared_ptr<Transport> transport_;
    Clock clock_;
    mutable std::mutex lock_;
    NetworkPolicy policy_;
    std::map<std::string, std::chrono::steady_clock::time_point> lastRequest_;
};

} // namespace quib
