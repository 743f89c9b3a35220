/*
 * Runs selection filters against small hand-built structures and checks either the atom indices
 * that come back or the exact error that is raised. Most lines go as text through resolveLine; a
 * filter that needs a hand-made operand goes through resolveFilter straight to the engine.
 * Expected lists are zero-based atom positions in the order the builder calls add atoms, so moving
 * an atom in a fixture changes the lists that depend on it. The later tests give the engine more
 * to work with, such as surface areas or an aligned peer structure, and the last one checks the
 * text recorded for pockets and cofactors.
 */
#include "SelectionTestSupport.hpp"
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Annotations/AssertedAnnotation.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"

using namespace quib;
using quib::testing::AtomExtras;
using quib::testing::StructureBuilder;

using quib::testing::refusal;
using quib::testing::resolveLine;

namespace {

// A noun phrase carrying one hand-made filter, for operands the parser never writes.
Selection resolveFilter(const SelectionEngine& engine, Entity entity, Filter filter) {
    // The phrase holds an entity and one filter and skips the parser, so a refusal seen through
    // this helper comes from the engine. Errors are not caught here; they travel on to the
    // caller's refusal().
    NounPhrase phrase(entity);
    phrase.postFilters.push_back(std::move(filter));
    return engine.resolve(phrase);
}

// EXPECT_EQ is a macro and would split a bare braced list at its commas. Inside the parentheses of
// this call the list stays one argument.
std::vector<std::int64_t> indices(std::initializer_list<std::int64_t> list) { return list; }

// A ligand C1 at the origin with its hydrogen, and partners placed about it (distances from C1):
//  0 ALA1 CA 3.7   1 ALA1 H 2.0   2 ALA1 CB 20   3 GLY2 O 3.7   4 SER3 OG 3.75   5 LEU4 CD1 4.0
//  6 VAL5 CG1 4.1  7 GLU6 CD 30   8 REA C1 0     9 REA H1 1.0  10 HOH O 3.6    11 DOD O 3.54
Structure site() {
    const AtomExtras het{.hetatm = true};
    // Several distances sit just beside a limit, so small edits matter. The contact limit between
    // carbon and oxygen is 0.5 + 1.7 + 1.52 = 3.72 Å: GLY2 O at 3.7 is inside it and SER3 OG at
    // 3.75 is outside. Likewise LEU4 lies exactly on the 4 Å shell and VAL5 at 4.1 just beyond it.
    // The third argument of residue() ties the ligand and the waters to entities 2 and 3.
    return StructureBuilder("SITE")
        .entity("1", EntityType::polymer, PolymerKind::polypeptide)
        .entity("2", EntityType::nonPolymer)
        .entity("3", EntityType::water)
        .chain("A")
        .residue("ALA", 1)
        .atom("CA", "C", 3.7f, 0, 0)
        .atom("H", "H", 2, 0, 0)
        .atom("CB", "C", 20, 0, 0)
        .residue("GLY", 2)
        .atom("O", "O", 0, 3.7f, 0)
        .residue("SER", 3)
        .atom("OG", "O", 0, -3.75f, 0)
        .residue("LEU", 4)
        .atom("CD1", "C", 0, 0, 4)
        .residue("VAL", 5)
        .atom("CG1", "C", 0, 0, -4.1f)
        .residue("GLU", 6)
        .atom("CD", "C", 30, 0, 0)
        .residue("REA", 100, "2")
        .hetatm("C1", "C", 0, 0, 0)
        .hetatm("H1", "H", -1, 0, 0)
        .residue("HOH", 200, "3")
        .atom("O", "O", -3.6f, 0, 0, het)
        .residue("DOD", 201, "3")
        .atom("O", "O", -2.5f, 2.5f, 0, het)
        .build();
}

} // namespace

