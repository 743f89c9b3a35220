#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QUIBData/Analysis/BondInference.hpp"
#include "QUIBData/Chemistry/SMILES.hpp"
#include "shim/quib_rdkit.h"

using namespace quib;

namespace {

struct MolFree {
    void operator()(QuibMol* mol) const { quib_mol_free(mol); }
};
using Mol = std::unique_ptr<QuibMol, MolFree>;

Mol parse(const char* smiles, bool embed = false, std::int32_t seed = 7) {
    return Mol(quib_mol_from_smiles(smiles, embed ? 1 : 0, seed));
}

const std::string imatinib = "Cc1ccc(NC(=O)c2ccc(CN3CCN(C)CC3)cc2)cc1Nc1nccc(-c2cccnc2)n1";
// Bicyclo[1.1.1]pentane whose bridgeheads are given a configuration no cage can take.
const char* const unembeddable = "F[C@@]12C[C@](Cl)(C1)C2";
const std::string notEmbedded = "the molecule parsed, but no three-dimensional arrangement of it could be found";

float distance(Vec3 a, Vec3 b) { return norm(a - b); }

// The record's layout is the interface: C callers read it field by field.
static_assert(offsetof(QuibMol, atomicNumber) == 8 && offsetof(QuibMol, z3d) == 72 &&
              offsetof(QuibMol, bondCount) == 80 && offsetof(QuibMol, bondBegin) == 88 &&
              offsetof(QuibMol, hydrogenCount3d) == 120 && offsetof(QuibMol, hx) == 128 &&
              offsetof(QuibMol, canonicalSmiles) == 160 && offsetof(QuibMol, exactMass) == 176 &&
              offsetof(QuibMol, error) == 184 && sizeof(QuibMol) == 192);

// Only the error text is set: no atoms, no bonds, no texts, no arrays.
void expectOnlyError(const QuibMol& m, const std::string& error) {
    ASSERT_NE(m.error, nullptr);
    EXPECT_EQ(std::string(m.error), error);
    EXPECT_EQ(m.atomCount, 0);
    EXPECT_EQ(m.bondCount, 0);
    EXPECT_EQ(m.atomicNumber, nullptr);
    EXPECT_EQ(m.x2d, nullptr);
    EXPECT_EQ(m.bondBegin, nullptr);
    EXPECT_EQ(m.canonicalSmiles, nullptr);
    EXPECT_EQ(m.formula, nullptr);
    EXPECT_EQ(m.exactMass, 0.0);
}

// Independent of the identifier's own code: the low half of 64-bit FNV-1a.
std::string lowFNV64(std::string_view text) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 0x100000001B3ull;
    }
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", unsigned(hash & 0xFFFFFFFFu));
    return "SMI" + std::string(digits);
}

} // namespace

TEST(RDKitShim, AromaticBenzeneWithAUnitDepiction) {
    const Mol m = parse("c1ccccc1");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->error, nullptr);
    ASSERT_EQ(m->atomCount, 6);
    ASSERT_EQ(m->bondCount, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m->atomicNumber[i], 6);
        EXPECT_EQ(m->aromatic[i], 1);
        EXPECT_EQ(m->hydrogenCount[i], 1);
        EXPECT_EQ(m->formalCharge[i], 0);
        EXPECT_EQ(m->bondOrder[i], 4);
        EXPECT_EQ(m->bondAromatic[i], 1);
    }
    EXPECT_STREQ(m->canonicalSmiles, "c1ccccc1");
    EXPECT_STREQ(m->formula, "C6H6");
    EXPECT_NEAR(m->exactMass, 6 * 12.0 + 6 * 1.00782503, 1e-4);
    // The depiction is scaled to a mean bond length of 1.
    double sum = 0;
    for (int k = 0; k < 6; ++k) {
        const int a = m->bondBegin[k], b = m->bondEnd[k];
        sum += std::hypot(m->x2d[a] - m->x2d[b], m->y2d[a] - m->y2d[b]);
    }
    EXPECT_NEAR(sum / 6, 1.0, 1e-5);
    // Nothing three-dimensional was asked for.
    EXPECT_EQ(m->x3d, nullptr);
    EXPECT_EQ(m->hydrogenCount3d, 0);
    EXPECT_EQ(m->hx, nullptr);
    EXPECT_EQ(m->hParent, nullptr);
}

