/*
 * Drives the selection engine over small built structures, and over fixtures read from disk, to
 * check how a name written in a `select` line turns into atoms or into a refusal. Each test builds
 * a structure, constructs an engine over it, and compares the answer with a selection made from
 * atom indices, or with the exact error. Lines pass through `resolveLine`, while names that need
 * no sentence around them go to `resolve` as literal phrases. Expected atoms are positions in
 * build order, so inserting an atom into a shared structure shifts the numbers in the tests that
 * use it. Refusals are compared whole, so a changed word in a message fails here.
 */
#include "SelectionTestSupport.hpp"
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"

using namespace quib;

namespace quib {
// Shows a refusal's sentence when an expectation fails; internal, so each test file may have one.
[[maybe_unused]] static void PrintTo(const SelectionError& e, std::ostream* out) { *out << e.description(); }
} // namespace quib
using quib::testing::AtomExtras;
using quib::testing::StructureBuilder;

using quib::testing::refusal;
using quib::testing::resolveLine;

namespace {

// Builds the expected answer over the structure's own atom count, so an empty list means an empty
// selection of this structure rather than a missing answer.
Selection atomsOf(const Structure& s, std::vector<std::int64_t> atoms) { return Selection(s.atomCount(), atoms); }

// Walks the atom indices in order and keeps those absent from `left`. With eight atoms and `{1}`
// it gives 0 and 2 to 7; with an empty list it gives the whole structure, which is how the tests
// below write "everything".
std::vector<std::int64_t> allBut(const Structure& s, std::vector<std::int64_t> left) {
    std::vector<std::int64_t> out;
    for (std::int64_t i = 0; i < s.atomCount(); ++i)
        if (std::find(left.begin(), left.end(), i) == left.end()) out.push_back(i);
    return out;
}

// A protein chain A, an RNA chain R of adenosines (component "A") and a calcium
// ion (component "CA", atom CA): atoms 0-4 protein, 5-7 RNA, 8 calcium.
Structure proteinRNACalcium() {
    // The ids collide on purpose: `A` is both a chain and the component of the RNA residues, and
    // `CA` is both an atom name in the protein and the calcium's component and atom name. Renaming
    // any of them removes the ambiguity that the first test depends on.
    return StructureBuilder("MEND")
        .entity("1", EntityType::polymer, PolymerKind::polypeptide)
        .entity("2", EntityType::polymer, PolymerKind::rna)
        .entity("3", EntityType::nonPolymer)
        .chain("A")
        .residue("ALA", 1)
        .atom("N", "N", 0, 0, 0)
        .atom("CA", "C", 1.5f, 0, 0)
        .atom("C", "C", 2, 1.4f, 0)
        .residue("GLY", 2)
        .atom("N", "N", 3.3f, 1.4f, 0)
        .atom("CA", "C", 4, 2.6f, 0)
        .chain("R", "2")
        .residue("A", 1)
        .atom("P", "P", 20, 0, 0)
        .atom("C1'", "C", 21, 0, 0)
        .residue("A", 2)
        .atom("P", "P", 26, 0, 0)
        .chain("C", "3")
        .residue("CA", 101)
        .hetatm("CA", "CA", 0, 20, 0)
        .build();
}

// Atoms 0-2 LYS 45 (1 and 2 alternate CA positions A and B), 3 TYR 42, 4-5 HEM,
// 6 ATP, 7 water; one symmetry operation and a cell.
Structure references() {
    // One structure carries a case for most of the naming rules: alternate positions, one-letter
    // residue codes, a metal inside a larger component, two bound components and a water. Atoms
    // are numbered in the order they are added here.
    Structure s = StructureBuilder("REF")
                      .entity("1", EntityType::polymer, PolymerKind::polypeptide)
                      .entity("2", EntityType::nonPolymer)
                      .entity("3", EntityType::water)
                      .chain("A")
                      .residue("LYS", 45)
                      .atom("N", "N", 0, 0, 0)
                      .atom("CA", "C", 1.5f, 0, 0, {.altLoc = 'A'})
                      .atom("CA", "C", 1.5f, 0.3f, 0, {.altLoc = 'B'})
                      .residue("TYR", 42)
                      .atom("CA", "C", 5, 0, 0)
                      .chain("H", "2")
                      .residue("HEM", 201)
                      .hetatm("FE", "FE", 0, 20, 0)
                      .hetatm("CHA", "C", 1, 20, 0)
                      .residue("ATP", 301)
                      .hetatm("PG", "P", 20, 20, 0)
                      .chain("W", "3")
                      .residue("HOH", 401)
                      .hetatm("O", "O", 40, 0, 0)
                      .build();
    // The symmetry refusal quotes both the cell and the number of operations, so these two
    // assignments feed its expected sentence. The identity under key "1" is also what the assembly
    // tests refer to as operator 1.
    s.cell = UnitCell{50, 60, 70, 90, 90, 90};
    s.operations["1"] = SymmetryOperation::identity();
    return s;
}

} // namespace

