/*
 * Checks the one-letter residue code lookup against expected letters, and today's date against the
 * C library's UTC calendar.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "QUIBData/Model/OneLetterCodes.hpp"
#include "QUIBData/Model/Structure.hpp"

using namespace quib;

TEST(OneLetterCodes, Lookups) {
    const auto& table = Aligner::oneLetterTable();
    EXPECT_EQ(table.size(), 42u);
    struct Case {
        const char* name;
        std::optional<char> letter;
    };
    // An empty letter means no code: lower-case "ala" and padded " ALA" must both miss, so names
    // have to match exactly.
    const Case cases[] = {
        {"MSE", 'M'}, {"SEC", 'U'}, {"PYL", 'O'}, {"HYP", 'P'}, {"M3L", 'K'}, {"DT", 'T'}, {"U", 'U'},
        {"TRP", 'W'}, {"HOH", {}},  {"ala", {}},  {" ALA", {}}, {"DI", {}},   {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Aligner::oneLetter(c.name), c.letter) << c.name;
    // Every standard amino acid of the component sets reads as a letter.
    for (const std::string& id : ComponentRef::aminoAcids()) EXPECT_TRUE(Aligner::oneLetter(id)) << id;
}

TEST(OneLetterCodes, TodayIsTheUTCDay) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const std::string today = Aligner::today();
        std::tm utc{};
        gmtime_r(&before, &utc);
        char expected[16];
        std::strftime(expected, sizeof expected, "%Y-%m-%d", &utc);
        // A UTC day has 86400 seconds, so differing quotients mean midnight fell between the two
        // clock readings and either date could be right; the first pass then leaves the check to
        // the second.
        if (std::time(nullptr) / 86400 != before / 86400) continue; // crossed midnight meanwhile
        EXPECT_EQ(today, expected);
        return;
    }
}