TEST(SelectionFilterDistances, ShellsAreInclusiveAndExpandToResidues) {
    const Structure s = site();
    const SelectionEngine engine(s);
    struct Case {
        std::string line;
        std::vector<std::int64_t> expected;
    };
    // Asking for residues widens the answer to whole residues: ALA1 CB is 20 Å away, yet index 2
    // joins the 4 Å list because CA and H of the same residue are inside. The 12 Å line sits
    // exactly on the largest distance accepted. Near takes no number; around DOD it takes in C1 at
    // 3.54 Å and leaves out ALA1 H at about 5.15 Å.
    const std::vector<Case> cases = {
        // LEU4 at exactly 4 Å counts; the ligand is at distance 0 from itself.
        {"select atoms within 4 Å of the ligand", {0, 1, 3, 4, 5, 8, 9, 10, 11}},
        {"select residues within 4 Å of the ligand", {0, 1, 2, 3, 4, 5, 8, 9, 10, 11}},
        // Farther than 8 Å from every ligand atom; a residue with one atom inside is not beyond.
        {"select atoms more than 8 Å from the ligand", {2, 7}},
        {"select residues more than 8 Å from the ligand", {7}},
        {"select atoms within 12 Å of the ligand", {0, 1, 3, 4, 5, 6, 8, 9, 10, 11}},
        {"select atoms near residues named DOD", {3, 8, 9, 10, 11}},
    };
    for (const Case& c : cases) EXPECT_EQ(resolveLine(engine, c.line).atomIndices(), c.expected) << c.line;
}

