/*
 * UTF-8 text is decoded, classified, trimmed, split, joined and escaped here. Most functions that
 * go by character step through the bytes with one lenient decoder, which moves on by at least one
 * byte, so malformed input cannot stall them. ASCII is answered directly where possible, and ICU
 * is asked for what needs Unicode data: normalization, case, character classes and grapheme
 * boundaries. Where ICU reports an error, normalization returns its input and the grapheme
 * functions fall back to single code points. Functions that return a string_view point into the
 * caller's text, which must outlive the result.
 */
#include "QUIBCore/Text.hpp"

#include <memory>
#include <utility>
#include <mutex>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/ustring.h>

namespace quib::text {

namespace {

// Malformed bytes become U+FFFD in the UTF-16 copy, so a trip through here and back does not
// preserve them. ICU takes the length as an int32.
icu::UnicodeString toUnicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

} // namespace

// One code point at byte k: its value and its length in bytes (1 for a
// malformed byte, read as U+FFFD).
std::pair<char32_t, size_t> decodeAt(std::string_view utf8, size_t k) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t n = utf8.size();
    unsigned char c = s[k];
    char32_t cp;
    size_t len;
    // k must be below the size, as the byte at k is read without a check.
    if (c < 0x80) return {c, 1};
    if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        len = 2;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        len = 3;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        len = 4;
    } else
        return {0xFFFD, 1};
    // A character cut off by the end of the text counts as a malformed byte, and the bytes after
    // its lead are then decoded on their own.
    if (k + len > n) return {0xFFFD, 1};
    for (size_t j = 1; j < len; ++j) {
        if ((s[k + j] & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (s[k + j] & 0x3F);
    }
    // The smallest value that needs each length, indexed by that length. C0 80 decodes to 0, below
    // the 0x80 that two bytes must reach, so this overlong spelling is refused along with
    // surrogates and values past U+10FFFF.
    static constexpr char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
    return {cp, len};
}

std::u32string decode(std::string_view utf8) {
    std::u32string out;
    // Each code point takes at least one byte, so the byte count is enough room.
    out.reserve(utf8.size());
    for (size_t k = 0; k < utf8.size();) {
        auto [cp, len] = decodeAt(utf8, k);
        out.push_back(cp);
        k += len;
    }
    return out;
}

// The value decides the length: U+00E9 is below 0x800 and becomes C3 A9, its upper bits in the
// lead byte and its low six in the next.
std::string encode(char32_t cp) {
    std::string out;
    if (cp < 0x80)
        out.push_back(char(cp));
    else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
    return out;
}

std::string encode(std::u32string_view cps) {
    std::string out;
    out.reserve(cps.size());
    for (char32_t c : cps) out += encode(c);
    return out;
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

bool isUTF8(std::string_view bytes) { return !malformedUTF8At(bytes); }

// Gives the offset of the lead byte of the first bad sequence, not of the byte inside it that
// broke the rule. It is stricter in form than decoding, which replaces bad bytes and goes on.
std::optional<std::size_t> malformedUTF8At(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t k = 0;
    while (k < n) {
        const unsigned char c = s[k];
        if (c < 0x80) {
            ++k;
            continue;
        }
        std::size_t need;
        unsigned char lo = 0x80, hi = 0xBF;
        // C0 and C1 are left out because they could only begin overlong spellings of ASCII.
        if (c >= 0xC2 && c <= 0xDF)
            need = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            // After E0 a second byte below A0 would be overlong, and after ED one above 9F would
            // spell a surrogate. F0 and F4 below are narrowed in the same way, against overlong
            // forms and values past U+10FFFF.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else
            return k;
        // Written as a subtraction from n, which cannot wrap because k is below n here.
        if (n - k - 1 < need) return k;
        if (s[k + 1] < lo || s[k + 1] > hi) return k;
        for (std::size_t j = 2; j <= need; ++j)
            if ((s[k + j] & 0xC0) != 0x80) return k;
        k += need + 1;
    }
    return std::nullopt;
}

std::string nfc(std::string_view utf8) {
    // ASCII is already in normal form C, so it skips ICU and the UTF-16 copy.
    if (isAscii(utf8)) return std::string(utf8);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(utf8);
    icu::UnicodeString out = n->normalize(toUnicode(utf8), status);
    if (U_FAILURE(status)) return std::string(utf8);
    return toUtf8(out);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Two different ASCII texts cannot be canonically equal, so normalizing is left for pairs such
    // as U+00E9 against "e" followed by U+0301.
    if (isAscii(a) && isAscii(b)) return false;
    return nfc(a) == nfc(b);
}

// Only the text is folded. The prefix is compared as given, so it must already be in lower case.
bool startsWithIgnoringASCIICase(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (std::size_t k = 0; k < lowerPrefix.size(); ++k)
        if (asciiLower(text[k]) != lowerPrefix[k]) return false;
    return true;
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (asciiLower(a[k]) != asciiLower(b[k])) return false;
    return true;
}

std::string lowercased(std::string_view utf8) {
    if (isAscii(utf8)) {
        std::string out(utf8);
        for (char& c : out) c = asciiLower(c);
        return out;
    }
    icu::UnicodeString s = toUnicode(utf8);
    // The root locale keeps language rules out, such as the Turkish dotless i, so the result does
    // not depend on the user's settings.
    s.toLower(icu::Locale::getRoot());
    return toUtf8(s);
}

std::string uppercased(std::string_view utf8) {
    if (isAscii(utf8)) {
        std::string out(utf8);
        for (char& c : out) c = asciiUpper(c);
        return out;
    }
    icu::UnicodeString s = toUnicode(utf8);
    // The result may be longer than the input: U+00DF becomes "SS".
    s.toUpper(icu::Locale::getRoot());
    return toUtf8(s);
}

bool hasNumericValue(char32_t c) {
    if (c >= '0' && c <= '9') return true;
    if (c < 0x80) return false;
    // Takes in more than digits: fractions such as U+00BD and Roman numeral characters have a
    // numeric value too.
    return u_getNumericValue(static_cast<UChar32>(c)) != U_NO_NUMERIC_VALUE;
}

bool isUppercaseLetter(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    return u_isupper(static_cast<UChar32>(c));
}

bool isLetter(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return u_isalpha(static_cast<UChar32>(c));
}

bool isHorizontalSpace(char32_t c) {
    if (c == ' ' || c == '\t') return true;
    if (c < 0x80) return false;
    // The space separators include the no-break space U+00A0 but no line breaks, which is what
    // sets this test apart from isWhiteSpace.
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isWhiteSpace(char32_t c) {
    // The range from tab to carriage return also holds line feed, vertical tab and form feed.
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

// Returns a copy that owns its bytes, for callers that cannot keep the source text alive.
std::string trimmed(std::string_view utf8) { return std::string(trimmedHorizontalSpace(utf8)); }

std::string_view trimmedHorizontalSpace(std::string_view utf8) {
    size_t b = 0;
    while (b < utf8.size()) {
        auto [cp, len] = decodeAt(utf8, b);
        if (!isHorizontalSpace(cp)) break;
        b += len;
    }
    // Trailing ASCII can be dropped from the back; a byte of a longer character
    // cannot be placed without a forward scan. No character's bytes run on
    // into ASCII, so the scan may stop where the trailing spaces begin.
    size_t back = utf8.size();
    while (back > b && (utf8[back - 1] == ' ' || utf8[back - 1] == '\t')) --back;
    // An ASCII byte here is neither space nor tab, so the text ends right after it and no scan is
    // needed. The scan below runs only when a longer character, perhaps a wide space, stands last.
    if (back == b || static_cast<unsigned char>(utf8[back - 1]) < 0x80) return utf8.substr(b, back - b);
    size_t e = b;
    for (size_t k = b; k < back;) {
        auto [cp, len] = decodeAt(utf8, k);
        k += len;
        // e follows the end of the last character that is not a space, so spaces between words
        // stay inside the result.
        if (!isHorizontalSpace(cp)) e = k;
    }
    return utf8.substr(b, e - b);
}

std::string_view trimmedWhiteSpace(std::string_view utf8) {
    size_t b = 0;
    while (b < utf8.size()) {
        auto [cp, len] = decodeAt(utf8, b);
        if (!isWhiteSpace(cp)) break;
        b += len;
    }
    // Starting e at b makes text of nothing but white space come out empty, as no character then
    // moves e on.
    size_t e = b;
    for (size_t k = b; k < utf8.size();) {
        auto [cp, len] = decodeAt(utf8, k);
        k += len;
        if (!isWhiteSpace(cp)) e = k;
    }
    return utf8.substr(b, e - b);
}

std::string withoutWhiteSpace(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t k = 0; k < utf8.size();) {
        auto [cp, len] = decodeAt(utf8, k);
        // The original bytes are copied rather than the decoded value, so malformed bytes pass
        // through unchanged.
        if (!isWhiteSpace(cp)) out.append(utf8.substr(k, len));
        k += len;
    }
    return out;
}

std::string_view trimmedOf(std::string_view text, std::string_view characters) {
    const size_t first = text.find_first_not_of(characters);
    // With nothing left, the result is an empty view at the end of the text, still pointing into
    // it.
    if (first == std::string_view::npos) return text.substr(text.size());
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

std::string_view trimmedSpacesAndTabs(std::string_view text) { return trimmedOf(text, " \t"); }

std::string_view trimmedASCIIWhitespace(std::string_view text) { return trimmedOf(text, asciiWhitespace); }

// Each entry is what a reader sees as one character: "e" followed by U+0301 gives one entry, not
// two. The pieces are cut from the UTF-16 copy, so malformed bytes appear in them as U+FFFD.
std::vector<std::string> graphemes(std::string_view utf8) {
    std::vector<std::string> out;
    if (utf8.empty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    icu::UnicodeString s = toUnicode(utf8);
    if (U_FAILURE(status) || !it) {
        for (char32_t c : decode(utf8)) out.push_back(encode(c));
        return out;
    }
    it->setText(s);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.push_back(toUtf8(icu::UnicodeString(s, start, end - start)));
    return out;
}

// Unlike graphemes, this hands out views of the caller's own bytes, malformed ones included, and
// stops as soon as visit returns false.
void forEachGrapheme(std::string_view utf8, const std::function<bool(std::string_view)>& visit) {
    if (utf8.empty()) return;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Over the UTF-8 bytes themselves, so the boundaries are byte offsets.
    UText* over = utext_openUTF8(nullptr, utf8.data(), std::int64_t(utf8.size()), &status);
    if (U_SUCCESS(status) && it) it->setText(over, status);
    // Without a usable iterator the text is still visited in full, one code point at a time, with
    // the same early stop.
    if (U_FAILURE(status) || !it) {
        utext_close(over);
        for (std::size_t k = 0; k < utf8.size();) {
            const std::size_t length = decodeAt(utf8, k).second;
            if (!visit(utf8.substr(k, length))) return;
            k += length;
        }
        return;
    }
    std::int32_t start = it->first();
    for (std::int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        if (!visit(utf8.substr(std::size_t(start), std::size_t(end - start)))) break;
    // The iterator runs over this UText, so it is released before the text is closed.
    it.reset();
    utext_close(over);
}

// Builds the whole list just to count it, so a caller that also needs the pieces should take them
// from graphemes.
std::size_t graphemeCount(std::string_view utf8) { return graphemes(utf8).size(); }

// Runs of separators count as one and those at either end are skipped, so no word is empty: "a,,b"
// split at "," gives "a" and "b". Separators are matched byte by byte and should therefore be
// ASCII.
std::vector<std::string_view> splitWords(std::string_view text, std::string_view separators) {
    // A plain loop: find_first_of would search the separator set once per character.
    auto isSeparator = [separators](char c) {
        for (char s : separators)
            if (c == s) return true;
        return false;
    };
    std::vector<std::string_view> out;
    size_t k = 0, n = text.size();
    while (k < n) {
        while (k < n && isSeparator(text[k])) ++k;
        if (k == n) break;
        size_t b = k;
        while (k < n && !isSeparator(text[k])) ++k;
        out.push_back(text.substr(b, k - b));
    }
    return out;
}

// Empty parts keep their place: "a", "" and "b" joined with "," give "a,,b", where joinNonEmpty
// gives "a,b".
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += separator;
        out += parts[k];
    }
    return out;
}

std::string joinNonEmpty(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    bool first = true;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        // A flag rather than the index, since an empty first part is skipped and the part after it
        // must not start with a separator.
        if (!first) out += separator;
        out += part;
        first = false;
    }
    return out;
}

namespace {

// Null means that the character needs no entity, and both XML escapers then handle it themselves.
const char* markupEntity(char32_t c) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    default: return nullptr;
    }
}

// The bidirectional formatting characters, which reorder what is shown after
// them (U+202E shows the rest of the line backwards), and the line and
// paragraph separators, which some viewers break the line at.
bool reordersOrBreaksTheLine(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::string escapedControls(std::string_view utf8) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(utf8.size());
    const auto hex = [&](const char* lead, unsigned value, int width) {
        out += lead;
        for (int shift = 4 * (width - 1); shift >= 0; shift -= 4) out += digits[(value >> shift) & 0xF];
    };
    for (std::size_t k = 0; k < utf8.size();) {
        const auto [cp, length] = decodeAt(utf8, k);
        // A real U+FFFD in the text takes three bytes, so a length of one tells a malformed byte
        // from it. The byte itself is then shown, which the replacement character would hide.
        const bool malformed = cp == 0xFFFD && length == 1;
        if (malformed) {
            hex("\\x", static_cast<unsigned char>(utf8[k]), 2);
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp < 0x20 || cp == 0x7F) {
            hex("\\x", unsigned(cp), 2);
        } else if ((cp >= 0x80 && cp <= 0x9F) || reordersOrBreaksTheLine(cp)) {
            hex("\\u", unsigned(cp), 4);
        } else {
            out.append(utf8.substr(k, length));
        }
        k += length;
    }
    return out;
}

std::string xmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Going byte by byte is enough, because the characters with entities are ASCII and the
        // bytes of longer UTF-8 characters are 0x80 or above.
        if (const char* entity = markupEntity(char32_t(static_cast<unsigned char>(c))))
            out += entity;
        else
            out += c;
    }
    return out;
}

// XML parsers turn a literal tab or line break in an attribute value into a space, while a
// character reference survives. Malformed bytes come out as U+FFFD, as the text is decoded and
// encoded again, whereas xmlEscaped copies them as they are.
std::string xmlEscapedKeepingLineBreaks(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t k = 0; k < utf8.size();) {
        const auto [c, length] = decodeAt(utf8, k);
        k += length;
        if (const char* entity = markupEntity(c))
            out += entity;
        else if (c == '\t')
            out += "&#9;";
        else if (c == '\n')
            out += "&#10;";
        else if (c == '\r')
            out += "&#13;";
        else
            out += encode(c);
    }
    return out;
}

} // namespace quib::text
