#pragma once

// Answers to typed help requests, composed from the menus and the verb list.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

// Answers to typed help requests, composed from the menus and the verb list,
// so the help only ever cites a sentence a menu types or an example lists.
struct Help {
    Help() = delete;

    // The answer to "help", "?", "help me" or "help <word>"; none for any other text.
    static std::optional<std::vector<std::string>> lines(std::string_view text);
    static std::vector<std::string> general();
    // `word` is lower-case and trimmed, as lines() passes it.
    static std::vector<std::string> about(std::string_view word);
    // The same answer drawn from the given sentences rather than everySentence().
    static std::vector<std::string> about(std::string_view word, const std::vector<std::string>& sentences);
    // Every menu sentence in menu order, then the examples; each distinct sentence once.
    static std::vector<std::string> everySentence();
    // Up to `count` sentences spread over the menus, each indented by two spaces.
    static std::vector<std::string> examples(int count);
    // Whether the sentence holds the word, or the word's pieces as one run ("look at", "b-factor").
    static bool mentions(std::string_view sentence, std::string_view word);
    // The lower-case runs of letters and numbers.
    static std::set<std::string> words(std::string_view text);
};

} // namespace quib
