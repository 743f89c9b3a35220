/*
 * Builds a state table from the vocabulary's words, saves and loads it as JSON, and walks it to
 * test a text. A move names its target state by text, so states are joined only when accepts looks
 * the name up. afterEntity is the one accepting state build makes, and the filter and modifier
 * states lead back to it. matchesPlaceholder decides which words a symbol such as <number> stands
 * for; accepts lowercases the words before asking it.
 */
#include "QUIBGrammar/Automaton.hpp"

#include <algorithm>
#include <charconv>
#include <set>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "QUIBCore/JSONLimits.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

namespace quib {

namespace {

using Words = std::vector<std::string>;

// Gives the words a fixed order, so the moves and lists built from them do not depend on how the
// set iterates.
Words sortedWords(const StringSet& set) {
    Words words(set.begin(), set.end());
    std::sort(words.begin(), words.end());
    return words;
}

Words automatonVerbs() {
    Words verbs;
    for (const auto& phrase : Vocab::verbPhrases()) verbs.push_back(phrase.phrase);
    for (const char* extra : {"call that", "call those", "work on"}) verbs.emplace_back(extra);
    return verbs;
}

Words automatonEntities() {
    Words entities;
    for (const auto& phrase : Vocab::entityPhrases()) entities.push_back(phrase.phrase);
    return entities;
}

Words automatonProperties() {
    Words properties;
    for (const std::string& word : Vocab::properties()) {
        const auto display = Vocab::propertyDisplay().find(word);
        properties.push_back(display == Vocab::propertyDisplay().end() ? word : display->second);
    }
    return properties;
}

const Words kAutomatonPlaceholders = {"<number>",  "<measure>",   "<name>", "<identifier>",
                                      "<percent>", "<dimension>", "<hex>"};

void moves(Automaton::State& state, const Words& symbols, const std::string& to) {
    for (const std::string& symbol : symbols) state.transitions.push_back({symbol, to});
}

// True when the whole word, after an optional sign, is one decimal or hexadecimal number: "-1.5e3"
// and "+0x1F" pass, while "12a" fails because reading stops at the a. A value too large for a
// double fails with an error.
bool readsAsNumber(std::string_view word) {
    if (word.empty()) return false;
    // std::from_chars takes no leading plus, so the sign is removed by hand. It does take a minus,
    // so the next line refuses a second sign; otherwise "+-5" would read as a number.
    if (word.front() == '+' || word.front() == '-') word.remove_prefix(1);
    if (word.empty() || word.front() == '+' || word.front() == '-') return false;
    double value = 0;
    auto format = std::chars_format::general;
    // from_chars does not accept a 0x prefix in hex format. A bare "0x" is too short for this
    // branch and fails below, since the general format stops at the x.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
        format = std::chars_format::hex;
    }
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, format);
    return error == std::errc() && end == word.data() + word.size();
}

} // namespace

