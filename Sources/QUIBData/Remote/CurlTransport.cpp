/*
 * Performs one blocking GET through libcurl and turns each outcome into either the body or a
 * FetchError. get checks the URL, sets up a handle of its own and runs it; receive, called by
 * libcurl during the run, fills a Transfer and decides whether to go on. Since receive can only
 * signal "stop", get reads the Transfer and the status afterwards to learn why it stopped. Calls
 * share no state beyond the one-time library set-up.
 */
#include "QUIBData/Remote/CurlTransport.hpp"

#include <cmath>
#include <cstdlib>
#include <curl/curl.h>
#include <mutex>

#include "QUIBData/Remote/URL.hpp"

namespace quib {

namespace {

// The global set-up must not run in two threads at once, and transports may be made in several;
// call_once makes later callers wait for the first.
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What receive and get share during one request. The handle is borrowed; Easy owns it.
struct Transfer {
    std::int64_t limit = 0;
    std::vector<std::uint8_t> body;
    CURL* handle = nullptr;
    bool statusChecked = false;
    long status = 0;
    // Why the transfer was cut off by us, if it was.
    bool overLimit = false;
    std::int64_t announced = -1; // Content-Length, when the server gave one
};

long httpStatus(CURL* handle) {
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// Returning anything but the number of bytes offered makes libcurl end the transfer with
// CURLE_WRITE_ERROR. Returning 0 is how both an unwanted status and an oversized body are cut
// short.
std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // The response headers are in by the time the first body bytes arrive, so status and length
    // are looked up once, here.
    if (!t.statusChecked) {
        t.statusChecked = true;
        t.status = httpStatus(t.handle);
        curl_off_t length = -1;
        if (curl_easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) t.announced = length;
        // Memory is reserved only for an announced length within the limit, so a huge claim by the
        // server costs nothing.
        if (t.announced > 0 && t.announced <= t.limit) t.body.reserve(std::size_t(t.announced));
    }
    // An error page is never kept: the status is the answer.
    if (t.status < 200 || t.status > 299) return 0;
    // Tested before the bytes are added: with a limit of 100, 90 held and 20 arriving, 110 is over
    // and the piece is dropped. An announced length over the limit stops at the first piece.
    if (t.announced > t.limit || std::int64_t(t.body.size() + n) > t.limit) {
        t.overLimit = true;
        return 0;
    }
    t.body.insert(t.body.end(), data, data + n);
    return n;
}

// Frees the header list and the handle on every way out of get, thrown errors included.
struct Easy {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    ~Easy() {
        curl_slist_free_all(headers);
        curl_easy_cleanup(handle);
    }
};

} // namespace

CurlTransport::CurlTransport(double timeout, std::int64_t maximumBytes)
    : timeout_(timeout), maximumBytes_(maximumBytes) {
    initialiseOnce();
}

std::vector<std::uint8_t> CurlTransport::get(const std::string& url,
                                             const std::map<std::string, std::string>& headers) {
    const auto parts = URL::parse(url);
    const std::string host = parts ? parts->host : "host";
    // Refused before a handle exists, so nothing is sent. The prefix test is case-sensitive, and
    // the message names the host, not the whole URL.
    if (!url.starts_with("https://") || !parts)
        throw FetchError::transport("refusing a non-https request to " + (parts ? parts->host : "an unknown host"));

    Easy easy;
    if (!easy.handle) throw FetchError::transport(host + ": the request could not be prepared");
    CURL* h = easy.handle;
    Transfer transfer;
    transfer.limit = maximumBytes_;
    transfer.handle = h;
    char errorText[CURL_ERROR_SIZE] = {};

    // The lower bound of 1 matters because libcurl takes 0 as "use the default" or "no limit". A
    // timeout of 2.5 s gives 2500 ms to connect, 3 s of stall (whole seconds, rounded up) and 5000
    // ms in all.
    const long timeoutMs = std::max(1L, long(std::llround(timeout_ * 1000.0)));
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its timeouts, which would not suit calls from several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, long(std::ceil(timeout_))));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 2 * timeoutMs);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    if (const char* bundle = std::getenv("QUIB_CA_BUNDLE"); bundle && *bundle) {
        curl_easy_setopt(h, CURLOPT_CAINFO, bundle);
        // Clears the certificate directory as well, so the bundle replaces the system's set
        // instead of adding to it.
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    // libcurl adds "Accept: */*" of its own; an empty value removes it.
    easy.headers = curl_slist_append(easy.headers, "Accept:");
    // curl_slist_append copies the text, so the temporary string may go right away.
    for (const auto& [name, value] : headers)
        easy.headers = curl_slist_append(easy.headers, (name + ": " + value).c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);

    const CURLcode result = curl_easy_perform(h);
    long sent = 0; // bytes of the request written: it reached the host
    curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &sent);
    const bool reached = sent > 0;
    const long status = httpStatus(h);

    // Comes before the result check: our own cut-off also shows up as a write error and would
    // otherwise be reported as a vague transport failure.
    if (transfer.overLimit) {
        const std::string limit = std::to_string(maximumBytes_);
        if (transfer.announced >= 0)
            throw FetchError::transport("response from " + host + " is " + std::to_string(transfer.announced) +
                                            " bytes, over the " + limit + "-byte limit",
                                        true);
        throw FetchError::transport("response from " + host + " is over the " + limit + "-byte limit", true);
    }
    // A write error with a non-2xx status is receive turning down an error page. It is let through
    // so that the status check below reports, say, 404 instead of a failed transfer.
    if (result != CURLE_OK && !(status != 0 && (status < 200 || status > 299) && result == CURLE_WRITE_ERROR)) {
        std::string why = result == CURLE_OPERATION_TIMEDOUT ? "the request timed out"
                          : errorText[0]                     ? errorText
                                                             : curl_easy_strerror(result);
        throw FetchError::transport(host + ": " + why, reached);
    }
    if (status < 200 || status > 299) throw FetchError::httpStatus(int(status), host);
    if (transfer.body.empty()) throw FetchError::transport("empty response from " + host, true);
    return std::move(transfer.body);
}

} // namespace quib
