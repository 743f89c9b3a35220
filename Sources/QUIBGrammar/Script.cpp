/*
 * Reads a script into comment, blank and statement lines, and writes them back as text. Parsing
 * holds a statement open while continuation and binding lines follow, then hands its joined text
 * to Canon::parse. Writing renders each statement afresh from its parsed form, while comments go
 * out as stored. The stamp is an ordinary comment line that ScriptStamp can read, so finding or
 * replacing it means trying to parse the comments in order.
 */
#include "QUIBGrammar/Script.hpp"

#include "QUIBCore/Text.hpp"
#include "QUIBCore/TextEquality.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Renderer.hpp"

namespace quib {

namespace {

bool beginsIndented(std::string_view line) { return !line.empty() && (line.front() == ' ' || line.front() == '\t'); }

// Words between runs of horizontal white space (tab, blank, no-break space
// and every other space separator), so no word keeps a space that trimming
// the stamp's pieces would take from it once written and read again.
std::vector<std::string_view> horizontalWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    for (std::size_t k = 0; k < text.size();) {
        // Steps by whole code points, since a space such as the no-break space takes more than one
        // byte.
        const auto [c, length] = text::decodeAt(text, k);
        if (text::isHorizontalSpace(c)) {
            if (k > start) words.push_back(text.substr(start, k - start));
            start = k + length;
        }
        k += length;
    }
    if (start < text.size()) words.push_back(text.substr(start));
    return words;
}

} // namespace

// ---- Stamp ----

std::string ScriptStamp::render() const {
    // Gives, for example, "# quib 0.1 · locale en-GB", with "· authored with" and the name after
    // it only when a tool is set.
    std::string line = "# quib " + version + " \u00B7 locale " + std::string(locale.rawValue());
    if (authoredWith) line += " \u00B7 authored with " + *authoredWith;
    return line;
}

std::optional<ScriptStamp> ScriptStamp::parse(std::string_view line) {
    std::string trimmedLine = text::trimmed(line);
    if (!trimmedLine.starts_with('#')) return std::nullopt;
    std::string body = text::trimmed(std::string_view(trimmedLine).substr(1));
    // The body is already trimmed, so a bare "# quib" has no blank after the word and is not a
    // stamp.
    if (!text::startsWithIgnoringASCIICase(body, "quib ")) return std::nullopt;

    // "|" is accepted in place of the middle dot.
    std::string separated;
    for (size_t k = 0; k < body.size();) {
        // The middle dot is two bytes in UTF-8, hence the step of two. Near the end compare()
        // takes just the bytes left, so it cannot run past the body.
        if (body.compare(k, 2, "\u00B7") == 0) {
            separated += '|';
            k += 2;
        } else {
            separated += body[k++];
        }
    }
    std::vector<std::string> pieces;
    for (std::string_view piece : text::splitWords(separated, "|")) pieces.push_back(text::trimmed(piece));
    if (pieces.empty()) return std::nullopt;

    auto words = horizontalWords(pieces.front());
    // The first piece needs a version after "quib". Further words in it are ignored: "quib 0.1
    // draft" gives version "0.1".
    if (words.size() < 2) return std::nullopt;
    // British spelling stands unless a later piece names a known locale; an unknown locale does
    // not reject the stamp.
    ScriptStamp stamp(std::string(words[1]), ScriptLocale::enGB);
    for (size_t k = 1; k < pieces.size(); ++k) {
        const std::string& piece = pieces[k];
        if (text::startsWithIgnoringASCIICase(piece, "locale ")) {
            if (auto locale = ScriptLocale::fromRawValue(text::trimmed(std::string_view(piece).substr(7))))
                stamp.locale = *locale;
        } else if (text::startsWithIgnoringASCIICase(piece, "authored with ")) {
            // 14 is the length of "authored with ". Pieces that open with neither known phrase are
            // passed over.
            std::string name = text::trimmed(std::string_view(piece).substr(14));
            if (!name.empty()) stamp.authoredWith = std::move(name);
        }
    }
    return stamp;
}

bool operator==(const ScriptStamp& a, const ScriptStamp& b) {
    return sameText(a.version, b.version) && a.locale == b.locale && sameText(a.authoredWith, b.authoredWith);
}

// ---- Script ----

bool operator==(const Script::Line& a, const Script::Line& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case Script::Line::Kind::comment: return sameText(a.comment, b.comment);
    case Script::Line::Kind::statement: return a.statement == b.statement;
    case Script::Line::Kind::blank: return true;
    }
    return false;
}

bool operator==(const Script& a, const Script& b) { return a.locale == b.locale && a.lines == b.lines; }

std::optional<FreezeBinding> Script::bindingOf(std::string_view line) {
    // An arrow at the left margin is no binding; parse() then takes that line as the start of a
    // statement.
    if (!beginsIndented(line)) return std::nullopt;
    const std::string trimmed = text::trimmed(line);
    if (!trimmed.starts_with("->")) return std::nullopt;
    return FreezeBinding::fromRaw(text::trimmed(std::string_view(trimmed).substr(2)));
}

