/*
 * Turns typed text into ribbon columns, a summary and, where possible, a statement. run gets the
 * possible meanings from readings, in order of preference, and hands them one by one to answer;
 * the first that yields a result wins and the rest are not tried. readings looks at the text
 * alone, while answer checks a meaning against the columns, the chain and the known components. If
 * nothing answers, run lists what was tried and decides whether to suggest asking the model. The
 * only lasting data are two constant word tables.
 */
#include "QUIBStyle/Panels/SequenceSearch.hpp"

#include <algorithm>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/SideChainGeometry.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Colour/ResidueColouring.hpp"

namespace quib {

namespace {

using Case = SequenceSearch::Kind::Case;

// finish passes a number of columns, motif a number of whole pattern hits.
std::string matchCount(std::size_t count) {
    return numbers::integer(std::int64_t(count)) + (count == 1 ? " match" : " matches");
}

// True for empty text as well; readings calls it only once it has found at least one letter.
bool isLettersOnly(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(), [](char32_t c) { return text::isLetter(c); });
}

// Works byte by byte, which keeps multi-byte UTF-8 characters whole as long as drop holds only
// ASCII.
std::string withoutAny(std::string_view text, std::string_view drop) {
    std::string out;
    for (const char c : text)
        if (drop.find(c) == std::string_view::npos) out += c;
    return out;
}

// "residue 7 of chain A", or "residues 7 to 9 of chain A" for a span.
std::string residuesOfChain(std::int64_t first, std::int64_t last, std::string_view chain) {
    // run recognises statements that name a chain by the words " of chain ", so this wording and
    // that test must change together.
    return (first == last ? "residue " + numbers::integer(first)
                          : "residues " + numbers::integer(first) + " to " + numbers::integer(last)) +
           " of chain " + std::string(chain);
}

} // namespace

const std::set<std::string, std::less<>>& SequenceSearch::leadingWords() {
    // Entries must be lower case, because normalise lowercases the text before looking words up.
    static const std::set<std::string, std::less<>> words{
        "find", "show", "select",  "highlight", "locate", "where",    "is",     "are", "go",
        "to",   "zoom", "look",    "at",        "all",    "every",    "each",   "the", "a",
        "an",   "me",   "residue", "residues",  "res",    "position", "number", "no"};
    return words;
}

const std::map<std::string, std::string, std::less<>>& SequenceSearch::genericNouns() {
    // Keys are compared with the whole normalised phrase, so they are lower case with single
    // spaces. Values are worded to follow "select ".
    static const std::map<std::string, std::string, std::less<>> nouns{{"ligand", "the ligand"},
                                                                       {"ligands", "the ligand"},
                                                                       {"small molecule", "the small molecules"},
                                                                       {"small molecules", "the small molecules"},
                                                                       {"water", "the water"},
                                                                       {"waters", "the water"},
                                                                       {"ion", "the metal"},
                                                                       {"ions", "the metal"},
                                                                       {"metal", "the metal"},
                                                                       {"metals", "the metal"},
                                                                       {"heteroatom", "the heteroatoms"},
                                                                       {"heteroatoms", "the heteroatoms"},
                                                                       {"hetero", "the heteroatoms"}};
    return nouns;
}

// Brings the text to lower case with single spaces and drops the words that only lead up to the
// subject.
std::string SequenceSearch::normalise(std::string_view typed) {
    std::string lower = text::lowercased(typed);
    std::replace(lower.begin(), lower.end(), '?', ' ');
    std::vector<std::string> words;
    for (const auto w : text::splitWords(lower, " \t")) words.emplace_back(w);
    // Stops while one word is left, so "show me residue 45" becomes "45" but a lone "all" stays.
    // Only words at the front go: "his at 45" keeps its "at".
    std::size_t start = 0;
    while (words.size() - start >= 2 && leadingWords().contains(words[start])) ++start;
    return text::join(std::vector<std::string>(words.begin() + std::ptrdiff_t(start), words.end()), " ");
}

