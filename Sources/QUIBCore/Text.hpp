#pragma once

// UTF-8 text helpers over ICU: decoding, case mapping, normalisation and character properties.

#include <cstddef>
#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quib::text {

// UTF-8 text helpers over ICU. Malformed UTF-8 is read as U+FFFD, never refused.

std::u32string decode(std::string_view utf8);
// The code point at byte offset k and its length in bytes.
std::pair<char32_t, std::size_t> decodeAt(std::string_view utf8, std::size_t k);
std::string encode(std::u32string_view codePoints);
std::string encode(char32_t codePoint);

// Every byte below 0x80: the fast paths skip ICU for such text.
bool isAscii(std::string_view utf8);
// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool isUTF8(std::string_view bytes);
// The offset of the first byte that begins no well-formed UTF-8 character
// (a stray continuation byte, or the lead of a sequence cut short or
// malformed); none for well-formed UTF-8.
std::optional<std::size_t> malformedUTF8At(std::string_view bytes);

// A script line as messages quote it: in backticks.
inline std::string backticked(std::string_view line) { return "`" + std::string(line) + "`"; }

constexpr bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Case mapping of the ASCII letters only, for file keywords and fixed words.
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
// `lowerPrefix` is written in lower case.
bool startsWithIgnoringASCIICase(std::string_view text, std::string_view lowerPrefix);
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);

// Unicode canonical composition (NFC); canonically equivalent texts give the same bytes.
std::string nfc(std::string_view utf8);
bool canonicallyEqual(std::string_view a, std::string_view b);

// Full case mapping in the root locale (no Turkish dotless i and the like).
std::string lowercased(std::string_view utf8);
std::string uppercased(std::string_view utf8);

// Character properties.
bool hasNumericValue(char32_t c); // digits, superscripts, vulgar fractions, roman numerals…
bool isUppercaseLetter(char32_t c);
bool isLetter(char32_t c);
bool isHorizontalSpace(char32_t c); // tab and the space separators (Zs); never line ends
bool isWhiteSpace(char32_t c);      // the White_Space property: spaces, tabs and every line end

// Trimming: each form names the characters it cuts from both ends.
// Horizontal white space: tab and the space separators (Zs), never line ends.
std::string trimmed(std::string_view utf8);
// Every white-space character removed, wherever it stands; other bytes are kept as they are.
std::string withoutWhiteSpace(std::string_view utf8);
std::string_view trimmedHorizontalSpace(std::string_view utf8);
// Every white-space character, line ends included.
std::string_view trimmedWhiteSpace(std::string_view utf8);
// Any of the listed ASCII characters.
std::string_view trimmedOf(std::string_view text, std::string_view characters);
// Spaces and tabs, the padding of file values.
std::string_view trimmedSpacesAndTabs(std::string_view text);
// Every ASCII white-space character, line ends included.
inline constexpr std::string_view asciiWhitespace = " \t\n\r\v\f";
constexpr bool isASCIIWhitespace(char c) { return asciiWhitespace.find(c) != std::string_view::npos; }
std::string_view trimmedASCIIWhitespace(std::string_view text);

// User-perceived characters (extended grapheme clusters).
std::vector<std::string> graphemes(std::string_view utf8);
// Each user-perceived character of the text in order, as a view into it,
// until `visit` returns false: nothing is made per character.
void forEachGrapheme(std::string_view utf8, const std::function<bool(std::string_view)>& visit);
std::size_t graphemeCount(std::string_view utf8);

// Pieces between separator characters; runs of separators give no empty pieces.
std::vector<std::string_view> splitWords(std::string_view text, std::string_view separators);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
// The same with empty parts left out, so no separator stands doubled or at an end.
std::string joinNonEmpty(const std::vector<std::string>& parts, std::string_view separator);

// A view into a temporary string dangles once the statement ends: these
// refuse a temporary std::string at compile time; name it first.
template <class S>
requires std::same_as<S, std::string> std::string_view trimmedHorizontalSpace(S&&)
= delete;
template <class S>
requires std::same_as<S, std::string> std::string_view trimmedWhiteSpace(S&&)
= delete;
template <class S>
requires std::same_as<S, std::string> std::string_view trimmedOf(S&&, std::string_view)
= delete;
template <class S>
requires std::same_as<S, std::string> std::string_view trimmedSpacesAndTabs(S&&)
= delete;
template <class S>
requires std::same_as<S, std::string> std::string_view trimmedASCIIWhitespace(S&&)
= delete;
template <class S>
requires std::same_as<S, std::string> std::vector<std::string_view> splitWords(S&&, std::string_view)
= delete;

// Outside text as a message echoes it: every control character (C0, DEL and
// C1) as an escape (`\r`, `\t`, `\x1b`, `\u009b`), every byte of malformed
// UTF-8 as `\xNN`, and the bidirectional controls and line separators that
// reorder or break a shown line (`\u202e`, `\u2028`), so none reaches a
// terminal raw to move its cursor, hide what came before, change its state or
// make the rest of a line read as something else. Everything else,
// backslashes too, is left as it is.
std::string escapedControls(std::string_view utf8);

// XML text: the five markup characters as entities, every other byte as it is.
std::string xmlEscaped(std::string_view text);
// The same, with tab, line feed and carriage return also as character
// references so no XML reader normalises them away; malformed UTF-8 is
// written as U+FFFD.
std::string xmlEscapedKeepingLineBreaks(std::string_view utf8);

} // namespace quib::text
