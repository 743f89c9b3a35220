/*
 * Checks Continuations, which judges a list of words as complete, extendable or dead, and from
 * that offers next words and random statements. The words helper splits a line into the list these
 * functions take. Judgements are kept in a memo that lasts from call to call, so the tests in a
 * process share it, and none of them may count on finding it empty. Random statements are checked
 * against the parser itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "QUIBGrammar/Continuations.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace quib {
namespace {

using V = Continuations::Viability;

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::string word;
    // The added space closes the last word, so nothing is left over after the loop. Runs of spaces
    // give no empty words, and an empty line gives an empty list.
    for (char c : line + " ") {
        if (c != ' ') {
            word += c;
        } else if (!word.empty()) {
            out.push_back(word);
            word.clear();
        }
    }
    return out;
}

TEST(Continuations, ViabilityReadsTheParsersRefusal) {
    // "show" is complete by itself, while "as ball" is not, since it can still grow into "ball and
    // stick". A line is dead once no further word can rescue it.
    const std::pair<const char*, V> cases[] = {
        {"", V::viablePrefix},
        {"show the protein", V::complete},
        {"show the protein as cartoon", V::complete},
        {"show", V::complete},
        {"show the protein as", V::viablePrefix},
        {"show the protein with", V::viablePrefix},
        {"colour the protein in", V::viablePrefix},
        {"show the protein as ball", V::viablePrefix},
        {"show the protein frobnicate", V::dead},
        {"frobnicate the protein", V::dead},
    };
    for (const auto& [line, judged] : cases) EXPECT_EQ(Continuations::viability(words(line)), judged) << line;
    EXPECT_FALSE(Continuations::mayEnd({}));
    EXPECT_TRUE(Continuations::mayEnd(words("show the protein")));
    // Keys are the joined words.
    EXPECT_EQ(Continuations::viability({"show the", "protein"}), V::complete);
}

TEST(Continuations, MultiWordPhrasesBeginOnlyAtAWordBoundary) {
    // The question concerns the end of the list: "pale" and "ball and" can still grow into a
    // longer phrase, "pale red" cannot, and "pal" is only a piece of a word.
    EXPECT_FALSE(Continuations::beginsMultiWordTerminal({}));
    EXPECT_TRUE(Continuations::beginsMultiWordTerminal(words("colour it pale")));
    EXPECT_TRUE(Continuations::beginsMultiWordTerminal(words("show ball and")));
    EXPECT_FALSE(Continuations::beginsMultiWordTerminal(words("colour it pale red")));
    EXPECT_FALSE(Continuations::beginsMultiWordTerminal(words("colour it pal")));
    const auto& phrases = Continuations::multiWordTerminals();
    EXPECT_EQ(phrases.size(), 170u);
    // Sizes never increase along the list, so a scan meets a longer phrase before a shorter one.
    for (std::size_t k = 1; k < phrases.size(); ++k) EXPECT_GE(phrases[k - 1].size(), phrases[k].size());
}

TEST(Continuations, AllowedWordsAreThoseThatKeepALinePossible) {
    const std::set<std::string> first = Continuations::allowed({});
    EXPECT_TRUE(first.contains("show"));
    EXPECT_TRUE(first.contains("look at"));
    // A phrase such as "ball and stick" is offered as a single entry.
    const std::set<std::string> afterShow = Continuations::allowed({"show"});
    EXPECT_TRUE(afterShow.contains("the"));
    EXPECT_TRUE(afterShow.contains("ball and stick"));
    // Nothing can continue a dead line, not even a word that is valid elsewhere.
    EXPECT_FALSE(Continuations::allowed(words("show the protein frobnicate")).contains("red"));
    for (const std::string& word : Continuations::allowed(words("show the protein as")))
        EXPECT_NE(Continuations::viability(words("show the protein as " + word)), V::dead) << word;
    // Ordered by words, most first, then by code point.
    const auto& vocabulary = Continuations::vocabulary();
    ASSERT_FALSE(vocabulary.empty());
    EXPECT_EQ(std::count(vocabulary.begin(), vocabulary.end(), std::string()), 0);
}

TEST(Continuations, RandomStatementsParse) {
    // The fixed seed makes this engine deliver the same numbers on every run.
    std::mt19937_64 generator(7);
    const auto none = [](const std::string&) { return std::optional<std::string>(); };
    EXPECT_FALSE(Continuations::randomStatement(0, 0.5, generator, none));
    EXPECT_FALSE(Continuations::randomStatement(-1, 0.5, generator, none));
    for (int k = 0; k < 5; ++k) {
        const auto statement = Continuations::randomStatement(6, 1.0, generator, none);
        // Finding no statement within the limit is a permitted outcome, not a failure.
        if (!statement) continue;
        EXPECT_TRUE(Continuations::mayEnd(*statement));
        std::string line;
        for (const std::string& word : *statement) line += (line.empty() ? "" : " ") + word;
        EXPECT_NO_THROW(Canon::parse(line)) << line;
        EXPECT_LE(statement->size(), 6u);
    }
}

TEST(Continuations, TheMemoKeepsItsCapDroppingTheLeastRecentlyUsed) {
    const std::vector<std::string> kept = words("show the protein");
    Continuations::viability(kept);
    // Ten more new keys than the memo can hold force it to drop some, while asking for the kept
    // line at intervals renews its place.
    for (std::size_t k = 0; k < Continuations::memoCapacity + 10; ++k) {
        Continuations::viability({"show", "residue", std::to_string(k)});
        if (k % 1000 == 0) Continuations::viability(kept);
    }
    EXPECT_EQ(Continuations::memoSize(), Continuations::memoCapacity);
    EXPECT_EQ(Continuations::viability(kept), V::complete);
}

// The switch is read once a process, so ctest runs this case again in a
// process of its own with the variable set, and empty.
TEST(ContinuationsTrace, EveryCandidateIsWrittenInVocabularyOrder) {
    if (!std::getenv("QUIB_TRACE_CONTINUATIONS")) GTEST_SKIP() << "QUIB_TRACE_CONTINUATIONS is not set";
    ::testing::internal::CaptureStderr();
    Continuations::allowed({"show"});
    const std::string traced = ::testing::internal::GetCapturedStderr();
    std::string expected;
    // The whole vocabulary is expected, including words that make the line dead, so the trace does
    // not depend on how a candidate is judged.
    for (const std::string& word : Continuations::vocabulary()) expected += "try: show " + word + "\n";
    EXPECT_EQ(traced, expected);
}

} // namespace
} // namespace quib
