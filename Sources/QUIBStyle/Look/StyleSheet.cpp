/*
 * Reads style sheets from JSON, checks that their statements only change looks, and finds them by
 * name in a list of folders. Decoding builds a StyleSheet, whose constructor parses every line
 * once; validation and parsedStatements work from those stored readings. Decoding does not
 * validate, so a sheet from decode or find may still hold forbidden lines, and findUsable is the
 * lookup that checks them. Files that cannot be used are skipped during a search, and those beyond
 * the limits can leave a message that notFound puts into its sentence.
 */
#include "QUIBStyle/Look/StyleSheet.hpp"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "QUIBCore/Files.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace quib {

namespace fs = std::filesystem;
using Json = nlohmann::json;

StyleSheet::Problem StyleSheet::Problem::unparsable(std::string line) {
    // The description is built before the return statement because that statement moves the line
    // away.
    std::string description = "a style sheet cannot contain a line QUIB cannot parse: " + line;
    return Problem(Kind::unparsable, std::move(line), {}, std::move(description));
}

StyleSheet::Problem StyleSheet::Problem::changesWhatIsShown(std::string line, std::string verb) {
    std::string description =
        "a style sheet may change how a figure looks, never what it shows \u2014 `" + verb + "` in: " + line;
    return Problem(Kind::changesWhatIsShown, std::move(line), std::move(verb), std::move(description));
}

StyleSheet::Problem StyleSheet::Problem::empty() {
    return Problem(Kind::empty, {}, {}, "a style sheet with no statements changes nothing");
}

StyleSheet::Problem StyleSheet::Problem::unsafeName(std::string name) {
    std::string description = "a style sheet is found by its name, never by a path: " + name;
    return Problem(Kind::unsafeName, std::move(name), {}, std::move(description));
}

// The parameters share their names with the members and are moved from here, so the body must read
// statements_, not statements.
StyleSheet::StyleSheet(std::string id, std::string name, std::string version, std::optional<std::string> publisher,
                       std::vector<std::string> statements)
    : id(std::move(id)), name(std::move(name)), version(std::move(version)), publisher(std::move(publisher)),
      statements_(std::move(statements)) {
    readings_.reserve(statements_.size());
    // A line that does not parse still gets an empty entry, which keeps readings_ the same length
    // as statements_ and lets validate pair them by index.
    for (const std::string& line : statements_) readings_.push_back(Canon::tryParse(line));
}

namespace {

// A missing verb is reported before the permitted list is consulted. The comparison is exact, so a
// VerbOf that returned "Show" would be refused where "show" passes.
void checkLook(const std::string& line, const std::optional<std::string>& verb) {
    if (!verb) throw StyleSheet::Problem::unparsable(line);
    const auto& permitted = StyleSheet::permittedVerbs;
    if (std::find(permitted.begin(), permitted.end(), *verb) == permitted.end())
        throw StyleSheet::Problem::changesWhatIsShown(line, *verb);
}

} // namespace

// The verbs come from the caller's function here; the stored readings are not consulted.
void StyleSheet::validate(const VerbOf& verbOf) const {
    if (statements_.empty()) throw Problem::empty();
    for (const std::string& line : statements_) checkLook(line, verbOf(line));
}

void StyleSheet::validate() const {
    if (statements_.empty()) throw Problem::empty();
    for (std::size_t k = 0; k < statements_.size(); ++k) {
        const std::optional<Statement>& reading = readings_[k];
        // An empty reading becomes an empty verb, which checkLook reports as unparsable.
        checkLook(statements_[k], reading ? std::optional(std::string(reading->verb.rawValue())) : std::nullopt);
    }
}

std::vector<Statement> StyleSheet::parsedStatements() const {
    std::vector<Statement> parsed;
    for (const std::optional<Statement>& reading : readings_)
        if (reading) parsed.push_back(*reading);
    return parsed;
}

// Name house, version 2 and publisher Lab give "style sheet house 2 · Lab".
std::string StyleSheet::provenanceLine() const {
    std::string line = "style sheet " + name + " " + version;
    if (publisher) line += " \u00b7 " + *publisher;
    return line;
}

