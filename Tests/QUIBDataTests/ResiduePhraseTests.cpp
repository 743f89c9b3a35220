/*
 * Checks the conversion between residue or atom indices and English phrases such as "residue 45 of
 * chain A". One small hand-built structure supplies rows that are usable, lack a number or have no
 * atoms, and the tests pass valid, repeated and out-of-range indices over it. Phrases are also
 * read back into number and chain, which is what lets a list of them be merged by chain.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Analysis/ResiduePhrase.hpp"

using namespace quib;

namespace {

// The number is optional because a residue without an author number cannot be phrased, whether or
// not it was observed.
Residue row(std::string comp, std::optional<std::int64_t> number, std::int64_t chain, bool observed, IndexRange atoms) {
    Residue r;
    r.compID = std::move(comp);
    r.authSeqID = number;
    r.chainIndex = chain;
    r.isObserved = observed;
    r.atoms = atoms;
    return r;
}

// Rows: 0 ALA 45/A, 1 GLY 46/A, 2 HOH without a number/A, 3 SER 12/B,
// 4 MET -3/B known only from the sequence (no atoms).
Structure sample() {
    Structure s;
    // Ranges are half-open: chain A holds rows 0 to 2 and chain B rows 3 and 4. They must agree
    // with the chainIndex given to each row below.
    s.chains = std::vector<Chain>{Chain{"A", "A", "1", {0, 3}}, Chain{"B", "B", "1", {3, 5}}};
    s.residues = std::vector<Residue>{row("ALA", 45, 0, true, {0, 3}), row("GLY", 46, 0, true, {3, 4}),
                                      row("HOH", std::nullopt, 0, true, {4, 5}), row("SER", 12, 1, true, {5, 6}),
                                      row("MET", -3, 1, false, {6, 6})};
    s.atoms.x = std::vector<float>(6, 0.f);
    // One entry per atom, matching the atom ranges above: atoms 0 to 2 belong to row 0, and atoms
    // 3, 4 and 5 to rows 1, 2 and 3. Row 4 is never named because its range is empty.
    s.atoms.residueIndex = std::vector<std::int32_t>{0, 0, 0, 1, 2, 3};
    return s;
}

using Phrases = std::vector<std::string>;

} // namespace

TEST(ResiduePhrase, OneResidue) {
    const Structure s = sample();
    struct Case {
        std::int64_t row;
        std::optional<std::string> phrase, reading;
    };
    // Row 4 still gets a phrase although it has no atoms; only a missing number or a row outside 0
    // to 4 gives nothing.
    const std::vector<Case> cases = {
        {0, "residue 45 of chain A", "Residue ALA 45 of chain A"},
        {4, "residue -3 of chain B", "Residue MET -3 of chain B"},
        {2, std::nullopt, std::nullopt}, // observed, but no author number
        {-1, std::nullopt, std::nullopt},
        {5, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(ResiduePhrase::of(c.row, s), c.phrase);
        EXPECT_EQ(ResiduePhrase::reading(c.row, s), c.reading);
    }
}

TEST(ResiduePhrase, ListsKeepFirstAppearanceAndSkipUnusableRows) {
    const Structure s = sample();
    // The second 1 is a repeat, -1 and 9 are out of range and row 2 has no number, which leaves
    // rows 1, 0 and 3 in that order.
    EXPECT_EQ(ResiduePhrase::ofResidues({1, 1, 0, -1, 9, 2, 3}, s),
              (Phrases{"residue 46 of chain A", "residue 45 of chain A", "residue 12 of chain B"}));
    // Unlike ofResidues, this also drops row 4, which has a number but was not observed.
    EXPECT_EQ(ResiduePhrase::observed({4, 0, 4, 7, 0}, s), (Phrases{"residue 45 of chain A"}));
    EXPECT_EQ(ResiduePhrase::ofAtoms({0, 1, 2}, s), (Phrases{"residue 45 of chain A"}));
    // Atoms map to rows 3, 2, 0, 1 and 0 once -1 and 99 are dropped; row 2 has no number and the
    // second 0 is a repeat.
    EXPECT_EQ(ResiduePhrase::ofAtoms({5, -1, 99, 4, 0, 3, 2}, s),
              (Phrases{"residue 12 of chain B", "residue 45 of chain A", "residue 46 of chain A"}));
}

TEST(ResiduePhrase, PartsReadOnlyTheSingularForm) {
    using P = ResiduePhrase::Parts;
    EXPECT_EQ(ResiduePhrase::parts("residue -3 of chain B"), (P{"-3", "B"}));
    // Extra spaces are tolerated at the ends and between words, but the case of "residue" is not.
    EXPECT_EQ(ResiduePhrase::parts("  residue  45 of chain A "), (P{"45", "A"}));
    EXPECT_EQ(ResiduePhrase::parts("residues 45 and 46 of chain A"), std::nullopt);
    EXPECT_EQ(ResiduePhrase::parts("Residue 45 of chain A"), std::nullopt);
    EXPECT_EQ(ResiduePhrase::parts("residue 45 of chain"), std::nullopt);
}

TEST(ResiduePhrase, ListedMergesByChain) {
    struct Case {
        Phrases phrases;
        std::string expected;
    };
    // Chains come out in order of first appearance, so 46 joins 45 ahead of chain B. Repeats are
    // kept here, since removing them is the job of the functions that build the lists.
    const std::vector<Case> cases = {
        {{}, ""},
        {{"residue 45 of chain A"}, "residue 45 of chain A"},
        {{"residue 45 of chain A", "residue 46 of chain A"}, "residues 45 and 46 of chain A"},
        {{"residue 45 of chain A", "residue 12 of chain B", "residue 46 of chain A"},
         "residues 45 and 46 of chain A and residue 12 of chain B"},
        {{"residue 7 of chain A", "residue 7 of chain A"}, "residues 7 and 7 of chain A"},
        // A phrase that does not read leaves every phrase as given.
        {{"residue 1 of chain A", "residues 45 and 46 of chain A", "residue 2 of chain A"},
         "residue 1 of chain A and residues 45 and 46 of chain A and residue 2 of chain A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(ResiduePhrase::listed(c.phrases), c.expected);
    }
}
