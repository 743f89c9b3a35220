/*
 * Checks two things: how deeply brackets nest in a JSON text, and in what words an oversized or
 * overly deep document is turned away. Nesting is counted on raw text, well formed or not. A
 * refusal is an optional string, so an empty optional means the document may be read.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QUIBCore/JSONLimits.hpp"

using namespace quib;

namespace {

// Gives balanced text, so nested(9) is 18 bytes and nine deep.
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

} // namespace

TEST(JSONLimits, NestingCountsOpenContainersOutsideStrings) {
    struct Case {
        std::string text;
        std::size_t depth;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"17", 0},
        {"[]", 1},
        {R"({"a":[{"b":[]}],"c":{}})", 4},
        // Brackets and escaped quotes inside strings are text.
        {R"(["[[[", "\"[[", "\\", {"k[": "]"}])", 2},
        {R"(["\"]"])", 1},
        // Unclosed, and closed beyond opening: never below zero.
        {"[[[[", 4},
        {"]]]][", 1},
        {nested(300), 300},
    };
    // The bound of 1000 lies above the deepest case, 300, so no count here is cut short.
    for (const Case& c : cases) EXPECT_EQ(JSONLimits::nesting(c.text, 1000), c.depth) << c.text;
    // Counting stops one past the bound asked about.
    EXPECT_EQ(JSONLimits::nesting(std::string(1'000'000, '['), 64), 65u);
}

TEST(JSONLimits, DocumentsBeyondTheirKindsBoundsAreRefusedInWords) {
    const JSONLimits limits{100, 8, "test documents"};
    EXPECT_EQ(limits.refusal(nested(8), "this one"), std::nullopt);
    EXPECT_EQ(limits.refusal(nested(9), "this one"),
              "this one is nested deeper than 8 levels; test documents are read to a depth of 8");
    // Exactly 100 bytes still passes: the limit itself is allowed.
    EXPECT_EQ(limits.refusal(std::string(100, ' '), "this one"), std::nullopt);
    // The size is judged first, in whole or one-decimal units, in bytes when those would read alike.
    EXPECT_EQ(limits.refusal(std::string(101, '['), "this one"),
              "this one is 101 bytes; test documents are read up to 100 bytes");
    const JSONLimits sheets{1u << 20, 16, "style sheets"};
    struct Case {
        std::uint64_t bytes;
        std::string words;
    };
    // The last size needs the ull suffix, because 6 × 2^30 does not fit in 32 bits. One byte over
    // 1 MB would read as "1 MB" against "1 MB", hence the byte form.
    const std::vector<Case> cases = {
        {50u << 20, "big.json is 50 MB; style sheets are read up to 1 MB"},
        {(3u << 20) / 2, "big.json is 1.5 MB; style sheets are read up to 1 MB"},
        {(1u << 20) + 1, "big.json is 1048577 bytes; style sheets are read up to 1048576 bytes"},
        {6ull << 30, "big.json is 6 GB; style sheets are read up to 1 MB"},
    };
    for (const Case& c : cases) EXPECT_EQ(sheets.sizeRefusal(c.bytes, "big.json"), c.words);
    EXPECT_EQ(sheets.sizeRefusal(1u << 20, "big.json"), std::nullopt);
}