Automaton Automaton::build() {
    const Words verbs = automatonVerbs(), entities = automatonEntities(), flags = sortedWords(Vocab::flagFilters()),
                pronouns = sortedWords(Vocab::pronouns()), properties = automatonProperties();
    Words colours = Vocab::hues();
    colours.insert(colours.end(), Vocab::neutrals().begin(), Vocab::neutrals().end());

    Automaton automaton;
    automaton.version = "0.1";
    automaton.start = "start";
    State start{"start", false, {}};
    moves(start, verbs, "afterVerb");
    // One-word measure kinds may open a statement in place of a verb; the longer ones are added to
    // afterVerb, which takes them all.
    for (const std::string& kind : Vocab::measureKinds())
        if (kind.find(' ') == std::string::npos) start.transitions.push_back({kind, "afterVerb"});

    State afterVerb{"afterVerb", false, {}};
    moves(afterVerb, {"the", "a", "an"}, "afterArticle");
    moves(afterVerb, entities, "afterEntity");
    moves(afterVerb, pronouns, "afterEntity");
    moves(afterVerb, flags, "afterVerb");
    moves(afterVerb, {"<identifier>", "<name>", "<number>"}, "afterEntity");
    // These phrases consume two words and stay here, so in "the top 5" the 5 is the next move, to
    // afterEntity. The other route, "the" to afterArticle and "top" as a <name>, is explored as
    // well.
    moves(afterVerb, {"the top", "the best", "the worst", "the first", "the last"}, "afterVerb");
    moves(afterVerb, Vocab::measureKinds(), "afterEntity");

    State afterArticle{"afterArticle", false, {}};
    moves(afterArticle, entities, "afterEntity");
    moves(afterArticle, {"<identifier>", "<name>"}, "afterEntity");
    moves(afterArticle, flags, "afterArticle");

    State afterEntity{"afterEntity", true, {}};
    // <identifier> matches any word but an article, so a tail without articles is accepted
    // whatever its words are.
    moves(afterEntity, {"<identifier>", "<number>", ",", "and", "or"}, "afterEntity");
    moves(afterEntity, flags, "afterEntity");
    moves(afterEntity, {"not"}, "afterNot");
    moves(afterEntity,
          {"in", "of", "named", "touching", "within", "more than", "from", "with", "at frame", "at model", "at seed",
           "at class", "when", "that moved", "mutated from", "present in", "missing from"},
          "afterFilterHead");
    // "in" and "with" also lead to afterFilterHead above. Both moves are kept, because accepts
    // follows each of them.
    moves(afterEntity, {"as", "in", "by", "with", "to", "over", "between", "about", "for", "at"}, "afterModifierHead");

    State afterNot{"afterNot", false, {}};
    moves(afterNot, flags, "afterEntity");

    State afterFilterHead{"afterFilterHead", false, {}};
    // "chain" goes to afterEntity at once, and the chain's own name is then read there as an
    // <identifier>: "in chain b" takes three moves.
    moves(afterFilterHead, {"<identifier>", "<name>", "<number>", "<measure>", "chain", "chains"}, "afterEntity");
    moves(afterFilterHead, {"the"}, "afterFilterHead");

    State afterModifierHead{"afterModifierHead", false, {}};
    moves(afterModifierHead, Vocab::stylePhrases(), "afterEntity");
    moves(afterModifierHead, colours, "afterEntity");
    moves(afterModifierHead, Vocab::steps(), "afterMod");
    moves(afterModifierHead, {"their", "the"}, "afterMod");
    moves(afterModifierHead, Vocab::decorationHeads(), "afterEntity");
    moves(afterModifierHead, properties, "afterEntity");
    moves(afterModifierHead, {"<identifier>", "<name>", "<number>", "<measure>", "<percent>", "<dimension>", "<hex>"},
          "afterEntity");
    // Copies the moves gathered so far, so a move added to afterModifierHead below this line would
    // be lacking here. The copy includes the moves into afterMod itself, which lets several steps
    // stand in a row before a colour.
    State afterMod{"afterMod", false, afterModifierHead.transitions};

    automaton.states = {start,    afterVerb,       afterArticle,      afterEntity,
                        afterNot, afterFilterHead, afterModifierHead, afterMod};
    // accepts reads the moves alone; these lists are only carried into the JSON and compared by
    // ==.
    automaton.vocabulary = {
        {"verbs", verbs},
        {"entities", entities},
        {"flags", flags},
        {"styles", Vocab::stylePhrases()},
        {"hues", Vocab::hues()},
        {"steps", Vocab::steps()},
        {"neutrals", Vocab::neutrals()},
        {"properties", properties},
        {"decorations", Vocab::decorationHeads()},
        {"measureKinds", Vocab::measureKinds()},
        {"pronouns", pronouns},
        {"placeholders", kAutomatonPlaceholders},
    };
    return automaton;
}

std::string Automaton::json() const {
    nlohmann::json states_ = nlohmann::json::array();
    for (const State& state : states) {
        // Starting from array() writes a state without moves as [], which fromJSON accepts; a
        // default json value would come out as null and be refused.
        nlohmann::json transitions_ = nlohmann::json::array();
        for (const Transition& t : state.transitions) transitions_.push_back({{"symbol", t.symbol}, {"to", t.to}});
        states_.push_back({{"name", state.name}, {"accepting", state.accepting}, {"transitions", transitions_}});
    }
    nlohmann::json document = {{"version", version}, {"start", start}, {"states", states_}, {"vocabulary", vocabulary}};
    // nlohmann's objects keep their keys sorted.
    return document.dump(2);
}

