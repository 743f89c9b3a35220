#pragma once

// How a chat line is routed: a statement, a question or nothing, and the fact a model's reply names.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

// What one chat line is: a statement to run, a question to answer, or nothing.
struct ChatRouting {
    enum class Kind : std::uint8_t { command, question, nothing };
    Kind kind = Kind::nothing;
    std::string text; // the trimmed line; empty for nothing

    static ChatRouting command(std::string line) { return {Kind::command, std::move(line)}; }
    static ChatRouting question(std::string line) { return {Kind::question, std::move(line)}; }
    static ChatRouting nothing() { return {}; }

    // A question when it ends in "?" or its first run of letters is no verb.
    static ChatRouting route(std::string_view text, const std::set<std::string, std::less<>>& verbs);
    // Every verb's raw value lower-cased and cut at its first character that is not a letter.
    static std::set<std::string, std::less<>> verbWords();

    friend bool operator==(const ChatRouting&, const ChatRouting&) = default;
};

struct FactRouting {
    FactRouting() = delete;
    // The key a model's reply names, spelled as in keys; none for "NONE" or no match.
    static std::optional<std::string> accept(std::string_view reply, const std::vector<std::string>& keys);
};

} // namespace quib
