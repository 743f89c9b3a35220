/*
 * Checks what is answered when a user types a request for help. Help::lines returns nullopt for
 * text that is no such request, the general answer for a bare one, and the sentences that mention
 * a topic otherwise. The later tests take the pieces one at a time: about builds the answer for a
 * topic, examples and everySentence draw on the menus, and words and mentions decide what matches.
 * The expected answers come from the constant and the two helpers at the top, so a change of
 * wording is made there once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QUIBStyle/Script/Help.hpp"
#include "QUIBStyle/Script/MenuCatalogue.hpp"

using namespace quib;

namespace {

using Lines = std::vector<std::string>;

// The whole answer, line by line, with sentences indented by two spaces. One sentence stands twice
// because examples may repeat; they are not reduced to distinct ones.
const Lines generalAnswer = {
    "QUIB is driven by sentences. Type what you want to see.",
    "",
    "  select atoms",
    "  show the protein as cartoon",
    "  colour the protein by chain",
    "  measure the interactions between the protein and the ligand",
    "  look at atoms",
    "  show the protein as cartoon",
    "",
    "The 26 verbs: align, annotate, call, colour, compare, compute, count, export, hide, label, load, look at, "
    "measure, mutate, pan, re-resolve, save, select, sharpen, show, slice, spin, turn, unalign, use, zoom.",
    "`help <word>` for the sentences a word appears in — `help colour`, `help water`.",
};

// Expected answer for a topic that matches nothing. The word is quoted just as passed, so callers
// give it trimmed and in lower case.
Lines nothingFor(const std::string& word) {
    return {"I have no sentences with `" + word + "` in them.", "`help` lists what there is."};
}

// Expected answer for a topic with matches. The heading and a blank line come first, so the first
// sentence is at index 2, which the length checks further down rely on. No closing line is added,
// so it suits at most twelve sentences.
Lines listing(const std::string& word, const Lines& sentences) {
    Lines out = {"Sentences with `" + word + "` in them:", ""};
    for (const std::string& s : sentences) out.push_back("  " + s);
    return out;
}

} // namespace

TEST(Help, RecognisesOnlyHelpRequests) {
    struct Row {
        const char* text;
        bool general;
    };
    // Trimming covers more than ASCII blanks: a tab, a no-break space (U+00A0) and an em space
    // (U+2003) are all removed.
    const Row general[] = {
        {"help", true},    {"HELP", true},    {"  ?  ", true},        {"help me", true},
        {"Help Me", true}, {"help   ", true}, {"\thelp\u00a0", true}, {"help \u2003 ", true},
    };
    for (const Row& r : general) EXPECT_EQ(Help::lines(r.text), generalAnswer) << '"' << r.text << '"';
    // The word "help" has to stand alone or be followed by blank space. Punctuation directly after
    // it, a longer word, or a line break before the topic makes the text something else, and
    // nullopt says so.
    for (const char* text : {"", "helpful", "help?", "help.me", "show help", "help\nwater", "??"})
        EXPECT_EQ(Help::lines(text), std::nullopt) << '"' << text << '"';
    // The topic is trimmed and lower-cased before it is looked up and quoted.
    EXPECT_EQ(Help::lines("  HELP   Zebra  "), nothingFor("zebra"));
}

TEST(Help, AboutAWordListsTheSentencesThatMentionIt) {
    struct Row {
        const char* topic;
        Lines answer;
    };
    // Topics match whole words, so "ater" finds nothing although it is part of "water". Two words
    // have to stand side by side in that order: "look at" matches, "the at" does not. Lower-casing
    // reaches beyond ASCII, so "å" finds the sentences with "Å".
    const Row rows[] = {
        {"water",
         listing("water", {"select water", "select water within 3.5 Å of the ligand", "show water as spheres",
                           "hide water", "measure water bridges between the protein and the ligand", "count water"})},
        {"b-factor", listing("b-factor", {"colour the protein by B-factor"})},
        {"look at", listing("look at", {"look at atoms", "look at the ligand",
                                        "look at residues within 5 Å of the ligand", "look at everything"})},
        {"å", listing("å", {"select residues within 4 Å of the ligand", "select water within 3.5 Å of the ligand",
                            "show the map within 2 Å of the ligand", "look at residues within 5 Å of the ligand",
                            "zoom the view to 40 Å"})},
        {"water?", nothingFor("water?")},
        {"zebra", nothingFor("zebra")},
        {"ater", nothingFor("ater")},
        {"the at", nothingFor("the at")},
    };
    for (const Row& r : rows) EXPECT_EQ(Help::lines(std::string("help ") + r.topic), r.answer) << r.topic;
}

TEST(Help, LongAnswersStopAtTwelveAndCountTheRest) {
    const Lines colour = *Help::lines("help colour");
    // Two heading lines, twelve sentences, then a blank line and the closing line make 16. The
    // closing line counts 4 more, so 16 sentences mention the word.
    ASSERT_EQ(colour.size(), 2u + 12u + 2u);
    // A "show" sentence leads the list because the word is looked for anywhere in a sentence, not
    // just as its verb.
    EXPECT_EQ(colour[2], "  show the protein with flat colour");
    EXPECT_EQ(colour[3], "  colour the protein by chain");
    EXPECT_EQ(colour[13], "  colour the protein orange");
    EXPECT_EQ(colour[14], "");
    EXPECT_EQ(colour[15], "… and 4 more. `help` lists the verbs.");

    // Exactly twelve leaves no closing line.
    Lines twelve;
    // Twelve sentences fill the limit exactly, so the answer is 2 + 12 = 14 lines, with neither
    // the blank nor the closing line.
    for (int k = 0; k < 12; ++k) twelve.push_back("count atom " + std::to_string(k));
    EXPECT_EQ(Help::about("count", twelve).size(), 14u);
    // The thirteenth sentence crosses the limit, and the closing line then counts just the one
    // left out.
    twelve.push_back("count it");
    EXPECT_EQ(Help::about("count", twelve).back(), "… and 1 more. `help` lists the verbs.");
}

TEST(Help, AVerbWithoutSentencesIsNamedAsAVerb) {
    // With this single sentence none of the verbs below has an example, which forces the separate
    // answer for a known verb.
    const Lines sentences = {"select atoms"};
    // Covers a verb of two words and one with a hyphen, both of which have to be recognised as a
    // whole.
    for (const char* verb : {"look at", "re-resolve", "mutate"})
        EXPECT_EQ(Help::about(verb, sentences),
                  (Lines{std::string("`") + verb +
                             "` is one of QUIB's verbs, and no example sentence here uses it "
                             "yet. Try typing it and see what it asks for.",
                         "`help` lists what there is."}))
            << verb;
    // Beginning like a verb is not enough: "looking" gets the ordinary answer for an unknown word.
    EXPECT_EQ(Help::about("looking", sentences), nothingFor("looking"));
}

TEST(Help, ExamplesSpreadOverTheMenusPassByPass) {
    const Lines eight = Help::examples(8);
    ASSERT_EQ(eight.size(), 8u);
    // The first pass takes one sentence from each of six menus, filling indices 0 to 5, so index 6
    // opens the second pass.
    EXPECT_EQ(eight[6], "  select nothing");
    EXPECT_EQ(eight[7], "  show the protein as ribbon");
    // Zero and negative counts give an empty list; a negative one must not turn into a huge
    // unsigned size.
    EXPECT_TRUE(Help::examples(0).empty());
    EXPECT_TRUE(Help::examples(-3).empty());
    // Four passes at most; the View menu's two commands drop out of the last two.
    const Lines most = Help::examples(100);
    // The passes give 6 + 6 + 5 + 5 = 22, far below the 100 asked for. The third therefore starts
    // at index 12 and the fourth at 17, which makes 16 and 21 the last entries of their passes.
    ASSERT_EQ(most.size(), 22u);
    EXPECT_EQ(most[14], "  colour the protein by secondary structure");
    EXPECT_EQ(most[16], "  look at residues within 5 Å of the ligand");
    EXPECT_EQ(most[21], "  measure the interactions between the protein and the ligand");
}

TEST(Help, EverySentenceIsTheMenusThenTheExamplesEachOnce) {
    const Lines every = Help::everySentence();
    // A set drops repeats, so equal sizes prove that each sentence occurs once.
    EXPECT_EQ(std::set<std::string>(every.begin(), every.end()).size(), every.size());
    EXPECT_EQ(every.front(), "select atoms");
    EXPECT_EQ(every.back(), "mutate residue 45 of chain A to alanine");
    // "use the press style" stands among the recipes, so the examples do not add it again.
    EXPECT_EQ(std::count(every.begin(), every.end(), "use the press style"), 1);
    // Collected as a set because several menu commands may share a sentence, while everySentence
    // lists it once.
    std::set<std::string> menuSentences;
    for (const MenuCommand& c : MenuCatalogue::all()) menuSentences.insert(c.sentence);
    // The examples add exactly 21 sentences that no menu has, so adding one that is new to the
    // menus means raising this number.
    EXPECT_EQ(every.size(), menuSentences.size() + 21u);
    // The tree templates are kept out of the list, so none of them can turn up in a help answer.
    for (const std::string& t : MenuCatalogue::treeTemplates())
        EXPECT_EQ(std::count(every.begin(), every.end(), t), 0) << t;
}

TEST(Help, WordsAreLowerCaseRunsOfLettersAndNumbers) {
    struct Row {
        const char* text;
        std::set<std::string> words;
    };
    // Hyphens and underscores split words, and text without letters or digits gives an empty set.
    // The letter Å yields the same word whether it is one code point or an A followed by the
    // combining ring U+030A.
    const Row rows[] = {
        {"colour the protein by B-factor", {"colour", "the", "protein", "by", "b", "factor"}},
        {"within 4 Å of", {"within", "4", "å", "of"}},
        {"within 4 A\u030a of", {"within", "4", "å", "of"}},
        {"snake_case, π-stacking!", {"snake", "case", "π", "stacking"}},
        {" -- ", {}},
    };
    for (const Row& r : rows) EXPECT_EQ(Help::words(r.text), r.words) << r.text;

    struct Mention {
        const char* sentence;
        const char* word;
        bool mentions;
    };
    // A hyphen in the topic may be typed as a space, so "b factor" finds "B-factor", but the order
    // counts and "factor b" fails. "look the" fails because "at" stands between the two words.
    // Punctuation in the topic is not ignored: "water?" misses a sentence that contains "water".
    const Mention mentions[] = {
        {"colour the protein by B-factor", "b-factor", true},
        {"colour the protein by B-factor", "factor", true},
        {"colour the protein by B-factor", "b factor", true},
        {"colour the protein by B-factor", "factor b", false},
        {"look at the ligand", "look at", true},
        {"look at the ligand", "look the", false},
        {"measure pi-stacking between the protein and the ligand", "pi-stacking", true},
        {"show water as spheres", "water?", false},
        {"show water as spheres", "wat", false},
    };
    for (const Mention& m : mentions)
        EXPECT_EQ(Help::mentions(m.sentence, m.word), m.mentions) << m.sentence << " / " << m.word;
}
