/*
 * Runs PyMOL selection strings through PymolSelection::translate and checks the English phrase,
 * the sidechain and carbon flags, and the stored names reported back. The first test works with an
 * empty name map, the second resolves stored names through a filled one, and the third pins the
 * wording of refusals. The last two cover very long input and the way a distance is written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QUIBMigrate/MigrateError.hpp"
#include "QUIBMigrate/PymolSelection.hpp"

namespace quib {
namespace {

using Translated = PymolSelection::Translated;

// Keywords match in either case and with spaces around them, but a residue name keeps the case it
// was typed in: `RESN atp` gives "atp". An element symbol is raised instead, so `elem Fe` gives
// "FE". The rows `elem  H` and `elem h` give different phrases, so neither can stand in for the
// other.
TEST(PymolSelection, EachFormGivesItsNounAndRestrictions) {
    struct Case {
        const char* selection;
        const char* resolved;
        bool sidechains, carbons;
    };
    // A sidechain restriction shows up twice, in the flag and in the resolved noun: `chain B and
    // not name C+N+O` reads "sidechains in chain B". A carbon restriction shows up in the flag
    // alone, so `organic and elem C` still reads "the ligand".
    const Case cases[] = {
        {"organic", "the ligand", false, false},
        {"  Organic  ", "the ligand", false, false},
        {"(organic)", "the ligand", false, false},
        {"resn HOH", "water", false, false},
        {"resn wat", "water", false, false},
        {"resn ATP", "ATP", false, false},
        {"RESN atp", "atp", false, false},
        {"resi 10-20", "residues from 10 to 20", false, false},
        {"resi 42", "residue 42", false, false},
        {"chain A", "chain A", false, false},
        // The left side of `within` keeps PyMOL's atoms, or its residues under byres.
        {"polymer within 5 of organic", "atoms of the protein within 5 \u00c5 of the ligand", false, false},
        {"byres polymer within 5.0 of organic", "residues of the protein within 5 \u00c5 of the ligand", false, false},
        {"byres polymer within 5 of organic and not name C+N+O",
         "sidechains of the protein within 5 \u00c5 of the ligand", true, false},
        {"chain A within 4.5 of resn HEM", "atoms of chain A within 4.5 \u00c5 of HEM", false, false},
        {"byres chain A within 4.5 of resn HEM", "residues of chain A within 4.5 \u00c5 of HEM", false, false},
        {"resi 10-20 within 4 of organic", "residues from 10 to 20 within 4 \u00c5 of the ligand", false, false},
        {"elem Fe within 3.00 of organic", "atoms of element FE within 3 \u00c5 of the ligand", false, false},
        {"organic and elem C", "the ligand", false, true},
        {"organic and not hydro", "the ligand without hydrogens", false, false},
        {"chain B and not name C+N+O", "sidechains in chain B", true, false},
        {"resi 10-20 and not name c+n+o", "sidechains from 10 to 20", true, false},
        {"polymer and not name C+N+O", "sidechains", true, false},
        {"elem Fe", "atoms of element FE", false, false},
        {"elem  H", "atoms of element H", false, false},
        {"elem h", "hydrogens", false, false},
        {"hydro", "hydrogens", false, false},
        {"everything", "atoms", false, false},
        {"solvent", "water", false, false},
        {"metals", "metals", false, false},
        {"backbone", "backbone", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        // With an empty map no word can be a stored name, which is why references must stay empty
        // for each row.
        const Translated t = PymolSelection::translate(c.selection, {});
        EXPECT_EQ(t.resolvedNoun(), c.resolved);
        EXPECT_EQ(t.sidechainsOnly, c.sidechains);
        EXPECT_EQ(t.carbonsOnly, c.carbons);
        EXPECT_TRUE(t.references.empty());
    }
}

TEST(PymolSelection, StoredSelectionsAreFollowedAndNamed) {
    const PymolSelection::Names names = {
        {"lig", Translated{"the ligand", false, true, {}}},
        {"site", Translated{"residues of the protein within 5 \u00c5 of the ligand", false, false, {}}}};
    // The stored `lig` has its carbons flag set, yet using the bare name gives a clear flag. The
    // flag comes from the `and elem C` written in the selection itself, as the next check shows.
    EXPECT_EQ(PymolSelection::translate("lig", names), (Translated{"the ligand", false, false, {"lig"}}));
    EXPECT_EQ(PymolSelection::translate("lig and elem C", names), (Translated{"the ligand", false, true, {"lig"}}));
    // The stored phrase starts with "residues of", and the restriction turns that start into
    // "sidechains of" while the rest stays as it was.
    EXPECT_EQ(PymolSelection::translate("site and not name C+N+O", names).resolvedNoun(),
              "sidechains of the protein within 5 \u00c5 of the ligand");
    // A stored phrase on the left of `within` is used whole, without a second "atoms of" in front.
    // References follow the order of appearance, left side first.
    const Translated nested = PymolSelection::translate("site within 3 of lig", names);
    EXPECT_EQ(nested.noun, "residues of the protein within 5 \u00c5 of the ligand within 3 \u00c5 of the ligand");
    EXPECT_EQ(nested.references, (std::vector<std::string>{"site", "lig"}));
}

// The message quotes the part that failed, not always the whole input: `name CA within 4 of
// organic` is refused for `name CA` alone. One pair of brackets is accepted in the table further
// up, two are not.
TEST(PymolSelection, WhatHasNoPhraseIsRefusedNamingThePartThatFailed) {
    const std::pair<const char*, const char*> cases[] = {
        {"name CA", "name CA"},
        {"((organic))", "((organic))"},
        {"organic and elem Cl", "organic and elem Cl"},
        {"name CA within 4 of organic", "name CA"},
        {"sticks", "sticks"},
        // Single atoms' side chains have no phrase.
        {"polymer within 5 of organic and not name C+N+O", "polymer within 5 of organic and not name C+N+O"},
        {"chain A within 5 of organic and not name C+N+O", "chain A within 5 of organic and not name C+N+O"},
    };
    for (const auto& [selection, named] : cases) {
        SCOPED_TRACE(selection);
        try {
            PymolSelection::translate(selection, {});
            // Reached when nothing was thrown. It records a failure without ending the test, so
            // the remaining rows still run.
            ADD_FAILURE() << "translated";
        } catch (const MigrateError& error) {
            EXPECT_EQ(error.kind(), MigrateError::Kind::untranslatableSelection);
            EXPECT_EQ(error.description(),
                      std::string("Cannot translate PyMOL selection \"") + named + "\" \u2014 not guessing.");
        }
    }
}

TEST(PymolSelection, AMegabyteLineIsRefusedOrTranslatedWithoutExhaustingTheStack) {
    // The repeated piece is 20 characters, so a mebibyte holds 52,429 nested `within` clauses. A
    // translator that recursed once per clause would need that many stack frames, so the refusal
    // has to come before such a descent.
    std::string nested;
    while (nested.size() < (1u << 20)) nested += "chain A within 1 of ";
    nested += "organic";
    EXPECT_THROW(PymolSelection::translate(nested, {}), MigrateError);

    for (const std::string& line :
         {"resn " + std::string(1u << 20, 'X'), "polymer" + std::string(1u << 20, ' ') + "within 5 of organic"})
        EXPECT_THROW(PymolSelection::translate(line, {}), MigrateError);
    // Within the bound, the slowest case: every start position faces the whole run of spaces.
    const std::string spaces =
        "polymer" + std::string(PymolSelection::longestSelection - 32, ' ') + "within 5 of organic";
    // The words take 7 + 19 = 26 characters and the spaces longestSelection - 32, so this line is
    // 6 short of the bound. It must translate as if one space stood there.
    EXPECT_EQ(PymolSelection::translate(spaces, {}).noun, "atoms of the protein within 5 \u00c5 of the ligand");
}

// The trimming keeps the digits as typed: the 24-digit number would lose digits if it went through
// a float. A fraction goes only when it is all zeros, so "4.00" becomes "4" but "4.5" stays, and
// "1.2.3", which is no number, is returned unchanged.
TEST(PymolSelection, DistancesLoseOnlyAZeroFraction) {
    const std::pair<const char*, const char*> cases[] = {
        {"5.0", "5"}, {"4.00", "4"},      {"4.5", "4.5"},
        {"4", "4"},   {"1.2.3", "1.2.3"}, {"123456789012345678901234.0", "123456789012345678901234"},
    };
    for (const auto& [given, written] : cases) EXPECT_EQ(PymolSelection::trimZero(given), written) << given;
}

} // namespace
} // namespace quib