// Tries the phrase as a one-letter code, then as a code or name, then as a plural.
std::optional<std::string> SequenceSearch::residueCode(std::string_view phrase) {
    const std::string upper = text::trimmed(text::uppercased(phrase));
    if (upper.empty()) return std::nullopt;
    // The size is in bytes, so upper[0] is a whole character here. A letter that the table lacks
    // goes on to the lookup below.
    if (upper.size() == 1)
        if (const auto it = ResidueColouring::threeLetter().find(upper[0]); it != ResidueColouring::threeLetter().end())
            return it->second;
    if (auto code = AminoAcidGeometry::code(upper)) return code;
    // Tries again without a plural S, so that "SERINES" is looked up as "SERINE". The length test
    // keeps three-letter phrases such as "HIS" from losing their last letter.
    if (text::graphemeCount(upper) > 3 && upper.ends_with('S'))
        return AminoAcidGeometry::code(upper.substr(0, upper.size() - 1));
    return std::nullopt;
}

// The order of the result is the order of preference, since run stops at the first reading that
// answers.
std::vector<SequenceSearch::Kind> SequenceSearch::readings(std::string_view typed) {
    const std::string n = normalise(typed);
    if (n.empty()) return {};
    // Must come before the spaces are removed, as some keys are two words. A generic noun is the
    // only reading returned.
    if (const auto it = genericNouns().find(n); it != genericNouns().end()) return {Kind::generic(it->second)};
    const std::string t = withoutAny(n, " ");
    // Tested before hyphens are stripped, so a leading minus sign still reaches the parser.
    if (const auto number = numbers::parseInt64(t)) return {Kind::numbered(*number)};

    // Drops the separators people put between chain and number, so "a:45", "a/45" and "a 45" all
    // become "a45".
    const std::u32string h = text::decode(withoutAny(t, "-:/_"));
    // Letters and digits are gathered wherever they stand, so "45a" and "a45" give the same two
    // strings; only h still shows which came first.
    std::u32string letters, digits;
    bool stray = false;
    for (const char32_t c : h) {
        if (text::isLetter(c))
            letters += c;
        else if (text::hasNumericValue(c))
            digits += c;
        else
            stray = true;
    }
    // Keeps the word boundaries that letters loses: "glutamic acid 35" gives the words "glutamic
    // acid" but the letters "glutamicacid".
    std::u32string wordText = text::decode(n);
    for (char32_t& c : wordText)
        if (!text::isLetter(c)) c = U' ';
    std::vector<std::string> pieces;
    const std::string spaced = text::encode(wordText);
    for (const auto w : text::splitWords(spaced, " ")) pieces.emplace_back(w);
    const std::string words = text::join(pieces, " ");
    const std::string letterText = text::encode(letters);

    std::vector<Kind> result;
    if (!digits.empty()) {
        // Digits broken up by separators, as in "4:5", are not glued together into 45 but give no
        // reading.
        if (letters.empty()) return {};
        const auto number = numbers::parseInt64(text::encode(digits));
        // With punctuation in the text only a residue name plus number is still accepted: "his,
        // 45" has a stray comma, but its words are "his" and its number is 45. Digits too large to
        // parse give nothing.
        if (stray || !number) {
            if (number)
                if (auto code = residueCode(words)) return {Kind::residue(*code, *number)};
            return {};
        }
        // Up to two letters in front of a number may be a chain. For "a45" this reading comes
        // before residue type A at 45; answer turns it down if another chain is on show, and the
        // residue reading then gets its turn. "45a" starts with a digit and so is not read as a
        // chain.
        if (letters.size() <= 2 && text::isLetter(h.front()))
            result.push_back(Kind::named(text::uppercased(letterText), *number));
        if (auto code = residueCode(letterText)) result.push_back(Kind::residue(*code, *number));
        return result;
    }
    if (letters.empty()) return {};
    const auto letterCode = residueCode(letterText);
    if (auto code = residueCode(words)) result.push_back(Kind::residue(*code, std::nullopt));
    // Uses the phrase with its spaces, so that a motif name of several words can match.
    result.push_back(Kind::annotated(n));
    const bool lettersOnly = isLettersOnly(h);
    // Short words that are not residue names may be component ids: "atp" is tried as ATP.
    if (letters.size() >= 2 && letters.size() <= 5 && !letterCode && lettersOnly)
        result.push_back(Kind::component(text::uppercased(letterText)));
    // Last, so that residue names, painted motifs and components are tried before the same letters
    // as a pattern. Upper case is needed because the pattern is compared exactly with the columns'
    // letters and its wildcard is a capital X.
    if (lettersOnly) result.push_back(Kind::motif(text::uppercased(letterText)));
    return result;
}

// Searches the table backwards, from code to letter. A code it lacks gives '?', which then matches
// only columns holding '?'.
char SequenceSearch::oneLetter(std::string_view ofCode) {
    for (const auto& [letter, code] : ResidueColouring::threeLetter())
        if (code == ofCode) return letter;
    return '?';
}

