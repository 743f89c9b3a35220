/*
 * Turns CIF text into a document of data blocks, and answers lookups and number conversions on it.
 * CIFDocument::parse runs a CIFParser, which pulls tokens from CIFTokenizer::scan one at a time
 * and gathers items into categories until the next data_ heading or the end of the input closes
 * the block. Raw tokens are views into the input, so the bytes must outlive the parse, while the
 * finished names and values hold their own copies. Numbers are converted only when asked for, so
 * text that is no number gives none then and does not fail the parse. Lookups return pointers and
 * views into the document, which must outlive them.
 */
#include "QUIBData/Files/CIFDocument.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Files/CIFTokenizer.hpp"

namespace quib {

namespace {

// The C locale, made once, so that strtof never reads the user's decimal mark.
locale_t cLocale() {
    // A failed newlocale leaves a null locale here for good, so the caller has to test for it
    // before each use.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// Exactly what strtof accepts, over the whole text, with no leading space.
std::optional<float> parseFloat(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(text.front());
    // strtof skips leading white space by itself, so " 1.5" would pass the whole-text test at the
    // end unless it is refused here. The range from tab to carriage return also covers the
    // vertical tab and form feed.
    if (first == ' ' || (first >= '\t' && first <= '\r')) return std::nullopt;
    // Plain decimals take the fast path; hexadecimal, out-of-range and odd
    // spellings fall through to strtof itself.
    std::string_view body = text;
    bool negative = false;
    // from_chars takes a leading minus but no plus, so the sign is removed here and put back on
    // the result.
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // A second sign must not reach from_chars, which would read the "-5" left over from "+-5" as a
    // number.
    if (!body.empty() && body.front() != '+' && body.front() != '-') {
        float value = 0;
        auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
        // Both tests are needed: "0x1p3" stops after its "0" with no error, and "1e50" is consumed
        // whole but reported as out of range. Both go on to strtof, which gives 8 for the first
        // and infinity for the second.
        if (ec == std::errc() && end == body.data() + body.size()) return negative ? -value : value;
    }
    // strtof needs a terminating zero, which a view does not promise. Texts of up to 63 bytes are
    // copied to the stack, and longer ones pay for a string.
    char small[64];
    std::string large;
    const char* start;
    if (text.size() < sizeof small) {
        std::memcpy(small, text.data(), text.size());
        small[text.size()] = '\0';
        start = small;
    } else {
        large.assign(text);
        start = large.c_str();
    }
    const locale_t c = cLocale();
    if (c == locale_t(0)) return std::nullopt;
    char* end = nullptr;
    float value = strtof_l(start, &end, c);
    // Anything left over refuses the whole text: "1.5(2)" stops at the bracket and gives none. A
    // zero byte inside the text stops strtof early and is refused the same way.
    if (end != start + text.size()) return std::nullopt;
    return value;
}

// Matches the bytes 10xxxxxx, 0x80 to 0xBF.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Text with every ill-formed UTF-8 sequence replaced by U+FFFD, one
// replacement per maximal ill-formed subpart.
std::string repairedUTF8(std::string_view raw) {
    const auto* s = reinterpret_cast<const unsigned char*>(raw.data());
    const std::size_t n = raw.size();
    std::string out;
    // Only a first guess at the size: a bad byte grows to the three bytes of U+FFFD, so the string
    // may still have to grow.
    out.reserve(n + 8);
    std::size_t k = 0;
    while (k < n) {
        unsigned char c = s[k];
        if (c < 0x80) {
            out.push_back(char(c));
            ++k;
            continue;
        }
        // The lead byte sets how many continuation bytes must follow. A stray continuation byte,
        // 0xC0, 0xC1 or anything above 0xF4 leaves this at zero and is replaced by itself.
        std::size_t need = 0;
        // Limits for the second byte only. The narrower ranges keep out overlong forms (after E0
        // and F0), surrogates (after ED) and code points above U+10FFFF (after F4).
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            need = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        // j stops at the first byte that does not fit, and that byte is then read afresh as a
        // possible lead. For E2 82 41, the first two bytes become one U+FFFD and the 41 is kept as
        // "A".
        std::size_t j = k + 1;
        std::size_t got = 0;
        while (got < need && j < n) {
            unsigned char d = s[j];
            if (got == 0 ? (d < lo || d > hi) : !isContinuation(d)) break;
            ++j;
            ++got;
        }
        if (need > 0 && got == need)
            out.append(raw.substr(k, j - k));
        else
            out.append("\xEF\xBF\xBD");
        k = j;
    }
    return out;
}

// The flag comes from the scan, which has already seen every byte of the token, so plain ASCII is
// copied without a second check.
std::string decodedText(std::string_view raw, bool ascii) {
    if (ascii) return std::string(raw);
    return repairedUTF8(raw);
}

constexpr bool isWhitespace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Filled at compile time. Callers index it through unsigned char, because a plain char may be
// signed and a byte of 0x80 or more would then give a negative index.
struct WhitespaceTable {
    bool entries[256] = {};
    constexpr WhitespaceTable() {
        for (int c = 0; c < 256; ++c) entries[c] = isWhitespace(static_cast<unsigned char>(c));
    }
};
constexpr WhitespaceTable whitespace;

// What the first byte of a token may make of it; nearly every token is plain.
enum class Lead : std::uint8_t { plain, quote, semicolon, special };

// The special letters are those that can begin loop_, data_ or save_ in either case, plus the
// tag's underscore and the two nulls. A new keyword needs its first letters here as well as a case
// in classifyWord, which is not called for plain leads.
struct LeadTable {
    Lead entries[256] = {};
    constexpr LeadTable() {
        entries[int('\'')] = entries[int('"')] = Lead::quote;
        entries[int(';')] = Lead::semicolon;
        for (char c : {'_', 'l', 'L', 'd', 'D', 's', 'S', '.', '?'})
            entries[static_cast<unsigned char>(c)] = Lead::special;
    }
};
constexpr LeadTable leads;

} // namespace

// MARK: - Values and categories

std::optional<std::int64_t> CIFValue::intValue() const {
    if (kind_ != Kind::text) return std::nullopt;
    // Only a sign and digits: from_chars alone would also take "-" forms we
    // refuse, and parseInt64 settles the rest.
    const std::string_view text(data(), size());
    // The loop below wants digits alone, so one sign is set aside; a lone "+" or "-" leaves
    // nothing and is refused. The number itself is parsed from the full text, sign included.
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    if (body.empty()) return std::nullopt;
    for (char c : body)
        if (c < '0' || c > '9') return std::nullopt;
    return numbers::parseInt64(text);
}

std::optional<double> CIFValue::doubleValue() const {
    if (kind_ != Kind::text) return std::nullopt;
    return numbers::parseDouble(std::string_view(data(), size()));
}

std::optional<float> CIFValue::floatValue() const {
    if (kind_ != Kind::text) return std::nullopt;
    return parseFloat(std::string_view(data(), size()));
}

// The map's transparent comparison lets a string_view be looked up without building a string. The
// pointer is good only while the column stays in the map.
const std::vector<CIFValue>* CIFCategory::column(std::string_view item) const {
    auto found = columns.find(item);
    return found == columns.end() ? nullptr : &found->second;
}

std::vector<std::string> CIFCategory::items() const {
    std::vector<std::string> names;
    names.reserve(columns.size());
    for (const auto& [name, values] : columns) names.push_back(name);
    return names;
}

const CIFValue* CIFCategory::value(std::string_view item, std::int64_t row) const {
    const std::vector<CIFValue>* values = column(item);
    // The row is checked against this column's own length and not rowCount, since columns of one
    // category may come from different loops or single items and differ in length. The sign is
    // tested first, as a negative row would turn into a huge unsigned one.
    if (!values || row < 0 || std::uint64_t(row) >= values->size()) return nullptr;
    return &(*values)[std::size_t(row)];
}

std::optional<std::string_view> CIFCategory::string(std::string_view item, std::int64_t row) const {
    const CIFValue* v = value(item, row);
    return v ? v->string() : std::nullopt;
}

std::optional<std::int64_t> CIFCategory::intValue(std::string_view item, std::int64_t row) const {
    const CIFValue* v = value(item, row);
    return v ? v->intValue() : std::nullopt;
}

std::optional<float> CIFCategory::floatValue(std::string_view item, std::int64_t row) const {
    const CIFValue* v = value(item, row);
    return v ? v->floatValue() : std::nullopt;
}

std::optional<double> CIFCategory::doubleValue(std::string_view item, std::int64_t row) const {
    const CIFValue* v = value(item, row);
    return v ? v->doubleValue() : std::nullopt;
}

const CIFCategory* CIFDataBlock::operator[](std::string_view category) const {
    auto found = categories.find(category);
    return found == categories.end() ? nullptr : &found->second;
}

// MARK: - Errors

CIFError CIFError::unterminatedQuote(std::int64_t line) {
    CIFError e(Kind::unterminatedQuote, "unterminated quoted value at line " + std::to_string(line));
    e.line = line;
    return e;
}

CIFError CIFError::unterminatedTextField(std::int64_t line) {
    CIFError e(Kind::unterminatedTextField,
               "unterminated semicolon text field starting at line " + std::to_string(line));
    e.line = line;
    return e;
}

CIFError CIFError::loopWithNoTags(std::int64_t line) {
    CIFError e(Kind::loopWithNoTags, "loop_ with no tags at line " + std::to_string(line));
    e.line = line;
    return e;
}

CIFError CIFError::loopRaggedRow(std::string category, std::int64_t expected, std::int64_t got, std::int64_t line) {
    // The message is built before the category is moved into the error; the other order would
    // print an empty or unspecified name. The value got is the size of the incomplete last row: 7
    // values under 3 tags give 1.
    CIFError e(Kind::loopRaggedRow, "loop " + category + " expected a multiple of " + std::to_string(expected) +
                                        " values, got a row of " + std::to_string(got) + " at line " +
                                        std::to_string(line));
    e.category = std::move(category);
    e.expected = expected;
    e.got = got;
    e.line = line;
    return e;
}

CIFError CIFError::endsInsideRow(std::string category, std::int64_t expected, std::int64_t got, std::int64_t line) {
    CIFError e(Kind::endsInsideRow, "the file ends at line " + std::to_string(line) + " inside a row of loop " +
                                        category + ", with " + std::to_string(got) + " of the row's " +
                                        std::to_string(expected) + " values: it may be cut short");
    e.category = std::move(category);
    e.expected = expected;
    e.got = got;
    e.line = line;
    return e;
}

CIFError CIFError::valueBeforeTag(std::int64_t line) {
    CIFError e(Kind::valueBeforeTag, "value with no preceding tag at line " + std::to_string(line));
    e.line = line;
    return e;
}

CIFError CIFError::noDataBlock() { return CIFError(Kind::noDataBlock, "file contains no data_ block"); }

// MARK: - Tokenizer

namespace {

#if defined(__SSE2__)
struct Block {
    unsigned space;    // bit k: byte k is white space
    unsigned lineFeed; // bit k: byte k is a line feed
    unsigned high;     // bit k: byte k is not ASCII
};

// The unaligned load reads 16 bytes, so the caller must make sure that many remain. movemask takes
// the top bit of each byte, which for the raw bytes is exactly the test for non-ASCII.
inline Block classify(const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i lf = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
    const __m128i ws =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), lf),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
    return {unsigned(_mm_movemask_epi8(ws)), unsigned(_mm_movemask_epi8(lf)), unsigned(_mm_movemask_epi8(v))};
}

// Most gaps between tokens hold no line feed, and the target may lack a
// population-count instruction, so count bit by bit.
inline std::int64_t lineFeeds(unsigned mask) {
    std::int64_t count = 0;
    while (mask) {
        // Clears the lowest set bit, so the loop runs once per line feed: 10100 becomes 10000,
        // then 0, a count of 2.
        mask &= mask - 1u;
        ++count;
    }
    return count;
}
#endif

} // namespace

