// The update that lays content under a PDF's page: just enough of the file's
// syntax is read (its last cross-reference table and trailer, the catalogue,
// the page tree of one page, the page and its resources) to write the page
// again with the new streams before its own and the new names beside its own.

#include "QUIBRender/Export/PDFUnderlay.hpp"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#include "QUIBCore/Numbers.hpp"
#include "QUIBRender/Export/FigureCanvas.hpp"

namespace quib {

namespace {

bool pdfBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
// The NUL test comes first because strchr also matches the string's own terminator; without it a
// zero byte would count as a delimiter as well as a blank.
bool pdfDelimiter(char c) { return c != '\0' && std::strchr("()<>[]{}/%", c) != nullptr; }

// A cursor over PDF syntax. Every step checks the end of the text, so a
// truncated or foreign file reads as not understood, never past its end.
struct PDFReader {
    std::string_view text;
    std::size_t at = 0;

    void skipBlanks() {
        while (at < text.size()) {
            if (pdfBlank(text[at])) {
                ++at;
            } else if (text[at] == '%') {
                while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
            } else {
                break;
            }
        }
    }
    bool startsWith(std::string_view s) const { return text.substr(std::min(at, text.size())).starts_with(s); }

    // A run of regular characters: a number, a keyword, `R`.
    std::string_view token() {
        const std::size_t from = at;
        while (at < text.size() && !pdfBlank(text[at]) && !pdfDelimiter(text[at])) ++at;
        return text.substr(from, at - from);
    }
    // The whole token must be digits: `0000000015` reads as 15, while `-3`, `1.5`, `12a` and a
    // number over 64 bits give nothing. A failure may leave the cursor past the token, so a caller
    // that wants to go on must put it back itself.
    std::optional<std::uint64_t> whole() {
        skipBlanks();
        const std::string_view t = token();
        std::uint64_t v = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
        return v;
    }
    // Whole tokens are compared, so `R` does not match the start of a longer word. On a mismatch
    // the cursor returns to the word, which lets PDFFile::read test for `trailer` before each
    // subsection.
    bool keyword(std::string_view word) {
        skipBlanks();
        const std::size_t from = at;
        if (token() == word) return true;
        at = from;
        return false;
    }

    // Past one direct value; false for anything else. Nesting is counted, not
    // recursed, so a deep file costs no stack.
    bool skipValue() {
        // Both kinds of bracket share the counter. `<< /A [1 2] >>` goes 1, 2, 1, 0 and ends
        // there, while a number or a name leaves it at 0 and ends after one turn.
        int depth = 0;
        do {
            skipBlanks();
            if (at >= text.size()) return false;
            const char c = text[at];
            // `<<` must be tested before the single `<` further down, which starts a hexadecimal
            // string and would run on to the next `>`.
            if (c == '<' && startsWith("<<")) {
                at += 2, ++depth;
            } else if (c == '>' && startsWith(">>")) {
                // A closer at depth 0 belongs to whatever encloses this value, so a key with
                // nothing after it, as in `<< /A >>`, has no value and entriesOf refuses the
                // dictionary.
                if (depth == 0) return false;
                at += 2, --depth;
            } else if (c == '[') {
                ++at, ++depth;
            } else if (c == ']') {
                if (depth == 0) return false;
                ++at, --depth;
            } else if (c == '<') {
                const std::size_t end = text.find('>', at);
                if (end == std::string_view::npos) return false;
                at = end + 1;
            } else if (c == '(') {
                int open = 0;
                for (; at < text.size(); ++at) {
                    if (text[at] == '\\') {
                        ++at;
                    } else if (text[at] == '(') {
                        ++open;
                    } else if (text[at] == ')' && --open == 0) {
                        break;
                    }
                }
                if (at >= text.size()) return false;
                ++at;
            } else if (c == '/') {
                ++at;
                token();
            } else if (token().empty()) {
                // A stray delimiter such as `)` or `{` yields an empty token. Stopping here
                // matters because the cursor has not moved, and inside a bracket the loop would
                // meet the same character for ever.
                return false;
            }
        } while (depth > 0);
        return true;
    }