// The noun beside a name decides which rule is tried first. `chain A` must give the protein chain
// and `CA atoms` the atoms of that name, although both words are also component ids here.
TEST(SelectionEngineReference, ChainAndAtomNamesComeBeforeComponentIds) {
    const Structure s = proteinRNACalcium();
    const SelectionEngine engine(s);
    struct Case {
        std::string line;
        std::vector<std::int64_t> atoms;
    };
    // Worked through for the exclusion: the structure has atoms 0 to 8, those named CA are 1, 4
    // and 8, and taking them away leaves 0, 2, 3, 5, 6 and 7.
    const std::vector<Case> cases = {
        {"select chain A", {0, 1, 2, 3, 4}}, // not the adenosines
        {"select chain R", {5, 6, 7}},
        {"select CA atoms", {1, 4, 8}}, // every atom named CA, not only the calcium
        {"select atoms not named CA", {0, 2, 3, 5, 6, 7}},
        {"select A", {5, 6, 7}}, // with no hint, the component id still answers
    };
    for (const Case& c : cases) EXPECT_EQ(resolveLine(engine, c.line), atomsOf(s, c.atoms)) << c.line;
}

// A table of bare names, each paired with its atoms or with the complete refusal. It covers the
// rules one by one on a single structure, so a rule that starts answering too early shows up as a
// wrong row elsewhere in the table.
TEST(SelectionEngineReference, NamesResolveByTheFirstRuleThatAnswers) {
    const Structure s = references();
    // The engine has no named selections, bound pronoun or peers, which is why `it` and `My
    // Selection` are expected to refuse in the table below.
    const SelectionEngine engine(s);
    using Answer = std::variant<std::vector<std::int64_t>, SelectionError>;
    // The variant lets one table hold both outcomes; the loop below picks the check from the
    // alternative a row holds.
    struct Case {
        std::string name;
        Answer answer;
    };
    // The cell text is taken from the structure itself, so the expected symmetry sentence follows
    // the cell's own formatting instead of repeating it.
    const std::string cell = s.cell->described();
    // An alternate location keeps the atoms that have none: `altloc b` drops only atom 1, the A
    // position, and leaves the other seven. Its letter matches in either case, while `chain a` is
    // refused beside a chain A. A list of chains answers with those that exist, so `chains A, B
    // and C` gives chain A's atoms 0 to 3, and it is refused only when none does, as with X, Y and
    // Z. `Y42` reads Y as the one-letter code for TYR; `K46` is understood the same way but finds
    // no residue.
    const std::vector<Case> cases = {
        {"altloc b", allBut(s, {1})},
        {"conformer A", allBut(s, {2})},
        {"altloc Q", SelectionError::unresolvedReference("altloc Q")},
        {"residues 45", std::vector<std::int64_t>{0, 1, 2}},
        {"residue 45-50", SelectionError::unresolvedReference("residue 45-50")},
        {"chains A, B and C", std::vector<std::int64_t>{0, 1, 2, 3}},
        {"chains X, Y and Z", SelectionError::unresolvedReference("chains X, Y and Z")},
        {"chain a", SelectionError::unresolvedReference("chain a")},
        {"the metal ions", std::vector<std::int64_t>{4}},
        {"ATP", std::vector<std::int64_t>{6}},
        {"the ATP", std::vector<std::int64_t>{6}},
        {"heme", std::vector<std::int64_t>{4, 5}},
        {"the heme", std::vector<std::int64_t>{4, 5}},
        {"REF", allBut(s, {})},
        {"the ref", allBut(s, {})},
        {"Y42", std::vector<std::int64_t>{3}},
        {"K45", std::vector<std::int64_t>{0, 1, 2}},
        {"K46", SelectionError::couldNotResolveHere("'K46' means LYS46, and this structure has no LYS at 46. If you "
                                                    "meant residue 46 of chain K, say `residue 46 of chain K`.")},
        {"the hinge", SelectionError::needsResolver("the hinge")},
        {"the DFG motif", SelectionError::needsAnnotationSource("the DFG motif", "KLIFS")},
        {"it", SelectionError::couldNotResolveHere(
                   "'it' is QUIB's word for what is selected now, and nothing is selected. Say what you mean once — "
                   "`select the ligand` — and `it` refers to it from then on.")},
        {"My Selection", SelectionError::couldNotResolveHere(
                             "'My Selection' is what the latest `select` line or the find box chose, and nothing is "
                             "selected. Select something first — `select the ligand` — and `My Selection` names it "
                             "from then on.")},
        {"residues",
         SelectionError::couldNotResolveHere(
             "a filter's target cannot carry a clause — the grammar keeps those flat, so `within 4 Å of residues "
             "that …` reads as two filters on the thing you are selecting. Name it first: `select "
             "residues that …`, then `call that the ones I mean`, then `select residues within 4 Å of the "
             "ones I mean`. (`of element X` and `named X` need none of this: those describe the target "
             "and are taken with it.)")},
        {"the nucleotide", SelectionError::couldNotResolveHere(
                               "`the nucleotide` means a bound nucleotide in one structure and a base of the chain in "
                               "another, so QUIB does not take it as a noun. Here it can only be the bound one — "
                               "`select ATP`.")},
        {"the hydrophobic", SelectionError::couldNotResolveHere(
                                "`hydrophobic` describes residues rather than naming anything, and no selection has "
                                "been called that. Say which: `hydrophobic residues`.")},
        {"cartoon", SelectionError::notAnAtomSelection(
                        "cartoon", "a cartoon is a way of DRAWING atoms rather than a set of them. `show <selection> "
                                   "as cartoon` draws it and `hide cartoon` takes it off.")},
        {"the ball and stick",
         SelectionError::notAnAtomSelection(
             "the ball and stick", "a ball and stick is a way of DRAWING atoms rather than a set of them. `show "
                                   "<selection> as ball and stick` draws it and `hide the ball and stick` takes it "
                                   "off.")},
        {"the sequence", SelectionError::notAnAtomSelection(
                             "the sequence", "it is the chain read out as letters, in a panel beside the figure. "
                                             "Typing `show the sequence` opens it; a SCRIPT cannot, because a panel "
                                             "is part of the window rather than part of the figure and an exported "
                                             "figure is the same either way.")},
        {"the assembly", SelectionError::couldNotResolveHere(
                             "this file declares no biological assembly, so there is nothing `the assembly` to name. "
                             "What is on screen is the asymmetric unit, which is all the file holds.")},
        {"symmetry", SelectionError::couldNotResolveHere(
                         "QUIB reads this file's symmetry — 1 symmetry operation(s), cell " + cell +
                         " — and does not place the copies yet. The operators are known; applying them to the atoms "
                         "and drawing the result is the part that is missing, so there are no mates to select. "
                         "Biological assemblies are a separate thing and are drawn.")},
        {"the labels", SelectionError::notAnAtomSelection(
                           "the labels", "labels are drawn on the figure rather than being part of the molecule. "
                                         "`label <selection>` adds them and `hide the labels` takes them all off.")},
        {"none", SelectionError::notAnAtomSelection("none", "it is the empty selection. `select nothing` clears what "
                                                            "is selected; nothing needs looking up.")},
        {"the moon", SelectionError::unresolvedReference("the moon")},
    };
    for (const Case& c : cases) {
        // The phrase is built directly from the name, so these rows test the engine's name rules
        // without depending on how the parser would split a sentence.
        const ObjectPhrase phrase = ObjectPhrase::literal(c.name);
        // `get_if` returns null when the row holds an error, which sends it to the refusal check;
        // there `std::get` cannot throw, because the variant has only these two alternatives.
        if (const auto* atoms = std::get_if<std::vector<std::int64_t>>(&c.answer))
            EXPECT_EQ(engine.resolve(phrase), atomsOf(s, *atoms)) << c.name;
        else
            EXPECT_EQ(refusal([&] { engine.resolve(phrase); }), std::get<SelectionError>(c.answer)) << c.name;
    }
    // The menus' plural names what the singular names.
    const Selection ligand = engine.resolve(ObjectPhrase::literal("the ligand"));
    // Without this check the plural comparisons would also hold if singular and plural both
    // resolved to nothing.
    EXPECT_FALSE(ligand.isEmpty());
    // The article may be absent and the capitals may differ; each spelling must still give the
    // same atoms as the singular.
    for (const char* plural : {"the ligands", "ligands", "The Ligands"})
        EXPECT_EQ(engine.resolve(ObjectPhrase::literal(plural)), ligand) << plural;
}

