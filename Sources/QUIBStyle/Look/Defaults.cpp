/*
 * Builds the opening look of a structure as script lines and reconciles them with the statements a
 * script already holds. The plain scriptLines takes its style from appearance and words the lines;
 * the overload with Covers parses each line back through Canon::tryParse and sorts it into emit or
 * kept. A line is kept when its verb and subject are already used, or when other statements draw
 * all its atoms in another atomic style. No state outlives a call.
 */
#include "QUIBStyle/Look/Defaults.hpp"

#include <optional>
#include <set>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"

namespace quib {

namespace {

// Lower-casing touches the object text alone, so "The Protein" and "the protein" share a key under
// the same verb. A statement without an object has no key and can neither hold back a line nor be
// held back.
std::optional<std::string> subjectKey(const Statement& statement) {
    if (!statement.object) return std::nullopt;
    return std::string(statement.verb.rawValue()) + " " + text::lowercased(statement.object->text());
}

// The atomic style a `show` statement draws its subject in, if any.
std::optional<Style> atomicStyle(const Statement& statement) {
    if (statement.verb != Verb::show || !statement.object) return std::nullopt;
    const std::optional<std::string> word = statement.firstOperand(Modifier::Kind::asStyle);
    if (!word) return std::nullopt;
    const std::optional<Style> style = Style::fromRawValue(*word);
    if (!style || style->group() != StyleGroup::atomic) return std::nullopt;
    return style;
}

// Whether the given statements draw every atom of the line's subject in
// another atomic style.
bool drawnOtherwise(const Statement& line, const std::vector<Statement>& said, const Defaults::Covers& covers) {
    const std::optional<Style> style = atomicStyle(line);
    // An empty callback leaves coverage unanswerable, so this test then holds nothing back.
    if (!style || !covers) return false;
    std::vector<ObjectPhrase> others;
    for (const Statement& s : said) {
        const std::optional<Style> theirs = atomicStyle(s);
        // Statements in the line's own style do not count. The object can be dereferenced because
        // atomicStyle yields a style only for a statement that has one.
        if (theirs && *theirs != *style) others.push_back(*s.object);
    }
    // The phrases go over in one call, so several statements may cover the subject jointly.
    return !others.empty() && covers(*line.object, others);
}

} // namespace

Appearance Defaults::appearance(int chainCount, bool isPredicted) {
    Appearance look{.style = Style::cartoon,
                    .colour = std::nullopt,
                    .ramp = std::nullopt,
                    .material = Material::matte,
                    .lighting = Lighting::threePoint,
                    .decorations = {}};
    // Prediction outranks the chain count, and each branch sets either the ramp or the colour,
    // leaving the other empty.
    if (isPredicted)
        look.ramp = Ramps::pLDDT();
    else if (chainCount > 1)
        look.ramp = Ramps::categorical();
    else
        look.colour = OKLab::resolve(0.8f, 0, 0);
    return look;
}

std::vector<std::string> Defaults::scriptLines(int chainCount, bool isPredicted, const std::string& subject,
                                               bool hasSmallMolecules) {
    const Appearance look = appearance(chainCount, isPredicted);
    std::vector<std::string> lines{"show " + subject + " as " + std::string(look.style.rawValue()) + " with shadows"};
    // A predicted model is coloured by pLDDT whatever its count; otherwise 2 chains give "by
    // chain", and 1 or 0 give "by rainbow".
    const char* scheme = isPredicted ? " by pLDDT" : chainCount >= 2 ? " by chain" : " by rainbow";
    lines.push_back("colour " + subject + scheme);
    if (hasSmallMolecules) lines.push_back("show the small molecules as sticks");
    return lines;
}

std::vector<std::string> Defaults::OpeningLook::texts(const std::vector<Line>& lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const Line& line : lines) out.push_back(line.text);
    return out;
}

Defaults::OpeningLook Defaults::scriptLines(int chainCount, bool isPredicted, const std::string& subject,
                                            bool hasSmallMolecules, const std::vector<Statement>& notOverwriting) {
    return scriptLines(chainCount, isPredicted, subject, hasSmallMolecules, notOverwriting, Covers());
}

Defaults::OpeningLook Defaults::scriptLines(int chainCount, bool isPredicted, const std::string& subject,
                                            bool hasSmallMolecules, const std::vector<Statement>& notOverwriting,
                                            const Covers& covers) {
    std::set<std::string> keys;
    for (const Statement& s : notOverwriting)
        if (auto key = subjectKey(s)) keys.insert(*key);

    OpeningLook look;
    for (const std::string& line : scriptLines(chainCount, isPredicted, subject, hasSmallMolecules)) {
        const std::optional<Statement> parsed = Canon::tryParse(line);
        const auto key = parsed ? subjectKey(*parsed) : std::nullopt;
        // A line the grammar refused has no key, so it lands in emit with an empty read.
        if (!key || !keys.contains(*key)) {
            if (parsed && drawnOtherwise(*parsed, notOverwriting, covers)) {
                look.kept.push_back({line, parsed});
            } else {
                look.emit.push_back({line, parsed});
            }
            continue;
        }
        // The key was found in the set, so parsed holds a value here and at least one statement
        // will be gathered.
        look.kept.push_back({line, parsed});
        std::vector<const Statement*> gathered;
        for (const Statement& s : notOverwriting)
            if (subjectKey(s) == key) gathered.push_back(&s);
        for (const Modifier& m : parsed->modifiers) {
            if (m.kind != Modifier::Kind::withDecoration) continue;
            // Dropping "with " leaves the bare word: "with shadows" becomes "shadows", which is
            // also found inside "without shadows", so a clause that declines the decoration counts
            // as mentioning it.
            const std::string word = m.canonical.starts_with("with ") ? m.canonical.substr(5) : m.canonical;
            bool mentioned = false;
            for (const Statement* s : gathered)
                for (const Modifier& theirs : s->modifiers)
                    mentioned = mentioned || theirs.canonical.find(word) != std::string::npos;
            if (!mentioned) look.graft[*key].push_back(m.canonical);
        }
    }
    return look;
}

} // namespace quib
