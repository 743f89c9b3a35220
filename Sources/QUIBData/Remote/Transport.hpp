#pragma once

// The network transport that moves bytes for the fetches, its errors, and the transports that never connect.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBCore/JSONLimits.hpp"
#include "QUIBData/Remote/NetworkPolicy.hpp"

namespace quib {

// The JSON replies of the services: the longest UniProt entries and InterPro
// and SIFTS lists run to a few MB, and none is more than ten levels deep.
inline constexpr JSONLimits replyJSONLimits{16u << 20, 64, "service replies"};

// A failure of a transport or of a fetch through one; description() is the
// user-facing text, in lower case for callers to place after their own words.
class FetchError : public Error {
public:
    enum class Kind : std::uint8_t { blocked, unknownEndpoint, notRemote, httpStatus, transport, noTransport, badURL };

    static FetchError blocked(EgressDecision decision, std::string host);
    static FetchError blockedByAirGap(std::string host) { return blocked(EgressDecision::blockedByAirGap, host); }
    static FetchError unknownEndpoint(std::string id);
    // connector id "/" endpoint id
    static FetchError notRemote(std::string what);
    static FetchError httpStatus(int code, std::string host);
    // reachedHost: the request was sent before the failure, so it left the machine.
    static FetchError transport(std::string message, bool reachedHost = false);
    static FetchError noTransport();
    static FetchError badURL();

    Kind kind() const noexcept { return kind_; }
    // The decision of a blocked request; failed for the other kinds.
    EgressDecision decision() const noexcept { return decision_; }
    // The host, endpoint, "connector/endpoint" or message the error carries.
    const std::string& detail() const noexcept { return detail_; }
    int status() const noexcept { return status_; }
    // Whether the request reached its host before failing: every HTTP status,
    // and a body cut off on the way.
    bool reachedHost() const noexcept { return kind_ == Kind::httpStatus || reachedHost_; }

    friend bool operator==(const FetchError& a, const FetchError& b) {
        return a.kind_ == b.kind_ && a.decision_ == b.decision_ && a.detail_ == b.detail_ && a.status_ == b.status_;
    }

private:
    FetchError(Kind kind, std::string text, std::string detail, EgressDecision decision = EgressDecision::failed,
               int status = 0, bool reachedHost = false)
        : Error(std::move(text)), kind_(kind), decision_(decision), detail_(std::move(detail)), status_(status),
          reachedHost_(reachedHost) {}
    Kind kind_;
    EgressDecision decision_;
    std::string detail_;
    int status_;
    bool reachedHost_;
};

// The only thing that moves bytes over the network: given a finished URL and
// its headers, the whole body of a successful reply, or a thrown error. An
// empty body is never returned. get may be called from any thread.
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

// Answers from the files of a fixture folder, matched by the URL's last path
// component, and notes every URL it is asked for. The headers are ignored.
class RecordedTransport final : public Transport {
public:
    // Shared by copies of the transport; guarded, so the log reads whole from any thread.
    class Log {
    public:
        std::vector<std::string> urls() const;
        void append(std::string url);

    private:
        mutable std::mutex lock_;
        std::vector<std::string> urls_;
    };

    RecordedTransport(std::filesystem::path directory, std::shared_ptr<Log> log)
        : directory_(std::move(directory)), log_(std::move(log)) {}

    // A file whose name ends with the name answers first; then one whose name,
    // its last extension dropped, has an extension found within the name
    // (sifts.1abc.json answers .../uniprot/1abc). Files are tried in name order.
    std::vector<std::uint8_t> get(const std::string& url, const std::map<std::string, std::string>& headers) override;

    const std::filesystem::path& directory() const noexcept { return directory_; }
    const std::shared_ptr<Log>& log() const noexcept { return log_; }

private:
    std::filesystem::path directory_;
    std::shared_ptr<Log> log_;
};

} // namespace quib