TEST(RDKitShim, BondOrdersChargesAndLoneAtoms) {
    const Mol m = parse("C#CC=O.[NH4+]");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->bondCount, 3);
    EXPECT_EQ((std::vector<int>{m->bondOrder[0], m->bondOrder[1], m->bondOrder[2]}), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(m->formalCharge[4], 1);
    EXPECT_EQ(m->hydrogenCount[4], 4);
    EXPECT_EQ(m->hydrogenCount[0], 1);

    // Without bonds there is no length to scale by: the raw depiction stands,
    // and empty arrays are null.
    const Mol lone = parse("[U]");
    ASSERT_TRUE(lone);
    EXPECT_EQ(lone->error, nullptr);
    ASSERT_EQ(lone->atomCount, 1);
    EXPECT_EQ(lone->bondCount, 0);
    EXPECT_EQ(lone->bondBegin, nullptr);
    EXPECT_TRUE(std::isfinite(lone->x2d[0]) && std::isfinite(lone->y2d[0]));
    EXPECT_STREQ(lone->formula, "U");
}

TEST(RDKitShim, FailuresCarryTheirText) {
    struct Case {
        const char* smiles;
        std::string error;
    };
    for (const Case& c :
         {Case{nullptr, "there is no SMILES string here to read"}, Case{"", "there is no SMILES string here to read"},
          Case{"xyz", "that is not a SMILES string RDKit can read"},
          Case{"C1CC", "that is not a SMILES string RDKit can read"},
          // Sanitisation throws; its message becomes the error.
          Case{"c1cccc1", "Can't kekulize mol.  Unkekulized atoms: 0 1 2 3 4"},
          Case{"C(C)(C)(C)(C)C", "Explicit valence for atom # 0 C, 5, is greater than permitted"}}) {
        SCOPED_TRACE(c.smiles ? c.smiles : "null");
        const Mol m = parse(c.smiles, true);
        ASSERT_TRUE(m);
        expectOnlyError(*m, c.error);
    }
    quib_mol_free(nullptr);
}

TEST(RDKitShim, EmbeddingIsSeededAndPlacesEveryAtom) {
    const Mol m = parse("CC(=O)Oc1ccccc1C(=O)O", true, 12345);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->error, nullptr);
    ASSERT_EQ(m->atomCount, 13);
    ASSERT_NE(m->x3d, nullptr);
    ASSERT_EQ(m->hydrogenCount3d, 8);
    for (int k = 0; k < m->bondCount; ++k) {
        const int a = m->bondBegin[k], b = m->bondEnd[k];
        const float d = distance({m->x3d[a], m->y3d[a], m->z3d[a]}, {m->x3d[b], m->y3d[b], m->z3d[b]});
        EXPECT_GT(d, 1.1f);
        EXPECT_LT(d, 1.6f);
    }
    for (int h = 0; h < m->hydrogenCount3d; ++h) {
        const int p = m->hParent[h];
        ASSERT_GE(p, 0);
        ASSERT_LT(p, m->atomCount);
        const float d = distance({m->hx[h], m->hy[h], m->hz[h]}, {m->x3d[p], m->y3d[p], m->z3d[p]});
        EXPECT_NEAR(d, 1.0f, 0.15f);
    }

    // The same seed gives the same shape; the sign bit is not part of it.
    const auto coordinates = [](const QuibMol& mol) {
        std::vector<float> out(mol.x3d, mol.x3d + mol.atomCount);
        out.insert(out.end(), mol.hz, mol.hz + mol.hydrogenCount3d);
        return out;
    };
    const Mol again = parse("CC(=O)Oc1ccccc1C(=O)O", true, 12345);
    const Mol signBit = parse("CC(=O)Oc1ccccc1C(=O)O", true, std::int32_t(12345u | 0x80000000u));
    const Mol other = parse("CC(=O)Oc1ccccc1C(=O)O", true, 99);
    EXPECT_EQ(coordinates(*again), coordinates(*m));
    EXPECT_EQ(coordinates(*signBit), coordinates(*m));
    EXPECT_NE(coordinates(*other), coordinates(*m));
}

