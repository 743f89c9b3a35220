/*
 * Checks how a deposited site turns its free-text details and evidence into a label and a computed
 * flag. Hand-written rows cover the wording rules, then two mmCIF archive files go through the
 * reader, and their sites are compared in file order with known labels and member counts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Model/DepositedSite.hpp"

namespace quib {
namespace {

const std::filesystem::path fixtures = std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif";

TEST(DepositedSite, LabelAndEvidence) {
    struct Case {
        std::optional<std::string> details;
        std::optional<std::string> evidence;
        std::string label;
        bool computed;
    };
    // The first and third words and the count of seven decide the short form, whose label takes
    // the fifth and seventh words: "HEM" and "201" give "HEM 201 site". Other details stay
    // unchanged as the label, and "?", empty or absent details fall back to the id. The evidence
    // must equal "software" in any letter case, so a trailing space makes it false.
    const Case cases[] = {
        {"BINDING SITE FOR RESIDUE HEM A 201", "SOFTWARE", "HEM 201 site", true},
        // A run of spaces parts words like one space; the words between are not read.
        {"binding  site for residue ZN B 301", "software", "ZN 301 site", true},
        {" BINDING SITE FOR RESIDUE ZN B 301 ", "Software", "ZN 301 site", true},
        {"Binding pocket for ligand NAG C 5", "Author", "NAG 5 site", false},
        // A tab is no word break: six words.
        {"BINDING SITE FOR RESIDUE HEM\tA 201", std::nullopt, "BINDING SITE FOR RESIDUE HEM\tA 201", false},
        {"BINDING SITE FOR RESIDUE HEM A", "SOFTWARE ", "BINDING SITE FOR RESIDUE HEM A", false},
        {"BINDING SITE OF RESIDUE HEM A 201", std::nullopt, "BINDING SITE OF RESIDUE HEM A 201", false},
        {"CATALYTIC TRIAD", "software program", "CATALYTIC TRIAD", false},
        {"?", std::nullopt, "site AC3", false},
        {"", std::nullopt, "site AC3", false},
        {std::nullopt, "sOfTwArE", "site AC3", true},
    };
    for (const Case& c : cases) {
        const DepositedSite site{"AC3", c.details, c.evidence, std::nullopt, {}, 0};
        EXPECT_EQ(site.label(), c.label) << c.details.value_or("(none)");
        EXPECT_EQ(site.isComputed(), c.computed) << c.evidence.value_or("(none)");
    }
}

TEST(DepositedSite, ArchiveSitesOfAKinaseAndAGlobin) {
    // Member rows counted in each file's struct_site_gen; every one is placed or missing.
    struct Case {
        const char* file;
        std::vector<std::string> labels;
        std::vector<std::int64_t> members;
    };
    const Case cases[] = {
        {"1ake.cif", {"AP5 215 site", "AP5 215 site"}, {41, 37}},
        {"4hhb.cif",
         {"PO4 147 site", "PO4 147 site", "HEM 142 site", "HEM 148 site", "HEM 142 site", "HEM 148 site"},
         {1, 1, 16, 13, 15, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Structure s = MMCIFReader::read(fixtures / c.file);
        // Stops the test before the loop can index past the end of a shorter list.
        ASSERT_EQ(s.depositedSites.size(), c.labels.size());
        for (std::size_t k = 0; k < c.labels.size(); ++k) {
            const DepositedSite& site = s.depositedSites[k];
            EXPECT_EQ(site.label(), c.labels[k]) << site.id;
            EXPECT_TRUE(site.isComputed()) << site.id;
            EXPECT_EQ(site.declaredCount, c.members[k]) << site.id;
            // Members that match no residue must be counted in missing, not dropped.
            EXPECT_EQ(std::int64_t(site.residues.size()) + site.missing, c.members[k]) << site.id;
        }
    }
}

} // namespace
} // namespace quib
