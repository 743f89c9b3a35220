/*
 * Checks the sets that the selection engine derives from a structure, such as protein, ligand,
 * pocket, cofactor, disulphides and termini, and then how it combines, shares, records and replays
 * selections. Small built structures pin exact atom indices, while files from the fixture folder
 * show the same rules on real entries. Expected answers come from index lists or from a residue
 * test written out independently, so they do not rely on the engine's own logic. The last tests
 * follow a selection as it is written to a text record, read back, and used when the original
 * phrase no longer resolves.
 */
#include "SelectionTestSupport.hpp"
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Files/PDBReader.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"

using namespace quib;

namespace quib {
// Shows a refusal's sentence when an expectation fails; internal, so each test file may have one.
[[maybe_unused]] static void PrintTo(const SelectionError& e, std::ostream* out) { *out << e.description(); }
} // namespace quib
using quib::testing::StructureBuilder;

using quib::testing::refusal;
using quib::testing::resolveLine;

namespace {

// The macro must be defined by the build; the readers below take their files from its `mmcif` and
// `pdb` subfolders.
const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

Structure mmcif(const std::string& name) { return MMCIFReader::read(fixtures / "mmcif" / name); }

// Parses a full line and keeps its object phrase, so a test can call `resolve` itself. The line
// must have an object, because the result is dereferenced without a check.
ObjectPhrase objectOf(std::string_view line) { return *Canon::parse(line).object; }

// The selection spans the structure's atom count, so an empty list still states which structure is
// meant.
Selection atomsOf(const Structure& s, std::vector<std::int64_t> atoms) { return Selection(s.atomCount(), atoms); }

// Every atom of the residues that pass the test.
Selection residueAtoms(const Structure& s, const std::function<bool(const Residue&)>& keep) {
    // Starts empty and adds whole residues. Each residue owns a half-open range of atoms, so
    // `upper` is not included and a residue with no atoms adds nothing.
    Selection out(s.atomCount());
    // `keep` must receive the element itself and not a copy: the pocket test works out the
    // residue's index from its address.
    for (const Residue& r : s.residues)
        if (keep(r))
            for (std::int64_t i = r.atoms.lower; i < r.atoms.upper; ++i) out.insert(i);
    return out;
}

// Atoms 0-5 ALA 1 (5 is a hydrogen), 6-9 GLY 2, 10-11 ATP, 12 GOL, 13 ZN, 14 HOH.
Structure mixed() {
    // The ATP lies beside the protein, while the glycerol, zinc and water sit about 30 Å away,
    // each in its own direction. Tests refer to atoms by their position in this chain of calls, so
    // anything new belongs at the end.
    return StructureBuilder("MIX")
        .entity("1", EntityType::polymer, PolymerKind::polypeptide)
        .entity("2", EntityType::nonPolymer)
        .entity("3", EntityType::water)
        .chain("A")
        .residue("ALA", 1)
        .atom("N", "N", 0, 0, 0)
        .atom("CA", "C", 1.5f, 0, 0)
        .atom("C", "C", 2, 1.4f, 0)
        .atom("O", "O", 1.4f, 2.4f, 0)
        .atom("CB", "C", 2, -0.8f, 1.2f)
        .atom("H", "H", -0.9f, 0, 0)
        .residue("GLY", 2)
        .atom("N", "N", 3.3f, 1.4f, 0)
        .atom("CA", "C", 4, 2.6f, 0)
        .atom("C", "C", 5.5f, 2.4f, 0)
        .atom("O", "O", 6, 1.3f, 0)
        .chain("B", "2")
        .residue("ATP", 101)
        .hetatm("PG", "P", 4, 4, 0)
        .hetatm("O1G", "O", 4.5f, 5, 0)
        .residue("GOL", 102)
        .hetatm("C1", "C", 30, 0, 0)
        .residue("ZN", 103)
        .hetatm("ZN", "ZN", 0, 30, 0)
        .chain("W", "3")
        .residue("HOH", 201)
        .hetatm("O", "O", 0, 0, 30)
        .build();
}

// Two cysteines whose SG atoms lie d Å apart along x.
Structure cystines(float d) {
    // Atoms 0 and 1 are the first cysteine, 2 is the alanine between them, and 3 and 4 are the
    // second cysteine. Each CB is placed on the outer side of its sulphur, so the two SG atoms are
    // the closest pair between the cysteines and `d` alone decides the bond.
    return StructureBuilder("SS")
        .entity("1", EntityType::polymer, PolymerKind::polypeptide)
        .chain("A")
        .residue("CYS", 1)
        .atom("CB", "C", -1.8f, 0, 0)
        .atom("SG", "S", 0, 0, 0)
        .residue("ALA", 2)
        .atom("CA", "C", 0, 4, 0)
        .residue("CYS", 3)
        .atom("SG", "S", d, 0, 0)
        .atom("CB", "C", d + 1.8f, 0, 0)
        .build();
}

} // namespace