namespace {

// decode, with the refusal's words naming the document `what`.
std::optional<StyleSheet> decodeNamed(std::string_view json, std::string_view what,
                                      std::optional<std::string>* refused) {
    // The limits are checked before parsing, so text nested too deeply never reaches the JSON
    // parser. This is the one failure that fills `refused`; the others below return none without
    // words.
    if (auto refusal = StyleSheet::limits.refusal(json, what)) {
        if (refused) *refused = std::move(refusal);
        return std::nullopt;
    }
    // The final false turns parser exceptions off; bad JSON comes back as a discarded value,
    // tested on the next line.
    const Json document = Json::parse(json.begin(), json.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto string = [&](const char* key) -> std::optional<std::string> {
        const auto found = document.find(key);
        if (found == document.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    auto id = string("id");
    auto name = string("name");
    auto version = string("version");
    if (!id || !name || !version) return std::nullopt;

    std::optional<std::string> publisher;
    // A null publisher counts as absent, while one of another type, such as a number, rejects the
    // whole document.
    if (const auto found = document.find("publisher"); found != document.end() && !found->is_null()) {
        if (!found->is_string()) return std::nullopt;
        publisher = found->get<std::string>();
    }

    const auto lines = document.find("statements");
    if (lines == document.end() || !lines->is_array()) return std::nullopt;
    std::vector<std::string> statements;
    for (const Json& line : *lines) {
        // One entry that is not a string rejects the sheet rather than being dropped, so a sheet
        // is never applied with part of its list missing.
        if (!line.is_string()) return std::nullopt;
        statements.push_back(line.get<std::string>());
    }
    return StyleSheet(std::move(*id), std::move(*name), std::move(*version), std::move(publisher),
                      std::move(statements));
}

} // namespace

std::optional<StyleSheet> StyleSheet::decode(std::string_view json, std::optional<std::string>* refused) {
    return decodeNamed(json, "this style sheet", refused);
}

std::string StyleSheet::encoded() const {
    Json document = {{"id", id}, {"name", name}, {"version", version}, {"statements", statements_}};
    if (publisher) document["publisher"] = *publisher;
    // Non-ASCII text is written as UTF-8, not escaped. With the replace handler, invalid UTF-8
    // becomes the replacement character; the default handler would throw.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::vector<fs::path> StyleSheetStore::searchPaths(const std::optional<fs::path>& bundle) {
    std::error_code error;
    const fs::path working = fs::current_path(error);
    // If the working directory cannot be determined, "." stands in for it and the first folder is
    // "./styles".
    return searchPaths(error ? fs::path(".") : working, bundle);
}

std::vector<fs::path> StyleSheetStore::searchPaths(const fs::path& workingDirectory,
                                                   const std::optional<fs::path>& bundle) {
    std::vector<fs::path> folders{workingDirectory / "styles"};
    if (bundle) folders.push_back(*bundle / "styles");
    return folders;
}

std::optional<StyleSheet> StyleSheetStore::find(std::string_view name, const std::optional<fs::path>& bundle) {
    return find(name, searchPaths(bundle));
}

std::optional<StyleSheet> StyleSheetStore::find(std::string_view name, const std::vector<fs::path>& folders,
                                                std::vector<std::string>* passedOver) {
    // A refused name returns before any folder is opened and adds nothing to passedOver.
    if (refusalOf(name)) return std::nullopt;
    const std::string wanted = text::lowercased(name);
    for (const fs::path& folder : folders) {
        std::error_code error;
        fs::directory_iterator entries(folder, error);
        // A folder that does not exist or cannot be opened is skipped, so callers may list folders
        // that might be absent.
        if (error) continue;
        // Stepping on by error code: a folder that fails midway is left, never thrown out of.
        for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
            const fs::directory_entry& entry = *entries;
            if (!entry.path().filename().string().ends_with(".json")) continue;
            // Every `use` looks, so a file too large for a sheet is judged from its size alone.
            const std::string shown = text::escapedControls(entry.path().string());
            std::error_code sizeError;
            const std::uintmax_t size = entry.file_size(sizeError);
            // A failed size query does not skip the file; it goes on to the read below, where the
            // limits are applied to the text itself.
            if (!sizeError)
                if (auto refusal = StyleSheet::limits.sizeRefusal(size, shown)) {
                    if (passedOver) passedOver->push_back(std::move(*refusal));
                    continue;
                }
            std::optional<StyleSheet> sheet;
            std::optional<std::string> refused;
            try {
                // The escaped path is passed as the document's name, so a refusal says which file
                // it concerns.
                sheet = decodeNamed(files::readWhole(entry.path()), shown, &refused);
            } catch (const std::exception&) {
                // A file that cannot be read must not end the search, since a later one may match.
                continue;
            }
            if (refused && passedOver) passedOver->push_back(std::move(*refused));
            // The match is on the name or id inside the document; the file name matters only for
            // its ".json" ending.
            if (sheet && (text::lowercased(sheet->name) == wanted || text::lowercased(sheet->id) == wanted))
                return sheet;
        }
    }
    return std::nullopt;
}

std::optional<StyleSheet> StyleSheetStore::findUsable(std::string_view name, const std::optional<fs::path>& bundle) {
    return findUsable(name, searchPaths(bundle));
}

std::optional<StyleSheet> StyleSheetStore::findUsable(std::string_view name, const std::vector<fs::path>& folders,
                                                      std::vector<std::string>* passedOver) {
    // The search is not resumed after a failed validation. The reason is dropped here; a caller
    // that needs it can call find and then validate.
    std::optional<StyleSheet> sheet = find(name, folders, passedOver);
    if (!sheet) return std::nullopt;
    try {
        sheet->validate();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return sheet;
}

std::string StyleSheetStore::notFound(std::string_view name, const std::vector<std::string>& passedOver) {
    std::string sentence = "No style sheet called " + std::string(name) + ".";
    // Each entry is expected without a final full stop, as one is added here.
    for (const std::string& words : passedOver) sentence += " Not read: " + words + ".";
    return sentence;
}

std::string StyleSheetStore::nameOf(std::string_view text) {
    // Trimming comes first so the article and suffix tests see the real ends: " The house style "
    // becomes "The house style", then "house style", then "house".
    std::string_view name = text::trimmedSpacesAndTabs(text);
    for (std::string_view article : {"the ", "The "})
        if (name.starts_with(article)) name.remove_prefix(article.size());
    for (std::string_view suffix : {" style", " Style"})
        if (name.ends_with(suffix)) name.remove_suffix(suffix.size());
    return std::string(text::trimmedSpacesAndTabs(name));
}

std::optional<StyleSheet::Problem> StyleSheetStore::refusalOf(std::string_view name) {
    // The explicit length 3 keeps the NUL in the search set; without it the literal would end at
    // the backslash. Two dots are refused anywhere and a tilde only in front, so "v1.2" and "a~b"
    // pass while "a..b" does not.
    const bool path = name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
                      name.find("..") != std::string_view::npos || name.starts_with('~');
    if (path) return StyleSheet::Problem::unsafeName(std::string(name));
    return std::nullopt;
}

} // namespace quib