TEST(RDKitShim, HydrogensTheSMILESNamesAreListedWithTheAddedOnes) {
    const Mol m = parse("[2H]C([2H])([2H])[2H]", true);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->error, nullptr);
    ASSERT_EQ(m->atomCount, 5);
    ASSERT_EQ(m->hydrogenCount3d, 4);
    const Vec3 carbon{m->x3d[1], m->y3d[1], m->z3d[1]};
    for (int h = 0; h < 4; ++h) {
        EXPECT_EQ(m->hParent[h], 1);
        EXPECT_NEAR(distance({m->hx[h], m->hy[h], m->hz[h]}, carbon), 1.09f, 0.05f);
    }
    EXPECT_EQ((Vec3{m->x3d[0], m->y3d[0], m->z3d[0]}), (Vec3{0, 0, 0}));

    // HD: the named deuterium's partner is the added hydrogen, which is no
    // parsed atom; parents index the molecule with hydrogens added.
    const Mol hd = parse("[2HH]", true);
    ASSERT_TRUE(hd);
    ASSERT_EQ(hd->atomCount, 1);
    ASSERT_EQ(hd->hydrogenCount3d, 2);
    EXPECT_EQ((std::vector<int>{hd->hParent[0], hd->hParent[1]}), (std::vector<int>{1, 0}));
    EXPECT_NEAR(distance({hd->hx[0], hd->hy[0], hd->hz[0]}, {hd->hx[1], hd->hy[1], hd->hz[1]}), 0.74f, 0.1f);
}

TEST(RDKitShim, AForceFieldThatCannotBeBuiltLeavesTheEmbeddedCoordinates) {
    // MMFF94's own aromaticity leaves an atom of these over its valence, and
    // building the force field threw midway, leaking what it had built.
    for (const char* smiles : {"c1c$cccc1", "CC(=O)Oc1#ccccc1C(=O)O"}) {
        SCOPED_TRACE(smiles);
        const Mol m = parse(smiles, true);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->error, nullptr);
        ASSERT_NE(m->x3d, nullptr);
        for (int i = 0; i < m->atomCount; ++i)
            EXPECT_TRUE(std::isfinite(m->x3d[i]) && std::isfinite(m->y3d[i]) && std::isfinite(m->z3d[i]));
    }
    // Outside an aromatic ring a quadruple bond is of none of the record's four kinds.
    EXPECT_EQ(parse("C$C")->bondOrder[0], 0);
}

TEST(RDKitShim, AFailedEmbeddingKeepsTheFlatMolecule) {
    const Mol m = parse(unembeddable, true);
    ASSERT_TRUE(m);
    ASSERT_NE(m->error, nullptr);
    EXPECT_EQ(std::string(m->error), notEmbedded);
    EXPECT_EQ(m->atomCount, 7);
    EXPECT_NE(m->x2d, nullptr);
    EXPECT_STREQ(m->formula, "C5H6ClF");
    EXPECT_NE(m->canonicalSmiles, nullptr);
    EXPECT_GT(m->exactMass, 120.0);
    EXPECT_EQ(m->x3d, nullptr);
    EXPECT_EQ(m->hydrogenCount3d, 0);
    EXPECT_EQ(m->hx, nullptr);

    const Mol flat = parse(unembeddable, false);
    EXPECT_EQ(flat->error, nullptr);
}

