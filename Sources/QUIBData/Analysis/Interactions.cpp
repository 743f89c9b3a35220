#include "QUIBData/Analysis/Interactions.hpp"

#include <mutex>
#include <utility>

namespace quib {

namespace {

std::mutex providerLock;
Interactions::Provider& installed() {
    static Interactions::Provider provider;
    return provider;
}

} // namespace

std::vector<Interactions::Kind> Interactions::profile(const Structure& structure, const Selection& subject,
                                                      const Selection& environment) {
    Provider provider;
    {
        // Copied out, so the lock is not held while the chemistry runs.
        const std::lock_guard<std::mutex> hold(providerLock);
        provider = installed();
    }
    if (!provider) return {};
    return provider(structure, subject, environment);
}

Interactions::Provider Interactions::setProvider(Provider provider) {
    const std::lock_guard<std::mutex> hold(providerLock);
    return std::exchange(installed(), std::move(provider));
}

} // namespace quib
