/*
 * Builds the text of a statement by appending verb, object, modifiers and comment in turn, then
 * respelling the finished line for the locale. An object that is a noun phrase comes back here
 * through ObjectPhrase::text(), which calls noun(). The methods hold no state, so equal input
 * gives equal text.
 */
#include "QUIBGrammar/Renderer.hpp"

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

std::string Renderer::statement(const Statement& s, ScriptLocale locale) {
    // The verb phrase, when the statement has one, stands in place of the verb's canonical word.
    std::string line = s.verbPhrase ? *s.verbPhrase : std::string(s.verb.canonical());
    if (s.object) {
        line += ' ';
        line += s.object->text();
    }
    for (const Modifier& m : s.modifiers) {
        line += m.commaPrefixed ? ", " : " ";
        line += m.canonical;
    }
    if (s.trailingComment) {
        line += "  # ";
        line += *s.trailingComment;
    }
    // Respelling comes last and covers the whole line, trailing comment and names included.
    return localise(line, locale);
}

bool Renderer::entityMatches(Entity entity, std::string_view text) {
    std::string lower = text::lowercased(text);
    std::string_view canonical = entity.canonical();
    if (text::canonicallyEqual(lower, canonical) || text::canonicallyEqual(lower, entity.singular())) return true;
    // Lets a text without its article match: "ligand" is tried as "the ligand".
    return text::canonicallyEqual("the " + lower, canonical);
}

std::string Renderer::noun(const NounPhrase& p) {
    // With no count, adjectives or list, a sole "equivalent" filter whose first operand names the
    // entity is the whole phrase, so the noun is not written in front of it.
    if (!p.count && p.adjectives.empty() && p.list.empty() && p.postFilters.size() == 1) {
        const Filter& f = p.postFilters.front();
        if (f.kind == Filter::Kind::equivalent && !f.negated && f.operands.size() == 2 &&
            entityMatches(p.entity, f.operands[0]))
            return f.render();
    }
    std::vector<std::string> words;
    const std::optional<std::string>* superlative = p.count ? &p.count->superlative : nullptr;
    bool hasSuperlative = superlative && superlative->has_value();
    if (hasSuperlative) words.push_back(**superlative);
    // A superlative takes the article's place, and entities such as "the ligand" carry their own,
    // which would otherwise give "the the ligand".
    if (p.definite && !hasSuperlative && !p.entity.canonical().starts_with("the ")) words.emplace_back("the");
    if (p.count && p.count->number) words.push_back(numbers::integer(*p.count->number));
    for (const Filter& f : p.adjectives) words.push_back(f.render());
    words.emplace_back(p.plural ? p.entity.canonical() : p.entity.singular());
    if (!p.list.empty()) {
        if (p.list.size() == 1) {
            words.push_back(p.list.front());
        } else {
            // Commas join all but the last item: three items A, B, C give "A, B and C" for a
            // union, otherwise "A, B or C".
            std::string joined = text::join(std::vector<std::string>(p.list.begin(), p.list.end() - 1), ", ");
            joined += p.listIsUnion ? " and " : " or ";
            joined += p.list.back();
            words.push_back(std::move(joined));
        }
    }
    for (const Filter& f : p.postFilters) words.push_back(f.render());
    return text::join(words, " ");
}

std::string Renderer::localise(std::string_view line, ScriptLocale locale) {
    if (locale == ScriptLocale::enGB) return std::string(line);
    const StringMap& map = ScriptLocale::gbToUS();
    std::string out;
    out.reserve(line.size());
    size_t start = 0;
    while (true) {
        size_t end = line.find(' ', start);
        std::string_view piece =
            line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::string_view word = piece;
        std::string_view tail;
        if (!piece.empty()) {
            char last = piece.back();
            // One closing mark is set aside for the lookup and put back after it, so "colour,"
            // becomes "color,".
            if (last == ',' || last == '.' || last == ';' || last == ':') {
                word = piece.substr(0, piece.size() - 1);
                tail = piece.substr(piece.size() - 1);
            }
        }
        if (const std::string* us = lookup(map, word)) {
            out += *us;
            out += tail;
        } else {
            out += piece;
        }
        if (end == std::string_view::npos) break;
        // Splitting on each single blank and writing it back keeps runs of blanks as they were.
        out += ' ';
        start = end + 1;
    }
    return out;
}

} // namespace quib
