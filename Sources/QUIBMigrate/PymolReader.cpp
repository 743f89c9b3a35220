/*
 * Converts a PyMOL script into a stamped script of statements. `convert` feeds each command line
 * to a `PymolPass`, which splits it, translates its selections and collects statements still in
 * parts, because later colour and transparency lines may complete an earlier `show`. Only after
 * the last line are the statements rendered and each one read back by the parser. Commands must
 * therefore be handled in script order: named selections, the indexes of shows and the memory of
 * the last show all depend on what came before.
 */
#include "QUIBMigrate/PymolReader.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Script.hpp"
#include "QUIBGrammar/Vocabulary.hpp"
#include "QUIBMigrate/MigrateError.hpp"
#include "QUIBMigrate/PymolColours.hpp"

namespace quib {

namespace {

// A script saved on Windows ends its lines in a carriage return, which is no
// part of any command.
std::string_view trimmedCommandLine(std::string_view line) { return text::trimmedOf(line, " \t\r"); }

std::string lowerASCII(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = text::asciiLower(c);
    return lower;
}

// A `load` names its file unquoted, so a name holding a quotation mark or a
// line break has no statement that says it.
bool sayableLoadName(std::string_view name) { return name.find_first_of("\"\r\n") == std::string_view::npos; }

// The percentage of a transparency value: none when it is not finite or does not fit.
std::optional<std::int64_t> percentage(std::string_view value) {
    double read = 0;
    // `from_chars` ignores the process locale, so the decimal mark is a point on every system.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), read);
    // Tested first, because the next line would otherwise turn a value too large for a double into
    // 0.
    if (error == std::errc::result_out_of_range) return std::nullopt;
    // Text that is not wholly a number counts as 0, so "off" gives 0 percent.
    if (error != std::errc() || end != value.data() + value.size()) read = 0;
    // Rounds to the nearest whole percent, halves away from zero: "0.5" gives 50 and "0.125" gives
    // 12.5, then 13.
    const double percent = std::round(read * 100);
    // The bound lies just under the largest 64-bit integer, about 9.22e18, so the cast below is
    // defined. The value "nan" is read as a number and stops here.
    if (!std::isfinite(percent) || std::fabs(percent) >= 9.2e18) return std::nullopt;
    return std::int64_t(percent);
}

// Removes each occurrence of `what` and puts nothing in its place. `what` must not be empty, or
// the search would find it at the same position for ever.
std::string replacedAll(std::string text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
    return text;
}

// The state of one conversion.
struct PymolPass {
    // Filled by `select` and read by each later translation, so a name has to be defined before
    // the line that uses it.
    PymolSelection::Names names;
    std::vector<std::string> comments, skipped;
    // In output order. Shows are remembered by index rather than by pointer, since an append may
    // move the elements.
    std::vector<PymolReader::Emitted> statements;
    bool shown = false;
    // These two and the first word below describe the latest `show`, for `distance` to refer back
    // to.
    std::string lastShowKey, lastShowSubject;
    std::optional<std::string> lastShowFirstWord;

    PymolSelection::Translated translate(std::string_view text) const { return PymolSelection::translate(text, names); }
    std::string subject(std::string_view text) const { return translate(text).resolvedNoun(); }

    void add(std::string verb, std::optional<std::string> noun) {
        PymolReader::Emitted made;
        made.verb = std::move(verb);
        made.noun = std::move(noun);
        statements.push_back(std::move(made));
    }
    // The index in statements of the latest show of each selection key: a
    // search back through them for every colour line made a long script cost
    // the square of its length.
    std::map<std::string, std::size_t, std::less<>> showsByKey, showsByStyle;
    std::optional<std::size_t> latestShow;
    // The pointer holds only until the next `add`, which may reallocate `statements`.
    PymolReader::Emitted* lastShowWithKey(const std::string& key) {
        const auto found = showsByKey.find(key);
        return found == showsByKey.end() ? nullptr : &statements[found->second];
    }