// Expects a non-empty match; the callers return no result before getting here with none.
SequenceSearch::Result SequenceSearch::finish(const std::vector<RibbonColumn>& matched, const std::string& phrase,
                                              const std::optional<std::string>& reading) {
    Result result;
    for (const auto& c : matched) result.columns.push_back(c.column);
    result.statement = "select " + phrase;
    result.summary = matchCount(matched.size());
    if (reading) result.summary += " as " + *reading;
    return result;
}

std::optional<SequenceSearch::Result>
SequenceSearch::motif(std::string_view pattern, const std::vector<RibbonColumn>& columns, std::string_view chain) {
    const std::u32string wanted = text::decode(pattern);
    if (wanted.empty()) return std::nullopt;
    // These are positions in the vector, translated to column numbers only when the result is
    // filled.
    std::vector<std::pair<std::size_t, std::size_t>> matches; // first and last position
    const std::size_t m = wanted.size();
    // Adding m to start, rather than subtracting it from the size, avoids unsigned wrap-around
    // when the pattern is longer than the chain.
    for (std::size_t start = 0; start + m <= columns.size();) {
        bool hit = true;
        for (std::size_t k = 0; k < m && hit; ++k)
            hit = wanted[k] == U'X' || char32_t(static_cast<unsigned char>(columns[start + k].oneLetter)) == wanted[k];
        if (hit) {
            matches.emplace_back(start, start + m - 1);
            // Jumps past the whole hit, so "AA" in "AAAA" matches at positions 0 and 2, not at 1.
            start += m;
        } else {
            ++start;
        }
    }
    if (matches.empty()) return std::nullopt;
    Result result;
    for (const auto& [first, last] : matches)
        for (std::size_t k = first; k <= last; ++k) result.columns.push_back(columns[k].column);
    // Counts hits, not columns: two hits of a three-letter pattern give six columns but "2
    // matches".
    result.summary = matchCount(matches.size()) + " as a sequence pattern";
    // A statement can name only one range of author numbers, so several hits, or an end without a
    // number, leave the columns and summary with no statement.
    if (matches.size() == 1) {
        const auto& f = columns[matches[0].first].authorNumber;
        const auto& g = columns[matches[0].second].authorNumber;
        if (f && g) result.statement = "select " + residuesOfChain(*f, *g, chain);
    }
    return result;
}

// Returning no result means "try the next reading", not that the search has failed.
std::optional<SequenceSearch::Result> SequenceSearch::answer(const Kind& reading,
                                                             const std::vector<RibbonColumn>& columns,
                                                             std::string_view chain,
                                                             const std::set<std::string, std::less<>>& components) {
    const std::string chainText(chain);
    auto matching = [&](auto test) {
        std::vector<RibbonColumn> matched;
        for (const auto& c : columns)
            if (test(c)) matched.push_back(c);
        return matched;
    };
    switch (reading.kind) {
    case Case::named:
        // The reading's text is already upper case, so the chain is raised to match. Once the
        // chain agrees, the search is the same as for a bare number.
        if (reading.text != text::uppercased(chain)) return std::nullopt;
        [[fallthrough]];
    case Case::number: {
        // Both cases that reach this have a number, set by numbered and named, which the
        // dereference below relies on.
        const auto matched = matching([&](const RibbonColumn& c) { return c.authorNumber == reading.number; });
        if (matched.empty()) return std::nullopt;
        return finish(matched, "residue " + numbers::integer(*reading.number) + " of chain " + chainText, std::nullopt);
    }
    case Case::residue: {
        const char letter = oneLetter(reading.text);
        const auto matched = matching([&](const RibbonColumn& c) {
            return c.oneLetter == letter && (!reading.number || c.authorNumber == reading.number);
        });
        if (matched.empty()) return std::nullopt;
        // With a number the statement does not mention the chain, so run's check on chain ids
        // leaves it alone.
        if (reading.number)
            return finish(matched, "residue " + numbers::integer(*reading.number) + " named " + reading.text,
                          std::nullopt);
        return finish(matched, "residues named " + reading.text + " of chain " + chainText, std::nullopt);
    }
    case Case::component:
        // An unknown id is passed over, so the same letters can still be tried as a pattern.
        if (!components.contains(reading.text)) return std::nullopt;
        return Result{{},
                      "select " + reading.text,
                      reading.text + " is not in chain " + chainText +
                          "'s sequence — Return looks for it in the structure",
                      false};
    // Answers whatever the columns hold, with no columns of its own to show.
    case Case::generic:
        return Result{{},
                      "select " + reading.text,
                      "not in chain " + chainText + "'s sequence — Return selects " + reading.text,
                      false};
    case Case::annotated: {
        const auto matched =
            matching([&](const RibbonColumn& c) { return c.motif && text::lowercased(*c.motif) == reading.text; });
        // The statement is a range of author numbers, so both ends must have one; otherwise later
        // readings are tried.
        if (matched.empty() || !matched.front().authorNumber || !matched.back().authorNumber) return std::nullopt;
        return finish(matched, residuesOfChain(*matched.front().authorNumber, *matched.back().authorNumber, chain),
                      "the " + *matched.front().motif + " motif");
    }
    case Case::motif: return motif(reading.text, columns, chain);
    }
    return std::nullopt;
}

