#pragma once

// The network transport that moves bytes for the fetches, and its errors.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "QUIBCore/Error.hpp"

namespace quib {

// A failure of a transport or of a fetch through one; description() is the
// user-facing text, in lower case for callers to place after their own words.
class FetchError : public Error {
public:
    enum class Kind : std::uint8_t { blockedByAirGap, httpStatus, transport, noTransport };

    static FetchError blockedByAirGap(std::string host);
    static FetchError httpStatus(int code, std::string host);
    static FetchError transport(std::string message);
    static FetchError noTransport();

    Kind kind() const noexcept { return kind_; }

private:
    FetchError(Kind kind, std::string text) : Error(std::move(text)), kind_(kind) {}
    Kind kind_;
};

// The only thing that moves bytes over the network: given a finished URL and
// its headers, the whole body of a successful reply, or a thrown error. An
// empty body is never returned.
class Transport {
public:
    virtual ~Transport() = default;
    virtual std::vector<std::uint8_t> get(const std::string& url,
                                          const std::map<std::string, std::string>& headers) = 0;
};

// Never connects; every request fails with noTransport.
class NoTransport final : public Transport {
public:
    std::vector<std::uint8_t> get(const std::string&, const std::map<std::string, std::string>&) override {
        throw FetchError::noTransport();
    }
};

} // namespace quib
