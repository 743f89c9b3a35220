#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/TokenQueries.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

// Rewrite steps that bring the ways of asking for colour into the two clauses
// the grammar reads ("in" a colour, "by" a property) and split words the user
// ran together ("bychain", "non-protein").

namespace quib {

namespace {

using tokens::oneOf;

bool isColourVerb(const std::vector<Token>& t) { return !t.empty() && oneOf(t[0].lower, {"colour", "color"}); }

// Where a colour that begins at k ends, if one does. The reader's refusals
// count as no colour: a rewrite never refuses a line.
std::optional<std::size_t> colourEnd(const Parser& p, std::size_t k) {
    std::ptrdiff_t at = std::ptrdiff_t(k);
    try {
        if (!p.colourAt(at)) return std::nullopt;
    } catch (const GrammarError&) {
        return std::nullopt;
    }
    return std::size_t(at);
}

// Whether tokens [from, to) read as one whole object phrase on their own,
// tried on a throw-away parser.
bool isCompleteObjectPhrase(const std::vector<Token>& t, std::size_t from, std::size_t to) {
    if (from >= to || to > t.size()) return false;
    Parser trial(std::vector<Token>(t.begin() + std::ptrdiff_t(from), t.begin() + std::ptrdiff_t(to)));
    trial.tokensSettled = true; // its tokens never change
    try {
        if (trial.modifierHead(false)) return false;
        trial.parseObjectPhrase();
    } catch (const GrammarError&) {
        return false;
    }
    return trial.atEnd();
}

// How many tokens the property connector ending at k takes: 2 for "according
// to" and "based on", 1 for a one-word connector.
std::optional<std::size_t> propertyConnector(const std::vector<Token>& t, std::ptrdiff_t k) {
    if (k < 0 || std::size_t(k) >= t.size()) return std::nullopt;
    const std::string& word = t[std::size_t(k)].lower;
    if (!oneOf(word, {"by", "in", "with", "using", "as", "per", "on", "to"})) return std::nullopt;
    if (k > 0) {
        const std::string pair = t[std::size_t(k) - 1].lower + " " + word;
        if (pair == "according to" || pair == "based on") return 2;
    }
    return 1;
}

// The colour property W ends the line at a; s is the first token after the verb.
void rewriteTrailingProperty(std::vector<Token>& t, std::size_t a, std::size_t s, const std::vector<std::string>& W) {
    const std::string P = text::join(W, " ");
    if (a == s) {
        // A synonym straight after the verb; a canonical name is left to the
        // bare-property step, and a word that names an entity is an object.
        if (lookup(ColourProperty::synonyms(), P) && !Vocab::isEntityPhrase(P) && !lookup(Vocab::entitySynonyms(), P))
            t.insert(t.begin() + std::ptrdiff_t(a), {Token::word("atoms"), Token::word("by")});
        return;
    }
    if (a < s) return;
    // "by its hydrophobicity": the possessive goes.
    if (s + 1 < a && oneOf(t[a - 1].lower, {"its", "the", "their"}) && propertyConnector(t, std::ptrdiff_t(a) - 2)) {
        t.erase(t.begin() + std::ptrdiff_t(a) - 1);
        --a;
    }
    if (s >= a) return;
    if (auto length = propertyConnector(t, std::ptrdiff_t(a) - 1)) {
        if (a < s + *length) return;
        const std::size_t d = a - *length;
        t.erase(t.begin() + std::ptrdiff_t(d), t.begin() + std::ptrdiff_t(a));
        t.insert(t.begin() + std::ptrdiff_t(d), Token::word("by"));
        if (d == s) t.insert(t.begin() + std::ptrdiff_t(s), Token::word("atoms"));
        return;
    }
    // "the protein chain" names chains of the protein, not a colouring.
    if (P != "chain" && P != "chains" && isCompleteObjectPhrase(t, s, a))
        t.insert(t.begin() + std::ptrdiff_t(a), Token::word("by"));
}

bool endsWithWords(const std::vector<Token>& t, std::size_t a, const std::vector<std::string>& words) {
    if (a + words.size() != t.size()) return false;
    for (std::size_t j = 0; j < words.size(); ++j)
        if (t[a + j].lower != words[j]) return false;
    return true;
}

} // namespace

void Parser::dropColouredParticiple() {
    if (t.empty() || t[0].lower != "show") return;
    const std::size_t n = t.size();
    if (n < 4) return;
    // Removals are marked and compacted once, so a long line costs one pass.
    std::vector<bool> removed(n, false);
    bool anyRemoved = false;
    for (std::size_t k = 2; k + 1 < n; ++k) {
        if (!oneOf(t[k].lower, {"coloured", "colored"})) continue;
        if (oneOf(t[k + 1].lower, {"by", "in"})) {
            removed[k] = true;
            anyRemoved = true;
        } else if (colourEnd(*this, k + 1)) {
            t[k] = Token::word("in");
        }
    }
    if (!anyRemoved) return;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (!removed[k]) {
            if (kept != k) t[kept] = std::move(t[k]);
            ++kept;
        }
    t.resize(kept);
}

void Parser::rewriteJoinedModifiers() {
    static const StringMap joinedBy{
        {"bychain", "chain"},  {"bychains", "chain"},     {"byelement", "element"}, {"byelem", "element"},
        {"byatom", "element"}, {"bybfactor", "B-factor"}, {"byb", "B-factor"},
    };
    // Only words that begin "by" or "non" can change; most lines have none.
    auto candidate = [](const std::string& L) { return L.starts_with("by") || L.starts_with("non"); };
    bool any = false;
    for (const Token& token : t) any = any || candidate(token.lower);
    if (!any) return;
    std::vector<Token> out;
    out.reserve(t.size());
    for (std::size_t k = 0; k < t.size();) {
        const std::string& L = t[k].lower;
        if (const std::string* property = L.starts_with("by") ? lookup(joinedBy, L) : nullptr) {
            out.push_back(Token::word("by"));
            out.push_back(Token::word(*property));
            ++k;
            continue;
        }
        std::string R;
        if (L.starts_with("non-"))
            R = L.substr(4);
        else if (L.starts_with("non") && L.size() > 3)
            R = L.substr(3);
        const bool articled = !R.empty() && Vocab::isEntityPhrase("the " + R);
        if (R.empty() || (!articled && !Vocab::isEntityPhrase(R))) {
            out.push_back(std::move(t[k]));
            ++k;
            continue;
        }
        const std::size_t end = k + 1 < t.size() && t[k + 1].lower == "atoms" ? k + 2 : k + 1;
        for (const char* word : {"atoms", "not", "in"}) out.push_back(Token::word(word));
        if (articled) out.push_back(Token::word("the"));
        out.push_back(Token::word(std::move(R)));
        k = end;
    }
    t = std::move(out);
}

void Parser::rewriteColourClause() {
    if (!isColourVerb(t) || t.size() < 2) return;

    if (oneOf(t[1].lower, {"in", "with", "to", "by"}) && t.size() >= 3) t.insert(t.begin() + 1, Token::word("atoms"));

    // A colour property at the end of the line; the longest spelling wins.
    for (const std::vector<std::string>& spelling : ColourProperty::spellingsByLength()) {
        if (spelling.empty() || spelling.size() >= t.size()) continue;
        const std::size_t a = t.size() - spelling.size();
        if (!endsWithWords(t, a, spelling)) continue;
        // A lone letter ("b") is too likely to be a chain or a name.
        if (spelling.size() == 1 && text::decode(spelling[0]).size() == 1) continue;
        rewriteTrailingProperty(t, a, 1, spelling);
        break;
    }

    // A colour that ends the line after "with", "as" or "using".
    const std::size_t n = t.size();
    for (std::size_t k = 2; k < n;) {
        const std::optional<std::size_t> end = colourEnd(*this, k);
        if (end && *end == n) {
            if (k - 1 > 1 && oneOf(t[k - 1].lower, {"with", "as", "using"})) t[k - 1] = Token::word("in");
            break;
        }
        // Every start inside a run of material words reads the same colour
        // after the run, so the run is passed over once, not word by word.
        if (Vocab::isMaterial(t[k].lower)) {
            while (k < n && Vocab::isMaterial(t[k].lower)) ++k;
        } else {
            ++k;
        }
    }

    // The colour first and the object after it: "colour red, the ligand".
    const std::optional<std::size_t> m = colourEnd(*this, 1);
    if (!m || *m >= t.size()) return;
    std::size_t from = *m;
    if (t[from].kind == Token::Kind::comma) ++from;
    if (from >= t.size() || !isCompleteObjectPhrase(t, from, t.size())) return;
    std::vector<Token> out;
    out.reserve(t.size() + 1);
    out.push_back(std::move(t[0]));
    for (std::size_t k = from; k < t.size(); ++k) out.push_back(std::move(t[k]));
    out.push_back(Token::word("in"));
    for (std::size_t k = 1; k < *m; ++k) out.push_back(std::move(t[k]));
    t = std::move(out);
}

void Parser::rewriteBareColourBy() {
    if (!isColourVerb(t) || t.size() < 2) return;
    if (t[1].lower == "by") {
        t.insert(t.begin() + 1, Token::word("atoms"));
        return;
    }
    static const std::vector<std::vector<std::string>> names = [] {
        std::vector<std::vector<std::string>> out;
        for (const std::string& name : ColourProperty::byLength()) {
            const std::string lowered = text::lowercased(name);
            std::vector<std::string> words;
            for (std::string_view w : text::splitWords(lowered, " ")) words.emplace_back(w);
            out.push_back(std::move(words));
        }
        return out;
    }();
    for (const std::vector<std::string>& words : names) {
        if (!words.empty() && endsWithWords(t, 1, words)) {
            t.insert(t.begin() + 1, {Token::word("atoms"), Token::word("by")});
            return;
        }
    }
}

} // namespace quib