// Inlined into the parser's loops, where it runs once per token.
[[gnu::always_inline]] inline bool CIFTokenizer::scan(Raw& token) {
    const char* const b = bytes_.data();
    const std::size_t n = bytes_.size();
    std::size_t p = position_;
    std::int64_t line = line_;
    // What the white-space scan learnt of the bytes from p on, so that a
    // short word is measured without looking at its bytes again.
    unsigned known = 0, knownSpace = 0, knownHigh = 0;
    for (;;) {
#if defined(__SSE2__)
        // Whole blocks only while 16 bytes remain; the byte loop below finishes the tail and does
        // all the work where there is no SSE2.
        while (p + 16 <= n) {
            const Block block = classify(b + p);
            const unsigned other = ~block.space & 0xFFFFu;
            if (other == 0) {
                line += lineFeeds(block.lineFeed);
                p += 16;
                continue;
            }
            // skip is the number of white-space bytes before the next token. Only line feeds in
            // front of it are counted, because later ones are passed again by a later step and
            // would count twice. With three leading spaces skip is 3, known is 13, and the masks
            // are shifted so that bit 0 is the token's first byte.
            const unsigned skip = unsigned(__builtin_ctz(other));
            line += lineFeeds(block.lineFeed & ((1u << skip) - 1u));
            p += skip;
            known = 16 - skip;
            knownSpace = block.space >> skip;
            knownHigh = block.high >> skip;
            goto skipped;
        }
#endif
        while (p < n && whitespace.entries[static_cast<unsigned char>(b[p])]) {
            if (b[p] == '\n') ++line;
            ++p;
        }
#if defined(__SSE2__)
    skipped:
#endif
        // A comment starts only where a token could; a "#" inside a word stays part of the word.
        // The scan stops on the line feed, not after it, so that the white-space loop counts that
        // line.
        if (p < n && b[p] == '#') {
            const void* lf = std::memchr(b + p, '\n', n - p);
            p = lf ? std::size_t(static_cast<const char*>(lf) - b) : n;
            // The masks describe bytes before the jump, so they must not be used to measure the
            // next word.
            known = 0;
            continue;
        }
        break;
    }
    line_ = line;
    if (p >= n) {
        position_ = p;
        return false;
    }

    const char c = b[p];
    const Lead lead = leads.entries[static_cast<unsigned char>(c)];
    // Set afresh for each token, since the caller reuses the same Raw. Only classifyWord changes
    // it to a null, so a quoted "." or "?" remains text.
    token.valueKind = CIFValue::Kind::text;
    if (lead == Lead::quote) {
        const std::int64_t openLine = line_;
        const std::size_t start = p + 1;
        std::size_t q = start;
        std::int64_t lines = 0;
        unsigned char high = 0;
        for (;; ++q) {
            if (q >= n) {
                position_ = n;
                line_ += lines;
                throw CIFError::unterminatedQuote(openLine);
            }
            const char d = b[q];
            // A quote closes only before white space or the end of the input, so 'N5'-x' is the
            // text N5'-x.
            if (d == c && (q + 1 == n || whitespace.entries[static_cast<unsigned char>(b[q + 1])])) break;
            if (d == '\n') ++lines;
            // Gathers the bits of all bytes; the result is below 0x80 exactly when none of them
            // had the top bit set.
            high |= static_cast<unsigned char>(d);
        }
        line_ += lines;
        position_ = q + 1;
        token.kind = CIFToken::Kind::value;
        token.text = bytes_.substr(start, q - start);
        token.ascii = high < 0x80;
        return true;
    }

    // Only a semicolon in the first column opens a text field. Elsewhere it begins an ordinary
    // word.
    if (lead == Lead::semicolon && (p == 0 || b[p - 1] == '\n')) {
        const std::int64_t openLine = line_;
        const std::size_t start = p + 1;
        std::size_t q = start;
        for (;;) {
            const void* lf = q < n ? std::memchr(b + q, '\n', n - q) : nullptr;
            if (!lf) {
                position_ = n;
                throw CIFError::unterminatedTextField(openLine);
            }
            q = std::size_t(static_cast<const char*>(lf) - b);
            ++line_;
            // The field ends at a line feed directly followed by a semicolon; semicolons further
            // along a line are content. Each line feed passed is counted, the closing one
            // included.
            if (q + 1 < n && b[q + 1] == ';') break;
            ++q;
        }
        // q is the line feed before the closing semicolon.
        std::string_view content = bytes_.substr(start, q - start);
        // When the text starts on the line below the opening semicolon, that first line feed is no
        // part of it: the field ";", "ABC", ";" on three lines gives "ABC".
        if (!content.empty() && content.front() == '\n') content.remove_prefix(1);
        if (!content.empty() && content.back() == '\n') content.remove_suffix(1);
        unsigned char high = 0;
        for (char d : content) high |= static_cast<unsigned char>(d);
        position_ = q + 2;
        token.kind = CIFToken::Kind::value;
        token.text = content;
        token.ascii = high < 0x80;
        return true;
    }

    const std::size_t start = p;
    unsigned high = 0;
#if defined(__SSE2__)
    // Uses the block already classified by the white-space scan. After two spaces, "CA" and a
    // space, known is 14 and the lowest bit in ends is 2, so the word is two bytes long. With no
    // end in the window the word runs on past the block.
    if (known) {
        const unsigned window = (1u << known) - 1u;
        const unsigned ends = knownSpace & window;
        if (ends) {
            const unsigned length = unsigned(__builtin_ctz(ends));
            high = knownHigh & ((1u << length) - 1u);
            p += length;
            goto ended;
        }
        high = knownHigh & window;
        p += known;
    }
    while (p + 16 <= n) {
        const Block block = classify(b + p);
        if (block.space == 0) {
            high |= block.high;
            p += 16;
            continue;
        }
        const unsigned length = unsigned(__builtin_ctz(block.space));
        // Bytes after the word's end are masked out, or a non-ASCII neighbour would send a plain
        // word through the UTF-8 repair.
        high |= block.high & ((1u << length) - 1u);
        p += length;
        goto ended;
    }
#endif
    while (p < n && !whitespace.entries[static_cast<unsigned char>(b[p])]) {
        high |= static_cast<unsigned char>(b[p]) & 0x80u;
        ++p;
    }
#if defined(__SSE2__)
ended:
#endif
    position_ = p;
    std::string_view word = bytes_.substr(start, p - start);
    token.ascii = high == 0;
    token.text = word;
    token.kind = CIFToken::Kind::value;
    if (lead != Lead::plain) classifyWord(token, word);
    return true;
}

