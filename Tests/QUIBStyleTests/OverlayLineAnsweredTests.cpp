/*
 * Checks how OverlayLine::Answered::said splits a sentence into a value and its criteria, with a
 * limit counted in characters, not bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "QUIBStyle/Panels/OverlayLine.hpp"

namespace quib {
namespace {

TEST(OverlayLineAnswered, SaidCutsAtTheEarliestSeparatorWithinSeventyCharacters) {
    struct Case {
        std::string sentence, value, criteria;
    };
    const std::string seventy(70, 'a');
    std::string accented(69, 'e');
    accented += "é"; // 70 characters, 71 bytes
    // A separator is a colon or full stop followed by a space, so "a:b. c" is cut after "a:b".
    // Seventy characters before it still split; with seventy-one the whole sentence stays as the
    // value and the criteria are empty.
    for (const Case& c : std::vector<Case>{
             {"There is nothing to redo.", "There is nothing to redo.", ""},
             {"12 residues: in chain A. More", "12 residues", "in chain A. More"},
             {"Undid `x`. Ctrl+Shift+Z puts it back: now", "Undid `x`", "Ctrl+Shift+Z puts it back: now"},
             {seventy + ": rest", seventy, "rest"},
             {seventy + "a: rest", seventy + "a: rest", ""},
             {accented + ". rest", accented, "rest"},
             {"a:b. c", "a:b", "c"},
         }) {
        const auto answered = OverlayLine::Answered::said(c.sentence);
        EXPECT_EQ(answered.value, c.value) << c.sentence;
        EXPECT_EQ(answered.criteria, c.criteria) << c.sentence;
        EXPECT_FALSE(answered.isFrozen);
    }
}

} // namespace
} // namespace quib