    void command(std::string_view line);
    void show(const std::vector<std::string>& args);
    void colour(const std::vector<std::string>& args);
    bool transparency(const std::vector<std::string>& args);
    void distance(const std::vector<std::string>& args);
};

// The command word arrives in lower case from `split`. A command with no branch here is recorded
// whole in `skipped`.
void PymolPass::command(std::string_view line) {
    const auto [word, args] = PymolReader::split(line);
    const auto skip = [&] { skipped.emplace_back(line); };
    if (word == "fetch" || word == "load") {
        if (!args.empty() && !sayableLoadName(args[0])) return skip();
        add("load", args.empty() ? std::string() : args[0]);
    } else if (word == "hide") {
        // A bare `hide`, `hide everything` and `hide all` hide every
        // representation of every atom in PyMOL, so a script that clears the
        // view before showing what it wants must clear ours too.
        const std::string only = args.size() == 1 ? lowerASCII(args[0]) : std::string();
        if (args.empty() || only == "everything" || only == "all") return add("hide", std::string("everything"));
        add("hide", subject(args.back()));
    } else if (word == "show") {
        if (!args.empty()) show(args);
    } else if (word == "color" || word == "colour") {
        if (args.size() >= 2) colour(args);
    } else if (word == "set") {
        if (!args.empty() && !transparency(args)) skip();
    } else if (word == "select") {
        // Makes no statement. Selecting under a name already in use replaces its earlier meaning
        // for the lines that follow.
        if (args.size() >= 2) names.insert_or_assign(args[0], translate(args[1]));
    } else if (word == "distance") {
        if (args.size() < 3) return skip();
        distance(args);
    } else if (word == "orient" || word == "zoom" || word == "center" || word == "centre") {
        add("look at", !args.empty() && !args[0].empty() ? subject(args[0]) : std::string("the protein"));
    } else if (word == "ray") {
        add("export", std::nullopt);
        // "ray 1200, 900" becomes "export at 1200x900"; with fewer than two arguments the export
        // states no size.
        if (args.size() >= 2) statements.back().tail.push_back("at " + args[0] + "x" + args[1]);
    } else if (word == "png") {
        add("export", std::nullopt);
    } else if (word == "util.cbc" || word == "util.color_chains") {
        add("colour", std::string("the protein"));
        statements.back().tail.push_back("by chain");
    } else {
        skip();
    }
}

// Needs at least one argument, the representation; without a selection it shows "all". The new
// statement is filed under its selection key, under its style and as the latest show, so that
// later colour and transparency lines can find it.
void PymolPass::show(const std::vector<std::string>& args) {
    const std::string selection = args.size() >= 2 ? args[1] : std::string("all");
    const PymolSelection::Translated translated = translate(selection);
    const std::string noun = translated.resolvedNoun();
    add("show", noun);
    statements.back().style = PymolReader::pymolRep(args[0]);
    statements.back().selectionKey = PymolReader::key(selection, translated);
    // A repeated key moves to the newer show, so later colours go to that one and the older
    // statement stays as it is.
    showsByKey.insert_or_assign(*statements.back().selectionKey, statements.size() - 1);
    showsByStyle.insert_or_assign(*statements.back().style, statements.size() - 1);
    latestShow = statements.size() - 1;
    shown = true;
    lastShowKey = *statements.back().selectionKey;
    lastShowSubject = noun;
    const auto words = text::splitWords(noun, " ");
    lastShowFirstWord = words.empty() ? std::nullopt : std::optional<std::string>(std::string(words.front()));
}

// Folds the colour into the latest show with the same key where it can. After "show sticks, chain
// A", the line "color red, chain A" adds "in red" to that show. A second such line finds the
// colour taken and becomes a statement of its own, which keeps both in order.
void PymolPass::colour(const std::vector<std::string>& args) {
    const std::string phrase = PymolReader::pymolColour(args[0]);
    const PymolSelection::Translated translated = translate(args[1]);
    const std::string key = PymolReader::key(args[1], translated);
    if (PymolReader::Emitted* shownWithKey = lastShowWithKey(key)) {
        // Carbon colours have their own slot in the show, so they never displace its main colour;
        // a later one replaces an earlier one.
        if (translated.carbonsOnly) {
            shownWithKey->carbonColour = phrase;
            return;
        }
        if (!shownWithKey->colour) {
            shownWithKey->colour = phrase;
            return;
        }
    }
    add("colour", translated.resolvedNoun());
    statements.back().colour = phrase;
}

// False when the line is to be listed as skipped.
bool PymolPass::transparency(const std::vector<std::string>& args) {
    const std::string name = lowerASCII(args[0]);
    // Other settings have no translation here, and `command` lists their lines as skipped.
    if (!name.ends_with("_transparency") && name != "transparency") return false;
    const auto percent = percentage(args.size() >= 2 ? std::string_view(args[1]) : std::string_view("0"));
    if (!percent) return false;
    // "cartoon_transparency" leaves "cartoon", to be looked up as a style. Plain "transparency"
    // has no underscore to match, stays whole and means the latest show of any style.
    const std::string property = replacedAll(name, "_transparency");
    // The latest show, or the latest that shows the style named.
    std::optional<std::size_t> latest = latestShow;
    if (property != "transparency") {
        const auto found = showsByStyle.find(property);
        latest = found == showsByStyle.end() ? std::nullopt : std::optional(found->second);
    }
    // A transparency set before a fitting show has nothing to attach to.
    if (!latest) return false;
    statements[*latest].transparency = *percent;
    return true;
}

// Needs three arguments: a name, which does not reach the statement, and the two selections to
// measure between.
void PymolPass::distance(const std::vector<std::string>& args) {
    const std::string first = subject(args[1]);
    const PymolSelection::Translated second = translate(args[2]);
    std::string secondSubject = second.resolvedNoun();
    std::string measurement = "distance";
    for (const std::string& arg : args)
        if (replacedAll(arg, " ") == "mode=2") measurement = "hydrogen bonds";
    // When the second selection is what was last shown, by key or by noun, the statement points
    // back to it. If that noun began with "residues", the second operand would read "those
    // residues".
    if (shown && lastShowFirstWord &&
        (PymolReader::key(args[2], second) == lastShowKey || secondSubject == lastShowSubject))
        secondSubject = "those " + *lastShowFirstWord;
    const bool article = GrammarVocabulary::measurablesTakingArticle().contains(measurement);
    add("measure", article ? "the " + measurement : measurement);
    statements.back().tail.push_back("between " + first + " and " + secondSubject);
}

} // namespace

const std::vector<std::string>& PymolReader::readableExtensions() {
    static const std::vector<std::string> extensions = {"pml"};
    return extensions;
}

// The order of the parts is fixed, whatever order the commands came in. For example: "show the
// protein as cartoon in red with grey carbons, 50% transparent". Transparency is added after the
// join because its comma must follow the previous word without a space.
std::string PymolReader::Emitted::render() const {
    std::vector<std::string> parts = {verb};
    if (noun) parts.push_back(*noun);
    if (style) parts.push_back("as " + *style);
    if (colour) parts.push_back("in " + *colour);
    if (carbonColour) parts.push_back("with " + *carbonColour + " carbons");
    parts.insert(parts.end(), tail.begin(), tail.end());
    std::string rendered = text::join(parts, " ");
    if (transparency) rendered += ", " + std::to_string(*transparency) + "% transparent";
    return rendered;
}

PymolReader::Result PymolReader::convert(std::string_view text) const {
    PymolPass pass;
    for (std::string_view raw : text::splitWords(text, "\n")) {
        const std::string_view line = trimmedCommandLine(raw);
        if (line.empty()) continue;
        if (line.front() == '#') {
            pass.comments.emplace_back(line);
            continue;
        }
        pass.command(line);
    }
    std::vector<std::string> lines = {ScriptStamp(ScriptStamp::currentVersion, ScriptLocale::enGB).render()};
    // Comments are gathered under the stamp, so they lose their place among the commands.
    lines.insert(lines.end(), pass.comments.begin(), pass.comments.end());
    for (const Emitted& statement : pass.statements) {
        const std::string rendered = statement.render();
        try {
            // Called only for its exception: each line must read under the same locale that the
            // stamp declares. One refusal abandons the whole conversion, and no partial script is
            // returned.
            Canon::statement(rendered, ScriptLocale::enGB);
        } catch (const Error& error) {
            throw MigrateError::emittedUnparseable(rendered, error.description());
        }
        lines.push_back(rendered);
    }
    return Result{text::join(lines, "\n"), std::move(pass.skipped), std::int64_t(pass.statements.size())};
}

// "Show sticks, chain A" gives "show" with "sticks" and "chain A". Only the command word is
// lowered; arguments keep their case. Empty arguments are dropped, so those after them move up one
// position.
std::pair<std::string, std::vector<std::string>> PymolReader::split(std::string_view line) {
    const std::size_t gap = line.find_first_of(" \t");
    if (gap == std::string_view::npos) return {lowerASCII(line), {}};
    std::vector<std::string> args;
    for (std::string_view piece : text::splitWords(line.substr(gap + 1), ",")) {
        const std::string_view arg = text::trimmedSpacesAndTabs(piece);
        if (!arg.empty()) args.emplace_back(arg);
    }
    return {lowerASCII(line.substr(0, gap)), std::move(args)};
}

// An unlisted representation passes through in lower case, and the parser decides in `convert`
// whether it stands. The result is also the key under which `show` files the style.
std::string PymolReader::pymolRep(std::string_view representation) {
    static const StringMap styles = {
        {"cartoon", "cartoon"}, {"ribbon", "ribbon"},   {"sticks", "sticks"},      {"stick", "sticks"},
        {"spheres", "spheres"}, {"sphere", "spheres"},  {"nb_spheres", "spheres"}, {"lines", "lines"},
        {"wire", "lines"},      {"nonbonded", "lines"}, {"surface", "surface"},    {"mesh", "mesh"},
        {"isomesh", "mesh"},    {"dots", "dots"},       {"putty", "worm"},
    };
    const std::string lower = lowerASCII(representation);
    const auto found = styles.find(lower);
    return found == styles.end() ? lower : found->second;
}

std::string PymolReader::pymolColour(std::string_view colour) {
    const std::string lower = lowerASCII(colour);
    const auto found = PymolColours::map().find(lower);
    return found == PymolColours::map().end() ? lower : found->second;
}

// Makes selections comparable between commands. If the translation lists references, the first is
// the key, whatever else the selection says; otherwise it is the trimmed text, compared exactly,
// so "chain A" and "chain a" differ.
std::string PymolReader::key(std::string_view selection, const PymolSelection::Translated& translated) {
    if (!translated.references.empty()) return translated.references.front();
    return std::string(text::trimmedSpacesAndTabs(selection));
}

} // namespace quib
