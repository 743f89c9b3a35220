/*
 * Builds the four kinds of FetchError, each pairing a Kind that code can test with a sentence for
 * the user; the status code and the host survive only inside that text.
 */
#include "QUIBData/Files/Transport.hpp"

namespace quib {

FetchError FetchError::blockedByAirGap(std::string host) {
    return FetchError(Kind::blockedByAirGap, "air-gap mode is on: nothing was sent to " + host);
}

FetchError FetchError::httpStatus(int code, std::string host) {
    return FetchError(Kind::httpStatus, "HTTP " + std::to_string(code) + " from " + host);
}

FetchError FetchError::transport(std::string message) {
    return FetchError(Kind::transport, "network error: " + message);
}

FetchError FetchError::noTransport() {
    return FetchError(Kind::noTransport,
                      "no network transport is installed; QUIB is running on cache and local compute only");
}

} // namespace quib