// Called for unquoted words alone, and never with an empty one, so front() is valid. Words that
// match no case stay values.
void CIFTokenizer::classifyWord(Raw& token, std::string_view word) {
    switch (word.front()) {
    case '_': token.kind = CIFToken::Kind::tag; break;
    case 'l':
    case 'L':
        // The whole word must match, so "loop_x" is a value, whereas data_ and save_ are prefixes
        // whose remainder becomes the token's text.
        if (word.size() == 5 && text::startsWithIgnoringASCIICase(word, "loop_")) token.kind = CIFToken::Kind::loop;
        break;
    case 'd':
    case 'D':
        if (text::startsWithIgnoringASCIICase(word, "data_")) {
            token.kind = CIFToken::Kind::dataBlock;
            token.text = word.substr(5);
        }
        break;
    case 's':
    case 'S':
        if (text::startsWithIgnoringASCIICase(word, "save_")) {
            token.kind = CIFToken::Kind::saveFrame;
            token.text = word.substr(5);
        }
        break;
    case '.':
        if (word.size() == 1) token.valueKind = CIFValue::Kind::inapplicable;
        break;
    case '?':
        if (word.size() == 1) token.valueKind = CIFValue::Kind::unknown;
        break;
    default: break;
    }
}

// MARK: - Parser