// One line per base set on a structure that has an example of nearly each kind. The table also
// fixes the overlaps: the zinc counts as a metal, a heteroatom and a small molecule, yet not as
// the ligand.
TEST(SelectionEngineBaseSets, EachEntityOfAMixedStructure) {
    const Structure s = mixed();
    const SelectionEngine engine(s);
    const std::vector<std::int64_t> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    struct Case {
        std::string line;
        std::vector<std::int64_t> atoms;
    };
    // The alanine's hydrogen, atom 5, goes with the side chain: backbone is 0 to 3 and 6 to 9,
    // which leaves 4 and 5. Small molecules are the heteroatoms 10 to 14 without the water, so 10
    // to 13. A set with no members, such as the nucleic acid, is an empty selection and not a
    // refusal.
    const std::vector<Case> cases = {
        {"select atoms", all},
        {"select residues", all},
        {"select the protein", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"select the backbone", {0, 1, 2, 3, 6, 7, 8, 9}},
        {"select the sidechains", {4, 5}},
        // Not the glycerol (an additive), the zinc (a metal) or the water.
        {"select the ligand", {10, 11}},
        {"select the water", {14}},
        {"select hydrogens", {5}},
        {"select metals", {13}},
        {"select the heteroatoms", {10, 11, 12, 13, 14}},
        {"select small molecules", {10, 11, 12, 13}},
        {"select the nucleic acid", {}},
        {"select the n terminus", {0, 1, 2, 3, 4, 5}},
        {"select the c terminus", {6, 7, 8, 9}},
        // Without codes every residue is coil.
        {"select helices", {}},
        {"select loops", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) EXPECT_EQ(resolveLine(engine, c.line), atomsOf(s, c.atoms)) << c.line;
    // The ids follow the same rule as `the ligand`, so the glycerol and the zinc are missing here
    // as well.
    EXPECT_EQ(engine.ligandCompIDs(), (std::set<std::string>{"ATP"}));
}

// Lithium is a metal atom to a selection though not a coordinating metal: it
// is selected as a metal and so kept out of the ligand.
TEST(SelectionEngineBaseSets, LithiumIsAMetalNotALigand) {
    // The structure declares no entities and puts the three residues in one chain, so the sorting
    // into protein, metal and ligand has to come from the residues and atoms themselves.
    const Structure s = StructureBuilder("LI")
                            .chain("A")
                            .residue("ALA", 1)
                            .atom("CA", "C", 0, 0, 0)
                            .residue("LI", 201)
                            .hetatm("LI", "LI", 5, 0, 0)
                            .residue("REA", 301)
                            .hetatm("C1", "C", 0, 5, 0)
                            .build();
    const SelectionEngine engine(s);
    EXPECT_EQ(resolveLine(engine, "select metals"), atomsOf(s, {1}));
    // The REA atom shows that the ligand rule does find something here; an empty answer would also
    // have left the lithium out.
    EXPECT_EQ(resolveLine(engine, "select the ligand"), atomsOf(s, {2}));
}

// Supplied codes replace the all-coil default seen in the previous table. The rarer kinds are used
// to show the grouping: a 3-10 helix answers to helices, and an isolated bridge answers to sheets.
TEST(SelectionEngineBaseSets, SecondaryStructureSuppliedByTheCaller) {
    const Structure s = mixed();
    SecondaryStructure codes;
    // Codes go by residue order, one each for ALA 1 and GLY 2. The ligands, the metal and the
    // water come after them and are given none.
    codes.codes = {SecondaryStructureKind::helix310, SecondaryStructureKind::isolatedBridge};
    // The codes are the last constructor argument, so the named selections, the peers and the
    // structure's name are passed as absent before them.
    const SelectionEngine engine(s, {}, std::nullopt, std::nullopt, codes);
    EXPECT_EQ(resolveLine(engine, "select helices"), atomsOf(s, {0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(resolveLine(engine, "select sheets"), atomsOf(s, {6, 7, 8, 9}));
    // Both protein residues have a code, so no loop is left. The residues without codes must not
    // be taken for loops, since they are not part of the chain.
    EXPECT_EQ(resolveLine(engine, "select loops"), atomsOf(s, {}));
}

// Compares the engine's ligand with the atoms of the component picked directly by its id, on an
// entry that also holds a full protein.
TEST(SelectionEngineBaseSets, TheLigandOfARealEntryIsItsBoundComponent) {
    const Structure s = mmcif("1cbs.cif");
    const SelectionEngine engine(s);
    const Selection ligand = resolveLine(engine, "select the ligand");
    EXPECT_EQ(ligand, residueAtoms(s, [](const Residue& r) { return r.compID == "REA"; }));
    // The fixed count guards the comparison above, which would also hold if both sides were empty.
    EXPECT_EQ(ligand.count(), 22);
    EXPECT_EQ(engine.ligandCompIDs(), (std::set<std::string>{"REA"}));
}

// A PDB file gives every residue but its waters one polymer entity of no
// kind: its modified residue PTR 527, bonded into the chain, is protein and
// no ligand; its ANP, bonded to nothing, is the ligand.
TEST(SelectionEngineBaseSets, APDBFilesModifiedResidueIsProteinAndItsLigandIsTheRest) {
    // In this format the modified residue and the bound molecule look alike in their records, so
    // the engine must tell them apart by the bonds into the chain.
    const Structure s = PDBReader::read(fixtures / "pdb" / "2src.pdb");
    const SelectionEngine engine(s);
    const Selection ligand = resolveLine(engine, "select the ligand");
    EXPECT_EQ(ligand, residueAtoms(s, [](const Residue& r) { return r.compID == "ANP"; }));
    EXPECT_EQ(engine.ligandCompIDs(), (std::set<std::string>{"ANP"}));
    const Selection modified = residueAtoms(s, [](const Residue& r) { return r.compID == "PTR"; });
    // An assertion and not an expectation: with no PTR atoms, the check below would pass without
    // testing anything.
    ASSERT_EQ(modified.count(), 16);
    // Removing the protein from the modified residue must leave nothing, which means that all 16
    // of its atoms are inside the protein set.
    EXPECT_TRUE(modified.subtracting(resolveLine(engine, "select the protein")).isEmpty());
}

// Recomputes the pocket by comparing atom pairs directly, so the engine's answer is checked
// against a plain definition. A single close atom brings in its whole residue, and residues that
// are not protein are excluded however near they lie.
TEST(SelectionEngineBaseSets, ThePocketIsTheWholeProteinResiduesWithinFiveÅngströmsOfTheLigand) {
    const Structure s = mmcif("1cbs.cif");
    const SelectionEngine engine(s);
    // Collects the ligand's atoms once, because the test below runs over them for each atom of
    // each protein residue.
    std::vector<std::int64_t> ligand;
    for (std::int64_t i = 0; i < s.atomCount(); ++i)
        if (s.residue(i).compID == "REA") ligand.push_back(i);
    const Selection expected = residueAtoms(s, [&](const Residue& r) {
        // The residue's index is its distance from the first element. This works only because
        // `residueAtoms` passes references into the same array.
        if (!AtomTests::isProteinResidue(s, &r - &s.residues[0])) return false;
        for (std::int64_t i = r.atoms.lower; i < r.atoms.upper; ++i)
            for (std::int64_t j : ligand) {
                const float dx = s.atoms.x[i] - s.atoms.x[j], dy = s.atoms.y[i] - s.atoms.y[j],
                            dz = s.atoms.z[i] - s.atoms.z[j];
                // Squared distances avoid a square root: 25 is 5 Å squared, and a pair at exactly
                // 5 Å counts. For example, offsets of 3, 4 and 0 give 9 + 16 + 0 = 25 and are
                // accepted.
                if (dx * dx + dy * dy + dz * dz <= 25.f) return true;
            }
        return false;
    });
    // Stops here if no residue qualifies, since two empty selections would compare as equal.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(resolveLine(engine, "select the pocket"), expected);
}

TEST(SelectionEngineBaseSets, PocketRefusals) {
    // Two bound components, then none, then one far from every protein atom.
    const Structure two = StructureBuilder("TWO")
                              .chain("A")
                              .residue("ALA", 1)
                              .atom("CA", "C", 0, 0, 0)
                              .residue("HEM", 201)
                              .hetatm("FE", "FE", 3, 0, 0)
                              .hetatm("CHA", "C", 3, 1, 0)
                              .residue("ATP", 301)
                              .hetatm("PG", "P", 0, 3, 0)
                              .build();
    // The only ligand atom lies 9 Å from the only protein atom, well beyond the 5 Å limit, so the
    // ligand exists but its surroundings are empty.
    const Structure far = StructureBuilder("FAR")
                              .chain("A")
                              .residue("ALA", 1)
                              .atom("CA", "C", 0, 0, 0)
                              .residue("REA", 201)
                              .hetatm("C1", "C", 9, 0, 0)
                              .build();
    struct Case {
        Structure structure;
        std::string sentence;
    };
    // The heme is added before the ATP, but the sentence lists ATP first and uses it in the
    // suggestion: components are named in id order. The heme's two atoms count as one bound thing,
    // so the total is 2.
    const std::vector<Case> cases = {
        {two, "this structure has 2 things bound: ATP, HEM. Say which site you mean: `select residues within 5 Å of "
              "ATP`."},
        {mmcif("1ubq.cif"), "nothing is bound in this structure, so there is no site to line. An empty pocket needs "
                            "cavity detection, which QUIB does not do: that is a question about a shape rather than "
                            "about atoms."},
        {far, "what is bound here has no protein residue within 5 Å of it, so there is no site around it"},
    };
    // The cases store their structures by value, and the id printed on failure is TWO, FAR or that
    // of the file.
    for (const Case& c : cases) {
        const SelectionEngine engine(c.structure);
        EXPECT_EQ(refusal([&] { resolveLine(engine, "select the pocket"); }),
                  SelectionError::couldNotResolveHere(c.sentence))
            << c.structure.id;
    }
}

// `the cofactor` answers only when exactly one of the bound components is on the cofactor list.
// Otherwise the refusal explains which condition failed: several candidates, none on the list, or
// no component to consider.
TEST(SelectionEngineBaseSets, CofactorByClassTable) {
    // Builds an alanine as atom 0 and then one single-atom residue per id, so the component at
    // position k of the list is atom k + 1.
    const auto withLigands = [](std::vector<std::string> ids) {
        StructureBuilder b("COF");
        b.chain("A").residue("ALA", 1).atom("CA", "C", 0, 0, 0);
        float x = 10;
        // `x` grows before it is used, so the components stand at 20, 30 and so on, apart from
        // each other and from the protein. They share the number 200; the component id is what
        // tells them apart.
        for (const std::string& id : ids) b.residue(id, 200).hetatm("C1", "C", x += 10, 0, 0);
        return b.build();
    };
    // The glycerol is present but does not count as a second candidate, so the heme, atom 1, is
    // chosen without a question.
    const Structure heme = withLigands({"HEM", "GOL"});
    EXPECT_EQ(resolveLine(SelectionEngine(heme), "select the cofactor"), atomsOf(heme, {1}));

    struct Case {
        std::vector<std::string> ids;
        std::string sentence;
    };
    // Ids appear in sorted order whatever the build order: REA and BOG are reported as BOG, REA.
    // Water and glycerol do not count as components at all, so the last row reads as if nothing
    // were bound. ATP gets a longer sentence than other unlisted components, because a reader may
    // expect it to be a cofactor.
    const std::vector<Case> cases = {
        {{"HEM", "FAD"},
         "the cofactor — this structure has 2: FAD (Flavin adenine dinucleotide), HEM (Heme). Say "
         "which one"},
        {{"ATP"},
         "the cofactor — none of ATP is on PDBe's cofactor list, which treats ATP and the other nucleotides "
         "as substrates rather than cofactors. Name the component instead"},
        {{"REA", "BOG"}, "the cofactor — none of BOG, REA is on PDBe's cofactor list. Name the component instead"},
        {{"HOH", "GOL"}, "the cofactor — this structure has no non-polymer component at all"},
    };
    for (const Case& c : cases) {
        const SelectionEngine engine(withLigands(c.ids));
        EXPECT_EQ(refusal([&] { resolveLine(engine, "select the cofactor"); }),
                  SelectionError::couldNotResolveHere(c.sentence))
            << c.sentence;
    }
}

// The limit is inclusive, and a bond brings in both whole residues, so the CB atoms are selected
// along with the sulphurs.
TEST(SelectionEngineBaseSets, DisulphidesBondAtTwoPointFiveÅngströmsAndNoFarther) {
    struct Case {
        float distance;
        std::vector<std::int64_t> atoms;
    };
    // With one sulphur at the origin, the distance is exactly the value given, and 2.5 has an
    // exact binary form, so the boundary row does not depend on rounding. At 2.51 the same two
    // cysteines give an empty selection.
    for (const Case& c : std::vector<Case>{{2.0f, {0, 1, 3, 4}}, {2.5f, {0, 1, 3, 4}}, {2.51f, {}}}) {
        const Structure s = cystines(c.distance);
        EXPECT_EQ(resolveLine(SelectionEngine(s), "select the disulphides"), atomsOf(s, c.atoms)) << c.distance;
    }
    // Crambin's three bridges: 3-40, 4-32 and 16-26.
    const Structure crambin = PDBReader::read(fixtures / "pdb" / "1crn.pdb");
    const std::set<std::int64_t> bridged{3, 4, 16, 26, 32, 40};
    // This line spells the word with an f and the one above with ph; both must be understood. A
    // residue without a number is tested as 0, which is not in the set, so it drops out.
    EXPECT_EQ(resolveLine(SelectionEngine(crambin), "select the disulfides"),
              residueAtoms(crambin, [&](const Residue& r) { return bridged.contains(r.authSeqID.value_or(0)); }));
}

// Each chain gives one residue for each end, chosen by author number among the residues that have
// atoms. The structure puts an obstacle at both ends of chain A.
TEST(SelectionEngineBaseSets, TerminiSkipUnnumberedResiduesAndKeepTheFirstOfEqualNumbers) {
    // The atoms are 0 for MET, 1 for GLY 5, 2 for SER 5, 3 for THR 9 and 4 for LYS 2 in chain B.
    // THR 10 has no atom and so takes no index.
    const Structure s = StructureBuilder("TERM")
                            .entity("1", EntityType::polymer, PolymerKind::polypeptide)
                            .chain("A")
                            .residue("MET")
                            .atom("CA", "C", 0, 0, 0) // no author number
                            .residue("GLY", 5)
                            .atom("CA", "C", 4, 0, 0) // first of two fives
                            .residue("SER", 5)
                            .atom("CA", "C", 8, 0, 0)
                            .residue("THR", 9)
                            .atom("CA", "C", 12, 0, 0)
                            .residue("THR", 10) // unobserved
                            .chain("B")
                            .residue("LYS", 2)
                            .atom("CA", "C", 0, 9, 0)
                            .build();
    const SelectionEngine engine(s);
    // MET comes first in the chain but has no number, and GLY and SER tie at 5, so the earlier
    // one, atom 1, is the start of chain A.
    EXPECT_EQ(resolveLine(engine, "select the n terminus"), atomsOf(s, {1, 4}));
    // THR 10 has the highest number but nothing to select, so the end of chain A is THR 9, atom 3.
    // Chain B has a single residue, which is both of its ends and appears in both answers.
    EXPECT_EQ(resolveLine(engine, "select the c terminus"), atomsOf(s, {3, 4}));
}

// Words that mean something in the program but are not sets of atoms must say what they are and
// what to type instead. The kind of error matters too, since the comparison covers more than the
// sentence.
TEST(SelectionEngineBaseSets, WordsThatNameNoAtomsRefuseWithTheirSentence) {
    const Structure s = mmcif("1ubq.cif");
    const SelectionEngine engine(s);
    struct Case {
        std::string line;
        SelectionError error;
    };
    // The mates count of 14 comes from the cell and operators in this entry, so it is tied to the
    // fixture. `both` is refused because this engine was given no peers, and the refusal for `the
    // top 3 residues` quotes only the ranking words.
    const std::vector<Case> cases = {
        {"select the ramachandran",
         SelectionError::notAnAtomSelection(
             "the ramachandran", "it is a plot of φ and ψ, drawn as an overlay. `show the ramachandran` turns it on; "
                                 "clicking a point writes the `select` line for that residue.")},
        {"select the interface",
         SelectionError::unsupportedEntity("the interface — this structure has only one chain")},
        {"select the symmetry mates",
         SelectionError::notAnAtomSelection(
             "the symmetry mates",
             "they are copies of this structure placed by the crystal's own operators — 14 of them within 5 Å — and a "
             "copy is a transform rather than atoms of its own. `show the symmetry mates` draws them; to select atoms "
             "NEAR one, say what you want of this copy, because that is where the atoms are.")},
        {"select the view",
         SelectionError::notAnAtomSelection(
             "the view", "it is the camera. `turn the view 90 degrees about y` and `save the view as "
                         "<name>` move and name it; `look at <noun>` points it at something.")},
        {"select both", SelectionError::unsupportedEntity("both")},
        {"select the top 3 residues", SelectionError::needsResolver("the top 3")},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal([&] { resolveLine(engine, c.line); }), c.error) << c.line;

    // The phrase is built directly, because the case concerns what the engine does with a SMILES
    // object and not how such a line is parsed.
    EXPECT_EQ(refusal([&] { engine.resolve(ObjectPhrase::smiles("CCO")); }),
              SelectionError::couldNotResolveHere(
                  "CCO is a SMILES string, which names a molecule to load rather than something already in the "
                  "figure. `load smiles CCO` first, then select it by name."));
}

// The parts of a conjunction are resolved from left to right and united. A refusal in any part
// refuses the whole line, so atoms found before it are not returned.
TEST(SelectionEngineResolution, ConjunctionsUniteTheirPartsAndStopAtTheFirstRefusal) {
    const Structure s = mixed();
    const SelectionEngine engine(s);
    EXPECT_EQ(resolveLine(engine, "select the ligand and the water"), atomsOf(s, {10, 11, 14}));
    // Both the second and the third part would refuse. The text shows which one was reported, and
    // it must be the earlier.
    EXPECT_EQ(refusal([&] { resolveLine(engine, "select the water and the ramachandran and the view"); }).text(),
              "the ramachandran");
}

// An empty structure is not an error: sets that look for chains, bound components or sulphur pairs
// must all cope with having nothing to search.
TEST(SelectionEngineResolution, AStructureWithoutAtomsAnswersEmptySelections) {
    const SelectionEngine engine{Structure{}};
    for (const char* line : {"select the protein", "select the ligand", "select atoms", "select the disulfides"}) {
        const Selection answer = resolveLine(engine, line);
        // The universe is checked as well as the emptiness, so an empty selection made for some
        // other structure size would not pass.
        EXPECT_EQ(answer.universe(), 0) << line;
        EXPECT_TRUE(answer.isEmpty()) << line;
    }
}

// Making an engine, or deriving one by binding, must not copy the large arrays. Sharing is tested
// on storage, because equal contents would look the same after a copy.
TEST(SelectionEngineResolution, TheEngineSharesTheAtomColumnsItWasGiven) {
    const Structure s = mmcif("1ubq.cif");
    const SelectionEngine engine(s);
    const SelectionEngine bound = engine.binding(resolveLine(engine, "select the protein"));
    // The same checks run on the engine and on the one derived from it, covering a coordinate
    // column, the column that links atoms to residues, and the residue list.
    for (const SelectionEngine* e : {&engine, &bound}) {
        EXPECT_TRUE(e->structure().atoms.x.sharesStorageWith(s.atoms.x));
        EXPECT_TRUE(e->structure().atoms.residueIndex.sharesStorageWith(s.atoms.residueIndex));
        EXPECT_TRUE(e->structure().residues.sharesStorageWith(s.residues));
    }
    // Comparing addresses is stricter than comparing storage: the derived engine refers to the
    // very same structure object.
    EXPECT_EQ(&engine.structure(), &bound.structure());
}

// A selection is written as chain and author number, with neighbouring numbers joined into ranges,
// and read back against the structure. Entries that match nothing are returned in `missing` and do
// not stop the rest.
TEST(SelectionEngineFrozenRanges, ResidueRangesReplayAndListWhatIsMissing) {
    const Structure s = mmcif("1ubq.cif");
    const SelectionEngine engine(s);
    const std::set<std::int64_t> chosen{10, 11, 12, 20};
    // Waters are left out by component, because they can carry author numbers too and one could
    // otherwise match a chosen number.
    const Selection selection = residueAtoms(
        s, [&](const Residue& r) { return r.compID != "HOH" && chosen.contains(r.authSeqID.value_or(0)); });
    const std::string record = SelectionEngine::residueRanges(selection, s);
    // 10, 11 and 12 follow each other and become one range, while 20 stands alone.
    EXPECT_EQ(record, "A/10-12, A/20");
    EXPECT_EQ(engine.fromFrozenRanges(record).selection, selection);

    // A deliberately untidy record. Entries are split at commas, trimmed, and skipped when blank,
    // so only `A/10-12` and `A/20` find residues. The others fail for different reasons: a range
    // written backwards, an unknown chain, a number that does not occur, or a part that cannot be
    // read.
    const auto replayed = engine.fromFrozenRanges(" A/12-10 ,A/10-12,, Z/5, A/900, junk, A/x-3, /4, A/, A/20 ");
    EXPECT_EQ(replayed.selection, residueAtoms(s, [](const Residue& r) {
                                      return r.authSeqID && *r.authSeqID >= 10 && *r.authSeqID <= 12;
                                  }).unionWith(residueAtoms(s, [](const Residue& r) { return r.authSeqID == 20; })));
    // The failures come back in the order they were written, without the surrounding spaces and
    // otherwise unchanged; the blank entry is not among them.
    EXPECT_EQ(replayed.missing, (std::vector<std::string>{"A/12-10", "Z/5", "A/900", "junk", "A/x-3", "/4", "A/"}));
}

// The dash serves both as a minus sign and as the separator of a range, so records with negative
// numbers have to be read by position.
TEST(SelectionEngineFrozenRanges, NegativeNumbersReplayAsWritten) {
    StructureBuilder b;
    b.chain("A");
    float x = 0;
    // Numbers run from -4 to 2 through zero, one atom each, so an index is the number plus 4.
    for (std::int64_t n : {-4, -3, -2, -1, 0, 1, 2}) b.residue("ALA", n).atom("CA", "C", x += 3.8f, 0, 0);
    const Structure s = b.build();
    const SelectionEngine engine(s);
    // The number is dereferenced without a check, which holds because each residue in this
    // structure was given one.
    const auto numbered = [&](std::int64_t low, std::int64_t high) {
        return residueAtoms(s, [=](const Residue& r) { return *r.authSeqID >= low && *r.authSeqID <= high; });
    };
    // Leaves out -2 and 2, so the record has a gap between two runs, and one of the runs crosses
    // zero.
    const Selection chosen = numbered(-4, -3).unionWith(numbered(-1, 1));
    const std::string record = SelectionEngine::residueRanges(chosen, s);
    // Read as -4 to -3, and -1 to 1: after the first number, the next dash separates and any
    // further dash is a sign.
    EXPECT_EQ(record, "A/-4--3, A/-1-1");
    EXPECT_EQ(engine.fromFrozenRanges(record).selection, chosen);
    // "-2" is residue −2, not 2; the dash between two bounds follows the first one.
    EXPECT_EQ(engine.fromFrozenRanges("A/-2").selection, numbered(-2, -2));
    // Only the first and last characters of the range are signs or digits of a bound here: low is
    // -2, high is 2, giving five residues.
    EXPECT_EQ(engine.fromFrozenRanges("A/-2-2").selection, numbered(-2, 2));
    // The first two entries are ranges whose upper bound is below the lower one: -3 is less than
    // -1, and -2 is less than 2. The other three lack a bound or digits where a number is needed.
    const auto refused = engine.fromFrozenRanges("A/-1--3, A/2--2, A/1-, A/--1, A/-");
    EXPECT_TRUE(refused.selection.isEmpty());
    EXPECT_EQ(refused.missing, (std::vector<std::string>{"A/-1--3", "A/2--2", "A/1-", "A/--1", "A/-"}));
}

// When a phrase fails, the record saved with it is tried. If the record gives atoms, they are the
// answer; if not, the caller sees the phrase's own refusal and nothing about the record.
TEST(SelectionEngineFrozenRanges, AFailedResolutionFallsBackToItsRecord) {
    const Structure s = StructureBuilder("REC")
                            .chain("A")
                            .residue("ALA", 10)
                            .atom("CA", "C", 0, 0, 0)
                            .residue("GLY", 11)
                            .atom("CA", "C", 3.8f, 0, 0)
                            .residue("SER", 13)
                            .atom("CA", "C", 7.6f, 0, 0)
                            .residue("HEM", 201)
                            .hetatm("FE", "FE", 0, 20, 0)
                            .residue("HEM", 202)
                            .hetatm("FE", "FE", 0, 40, 0)
                            .build();
    const SelectionEngine engine(s);
    // There is no chain Q in this structure, so the phrase fails each time and the outcome depends
    // on the record alone.
    const ObjectPhrase failing = objectOf("select chain Q");
    const SelectionError original = refusal([&] { engine.resolve(failing); });
    struct Case {
        std::optional<std::string> record;
        std::optional<std::vector<std::int64_t>> atoms; // none: the original refusal
    };
    // The first record finds residues 10 and 11, atoms 0 and 1, although 12 does not exist and
    // `Z/5` matches nothing: partial success is enough. The second holds a component id with a
    // description instead of ranges, and it selects both HEM copies, atoms 3 and 4.
    const std::vector<Case> cases = {
        {"A/10-12, Z/5", std::vector<std::int64_t>{0, 1}},
        {"HEM (Heme, PDBe cofactor list)", std::vector<std::int64_t>{3, 4}},
        {"Z/1, no upper case ids here", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string label = c.record.value_or("(none)");
        if (c.atoms) {
            EXPECT_EQ(engine.resolve(failing, c.record), atomsOf(s, *c.atoms)) << label;
        } else {
            // Compared with the refusal obtained without a record, so a message that mentions the
            // failed fallback would not pass.
            EXPECT_EQ(refusal([&] { engine.resolve(failing, c.record); }), original) << label;
        }
    }
    // A phrase that resolves ignores its record.
    EXPECT_EQ(engine.resolve(objectOf("select the protein"), std::optional<std::string>("A/10")),
              atomsOf(s, {0, 1, 2}));
}
