#pragma once

// Small questions about the token list that the rewrite steps ask everywhere.

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "QUIBGrammar/Lexer.hpp"

namespace quib::tokens {

using Words = std::initializer_list<std::string_view>;

template <typename List>
bool oneOf(std::string_view word, const List& words) {
    for (std::string_view w : words)
        if (w == word) return true;
    return false;
}

inline bool oneOf(std::string_view word, Words words) { return oneOf<Words>(word, words); }

// The token at k exists and is one of the words.
template <typename List>
bool wordAt(const std::vector<Token>& t, std::size_t k, const List& words) {
    return k < t.size() && oneOf(t[k].lower, words);
}

inline bool wordAt(const std::vector<Token>& t, std::size_t k, Words words) { return wordAt<Words>(t, k, words); }

inline bool wordIs(const std::vector<Token>& t, std::size_t k, std::string_view word) {
    return k < t.size() && t[k].lower == word;
}

inline bool numberAt(const std::vector<Token>& t, std::size_t k) {
    return k < t.size() && t[k].kind == Token::Kind::number;
}

} // namespace quib::tokens