class CIFParser {
public:
    explicit CIFParser(std::string_view bytes) : tokens_(bytes) {}

    // Uses CIFValue's private constructor, open to this class as a friend, to copy an ASCII token
    // straight from the input without a string in between.
    [[gnu::always_inline]] static CIFValue makeValue(const CIFTokenizer::Raw& token) {
        switch (token.valueKind) {
        case CIFValue::Kind::inapplicable: return CIFValue::inapplicable();
        case CIFValue::Kind::unknown: return CIFValue::unknown();
        case CIFValue::Kind::text: break;
        }
        if (token.ascii) return CIFValue(CIFValue::Kind::text, token.text.data(), token.text.size());
        const std::string text = repairedUTF8(token.text);
        return CIFValue(CIFValue::Kind::text, text.data(), text.size());
    }

    CIFDocument run() {
        using Kind = CIFToken::Kind;
        CIFTokenizer::Raw token;
        bool have = tokens_.scan(token);
        while (have) {
            switch (token.kind) {
            case Kind::dataBlock:
                // A new heading closes the block before it, so this must come before the name is
                // replaced. A tag still waiting for its value and an open save frame do not carry
                // over.
                finishBlock();
                blockName_ = decodedText(token.text, token.ascii);
                hasPending_ = false;
                inSaveFrame_ = false;
                break;
            // "save_name" opens a frame and a bare "save_" closes it.
            case Kind::saveFrame: inSaveFrame_ = !token.text.empty(); break;
            case Kind::tag:
                split(decodedText(token.text, token.ascii), pendingCategory_, pendingItem_);
                hasPending_ = true;
                break;
            case Kind::value:
                // Contents of save frames are read but not stored. This test comes before the one
                // for a missing tag, so a stray value inside a frame is no error.
                if (inSaveFrame_) {
                    hasPending_ = false;
                    break;
                }
                if (!hasPending_) throw CIFError::valueBeforeTag(tokens_.line());
                {
                    CIFCategory& category = categoryNamed(pendingCategory_);
                    std::vector<CIFValue> column;
                    column.push_back(makeValue(token));
                    // An item given twice keeps its last value. The pending name is moved out,
                    // which is fine because hasPending_ is cleared below and the next tag assigns
                    // it again.
                    category.columns.insert_or_assign(std::move(pendingItem_), std::move(column));
                    category.rowCount = 1;
                }
                hasPending_ = false;
                break;
            case Kind::loop:
                // The loop reads one token past its values; handle that one next.
                have = loop(token);
                continue;
            }
            have = tokens_.scan(token);
        }
        // The last block has no heading after it to close it. Input without a heading, empty input
        // included, leaves no blocks and is refused.
        finishBlock();
        if (blocks_.empty()) throw CIFError::noDataBlock();
        return CIFDocument{std::move(blocks_)};
    }

private:
    struct Tag {
        std::string category;
        std::string item;
    };

