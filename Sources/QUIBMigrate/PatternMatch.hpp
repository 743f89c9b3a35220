#pragma once

// Fixed regular expressions over one line of a foreign script, through PCRE2 with no JIT.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

// The first match of a fixed pattern. PCRE2 keeps its backtracking on the
// heap and stops at a match limit, so a line of any length gives an answer or
// no match, never a deep recursion.
struct PatternMatch {
    // The whole match, then one text per capture group, each trimmed of
    // white space; a group that took no part is empty.
    std::vector<std::string> groups;
    std::size_t begin = 0, end = 0; // the whole match's byte range in the subject

    // None when nothing matches, the pattern does not compile or the match
    // limit is reached. Patterns are compiled once per process and pattern.
    static std::optional<PatternMatch> first(std::string_view pattern, std::string_view subject,
                                             bool ignoringCase = true);
};

} // namespace quib