// In `residues 45 and 42` the second number stands alone, and only the noun at the head of the
// list says that it is a residue.
TEST(SelectionEngineReference, ListedNamesTakeTheirPhrasesEntityAsAHint) {
    const Structure s = references();
    const SelectionEngine engine(s);
    EXPECT_EQ(resolveLine(engine, "select residues 45 and 42"), atomsOf(s, {0, 1, 2, 3}));
    // One missing item refuses the whole line even though residue 45 exists. The error names just
    // the item that failed, with the noun put back in the singular: `residue 50`.
    EXPECT_EQ(refusal([&] { resolveLine(engine, "select residues 45 and 50"); }),
              SelectionError::unresolvedReference("residue 50"));

    // Two models of the same residue: atoms 0 and 1 belong to the first, and atoms 2 and 3 carry
    // `model = 2`. The residue is added again with the same number, so only the model tells the
    // two copies apart.
    const Structure ensemble = StructureBuilder("NMR")
                                   .chain("A")
                                   .residue("ALA", 1)
                                   .atom("CA", "C", 0, 0, 0)
                                   .atom("CB", "C", 1, 0, 0)
                                   .residue("ALA", 1)
                                   .atom("CA", "C", 0, 0, 1, {.model = 2})
                                   .atom("CB", "C", 1, 0, 1, {.model = 2})
                                   .build();
    const SelectionEngine models(ensemble);
    // A model number picks atoms by their model, and a list of models unites them: model 2 gives
    // atoms 2 and 3, and models 1 and 2 give all four.
    EXPECT_EQ(resolveLine(models, "select model 2"), atomsOf(ensemble, {2, 3}));
    EXPECT_EQ(resolveLine(models, "select models 1 and 2"), atomsOf(ensemble, {0, 1, 2, 3}));
    // Unlike the residue refusal above, the text for an absent model is the bare number, without
    // its noun.
    EXPECT_EQ(refusal([&] { resolveLine(models, "select model 7"); }), SelectionError::unresolvedReference("7"));
}

