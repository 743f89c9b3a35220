#pragma once

// The HTTPS transport over libcurl: one GET, https only, certificates checked, time and size limited.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "QUIBData/Remote/Transport.hpp"

namespace quib {

// One HTTPS GET per call, on its own connection: https only (also on a
// redirect, which is never followed: a 3xx is an HTTP status error), peer and
// host always verified, no cookies, and only Host and the given headers sent.
// A connection or a stall longer than timeout fails, as does a whole transfer
// longer than twice timeout. A body over maximumBytes is cut off as soon as
// it is known to be. QUIB_CA_BUNDLE (a PEM file) replaces the system's
// trusted certificates. The application uses 60 s and 64 MiB.
class CurlTransport final : public Transport {
public:
    CurlTransport(double timeout, std::int64_t maximumBytes);

    // Throws FetchError (transport, httpStatus) only; may be called from any thread.
    std::vector<std::uint8_t> get(const std::string& url, const std::map<std::string, std::string>& headers) override;

    double timeout() const noexcept { return timeout_; }
    std::int64_t maximumBytes() const noexcept { return maximumBytes_; }

private:
    double timeout_;
    std::int64_t maximumBytes_;
};

} // namespace quib