    // One value's text: a reference `n g R` whole, else one direct value.
    std::optional<std::string_view> value() {
        skipBlanks();
        const std::size_t from = at;
        if (!skipValue()) return std::nullopt;
        const std::size_t after = at;
        // The first number is read; a generation and `R` may follow.
        if (whole() && keyword("R")) return text.substr(from, at - from);
        // What followed was not a generation and `R`, so it belongs to the next entry and the
        // cursor goes back. `/Rotate 90 /Type` gives `90`; `/Parent 2 0 R` gives all of `2 0 R`.
        at = after;
        return text.substr(from, at - from);
    }
};

// The entries of a dictionary's text, keys without their slash.
std::optional<std::vector<std::pair<std::string_view, std::string_view>>> entriesOf(std::string_view dict) {
    PDFReader r{dict};
    r.skipBlanks();
    if (!r.startsWith("<<")) return std::nullopt;
    r.at += 2;
    // The pairs keep the dictionary's order and raw value text, so under can copy the entries it
    // does not change as they stood.
    std::vector<std::pair<std::string_view, std::string_view>> out;
    for (;;) {
        r.skipBlanks();
        if (r.startsWith(">>")) return out;
        if (!r.startsWith("/")) return std::nullopt;
        ++r.at;
        const std::string_view key = r.token();
        const auto v = r.value();
        if (!v) return std::nullopt;
        out.emplace_back(key, *v);
    }
}

std::optional<std::string_view> entryOf(const std::vector<std::pair<std::string_view, std::string_view>>& entries,
                                      std::string_view key) {
    for (const auto& [k, v] : entries)
        if (k == key) return v;
    return std::nullopt;
}

// The object number of a reference `n 0 R`.
std::optional<std::uint64_t> referenceTo(std::string_view value) {
    PDFReader r{value};
    const auto n = r.whole();
    const auto g = r.whole();
    if (!n || !g || *g != 0 || !r.keyword("R")) return std::nullopt;
    r.skipBlanks();
    // Nothing may follow the `R`. This is what holds under to a single page: a Kids array of `4 0
    // R` passes, while `4 0 R 9 0 R` leaves text over and is refused.
    if (r.at != value.size()) return std::nullopt;
    return n;
}

bool isDictionary(std::string_view value) { return value.starts_with("<<"); }

// A file's objects as its last cross-reference table places them.
struct PDFFile {
    // A view into the caller's bytes, as are the trailer's pairs, so the PDF must outlive this
    // object.
    std::string_view text;
    std::map<std::uint64_t, std::size_t> offsets;
    std::vector<std::pair<std::string_view, std::string_view>> trailer;
    std::size_t table = 0;

    static std::optional<PDFFile> read(std::string_view text) {
        PDFFile file{text, {}, {}, 0};
        const std::size_t start = text.rfind("startxref");
        if (start == std::string_view::npos) return std::nullopt;
        PDFReader r{text, start + 9};
        const auto table = r.whole();
        if (!table || *table >= text.size()) return std::nullopt;
        file.table = std::size_t(*table);
        r.at = file.table;
        if (!r.keyword("xref")) return std::nullopt;
        while (!r.keyword("trailer")) {
            const auto first = r.whole(), count = r.whole();
            // An entry takes 18 bytes before its line end, so a count above size / 18 cannot fit:
            // 1,800 bytes allow at most 100 entries. This bounds the loop before an absurd count
            // can drive it.
            if (!first || !count || *count > text.size() / 18) return std::nullopt;
            for (std::uint64_t k = 0; k < *count; ++k) {
                const auto offset = r.whole(), generation = r.whole();
                if (!offset || !generation) return std::nullopt;
                r.skipBlanks();
                const std::string_view kind = r.token();
                if (kind == "n") {
                    if (*offset >= text.size()) return std::nullopt;
                    file.offsets[*first + k] = std::size_t(*offset);
                } else if (kind != "f") {
                    return std::nullopt;
                }
            }
        }
        const auto trailer = r.value();
        if (!trailer || !isDictionary(*trailer)) return std::nullopt;
        auto entries = entriesOf(*trailer);
        // An earlier update's objects, or encrypted ones, are not read here.
        if (!entries || entryOf(*entries, "Prev") || entryOf(*entries, "Encrypt")) return std::nullopt;
        file.trailer = std::move(*entries);
        return file;
    }

    // The value of object `n`, as its header at the table's offset names it.
    std::optional<std::string_view> object(std::uint64_t n) const {
        const auto found = offsets.find(n);
        if (found == offsets.end()) return std::nullopt;
        PDFReader r{text, found->second};
        const auto number = r.whole(), generation = r.whole();
        if (number != n || generation != 0 || !r.keyword("obj")) return std::nullopt;
        const auto v = r.value();
        // A stream's dictionary is no value of its own.
        if (r.keyword("stream")) return std::nullopt;
        return v;
    }
    std::optional<std::string_view> dictionary(std::optional<std::string_view> value) const {
        if (!value) return std::nullopt;
        if (isDictionary(*value)) return value;
        const auto n = referenceTo(*value);
        if (!n) return std::nullopt;
        const auto v = object(*n);
        if (!v || !isDictionary(*v)) return std::nullopt;
        return v;
    }
};

// The decimal digits of `n`, after `out`.
void appendWhole(std::string& out, std::uint64_t n) { out += numbers::integer(std::int64_t(n)); }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && pdfBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && pdfBlank(text.back())) text.remove_suffix(1);
    return text;
}