TEST(SelectionFilterDistances, UnreadableDistancesAreRefused) {
    const SelectionEngine engine(site());
    struct Case {
        std::string line;
        std::string canonical;
        std::string operand;
    };
    // The first string of the expected error is the filter in its canonical form, so 1e3 comes
    // back as 1000. The second is the operand: a distance over the cutoff carries the reason
    // along, while a negative or non-finite one is just repeated with its unit.
    const std::vector<Case> cases = {
        {"select atoms within 12.5 Å of the ligand", "within 12.5 Å of the ligand",
         "12.5 Å exceeds the 12 Å neighbour-grid cutoff"},
        {"select atoms within 1e3 Å of the ligand", "within 1000 Å of the ligand",
         "1000 Å exceeds the 12 Å neighbour-grid cutoff"},
        // Neither a negative nor a non-finite distance may stand for some other search.
        {"select atoms within -5 Å of the ligand", "within -5 Å of the ligand", "-5 Å"},
        {"select atoms within nan Å of the ligand", "within nan Å of the ligand", "nan Å"},
        {"select atoms within inf Å of the ligand", "within inf Å of the ligand", "inf Å"},
        {"select atoms more than -1 Å from the ligand", "more than -1 Å from the ligand", "-1 Å"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal([&] { resolveLine(engine, c.line); }),
                  SelectionError::malformedOperand(c.canonical, c.operand))
            << c.line;
    // Here the operand is a word that does not read as a number. It is reported as it stands, with
    // no unit added, and the filter text is the one handed to the constructor.
    EXPECT_EQ(refusal([&] {
                  resolveFilter(engine, Entity::atoms,
                                Filter(Filter::Kind::within, "within four of the ligand", {"four", "the ligand"}));
              }),
              SelectionError::malformedOperand("within four of the ligand", "four"));
}

TEST(SelectionFilterContacts, PartnersByRadiiWithoutHydrogensOrTheTarget) {
    const Structure s = site();
    const SelectionEngine engine(s);
    struct Case {
        std::string line;
        std::vector<std::int64_t> expected;
    };
    // Two atoms touch when their distance is at most the sum of their radii plus 0.5 Å. For two
    // carbons that is 0.5 + 1.7 + 1.7 = 3.9, so ALA1 CA at 3.7 counts and LEU4 CD1 at 4.0 does
    // not. ALA1 H is only 2.0 Å away but hydrogens are passed over, and the ligand's own atoms are
    // left out. The residue form then brings back H and CB, because ALA1 as a whole is in contact.
    const std::vector<Case> cases = {
        // HOH is passed over as a partner, DOD is not; SER at 3.75 Å is beyond 0.5 + 1.7 + 1.52.
        {"select atoms touching the ligand", {0, 3, 11}},
        // Waters take part when they are what is asked for...
        {"select water touching the ligand", {10, 11}},
        // ...or when the target holds one; a DOD target alone does not let HOH in.
        {"select atoms touching residues named DOD", {3, 8}},
        {"select residues in contact with the ligand", {0, 1, 2, 3, 11}},
    };
    for (const Case& c : cases) EXPECT_EQ(resolveLine(engine, c.line).atomIndices(), c.expected) << c.line;

    // "named HOH" would name every water, so the lone HOH is picked by number.
    NounPhrase hoh(Entity::residues);
    // Both bounds are 200, and a range includes its ends, so the phrase names just that one
    // residue.
    hoh.postFilters.push_back(Filter(Filter::Kind::range, "from 200 to 200", {"200", "200"}));
    // The last argument is the target as a phrase, which the engine resolves to find the atoms to
    // measure from; the operand string carries the same target as text.
    const Filter touchingHOH(Filter::Kind::touching, "touching residues from 200 to 200", {"residues from 200 to 200"},
                             false, hoh);
    // With HOH in the target, waters are let in as partners: DOD O is about 2.73 Å away, under the
    // oxygen pair limit of 0.5 + 1.52 + 1.52 = 3.54. C1 at 3.6 is under 3.72. GLY2 O at about 5.16
    // is too far.
    EXPECT_EQ(resolveFilter(engine, Entity::atoms, touchingHOH).atomIndices(), indices({8, 11}));
}

// Contacts with neighbouring copies need both a unit cell and a space group. Each fixture is given
// just one of the two, and the error must name the half that is absent.
TEST(SelectionFilterContacts, SymmetryMatesNeedTheCrystal) {
    Structure noCell = site();
    noCell.spaceGroupName = "P 21 21 21";
    Structure noGroup = site();
    noGroup.cell = UnitCell{50, 60, 70, 90, 90, 90};
    struct Case {
        Structure structure;
        std::string line, term, because;
    };
    // The term in the error is the user's own wording, so the symmetry mates and crystal contacts
    // give different errors for the same cause.
    const std::vector<Case> cases = {
        {noCell, "select residues touching the symmetry mates", "the symmetry mates", "this file states no unit cell"},
        {noCell, "select residues touching crystal contacts", "crystal contacts", "this file states no unit cell"},
        {noGroup, "select residues touching the symmetry mates", "the symmetry mates",
         "this file states no space group"},
    };
    for (const Case& c : cases) {
        const SelectionEngine engine(c.structure);
        EXPECT_EQ(refusal([&] { resolveLine(engine, c.line); }),
                  SelectionError::needsCrystalSymmetry(c.term, c.because))
            << c.line;
    }
}

TEST(SelectionFilterProperties, ResiduesAverageOrAddAndEqualityNeverQualifies) {
    // ALA1: B 50, 70 (mean 60), occupancy 1, 0.5; GLY2: B 80, 45 (mean 62.5); SER3: B 60.
    const Structure s = StructureBuilder("GRADED")
                            .chain("A")
                            .residue("ALA", 1)
                            .atom("N", "N", 0, 0, 0, {.bFactor = 50})
                            .atom("CA", "C", 1.5f, 0, 0, {.occupancy = 0.5f, .bFactor = 70})
                            .residue("GLY", 2)
                            .atom("N", "N", 3, 0, 0, {.bFactor = 80})
                            .atom("CA", "C", 4.5f, 0, 0, {.bFactor = 45})
                            .residue("SER", 3)
                            .atom("N", "N", 6, 0, 0, {.bFactor = 60})
                            .build();
    // Areas: ALA 30 + 15, GLY 20 + 20, SER 41.
    SASA areas{{30, 15, 20, 20, 41}, {45, 40, 41}, {std::nullopt, std::nullopt, std::nullopt}};
    // The first list in areas has one value per atom and the second one per residue, each the sum
    // of its atoms: 30 + 15 = 45, 20 + 20 = 40, and 41. Keep the two in step when changing a
    // number.
    const SelectionEngine engine(s, {}, std::nullopt, std::nullopt, std::nullopt, areas);
    struct Case {
        std::string line;
        std::vector<std::int64_t> expected;
    };
    // Comparisons are strict. At a bound of 60, ALA1 with a mean of 60 and SER3 with 60 both drop
    // out, leaving GLY2 at 62.5. B-factors are averaged over a residue, while areas are added:
    // ALA1 passes 40 with 45 although neither atom does, and GLY2 at exactly 40 fails. The pLDDT
    // line is answered from the same B column, where 60 is below 61 and 62.5 is not.
    const std::vector<Case> cases = {
        {"select residues with B-factor above 60", {2, 3}},
        {"select atoms with B-factor above 60", {1, 2}},
        {"select atoms with B-factor below 60", {0, 3}},
        {"select residues with pLDDT below 61", {0, 1, 4}},
        {"select atoms with occupancy below 1", {1}},
        {"select residues with SASA above 40", {0, 1, 4}},
        {"select atoms with SASA above 40", {4}},
        // Bounds in either order; a selection's universe is every atom.
        {"select residues from 1 to 2", {0, 1, 2, 3}},
        {"select residues from 2 to 1", {0, 1, 2, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(resolveLine(engine, c.line).atomIndices(), c.expected) << c.line;

    // A property the structure does not carry is a different error from a bound that cannot be
    // read. Range bounds have to be whole numbers, and the error lists both of them with a blank
    // between, even when only one is bad.
    const std::vector<std::pair<std::string, SelectionError>> refused = {
        {"select residues with charge above 1", SelectionError::propertyNotLoaded("charge")},
        {"select residues with B-factor above nan", SelectionError::malformedOperand("with B-factor above nan", "nan")},
        {"select residues with B-factor above inf", SelectionError::malformedOperand("with B-factor above inf", "inf")},
        {"select residues from 10.5 to 20", SelectionError::malformedOperand("from 10.5 to 20", "10.5 20")},
    };
    // Some compilers do not let a lambda capture a structured binding, so the capture list makes a
    // new reference named line for it.
    for (const auto& [line, error] : refused)
        EXPECT_EQ(refusal([&, &line = line] { resolveLine(engine, line); }), error) << line;
}

TEST(SelectionFilterKinds, NamesElementsWithoutAndMembers) {
    const Structure s = site();
    const SelectionEngine engine(s);
    // HOH and DOD both count as water here, so indices 10 and 11 are removed together.
    EXPECT_EQ(resolveLine(engine, "select atoms without water").atomIndices(), indices({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(resolveLine(engine, "select atoms of element O").atomIndices(), indices({3, 4, 10, 11}));
    // An element that no atom has is refused by name, so a user can tell it from a filter that ran
    // and matched nothing.
    EXPECT_EQ(refusal([&] { resolveLine(engine, "select atoms of element FE"); }),
              SelectionError::unresolvedReference("FE"));
    // An unknown name after without must not be taken as nothing to remove, which would hand back
    // the whole structure as if the filter had worked.
    EXPECT_EQ(refusal([&] {
                  resolveFilter(engine, Entity::atoms, Filter(Filter::Kind::without, "without the moon", {"the moon"}));
              }),
              SelectionError::unresolvedReference("the moon"));

    // Both entries are residue ALA 1 in chain A and differ in model and position. The first gets
    // no model number and is read as model 1, so only the model filter can tell the two atoms
    // apart.
    const Structure ensemble = StructureBuilder("NMR")
                                   .chain("A")
                                   .residue("ALA", 1)
                                   .atom("CA", "C", 0, 0, 0)
                                   .residue("ALA", 1)
                                   .atom("CA", "C", 0.5f, 0, 0, {.model = 2})
                                   .build();
    const SelectionEngine models(ensemble);
    EXPECT_EQ(resolveLine(models, "select atoms at model 2").atomIndices(), indices({1}));
    // The refusal lists the models present, so the user can pick a valid one.
    EXPECT_EQ(refusal([&] { resolveLine(models, "select atoms at model 7"); }),
              SelectionError::resultInAnotherStructure("at model 7: this file has 2 model(s) — 1, 2"));
}

TEST(SelectionFilterKinds, KindsWithoutAnAnswerHereAreRefused) {
    const SelectionEngine engine(site());
    // These lines are accepted by the grammar, so the refusal has to come at resolve time. An
    // empty selection would read as a real answer, which is why each error spells out what is
    // lacking or what to write instead. In the last row, site is taken to be this very structure,
    // built with the id SITE.
    const std::vector<std::pair<std::string, SelectionError>> cases = {
        {"select atoms within 4 Å",
         SelectionError::couldNotResolveHere(
             "`within 4 Å` needs something to be within — say `within 4 Å of the ligand`, or the thing you are "
             "measuring from. The bare form reads only on `the symmetry mates`, which are near this copy because "
             "there is nothing else for them to be near.")},
        // True while the system reads no trajectories and no prediction ensembles.
        {"select atoms at frame 3",
         SelectionError::resultInAnotherStructure(
             "at frame 3: a frame is a trajectory step, and v1 has no trajectory reader. A multi-model FILE works: `at "
             "model 3`, and an NMR ensemble is read as models")},
        {"select atoms at seed 4",
         SelectionError::resultInAnotherStructure(
             "at seed 4: seeds come from a prediction ensemble, which v1 does not read. `at model N` works for any "
             "multi-model file")},
        {"select residues when ligand is bound",
         SelectionError::resultInAnotherStructure(
             "when ligand is bound: a `when` condition is answered by a trained classifier over a trajectory — its "
             "answer is frozen into the script, as `[frozen, pocket-CNN v1.2]` — and v1 ships no classifier and reads "
             "no trajectory. What a single structure can answer is one of the filters: `buried`, `exposed`, `within "
             "N Å of X`, `with SASA above N`.")},
        {"select the equivalent residues of site",
         SelectionError::resultInAnotherStructure(
             "the equivalent residues of site: this IS site, and a structure is not its own equivalent. The filter "
             "belongs on the other structure's statement.")},
    };
    for (const auto& [line, error] : cases)
        EXPECT_EQ(refusal([&, &line = line] { resolveLine(engine, line); }), error) << line;
    // This kind is built by hand with no operands. The engine must name the filter text in an
    // unsupportedFilter error and not let the atoms through unfiltered.
    EXPECT_EQ(
        refusal([&] { resolveFilter(engine, Entity::residues, Filter(Filter::Kind::byProperty, "by B-factor", {})); }),
        SelectionError::unsupportedFilter("by B-factor"));
}

TEST(SelectionFilterComparisons, FiltersReachTheAlignedPeer) {
    // The holo copy's residues sit 0.4, 0.6 and 2 Å from their apo partners; residue 3 is a mutant.
    const auto build = [](const std::string& id, float shift, const std::string& third) {
        // The shift scales the offsets: 0 gives the apo positions 0, 3.8 and 7.6, and 1 gives 0.4,
        // 4.4 and 9.6. The residues therefore move by 0.4, 0.6 and 2 Å.
        return StructureBuilder(id)
            .entity("1", EntityType::polymer, PolymerKind::polypeptide)
            .chain("A")
            .residue("ALA", 1)
            .atom("CA", "C", 0.4f * shift, 0, 0)
            .residue("GLY", 2)
            .atom("CA", "C", 3.8f + 0.6f * shift, 0, 0)
            .residue(third, 3)
            .atom("CA", "C", 7.6f + 2 * shift, 0, 0)
            .build();
    };
    const Structure holo = build("holo", 1, "SER");
    StructureSet peers;
    peers.add(holo, "holo");
    peers.add(build("apo", 0, "THR"), "apo");
    Alignment alignment;
    alignment.mobileID = "holo";
    alignment.referenceID = "apo";
    // Pairs are zero-based residue positions, not residue numbers. Both structures list their
    // three residues in the same order, so each is paired with its namesake by position, the
    // SER/THR mutant included.
    alignment.residuePairs = {{0, 0}, {1, 1}, {2, 2}};
    peers.record(alignment, "holo", "apo");
    // The last argument tells the engine which entry of peers it is itself, so that apo in a line
    // can be looked up as the other side of the recorded alignment.
    const SelectionEngine engine(holo, {}, peers, "holo");

    struct Case {
        std::string line;
        std::vector<std::int64_t> expected;
    };
    // With the default threshold the moves 0.6 and 2 pass and 0.4 does not; at 1 Å only the 2 Å
    // move is left. Present in apo asks only for a partner in the alignment, so the mutated
    // residue still counts.
    const std::vector<Case> cases = {
        {"select residues that moved from apo", {1, 2}}, // 0.5 Å when no threshold is given
        {"select residues that moved more than 1 Å from apo", {2}},
        {"select residues mutated from apo", {2}},
        {"select residues present in apo", {0, 1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(resolveLine(engine, c.line).atomIndices(), c.expected) << c.line;

    // The equivalent residues are known here, but they are atoms of apo and this engine answers
    // with atoms of holo. The 3 in the message is the number of recorded pairs.
    const std::vector<std::pair<std::string, SelectionError>> refused = {
        {"select residues that moved more than -1 Å from apo",
         SelectionError::malformedOperand("that moved more than -1 Å from apo", "-1 Å")},
        {"select the equivalent residues of apo",
         SelectionError::resultInAnotherStructure(
             "the equivalent residues of apo — the frozen alignment pairs 3 residues(s) into apo, and QUIB computed "
             "them; but those atoms belong to apo, and one statement renders one structure. Name them in a statement "
             "of their own: `show residue N of apo as sticks`.")},
    };
    for (const auto& [line, error] : refused)
        EXPECT_EQ(refusal([&, &line = line] { resolveLine(engine, line); }), error) << line;

    const SelectionEngine alone(holo);
    // Without peers the engine raises a CompareError, while refusal() serves the SelectionError
    // checks, so this one is caught by hand. The ADD_FAILURE after the call is needed, since a
    // normal return would otherwise pass unnoticed.
    try {
        resolveLine(alone, "select residues that moved from apo");
        ADD_FAILURE() << "a comparison without peers answered";
    } catch (const CompareError& e) {
        EXPECT_EQ(e, CompareError::noContext("that moved from apo"));
    }
}

TEST(SelectionFilterFrozen, PocketAndCofactorRecords) {
    const Structure one = site();
    const SelectionEngine engine(one);
    // The record covers protein residues within 5 Å of the ligand. Residues 1 to 5 have an atom at
    // 3.7, 3.7, 3.75, 4.0 and 4.1 Å from C1 or nearer, and GLU6 is 30 Å away. The consecutive
    // numbers fold into one range after the chain name, and the waters are left out.
    EXPECT_EQ(engine.frozenPocket(Canon::parse("show the pocket as sticks")), "A/1-5");
    EXPECT_EQ(engine.frozenPocket(Canon::parse("colour the active site in red")), "A/1-5");
    // A statement that names no pocket term has nothing to freeze.
    EXPECT_EQ(engine.frozenPocket(Canon::parse("show the ligand as sticks")), std::nullopt);
    // The stamp carries the current day, so the expected text is put together at run time with the
    // same helper.
    EXPECT_EQ(SelectionEngine::pocketStamp(engine),
              "frozen " + AssertedAnnotation::stampToday() + ", protein within 5 Å of REA");

    const Structure two = StructureBuilder("TWO")
                              .entity("1", EntityType::polymer, PolymerKind::polypeptide)
                              .chain("A")
                              .residue("ALA", 1)
                              .atom("CA", "C", 0, 0, 0)
                              .residue("HEM", 201, "2")
                              .hetatm("C1", "C", 3, 0, 0)
                              .residue("ATP", 301, "2")
                              .hetatm("PG", "P", 0, 3, 0)
                              .build();
    const SelectionEngine twoLigands(two);
    // Both ligands are 3 Å from the protein atom, so the pocket could belong to either and no
    // record is written. The stamp still names both, in alphabetical order and not in the order
    // they were built.
    EXPECT_EQ(twoLigands.frozenPocket(Canon::parse("show the pocket as sticks")), std::nullopt);
    EXPECT_EQ(SelectionEngine::pocketStamp(twoLigands),
              "frozen " + AssertedAnnotation::stampToday() + ", protein within 5 Å of ATP, HEM");
    // ATP sits beside HEM in this structure but is not reported as a cofactor, so the answer is
    // unambiguous. The record keeps the component's name and the list it was found in.
    EXPECT_EQ(twoLigands.frozenCofactor(Canon::parse("show the cofactor as sticks")), "HEM (Heme, PDBe cofactor list)");
    // REA is a ligand but not a listed cofactor, so there is no record. Being a ligand is not
    // enough.
    EXPECT_EQ(engine.frozenCofactor(Canon::parse("show the cofactor as sticks")), std::nullopt);
}
