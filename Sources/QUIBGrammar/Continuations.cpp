/*
 * Judges a run of words by trial-parsing it and reading the parser's error, then builds on that to
 * list the next words and to draw random statements. viability and allowed both go through judged,
 * which asks the shared memo before uncachedViability parses; randomStatement works through those
 * two. The word tables are built on first use and kept for the life of the process.
 */
#include "QUIBGrammar/Continuations.hpp"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <list>
#include <mutex>
#include <unordered_map>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

namespace quib {

namespace {

std::string joinedWords(const std::vector<std::string>& words) { return text::join(words, " "); }

std::size_t wordCount(std::string_view phrase) { return text::splitWords(phrase, " ").size(); }

// The judgements, least recently used last; a look-up moves its entry to the front.
class ViabilityMemo {
public:
    // Takes the lock even to look up, because a hit reorders the list. splice moves the node
    // without copying it and leaves iterators valid, so index_ needs no update.
    std::optional<Continuations::Viability> find(const std::string& key) {
        const std::lock_guard<std::mutex> held(lock_);
        const auto found = index_.find(key);
        if (found == index_.end()) return std::nullopt;
        order_.splice(order_.begin(), order_, found->second);
        return found->second->second;
    }
    void store(const std::string& key, Continuations::Viability value) {
        const std::lock_guard<std::mutex> held(lock_);
        // Two threads can miss the same key and both judge it, so the second store finds the key
        // present and only refreshes the entry.
        if (const auto found = index_.find(key); found != index_.end()) {
            found->second->second = value;
            order_.splice(order_.begin(), order_, found->second);
            return;
        }
        order_.emplace_front(key, value);
        index_.emplace(key, order_.begin());
        if (order_.size() > Continuations::memoCapacity) {
            // The index entry goes first, since its key is read from the list node that pop_back
            // destroys.
            index_.erase(order_.back().first);
            order_.pop_back();
        }
    }
    std::size_t size() {
        const std::lock_guard<std::mutex> held(lock_);
        return order_.size();
    }

private:
    std::mutex lock_;
    // order_ and index_ hold the same keys, each index entry pointing at its list node. A change
    // to one must be matched in the other under the same hold of lock_.
    std::list<std::pair<std::string, Continuations::Viability>> order_;
    std::unordered_map<std::string, std::list<std::pair<std::string, Continuations::Viability>>::iterator, StringHash,
                       std::equal_to<>>
        index_;
};

ViabilityMemo& viabilityMemo() {
    static ViabilityMemo memo;
    return memo;
}

bool tracingContinuations() {
    // The environment is read once, at the first call; later changes to the variable are not seen.
    static const bool tracing = std::getenv("QUIB_TRACE_CONTINUATIONS") != nullptr;
    return tracing;
}

} // namespace

// Words that leave a failed parse open to being completed. uncachedViability tests both the last
// word and the word the parser stopped at against them.
const StringSet& Continuations::clauseOpeners() {
    static const StringSet openers = {"in",    "of",    "as",       "by",      "with",    "to",      "over",
                                      "about", "for",   "from",     "between", "within",  "than",    "and",
                                      "or",    "named", "touching", "that",    "mutated", "present", "missing",
                                      "more",  "at",    "without",  "the",     "their"};
    return openers;
}

const std::vector<std::string>& Continuations::vocabulary() {
    static const std::vector<std::string> list = [] {
        StringSet all;
        for (Verb verb : Verb::allCases()) all.emplace(verb.canonical());
        for (const auto& phrase : Vocab::verbPhrases()) all.insert(phrase.phrase);
        for (Entity entity : Entity::allCases()) {
            all.emplace(entity.canonical());
            all.emplace(entity.singular());
        }
        for (const auto& phrase : Vocab::entityPhrases()) all.insert(phrase.phrase);
        for (const auto* table : {&Vocab::filterHeads(), &Vocab::comparators(), &Vocab::stylePhrases(), &Vocab::hues(),
                                  &Vocab::steps(), &Vocab::neutrals(), &Vocab::materials(), &Vocab::properties(),
                                  &Vocab::decorationHeads(), &Vocab::measureKinds()})
            all.insert(table->begin(), table->end());
        for (const auto* set : {&Vocab::flagFilters(), &Vocab::pronouns(), &Vocab::articles()})
            all.insert(set->begin(), set->end());
        // Only a unit's symbol is offered, not the word it is listed under.
        for (const auto& [word, symbol] : Vocab::units()) all.insert(symbol);
        for (const char* word :
             {"and",     "or",       "not",     "of",          "from",    "to",      "than",  "more",
              "within",  "touching", "between", "by",          "with",    "without", "in",    "at",
              "as",      "about",    "over",    "for",         "their",   "that",    "those", "moved",
              "mutated", "present",  "missing", "transparent", "carbons", "names"})
            all.emplace(word);
        all.erase(std::string());
        std::vector<std::string> ordered(all.begin(), all.end());
        std::sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
            const std::size_t wa = wordCount(a), wb = wordCount(b);
            return wa != wb ? wa > wb : a < b;
        });
        return ordered;
    }();
    return list;
}