    // Drops the underscore and cuts at the first dot: "_atom_site.id" gives "atom_site" and "id",
    // and "_a.b.c" gives "a" and "b.c". Without a dot the whole name is the category and the item
    // is empty. The tag must not be empty, which the tokenizer ensures by its underscore.
    static void split(std::string tag, std::string& category, std::string& item) {
        std::string_view rest = std::string_view(tag).substr(1);
        const std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos) {
            category.assign(rest);
            item.clear();
        } else {
            category.assign(rest.substr(0, dot));
            item.assign(rest.substr(dot + 1));
        }
    }

    // Finds or adds, so items of one category gather together even when they arrive as separate
    // tags or loops.
    CIFCategory& categoryNamed(const std::string& name) {
        auto found = gathered_.find(name);
        if (found == gathered_.end()) found = gathered_.emplace(name, CIFCategory(name)).first;
        return found->second;
    }

    // Reads the tags and values of one loop. The values are counted first
    // and read again into columns of the exact size: growing the columns
    // instead would write every value two or three times over.
    bool loop(CIFTokenizer::Raw& token) {
        using Kind = CIFToken::Kind;
        // Taken before the next scan moves the line on, so the error for a loop without tags names
        // the line of loop_ itself.
        const std::int64_t loopLine = tokens_.line();
        tags_.clear();
        CIFTokenizer::Mark valuesStart = tokens_.mark();
        bool have;
        while ((have = tokens_.scan(token)) && token.kind == Kind::tag) {
            Tag tag;
            split(decodedText(token.text, token.ascii), tag.category, tag.item);
            tags_.push_back(std::move(tag));
            // Moved on after every tag, so that in the end it stands just before the first value,
            // where the second pass must begin.
            valuesStart = tokens_.mark();
        }
        if (tags_.empty()) throw CIFError::loopWithNoTags(loopLine);

        std::size_t count = 0;
        while (have && token.kind == Kind::value) {
            ++count;
            have = tokens_.scan(token);
        }
        const std::size_t n = tags_.size();
        if (count % n != 0) {
            // With no token left the input stopped part-way through a row; otherwise another token
            // cut the row short. Both report the first tag's category, although the tags of a loop
            // may name several.
            if (!have)
                throw CIFError::endsInsideRow(tags_.front().category, std::int64_t(n), std::int64_t(count % n),
                                              tokens_.line());
            throw CIFError::loopRaggedRow(tags_.front().category, std::int64_t(n), std::int64_t(count % n),
                                          tokens_.line());
        }
        // The row check above still applies inside a save frame; only the storing is skipped.
        if (inSaveFrame_) return have;

        const CIFTokenizer::Mark after = tokens_.mark();
        const CIFTokenizer::Raw ending = token;
        // Values come row by row: 6 values under 2 tags make 3 rows, with the first, third and
        // fifth in column 0. A loop with tags but no values gives empty columns and a rowCount of
        // 0.
        const std::size_t rows = count / n;
        std::vector<std::vector<CIFValue>> columns(n);
        for (auto& column : columns) column.reserve(rows);
        tokens_.reset(valuesStart);
        CIFTokenizer::Raw value;
        for (std::size_t row = 0; row < rows; ++row)
            for (std::size_t k = 0; k < n; ++k) {
                // The result needs no check, because the first pass read these same bytes and
                // counted exactly rows times n values.
                tokens_.scan(value);
                columns[k].push_back(makeValue(value));
            }
        // Puts the tokenizer back behind the token that ended the loop, which the caller handles
        // next without scanning again.
        tokens_.reset(after);
        token = ending;

        for (std::size_t k = 0; k < n; ++k) {
            CIFCategory& category = categoryNamed(tags_[k].category);
            category.columns.insert_or_assign(std::move(tags_[k].item), std::move(columns[k]));
            category.rowCount = std::int64_t(rows);
        }
        return have;
    }

    void finishBlock() {
        if (!blockName_) return;
        blocks_.push_back(CIFDataBlock{std::move(*blockName_), std::move(gathered_)});
        // A moved-from map is valid but not promised to be empty, and leftovers would show up in
        // the next block.
        gathered_.clear();
        blockName_.reset();
    }

    CIFTokenizer tokens_;
    std::vector<CIFDataBlock> blocks_;
    std::optional<std::string> blockName_;
    std::map<std::string, CIFCategory, std::less<>> gathered_;
    std::string pendingCategory_, pendingItem_;
    bool hasPending_ = false;
    bool inSaveFrame_ = false;
    std::vector<Tag> tags_;
};

std::optional<CIFToken> CIFTokenizer::next() {
    Raw raw;
    if (!scan(raw)) return std::nullopt;
    CIFToken token;
    token.kind = raw.kind;
    // A value's content goes through makeValue, so its nulls stay distinct from text; headings and
    // tags carry text, and loop_ carries neither.
    if (raw.kind == CIFToken::Kind::value)
        token.value = CIFParser::makeValue(raw);
    else if (raw.kind != CIFToken::Kind::loop)
        token.text = decodedText(raw.text, raw.ascii);
    // Tells a save_ that opens a frame from the bare one that closes it.
    token.named = raw.kind == CIFToken::Kind::saveFrame && !raw.text.empty();
    return token;
}

CIFDocument CIFDocument::parse(std::string_view bytes) { return CIFParser(bytes).run(); }

} // namespace quib
