#pragma once

// Request addresses: parsing one into its parts, and percent-encoding the pieces put into one.

#include <optional>
#include <string>
#include <string_view>

namespace quib {

// The parts of an absolute URL that the requests and their records read.
struct URL {
    std::string scheme; // as written
    std::string host;   // without the port
    std::string path;   // percent-decoded, without the query
    std::string query;  // as written, without the "?"

    // None for text that is no absolute URL with a host.
    static std::optional<URL> parse(const std::string& text);
    // The decoded last segment of the path, a trailing "/" ignored; empty when there is none.
    static std::string lastPathComponent(const std::string& text);

    // Everything outside a path's own characters is percent-encoded, a "/" included as itself.
    static std::string encodePath(std::string_view text);
    // Everything but the unreserved characters and a few harmless ones is
    // percent-encoded, so a value never splits the query ("&", "=", "+", "#").
    static std::string encodeQueryValue(std::string_view text);
};

} // namespace quib
