/*
 * Checks two text helpers behind the context bar: the one-line summary of a structure and the
 * completion offered for a typed word. Structures come from mmCIF fixtures or are built atom by
 * atom, go through ContextBar::provenance, and the whole line is compared, so wording, order and
 * separators are all pinned. The completion cases pass typed text and a candidate list straight to
 * Completion::suggest, with no structure involved.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "../QUIBDataTests/BuiltStructures.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBStyle/Panels/ContextBar.hpp"

namespace quib {
namespace {

using testing::StructureBuilder;

Structure fixture(const char* name) {
    return StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / name);
}

TEST(ContextBar, ProvenanceOfDepositedEntries) {
    EXPECT_EQ(ContextBar::provenance(fixture("1ubq.cif"), std::nullopt),
              "X-ray · 1.80 Å · 1 chain · 76 residues · 58 waters · 660 atoms");
    const std::string withGaps = ContextBar::provenance(fixture("2vqc.cif"), std::nullopt);
    // The tail alone is checked here: unplaced residues come last in the line, straight after the
    // atom count.
    EXPECT_TRUE(withGaps.ends_with(" atoms · 48 not modelled")) << withGaps;
}

// Two chains sharing an author id, one water, one unplaced residue.
Structure small(ExperimentalMethod method, std::optional<float> resolution) {
    Structure s = StructureBuilder()
                      .chain("A")
                      .residue("ALA", 1)
                      .atom("CA", "C", 0, 0, 0)
                      .residue("GLY", 2)
                      .chain("A", "1", "B")
                      .residue("SER", 3)
                      .atom("CA", "C", 1, 0, 0)
                      .residue("HOH", 101)
                      .hetatm("O", "O", 2, 0, 0)
                      .build();
    s.method = method;
    // The header is created just when there is a resolution to hold, so a case with std::nullopt
    // also covers a structure whose header was not set here.
    if (resolution) {
        s.header = PDBHeader{};
        s.header->resolution = resolution;
    }
    return s;
}

// The two chains of small() share author id A and count as one chain. ALA, GLY and SER make 3
// residues, the water is counted apart, and GLY, which has no atom, is the 1 not modelled. A
// resolution of 0 is treated like a missing one and prints no piece.
TEST(ContextBar, PiecesAppearOnlyWhenTheyHoldSomething) {
    struct Case {
        ExperimentalMethod method;
        std::optional<float> resolution;
        std::optional<std::string> simulating;
        std::string line;
    };
    const std::vector<Case> cases{
        {ExperimentalMethod::xray, 2.5f, std::nullopt,
         "X-ray · 2.50 Å · 1 chain · 3 residues · 1 waters · 3 atoms · 1 not modelled"},
        {ExperimentalMethod::predicted, std::nullopt, std::nullopt,
         "predicted · 1 chain · 3 residues · 1 waters · 3 atoms · 1 not modelled"},
        {ExperimentalMethod::nmr, 0.f, std::nullopt,
         "NMR · 1 chain · 3 residues · 1 waters · 3 atoms · 1 not modelled"},
        {ExperimentalMethod::unknown, std::nullopt, "deuteranopia",
         "method not stated · 1 chain · 3 residues · 1 waters · 3 atoms · 1 not modelled · simulating deuteranopia — not the figure"},
        {ExperimentalMethod::electronMicroscopy, 3.1f, std::nullopt,
         "cryo-EM · 3.10 Å · 1 chain · 3 residues · 1 waters · 3 atoms · 1 not modelled"},
    };
    for (const auto& c : cases) EXPECT_EQ(ContextBar::provenance(small(c.method, c.resolution), c.simulating), c.line);

    // With no water and no unplaced residue, both of those pieces drop out. Chains, residues and
    // atoms stay even at zero, as the empty structure below shows.
    const Structure bare = StructureBuilder()
                               .chain("A")
                               .residue("ALA", 1)
                               .atom("CA", "C", 0, 0, 0)
                               .chain("B")
                               .residue("ALA", 1)
                               .atom("CA", "C", 0, 0, 0)
                               .build();
    EXPECT_EQ(ContextBar::provenance(bare, std::nullopt), "method not stated · 2 chains · 2 residues · 2 atoms");
    EXPECT_EQ(ContextBar::provenance(Structure{}, std::nullopt), "method not stated · 0 chains · 0 residues · 0 atoms");
}

// Typed text is trimmed and matched as a prefix without regard to case, and list order decides
// between matches. A candidate must be longer than the typed text: "1ubq" skips "1UBQ" and takes
// "1UBQA". Blank text matches the first candidate, if there is one.
TEST(Completion, SuggestsTheFirstLongerCandidateInItsOwnCase) {
    struct Case {
        std::string typed;
        std::vector<std::string> among;
        std::optional<std::string> suggestion;
    };
    const std::vector<Case> cases{
        {"", {}, std::nullopt},           {"   \n", {"1UBQ", "4HHB"}, "1UBQ"},
        {"1u", {"1UBQ", "1ubx"}, "1UBQ"}, {" 1ub\t", {"4HHB", "1ubx", "1UBQ"}, "1ubx"},
        {"1ubq", {"1UBQ"}, std::nullopt}, {"1ubq", {"1UBQ", "1UBQA"}, "1UBQA"},
        {"9z", {"1UBQ"}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Completion::suggest(c.typed, c.among), c.suggestion) << c.typed;
    // Copied into a vector so that the contents compare whatever container holds them; halves are
    // exact in binary, so plain equality is enough.
    EXPECT_EQ(std::vector<double>(ContextBar::offeredContours.begin(), ContextBar::offeredContours.end()),
              (std::vector<double>{1.0, 1.5, 2.0, 2.5, 3.0}));
}

} // namespace
} // namespace quib