TEST(RDKitShim, LongChainsAreEmbeddedFromRandomStartingCoordinates) {
    // ETKDG's own start, from the distance bounds' eigenvectors, finds no
    // arrangement of these alkanes with these seeds; a random start does,
    // well inside the usual budget. The first fails within a second, so its retry
    // follows it; the second fails slowly, so its retry runs beside it.
    struct Case {
        int carbons;
        std::int32_t seed;
        bool retryBeside;
    };
    // What is tested is the retry, not the budget: a generous one keeps a
    // loaded machine from turning a slow success into a refusal.
    constexpr double budget = 120;
    for (const Case& c : {Case{50, 6, false}, Case{70, 7, true}}) {
        SCOPED_TRACE(c.carbons);
        const std::string chain(std::size_t(c.carbons), 'C');
        const Mol m(quib_mol_from_smiles_within(chain.c_str(), 1, c.seed, budget));
        ASSERT_TRUE(m);
        ASSERT_EQ(m->error, nullptr) << m->error;
        ASSERT_EQ(m->atomCount, c.carbons);
        ASSERT_NE(m->x3d, nullptr);
        EXPECT_EQ(m->hydrogenCount3d, 2 * c.carbons + 2);
        for (int k = 0; k < m->bondCount; ++k) {
            const int a = m->bondBegin[k], b = m->bondEnd[k];
            EXPECT_NEAR(distance({m->x3d[a], m->y3d[a], m->z3d[a]}, {m->x3d[b], m->y3d[b], m->z3d[b]}), 1.53f, 0.05f);
        }
        // The retry keeps the seed, and a retry run beside the first attempt
        // is taken only once that has ended without an answer: the same call
        // gives the same chain.
        if (!c.retryBeside) continue;
        const Mol again(quib_mol_from_smiles_within(chain.c_str(), 1, c.seed, budget));
        ASSERT_TRUE(again && again->x3d);
        for (int i = 0; i < c.carbons; ++i)
            ASSERT_EQ((Vec3{again->x3d[i], again->y3d[i], again->z3d[i]}), (Vec3{m->x3d[i], m->y3d[i], m->z3d[i]}));
    }
}

TEST(RDKitShim, AnEmbeddingPastItsBudgetIsRefusedInTime) {
    // 100 carbons in a chain take the embedder seconds, far past a fifth of one.
    const std::string chain(100, 'C');
    const auto started = std::chrono::steady_clock::now();
    const Mol m(quib_mol_from_smiles_within(chain.c_str(), 1, 7, 0.2));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(m);
    ASSERT_NE(m->error, nullptr);
    EXPECT_EQ(std::string(m->error), "the molecule parsed, but no three-dimensional arrangement within 0.2 seconds "
                                     "could be found: it is too large or too strained to embed");
    // The margin over the budget is for a busy machine.
    EXPECT_LT(seconds, 30.0);
    // The flat molecule beside the refusal is whole.
    EXPECT_EQ(m->atomCount, 100);
    EXPECT_STREQ(m->formula, "C100H202");
    EXPECT_EQ(m->x3d, nullptr);
    EXPECT_EQ(m->hydrogenCount3d, 0);
}

TEST(RDKitShim, AStringTooLargeToBuildIsRefusedBeforeAnyWork) {
    // Unbounded, 4,000 carbons take minutes before the embedding even starts,
    // and the embedder's memory grows faster than the molecule.
    struct Case {
        std::string smiles, error;
    };
    const std::string branched = "C" + [] {
        std::string s;
        for (int k = 0; k < 60; ++k) s += "C(C)";
        return s;
    }();
    for (const Case& c : {
             Case{std::string(121, 'C'), "it has 121 heavy atoms, and QUIB builds molecules of at most 120 heavy atoms"},
             Case{branched, "it has 121 heavy atoms, and QUIB builds molecules of at most 120 heavy atoms"},
             Case{std::string(20000, 'C'), "the string is 20000 characters long, and QUIB builds molecules from "
                                           "strings of at most 2000"},
         }) {
        SCOPED_TRACE(c.smiles.substr(0, 20));
        // No flat molecule beside the refusal: nothing was built.
        for (bool embed : {false, true}) {
            const Mol m = parse(c.smiles.c_str(), embed);
            ASSERT_TRUE(m);
            expectOnlyError(*m, c.error);
        }
    }
    // The largest that is built still is.
    const Mol largest = parse(std::string(120, 'C').c_str());
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->error, nullptr);
    EXPECT_EQ(largest->atomCount, 120);
}

