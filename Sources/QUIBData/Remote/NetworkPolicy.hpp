#pragma once

// The egress classes, what became of a considered request, and the policy that decides each one.

#include <cstdint>
#include <set>
#include <string>

#include "QUIBCore/RawValues.hpp"

namespace quib {

// What kind of data a request carries, in rising order of what it reveals.
struct EgressClassCases {
    enum Value : std::uint8_t { local, accession, metadata, sequence, coordinates };
    static constexpr auto rawValues =
        std::to_array<std::string_view>({"local", "accession", "metadata", "sequence", "coordinates"});
};
class EgressClass : public RawValueEnum<EgressClass, EgressClassCases> {
public:
    using RawValueEnum::RawValueEnum;
    // The classes above metadata are never allowed by standing consent.
    constexpr bool requiresExplicitConsent() const { return value() > metadata; }
};

struct EgressDecisionCases {
    enum Value : std::uint8_t {
        servedFromCache,
        allowedByPolicy,
        allowedByConsent,
        blockedByAirGap,
        blockedNeedsConsent,
        blockedByPolicy,
        failed
    };
    static constexpr auto rawValues =
        std::to_array<std::string_view>({"servedFromCache", "allowedByPolicy", "allowedByConsent", "blockedByAirGap",
                                         "blockedNeedsConsent", "blockedByPolicy", "failed"});
};
class EgressDecision : public RawValueEnum<EgressDecision, EgressDecisionCases> {
public:
    using RawValueEnum::RawValueEnum;
    // Only the two allowances send anything by themselves.
    constexpr bool didLeaveMachine() const { return value() == allowedByPolicy || value() == allowedByConsent; }
};

// Whether a request may leave: the air gap, the classes consented to once for
// all, and the hosts that may be contacted (empty: any host). A plain value,
// built for each request or batch of requests.
struct NetworkPolicy {
    bool airGapped = false;
    std::set<EgressClass::Value> standingConsent;
    std::set<std::string> allowedHosts;

    NetworkPolicy() = default;
    // Standing consent keeps only the classes below sequence.
    NetworkPolicy(bool airGapped, std::set<EgressClass::Value> standingConsent, std::set<std::string> allowedHosts);

    static const NetworkPolicy& defaultPolicy();
    static const NetworkPolicy& airGap();

    // Local traffic always passes; then the air gap, the host list, standing
    // consent below sequence, and last the consent given for this request.
    EgressDecision decide(EgressClass egressClass, const std::string& host, bool consentGiven) const;

    friend bool operator==(const NetworkPolicy&, const NetworkPolicy&) = default;
};

} // namespace quib
