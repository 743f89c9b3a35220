/*
 * Checks chain alignment from the sequence step up to the placed structure: which residues and
 * chains pair, which atoms those pairs supply, the rotation and RMSD fitted to them, and the
 * report or refusal that results. Real entries come from the fixtures folder. The other structures
 * are built from one-letter sequences by protein(), often with the same coordinates on both sides,
 * so that the right answer is known beforehand. Pairs are row numbers within a structure, so the
 * order in which chains and atoms are built matters to the expected values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBData/Analysis/Alignment.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Files/PDBReader.hpp"

using namespace quib;
using quib::testing::AtomExtras;
using quib::testing::StructureBuilder;

namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;
// The last line of a report whose alignment was given the date 2025-03-07; tests that compare
// whole reports must pass that date.
const std::string recorded = "   -> transform recorded                      [frozen 2025-03-07]";

// The standard amino acid of a one-letter code.
std::string residueName(char letter) {
    for (const std::string& name : ComponentRef::aminoAcids())
        if (Aligner::oneLetter(name) == letter) return name;
    // A letter outside the table, such as X, becomes UNK; the refusal test uses this to build a
    // polymer with no readable sequence.
    return "UNK";
}

struct ChainSpec {
    std::string id;
    std::string sequence;
};

// Protein chains whose residues carry N, CA, C and O along a helix, each chain
// further up the axis, every position moved by `placed`.
Structure protein(const std::string& id, const std::vector<ChainSpec>& chains, const Transform& placed = {},
                  const std::string& atoms = "N CA C O") {
    StructureBuilder b(id);
    b.entity("1", EntityType::polymer, PolymerKind::polypeptide);
    // The rise runs on from chain to chain while the turn restarts, so a second chain after one of
    // 12 residues is the same helix moved 12 × 1.5 = 18 along the axis.
    float rise = 0;
    for (const ChainSpec& chain : chains) {
        b.chain(chain.id);
        for (std::size_t k = 0; k < chain.sequence.size(); ++k, rise += 1.5f) {
            b.residue(residueName(chain.sequence[k]), std::int64_t(k + 1));
            std::istringstream names(atoms);
            // 1.745 radians is about 100 degrees per residue. The atoms of a residue are a further
            // 0.3 apart, which keeps them off a single line and lets them fix a rotation.
            float turn = 1.745f * float(k);
            for (std::string name; names >> name; turn += 0.3f) {
                const auto p = placed.apply(2.3f * std::cos(turn), 2.3f * std::sin(turn), rise + 0.2f * turn);
                // The element is the first letter of the atom name, which holds for the names used
                // here (CA and CB are carbon) but not for names in general.
                b.atom(name, name.substr(0, 1), p[0], p[1], p[2]);
            }
        }
    }
    return b.build();
}

Transform turned() {
    // Dividing by the length gives a unit quaternion, as a pure rotation requires; the squares of
    // the raw values sum to 1.0025.
    const double w = 0.9, x = 0.3, y = -0.2, z = 0.25, n = std::sqrt(w * w + x * x + y * y + z * z);
    return Transform(Transform::Quaternion{w / n, x / n, y / n, z / n}, {12, -7, 3});
}

// The header and one MODEL block of a multi-model PDB file.
std::string oneModel(const std::string& text, int model) {
    std::istringstream in(text);
    std::string out;
    int current = 0;
    bool keep = true;
    // Lines ahead of the first MODEL are kept because current is still 0. It does not return to 0,
    // so whatever follows the last ENDMDL is dropped.
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("MODEL", 0) == 0) {
            current = std::stoi(line.substr(5));
            keep = current == model;
        }
        if (keep || current == 0) out += line + "\n";
        // Tested after the line is appended, so the wanted block keeps its own ENDMDL.
        if (line.rfind("ENDMDL", 0) == 0) keep = false;
    }
    return out;
}

// Runs the call and hands back its AlignError, or nothing if it succeeded. Other exceptions pass
// through and fail the test.
template <typename F>
std::optional<AlignError> refusal(F&& f) {
    try {
        f();
    } catch (const AlignError& e) {
        return e;
    }
    return std::nullopt;
}

} // namespace

TEST(ChainAlignment, NeedlemanWunschPlacesGapsFromTheEnd) {
    using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;
    struct Case {
        std::string mobile, reference;
        Pairs pairs;
    };
    // Pairs are (mobile, reference) positions counted from 0. In GAAAG against GAG the ends match
    // and the middle A takes the last of the three, position 3, leaving 1 and 2 unpaired.
    const std::vector<Case> cases = {
        // The traceback runs from the end and diagonal steps win ties, so the gap falls at the start.
        {"AAA", "AA", {{1, 0}, {2, 1}}},
        {"GAAAG", "GAG", {{0, 0}, {3, 1}, {4, 2}}},
        // A mismatch costs less than two gaps.
        {"AB", "CD", {{0, 0}, {1, 1}}},
        {"", "AB", {}},
        {"AB", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChainAligner::needlemanWunsch(c.mobile, c.reference), c.pairs) << c.mobile << " / " << c.reference;
}

TEST(ChainAlignment, SelectorsReadTheirRawValues) {
    EXPECT_EQ(AtomSelector::fromRawValue("CA atoms"), AtomSelector(AtomSelector::caAtoms));
    EXPECT_EQ(AtomSelector::fromRawValue("backbone atoms"), AtomSelector(AtomSelector::backboneAtoms));
    EXPECT_EQ(AtomSelector::fromRawValue("all atoms"), AtomSelector(AtomSelector::allAtoms));
    EXPECT_EQ(AtomSelector::fromRawValue("ca atoms"), std::nullopt);
}

TEST(ChainAlignment, TwoModelsOfTheTrpCageSuperposeAsAnIndependentFitDoes) {
    const std::string text = files::readWhole(fixtures / "pdb/1l2y.pdb");
    const Structure last = PDBReader::read(oneModel(text, 38), "1l2y");
    const Structure first = PDBReader::read(oneModel(text, 1), "1l2y");
    // From an SVD (Kabsch) fit of the same atom pairs made outside QUIB:
    // Tests/fixtures/pdb/kabsch_1l2y.py.
    struct Case {
        AtomSelector by;
        std::int64_t atoms;
        float rmsd;
        std::string line;
    };
    const std::vector<Case> cases = {
        {AtomSelector::caAtoms, 20, 0.855853f, "   -> RMSD 0.86 Å over 20 atoms"},
        {AtomSelector::backboneAtoms, 81, 0.776824f, "   -> RMSD 0.78 Å over 81 atoms"},
        {AtomSelector::allAtoms, 304, 2.578893f, "   -> RMSD 2.58 Å over 304 atoms"},
    };
    // The fit is held to 2e-5, far tighter than the two decimals of the report, where 0.855853
    // reads 0.86. Both models have the same sequence, so each residue must pair with its own row
    // whatever the selector.
    for (const Case& c : cases) {
        const Alignment a = ChainAligner::align(last, "model 38", first, "model 1", c.by, "2025-03-07");
        EXPECT_EQ(a.atomPairCount, c.atoms) << c.by.rawValue();
        EXPECT_NEAR(a.rmsd, c.rmsd, 2e-5) << c.by.rawValue();
        EXPECT_EQ(a.report(), c.line + "\n   -> chains A→A\n" + recorded);
        EXPECT_EQ(a.mobileID, "model 38");
        EXPECT_EQ(a.selector, c.by);
        ASSERT_EQ(a.chainPairs, (std::vector<ChainPair>{{"A", "A", 1.f, 20}}));
        ASSERT_EQ(a.residuePairs.size(), 20u);
        for (std::int32_t k = 0; k < 20; ++k) EXPECT_EQ(a.residuePairs[std::size_t(k)], (ResiduePair{k, k}));
    }
    const Alignment ca = ChainAligner::align(last, std::nullopt, first, std::nullopt, AtomSelector::caAtoms, "");
    const std::array<float, 9> rotation{0.999585f, -0.028789f, -0.001103f, 0.028804f, 0.999434f,
                                        0.017382f, 0.000602f,  -0.017407f, 0.999848f};
    // The signs matter as much as the sizes: entries 1 and 3 are nearly opposite, so a transposed
    // matrix, which is the inverse rotation, would fail.
    for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(ca.transform.rotation[k], rotation[k], 2e-6) << k;
    EXPECT_EQ(ca.mobileID, "1L2Y"); // the entry id stands in for a missing name
}

TEST(ChainAlignment, AMovedCopyOfAHomodimerFitsBackExactly) {
    // B is listed first, so it holds rows 0 to 11 and row order differs from the order of the
    // author ids. Pairing A with B would ask one rigid move to swap two helices that are shifted
    // copies of each other, which cannot fit exactly.
    const std::vector<ChainSpec> dimer = {{"B", "MKTAYIAKQRQI"}, {"A", "MKTAYIAKQRQI"}};
    const Structure reference = protein("ref", dimer);
    const Structure mobile = protein("mob", dimer, turned());
    const Alignment a = ChainAligner::align(mobile, std::nullopt, reference, std::nullopt, AtomSelector::caAtoms, "");

    // Identical chains pair with their namesakes, the smaller author id first.
    EXPECT_EQ(a.chainPairs, (std::vector<ChainPair>{{"A", "A", 1.f, 12}, {"B", "B", 1.f, 12}}));
    EXPECT_EQ(a.atomPairCount, 24);
    // Not exactly zero, because the coordinates were rotated and rounded in single precision.
    EXPECT_LT(a.rmsd, 1e-3f);
    EXPECT_TRUE(a.notPaired.empty());
    // Chain A holds rows 12 to 23.
    EXPECT_EQ(a.residuePairs.front(), (ResiduePair{12, 12}));
    EXPECT_EQ(a.equivalentOfMobileResidue(3), 3);
    EXPECT_EQ(a.equivalentOfReferenceResidue(20), 20);
    // There are 24 residues, so row 24 is one past the end and gives no value instead of an error.
    EXPECT_EQ(a.equivalentOfMobileResidue(24), std::nullopt);

    PlacedStructure placed(mobile);
    EXPECT_FALSE(placed.isAligned());
    // Before an alignment is set, the placed structure reports the file's own coordinates.
    EXPECT_EQ(placed.transform(), Transform::identity);
    EXPECT_EQ(placed.position(5), (std::array<float, 3>{mobile.atoms.x[5], mobile.atoms.y[5], mobile.atoms.z[5]}));
    placed.align(a);
    ASSERT_TRUE(placed.isAligned());
    const RenderAttributes drawn = placed.renderAttributes(std::nullopt, 1.f);
    const RenderAttributes unmoved = RenderAttributes::make(mobile, std::nullopt, 1.f);
    // Both structures were built in the same order, so atom i is the same atom in each. The fit is
    // compared within a tolerance, but the drawn position must equal position(i) exactly and keep
    // the radius of the unmoved structure.
    for (std::int64_t i = 0; i < mobile.atomCount(); ++i) {
        const auto p = placed.position(i);
        const auto k = std::size_t(i);
        EXPECT_NEAR(p[0], reference.atoms.x[k], 1e-3f) << i;
        EXPECT_NEAR(p[1], reference.atoms.y[k], 1e-3f) << i;
        EXPECT_NEAR(p[2], reference.atoms.z[k], 1e-3f) << i;
        EXPECT_EQ(drawn.positionRadius[k], (PositionRadius{p[0], p[1], p[2], unmoved.positionRadius[k].radius})) << i;
    }
    placed.unalign();
    EXPECT_FALSE(placed.isAligned());
}

TEST(ChainAlignment, AtomPairsComeFromTheFirstConformationOfNamesBothResiduesHave) {
    const std::string sequence = "MKTAYIAKQRQI";
    const Structure mobile = protein("mob", {{"A", sequence}}, {}, "N CA C O CB");
    // The reference lists residue 1's CA in conformations A then B, so its name
    // maps to the B atom and gives no pair; residue 2 lacks its CB.
    StructureBuilder b("ref");
    b.entity("1", EntityType::polymer, PolymerKind::polypeptide).chain("A");
    const std::vector<std::string> names = {"N", "CA", "C", "O", "CB"};
    for (std::size_t k = 0; k < sequence.size(); ++k) {
        b.residue(residueName(sequence[k]), std::int64_t(k + 1));
        for (std::size_t j = 0; j < names.size(); ++j) {
            // The row of this atom in the mobile structure: with five atoms per residue, CA of the
            // third residue (k = 2, j = 1) is row 11. The names must stay in the order given to
            // protein() above, or coordinates would be copied from the wrong atom.
            const std::size_t slot = k * names.size() + j;
            const auto at = [&](AtomExtras extras = {}) {
                b.atom(names[j], names[j].substr(0, 1), mobile.atoms.x[slot], mobile.atoms.y[slot],
                       mobile.atoms.z[slot], extras);
            };
            if (k == 0 && names[j] == "CA") {
                at(AtomExtras{.altLoc = 'A'});
                at(AtomExtras{.altLoc = 'B'});
            } else if (!(k == 1 && names[j] == "CB")) {
                at();
            }
        }
    }
    const Structure reference = b.build();
    struct Case {
        AtomSelector by;
        std::int64_t pairs;
    };
    // Twelve residues offer 12 CA, 48 backbone and 60 atoms in all. The CA of residue 1 drops out
    // of each count, and the missing CB of residue 2 out of the last: 11, 47 and 60 - 2 = 58.
    for (const Case& c :
         {Case{AtomSelector::caAtoms, 11}, Case{AtomSelector::backboneAtoms, 47}, Case{AtomSelector::allAtoms, 58}})
        EXPECT_EQ(ChainAligner::align(mobile, "m", reference, "r", c.by, "").atomPairCount, c.pairs) << c.by.rawValue();
}

TEST(ChainAlignment, RefusalsSayWhatIsMissing) {
    const Structure water = StructureBuilder("wet").residue("HOH", 1).hetatm("O", "O", 0, 0, 0).build();
    const Structure chain = protein("prot", {{"A", "MKTAYIAKQRQI"}});
    // Polymer chains, but of nothing in the one-letter table.
    const Structure unknown = protein("unk", {{"A", "XXXXXXXXXXXX"}});
    // Only two residues carry a CA.
    const Structure sparse = [] {
        StructureBuilder b("sparse");
        b.entity("1", EntityType::polymer, PolymerKind::polypeptide).chain("A");
        // Twelve identical residues satisfy the sequence rule, so the call gets as far as the
        // atoms and fails there, with 2 CA pairs.
        for (int k = 0; k < 12; ++k) {
            b.residue("ALA", k + 1);
            b.atom(k < 2 ? "CA" : "CB", "C", float(k), float(k * k), 0);
        }
        return b.build();
    }();
    const Structure dipeptide = protein("di", {{"A", "MK"}});
    const Structure ubiquitin = MMCIFReader::read(fixtures / "mmcif/1ubq.cif");
    const Structure lysozyme = MMCIFReader::read(fixtures / "mmcif/1aki.cif");
    const std::string rule =
        ", and chains pair only when at least 30% identical over at least 10 residues, so there is nothing to superpose";

    // The structures are held by reference, so they must be declared before the table and outlive
    // it.
    struct Case {
        const Structure& mobile;
        const Structure& reference;
        AlignError error;
        std::string description;
    };
    const std::vector<Case> cases = {
        {water, chain, AlignError::noPolymerChains("wet"), "wet has no polymer chain to align"},
        {chain, water, AlignError::noPolymerChains("wet"), "wet has no polymer chain to align"},
        {unknown, chain, AlignError::noCorrespondence("unk", "prot"),
         "no chain of unk corresponds to a chain of prot: nothing to superpose"},
        {sparse, sparse, AlignError::tooFewPairs(2),
         "only 2 atom pair(s) in correspondence; three are needed to define a rotation"},
        // Unrelated chains, and chains too short to tell from a chance match, are not superposed.
        {ubiquitin, lysozyme, AlignError::notRelated("1UBQ", "1AKI", {"A", "A", 0.2f, 76}),
         "no chain of 1UBQ is similar enough to a chain of 1AKI to pair: the closest pair, A→A, is 20% identical "
         "over 76 residues" +
             rule},
        {dipeptide, dipeptide, AlignError::notRelated("di", "di", {"A", "A", 1.f, 2}),
         "no chain of di is similar enough to a chain of di to pair: the closest pair, A→A, is 100% identical over "
         "2 residues" +
             rule},
    };
    for (const Case& c : cases) {
        const auto e = refusal(
            [&] { ChainAligner::align(c.mobile, std::nullopt, c.reference, std::nullopt, AtomSelector::caAtoms, ""); });
        ASSERT_TRUE(e) << c.description;
        EXPECT_EQ(e->description(), c.description);
        // The expected identity of 0.2 is a rounded figure, so this kind is compared field by
        // field with a tolerance. The other errors must match exactly.
        if (e->kind() == AlignError::Kind::notRelated) {
            EXPECT_EQ(e->closest().mobile, c.error.closest().mobile);
            EXPECT_EQ(e->closest().alignedResidues, c.error.closest().alignedResidues);
            EXPECT_NEAR(e->closest().identity, c.error.closest().identity, 0.01f);
        } else {
            EXPECT_EQ(*e, c.error);
        }
    }
}

TEST(ChainAlignment, AnUnrelatedChainIsLeftOutAndTheReportSaysSo) {
    // Chain B shares no letter with the reference chain.
    const Structure mobile = protein("mob", {{"A", "MKTAYIAKQRQI"}, {"B", "GGWWPPGGWWPP"}});
    const Structure reference = protein("ref", {{"A", "MKTAYIAKQRQI"}});
    const Alignment a =
        ChainAligner::align(mobile, std::nullopt, reference, std::nullopt, AtomSelector::caAtoms, "2025-03-07");
    EXPECT_EQ(a.chainPairs, (std::vector<ChainPair>{{"A", "A", 1.f, 12}}));
    // An unpaired mobile chain is listed with its closest reference chain, even though A has
    // already been taken: 0 of 12 residues match, where 30% would need at least 4.
    EXPECT_EQ(a.notPaired, (std::vector<ChainPair>{{"B", "A", 0.f, 12}}));
    EXPECT_EQ(a.residuePairs.size(), 12u);
    EXPECT_EQ(a.report(),
              "   -> RMSD 0.00 Å over 12 atoms\n   -> chains A→A\n   -> not paired: B→A, 0% identical over 12 "
              "residues (chains pair only when at least 30% identical over at least 10 residues)\n" +
                  recorded);
}

TEST(ChainAlignment, AShortChainThreadedThroughALongOneDoesNotTakeItsPartner) {
    // Every letter of the peptide occurs, in order, in the long chain, so
    // without counting the gaps between them it looks identical and, with the
    // smaller author id, would be paired first.
    const std::string longChain = "ACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWY";
    // The peptide's letters are spread over the first 56 positions of the long chain, from the
    // first A to the last S. Twelve matches over that stretch are about 21%, below the 30% needed,
    // while over the peptide's own 12 residues they would be 100%.
    const Structure reference = protein("ref", {{"A", "AGMSAGMSAGMS"}, {"B", longChain}});
    const Structure mobile = protein("mob", {{"A", longChain}}, turned());
    const Alignment a = ChainAligner::align(mobile, std::nullopt, reference, std::nullopt, AtomSelector::caAtoms, "");
    EXPECT_EQ(a.chainPairs, (std::vector<ChainPair>{{"A", "B", 1.f, 60}}));
    EXPECT_EQ(a.atomPairCount, 60);
    // The list concerns mobile chains; reference chain A is left without a partner and is not
    // mentioned.
    EXPECT_TRUE(a.notPaired.empty());
    // The mobile chain was paired, so its refused match is not reported.
    EXPECT_EQ(a.report().find("not paired"), std::string::npos);
}