Script Script::parse(std::string_view text) {
    std::vector<std::string_view> rawLines;
    for (size_t start = 0;;) {
        size_t end = text.find('\n', start);
        // Text after the last line break counts as a line, so a final break leaves an empty one.
        // The loop below drops such empty lines at the end, and an empty text gives a script with
        // no lines.
        rawLines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    while (!rawLines.empty() && rawLines.back().empty()) rawLines.pop_back();

    Script script;
    // The statement still being collected, and the bindings seen for it. Bindings are held back
    // because the statement object does not exist until flush() parses the text.
    std::optional<std::string> pending;
    std::vector<FreezeBinding> pendingBindings;
    // A statement is parsed only when the line after it shows it is complete.
    auto flush = [&] {
        if (!pending) return;
        // Parsing must come before the text is moved into the line. An error thrown here leaves
        // parse() at once, so no partial script is returned.
        Statement s = Canon::parse(*pending);
        s.bindings = std::move(pendingBindings);
        script.lines.push_back(Line::makeStatement(std::move(s), std::move(*pending)));
        // Moving the text out leaves the optional set, so without this reset the next flush would
        // parse a leftover string.
        pending.reset();
        pendingBindings.clear();
    };

    for (std::string_view line : rawLines) {
        // A script saved with CRLF line ends reads the same; comments keep their bytes.
        if (line.ends_with('\r') && !text::trimmed(line).starts_with('#')) line.remove_suffix(1);
        std::string trimmed = text::trimmed(line);
        if (trimmed.empty()) {
            flush();
            script.lines.push_back(Line::makeBlank());
        } else if (trimmed.starts_with('#')) {
            flush();
            // Any comment that holds this text sets the locale, not just a stamp, and the last
            // such comment wins for the whole script. A comment naming both counts as en-GB.
            if (trimmed.find("locale en-GB") != std::string::npos)
                script.locale = ScriptLocale::enGB;
            else if (trimmed.find("locale en-US") != std::string::npos)
                script.locale = ScriptLocale::enUS;
            script.lines.push_back(Line::makeComment(std::string(line)));
        } else if (auto binding = bindingOf(line)) {
            // Blank and comment lines flush the statement, so a binding below one of them has
            // nothing to attach to and is an error too.
            if (!pending) throw GrammarError::malformedBinding(trimmed);
            pendingBindings.push_back(std::move(*binding));
        } else if (beginsIndented(line)) {
            // An indented line continues the statement only until its first binding: "colour the
            // ligand" followed by an indented "red" is read as "colour the ligand red". After a
            // binding, or with nothing pending, the indented line opens a new statement.
            if (pending && pendingBindings.empty()) {
                *pending += " " + trimmed;
            } else {
                flush();
                pending = std::move(trimmed);
            }
        } else {
            flush();
            pending = std::move(trimmed);
        }
    }
    // The last statement has no line after it to close it.
    flush();
    return script;
}

std::string Script::text() const {
    std::vector<std::string> out;
    for (const Line& line : lines) {
        switch (line.kind) {
        case Line::Kind::comment: out.push_back(line.comment); break;
        case Line::Kind::blank: out.emplace_back(); break;
        case Line::Kind::statement:
            // Uses the script's locale and not the text in `read`, so the spacing and line breaks
            // of the input do not come back.
            out.push_back(Renderer::statement(*line.statement, locale));
            for (const FreezeBinding& b : line.statement->bindings) out.push_back(b.render());
            break;
        }
    }
    // Breaks go between lines, so the join adds none after the last.
    return text::join(out, "\n");
}

std::vector<Statement> Script::statements() const {
    std::vector<Statement> out;
    for (const Line& line : lines)
        if (line.kind == Line::Kind::statement) out.push_back(*line.statement);
    return out;
}

std::optional<ScriptStamp> Script::stamp() const {
    for (const Line& line : lines) {
        // Only comments above the first statement can be the stamp; blank lines and other comments
        // before it are skipped.
        if (line.kind == Line::Kind::statement) return std::nullopt;
        if (line.kind == Line::Kind::comment)
            if (auto stamp = ScriptStamp::parse(line.comment)) return stamp;
    }
    return std::nullopt;
}

Script Script::stamped(const ScriptStamp& stamp) const {
    Script out;
    out.locale = stamp.locale;
    out.lines.push_back(Line::makeComment(stamp.render()));
    bool replaced = false;
    for (const Line& line : lines) {
        // Drops the first comment that parses as a stamp, since the new one already stands at the
        // top. Later ones stay as plain comments.
        if (!replaced && line.kind == Line::Kind::comment && ScriptStamp::parse(line.comment)) {
            replaced = true;
            continue;
        }
        out.lines.push_back(line);
    }
    return out;
}

std::string Script::stampedText(std::optional<std::string> authoredWith, std::optional<ScriptLocale> locale) const {
    // With no tool given, the name in the present stamp is carried over, so saving again does not
    // lose it.
    if (!authoredWith)
        if (auto old = stamp()) authoredWith = old->authoredWith;
    // The version written is the current one, whatever the old stamp said. The chosen locale also
    // becomes the script's own, so its statements are respelled to match the stamp.
    return stamped(ScriptStamp(ScriptStamp::currentVersion, locale.value_or(this->locale), std::move(authoredWith)))
        .text();
}

} // namespace quib
