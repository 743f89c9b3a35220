#include "QUIBMigrate/ChimeraXReader.hpp"

#include <algorithm>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace quib {

namespace {

std::string lowerWord(std::string_view word) {
    std::string lower(word);
    for (char& c : lower) c = text::asciiLower(c);
    return lower;
}

// A command's statement in its parts: "colour" + " " + "the protein" + " in red".
struct Translation {
    std::string verb, object, tail;

    std::string line() const { return verb + " " + object + tail; }
    // The words of a command are passed on as written ("color protein red and
    // export" gives "colour the protein in export"), and the parser may read
    // them into the object ("the protein in export") rather than as the colour
    // meant: the line stands only when the parser reads it, and reads its
    // object as it reads the object alone.
    bool readsAsMeant() const {
        const std::optional<Statement> parsed = Canon::tryParse(line());
        if (!parsed || !parsed->object) return false;
        const std::optional<Statement> alone = Canon::tryParse(verb + " " + object);
        return alone && alone->object && alone->object->text() == parsed->object->text();
    }
};

// The statement of one command, or none when it has no translation.
std::optional<Translation> chimeraXStatement(const std::string& verb, std::vector<std::string> args) {
    using R = ChimeraXReader;
    const auto made = [](std::string said, const std::optional<std::string>& target, std::string tail = {}) {
        return target ? std::optional<Translation>(Translation{std::move(said), *target, std::move(tail)})
                      : std::nullopt;
    };
    if (verb == "open") {
        if (args.empty() || args[0].starts_with("-")) return std::nullopt;
        const std::string& file = args[0];
        // `load` names its file between quotation marks, which cannot hold one,
        // and a control character would pass on a name other than the one shown.
        if (std::any_of(file.begin(), file.end(), [](char c) { return c == '"' || unsigned(c) < 0x20 || c == 0x7F; }))
            return std::nullopt;
        if (file.find_first_of("/.") != std::string::npos) return made("load", "\"" + file + "\"");
        return made("load", file);
    }
    if (verb == "cartoon" || verb == "ribbon") return made("show", R::target(args), " as cartoon");
    if (verb == "surface") return made("show", R::target(args), " as surface");
    const auto lastStyle = [&]() -> std::optional<std::string> {
        if (args.empty()) return std::nullopt;
        const auto found = R::styles().find(lowerWord(args.back()));
        return found == R::styles().end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    if (verb == "show" || verb == "display") {
        if (const auto style = lastStyle()) {
            args.pop_back();
            return made("show", R::target(args), " as " + *style);
        }
        return made("show", R::target(args));
    }
    if (verb == "hide" || verb == "undisplay") {
        if (lastStyle()) args.pop_back();
        return made("hide", R::target(args));
    }
    if (verb == "color" || verb == "colour") {
        if (args.empty()) return std::nullopt;
        const std::string last = lowerWord(args.back());
        args.pop_back();
        static const StringMap schemes = {{"bfactor", "B-factor"},
                                          {"byelement", "element"},
                                          {"byhetero", "element"},
                                          {"byattribute", "chain"},
                                          {"bychain", "chain"}};
        if (const auto scheme = schemes.find(last); scheme != schemes.end())
            return made("colour", R::target(args), " by " + scheme->second);
        return made("colour", R::target(args), " in " + last);
    }
    return std::nullopt;
}

} // namespace

const std::vector<std::string>& ChimeraXReader::readableExtensions() {
    static const std::vector<std::string> extensions = {"cxc"};
    return extensions;
}

const StringMap& ChimeraXReader::styles() {
    static const StringMap table = {{"cartoon", "cartoon"}, {"ribbon", "cartoon"},  {"surface", "surface"},
                                    {"sphere", "spheres"},  {"spheres", "spheres"}, {"stick", "sticks"},
                                    {"sticks", "sticks"},   {"atoms", "sticks"},    {"ball", "ball and stick"}};
    return table;
}

const StringMap& ChimeraXReader::nouns() {
    static const StringMap table = {{"protein", "the protein"},
                                    {"polymer", "the protein"},
                                    {"ligand", "the ligand"},
                                    {"solvent", "water"},
                                    {"water", "water"},
                                    {"ions", "metals"},
                                    {"nucleic", "the nucleic acid"},
                                    {"nucleic-acid", "the nucleic acid"},
                                    {"all", "everything"}};
    return table;
}

std::optional<std::string> ChimeraXReader::target(const std::vector<std::string>& words) {
    if (words.empty()) return "everything";
    const auto found = nouns().find(lowerWord(words.front()));
    return found == nouns().end() ? std::nullopt : std::optional<std::string>(found->second);
}

bool ChimeraXReader::isAtomSpecifier(std::string_view word) {
    return word.find_first_of("/:@") != std::string_view::npos || word.starts_with("#");
}

ChimeraXReader::Result ChimeraXReader::convert(std::string_view text) const {
    Result result;
    std::vector<std::string> lines;
    for (std::string_view raw : text::splitWords(text, "\n")) {
        // A carriage return ends the lines of a script saved on Windows.
        std::string_view line = text::trimmedOf(raw, " \t\r");
        if (line.empty() || line.front() == '#') continue;
        // Each command after a ";" is listed as skipped, so none is dropped without trace.
        std::vector<std::string> after;
        if (const std::size_t semicolon = line.find(';'); semicolon != std::string_view::npos) {
            for (std::string_view rest : text::splitWords(line.substr(semicolon + 1), ";"))
                if (const std::string_view command = text::trimmedOf(rest, " \t\r"); !command.empty())
                    after.emplace_back(command);
            line = text::trimmedOf(line.substr(0, semicolon), " \t\r");
        }
        std::vector<std::string> words;
        for (std::string_view word : text::splitWords(line, " ")) words.emplace_back(word);
        if (!words.empty()) {
            const std::string verb = lowerWord(words.front());
            const auto statement = chimeraXStatement(verb, std::vector<std::string>(words.begin() + 1, words.end()));
            if (statement && statement->readsAsMeant())
                lines.push_back(statement->line());
            else
                result.skipped.emplace_back(line);
        }
        result.skipped.insert(result.skipped.end(), after.begin(), after.end());
    }
    result.statementCount = std::int64_t(lines.size());
    result.script = text::join(lines, "\n") + "\n";
    return result;
}

} // namespace quib