TEST(RDKitShim, VersionIsStaticText) {
    const char* version = quib_rdkit_version();
    ASSERT_NE(version, nullptr);
    EXPECT_GT(std::string(version).size(), 0u);
    EXPECT_EQ(quib_rdkit_version(), version);
    EXPECT_EQ(SMILES::engineVersion(), version);
}

TEST(SMILES, RefusalsSayWhy) {
    struct Case {
        std::string input, quoted, reason;
    };
    for (const Case& c : {Case{"", "", "there is no string here to read"},
                          Case{" \t\n\u2003", " \t\n\u2003", "there is no string here to read"},
                          Case{"  xyz\n", "xyz", "that is not a SMILES string RDKit can read"},
                          Case{"c1cccc1", "c1cccc1", "Can't kekulize mol.  Unkekulized atoms: 0 1 2 3 4"}}) {
        SCOPED_TRACE(c.input);
        for (bool embed : {false, true}) {
            try {
                SMILES::component(c.input, embed);
                FAIL() << "built";
            } catch (const SMILES::Refusal& r) {
                EXPECT_EQ(r, SMILES::Refusal(c.quoted, c.reason));
                EXPECT_EQ(r.description(), c.quoted + " is not a molecule QUIB can build: " + c.reason);
                EXPECT_STREQ(r.what(), r.description().c_str());
            }
        }
    }
    EXPECT_EQ(SMILES::Refusal("xyz", "there is no string here to read").description(),
              "xyz is not a molecule QUIB can build: there is no string here to read");
}

TEST(SMILES, ComponentsTakeTheParsedAtomsAndBonds) {
    const ChemComponent benzene = SMILES::component("c1ccccc1", false);
    EXPECT_EQ(benzene.id, lowFNV64("c1ccccc1"));
    EXPECT_EQ(benzene.id.size(), 11u);
    EXPECT_EQ(benzene.name, "c1ccccc1");
    EXPECT_EQ(benzene.formula, "C6H6");
    ASSERT_TRUE(benzene.formulaWeight);
    EXPECT_NEAR(*benzene.formulaWeight, 78.04695, 1e-4);
    EXPECT_EQ(benzene.type, "non-polymer");
    ASSERT_EQ(benzene.atoms.size(), 6u);
    EXPECT_EQ(benzene.atoms[5], (ChemComponent::Atom{"C6", 6, "C", 0, true, std::nullopt}));
    ASSERT_EQ(benzene.bonds.size(), 6u);
    EXPECT_EQ(benzene.bonds[0], (ChemComponent::Bond{0, 1, ChemComponent::BondOrder::aromatic, true}));

    const ChemComponent mixed = SMILES::component("[*]C(=O)C#N.[Cl-]", false);
    std::vector<std::string> ids;
    for (const auto& atom : mixed.atoms) ids.push_back(atom.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"X1", "C2", "O3", "C4", "N5", "CL6"}));
    EXPECT_EQ(mixed.atoms[0].elementZ, 0);
    EXPECT_EQ(mixed.atoms[0].element, "X");
    EXPECT_EQ(mixed.atoms[5].charge, -1);
    using O = ChemComponent::BondOrder;
    std::vector<O> orders;
    for (const auto& bond : mixed.bonds) orders.push_back(bond.order);
    EXPECT_EQ(orders, (std::vector<O>{O::single, O::double_, O::single, O::triple}));

    // Every example on the molecule door builds.
    for (const auto& example : SMILES::examples) {
        SCOPED_TRACE(std::string(example.name));
        EXPECT_FALSE(SMILES::component(example.smiles, false).atoms.empty());
    }
}

TEST(SMILES, SeedFollowsTheTrimmedTextAndTheIdentifierTheCanonicalOne) {
    const ChemComponent bare = SMILES::component("c1ccccc1", true);
    EXPECT_EQ(SMILES::component("  c1ccccc1 \n", true), bare);
    for (const auto& atom : bare.atoms) EXPECT_TRUE(atom.ideal);

    // Kekulé benzene: the same canonical text, so the same identifier, but
    // another seed, so another arrangement in space.
    const ChemComponent kekule = SMILES::component("C1=CC=CC=C1", true);
    EXPECT_EQ(kekule.id, bare.id);
    EXPECT_EQ(kekule.name, bare.name);
    EXPECT_NE(kekule.atoms, bare.atoms);

    EXPECT_EQ(SMILES::identifier(imatinib), lowFNV64(imatinib));
    EXPECT_EQ(SMILES::identifier(""), "SMI84222325");
}