std::string SequenceSearch::describe(const Kind& reading, std::string_view chain) {
    switch (reading.kind) {
    case Case::number: return "residue " + numbers::integer(*reading.number);
    case Case::named: return "chain " + reading.text + " residue " + numbers::integer(*reading.number);
    case Case::residue:
        if (reading.number) return reading.text + " " + numbers::integer(*reading.number);
        return "residues named " + reading.text;
    case Case::component: return "a component called " + reading.text;
    case Case::generic: return reading.text;
    case Case::annotated: return "a motif called " + reading.text;
    case Case::motif: return reading.text + " as a sequence pattern";
    }
    (void)chain;
    return reading.text;
}

SequenceSearch::Result SequenceSearch::run(std::string_view typed, const std::vector<RibbonColumn>& columns,
                                           std::string_view chain,
                                           const std::set<std::string, std::less<>>& components) {
    const auto all = readings(typed);
    // Text that normalises to nothing gets an empty summary, so an empty field does not say "no
    // match".
    if (all.empty()) return Result{{}, std::nullopt, normalise(typed).empty() ? "" : "no match", false};
    for (const Kind& reading : all)
        if (auto found = answer(reading, columns, chain, components)) {
            // The statement names the file's chain id, and the language has no
            // quoted form: an id that is not one plain word gets no statement.
            const bool plain = !chain.empty() && std::all_of(chain.begin(), chain.end(), [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            });
            // A plain id is not enough: the finished statement must also parse. If either test
            // fails, only the statement is dropped and the matched columns stay.
            if (found->statement && text::contains(*found->statement, " of chain ") &&
                (!plain || !Canon::tryParse(*found->statement))) {
                found->statement.reset();
                found->summary += " \u2014 no statement names chain \"" + std::string(chain) + "\"";
            }
            return *found;
        }

    // Different readings can be described in the same words, so repeats are left out while the
    // order tried is kept.
    std::vector<std::string> tried;
    for (const Kind& reading : all) {
        std::string words = describe(reading, chain);
        if (std::find(tried.begin(), tried.end(), words) == tried.end()) tried.push_back(std::move(words));
    }
    // The model is suggested only for text that could be nothing but a name or pattern and is not
    // spelt wholly in residue letters. "catalytic triad" qualifies; "gxgxxg" does not, being a
    // sequence that simply was not found.
    const bool onlyNames = std::all_of(
        all.begin(), all.end(), [](const Kind& k) { return k.kind == Case::annotated || k.kind == Case::motif; });
    const std::u32string upper = text::decode(text::uppercased(normalise(typed)));
    const bool readsAsSequence = std::all_of(upper.begin(), upper.end(), [](char32_t c) {
        return c == U'X' || (c < 128 && ResidueColouring::threeLetter().contains(char(c)));
    });
    return Result{{}, std::nullopt, "no match: tried " + text::join(tried, ", "), onlyNames && !readsAsSequence};
}

// Joins column numbers into unbroken stretches: 3, 4, 5 and 9 give 3 to 5 and 9 to 9. The set is
// sorted and free of duplicates, so each number need only be compared with the latest stretch.
std::vector<SequenceSearch::ClosedRange> SequenceSearch::runs(const std::set<std::int64_t>& of) {
    std::vector<ClosedRange> result;
    for (const std::int64_t c : of) {
        if (!result.empty() && numbers::consecutive(result.back().upper, c))
            result.back().upper = c;
        else
            result.push_back({c, c});
    }
    return result;
}

} // namespace quib
