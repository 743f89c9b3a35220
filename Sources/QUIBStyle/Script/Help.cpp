/*
 * Answers a typed help request with lines drawn from the menu sentences, so the answers follow the
 * menus as they change. lines recognises the request and sends it to general, or to about with the
 * topic. about filters sentences with mentions, which compares runs of letters and numbers rather
 * than raw characters, and falls back to the verb list when nothing matches. pieces is the
 * splitter shared by mentions and words.
 */
#include "QUIBStyle/Script/Help.hpp"

#include <algorithm>
#include <unordered_set>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Statement.hpp"
#include "QUIBStyle/Script/MenuCatalogue.hpp"

namespace quib {

namespace {

// The lower-cased text's runs of letters and numbers, in order and with repeats.
// Composed first, so a decomposed "Å" stays one letter.
std::vector<std::string> pieces(std::string_view text) {
    const std::u32string lower = text::decode(text::nfc(text::lowercased(text)));
    std::vector<std::string> out;
    std::u32string run;
    for (char32_t c : lower) {
        if (text::isLetter(c) || text::hasNumericValue(c)) {
            run.push_back(c);
        } else if (!run.empty()) {
            out.push_back(text::encode(run));
            run.clear();
        }
    }
    // A run is closed by the first character that is no letter or number, so one that reaches the
    // end of the text is still open here. `B-factor 2.5` gives b, factor, 2, 5.
    if (!run.empty()) out.push_back(text::encode(run));
    return out;
}

std::vector<std::string> verbWords() {
    std::vector<std::string> out;
    for (Verb v : Verb::allCases()) out.emplace_back(v.canonical());
    return out;
}

constexpr std::size_t listedAtMost = 12;

} // namespace

std::optional<std::vector<std::string>> Help::lines(std::string_view text) {
    const std::string t = text::lowercased(text::trimmed(text));
    if (t == "help" || t == "?" || t == "help me") return general();
    if (t.starts_with("help ")) {
        // Five is the length of "help ", so the topic is what follows, already lower-case as about
        // expects.
        const std::string topic = text::trimmed(std::string_view(t).substr(5));
        if (topic.empty()) return general();
        return about(topic);
    }
    return std::nullopt;
}

std::vector<std::string> Help::general() {
    std::vector<std::string> out = {"QUIB is driven by sentences. Type what you want to see.", ""};
    for (std::string& line : examples(6)) out.push_back(std::move(line));
    out.emplace_back();
    std::vector<std::string> verbs = verbWords();
    // Byte order of UTF-8 is the order of its scalar values.
    std::sort(verbs.begin(), verbs.end());
    out.push_back("The " + std::to_string(verbs.size()) + " verbs: " + text::join(verbs, ", ") + ".");
    out.emplace_back("`help <word>` for the sentences a word appears in — `help colour`, `help water`.");
    return out;
}

std::vector<std::string> Help::examples(int count) {
    std::vector<std::string> out;
    // Tested before the casts below, where a negative count would turn into a huge unsigned one.
    if (count <= 0) return out;
    const std::vector<std::vector<MenuCommand>> groups = MenuCatalogue::groups();
    // Each pass takes one command per menu, so the lines spread across menus before a menu gives
    // its second. With three long menus and a count of 6, two passes are enough; the limit of four
    // passes caps a menu at four lines.
    for (std::size_t pass = 0; pass < 4 && out.size() < std::size_t(count); ++pass)
        for (const std::vector<MenuCommand>& group : groups)
            if (out.size() < std::size_t(count) && pass < group.size()) out.push_back("  " + group[pass].sentence);
    return out;
}

std::vector<std::string> Help::everySentence() {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    auto add = [&](const std::string& s) {
        // insert reports whether the sentence was new, so a repeat keeps its first position.
        if (seen.insert(s).second) out.push_back(s);
    };
    for (const std::vector<MenuCommand>& group : MenuCatalogue::groups())
        for (const MenuCommand& c : group) add(c.sentence);
    for (const std::string& e : MenuCatalogue::examples()) add(e);
    return out;
}

std::set<std::string> Help::words(std::string_view text) {
    std::vector<std::string> runs = pieces(text);
    return {std::make_move_iterator(runs.begin()), std::make_move_iterator(runs.end())};
}

bool Help::mentions(std::string_view sentence, std::string_view word) {
    const std::vector<std::string> have = pieces(sentence);
    if (std::find(have.begin(), have.end(), word) != have.end()) return true;
    const std::vector<std::string> wanted = pieces(word);
    // Fewer than two pieces leaves no phrase to look for. This also stops an empty list, which
    // std::search would find in any non-empty sentence.
    if (wanted.size() < 2) return false;
    return std::search(have.begin(), have.end(), wanted.begin(), wanted.end()) != have.end();
}

std::vector<std::string> Help::about(std::string_view word) { return about(word, everySentence()); }

std::vector<std::string> Help::about(std::string_view word, const std::vector<std::string>& sentences) {
    const std::string w(word);
    std::vector<std::string> found;
    for (const std::string& s : sentences)
        if (mentions(s, w)) found.push_back(s);
    if (!found.empty()) {
        std::vector<std::string> out = {"Sentences with `" + w + "` in them:", ""};
        for (std::size_t k = 0; k < found.size() && k < listedAtMost; ++k) out.push_back("  " + found[k]);
        // With 15 matches, 12 are listed and the last line says 3 more.
        if (found.size() > listedAtMost) {
            out.emplace_back();
            out.push_back("… and " + std::to_string(found.size() - listedAtMost) + " more. `help` lists the verbs.");
        }
        return out;
    }
    // Reached when no sentence matched: a known verb gets its own answer, so the user is not told
    // that the word leads nowhere.
    const std::vector<std::string> verbs = verbWords();
    if (std::find(verbs.begin(), verbs.end(), w) != verbs.end())
        return {"`" + w +
                    "` is one of QUIB's verbs, and no example sentence here uses it yet. "
                    "Try typing it and see what it asks for.",
                "`help` lists what there is."};
    return {"I have no sentences with `" + w + "` in them.", "`help` lists what there is."};
}

} // namespace quib