Automaton Automaton::fromJSON(std::string_view json) {
    // The statement language's automaton is about 70 KB, four levels deep.
    static constexpr JSONLimits limits{16u << 20, 16, "automatons"};
    if (auto refusal = limits.refusal(json, "The automaton")) throw AutomatonReadError(*refusal + ".");
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception& error) {
        throw AutomatonReadError(std::string("The automaton is not JSON: ") + error.what());
    }
    // Looks a key up and checks its exact type before any get, so a mistyped value ends in
    // AutomatonReadError rather than a library exception. The written return type matters: without
    // it the lambda would return a copy of the whole subtree. The reference points into document,
    // which must outlive it.
    const auto member = [](const nlohmann::json& object, const char* key, nlohmann::json::value_t type,
                           const char* where) -> const nlohmann::json& {
        if (!object.is_object())
            throw AutomatonReadError(std::string("The automaton's ") + where + " is not an object.");
        const auto found = object.find(key);
        if (found == object.end())
            throw AutomatonReadError(std::string("The automaton's ") + where + " has no \"" + key + "\".");
        if (found->type() != type)
            throw AutomatonReadError(std::string("The automaton's \"") + key + "\" in " + where +
                                     " has the wrong type.");
        return *found;
    };
    using Type = nlohmann::json::value_t;
    Automaton automaton;
    automaton.version = member(document, "version", Type::string, "document").get<std::string>();
    automaton.start = member(document, "start", Type::string, "document").get<std::string>();
    // Move targets are not checked against the state names here; a target that names no state is a
    // dead end in accepts.
    for (const nlohmann::json& state : member(document, "states", Type::array, "document")) {
        State read;
        read.name = member(state, "name", Type::string, "state").get<std::string>();
        read.accepting = member(state, "accepting", Type::boolean, "state").get<bool>();
        for (const nlohmann::json& t : member(state, "transitions", Type::array, "state"))
            read.transitions.push_back({member(t, "symbol", Type::string, "transition").get<std::string>(),
                                        member(t, "to", Type::string, "transition").get<std::string>()});
        automaton.states.push_back(std::move(read));
    }
    const nlohmann::json& vocabulary = member(document, "vocabulary", Type::object, "document");
    for (const auto& [list, words] : vocabulary.items()) {
        if (!words.is_array()) throw AutomatonReadError("The automaton's list \"" + list + "\" is not an array.");
        std::vector<std::string> read;
        for (const nlohmann::json& word : words) {
            if (!word.is_string()) throw AutomatonReadError("The automaton's list \"" + list + "\" holds a non-text.");
            read.push_back(word.get<std::string>());
        }
        automaton.vocabulary.emplace(list, std::move(read));
    }
    return automaton;
}

bool Automaton::matchesPlaceholder(std::string_view placeholder, std::string_view word) {
    if (placeholder == "<number>") return readsAsNumber(word);
    if (placeholder == "<measure>") return text::contains(word, "\u00c5") || text::contains(word, "\u00b0");
    if (placeholder == "<percent>") return word.ends_with('%');
    if (placeholder == "<dimension>") {
        if (!text::contains(word, "x")) return false;
        // Decoded so that a character of several bytes is judged whole. "1920x1080" passes;
        // "1920x10a" fails at the a.
        for (char32_t c : text::decode(word))
            if (c != U'x' && !text::hasNumericValue(c)) return false;
        return true;
    }
    if (placeholder == "<hex>") return word.starts_with('#');
    // Refusing articles keeps "the" from passing as a name, so it needs a move that spells it out.
    if (placeholder == "<identifier>" || placeholder == "<name>")
        return !word.empty() && !Vocab::articles().contains(text::lowercased(word));
    return false;
}

// A depth-first search over pairs of state and word index, with its own stack instead of
// recursion. It returns at the first accepting route, and false only once every route is spent.
bool Automaton::accepts(std::string_view text) const {
    std::vector<std::string> words;
    for (std::string_view word : text::splitWords(text, " ")) words.push_back(text::lowercased(word));
    std::vector<std::pair<std::string, std::size_t>> stack = {{start, 0}};
    std::unordered_set<std::string> visited;
    while (!stack.empty()) {
        const std::string name = std::move(stack.back().first);
        const std::size_t at = stack.back().second;
        stack.pop_back();
        // Each pair of state and index is explored once. After an entity, "in" can be read as a
        // filter head, a modifier head or an <identifier>, and such routes soon meet again;
        // without this the work would multiply with every such word. The index is digits alone, so
        // the last # marks where the name ends.
        if (!visited.insert(name + "#" + std::to_string(at)).second) continue;
        const auto state = std::find_if(states.begin(), states.end(), [&](const State& s) { return s.name == name; });
        if (state == states.end()) continue;
        if (at == words.size()) {
            if (state->accepting) return true;
            continue;
        }
        for (const Transition& t : state->transitions) {
            if (t.symbol.starts_with('<')) {
                if (matchesPlaceholder(t.symbol, words[at])) stack.emplace_back(t.to, at + 1);
                continue;
            }
            const auto parts = text::splitWords(t.symbol, " ");
            // A phrase needs all its words to be left: "more than" at index 3 of 4 words is
            // skipped, since 3 + 2 > 4. This also keeps the comparison below in range.
            if (at + parts.size() > words.size()) continue;
            bool same = true;
            for (std::size_t k = 0; k < parts.size() && same; ++k) same = words[at + k] == parts[k];
            if (same) stack.emplace_back(t.to, at + parts.size());
        }
    }
    return false;
}

} // namespace quib
