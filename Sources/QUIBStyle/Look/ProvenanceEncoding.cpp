/*
 * Writes provenance entries as SVG metadata, a PDF dictionary or a PNG text chunk, and reads each
 * form back. Writer and reader of a format share their markers, character rules or escapes, so a
 * change to one side usually needs the same change on the other. The SVG and PNG writers throw
 * ProvenanceError for text the format cannot hold. The readers do not report errors: the SVG and
 * PDF ones return the entries they could read, the PNG one returns none for a chunk it does not
 * accept.
 */
#include "QUIBStyle/Look/ProvenanceEncoding.hpp"

#include "QUIBCore/PNGChunk.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

std::string aFigureOf(FigureContainer container) {
    return container == FigureContainer::svg ? "An SVG figure"
                                             : "A " + text::uppercased(container.rawValue()) + " figure";
}

constexpr std::string_view hexDigits = "0123456789ABCDEF";

// Hexadecimal digits are put in front from the lowest up, then padded to four. Zero yields no
// digits in the loop, so the padding alone makes it U+0000.
std::string codePointName(char32_t c) {
    std::string digits;
    for (std::uint32_t v = std::uint32_t(c); v; v >>= 4) digits.insert(digits.begin(), hexDigits[v & 15]);
    while (digits.size() < 4) digits.insert(digits.begin(), '0');
    return "U+" + digits;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ---- XML ----

constexpr std::string_view svgEntryOpen = "<quib:entry key=\"";
// The SVG reader finds entries by searching for these two exact strings, not by parsing XML, so
// the prefix, spacing and quotes the writer emits must stay identical.
constexpr std::string_view svgEntryClose = "</quib:entry>";

// Used both to refuse text before writing and to reject numeric references when reading, so
// neither direction lets through a character the other would not.
bool xmlCarries(char32_t c) {
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
    return c != 0xFFFE && c != 0xFFFF;
}

// One pass over the text, and replaced characters are not looked at again: "&amp;lt;" gives
// "&lt;", not "<". An unknown, unterminated or malformed reference makes the whole text unreadable
// rather than being kept as it stands.
std::optional<std::string> xmlUnescaped(std::string_view text) {
    std::string out;
    for (std::size_t k = 0; k < text.size();) {
        if (text[k] != '&') {
            out += text[k++];
            continue;
        }
        const std::size_t end = text.find(';', k);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view name = text.substr(k + 1, end - k - 1);
        k = end + 1;
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            // Eight digits at most keep the sum below within 32 bits, FFFFFFFF in hexadecimal or
            // 99999999 in decimal, so the range check afterwards sees the true value.
            if (digits.empty() || digits.size() > 8) return std::nullopt;
            std::uint32_t value = 0;
            for (char d : digits) {
                const int v = hex ? hexValue(d) : (d >= '0' && d <= '9' ? d - '0' : -1);
                if (v < 0) return std::nullopt;
                value = value * (hex ? 16 : 10) + std::uint32_t(v);
            }
            if (value > 0x10FFFF || !xmlCarries(char32_t(value))) return std::nullopt;
            out += text::encode(char32_t(value));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// ---- PDF ----

void appendUTF16(std::string& out, char32_t c) {
    const auto unit = [&](std::uint32_t u) {
        for (int shift : {12, 8, 4, 0}) out += hexDigits[(u >> shift) & 15];
    };
    if (c > 0xFFFF) {
        const std::uint32_t v = std::uint32_t(c) - 0x10000;
        unit(0xD800 + (v >> 10));
        unit(0xDC00 + (v & 0x3FF));
    } else {
        unit(std::uint32_t(c));
    }
}

bool pdfWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0'; }
// name() ends at these characters and pdfName() escapes them; if the two disagreed, a written key
// would be cut short on reading.
bool pdfDelimiter(char c) { return std::string_view("()<>[]{}/%").find(c) != std::string_view::npos; }

// A text string's bytes to UTF-8: UTF-16BE after a byte-order mark, else one
// character per byte (PDFDocEncoding agrees with Latin-1 on what we read).
std::string pdfTextToUTF8(std::string_view bytes) {
    if (bytes.size() >= 2 && std::uint8_t(bytes[0]) == 0xFE && std::uint8_t(bytes[1]) == 0xFF) {
        std::u32string points;
        // Takes two bytes at a time; an odd last byte is ignored.
        for (std::size_t k = 2; k + 1 < bytes.size(); k += 2) {
            std::uint32_t u = std::uint32_t(std::uint8_t(bytes[k])) << 8 | std::uint8_t(bytes[k + 1]);
            // A high surrogate followed by a low one forms a single character, and the extra step
            // of 2 skips the second unit. Any surrogate left without its partner becomes U+FFFD.
            if (u >= 0xD800 && u < 0xDC00 && k + 3 < bytes.size()) {
                const std::uint32_t low = std::uint32_t(std::uint8_t(bytes[k + 2])) << 8 | std::uint8_t(bytes[k + 3]);
                if (low >= 0xDC00 && low < 0xE000) {
                    points += char32_t(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                    k += 2;
                    continue;
                }
            }
            points += (u >= 0xD800 && u < 0xE000) ? U'\uFFFD' : char32_t(u);
        }
        return text::encode(points);
    }
    std::u32string points;
    for (char b : bytes) points += char32_t(std::uint8_t(b));
    return text::encode(points);
}

// A cursor over PDF text. Its methods read from `at` and move it past what they consumed; `at`
// never exceeds the text's size, which the substr calls rely on.
struct PDFScanner {
    std::string_view text;
    std::size_t at = 0;

    void skipWhite() {
        while (at < text.size()) {
            if (pdfWhite(text[at]))
                ++at;
            else if (text[at] == '%') {
                while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
            } else
                break;
        }
    }
    bool take(std::string_view token) {
        // On a mismatch the cursor stays put, so callers can try one token after another.
        if (text.substr(at, token.size()) != token) return false;
        at += token.size();
        return true;
    }
    std::optional<std::string> name() {
        if (!take("/")) return std::nullopt;
        std::string out;
        while (at < text.size() && !pdfWhite(text[at]) && !pdfDelimiter(text[at])) {
            // "#41" reads as "A". A "#" without two hexadecimal digits after it is kept as an
            // ordinary character.
            if (text[at] == '#' && at + 2 < text.size() && hexValue(text[at + 1]) >= 0 && hexValue(text[at + 2]) >= 0) {
                out += char(hexValue(text[at + 1]) * 16 + hexValue(text[at + 2]));
                at += 3;
            } else {
                out += text[at++];
            }
        }
        return out;
    }
    // A number, keyword or the like; false when there is none to skip.
    bool skipPlainToken() {
        const std::size_t start = at;
        while (at < text.size() && !pdfWhite(text[at]) && !pdfDelimiter(text[at])) ++at;
        // False means the cursor did not move. The caller must then stop, or it would loop for
        // ever on the same delimiter.
        return at > start;
    }
    std::optional<std::string> literal() {
        std::string bytes;
        // The opening parenthesis is already consumed, hence depth 1. Balanced inner pairs belong
        // to the string, and only the parenthesis that brings the depth to 0 ends it; text that
        // runs out first gives none.
        int depth = 1;
        while (at < text.size()) {
            char c = text[at++];
            if (c == '\\') {
                if (at >= text.size()) return std::nullopt;
                c = text[at++];
                switch (c) {
                case 'n': bytes += '\n'; break;
                case 'r': bytes += '\r'; break;
                case 't': bytes += '\t'; break;
                case 'b': bytes += '\b'; break;
                case 'f': bytes += '\f'; break;
                case '\r':
                    if (at < text.size() && text[at] == '\n') ++at;
                    break; // a continued line
                case '\n': break;
                default:
                    if (c >= '0' && c <= '7') {
                        // One to three octal digits: "\101" is 65, the letter A. Three digits can
                        // reach 511, so only the low eight bits are kept.
                        int value = c - '0';
                        for (int n = 0; n < 2 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++n)
                            value = value * 8 + (text[at++] - '0');
                        bytes += char(value & 0xFF);
                    } else {
                        bytes += c; // \( \) \\ and a backslash before anything else
                    }
                }
            } else if (c == '(') {
                ++depth;
                bytes += c;
            } else if (c == ')') {
                if (--depth == 0) return bytes;
                bytes += c;
            } else if (c == '\r') {
                // An unescaped end of line reads as one line feed.
                if (at < text.size() && text[at] == '\n') ++at;
                bytes += '\n';
            } else {
                bytes += c;
            }
        }
        return std::nullopt;
    }
    std::optional<std::string> hex() {
        std::string bytes;
        // Holds the first digit of a pair until the second arrives; -1 means none is waiting.
        int high = -1;
        while (at < text.size() && text[at] != '>') {
            const char c = text[at++];
            if (pdfWhite(c)) continue;
            const int v = hexValue(c);
            if (v < 0) return std::nullopt;
            if (high < 0)
                high = v;
            else {
                bytes += char(high * 16 + v);
                high = -1;
            }
        }
        if (!take(">")) return std::nullopt;
        // A digit left alone counts as if followed by 0: "<414>" gives the bytes 0x41 and 0x40.
        if (high >= 0) bytes += char(high * 16);
        return bytes;
    }
    std::optional<std::string> string() {
        if (take("(")) return literal();
        // "<<" opens a dictionary and must not be taken for a hexadecimal string; the cursor stays
        // before it for the caller to see.
        if (text.substr(at, 2) != "<<" && take("<")) return hex();
        return std::nullopt;
    }
};

// ---- PNG ----

// A keyword is 1 to 79 printable characters without leading, trailing or doubled spaces.
bool isPNGKeyword(std::string_view key) {
    if (key.empty() || key.size() > 79 || key.front() == ' ' || key.back() == ' ') return false;
    for (std::size_t k = 0; k < key.size(); ++k) {
        // Bytes of 0x80 and above are refused whether char is signed or not: as negative values
        // they fail the first test, as positive ones the second.
        if (key[k] < 0x20 || key[k] > 0x7E) return false;
        // The last character is known not to be a space, so key[k + 1] is read only inside the
        // key.
        if (key[k] == ' ' && key[k + 1] == ' ') return false;
    }
    return true;
}

} // namespace

ProvenanceError ProvenanceError::unwritableCharacter(FigureContainer container, std::string key, char32_t character) {
    // Built before the return statement, which moves the key away.
    std::string description =
        aFigureOf(container) + " cannot carry " + codePointName(character) + " in its `" + key + "` entry.";
    return ProvenanceError(Kind::unwritableCharacter, container, std::move(key), character, std::move(description));
}

ProvenanceError ProvenanceError::unusableKey(FigureContainer container, std::string key) {
    std::string description = aFigureOf(container) + " cannot use `" + key + "` as an entry key.";
    return ProvenanceError(Kind::unusableKey, container, std::move(key), 0, std::move(description));
}

std::string ProvenanceEncoding::xmlEscaped(std::string_view text) { return text::xmlEscapedKeepingLineBreaks(text); }

std::string ProvenanceEncoding::svgMetadata(const Entries& entries) {
    std::string out = "<metadata xmlns:quib=\"" + std::string(FigureProvenance::siteAddress) + "/provenance\">\n";
    for (const auto& entry : entries) {
        // Key and value are both checked before the entry is appended. The error names the entry
        // by its key, whichever of the two holds the character.
        for (const std::string* field : {&entry.key, &entry.value})
            for (char32_t c : text::decode(*field))
                if (!xmlCarries(c)) throw ProvenanceError::unwritableCharacter(FigureContainer::svg, entry.key, c);
        out += "  " + std::string(svgEntryOpen) + xmlEscaped(entry.key) + "\">" + xmlEscaped(entry.value) +
               std::string(svgEntryClose) + "\n";
    }
    return out + "</metadata>\n";
}

ProvenanceEncoding::Dictionary ProvenanceEncoding::readSVGMetadata(std::string_view svg) {
    Dictionary entries;
    const std::size_t open = svg.find("<metadata");
    if (open == std::string_view::npos) return entries;
    const std::size_t close = svg.find("</metadata>", open);
    // Without a closing tag the search runs to the end of the input.
    const std::string_view body = svg.substr(open, close == std::string_view::npos ? close : close - open);
    for (std::size_t at = body.find(svgEntryOpen); at != std::string_view::npos; at = body.find(svgEntryOpen, at)) {
        at += svgEntryOpen.size();
        const std::size_t keyEnd = body.find("\">", at);
        if (keyEnd == std::string_view::npos) break;
        const std::size_t valueEnd = body.find(svgEntryClose, keyEnd);
        if (valueEnd == std::string_view::npos) break;
        auto key = xmlUnescaped(body.substr(at, keyEnd - at));
        auto value = xmlUnescaped(body.substr(keyEnd + 2, valueEnd - keyEnd - 2));
        // An entry with an unreadable key or value is skipped, and the search goes on behind it.
        if (key && value) entries.emplace(std::move(*key), std::move(*value));
        at = valueEnd;
    }
    return entries;
}

std::string ProvenanceEncoding::pdfString(std::string_view utf8) {
    // ASCII text becomes a literal string, anything else UTF-16BE in hexadecimal. The leading FEFF
    // is the mark by which pdfTextToUTF8() tells them apart; "é" is written as <FEFF00E9>.
    if (!text::isAscii(utf8)) {
        std::string out = "<FEFF";
        for (char32_t c : text::decode(utf8)) appendUTF16(out, c);
        return out + ">";
    }
    std::string out = "(";
    for (char c : utf8) {
        switch (c) {
        case '(': out += "\\("; break;
        case ')': out += "\\)"; break;
        case '\\': out += "\\\\"; break;
        // Line ends must be escaped: a reader turns a bare carriage return into a line feed, which
        // would alter the script.
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                // Always three octal digits, as in "\001", so that a digit following in the text
                // is not read as part of the escape.
                out += '\\';
                for (int shift : {6, 3, 0}) out += char('0' + ((std::uint8_t(c) >> shift) & 7));
            } else {
                out += c;
            }
        }
    }
    return out + ")";
}

std::string ProvenanceEncoding::pdfName(std::string_view name) {
    std::string out = "/";
    for (char c : name) {
        const std::uint8_t b = std::uint8_t(c);
        // Works byte by byte: a space becomes "#20", and "#" itself becomes "#23" so that name()
        // does not mistake it for an escape.
        if (b < 0x21 || b > 0x7E || c == '#' || pdfDelimiter(c)) {
            out += '#';
            out += hexDigits[b >> 4];
            out += hexDigits[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string ProvenanceEncoding::pdfInformation(const Entries& entries) {
    std::string out = "<<\n";
    for (const auto& entry : entries) out += pdfName(entry.key) + " " + pdfString(entry.value) + "\n";
    return out + ">>";
}

ProvenanceEncoding::Dictionary ProvenanceEncoding::readPDFInformation(std::string_view dictionary) {
    Dictionary entries;
    PDFScanner scan{dictionary};
    scan.skipWhite();
    // The input has to start at the dictionary itself, apart from white space and comments;
    // anything else yields no entries.
    if (!scan.take("<<")) return entries;
    while (true) {
        scan.skipWhite();
        if (scan.at >= dictionary.size() || scan.take(">>")) break;
        if (dictionary[scan.at] != '/') {
            // The rest of a value that is no string, such as "12 0 R".
            if (!scan.skipPlainToken()) break;
            continue;
        }
        // Has a value here, since the character under the cursor is known to be a slash.
        auto key = scan.name();
        scan.skipWhite();
        if (auto bytes = scan.string()) {
            // Keys and values go through the same text conversion; entries whose value is no
            // string are passed over.
            entries.emplace(pdfTextToUTF8(*key), pdfTextToUTF8(*bytes));
        } else if (scan.at < dictionary.size() && dictionary[scan.at] == '/') {
            scan.name(); // a name value, as in /Trapped /False
        } else if (!scan.skipPlainToken()) {
            break; // arrays and dictionaries are not provenance: stop rather than guess their extent
        }
    }
    return entries;
}

std::string ProvenanceEncoding::pngTextChunk(const FigureProvenance::Entry& entry) {
    if (!isPNGKeyword(entry.key)) {
        // A character outside the printable range is named in the error. What remains is a fault
        // of the key as a whole: empty, too long, or with misplaced spaces.
        for (char32_t c : text::decode(entry.key))
            if (c < 0x20 || c > 0x7E) throw ProvenanceError::unwritableCharacter(FigureContainer::png, entry.key, c);
        throw ProvenanceError::unusableKey(FigureContainer::png, entry.key);
    }
    if (entry.value.find('\0') != std::string::npos)
        throw ProvenanceError::unwritableCharacter(FigureContainer::png, entry.key, U'\0');
    // Keyword, then uncompressed, no language tag and no translated keyword.
    std::string body = entry.key;
    // The five zero bytes are the keyword's end, the compression flag, the compression method, and
    // the ends of the empty language tag and translated keyword. The explicit length is needed
    // because a plain literal would be measured as empty at its first zero.
    body += std::string_view("\0\0\0\0\0", 5);
    body += text::encode(text::decode(entry.value));
    return png::chunk("iTXt", body);
}

std::optional<FigureProvenance::Entry> ProvenanceEncoding::readPNGTextChunk(std::string_view chunk) {
    // Four bytes each for length, type and checksum make 12 the smallest chunk, and the
    // subtraction below relies on this test. The input must be exactly one chunk, with nothing
    // after it.
    if (chunk.size() < 12) return std::nullopt;
    const std::uint32_t length = png::bigEndian32(chunk);
    if (chunk.size() - 12 != length) return std::nullopt;
    // The checksum covers type and data but not the length field. A key of 11 bytes and a value of
    // 2 give 18 data bytes and a 30-byte chunk, with the checksum at offset 26.
    const std::string_view body = chunk.substr(4, length + 4);
    if (body.substr(0, 4) != "iTXt" || png::bigEndian32(chunk.substr(8 + length)) != png::crc32(body))
        return std::nullopt;
    const std::string_view data = body.substr(4);
    const std::size_t keyEnd = data.find('\0');
    // Makes sure both compression bytes exist before they are read.
    if (keyEnd == std::string_view::npos || keyEnd + 2 >= data.size()) return std::nullopt;
    if (data[keyEnd + 1] != 0 || data[keyEnd + 2] != 0) return std::nullopt; // compressed text is not ours
    const std::size_t languageEnd = data.find('\0', keyEnd + 3);
    if (languageEnd == std::string_view::npos) return std::nullopt;
    const std::size_t translatedEnd = data.find('\0', languageEnd + 1);
    if (translatedEnd == std::string_view::npos) return std::nullopt;
    const std::string_view key = data.substr(0, keyEnd);
    if (!isPNGKeyword(key)) return std::nullopt;
    // The language tag and translated keyword may be filled in; they are skipped, and everything
    // after them is the value.
    return FigureProvenance::Entry{std::string(key), std::string(data.substr(translatedEnd + 1))};
}

} // namespace quib