// Information attached to the structure or handed to the engine wins over the built-in meaning of
// a word. The same two words, `the DFG motif` and `heme`, give a refusal and atoms 4 and 5 in the
// table above.
TEST(SelectionEngineReference, AssignedMotifsAndNamedSelectionsComeFirst) {
    Structure s = references();
    // The key is a residue index, not an author number: index 1 is the second residue, TYR 42,
    // whose single atom is number 3.
    s.motifs = std::map<std::int64_t, std::string>{{1, "DFG motif"}};
    EXPECT_EQ(SelectionEngine(s).resolve(ObjectPhrase::literal("the DFG motif")), atomsOf(s, {3}));

    // The saved name deliberately points at the tyrosine's atom, so an answer of 4 and 5 would
    // show that the component alias had been consulted first.
    const SelectionEngine named(s, {{"heme", atomsOf(s, {3})}});
    EXPECT_EQ(resolveLine(named, "select heme"), atomsOf(s, {3}));
}

// The refusal for `nucleotides` changes with the contents: a nucleic acid chain only, a chain
// together with bound nucleotides, or neither. Each row therefore needs its own structure and not
// just another phrase.
TEST(SelectionEngineReference, NucleotideWordsOfferWhatThisStructureHolds) {
    // The lambda runs at once, so the builder can be filled over two statements and the result can
    // still be const.
    const Structure rnaAndNucleotides = [] {
        StructureBuilder b = StructureBuilder("NUC");
        b.entity("2", EntityType::polymer, PolymerKind::rna).chain("R", "2").residue("A", 1).atom("P", "P", 0, 0, 0);
        b.chain("L", "3").residue("ATP", 501).hetatm("PG", "P", 9, 0, 0).residue("ADP", 502).hetatm("PB", "P", 0, 9, 0);
        return b.build();
    }();
    // Two of the sentences share this ending, so its wording is kept in one place.
    const std::string chainBase = "a base of the chain — `select the nucleic acid`, or `select residue <n>`";
    struct Case {
        Structure structure;
        std::string sentence;
    };
    // ATP is added before ADP, yet the second sentence offers `select ADP` first: the bound
    // components are listed in id order, not build order.
    const std::vector<Case> cases = {
        {proteinRNACalcium(), "`nucleotides` means a bound nucleotide in one structure and a base of the chain in "
                              "another, so QUIB does not take it as a noun. Here it can only be " +
                                  chainBase + "."},
        {rnaAndNucleotides, "`nucleotides` means two things and this structure has both, so QUIB will not choose: the "
                            "bound one — `select ADP` or `select ATP`; or " +
                                chainBase + "."},
        {StructureBuilder("P").residue("ALA", 1).atom("CA", "C", 0, 0, 0).build(),
         "this structure has neither a bound nucleotide nor a nucleic acid chain, so there is nothing `nucleotides` "
         "could mean here."},
    };
    // The structure's id is printed on failure, because the phrase is the same in each row and
    // would not tell which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(refusal([&] { SelectionEngine(c.structure).resolve(ObjectPhrase::literal("nucleotides")); }),
                  SelectionError::couldNotResolveHere(c.sentence))
            << c.structure.id;
}

