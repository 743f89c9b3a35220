/*
 * Builds the fetch errors with their user-facing text, and answers requests from a folder of
 * recorded files. The error factories all go through one private constructor, which defaults the
 * decision to failed for kinds that are not a block. A recorded request is logged, matched against
 * the sorted file names in two passes, and ends in a transport error when neither finds a file.
 */
#include "QUIBData/Remote/Transport.hpp"

#include <algorithm>

#include "QUIBCore/Files.hpp"
#include "QUIBData/Remote/URL.hpp"

namespace quib {

FetchError FetchError::blocked(EgressDecision decision, std::string host) {
    std::string text;
    switch (decision) {
    case EgressDecision::blockedByAirGap: text = "air-gap mode is on: nothing was sent to " + host; break;
    case EgressDecision::blockedNeedsConsent:
        text = "this request would send data to " + host + " and needs your explicit permission";
        break;
    case EgressDecision::blockedByPolicy: text = host + " is not in this session's allowed hosts"; break;
    // Reached by decisions that are not blocks; failed, for example, reads "was refused (failed)".
    default: text = "request to " + host + " was refused (" + std::string(decision.rawValue()) + ")";
    }
    return FetchError(Kind::blocked, std::move(text), std::move(host), decision);
}

FetchError FetchError::unknownEndpoint(std::string id) {
    return FetchError(Kind::unknownEndpoint, "no endpoint '" + id + "' on this connector", id);
}

FetchError FetchError::notRemote(std::string what) {
    return FetchError(Kind::notRemote,
                      what + " is declared local egress and has no remote source; read the file directly instead",
                      what);
}

// The reachedHost flag is not passed, because the httpStatus kind alone makes reachedHost() true.
FetchError FetchError::httpStatus(int code, std::string host) {
    return FetchError(Kind::httpStatus, "HTTP " + std::to_string(code) + " from " + host, host, EgressDecision::failed,
                      code);
}

FetchError FetchError::transport(std::string message, bool reachedHost) {
    return FetchError(Kind::transport, "network error: " + message, message, EgressDecision::failed, 0, reachedHost);
}

FetchError FetchError::noTransport() {
    return FetchError(Kind::noTransport,
                      "no network transport is installed; QUIB is running on cache and local compute only", "");
}

FetchError FetchError::badURL() { return FetchError(Kind::badURL, "the connector produced an unusable URL", ""); }

// The copy is taken under the lock, so a caller can walk it while other threads append.
std::vector<std::string> RecordedTransport::Log::urls() const {
    std::lock_guard guard(lock_);
    return urls_;
}

void RecordedTransport::Log::append(std::string url) {
    std::lock_guard guard(lock_);
    urls_.push_back(std::move(url));
}

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytesOf(const fs::path& path) {
    const std::string text = files::readWhole(path);
    return {text.begin(), text.end()};
}

} // namespace

std::vector<std::uint8_t> RecordedTransport::get(const std::string& url, const std::map<std::string, std::string>&) {
    // Logged before the search, so a request that finds no file shows up too.
    log_->append(url);
    const std::string name = URL::lastPathComponent(url);
    std::vector<std::string> names;
    // With the error code, a folder that cannot be opened yields no names instead of a filesystem
    // exception, and the request ends in the error at the bottom.
    std::error_code error;
    for (fs::directory_iterator it(directory_, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    // Directory order is the file system's own; name order keeps the choice stable.
    std::sort(names.begin(), names.end());
    // Every string ends with the empty string, so without the test on name the first file would
    // answer a URL that has no last component.
    for (const std::string& file : names)
        if (!name.empty() && file.ends_with(name)) return bytesOf(directory_ / file);
    for (const std::string& file : names) {
        const std::string stem = fs::path(file).stem().string();
        // For sifts.1abc.json the stem is sifts.1abc and inner is ".1abc"; the dot is dropped
        // before the search. A file such as 1abc.cif has no inner extension, and the size test
        // keeps its empty string from matching every name.
        const std::string inner = fs::path(stem).extension().string();
        if (inner.size() > 1 && name.find(inner.substr(1)) != std::string::npos) return bytesOf(directory_ / file);
    }
    std::string recorded;
    for (const std::string& file : names) {
        if (file.starts_with(".")) continue;
        recorded += (recorded.empty() ? "" : ", ") + file;
    }
    throw FetchError::transport("no recorded fixture for " + name + " in " + directory_.filename().string() +
                                " \u2014 recorded: " + (recorded.empty() ? "nothing" : recorded));
}

} // namespace quib