TEST(SMILES, NamedHydrogensKeepTheirEmbeddedPositions) {
    // The record leaves a hydrogen written as an atom at the origin of its
    // heavy-atom coordinates; the component must place it by its bond.
    const ChemComponent d4 = SMILES::component("[2H]C([2H])([2H])[2H]", true);
    ASSERT_EQ(d4.atoms.size(), 5u);
    const Vec3 carbon = *d4.atoms[1].ideal;
    std::set<std::pair<float, float>> seen;
    for (std::size_t k : {0u, 2u, 3u, 4u}) {
        ASSERT_TRUE(d4.atoms[k].ideal);
        EXPECT_NEAR(distance(*d4.atoms[k].ideal, carbon), 1.09f, 0.05f);
        seen.insert({d4.atoms[k].ideal->x, d4.atoms[k].ideal->y});
    }
    EXPECT_EQ(seen.size(), 4u);
}

TEST(SMILES, StructuresAreOneResidueMolecules) {
    struct Case {
        std::string smiles;
        std::int64_t atoms;
        std::string formula;
    };
    for (const Case& c :
         {Case{"c1ccccc1", 6, "C6H6"}, Case{"CC(=O)Oc1ccccc1C(=O)O", 13, "C9H8O4"}, Case{imatinib, 37, "C29H31N7O"}}) {
        SCOPED_TRACE(c.smiles);
        const ChemComponent component = SMILES::component(c.smiles, true);
        EXPECT_EQ(component.formula, c.formula);
        const Structure s = SMILES::structure(c.smiles);
        EXPECT_EQ(s.id, component.id);
        EXPECT_EQ(s.title, component.name);
        EXPECT_EQ(s.method, ExperimentalMethod::predicted);
        ASSERT_EQ(s.atomCount(), c.atoms);
        ASSERT_EQ(s.residueCount(), 1);
        EXPECT_EQ(s.residues[0].compID, component.id);
        EXPECT_EQ(s.residues[0].authSeqID, 1);
        ASSERT_EQ(s.chains.size(), 1u);
        EXPECT_EQ(s.chains[0].authAsymID, "A");
        EXPECT_EQ(s.modelNumbers, (std::vector<std::int32_t>{1}));
        for (std::int64_t i = 0; i < s.atomCount(); ++i) {
            const auto& atom = component.atoms[std::size_t(i)];
            EXPECT_EQ(s.atomName(i), atom.id);
            EXPECT_EQ(s.atoms.elementZ[std::size_t(i)], atom.elementZ);
            EXPECT_NEAR(s.atoms.x[std::size_t(i)], atom.ideal->x, 0.0005f);
            EXPECT_NEAR(s.atoms.z[std::size_t(i)], atom.ideal->z, 0.0005f);
        }
        // The bonds inferred from the written coordinates are the molecule's own.
        std::set<std::pair<int, int>> expected, inferred;
        for (const auto& bond : component.bonds) expected.insert(std::minmax(bond.a, bond.b));
        const BondTable table = BondInference::infer(s);
        for (const auto& bond : table.bonds()) inferred.insert({bond.a, bond.b});
        EXPECT_EQ(inferred, expected);
    }
}

TEST(SMILES, AnUnembeddableMoleculeIsRefusedOnlyWhenItMustBePlaced) {
    try {
        SMILES::structure(unembeddable);
        FAIL() << "built";
    } catch (const SMILES::Refusal& r) {
        EXPECT_EQ(r, SMILES::Refusal(unembeddable, notEmbedded));
    }
    const ChemComponent flat = SMILES::component(unembeddable, false);
    EXPECT_EQ(flat.atoms.size(), 7u);
    for (const auto& atom : flat.atoms) EXPECT_FALSE(atom.ideal);
}