// An assembly whose only operator is the identity produces no copies, so there is nothing extra to
// select. The sentence depends on whether its generator lists all deposited chains or only some,
// and both forms are checked.
TEST(SelectionEngineReference, AnAssemblyWhoseGeneratorIsTheIdentityHasNoCopiesToName) {
    Structure s = references();
    // The generator lists the three chains A, H and W and applies operator "1", which `references`
    // set to the identity, so the assembly equals what was deposited.
    s.assemblies.push_back(Assembly{"1", std::nullopt, 1, {AssemblyGen{{"A", "H", "W"}, "1"}}});
    EXPECT_EQ(refusal([&] { SelectionEngine(s).resolve(ObjectPhrase::literal("the biological assembly")); }),
              SelectionError::couldNotResolveHere(
                  "assembly 1 is what you are already looking at: its generator is the identity, so the deposited "
                  "chains ARE the assembly and nothing is copied. `the biological assembly` has no atoms of its own "
                  "to select."));
    // Only some of the chains: the assembly is those chains, as the file says (1AKE's assembly 1 is chain A).
    struct Case {
        // `asymIDs` goes into the generator, and `held` is the part of the refusal that describes
        // those chains.
        std::vector<std::string> asymIDs;
        std::string held;
    };
    for (const Case& c : {Case{{"A"}, "chain A, 1 of the 3 chains deposited (A, H and W)"},
                          Case{{"A", "W"}, "chains A and W, 2 of the 3 chains deposited (A, H and W)"}}) {
        // Assigning a fresh list replaces the assembly from the previous step; appending would
        // leave the full three-chain one in front as assembly 1.
        s.assemblies = {Assembly{"1", std::nullopt, 1, {AssemblyGen{c.asymIDs, "1"}}}};
        // The text before the first comma is the phrase that the refusal suggests selecting. From
        // "chains A and W, 2 of the 3 chains deposited (A, H and W)" it takes "chains A and W".
        const std::string chains = c.held.substr(0, c.held.find(','));
        EXPECT_EQ(refusal([&] { SelectionEngine(s).resolve(ObjectPhrase::literal("the assembly")); }),
                  SelectionError::couldNotResolveHere(
                      "assembly 1 holds " + c.held +
                      ": its generator is the identity, so nothing is copied. `the assembly` is not a set of atoms "
                      "of its own; `select " +
                      chains + "` names " + (c.asymIDs.size() == 1 ? "that chain." : "those chains.")));
    }
    // The same rule on a file read from disk. `rfind` with position 0 can match only at the start,
    // so a result of 0 means that the description begins with this text; the rest of the sentence
    // is left unchecked.
    const Structure adenylateKinase = MMCIFReader::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif/1ake.cif");
    EXPECT_EQ(refusal([&] { SelectionEngine(adenylateKinase).resolve(ObjectPhrase::literal("the assembly")); })
                  .description()
                  .rfind("assembly 1 holds chain A, 1 of the 2 chains deposited (A and B): ", 0),
              0u);
}

