/*
 * Selection is tested as a set of atom indices packed 64 to a word over a fixed universe, along
 * with the code that fills one. The rule behind many cases is that bits past the universe in the
 * last word stay clear, since counting, inversion and equality depend on it. Builder sets atoms
 * and whole runs and is then consumed by build. SelectionOps moves between atoms and residue rows
 * and turns a per-atom test into a Selection, and AtomTests supplies such tests, checked here
 * against one small mixed structure. Secondary structure codes and their classes are checked last.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "BuiltStructures.hpp"
#include "QUIBData/Model/Selection.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

std::vector<std::int64_t> indices(const Selection& s) { return s.atomIndices(); }
using Ints = std::vector<std::int64_t>;

} // namespace

// A universe of 65 needs a full word plus one bit. Inverting must clear that bit without filling
// the 63 surplus ones, and both words are kept even when they end up empty.
TEST(Selection, WordLayoutAtUniverseEdges) {
    EXPECT_TRUE(Selection(0).words().empty());
    EXPECT_TRUE(Selection(0).isEmpty());
    EXPECT_EQ(Selection::all(0), Selection(0));

    const Selection all65 = Selection::all(65);
    EXPECT_EQ(all65.words(), (std::vector<std::uint64_t>{~0ull, 1ull}));
    EXPECT_EQ(all65.count(), 65);
    EXPECT_TRUE(all65.inverted().isEmpty());
    EXPECT_EQ(all65.inverted().words().size(), 2u);

    // With 64 atoms the last word is completely used, so the masking of surplus bits must leave it
    // whole and not clear it.
    const Selection all64 = Selection(64).inverted();
    EXPECT_EQ(all64.count(), 64);
    EXPECT_EQ(all64, Selection::all(64));

    EXPECT_THROW(Selection(-1), std::invalid_argument);
}

// Insert, remove and contains accept any index and treat one outside the universe as absent, so
// callers needn't check bounds first.
TEST(Selection, OutOfRangeIndicesAreIgnored) {
    Selection s(10);
    s.insert(-1);
    s.insert(10);
    s.remove(15);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_FALSE(s.contains(-1));
    EXPECT_FALSE(Selection::all(10).contains(10));

    // Duplicates collapse and strays are dropped: of 3, 3, 12 and -2 only 3 remains.
    EXPECT_EQ(indices(Selection(10, {3, 3, 12, -2})), Ints{3});
    // The three indices fall in words 2, 0 and 1, and they come back in ascending order whatever
    // order they were given in.
    EXPECT_EQ(indices(Selection(200, {130, 2, 64})), (Ints{2, 64, 130}));

    s.insert(9);
    s.insert(9);
    EXPECT_EQ(s.count(), 1);
    s.remove(9);
    EXPECT_TRUE(s.isEmpty());
}

// The universe of 130 spans three words, with two bits used in the last, so each operation has to
// work across word edges.
TEST(Selection, SetAlgebra) {
    const Selection a(130, {1, 2, 64, 129});
    const Selection b(130, {2, 3, 129});
    EXPECT_EQ(indices(a.unionWith(b)), (Ints{1, 2, 3, 64, 129}));
    EXPECT_EQ(indices(a.intersection(b)), (Ints{2, 129}));
    EXPECT_EQ(indices(a.subtracting(b)), (Ints{1, 64}));
    // 130 atoms less the 4 in the set. Atoms 128 and 129 share the last word, and inversion must
    // flip each of them correctly there.
    EXPECT_EQ(a.inverted().count(), 126);
    EXPECT_FALSE(a.inverted().contains(129));
    EXPECT_TRUE(a.inverted().contains(128));
    // Operands are left as they were.
    EXPECT_EQ(indices(a), (Ints{1, 2, 64, 129}));
    EXPECT_EQ(indices(b), (Ints{2, 3, 129}));
}

// The same atom in universes of 10 and 20 makes two different selections. The index list may also
// hold plain ints.
TEST(Selection, EqualityNeedsTheSameUniverse) {
    EXPECT_NE(Selection(10, {3}), Selection(20, {3}));
    EXPECT_EQ(Selection(10, {3}), Selection(10, std::vector<int>{3}));
}

TEST(Selection, UnionWithAWiderSelectionStaysInsideTheUniverse) {
    // Both have two words; the wider one's atoms 70..127 must not leak in.
    const Selection narrow(70, {1});
    const Selection wide = Selection::all(128);
    // The universe of the selection the call is made on stands. Its second word uses 6 bits, for
    // atoms 64 to 69, so merging whole words must be followed by masking the rest.
    const Selection joined = narrow.unionWith(wide);
    EXPECT_EQ(joined.universe(), 70);
    EXPECT_EQ(joined.count(), 70);
    EXPECT_EQ(joined, Selection::all(70));
    // Raw words get the same treatment: the third word is dropped and the second is cut to its 6
    // valid bits.
    EXPECT_EQ(Selection::fromWords(70, {~0ull, ~0ull, ~0ull}), Selection::all(70));
}

TEST(Selection, CopiesShareWordsUntilChanged) {
    Selection original(1000, {5});
    Selection copy = original;
    EXPECT_TRUE(copy.sharesStorageWith(original));
    // The first write to a shared copy gives it words of its own, which is why the original still
    // holds just atom 5.
    copy.insert(6);
    EXPECT_FALSE(copy.sharesStorageWith(original));
    EXPECT_EQ(indices(original), Ints{5});
    EXPECT_EQ(indices(copy), (Ints{5, 6}));

    // Changing a selection nobody else holds does not reallocate.
    const std::uint64_t* before = copy.words().data();
    // The copy is by now the sole holder of its words, and atom 900 lies inside the storage
    // already allocated for 1000 atoms, so the data pointer must not move.
    copy.insert(900);
    EXPECT_EQ(copy.words().data(), before);
}

// Runs are set a word at a time; each must match setting its atoms one by one,
// at word edges, across several words and where the run leaves the universe.
TEST(SelectionBuilder, RunsMatchAtomByAtom) {
    // Runs are half-open, lo included and hi not. An empty run (5 to 5) or a reversed one (9 to 3)
    // sets nothing, -5 to 3 is clipped to atoms 0 to 2, and 60 to 1000 in a universe of 70 is
    // clipped to 60 to 69.
    const struct {
        std::int64_t universe, lo, hi;
    } cases[] = {
        {130, 0, 64}, {130, 63, 65},  {130, 64, 128}, {130, 1, 129}, {130, 5, 6}, {130, 5, 5},   {130, 9, 3},
        {130, -5, 3}, {70, 60, 1000}, {70, 69, 70},   {64, 0, 64},   {0, 0, 10},  {200, 0, 200}, {200, 127, 129},
    };
    for (const auto& c : cases) {
        Selection expected(c.universe);
        // Insert ignores indices outside the universe, so this loop gives the clipped answer
        // without any clipping of its own.
        for (std::int64_t i = c.lo; i < c.hi; ++i) expected.insert(i);
        Selection::Builder run(c.universe);
        run.setRange(c.lo, c.hi);
        EXPECT_EQ(std::move(run).build(), expected) << c.universe << " " << c.lo << ".." << c.hi;
    }
}

TEST(SelectionBuilder, SkipsIndicesOutsideTheUniverse) {
    Selection::Builder b(70);
    // Atoms 70 and 127 are the telling ones: they fit in the second word's storage but lie outside
    // the universe, so a check against the word count alone would let them in.
    for (std::int64_t atom : {-1ll, 0ll, 69ll, 70ll, 127ll, 3ll, 3ll}) b.set(atom);
    b.setRange(65, 200);
    const Selection built = std::move(b).build();
    EXPECT_EQ(built.universe(), 70);
    EXPECT_EQ(indices(built), (Ints{0, 3, 65, 66, 67, 68, 69}));
    // Surplus bits stay clear, so it equals the same atoms inserted one by one.
    EXPECT_EQ(built.words().back() >> 6, 0u);
    EXPECT_EQ(built, Selection(70, {0, 3, 65, 66, 67, 68, 69}));
    // A spent builder is empty over no atoms and takes no more atoms.
    b.set(1);
    b.setRange(0, 10);
    EXPECT_EQ(std::move(b).build(), Selection(0));
    EXPECT_THROW(Selection::Builder(-1), std::invalid_argument);
}

namespace {

// Chain A: ALA 1 (N CA C), MSE 2namespace {

// Chain A: ALA 1 (N CA C), MSE 2 (N CA) in a polypeptide; chain B: ALA 3 (CA) in a
// non-polymer entity, HOH 4 (O); chain C: GLY 5 (CA) in an entity the map lacks.
Structure mixed() {
    // Tests below rely on this numbering. Atoms 0 to 2 are ALA 1, 3 and 4 MSE 2, 5 ALA 3, 6 the
    // water and 7 GLY 5, and the residue rows run from 0 to 4. MSE's second atom is stored as
    // lower-case "ca", and the water names its own entity instead of taking its chain's.
    return StructureBuilder()
        .entity("1", EntityType::polymer, PolymerKind::polypeptide)
        .entity("2", EntityType::nonPolymer)
        .entity("3", EntityType::water)
        .chain("A", "1")
        .residue("ALA", 1)
        .atom("N", "N", 0, 0, 0)
        .atom("CA", "C", 1, 0, 0)
        .atom("C", "C", 2, 0, 0)
        .residue("MSE", 2)
        .atom("N", "N", 3, 0, 0)
        .atom("ca", "C", 4, 0, 0)
        .chain("B", "2")
        .residue("ALA", 3)
        .atom("CA", "C", 5, 0, 0)
        .residue("HOH", 4, "3")
        .hetatm("O", "O", 6, 0, 0)
        .chain("C", "9")
        .residue("GLY", 5)
        .atom("CA", "C", 7, 0, 0)
        .build();
}

} // namespace

TEST(SelectionOps, ResidueRowsAndExpansion) {
    const Structure s = mixed();
    // Atoms 3 and 4 are both in row 1, so the row is listed once, and rows come out ascending
    // whatever the order of the atoms.
    EXPECT_EQ(SelectionOps::residueIndices(s, Selection(8, {4, 0, 3})), (Ints{0, 1}));
    EXPECT_EQ(indices(SelectionOps::expandedToResidues(s, Selection(8, {1}))), (Ints{0, 1, 2}));
    const Selection none = SelectionOps::expandedToResidues(s, Selection(8));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.universe(), 8);
    // Atoms from a larger structure never read past this one's table.
    EXPECT_EQ(SelectionOps::residueIndices(s, Selection(500, {7, 300})), Ints{4});
}

// The predicate may carry state, as this one does by recording its calls, so each atom must be
// asked exactly once and in index order.
TEST(SelectionOps, SelectionAsksEveryAtomOnceInOrder) {
    const Structure s = mixed();
    Ints asked;
    const Selection odd = SelectionOps::selection(s, [&](std::int64_t i) {
        asked.push_back(i);
        return i % 2 == 1;
    });
    EXPECT_EQ(asked, (Ints{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(indices(odd), (Ints{1, 3, 5, 7}));
    EXPECT_EQ(odd.universe(), 8);
}

TEST(AtomTests, TableOfTests) {
    const Structure s = mixed();
    using K = SecondaryStructureKind;
    // Rows: ALA1 helix G, MSE2 sheet B, ALA3 helix, HOH, GLY5 beyond the codes.
    const std::vector<SecondaryStructureKind> codes{K::helix310, K::isolatedBridge, K::alphaHelix, K::alphaHelix};
    // The helix, sheet and loop tests want a protein residue as well as a code. ALA 3 and the
    // water both have helix codes, yet neither is selected. GLY 5 has no code and counts as loop.
    // The sheet test takes both MSE atoms, since it goes by residue and not by atom name.
    const struct {
        const char* name;
        AtomTests::Test test;
        Ints expected;
    } cases[] = {
        {"every atom", AtomTests::everyAtom(), {0, 1, 2, 3, 4, 5, 6, 7}},
        {"component", AtomTests::componentName(s, "ALA"), {0, 1, 2, 5}},
        {"component is exact", AtomTests::componentName(s, "ala"), {}},
        {"component and number", AtomTests::componentNameAndNumber(s, "ALA", 3), {5}},
        {"atom name upper-cased", AtomTests::atomName(s, "CA"), {1, 4, 5, 7}},
        {"atom name given lower case", AtomTests::atomName(s, "ca"), {}},
        {"author chain", AtomTests::authorChain(s, "B"), {5, 6}},
        // MSE's stored name is "ca", not a backbone name; GLY counts by its name
        // since its entity is missing; ALA of a non-polymer entity never counts.
        {"protein backbone", AtomTests::proteinBackbone(s), {0, 1, 2, 3, 7}},
        {"helices", AtomTests::helices(s, codes), {0, 1, 2}},
        {"sheets", AtomTests::sheets(s, codes), {3, 4}},
        {"loops", AtomTests::loops(s, codes), {7}},
    };
    for (const auto& c : cases) EXPECT_EQ(indices(SelectionOps::selection(s, c.test)), c.expected) << c.name;
}

// A polypeptide entity makes any of its residues protein, even MSE. A polymer of unstated kind
// falls back on the residue name, which admits ALA and not MSE, and in a DNA entity even ALA is
// refused. That leaves atoms 0 and 1.
TEST(AtomTests, ProteinResidueByEntity) {
    Structure s = StructureBuilder()
                      .entity("1", EntityType::polymer, PolymerKind::polypeptide)
                      .entity("2", EntityType::polymer)
                      .entity("3", EntityType::polymer, PolymerKind::dna)
                      .chain("A", "1")
                      .residue("MSE", 1)
                      .atom("CA", "C", 0, 0, 0)
                      .chain("B", "2")
                      .residue("ALA", 1)
                      .atom("CA", "C", 0, 0, 0)
                      .residue("MSE", 2)
                      .atom("CA", "C", 0, 0, 0)
                      .chain("C", "3")
                      .residue("ALA", 1)
                      .atom("CA", "C", 0, 0, 0)
                      .build();
    EXPECT_EQ(indices(SelectionOps::selection(s, AtomTests::proteinBackbone(s))), (Ints{0, 1}));
    // Rows outside the residue table answer false instead of being read.
    EXPECT_FALSE(AtomTests::isProteinResidue(s, -1));
    EXPECT_FALSE(AtomTests::isProteinResidue(s, 99));
}

// One atom points past the residue table and another has a negative name index. Both lookups must
// be bounds-checked, so the atoms just fail the backbone test.
TEST(AtomTests, BadIndicesNeverMatch) {
    Structure s = mixed();
    s.atoms.residueIndex.mutate()[0] = 99;
    s.atoms.nameID.mutate()[1] = -1;
    const Selection backbone = SelectionOps::selection(s, AtomTests::proteinBackbone(s));
    EXPECT_FALSE(backbone.contains(0));
    EXPECT_FALSE(backbone.contains(1));
    EXPECT_TRUE(SelectionOps::selection(s, AtomTests::atomName(s, "")).contains(1));
}

// Each kind must survive the trip to its raw code and back. Helix and sheet are listed per kind
// and loop is whatever is neither, so turn and coil are loops.
TEST(SecondaryStructureKind, CodesAndClasses) {
    const struct {
        SecondaryStructureKind kind;
        const char* raw;
        bool helix, sheet;
    } cases[] = {
        {SecondaryStructureKind::alphaHelix, "H", true, false},
        {SecondaryStructureKind::betaStrand, "E", false, true},
        {SecondaryStructureKind::isolatedBridge, "B", false, true},
        {SecondaryStructureKind::helix310, "G", true, false},
        {SecondaryStructureKind::piHelix, "I", true, false},
        {SecondaryStructureKind::turn, "T", false, false},
        {SecondaryStructureKind::coil, "-", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.kind.rawValue(), c.raw);
        EXPECT_EQ(SecondaryStructureKind::fromRawValue(c.raw), c.kind);
        EXPECT_EQ(c.kind.isHelix(), c.helix) << c.raw;
        EXPECT_EQ(c.kind.isSheet(), c.sheet) << c.raw;
        EXPECT_EQ(c.kind.isLoop(), !c.helix && !c.sheet) << c.raw;
    }
    // Codes are case-sensitive, and an unknown one gives no value instead of falling back to coil.
    EXPECT_FALSE(SecondaryStructureKind::fromRawValue("h").has_value());
}
