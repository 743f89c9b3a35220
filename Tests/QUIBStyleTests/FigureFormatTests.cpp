/*
 * Checks the words for figure formats: which ones can be written, which are vector, which name
 * coordinates, and which a script may use though no writer handles them.
 * FigureFormat::fromRawValue takes the exact lower-case word, while named, isVector, isCoordinates
 * and refusal ignore case. The tests run on plain words and tables and share no state.
 */
#include "QUIBStyle/Look/FigureFormat.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace quib {
namespace {

TEST(FigureFormat, CasesInOrderWithTheirWordsAndKind) {
    struct Case {
        FigureFormat::Value format;
        std::string_view raw;
        bool vector;
    };
    const Case cases[] = {
        {FigureFormat::png, "png", false},
        {FigureFormat::pdf, "pdf", true},
        {FigureFormat::svg, "svg", true},
        {FigureFormat::tiff, "tiff", false},
    };
    const auto& all = FigureFormat::allCases();
    // The loop below indexes cases by the position in allCases, so a format added without a row
    // has to stop the test here.
    ASSERT_EQ(all.size(), std::size(cases));
    for (std::size_t k = 0; k < all.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(all[k], c.format);
        EXPECT_EQ(all[k].rawValue(), c.raw);
        EXPECT_EQ(all[k].vector(), c.vector);
        // The requestable list is parallel to allCases, so a new format has to take the same place
        // in both.
        EXPECT_EQ(FigureFormat::requestable[k], c.raw);
        EXPECT_EQ(FigureFormat::fromRawValue(c.raw), all[k]);
    }
    // Coordinate words form a separate list, compared in order; the next test shows that none of
    // them names a FigureFormat.
    EXPECT_EQ(FigureFormat::coordinates, (std::array<std::string_view, 3>{"pdb", "cif", "mmcif"}));

    // Exercises the hash together with equality: two formats that compared equal would shrink the
    // set.
    std::unordered_set<FigureFormat> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), all.size());
}

TEST(FigureFormat, WordsAreReadInAnyCaseButRawValuesOnlyInLowerCase) {
    struct Case {
        std::string_view word;
        std::optional<FigureFormat> raw, named;
        bool vector, coordinates;
    };
    // Words are not trimmed and have no aliases, so " png" and "tif" name nothing. The vector flag
    // is false for raster formats and for unknown words alike, so false alone does not prove that
    // a word is a known format.
    const Case cases[] = {
        {"png", FigureFormat::png, FigureFormat::png, false, false},
        {"PNG", std::nullopt, FigureFormat::png, false, false},
        {"SVG", std::nullopt, FigureFormat::svg, true, false},
        {"Pdf", std::nullopt, FigureFormat::pdf, true, false},
        {"tiff", FigureFormat::tiff, FigureFormat::tiff, false, false},
        {"tif", std::nullopt, std::nullopt, false, false},
        {"eps", std::nullopt, std::nullopt, false, false},
        {"", std::nullopt, std::nullopt, false, false},
        {" png", std::nullopt, std::nullopt, false, false},
        {"mmCIF", std::nullopt, std::nullopt, false, true},
        {"PDB", std::nullopt, std::nullopt, false, true},
        {"cif", std::nullopt, std::nullopt, false, true},
        {"pdbx", std::nullopt, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word));
        EXPECT_EQ(FigureFormat::fromRawValue(c.word), c.raw);
        EXPECT_EQ(FigureFormat::named(c.word), c.named);
        EXPECT_EQ(FigureFormat::isVector(c.word), c.vector);
        EXPECT_EQ(FigureFormat::isCoordinates(c.word), c.coordinates);
    }
}

TEST(FigureFormat, RefusesOnlyAcceptedWordsThatNoWriterHandles) {
    // Of these six words only eps and jpeg have no FigureFormat, so they alone can be refused.
    const std::vector<std::string> language = {"png", "pdf", "svg", "tiff", "eps", "jpeg"};
    struct Case {
        std::string_view word;
        std::vector<std::string> accepted;
        std::optional<std::string> refusal;
    };
    // A refusal needs two things: the lower-cased word is in the accepted list, and no
    // FigureFormat has that name. "PDF" gives none because it can be written, and "gif" none
    // because the list lacks it. The sentence quotes the lower-cased word, so "Jpeg" appears as
    // `jpeg`.
    const Case cases[] = {
        {"PDF", {"pdf"}, std::nullopt},
        {"pdf", {}, std::nullopt},
        {"eps", {}, std::nullopt},
        {"eps", language, "`eps` is a format QUIB accepts in a script but cannot write."},
        {"EPS", language, "`eps` is a format QUIB accepts in a script but cannot write."},
        {"Jpeg", language, "`jpeg` is a format QUIB accepts in a script but cannot write."},
        // The list is compared exactly: a capitalised entry accepts no word.
        {"eps", {"EPS"}, std::nullopt},
        {"gif", language, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word));
        EXPECT_EQ(FigureFormat::refusal(c.word, c.accepted), c.refusal);
    }
}

} // namespace
} // namespace quib
