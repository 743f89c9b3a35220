/*
 * Builds network policies and turns an egress class, a host and a one-time consent into a
 * decision, where the first rule that applies wins.
 */
#include "QUIBData/Remote/NetworkPolicy.hpp"

namespace quib {

NetworkPolicy::NetworkPolicy(bool airGapped, std::set<EgressClass::Value> consent, std::set<std::string> hosts)
    : airGapped(airGapped), allowedHosts(std::move(hosts)) {
    // Consent for accession and sequence leaves just accession, since sequence ranks above
    // metadata and must be asked for each time.
    for (EgressClass::Value c : consent)
        if (!EgressClass(c).requiresExplicitConsent()) standingConsent.insert(c);
}

const NetworkPolicy& NetworkPolicy::defaultPolicy() {
    static const NetworkPolicy policy(false, {EgressClass::local, EgressClass::accession}, {});
    return policy;
}

const NetworkPolicy& NetworkPolicy::airGap() {
    static const NetworkPolicy policy(true, {EgressClass::local}, {});
    return policy;
}

EgressDecision NetworkPolicy::decide(EgressClass egressClass, const std::string& host, bool consentGiven) const {
    if (egressClass == EgressClass::local) return EgressDecision::allowedByPolicy;
    // Tested ahead of consent, so consentGiven cannot lift the air gap, nor admit a host missing
    // from a non-empty list.
    if (airGapped) return EgressDecision::blockedByAirGap;
    if (!allowedHosts.empty() && !allowedHosts.contains(host)) return EgressDecision::blockedByPolicy;
    // Consent assigned to the field after construction never covers the classes that need asking.
    if (!egressClass.requiresExplicitConsent() && standingConsent.contains(egressClass))
        return EgressDecision::allowedByPolicy;
    if (consentGiven) return EgressDecision::allowedByConsent;
    return EgressDecision::blockedNeedsConsent;
}

} // namespace quib
