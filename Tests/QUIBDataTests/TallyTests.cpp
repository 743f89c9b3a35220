/*
 * Checks how a selection of atoms is counted and how the count is put into words. Counting runs
 * through Tally::tally, on a small hand-built ensemble and on two mmCIF fixtures. Wording is
 * tested on Tally values written out by hand, so a counting error and a phrasing error show up in
 * different tests. Those values list the unit, then the numbers of atoms, residues, chains and
 * models.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Selection/Tally.hpp"

using namespace quib;

namespace {

// Three models of two one-residue chains, two atoms per residue; each model has its own rows.
Structure ensemble() {
    Structure s;
    s.chains = std::vector<Chain>{Chain{"A", "A", "1", {}}, Chain{"B", "B", "1", {}}};
    std::vector<Residue> rows(6);
    // Row r owns the half-open atom range 2r to 2r+2, and rows alternate between the chains. Row
    // 3, for example, holds atoms 6 and 7 in chain B of model 2.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        rows[r].chainIndex = std::int64_t(r % 2);
        rows[r].atoms = {std::int64_t(2 * r), std::int64_t(2 * r + 2)};
    }
    s.residues = rows;
    s.atoms.x = std::vector<float>(12, 0.f);
    // These two columns must agree with the atom ranges of the rows above: atoms 4 to 7 are model
    // 2 and belong to rows 2 and 3.
    s.atoms.modelNumber = std::vector<std::int32_t>{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    s.atoms.residueIndex = std::vector<std::int32_t>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    s.modelNumbers = {1, 2, 3};
    return s;
}

} // namespace

TEST(Tally, CountsAnEnsembleOnceInItsLowestModel) {
    const Structure s = ensemble();
    struct Case {
        std::vector<std::int64_t> atoms;
        Tally expected;
    };
    // Counts come from the lowest model touched, and the last number says how many models are
    // touched. For atoms 3, 8 and 9 the lowest is model 1, which holds only atom 3, so the result
    // is one atom, one residue, one chain and two models. An empty selection still reports one
    // model.
    const std::vector<Case> cases = {
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, Tally{Tally::Unit::residues, 4, 2, 2, 3}},
        {{4, 5, 6, 7}, Tally{Tally::Unit::residues, 4, 2, 2, 1}}, // inside model 2 only: counted in full
        {{3, 8, 9}, Tally{Tally::Unit::residues, 1, 1, 1, 2}},
        {{5, 8}, Tally{Tally::Unit::residues, 1, 1, 1, 2}}, // the lowest model, not the first atom's
        {{}, Tally{Tally::Unit::residues, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.atoms));
        EXPECT_EQ(Tally::tally(s, Selection(s.atomCount(), c.atoms), Tally::Unit::residues), c.expected);
    }
    // The chains are shared by all three models, so the answer is 2 and not 6.
    EXPECT_EQ(Tally::tally(s, Selection::all(s.atomCount()), Tally::Unit::chains).answer(), 2);
}

// Chains as the file names them: ligands and waters filed under label chains
// of their own add none.
TEST(Tally, ChainsAreTheFilesAuthorChains) {
    for (const auto& [entry, chains] : std::vector<std::pair<const char*, std::int64_t>>{{"1cbs", 1}, {"1ake", 2}}) {
        SCOPED_TRACE(entry);
        const Structure s =
            StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / (std::string(entry) + ".cif"));
        // Without more label chains than author chains in the fixture, the next checks could not
        // tell the two ways of counting apart.
        EXPECT_GT(std::int64_t(s.chains.size()), chains);
        const Tally all = Tally::tally(s, Selection::all(s.atomCount()), Tally::Unit::chains);
        EXPECT_EQ(all.answer(), chains);
        // The bracket right after the noun also shows that no phrase about models comes between
        // them.
        EXPECT_EQ(all.sentence("chains").starts_with(std::to_string(chains) + (chains == 1 ? " chain (" : " chains (")),
                  true)
            << all.sentence("chains");
    }
}

TEST(Tally, Sentences) {
    using U = Tally::Unit;
    struct Case {
        Tally tally;
        std::optional<std::string> noun;
        std::string expected;
    };
    // Chains are mentioned only when there are several and they are not the unit itself, and
    // models only when there are several. The bracket holds the other levels: residues for an atom
    // count, atoms for a residue count, both for chains. A given noun replaces the unit's name and
    // is made singular for 1, including the phrase after "in".
    const std::vector<Case> cases = {
        {Tally{U::residues, 120, 10, 1, 1}, std::nullopt, "10 residues (120 atoms)"},
        {Tally{U::residues, 120, 10, 2, 1}, std::nullopt, "10 residues in 2 chains (120 atoms)"},
        {Tally{U::atoms, 1, 1, 1, 1}, std::nullopt, "1 atom (1 residue)"},
        {Tally{U::chains, 900, 100, 2, 3}, std::nullopt, "2 chains in each of 3 models (100 residues, 900 atoms)"},
        {Tally{U::chains, 10, 2, 1, 1}, std::nullopt, "1 chain (2 residues, 10 atoms)"},
        {Tally{U::atoms, 40, 3, 2, 20}, std::nullopt, "40 atoms in 2 chains in each of 20 models (3 residues)"},
        {Tally{U::residues, 3, 1, 1, 1}, "waters", "1 water (3 atoms)"},
        {Tally{U::residues, 0, 0, 0, 1}, std::nullopt, "0 residues (0 atoms)"},
        {Tally{U::residues, 8, 1, 1, 1}, "helices", "1 helix (8 atoms)"},
        {Tally{U::residues, 6, 1, 1, 1}, "cysteines in disulphides", "1 cysteine in a disulphide (6 atoms)"},
        {Tally{U::residues, 12, 2, 1, 1}, "cysteines in disulphides", "2 cysteines in disulphides (12 atoms)"},
        {Tally{U::atoms, 1, 1, 1, 1}, "metal atoms", "1 metal atom (1 residue)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.tally.sentence(c.noun), c.expected);
    }
    // parts gives the same wording as sentence, split before the bracket and without its
    // parentheses.
    EXPECT_EQ((Tally{U::chains, 900, 100, 2, 3}.parts()),
              (Tally::Parts{"2 chains in each of 3 models", "100 residues, 900 atoms"}));
}

TEST(Tally, NumberAgreement) {
    struct Case {
        std::string noun;
        std::int64_t count;
        std::string expected;
    };
    // Only a count of 1 asks for the singular; zero takes the plural. The singular depends on the
    // ending: helices becomes helix, bodies becomes body and matches loses "es", while the double
    // s of glass is no plural and stays.
    const std::vector<Case> cases = {
        {"helices", 1, "helix"},   {"strands", 1, "strand"},   {"waters", 1, "water"}, {"bodies", 1, "body"},
        {"matches", 1, "match"},   {"boxes", 1, "box"},        {"glass", 1, "glass"},  {"sheep", 1, "sheep"},
        {"helices", 0, "helices"}, {"residue", 2, "residues"}, {"box", 3, "box"},      {"sheep", 0, "sheeps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noun + " " + std::to_string(c.count));
        EXPECT_EQ(Tally::name(c.noun, c.count), c.expected);
    }
}

TEST(Tally, UnitAndNounOfAnEntity) {
    using U = Tally::Unit;
    struct Case {
        Entity entity;
        U unit;
        std::optional<std::string> noun;
    };
    // Where the noun is absent, a sentence falls back on the unit's name, so a protein selection
    // is counted simply in residues.
    const std::vector<Case> cases = {
        {Entity::atoms, U::atoms, "atoms"},
        {Entity::hydrogens, U::atoms, "hydrogens"},
        {Entity::metals, U::atoms, "metal atoms"},
        {Entity::heteroatoms, U::atoms, "heteroatoms"},
        {Entity::chains, U::chains, "chains"},
        {Entity::residues, U::residues, "residues"},
        {Entity::sidechains, U::residues, "sidechains"},
        {Entity::water, U::residues, "waters"},
        {Entity::helices, U::residues, "helices"},
        {Entity::sheets, U::residues, "strands"},
        {Entity::loops, U::residues, "loops"},
        {Entity::disulfides, U::residues, "cysteines in disulphides"},
        {Entity::protein, U::residues, std::nullopt},
        {Entity::nucleicAcid, U::residues, std::nullopt},
        {Entity::pocket, U::residues, std::nullopt},
        {Entity::background, U::residues, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entity.rawValue()));
        EXPECT_EQ(Tally::unitFor(c.entity), c.unit);
        EXPECT_EQ(Tally::noun(c.entity), c.noun);
    }
    EXPECT_EQ(U::fromRawValue("residues"), U(U::residues));
    // Raw values match exactly, capitals included; an unknown one gives an empty optional and does
    // not throw.
    EXPECT_EQ(U::fromRawValue("Atoms"), std::nullopt);
}