const std::vector<std::string>& Continuations::multiWordTerminals() {
    static const std::vector<std::string> list = [] {
        StringSet all;
        const auto spaced = [&](const std::string& phrase) {
            if (phrase.find(' ') != std::string::npos) all.insert(phrase);
        };
        for (const auto* table :
             {&Vocab::stylePhrases(), &Vocab::measureKinds(), &Vocab::properties(), &Vocab::materials()})
            for (const std::string& phrase : *table) spaced(phrase);
        for (const auto& phrase : Vocab::entityPhrases()) spaced(phrase.phrase);
        for (const auto& phrase : Vocab::verbPhrases()) spaced(phrase.phrase);
        for (const std::string& step : Vocab::steps()) {
            // Every pair of step and hue counts as a phrase, so a step alone is a beginning that
            // can still be completed.
            for (const std::string& hue : Vocab::hues()) all.insert(step + " " + hue);
            for (const char* neutral : {"white", "black", "grey"}) all.insert(step + " " + neutral);
        }
        all.insert("call that");
        all.insert("call those");
        std::vector<std::string> ordered(all.begin(), all.end());
        std::sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() > b.size() : a < b;
        });
        return ordered;
    }();
    return list;
}

Continuations::Viability Continuations::viability(const std::vector<std::string>& words) {
    if (words.empty()) return Viability::viablePrefix;
    return judged(joinedWords(words));
}

Continuations::Viability Continuations::judged(const std::string& key) {
    if (const auto known = viabilityMemo().find(key)) return *known;
    // The memo's lock is not held during the parse, so a slow parse does not hold up other
    // threads' look-ups.
    const Viability judgement = uncachedViability(key);
    viabilityMemo().store(key, judgement);
    return judgement;
}

std::size_t Continuations::memoSize() { return viabilityMemo().size(); }

Continuations::Viability Continuations::uncachedViability(const std::string& text) {
    try {
        // The parsed statement is discarded; only whether parse throws matters.
        Canon::parse(text);
        return Viability::complete;
    } catch (const GrammarError& error) {
        if (error.kind() == GrammarError::Kind::unexpectedEnd) return Viability::viablePrefix;
        if (error.kind() != GrammarError::Kind::expected) return Viability::dead;
        const std::string& got = error.second();
        if (got.starts_with("end")) return Viability::viablePrefix;
        std::vector<std::string> pieces;
        for (std::string_view piece : text::splitWords(text, " ")) pieces.emplace_back(piece);
        // An opener still waits for what it introduces, so text ending in "in" or "with" is left
        // open rather than judged dead.
        if (!pieces.empty() && clauseOpeners().contains(text::lowercased(pieces.back())))
            return Viability::viablePrefix;
        if (clauseOpeners().contains(text::lowercased(got))) return Viability::viablePrefix;
        // Last resort: an ending such as "call", which begins "call that", keeps the text alive.
        return beginsMultiWordTerminal(pieces) ? Viability::viablePrefix : Viability::dead;
    } catch (const std::exception&) {
        return Viability::dead;
    }
}

bool Continuations::beginsMultiWordTerminal(const std::vector<std::string>& words) {
    if (words.empty()) return false;
    std::vector<std::string> lower;
    for (const std::string& word : words) lower.push_back(text::lowercased(word));
    // A phrase may have begun up to four words back, so tails of one to four words are tried.
    for (std::size_t k = 1; k <= std::min<std::size_t>(4, lower.size()); ++k) {
        const std::string tail =
            text::join(std::vector<std::string>(lower.end() - std::ptrdiff_t(k), lower.end()), " ");
        for (const std::string& phrase : multiWordTerminals()) {
            if (tail.size() >= phrase.size()) continue;
            // The space must come right after the tail, so that whole words are compared: "call"
            // begins "call that", but "cal" does not. The length test above keeps the index inside
            // the phrase and leaves out a phrase already complete.
            if (phrase.starts_with(tail) && phrase[tail.size()] == ' ') return true;
        }
    }
    return false;
}

std::set<std::string> Continuations::allowed(const std::vector<std::string>& words) {
    std::set<std::string> result;
    const bool tracing = tracingContinuations();
    const std::string prefix = joinedWords(words);
    // Costs up to one parse per vocabulary entry; the memo spares those judged before and still
    // held.
    for (const std::string& candidate : vocabulary()) {
        const std::string key = prefix.empty() && words.empty() ? candidate : prefix + " " + candidate;
        if (tracing) std::cerr << "try: " << key << "\n";
        if (judged(key) != Viability::dead) result.insert(candidate);
    }
    return result;
}

std::optional<std::vector<std::string>>
Continuations::randomStatement(std::int64_t maxWords, double stopProbability, std::mt19937_64& generator,
                               const std::function<std::optional<std::string>(const std::string&)>& placeholder) {
    if (maxWords < 0) return std::nullopt;
    std::vector<std::string> words;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Counts picks, not single words: "call that" is one pick, so a statement can hold more than
    // maxWords words.
    while (std::int64_t(words.size()) < maxWords) {
        // The generator is drawn from only when the words could end here, so reordering these
        // tests would change which statements a seed gives.
        if (words.size() >= 2 && mayEnd(words) && unit(generator) < stopProbability) return words;
        const std::set<std::string> next = allowed(words);
        // The set is sorted, so the choices stand in a fixed order and, given the same offers,
        // equal generator states pick equal words.
        std::vector<std::string> choices(next.begin(), next.end());
        if (placeholder)
            if (auto offered = placeholder(words.empty() ? std::string() : words.back())) choices.push_back(*offered);
        // Stopping here also keeps choices.size() - 1 from wrapping round at zero.
        if (choices.empty()) break;
        std::uniform_int_distribution<std::size_t> pick(0, choices.size() - 1);
        words.push_back(choices[pick(generator)]);
    }
    // Reached at the limit or when nothing may follow. With maxWords 0 no word was picked, which
    // is a viable prefix but not complete, so none is returned.
    if (mayEnd(words)) return words;
    return std::nullopt;
}

} // namespace quib
