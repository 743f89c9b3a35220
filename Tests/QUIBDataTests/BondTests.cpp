/*
 * Checks how bonds are inferred from atom positions and how the resulting table stores them, both
 * as an ordered bond list and as a partner list per atom. Small structures with hand-placed atoms
 * probe reach, excluded atoms, pruning and model separation. A multi-model entry read from disk
 * supplies a larger case: its models are cut out, repeated or reordered, and the expected bonds
 * are themselves an inference on one model. The helpers at the top flatten a table, cross-check
 * its two views, and compare an ensemble with its single model by shifting atom numbers. Bond
 * order counts in these comparisons, so finding the same bonds in another sequence fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/BondInference.hpp"
#include "QUIBData/Files/StructureFile.hpp"

using namespace quib;
using quib::testing::AtomExtras;
using quib::testing::StructureBuilder;

namespace {

using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Keeps the table's bond order and the order of each bond's ends, so comparing the result also
// checks sorting and that the lower atom comes first. The inter-residue flag is dropped; a test
// that cares about it has to compare Bond values.
Pairs pairsOf(const BondTable& table) {
    Pairs out;
    for (const Bond& b : table.bonds()) out.emplace_back(b.a, b.b);
    return out;
}

// Copies the partners out of the span in stored order, so a caller may sort or shift the result
// without touching the table.
std::vector<std::int32_t> listOf(const BondTable& table, std::int64_t atom) {
    const auto span = table.neighbours(atom);
    return {span.begin(), span.end()};
}

// Every bond appears once in each end's list and the lists hold nothing else.
void expectListsMatchBonds(const BondTable& table) {
    // Multisets rather than sets, so a partner listed twice fails instead of merging with its
    // duplicate. A bond 0–1 contributes (0, 1) and (1, 0), which must come from the lists of atoms
    // 0 and 1.
    std::multiset<std::pair<std::int32_t, std::int32_t>> fromLists, fromBonds;
    for (std::int64_t atom = 0; atom < table.perAtomCount(); ++atom)
        for (std::int32_t partner : table.neighbours(atom)) fromLists.emplace(std::int32_t(atom), partner);
    for (const Bond& b : table.bonds()) {
        fromBonds.emplace(b.a, b.b);
        fromBonds.emplace(b.b, b.a);
    }
    EXPECT_EQ(fromLists, fromBonds);
}

// A structure whose model k + 1 copies the source's model picks[k]: its atoms,
// residue rows and chains. The source keeps each model's atoms, rows and chains
// in runs of their own, as the readers do.
Structure modelsFrom(const Structure& source, const std::vector<std::int32_t>& picks) {
    const AtomTable& a = source.atoms;
    AtomColumns c;
    std::vector<Residue> residues;
    std::vector<Chain> chains;
    for (std::size_t k = 0; k < picks.size(); ++k) {
        // The model's atoms become the half-open range [lower, upper), with -1 meaning none seen
        // yet. Since upper follows the last match, atoms of another model lying between two
        // matches would be copied as well.
        std::int64_t lower = -1, upper = -1;
        for (std::int64_t i = 0; i < source.atomCount(); ++i) {
            if (a.modelNumber[std::size_t(i)] != picks[k]) continue;
            if (lower < 0) lower = i;
            upper = i + 1;
        }
        if (lower < 0) throw std::invalid_argument("no such model");
        // The first and last atom alone give the range of residue rows, and the chain range
        // follows from those rows in the same way. This holds only while rows and chains run in
        // step with the atoms.
        const std::int32_t rowLower = a.residueIndex[std::size_t(lower)],
                           rowUpper = a.residueIndex[std::size_t(upper - 1)] + 1;
        const std::int64_t chainLower = source.residues[std::size_t(rowLower)].chainIndex;
        // All three shifts are new position minus old, and must be taken before this copy is
        // appended, while the sizes still name its first free slot. With n atoms per model, picks
        // {3, 1} give atom shifts of -2n and then +n, so a shift may be negative.
        const auto atomShift = std::int64_t(c.x.size()) - lower;
        const auto rowShift = std::int32_t(residues.size()) - rowLower;
        const auto chainShift = std::int64_t(chains.size()) - chainLower;
        for (std::int64_t i = lower; i < upper; ++i) {
            c.append(a, std::size_t(i));
            // The append brings the source's values over, so the entries just added at the back
            // are corrected in place.
            c.residueIndex.back() += rowShift;
            // The size already includes this atom, so serials start at 1 and run on through the
            // copies without repeating.
            c.serial.back() = std::int32_t(c.serial.size());
            // Numbering by position in picks keeps repeats apart: picks {1, 1} yield models 1 and
            // 2, where keeping the source number would merge them into one model of superposed
            // atoms.
            c.modelNumber.back() = std::int32_t(k + 1);
        }
        for (std::int32_t r = rowLower; r < rowUpper; ++r) {
            Residue row = source.residues[std::size_t(r)];
            row.atoms = {row.atoms.lower + atomShift, row.atoms.upper + atomShift};
            row.chainIndex += chainShift;
            residues.push_back(std::move(row));
        }
        // The bound is inclusive because the last row's chainIndex names a chain that still
        // belongs to the model.
        for (std::int64_t ch = chainLower; ch <= source.residues[std::size_t(rowUpper - 1)].chainIndex; ++ch) {
            Chain chain = source.chains[std::size_t(ch)];
            chain.residues = {chain.residues.lower + rowShift, chain.residues.upper + rowShift};
            chains.push_back(std::move(chain));
        }
    }
    Structure s;
    s.id = source.id;
    s.atoms = c.takeTable();
    s.residues = std::move(residues);
    s.chains = std::move(chains);
    // Entities and atom names are taken over whole, so positions in them need no shift, unlike
    // rows and chains.
    s.entities = source.entities;
    s.atomNames = source.atomNames;
    for (std::size_t k = 0; k < picks.size(); ++k) s.modelNumbers.push_back(std::int32_t(k + 1));
    return s;
}

// Atom k·n + a of `ensemble` stands for atom a of the single model of n atoms:
// its bonds, in the same order, and its partner lists.
void expectCopiesOf(const BondTable& ensemble, const BondTable& single, std::int64_t copies, bool partnerOrder) {
    const std::int64_t n = single.perAtomCount();
    // The sizes are asserted first because the loops below index the ensemble by them. A failed
    // ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(ensemble.perAtomCount(), copies * n);
    ASSERT_EQ(ensemble.count(), copies * single.count());
    for (std::int64_t k = 0; k < copies; ++k) {
        for (std::int64_t b = 0; b < single.count(); ++b) {
            const Bond& one = single.bonds()[std::size_t(b)];
            // Each copy's bonds must form one block. With 10 bonds per model, bond 3 of copy 2 is
            // expected at index 23, both ends raised by 2n and the inter-residue flag unchanged.
            ASSERT_EQ(ensemble.bonds()[std::size_t(k * single.count() + b)],
                      Bond(one.a + k * n, one.b + k * n, one.interResidue))
                << "copy " << k << " bond " << b;
        }
        for (std::int64_t atom = 0; atom < n; ++atom) {
            std::vector<std::int32_t> expected = listOf(single, atom), got = listOf(ensemble, k * n + atom);
            for (std::int32_t& partner : expected) partner += std::int32_t(k * n);
            // Without partnerOrder both lists are sorted, so only their contents count and not the
            // sequence the search found them in.
            if (!partnerOrder) {
                std::sort(expected.begin(), expected.end());
                std::sort(got.begin(), got.end());
            }
            ASSERT_EQ(got, expected) << "copy " << k << " atom " << atom;
        }
    }
}

} // namespace

TEST(BondInference, DistanceRuleForPairs) {
    // The cases bracket the reach from both sides. For two carbons, radii summing to 1.52, 1.9
    // bonds and 1.98 does not. For C-H, summing to 1.07, 1.35 is already too far: that is 0.28
    // over the sum, while the carbon pair at 1.9 is 0.38 over, so one fixed allowance added to the
    // radii could not satisfy both. The 0.3 and 0.44 cases require a lower limit too.
    const struct {
        const char* name;
        const char *first, *second;
        float distance;
        bool bonded;
    } cases[] = {
        {"C-C single", "C", "C", 1.54f, true},
        {"C-C too far", "C", "C", 1.98f, false},
        {"C-H", "C", "H", 1.09f, true},
        {"C-H too far", "C", "H", 1.35f, false},
        {"H-H never", "H", "H", 0.74f, false},
        {"overlapping copies", "C", "C", 0.3f, false},
        {"overlapping N-O", "N", "O", 0.44f, false},
        {"S-S disulphide", "S", "S", 2.05f, true},
        {"unknown element as carbon", "XX", "C", 1.9f, true},
        {"Fe-N", "FE", "N", 2.4f, true},
    };
    for (const auto& c : cases) {
        const Structure s = StructureBuilder()
                                .residue("LIG", 1)
                                .atom("A1", c.first, 0, 0, 0)
                                .atom("A2", c.second, c.distance, 0, 0)
                                .build();
        const BondTable table = BondInference::infer(s);
        EXPECT_EQ(table.count(), c.bonded ? 1 : 0) << c.name;
        EXPECT_EQ(table.perAtomCount(), 2) << c.name;
        if (c.bonded) {
            // The ends are given high first on purpose: a bond equals itself with its ends
            // swapped.
            EXPECT_EQ(table.bonds()[0], Bond(1, 0, false)) << c.name;
            EXPECT_EQ(listOf(table, 0), std::vector<std::int32_t>{1}) << c.name;
        }
    }
}

TEST(BondInference, AtomsThatTakeNoPart) {
    // Several cases would bond by distance alone, so the exclusion is what they test. The two zinc
    // cases share coordinates, 2.3 from the sulphur, and differ only in the hetero flag. The
    // second CB sits 1.54 from CA, just like the first, but has another alternate location. Atoms
    // 0 and 2 of the last case are 1.5 apart in different models.
    const struct {
        const char* name;
        Structure structure;
        Pairs expected;
    } cases[] = {
        {"water keeps no bonds, even to its own hydrogens",
         StructureBuilder()
             .residue("HOH", 1)
             .hetatm("O", "O", 0, 0, 0)
             .hetatm("H1", "H", 0.96f, 0, 0)
             .hetatm("H2", "H", -0.24f, 0.93f, 0)
             .build(),
         {}},
        {"deuterated and WAT waters too",
         StructureBuilder()
             .residue("DOD", 1)
             .hetatm("O", "O", 0, 0, 0)
             .hetatm("D1", "D", 0.96f, 0, 0)
             .residue("WAT", 2)
             .hetatm("O", "O", 5, 0, 0)
             .hetatm("H1", "H", 5.96f, 0, 0)
             .build(),
         {}},
        {"a lone hetero ion",
         StructureBuilder()
             .residue("CYS", 1)
             .atom("SG", "S", 0, 0, 0)
             .residue("ZN", 2)
             .hetatm("ZN", "ZN", 2.3f, 0, 0)
             .build(),
         {}},
        {"a lone atom not flagged hetero still bonds",
         StructureBuilder()
             .residue("CYS", 1)
             .atom("SG", "S", 0, 0, 0)
             .residue("ZN", 2)
             .atom("ZN", "ZN", 2.3f, 0, 0)
             .build(),
         {{0, 1}}},
        {"only the first alternate location",
         StructureBuilder()
             .residue("SER", 1)
             .atom("CA", "C", 0, 0, 0)
             .atom("CB", "C", 1.54f, 0, 0, {.altLoc = 'A'})
             .atom("CB", "C", 0, 1.54f, 0, {.altLoc = 'B'})
             .build(),
         {{0, 1}}},
        {"models apart, even within bonding distance",
         StructureBuilder()
             .residue("GLY", 1)
             .atom("CA", "C", 0, 0, 0)
             .atom("C", "C", 1.52f, 0, 0)
             .residue("GLY", 1)
             .atom("CA", "C", 0, 1.5f, 0, {.model = 2})
             .atom("C", "C", 1.52f, 1.5f, 0, {.model = 2})
             .build(),
         {{0, 1}, {2, 3}}},
    };
    for (const auto& c : cases) {
        const BondTable table = BondInference::infer(c.structure);
        EXPECT_EQ(pairsOf(table), c.expected) << c.name;
        // Atoms left out of bonding still have their place in the table, so structure atom numbers
        // index it directly.
        EXPECT_EQ(table.perAtomCount(), c.structure.atomCount()) << c.name;
        expectListsMatchBonds(table);
    }
}

TEST(BondInference, PeptideBondIsInterResidue) {
    // C to N is sqrt(0.68² + 1.2²), about 1.38, and bonds across the residues; CA to N is about
    // 2.51 and stays out of reach. That leaves one bond of each kind.
    const Structure s = StructureBuilder()
                            .residue("GLY", 1)
                            .atom("CA", "C", 0, 0, 0)
                            .atom("C", "C", 1.52f, 0, 0)
                            .residue("GLY", 2)
                            .atom("N", "N", 2.2f, 1.2f, 0)
                            .build();
    const BondTable table = BondInference::infer(s);
    ASSERT_EQ(table.count(), 2);
    EXPECT_EQ(table.bonds()[0], Bond(0, 1, false));
    EXPECT_EQ(table.bonds()[1], Bond(1, 2, true));
}

TEST(BondInference, PruningTrianglesAndHydrogens) {
    // A–C is 1.9 Å and within reach, but the long side of the triangle.
    const float h = std::sqrt(1.5f * 1.5f - 0.95f * 0.95f);
    const Structure triangle = StructureBuilder()
                                   .residue("LIG", 1)
                                   .atom("CA", "C", -0.95f, 0, 0)
                                   .atom("CB", "C", 0, h, 0)
                                   .atom("CC", "C", 0.95f, 0, 0)
                                   .build();
    BondTable table = BondInference::infer(triangle);
    EXPECT_EQ(pairsOf(table), (Pairs{{0, 1}, {1, 2}}));
    // Pruning has to reach the partner lists as well as the bond list: atom 2 must be gone from
    // the list of atom 0.
    EXPECT_EQ(listOf(table, 0), std::vector<std::int32_t>{1});
    EXPECT_EQ(listOf(table, 1), (std::vector<std::int32_t>{0, 2}));

    // A hydrogen between two oxygens that are not bonded to each other.
    const Structure shared = StructureBuilder()
                                 .residue("LIG", 1)
                                 .atom("O1", "O", -1.2f, 0, 0)
                                 .atom("H", "H", 0, 0, 0)
                                 .atom("O2", "O", 1.0f, 0, 0)
                                 .build();
    table = BondInference::infer(shared);
    // The hydrogen is 1.2 from O1 and 1.0 from O2; it keeps one bond, to the nearer oxygen,
    // although that one comes later in the table.
    EXPECT_EQ(pairsOf(table), (Pairs{{1, 2}}));
    EXPECT_TRUE(listOf(table, 0).empty());
    EXPECT_EQ(listOf(table, 1), std::vector<std::int32_t>{2});
    expectListsMatchBonds(table);
}

TEST(BondInference, PartnerListsKeepLowerPartnersFirstThenGridOrder) {
    // Atom 2 bonds to 0 and 1 below it, then to 3 and 4; 4 lies in a lower z layer
    // of the grid than 3, so the grid reports it first.
    const Structure s = StructureBuilder()
                            .residue("LIG", 1)
                            .atom("C0", "C", -1.5f, 0, 2)
                            .atom("C1", "C", 1.5f, 0, 2)
                            .atom("C2", "C", 0, 0, 2)
                            .atom("C3", "C", 0, 0, 3.5f)
                            .atom("C4", "C", 0, 0, 0.5f)
                            .build();
    const BondTable table = BondInference::infer(s);
    // The bond list is sorted by atom number, with {2, 3} before {2, 4}, while atom 2's partner
    // list has 4 before 3. The two orders are separate promises, so neither can be rebuilt from
    // the other by copying.
    EXPECT_EQ(pairsOf(table), (Pairs{{0, 2}, {1, 2}, {2, 3}, {2, 4}}));
    EXPECT_EQ(listOf(table, 2), (std::vector<std::int32_t>{0, 1, 4, 3}));
}

TEST(BondInference, LongChainAcrossManyCellsInShuffledOrder) {
    // A zig-zag chain of 600 carbons, bonds 1.5 Å and next-but-one 2.5 Å apart,
    // written in shuffled atom order so bonded partners sit far apart in the table.
    const int count = 600;
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    // The seed makes runs repeatable, but the standard leaves the permutation std::shuffle
    // produces to the library. The expected pairs are therefore worked out from the order actually
    // obtained.
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    StructureBuilder builder;
    builder.residue("LIG", 1);
    std::vector<int> slotOf(count);
    for (int slot = 0; slot < count; ++slot) {
        const int k = order[slot];
        // The inverse of order: order maps a slot to its place in the chain, slotOf maps the place
        // back to the atom number that infer sees.
        slotOf[k] = slot;
        builder.atom("C", "C", 1.25f * float(k), k % 2 ? 0.83f : 0.f, 0);
    }
    const BondTable table = BondInference::infer(builder.build());
    Pairs expected;
    for (int k = 0; k + 1 < count; ++k)
        expected.emplace_back(std::min(slotOf[k], slotOf[k + 1]), std::max(slotOf[k], slotOf[k + 1]));
    // Pairs were collected along the chain, whereas the table lists them by lower and then higher
    // atom number.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pairsOf(table), expected);
    expectListsMatchBonds(table);
}

TEST(BondInference, EmptyStructure) {
    const BondTable table = BondInference::infer(Structure{});
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.perAtomCount(), 0);
    // With no atoms, index 0 is already out of range and must give an empty list rather than read
    // an offset.
    EXPECT_TRUE(table.neighbours(0).empty());
}

TEST(BondInference, NonFiniteCoordinatesTakeNoPart) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Structure s = StructureBuilder()
                            .residue("LIG", 1)
                            .atom("C1", "C", 0, 0, 0)
                            .atom("C2", "C", 1.5f, 0, 0)
                            .atom("C3", "C", nan, 0, 0)
                            .atom("C4", "C", std::numeric_limits<float>::infinity(), 0, 0)
                            .build();
    // The two bad atoms must neither bond nor disturb the ordinary pair, which a NaN or infinity
    // could do if it entered the grid's bounds.
    EXPECT_EQ(pairsOf(BondInference::infer(s)), (Pairs{{0, 1}}));
}

TEST(BondTable, NeighboursAndRestriction) {
    // Five atoms but bonds among the first four, so atom 4 covers an atom without partners. The
    // second and third bonds are given high end first.
    const BondTable table({Bond(0, 1, false), Bond(2, 1, false), Bond(3, 2, true)}, 5);
    EXPECT_EQ(listOf(table, 1), (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(table.valence(2), 2);
    EXPECT_TRUE(table.neighbours(-1).empty());
    EXPECT_TRUE(table.neighbours(5).empty());
    EXPECT_EQ(table.valence(4), 0);

    // A bond survives only if both its ends are listed. Atom 2 is missing, so 2–1 and 3–2 go, and
    // atom 3 stays without partners.
    const BondTable kept = table.restricted({0, 1, 3});
    EXPECT_EQ(pairsOf(kept), (Pairs{{0, 1}}));
    // Restricting drops bonds, not atoms: the count stays 5 and atom numbers keep their meaning.
    EXPECT_EQ(kept.perAtomCount(), 5);
    EXPECT_EQ(listOf(kept, 1), std::vector<std::int32_t>{0});
    EXPECT_TRUE(kept.neighbours(3).empty());
    EXPECT_EQ(pairsOf(table).size(), 3u); // the original is untouched

    // Read as offsets into the partner list, {0, 2} calls for two entries where one is given, and
    // such a mismatch has to be refused.
    EXPECT_THROW(BondTable({}, std::vector<std::int64_t>{0, 2}, std::vector<std::int32_t>{1}), std::invalid_argument);
    // Bonds equal up to swapped ends must hash alike, or hashed containers would hold the same
    // bond twice. The inter-residue flag does take part in equality.
    EXPECT_EQ(std::hash<Bond>{}(Bond(4, 2, true)), std::hash<Bond>{}(Bond(2, 4, true)));
    EXPECT_NE(Bond(2, 4, true), Bond(2, 4, false));
}

TEST(CovalentRadius, Table) {
    // The last two entries, 0 and 92, give the same 0.76 as carbon, the fallback behind the
    // unknown-element case above. Values are compared exactly, without tolerance.
    const struct {
        int z;
        float r;
    } cases[] = {{1, 0.31f}, {6, 0.76f}, {16, 1.05f}, {30, 1.22f}, {55, 2.44f}, {80, 1.32f}, {0, 0.76f}, {92, 0.76f}};
    for (const auto& c : cases) EXPECT_EQ(CovalentRadius::of(std::uint8_t(c.z)), c.r) << c.z;
}

TEST(BondInference, SuperposedModelsBondAsTheirModelAlone) {
    const Structure entry = StructureFile::read(std::string(QUIB_TEST_FIXTURES) + "/mmcif/1l2y.cif");
    ASSERT_EQ(entry.modelNumbers.size(), 38u);
    const Structure first = modelsFrom(entry, {1});
    const BondTable single = BondInference::infer(first);
    // Guards against a hollow pass: if inference found nothing, the comparisons below would match
    // empty tables.
    ASSERT_GT(single.count(), 300);

    // The first model repeated, superposed: every copy gets the single model's
    // bonds and partner lists, order and all.
    for (std::int64_t copies : {2, 7}) {
        // Every atom coincides with its counterparts in the other copies, so bonded partners from
        // other models lie at true bonding distance and nothing but the model number rules them
        // out.
        const BondTable repeated =
            BondInference::infer(modelsFrom(entry, std::vector<std::int32_t>(std::size_t(copies), 1)));
        expectCopiesOf(repeated, single, copies, true);
    }

    // The entry's own models, each the same bonds as when it stands alone, and
    // no bond between two of them.
    const BondTable whole = BondInference::infer(entry);
    for (const Bond& b : whole.bonds())
        ASSERT_EQ(entry.atoms.modelNumber[std::size_t(b.a)], entry.atoms.modelNumber[std::size_t(b.b)])
            << b.a << "-" << b.b;
    expectListsMatchBonds(whole);
    // The offsets below assume that each model has as many atoms as the first and in one run, so
    // model m starts at (m - 1)·n; for model 38 that takes 37n off each atom number.
    const std::int64_t n = first.atomCount();
    std::int64_t seen = 0;
    for (std::int32_t model = 1; model <= 38; ++model) {
        const BondTable alone = BondInference::infer(modelsFrom(entry, {model}));
        std::vector<Bond> own;
        for (const Bond& b : whole.bonds())
            if (entry.atoms.modelNumber[std::size_t(b.a)] == model)
                own.emplace_back(b.a - (model - 1) * n, b.b - (model - 1) * n, b.interResidue);
        // Compares whole Bond values in order, so the inter-residue flags must agree too.
        // Selecting by the first end is enough, since both ends were shown above to share a model.
        EXPECT_EQ(own, alone.bonds()) << "model " << model;
        seen += std::int64_t(own.size());
    }
    // The per-model bonds must add up to the whole table, so no bond belongs to a model number
    // outside 1 to 38.
    EXPECT_EQ(seen, whole.count());

    // The same models in another order and count: as many copies of each model's bonds.
    const std::vector<std::int32_t> picks{3, 1, 38, 3};
    const BondTable mixed = BondInference::infer(modelsFrom(entry, picks));
    ASSERT_EQ(mixed.perAtomCount(), std::int64_t(picks.size()) * n);
    // Runs through the mixed table without resetting between picks, which demands the blocks of
    // bonds in pick order with nothing between them.
    std::int64_t at = 0;
    for (std::size_t k = 0; k < picks.size(); ++k) {
        const BondTable alone = BondInference::infer(modelsFrom(entry, {picks[k]}));
        for (const Bond& b : alone.bonds()) {
            ASSERT_LT(at, mixed.count());
            EXPECT_EQ(mixed.bonds()[std::size_t(at++)],
                      Bond(b.a + std::int64_t(k) * n, b.b + std::int64_t(k) * n, b.interResidue));
        }
    }
    EXPECT_EQ(at, mixed.count());
    expectListsMatchBonds(mixed);
}

TEST(BondInference, InterleavedModelsNeverBondAcross) {
    // Two superposed copies of a peptide link, their residue rows taking turns in
    // the table, and a third model shifted within bonding reach of the others.
    const AtomExtras second{.model = 2}, third{.model = 3};
    const Structure s = StructureBuilder()
                            .residue("GLY", 1) // atoms 0, 1
                            .atom("CA", "C", 0, 0, 0)
                            .atom("C", "C", 1.52f, 0, 0)
                            .residue("GLY", 1) // 2, 3
                            .atom("CA", "C", 0, 0, 0, second)
                            .atom("C", "C", 1.52f, 0, 0, second)
                            .residue("GLY", 2) // 4, 5
                            .atom("N", "N", 2.2f, 1.2f, 0)
                            .atom("H", "H", 2.2f, 2.2f, 0)
                            .residue("GLY", 2) // 6, 7
                            .atom("N", "N", 2.2f, 1.2f, 0, second)
                            .atom("H", "H", 2.2f, 2.2f, 0, second)
                            .residue("GLY", 1) // 8, 9: within reach of 4 and 6
                            .atom("CA", "C", 0.6f, 0, 0, third)
                            .atom("C", "C", 2.12f, 0, 0, third)
                            .build();
    const BondTable table = BondInference::infer(s);
    // Bonds are sorted by atom number over the whole table, not grouped by model: {1, 4} of model
    // 1 comes before {2, 3} of model 2, and {4, 5} of model 1 follows {3, 6}.
    EXPECT_EQ(pairsOf(table), (Pairs{{0, 1}, {1, 4}, {2, 3}, {3, 6}, {4, 5}, {6, 7}, {8, 9}}));
    for (const Bond& b : table.bonds())
        EXPECT_EQ(s.atoms.modelNumber[std::size_t(b.a)], s.atoms.modelNumber[std::size_t(b.b)]);
    // Bond 1 is {1, 4}, the link from C to N, whose residue rows are not adjacent because a row of
    // model 2 stands between them.
    EXPECT_TRUE(table.bonds()[1].interResidue);
    EXPECT_EQ(listOf(table, 1), (std::vector<std::int32_t>{0, 4}));
    EXPECT_EQ(listOf(table, 3), (std::vector<std::int32_t>{2, 6}));
    EXPECT_EQ(listOf(table, 6), (std::vector<std::int32_t>{3, 7}));
    expectListsMatchBonds(table);
}