// `theirs` (a dictionary's text, or none) with `ours` (entries' text, each
// followed by a blank) put first.
std::optional<std::string> merged(std::optional<std::string_view> theirs, const std::string& ours) {
    if (!theirs) return "<< " + ours + ">>";
    // `<< /Im0 5 0 R >>` with `/QI0 12 0 R ` becomes `<< /QI0 12 0 R /Im0 5 0 R >>`: the opening
    // mark is cut and written anew, the closing one is kept from the original text. A dictionary
    // given by reference is refused, which makes under return nothing.
    if (!isDictionary(*theirs)) return std::nullopt;
    return "<< " + ours + std::string(trimmed(theirs->substr(2)));
}

// A stream object's text after its header line.
void streamObject(std::string& out, std::string_view dictionary, std::string_view data) {
    out += "<< ";
    out += dictionary;
    out += "/Length ";
    appendWhole(out, data.size());
    out += " >>\nstream\n";
    out += data;
    out += "\nendstream\nendobj\n";
}

} // namespace

std::string PDFUnderlay::deflated(std::string_view bytes) {
    // compressBound gives the largest size the result can have, so the buffer cannot be too small.
    // `length` goes in as that room and comes back as the bytes used, which the resize below cuts
    // to.
    uLongf length = compressBound(uLong(bytes.size()));
    std::string out(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes.data()),
                  uLong(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::bad_alloc();
    out.resize(length);
    return out;
}

std::optional<std::string> PDFUnderlay::under(std::string_view pdf) const {
    const auto file = PDFFile::read(pdf);
    if (!file) return std::nullopt;
    const auto size = entryOf(file->trailer, "Size");
    const auto root = entryOf(file->trailer, "Root");
    // The next free object number, taken from /Size, which is one above the highest number in use.
    // With /Size 10, one image takes 10 and 11, one content stream takes 12, and the new /Size is
    // 13.
    std::uint64_t next = 0;
    if (!size || !root) return std::nullopt;
    {
        PDFReader r{*size};
        const auto n = r.whole();
        if (!n) return std::nullopt;
        next = *n;
    }
    const auto catalogue = file->dictionary(root);
    if (!catalogue) return std::nullopt;
    const auto catalogueEntries = entriesOf(*catalogue);
    if (!catalogueEntries) return std::nullopt;
    const auto pages = file->dictionary(entryOf(*catalogueEntries, "Pages"));
    if (!pages) return std::nullopt;
    const auto pagesEntries = entriesOf(*pages);
    if (!pagesEntries) return std::nullopt;
    const auto kids = entryOf(*pagesEntries, "Kids");
    if (!kids || !kids->starts_with("[") || !kids->ends_with("]")) return std::nullopt;
    const auto pageNumber = referenceTo(trimmed(kids->substr(1, kids->size() - 2)));
    if (!pageNumber) return std::nullopt;
    const auto page = file->object(*pageNumber);
    if (!page || !isDictionary(*page)) return std::nullopt;
    const auto pageEntries = entriesOf(*page);
    // An intermediate node of a page tree is a /Pages, so this refuses a nested tree. The page
    // must also hold its own contents and resources; values inherited from a parent are not looked
    // up.
    if (!pageEntries || entryOf(*pageEntries, "Type") != "/Page") return std::nullopt;
    const auto pageContents = entryOf(*pageEntries, "Contents");
    const auto resources = entryOf(*pageEntries, "Resources");
    if (!pageContents || !resources) return std::nullopt;
    std::string theirContents;
    if (referenceTo(*pageContents)) {
        theirContents = std::string(*pageContents);
    } else if (pageContents->starts_with("[") && pageContents->ends_with("]")) {
        theirContents = std::string(trimmed(pageContents->substr(1, pageContents->size() - 2)));
    } else {
        return std::nullopt;
    }
    const auto resourceDictionary = file->dictionary(resources);
    if (!resourceDictionary) return std::nullopt;
    const auto resourceEntries = entriesOf(*resourceDictionary);
    if (!resourceEntries) return std::nullopt;

    // A copy, so growing it leaves `pdf` in place, on which the views gathered above depend. The
    // original bytes are a prefix of the result, which keeps the old table's offsets right.
    std::string out(pdf);
    if (!out.ends_with('\n')) out += '\n';
    std::vector<std::pair<std::uint64_t, std::size_t>> written;
    // Has to be called right before an object's text: it notes the current end of `out` as the
    // object's offset, and an object written without it would be absent from the new table.
    const auto begin = [&](std::uint64_t n) {
        written.emplace_back(n, out.size());
        appendWhole(out, n);
        out += " 0 obj\n";
    };

    std::string xobjects;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const Image& image = images[i];
        std::string shape = "/Type /XObject /Subtype /Image /Width ";
        appendWhole(shape, std::uint64_t(std::max(image.width, 0)));
        shape += " /Height ";
        appendWhole(shape, std::uint64_t(std::max(image.height, 0)));
        shape += " /BitsPerComponent 8 /Interpolate true /Filter /FlateDecode ";
        // The mask takes the lower number and goes first, and the colour image then names it
        // through /SMask. Only the colour image gets a /QI name, since the mask is reached through
        // it.
        const std::uint64_t mask = next++, colour = next++;
        begin(mask);
        streamObject(out, shape + "/ColorSpace /DeviceGray ", image.mask);
        begin(colour);
        std::string withMask = shape + "/ColorSpace /DeviceRGB /SMask ";
        appendWhole(withMask, mask);
        withMask += " 0 R ";
        streamObject(out, withMask, image.colour);
        xobjects += "/QI";
        appendWhole(xobjects, i);
        xobjects += ' ';
        appendWhole(xobjects, colour);
        xobjects += " 0 R ";
    }
    std::string states;
    for (std::size_t i = 0; i < opacities.size(); ++i) {
        const std::string a = SVGCanvas::number(std::clamp(opacities[i], 0.0, 1.0));
        states += "/QA";
        appendWhole(states, i);
        states += " << /CA " + a + " /ca " + a + " >> ";
    }
    std::string ours;
    for (const std::string& content : contents) {
        const std::uint64_t n = next++;
        begin(n);
        streamObject(out, "/Filter /FlateDecode ", content);
        appendWhole(ours, n);
        ours += " 0 R ";
    }

    // The page again: the new streams first, the new names beside its own.
    std::string newResources = "<<";
    bool hadImages = false, hadStates = false;
    for (const auto& [key, value] : *resourceEntries) {
        std::optional<std::string> v = std::string(value);
        if (key == "XObject" && !xobjects.empty()) v = merged(value, xobjects), hadImages = true;
        if (key == "ExtGState" && !states.empty()) v = merged(value, states), hadStates = true;
        if (!v) return std::nullopt;
        newResources += " /" + std::string(key) + ' ' + *v;
    }
    if (!hadImages && !xobjects.empty()) newResources += " /XObject " + *merged(std::nullopt, xobjects);
    if (!hadStates && !states.empty()) newResources += " /ExtGState " + *merged(std::nullopt, states);
    newResources += " >>";
    // The page keeps its own number, so references to it from the page tree still hold and the
    // newer table entry takes the place of the old one. Its resources are now written in place
    // even if they were a reference before.
    begin(*pageNumber);
    out += "<<";
    for (const auto& [key, value] : *pageEntries) {
        out += " /";
        out += key;
        out += ' ';
        // With new stream 12 and the page's own `7 0 R` this writes `[ 12 0 R 7 0 R ]`; streams
        // paint in array order, so the new content ends up underneath.
        if (key == "Contents")
            out += "[ " + ours + theirContents + " ]";
        else if (key == "Resources")
            out += newResources;
        else
            out += value;
        out += '\n';
    }
    out += ">>\nendobj\n";

    // The cross-reference section of what was written, in runs of numbers.
    std::sort(written.begin(), written.end());
    const std::size_t table = out.size();
    out += "xref\n";
    for (std::size_t i = 0; i < written.size();) {
        std::size_t j = i + 1;
        while (j < written.size() && written[j].first == written[j - 1].first + 1) ++j;
        appendWhole(out, written[i].first);
        out += ' ';
        appendWhole(out, j - i);
        out += '\n';
        // Each entry is exactly twenty bytes: ten digits of offset.
        for (; i < j; ++i) {
            std::string offset;
            appendWhole(offset, written[i].second);
            // Offset 1234 becomes `0000001234`, and the text after it adds the other ten bytes;
            // the blank before the line break is needed to reach twenty.
            out.append(offset.size() < 10 ? 10 - offset.size() : 0, '0');
            out += offset;
            out += " 00000 n \n";
        }
    }
    out += "trailer\n<< /Size ";
    appendWhole(out, next);
    for (const auto& [key, value] : file->trailer) {
        // /Size was written above with its new value. The other entries, /Root among them, carry
        // over; a /Prev cannot be among them, as PDFFile::read refuses such a file. For the same
        // reason the result cannot be passed to under a second time, so everything to be laid
        // below must go in at once.
        if (key == "Size") continue;
        out += " /";
        out += key;
        out += ' ';
        out += value;
    }
    out += " /Prev ";
    appendWhole(out, file->table);
    out += " >>\nstartxref\n";
    appendWhole(out, table);
    out += "\n%%EOF\n";
    return out;
}

} // namespace quib
