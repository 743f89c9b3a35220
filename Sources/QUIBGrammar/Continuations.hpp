#pragma once

// Next-word continuations: whether words so far can still become a statement, and which words may follow.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBGrammar/StringTables.hpp"

namespace quib {

// Every judgement is a trial parse of the joined words, read through a few
// rules on the parser's error, and kept in a process-wide memo of bounded
// size. Safe to call from any thread.
struct Continuations {
    Continuations() = delete;

    enum class Viability : std::uint8_t { complete, viablePrefix, dead };

    // The memo keeps at most this many judgements, the least recently used going first.
    static constexpr std::size_t memoCapacity = 65'536;

    static Viability viability(const std::vector<std::string>& words);
    // Every vocabulary entry that may follow the words.
    static std::set<std::string> allowed(const std::vector<std::string>& words);
    static bool mayEnd(const std::vector<std::string>& words) { return viability(words) == Viability::complete; }
    // A random statement that parses, drawn with the caller's generator, or
    // none (also for a negative maxWords). The placeholder is given the last
    // word and may offer one more candidate, which is not judged.
    static std::optional<std::vector<std::string>>
    randomStatement(std::int64_t maxWords, double stopProbability, std::mt19937_64& generator,
                    const std::function<std::optional<std::string>(const std::string&)>& placeholder);
    // True when the last one to four words begin, but do not complete, a multi-word phrase.
    static bool beginsMultiWordTerminal(const std::vector<std::string>& words);

    static const StringSet& clauseOpeners();
    // Ordered by number of words, most first, then by code point.
    static const std::vector<std::string>& vocabulary();
    // Longest first.
    static const std::vector<std::string>& multiWordTerminals();
    // Judgements the memo holds now.
    static std::size_t memoSize();

private:
    static Viability judged(const std::string& key);
    static Viability uncachedViability(const std::string& text);
};

} // namespace quib
