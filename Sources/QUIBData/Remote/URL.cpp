/*
 * Splits request addresses into parts with libcurl's URL parser and percent-encodes text that goes
 * into new ones. Parsing sets the text on a handle that lives for that one call, then reads the
 * host, path and query back through it. The two encoders share one byte loop and differ only in
 * the punctuation they let through.
 */
#include "QUIBData/Remote/URL.hpp"

#include <curl/curl.h>
#include <memory>

namespace quib {

namespace {

struct Handle {
    CURLU* url = curl_url();
    ~Handle() { curl_url_cleanup(url); }
    std::optional<std::string> part(CURLUPart which, unsigned flags = 0) const {
        char* text = nullptr;
        // libcurl allocates the text it hands back, so it is copied and then released with
        // curl_free.
        if (curl_url_get(url, which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
        std::string value(text);
        curl_free(text);
        return value;
    }
};

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string encode(std::string_view text, std::string_view alsoAllowed) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Bytes are read unsigned so that c >> 4 stays within 0 to 15: 0xE9 takes hex[14] and hex[9],
    // giving "%E9".
    for (unsigned char c : text) {
        if (unreserved(c) || alsoAllowed.find(char(c)) != std::string_view::npos) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

std::optional<URL> URL::parse(const std::string& text) {
    Handle handle;
    // No flag supplies a default scheme, so text without one fails here.
    if (!handle.url || curl_url_set(handle.url, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    URL parts;
    const auto colon = text.find(':');
    parts.scheme = colon == std::string::npos ? "" : text.substr(0, colon);
    auto host = handle.part(CURLUPART_HOST);
    if (!host || host->empty()) return std::nullopt;
    parts.host = *host;
    parts.path = handle.part(CURLUPART_PATH, CURLU_URLDECODE).value_or("/");
    parts.query = handle.part(CURLUPART_QUERY).value_or("");
    return parts;
}

std::string URL::lastPathComponent(const std::string& text) {
    std::string path;
    if (auto parts = parse(text)) {
        path = parts->path;
    } else {
        path = text.substr(0, text.find_first_of("?#"));
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string URL::encodePath(std::string_view text) { return encode(text, "!$&'()*+,/:;=@"); }

// A "%" is encoded too, so text that is already encoded gets encoded twice: "%20" becomes "%2520".
std::string URL::encodeQueryValue(std::string_view text) { return encode(text, "!$'()*,/:;@?"); }

} // namespace quib
