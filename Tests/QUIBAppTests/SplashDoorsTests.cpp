/*
 * Checks the splash window's text and the statements its entry points send, then the cached
 * listing of the bundled sample folder. The splash functions are pure: bundled names are put in
 * order, the first of them feeds the placeholder, and each door turns an entry into script lines
 * that start with a load. The shelf keeps the names it last listed and compares the folder's
 * modification time to decide whether to list again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QUIBApp/Session/SampleShelf.hpp"
#include "QUIBApp/Window/SplashDoors.hpp"

namespace quib {
namespace {

using Names = std::vector<std::string>;

TEST(SplashDoorsTests, SamplesBring1atpToTheFrontAndFeedThePlaceholderNoteAndStarters) {
    struct Case {
        Names bundled, samples;
        std::string placeholder;
    };
    // The first name equal to 1atp in any letter case moves to the front, and exact repeats of it
    // go. So "1ATP" leads and a later "1atp" stays, being spelt differently, while two "1atp"
    // become one. With no samples the placeholder falls back to 1ubq.
    const std::vector<Case> cases{
        {{"1atp", "1ubq", "4hhb"}, {"1atp", "1ubq", "4hhb"}, "1atp"},
        {{"1abc", "1atp", "2ptc"}, {"1atp", "1abc", "2ptc"}, "1atp"},
        {{"1ubq", "4hhb"}, {"1ubq", "4hhb"}, "1ubq"},
        {{"1ATP", "1abc", "1atp"}, {"1ATP", "1abc", "1atp"}, "1ATP"},
        {{"1abc", "1atp", "1atp"}, {"1atp", "1abc"}, "1atp"},
        {{}, {}, "1ubq"},
    };
    for (const Case& c : cases) {
        const Names samples = SplashDoors::samples(c.bundled);
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(SplashDoors::archivePlaceholder(samples), c.placeholder);
    }
    EXPECT_EQ(SplashDoors::sampleNote(3), "3 structures ship inside QUIB and open with the network off.");
    EXPECT_EQ(SplashDoors::sampleNote(1), "1 structures ship inside QUIB and open with the network off.");
    EXPECT_EQ(SplashDoors::startersText("1atp"),
              "Or start with a sentence. These open the built-in 1ATP and run on it.");
}

TEST(SplashDoorsTests, EveryDoorSendsItsStatementsInOrderWithTheEntryVerbatim) {
    // The order matters: the load comes first because the lines after it act on what it brings in.
    EXPECT_EQ(SplashDoors::archiveStatements("2ptc"),
              (Names{"load 2ptc", "show the protein as cartoon with shadows", "colour the protein by rainbow"}));
    EXPECT_EQ(SplashDoors::predictedStatements("P69905"),
              (Names{"load P69905", "show the protein as cartoon with shadows", "colour the protein by pLDDT"}));
    EXPECT_EQ(SplashDoors::smilesStatements("CC(=O)O"), Names{"load smiles CC(=O)O"});
    EXPECT_EQ(SplashDoors::exampleStatements("benzene"), Names{"load smiles c1ccccc1"});
    EXPECT_EQ(SplashDoors::exampleStatements("Benzene"), Names{}) << "names match exactly";
    EXPECT_EQ(SplashDoors::starterStatements("1ubq", "show the protein as cartoon"),
              (Names{"load 1ubq", "show the protein as cartoon"}));
    EXPECT_EQ(SplashDoors::starters().size(), 4u);
    EXPECT_EQ(SplashDoors::readableExtensionsLine(), ".cif \u00B7 .mmcif \u00B7 .bcif \u00B7 .pdb \u00B7 .ent");
    // rfind from position 0 finds the text at the very start or not at all, so this checks the
    // prefix and leaves the rest of the line free.
    EXPECT_EQ(SplashDoors::versionLine().rfind("QUIB " + SplashDoors::version() + " \u00B7 ", 0), 0u);
    EXPECT_FALSE(SplashDoors::predictedHost().empty());
}

TEST(SplashDoorsTests, TheWidestChipRowThatFitsIsShownAndTheLastWhenNoneFits) {
    // Widths run from widest to narrowest, and the answer is the index of the first that is no
    // wider than the offer. At 399 the 400 row is out and index 1 is shown; at 10 none fits, so
    // the last index, 3, is used.
    const std::vector<double> widths{400, 300, 200, 100};
    const std::vector<std::pair<double, std::size_t>> cases{{500, 0}, {400, 0}, {399, 1}, {250, 2}, {100, 3}, {10, 3}};
    for (const auto& [offered, shown] : cases) EXPECT_EQ(SplashDoors::fittingRow(widths, offered), shown) << offered;
}

TEST(SampleShelfTests, TheFolderIsListedOnceAndAgainOnlyWhenItChanges) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quib-sample-shelf";
    // The folder name is fixed, so anything left by an interrupted run is cleared before the
    // listings are counted.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    int listings = 0;
    SampleShelf shelf(folder, [&](const std::filesystem::path& at) {
        ++listings;
        Names names;
        for (const auto& entry : std::filesystem::directory_iterator(at)) names.push_back(entry.path().stem().string());
        return names;
    });
    EXPECT_TRUE(shelf.stale());
    EXPECT_TRUE(shelf.names().empty());
    // The first listing came back empty, and that empty result must be cached too; otherwise each
    // of these calls would list again.
    for (int k = 0; k < 5; ++k) shelf.names();
    EXPECT_EQ(listings, 1) << "an unchanged folder is not listed again";
    EXPECT_FALSE(shelf.stale());

    std::ofstream(folder / "1atp.cif") << "data_1atp\n";
    // A new entry moves the folder's time; set it apart in case the clock is coarse.
    std::filesystem::last_write_time(folder, std::filesystem::last_write_time(folder) + std::chrono::seconds(2));
    EXPECT_TRUE(shelf.stale());
    EXPECT_EQ(shelf.names(), Names{"1atp"});
    EXPECT_EQ(listings, 2);

    std::filesystem::remove_all(folder);
    EXPECT_TRUE(shelf.names().empty()) << "a folder that went lists nothing";
    EXPECT_EQ(listings, 2) << "and is not listed";
    // This lister would return a name if called, so empty names and an unchanged count together
    // show that an empty path is never listed.
    SampleShelf none({}, [&](const std::filesystem::path&) {
        ++listings;
        return Names{"x"};
    });
    EXPECT_TRUE(none.names().empty());
    EXPECT_EQ(listings, 2);
}

} // namespace
} // namespace quib