// When an assembly has operators beyond the identity, the refusal counts the copies they generate
// and not the operators, since one of them only reproduces the deposited chains.
TEST(SelectionEngineReference, AnExpandedAssemblyCountsItsGeneratedCopies) {
    Structure pair = references(); // operator 1 is the identity
    // The matrix is written row by row with the shift last in each row: no rotation, and a move of
    // 30 along x.
    pair.operations["2"] = SymmetryOperation{"2", std::nullopt, {1, 0, 0, 30, 0, 1, 0, 0, 0, 0, 1, 0}};
    // The expression "(1,2)" applies both operators to chain A. Operator 1 is the identity, so two
    // operators give one generated copy, and the sentence must use the singular.
    pair.assemblies.push_back(Assembly{"1", std::nullopt, 2, {AssemblyGen{{"A"}, "(1,2)"}}});
    const Structure capsid = MMCIFReader::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif/1f2n.cif");
    struct Case {
        // The case holds a reference, so the table does not copy the capsid; `pair` and `capsid`
        // must outlive the loop, as they do here.
        const Structure& structure;
        std::string copies;
    };
    // The capsid's first operator is the identity: the deposited chains are one of its sixty.
    for (const Case& c : {Case{pair, "1 generated copy"}, Case{capsid, "59 generated copies"}})
        EXPECT_EQ(refusal([&] { SelectionEngine(c.structure).resolve(ObjectPhrase::literal("the assembly")); }),
                  SelectionError::couldNotResolveHere(
                      "assembly 1 is already drawn — " + c.copies +
                      " beside the deposited chains. They are instances rather than atoms (a "
                      "transform and a label), so `the assembly` is not something a selection can name."))
            << c.copies;
}

