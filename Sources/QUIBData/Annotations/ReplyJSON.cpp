#include "QUIBData/Annotations/ReplyJSON.hpp"

#include <array>
#include <vector>

#include "QUIBCore/Text.hpp"

namespace quib::replyjson {

namespace {

// The members of the error reports services send: the web frameworks'
// ({"detail": …}; {"timestamp", "status", "error", "message", "path"}), the
// problem format's ({"type", "title", "status", "detail", "instance"}) and
// UniProt's ({"url", "messages"}).
constexpr auto reportMembers =
    std::to_array<std::string_view>({"code", "detail", "error", "error_description", "errors", "instance", "message",
                                     "messages", "path", "reason", "status", "statusCode", "timestamp", "title",
                                     "type", "url"});
// Those that carry the words, in the order they are preferred.
constexpr auto sayingMembers = std::to_array<const char*>(
    {"detail", "message", "messages", "error_description", "error", "errors", "title", "reason"});

constexpr std::size_t longestWords = 300;

// A text, the message of an object, or the texts of a list, "; " between them.
std::string wordsOf(const json& value, int depth = 0) {
    if (value.is_string()) return std::string(text::trimmedWhiteSpace(value.get_ref<const std::string&>()));
    if (depth > 0) return {};
    if (value.is_object()) {
        for (const char* key : {"message", "detail", "title"})
            if (auto found = value.find(key); found != value.end() && found->is_string())
                return wordsOf(*found, depth + 1);
        return {};
    }
    if (!value.is_array()) return {};
    std::vector<std::string> parts;
    for (const json& item : value)
        if (std::string part = wordsOf(item, depth + 1); !part.empty()) parts.push_back(std::move(part));
    return text::join(parts, "; ");
}

std::string readable(const std::string& words) {
    std::string out = text::escapedControls(words);
    if (out.size() <= longestWords) return out;
    // escapedControls leaves only well-formed UTF-8: cut before a continuation byte.
    std::size_t cut = longestWords;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    return out + "\u2026";
}

} // namespace

std::optional<std::string> errorReport(const json& top) {
    if (!top.is_object() || top.empty()) return std::nullopt;
    for (const auto& [name, value] : top.items())
        if (std::find(reportMembers.begin(), reportMembers.end(), name) == reportMembers.end()) return std::nullopt;
    for (const char* key : sayingMembers) {
        const auto found = top.find(key);
        if (found == top.end()) continue;
        if (std::string words = wordsOf(*found); !words.empty()) return readable(words);
    }
    return std::nullopt;
}

} // namespace quib::replyjson
