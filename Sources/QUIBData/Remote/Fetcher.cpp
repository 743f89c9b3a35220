/*
 * Turns an endpoint and an accession into bytes, from the cache if it can and through the
 * transport if the policy lets the request go. A fetch settles its key and decision, tries the
 * cached copy, turns away what may not be sent, then throttles, sends, records, checks and stores.
 * The mutex guards the policy and the table of last request times, and is held just long enough to
 * read or change them.
 */
#include "QUIBData/Remote/Fetcher.hpp"

#include <optional>
#include <thread>

#include "QUIBData/Remote/URL.hpp"

namespace quib {

Fetcher::Fetcher(std::shared_ptr<ContentCache> cache, std::shared_ptr<EgressLedger> ledger, NetworkPolicy policy,
                 std::shared_ptr<Transport> transport, Clock clock)
    : cache_(std::move(cache)), ledger_(std::move(ledger)), transport_(std::move(transport)), clock_(std::move(clock)),
      policy_(std::move(policy)) {
    // Each function is filled in separately, so a caller may supply just one. Left empty, it would
    // throw std::bad_function_call when throttle calls it.
    if (!clock_.now) clock_.now = [] { return std::chrono::steady_clock::now(); };
    if (!clock_.sleepFor) clock_.sleepFor = [](std::chrono::nanoseconds wait) { std::this_thread::sleep_for(wait); };
}

void Fetcher::setPolicy(NetworkPolicy policy) {
    std::lock_guard guard(lock_);
    policy_ = std::move(policy);
}

// Returns a copy made under the lock; a reference could be read while setPolicy is replacing the
// value.
NetworkPolicy Fetcher::currentPolicy() const {
    std::lock_guard guard(lock_);
    return policy_;
}

namespace {

// Both fetch and cached build their key here, so what one stores the other finds. A new manifest
// version gives new keys, and copies stored under the old version no longer match.
CacheKey keyOf(const ConnectorManifest& manifest, const Endpoint& endpoint, const std::string& accession) {
    return {manifest.id, accession, endpoint.kind, manifest.version};
}

} // namespace

void Fetcher::throttle(const ConnectorManifest& manifest) {
    using namespace std::chrono;
    std::optional<steady_clock::time_point> last;
    {
        std::lock_guard guard(lock_);
        if (auto it = lastRequest_.find(manifest.id); it != lastRequest_.end()) last = it->second;
    }
    if (last) {
        // The interval is in seconds. With 0.5 and a last request 0.2 s ago the wait is 0.3 s;
        // after 0.7 s it is negative and there is no sleep.
        const auto wait = duration_cast<nanoseconds>(duration<double>(manifest.minRequestInterval)) -
                          duration_cast<nanoseconds>(clock_.now() - *last);
        if (wait.count() > 0) clock_.sleepFor(wait);
    }
    // Stamped after the sleep, so the next interval counts from when this request goes out, not
    // from when it was asked for.
    std::lock_guard guard(lock_);
    lastRequest_[manifest.id] = clock_.now();
}

std::vector<std::uint8_t> Fetcher::fetch(const ConnectorManifest& manifest, const std::string& endpointID,
                                         const std::string& accession, const std::string& reason,
                                         const std::map<std::string, std::string>& query, bool consentGiven,
                                         const BodyCheck& check) {
    const auto endpoint = manifest.endpoint(endpointID);
    if (!endpoint) throw FetchError::unknownEndpoint(endpointID);
    const CacheKey key = keyOf(manifest, *endpoint, accession);
    const NetworkPolicy policy = currentPolicy();
    auto record = [&](std::string path, EgressClass egress, EgressDecision decision, std::string description,
                      std::int64_t bytes = 0, std::optional<std::string> digest = std::nullopt,
                      bool reachedHost = false) {
        ledger_->record(EgressRecord{std::chrono::system_clock::now(), manifest.id, manifest.host, std::move(path),
                                     egress, decision, reason, std::move(description), bytes, std::move(digest),
                                     reachedHost});
    };

    const auto url = manifest.url(*endpoint, accession, query);
    // A missing URL is no error yet, because a cached copy can still answer; the ledger then shows
    // the endpoint's own path.
    const std::string path = url ? URL::parse(*url).value_or(URL{}).path : endpoint->path;
    // Decided before the cache is tried, because the handlers below need it to choose between a
    // miss and a rethrow. A blocking decision does not hold back a good cached copy.
    const EgressDecision decision = policy.decide(endpoint->egress, manifest.host, consentGiven);
    if (cache_->contains(key)) {
        std::optional<std::vector<std::uint8_t>> copy;
        try {
            copy = cache_->read(key);
        } catch (const CacheError& error) {
            // A damaged copy is a miss where the network may be asked; under the air gap it is the answer.
            if (error.kind() != CacheError::Kind::corrupt || decision == EgressDecision::blockedByAirGap) throw;
        }
        if (copy && check) {
            // fetchRead takes its value from inside the check, so a cached copy must pass through
            // it just as a fresh body does.
            try {
                check(*copy);
            } catch (const std::exception&) {
                // A copy the caller cannot read (stored before bodies were checked) is a miss as well,
                // unless nothing else may be asked.
                if (!decision.didLeaveMachine() || endpoint->egress == EgressClass::local) throw;
                copy.reset();
            }
        }
        if (copy) {
            record(path, EgressClass::local, EgressDecision::servedFromCache, "cache hit for " + accession);
            return std::move(*copy);
        }
    }

    if (!url) throw FetchError::badURL();
    const std::string description = std::string(endpoint->egress.rawValue()) + ": " + accession;
    if (!decision.didLeaveMachine()) {
        record(path, endpoint->egress, decision, description);
        throw FetchError::blocked(decision, manifest.host);
    }
    // The policy allows the local class, so such an endpoint gets past the test above and has to
    // be stopped here. Recording it as blockedByPolicy keeps leftMachine() false.
    if (endpoint->egress == EgressClass::local) {
        record(path, EgressClass::local, EgressDecision::blockedByPolicy, description);
        throw FetchError::notRemote(manifest.id + "/" + endpoint->id);
    }

    throttle(manifest);
    std::vector<std::uint8_t> body;
    try {
        body = transport_->get(*url, {{"User-Agent", userAgent}});
    } catch (const FetchError& error) {
        // The decision is failed, yet an HTTP 404 still counts as having left the machine through
        // reachedHost.
        record(path, endpoint->egress, EgressDecision::failed, description, 0, std::nullopt, error.reachedHost());
        throw;
    } catch (const std::exception& error) {
        record(path, endpoint->egress, EgressDecision::failed, description);
        throw FetchError::transport(error.what());
    }
    const std::string digest = ContentCache::digest(body);
    // Recorded before the check and the store, so bytes that travelled are accounted for even if
    // either one throws.
    record(path, endpoint->egress, decision, description, std::int64_t(body.size()), digest);
    // The caller's refusal comes before the store, so a bad reply never takes the key.
    if (check) check(body);
    try {
        cache_->write(body, key, *url, digest);
    } catch (const std::exception& error) {
        // This second record follows the allowed one, which stays in the ledger with its byte
        // count and digest.
        record(path, endpoint->egress, EgressDecision::failed, description);
        if (const auto* fetchError = dynamic_cast<const FetchError*>(&error)) throw *fetchError;
        throw FetchError::transport(error.what());
    }
    return body;
}

std::vector<std::uint8_t> Fetcher::cached(const ConnectorManifest& manifest, const std::string& endpointID,
                                          const std::string& accession) const {
    const auto endpoint = manifest.endpoint(endpointID);
    if (!endpoint) throw FetchError::unknownEndpoint(endpointID);
    return cache_->read(keyOf(manifest, *endpoint, accession));
}

} // namespace quib