// A structure's name selects everything when it means this structure and nothing when it means a
// peer. Naming a peer is a valid answer with no atoms here, not a refusal.
TEST(SelectionEngineReference, StructureNamesScopeToThisStructureOrToNone) {
    const Structure s = references();
    // The set contains this structure as well as the other one, each under a display name.
    StructureSet peers;
    peers.add(s, "my model");
    peers.add(StructureBuilder("1ABC").residue("GLY", 1).atom("CA", "C", 0, 0, 0).build(), "1abc");
    // The last argument says which of the peers this engine stands for. It is written with other
    // capitals than the name in the set, so the match must ignore case.
    const SelectionEngine engine(s, {}, peers, "My Model");
    const std::vector<std::int64_t> everything = allBut(s, {});
    struct Case {
        std::string name;
        std::vector<std::int64_t> atoms;
    };
    // `ref` works through the structure's own id, although its display name is different. The
    // article in front is ignored, as in `The My Model`.
    for (const Case& c : std::vector<Case>{{"my model", everything},
                                           {"The My Model", everything},
                                           {"ref", everything},
                                           {"1ABC", {}},
                                           {"the 1abc", {}}})
        EXPECT_EQ(engine.resolve(ObjectPhrase::literal(c.name)), atomsOf(s, c.atoms)) << c.name;

    // With two structures loaded, `both` covers this one, so the engine answers with all of its
    // own atoms.
    EXPECT_EQ(resolveLine(engine, "select both"), atomsOf(s, everything));
}

// A comparison with another structure cannot be worked out without a set of peers, and that is
// reported with its own error type and kind.
TEST(SelectionEngineReference, ComparisonsNeedPeers) {
    const SelectionEngine engine(references());
    // The `refusal` helper is used in these tests for `SelectionError`, so this different
    // exception is caught by hand.
    try {
        resolveLine(engine, "select residues that moved in 1abc");
        // If nothing is thrown the catch block never runs, and without this line the test would
        // pass.
        ADD_FAILURE() << "no refusal";
    } catch (const CompareError& e) {
        EXPECT_EQ(e.kind(), CompareError::Kind::noContext);
    }
}

// A pronoun takes its meaning from a bound selection or from an antecedent phrase. Both are set
// through calls that return another engine, so the engine they start from must go on refusing
// `it`.
TEST(SelectionEngineReference, PronounsNameWhatIsBoundToThem) {
    const Structure s = references();
    const SelectionEngine engine(s);
    const Selection ligand = atomsOf(s, {5, 6});
    // Atoms 5 and 6 are the heme's CHA and the ATP's PG, a set that no name in this structure
    // gives, so a match can come only from the binding.
    const SelectionEngine bound = engine.binding(ligand);
    for (const char* line : {"select it", "select them", "select those", "select those residues"})
        EXPECT_EQ(resolveLine(bound, line), ligand) << line;
    // Binding must not leave an entry in the names of the engine it was called on.
    EXPECT_TRUE(engine.named().empty());

    // An antecedent is text rather than atoms, and it is resolved against this structure: `the
    // water` is atom 7.
    EXPECT_EQ(resolveLine(engine.withAntecedent("the water"), "select it"), atomsOf(s, {7}));
    // The refusal with nothing bound serves as the reference for the failures below, so its
    // wording is not repeated.
    const SelectionError unbound = refusal([&] { resolveLine(engine, "select it"); });
    // These antecedents cannot stand in: for example, `it` would refer to itself, `the moon` names
    // nothing, and this structure has no nucleic acid. Each must leave the plain refusal for `it`,
    // with no trace of the antecedent's own failure.
    for (const std::optional<std::string>& antecedent :
         std::vector<std::optional<std::string>>{std::nullopt, "", "it", "the moon", "the nucleic acid", "((("})
        EXPECT_EQ(refusal([&] { resolveLine(engine.withAntecedent(antecedent), "select it"); }), unbound)
            << antecedent.value_or("(none)");
    // An antecedent leaves what was bound before when it cannot stand in.
    EXPECT_EQ(resolveLine(bound.withAntecedent("the moon"), "select it"), ligand);
}
