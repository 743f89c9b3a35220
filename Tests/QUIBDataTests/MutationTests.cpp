/*
 * Checks replacing one residue's side chain by another: what is refused and in which words, which
 * atoms go and come, how the side chain turns away from neighbours, and what the report says. Most
 * tests start from one lysine with fixed coordinates, to which they add atoms, neighbours or a
 * second model; the others read whole structures from fixture files. Some neighbours are placed
 * from where the new serine's atoms will land, so those tests rest on the same geometry table as
 * the code they check. Residues are addressed by row throughout, and a mutation must leave those
 * rows unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/Mutation.hpp"
#include "QUIBData/Analysis/SideChainGeometry.hpp"
#include "QUIBData/Files/StructureFile.hpp"

using namespace quib;
using quib::testing::AtomExtras;
using quib::testing::StructureBuilder;

namespace {

Structure fixture(const std::string& name) {
    return StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / name);
}

// Finds the first row with this component, author number and model; the chain is not compared. The
// model is read from the residue's first atom, so a residue without atoms has to be skipped before
// that look-up.
std::int64_t row(const Structure& s, std::string_view comp, std::int64_t authSeqID, std::int32_t model = 1) {
    for (std::int64_t r = 0; r < s.residueCount(); ++r) {
        const Residue& res = s.residues[std::size_t(r)];
        if (res.compID == comp && res.authSeqID == authSeqID && !res.atoms.isEmpty() &&
            s.atoms.modelNumber[std::size_t(res.atoms.lower)] == model)
            return r;
    }
    // ADD_FAILURE marks the test as failed without stopping it, so the caller still receives -1.
    ADD_FAILURE() << "no " << comp << authSeqID;
    return -1;
}

// Atom names in stored order. The range is half open: upper is one past the last atom.
std::vector<std::string> names(const Structure& s, std::int64_t r) {
    std::vector<std::string> out;
    const Residue& res = s.residues[std::size_t(r)];
    for (std::int64_t i = res.atoms.lower; i < res.atoms.upper; ++i) out.push_back(s.atomName(i));
    return out;
}

// Lysine 48 of ubiquitin, as residue 45 of chain A, alone unless given neighbours.
StructureBuilder& lysine(StructureBuilder& b, AtomExtras extras = {}) {
    // Returns the builder with the lysine as its latest residue, so callers can chain more atoms
    // onto it or open a neighbour. The extras go on all nine atoms, which is how a second call
    // makes a copy in model 2.
    return b.chain("A")
        .residue("LYS", 45)
        .atom("N", "N", 20.801f, 27.931f, 22.578f, extras)
        .atom("CA", "C", 21.550f, 26.796f, 23.133f, extras)
        .atom("C", "C", 23.046f, 27.087f, 22.913f, extras)
        .atom("O", "O", 23.383f, 27.627f, 21.870f, extras)
        .atom("CB", "C", 21.242f, 25.519f, 22.391f, extras)
        .atom("CG", "C", 19.762f, 25.077f, 22.455f, extras)
        .atom("CD", "C", 19.634f, 23.885f, 21.531f, extras)
        .atom("CE", "C", 18.791f, 24.221f, 20.313f, extras)
        .atom("NZ", "N", 17.440f, 24.655f, 20.827f, extras);
}

Structure lysine() {
    StructureBuilder b;
    return lysine(b).build();
}

std::map<std::string, Vec3, std::less<>> backboneOf(const Structure& s) {
    std::map<std::string, Vec3, std::less<>> out;
    // Takes the first three atoms without looking for names, so it relies on the lysine above
    // starting with N, CA, C.
    for (std::int64_t i = 0; i < 3; ++i) out[s.atomName(i)] = s.atoms.position(std::size_t(i));
    return out;
}

// Where the serine built on the lysine's backbone puts CB and OG at its table χ.
std::pair<Vec3, Vec3> defaultSerine() {
    // The empty last argument gives no chi of its own, so the table's value is used. The atoms
    // come back in build order: CB at 0, OG at 1.
    const auto placed = AminoAcidGeometry::sidechain("SER", backboneOf(lysine()), {});
    return {placed->at(0).second, placed->at(1).second};
}

// Hands back a copy of the refusal so its wording can be compared. An exception of another type
// passes through and fails the test by itself. If nothing is thrown, the blank refusal makes the
// wording check fail as well.
Mutation::Refusal refusalOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Mutation::Refusal& r) {
        return r;
    }
    ADD_FAILURE() << "not refused";
    return Mutation::Refusal("");
}

TEST(Mutation, EveryRefusalIsWorded) {
    const Structure lys = lysine();
    StructureBuilder twoModels;
    lysine(twoModels);
    // Both copies go into the same builder, so the structure holds residue 45 once in model 1 and
    // once in model 2.
    lysine(twoModels, AtomExtras{.model = 2});
    const Structure models = twoModels.build();
    const Structure sequenceOnly = StructureBuilder().chain("A").residue("LYS", 7).build();
    // N and C are plain, but CA exists only as alternate B, which does not count as backbone. The
    // refusal therefore names CA alone.
    StructureBuilder disordered;
    disordered.chain("A")
        .residue("LYS", 45)
        .atom("N", "N", 0, 0, 0)
        .atom("CA", "C", 1.5f, 0, 0, AtomExtras{.altLoc = 'B'})
        .atom("C", "C", 2, 1, 0);
    StructureBuilder bare;
    bare.chain("A").residue("LYS", 45).atom("CB", "C", 0, 0, 0);
    // Model 1 is complete and model 2 lacks C. Asking for row 0, the good copy, must still be
    // refused, because one incomplete copy stops the whole change.
    StructureBuilder secondModelBroken;
    lysine(secondModelBroken);
    secondModelBroken.chain("A")
        .residue("LYS", 45)
        .atom("N", "N", 0, 0, 0, AtomExtras{.model = 2})
        .atom("CA", "C", 1.5f, 0, 0, AtomExtras{.model = 2});

    // The shared tail of three refusals; the names of the missing atoms go in front of it.
    const std::string noBackbone =
        " missing. A sidechain placed on half a backbone is an invented atom on a disordered loop.";
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string reason;
    };
    // The lysine is the only residue, so row 1 is already past the end. An unknown name is quoted
    // just as it was given, spaces included. Proline is refused by both calls but in different
    // words: mutate explains the ring, while mutateEveryModel only reports missing geometry. With
    // two models, the "1 copies" in the text is 2 - 1.
    const std::vector<Case> cases{
        {"row past the end", [&] { Mutation::mutate(lys, 1, "SER"); }, "there is no residue 1 in TEST."},
        {"negative row", [&] { Mutation::mutate(lys, -1, "SER"); }, "there is no residue -1 in TEST."},
        {"row past the end, every model", [&] { Mutation::mutateEveryModel(lys, 9, "SER"); },
         "there is no residue 9 in TEST."},
        {"not an amino acid", [&] { Mutation::mutate(lys, 0, " cheese "); },
         "` cheese ` is not an amino acid I know. Name one of the twenty, as a three-letter code or in full."},
        {"not an amino acid, every model", [&] { Mutation::mutateEveryModel(lys, 0, "XYZ"); },
         "`XYZ` is not an amino acid I know. Name one of the twenty, as a three-letter code or in full."},
        {"proline", [&] { Mutation::mutate(lys, 0, "proline"); },
         "QUIB will not build a proline. Its ring closes back onto the backbone nitrogen, so making one means "
         "changing the backbone — φ is confined to about −60°, the N loses its hydrogen, and the preceding carbonyl "
         "has to live with it. Three carbons placed without touching the backbone would be a residue that looks like a "
         "proline and is not one."},
        {"proline, every model", [&] { Mutation::mutateEveryModel(lys, 0, "Pro"); }, "no geometry for PRO."},
        {"two models", [&] { Mutation::mutate(models, 0, "SER"); },
         "TEST has 2 models, which are alternative conformations of the same molecule. A mutation in one of them "
         "would leave 1 copies of the original residue overlaid on it, which is not a model of anything. Use "
         "`mutateEveryModel` to change all 2."},
        {"no observed atoms", [&] { Mutation::mutateEveryModel(sequenceOnly, 0, "SER"); },
         "residue 7 of chain A has no observed atoms in TEST."},
        {"CA only as alternate B", [&] { Mutation::mutate(disordered.build(), 0, "SER"); },
         "residue 45 of chain A has no complete backbone — CA" + noBackbone},
        {"no backbone at all", [&] { Mutation::mutate(bare.build(), 0, "ALA"); },
         "residue 45 of chain A has no complete backbone — N, CA, C" + noBackbone},
        {"second model without C", [&] { Mutation::mutateEveryModel(secondModelBroken.build(), 0, "SER"); },
         "residue 45 of chain A has no complete backbone — C" + noBackbone},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, which is needed because refusalOf itself does not
        // know which case it runs.
        SCOPED_TRACE(c.what);
        const Mutation::Refusal r = refusalOf(c.call);
        EXPECT_EQ(r.reason(), c.reason);
        EXPECT_STREQ(r.what(), c.reason.c_str());
    }
}

// The header, cell, space group and every annotation keyed by residue row
// still hold after a mutation: the rows keep their indices.
TEST(Mutation, KeepsEverythingTheStructureHoldsBesideTheResidue) {
    Structure s = fixture("mmcif/1cbs.cif");
    // Comparing empty fields would prove nothing, so the fixture must really hold these before the
    // test goes on.
    ASSERT_TRUE(s.header && s.cell && s.spaceGroupName && !s.depositedSites.empty());
    // These annotations are set by hand, each on a row of its own, so that a lost or swapped map
    // shows up in the comparisons.
    s.motifs = std::map<std::int64_t, std::string>{{3, "motif"}};
    s.motifSource = "motif finder";
    s.domains = std::map<std::int64_t, std::string>{{4, "domain 1"}};
    s.domainSource = "domain source";
    s.subdomains = std::map<std::int64_t, std::string>{{5, "lobe"}};
    s.subdomainOrder = std::vector<std::string>{"lobe"};
    s.subdomainSource = "subdomain source";
    s.sites = std::map<std::int64_t, std::string>{{6, "site"}};
    s.sitesSource = "site source";
    // A full copy taken before the call, to show that mutate works on its own copy and leaves the
    // input alone.
    const Structure before = s;

    const std::int64_t r = row(s, "LYS", 20);
    const Mutation::Mutated m = Mutation::mutate(s, r, "SER");
    EXPECT_EQ(s, before) << "the input is unchanged";
    const Structure& out = m.structure;
    EXPECT_EQ(out.header, s.header);
    EXPECT_EQ(out.cell, s.cell);
    EXPECT_EQ(out.spaceGroupName, s.spaceGroupName);
    EXPECT_EQ(out.motifs, s.motifs);
    EXPECT_EQ(out.motifSource, s.motifSource);
    EXPECT_EQ(out.domains, s.domains);
    EXPECT_EQ(out.domainSource, s.domainSource);
    EXPECT_EQ(out.subdomains, s.subdomains);
    EXPECT_EQ(out.subdomainOrder, s.subdomainOrder);
    EXPECT_EQ(out.subdomainSource, s.subdomainSource);
    EXPECT_EQ(out.sites, s.sites);
    EXPECT_EQ(out.sitesSource, s.sitesSource);
    EXPECT_EQ(out.depositedSites, s.depositedSites);
    EXPECT_EQ(out.id, s.id);
    EXPECT_EQ(out.title, s.title);
    EXPECT_EQ(out.chains, s.chains);
    EXPECT_EQ(out.entities, s.entities);
    EXPECT_EQ(out.components, s.components);
    EXPECT_EQ(out.assemblies, s.assemblies);
    EXPECT_EQ(out.operations, s.operations);
    EXPECT_EQ(out.modelNumbers, s.modelNumbers);
    EXPECT_EQ(out.method, s.method);

    // Every other row keeps its atoms, in order; serials run 1, 2, 3, ...
    ASSERT_EQ(out.residueCount(), s.residueCount());
    // The counts are asserted before the loop, because the loop indexes both structures by the
    // same row.
    ASSERT_EQ(out.atomCount(), s.atomCount() - m.report.atomsRemoved + m.report.atomsAdded);
    for (std::int64_t k = 0; k < s.residueCount(); ++k) {
        const Residue& a = s.residues[std::size_t(k)];
        const Residue& b = out.residues[std::size_t(k)];
        ASSERT_EQ(b.compID, k == r ? "SER" : a.compID);
        ASSERT_EQ(b.authSeqID, a.authSeqID);
        ASSERT_EQ(b.isObserved, a.isObserved);
        // The mutated row has other atoms now, so only its name, number and observed state are
        // compared.
        if (k == r) continue;
        ASSERT_EQ(b.atoms.count(), a.atoms.count());
        for (std::int64_t j = 0; j < a.atoms.count(); ++j) {
            // Atoms behind the mutated residue have moved: five out and two in shifts them down by
            // three. They are therefore paired by their offset within the residue, not by their
            // index in the whole structure.
            const auto i = std::size_t(a.atoms.lower + j), o = std::size_t(b.atoms.lower + j);
            ASSERT_EQ(out.atoms.position(o), s.atoms.position(i));
            ASSERT_EQ(out.atomName(std::int64_t(o)), s.atomName(std::int64_t(i)));
            // The back reference from atom to residue has to be rewritten with the shift, or later
            // atoms would point at the wrong row.
            ASSERT_EQ(out.atoms.residueIndex[o], std::int32_t(k));
        }
    }
    for (std::int64_t i = 0; i < out.atomCount(); ++i) ASSERT_EQ(out.atoms.serial[std::size_t(i)], i + 1);
}

TEST(Mutation, LysineToSerineKeepsTheBackboneAndPlacesTwoAtoms) {
    const Structure s = fixture("mmcif/1ubq.cif");
    const std::int64_t r = row(s, "LYS", 48);
    const Mutation::Mutated m = Mutation::mutate(s, r, "ser");
    EXPECT_EQ(m.report.from, "LYS");
    EXPECT_EQ(m.report.to, "SER");
    EXPECT_EQ(m.report.residue, "48 of chain A");
    // The five are CB, CG, CD, CE and NZ. CB is not carried over although serine has one too: it
    // is removed and built anew, so the two atoms added are CB and OG.
    EXPECT_EQ(m.report.atomsRemoved, 5);
    EXPECT_EQ(m.report.atomsAdded, 2);
    // Only the end of the summary is checked, since the part before it depends on which rotamer
    // the surroundings allow.
    EXPECT_NE(m.report.summary().find(" · 5 atom(s) out, 2 in"), std::string::npos) << m.report.summary();

    EXPECT_EQ(names(m.structure, r), (std::vector<std::string>{"N", "CA", "C", "O", "CB", "OG"}));
    const Residue& before = s.residues[std::size_t(r)];
    const Residue& after = m.structure.residues[std::size_t(r)];
    // The four backbone atoms must keep their coordinates exactly, with no tolerance.
    for (std::int64_t k = 0; k < 4; ++k)
        EXPECT_EQ(m.structure.atoms.position(std::size_t(after.atoms.lower + k)),
                  s.atoms.position(std::size_t(before.atoms.lower + k)));
    // Turns an offset within the new residue into an atom index: 1 is CA, 4 is CB and 5 is OG.
    const auto at = [&](std::int64_t k) { return std::size_t(after.atoms.lower + k); };
    // The bond lengths CA to CB and CB to OG, which come from the geometry table and not from the
    // old lysine.
    EXPECT_NEAR(norm(m.structure.atoms.position(at(4)) - m.structure.atoms.position(at(1))), 1.528f, 0.001f);
    EXPECT_NEAR(norm(m.structure.atoms.position(at(5)) - m.structure.atoms.position(at(4))), 1.417f, 0.001f);
    EXPECT_EQ(m.structure.atoms.elementZ[at(4)], 6);
    EXPECT_EQ(m.structure.atoms.elementZ[at(5)], 8);
    // A placed atom takes the first kept atom's occupancy, temperature factor and model.
    EXPECT_EQ(m.structure.atoms.bFactor[at(5)], s.atoms.bFactor[std::size_t(before.atoms.lower)]);
    EXPECT_EQ(m.structure.atoms.occupancy[at(5)], s.atoms.occupancy[std::size_t(before.atoms.lower)]);
    // A built atom is an ordinary polymer atom: no HETATM mark, and 0 for no alternate location.
    EXPECT_EQ(m.structure.atoms.isHetatm[at(5)], 0);
    EXPECT_EQ(m.structure.atoms.altLoc[at(5)], 0);

    // Mutating again starts from what the first mutation made.
    EXPECT_EQ(Mutation::mutate(m.structure, r, "ALA").report.from, "SER");
}

TEST(Mutation, EachTargetPlacesItsTableAtoms) {
    struct Case {
        const char* target;
        std::vector<std::string> placed;
        std::int64_t tried;
        std::string summary;
    };
    // With no neighbours the first rotamer fits, so tried is 1, and it is also 1 for ALA and GLY,
    // which have nothing to rotate. The target may be a code or a full name in any of the cases
    // shown.
    const std::vector<Case> cases{
        {"ALA", {"CB"}, 1, "LYS45 of chain A → ALA · one atom, no rotamer to choose · 5 atom(s) out, 1 in"},
        {"glycine", {}, 1, "LYS45 of chain A → GLY · no sidechain to place · 5 atom(s) out, 0 in"},
        {"Ser", {"CB", "OG"}, 1, "LYS45 of chain A → SER · chi 65° (the commonest rotamer) · 5 atom(s) out, 2 in"},
        {"phenylalanine",
         {"CB", "CG", "CD1", "CD2", "CE1", "CE2", "CZ"},
         1,
         "LYS45 of chain A → PHE · chi -65°, 85° (the commonest rotamer) · 5 atom(s) out, 7 in"},
        {"ARG", {"CB", "CG", "CD", "NE", "CZ", "NH1", "NH2"}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const Mutation::Mutated m = Mutation::mutate(lysine(), 0, c.target);
        std::vector<std::string> expected{"N", "CA", "C", "O"};
        expected.insert(expected.end(), c.placed.begin(), c.placed.end());
        EXPECT_EQ(names(m.structure, 0), expected);
        EXPECT_EQ(m.report.tried, c.tried);
        // One chi for each torsion the table lists for the new residue, so ALA and GLY must give
        // as many as their table rows do.
        EXPECT_EQ(m.report.chis.size(), AminoAcidGeometry::chis(m.report.to).size());
        EXPECT_FALSE(m.report.rotated);
        EXPECT_TRUE(m.report.clashes.empty());
        // An empty summary in the table means the wording is not compared, as for ARG.
        if (!c.summary.empty()) {
            EXPECT_EQ(m.report.summary(), c.summary);
        }
    }
}

// Hydrogens and alternate copies of the old residue go with its side chain.
TEST(Mutation, RemovedAtomsCountHydrogensAndAlternates) {
    StructureBuilder b;
    // Both extra atoms join LYS 45. With the five side chain atoms, HZ1 and the second CA make
    // seven removed, and the plain CA stays as the only one.
    lysine(b).atom("HZ1", "H", 17.f, 24.f, 21.f).atom("CA", "C", 21.6f, 26.8f, 23.1f, AtomExtras{.altLoc = 'B'});
    const Mutation::Mutated m = Mutation::mutate(b.build(), 0, "SER");
    EXPECT_EQ(m.report.atomsRemoved, 7);
    EXPECT_EQ(names(m.structure, 0), (std::vector<std::string>{"N", "CA", "C", "O", "CB", "OG"}));
}

// One neighbour just beyond the serine's OG at its table χ: what may clash
// turns the side chain away; the rest leaves the commonest rotamer alone.
TEST(Mutation, OnlyHeavyAtomsOfTheSameModelTurnTheSideChain) {
    const auto [cb, og] = defaultSerine();
    // On the line from CB through OG, 3.2 Å from CB. With a CB to OG bond of about 1.42 Å that
    // leaves about 1.78 Å to OG, a clear clash. CB cannot turn away, so it must stay nearly clear:
    // for an oxygen the overlap is only 1.7 + 1.52 - 3.2 = 0.02 Å, and no clash is expected.
    const Vec3 beyondOG = cb + (og - cb) * (3.2f / norm(og - cb));
    struct Case {
        const char* what;
        const char* comp;
        const char* element;
        AtomExtras extras;
        bool turns;
    };
    const std::vector<Case> cases{
        {"water oxygen", "HOH", "O", AtomExtras{.hetatm = true}, true},
        {"ligand carbon", "REA", "C", AtomExtras{.hetatm = true}, true},
        {"hydrogen", "HOH", "H", AtomExtras{.hetatm = true}, false},
        {"alternate B", "HOH", "O", AtomExtras{.altLoc = 'B', .hetatm = true}, false},
        {"another model", "HOH", "O", AtomExtras{.model = 2, .hetatm = true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StructureBuilder b;
        lysine(b).residue(c.comp, 101).atom("X", c.element, beyondOG.x, beyondOG.y, beyondOG.z, c.extras);
        // The case with a neighbour in model 2 makes a structure of two models, which mutate would
        // refuse. The lysine itself exists only in model 1, so there is still just one report.
        const Mutation::MutatedModels m = Mutation::mutateEveryModel(b.build(), 0, "SER");
        ASSERT_EQ(m.reports.size(), 1u);
        const Mutation::Report& report = m.reports[0];
        EXPECT_EQ(report.rotated, c.turns);
        // A fit at the first rotamer ends the search after one try; a clash there sends it through
        // all three.
        EXPECT_EQ(report.tried, c.turns ? 3 : 1);
        EXPECT_TRUE(report.clashes.empty());
        ASSERT_EQ(report.chis.size(), 1u);
        // 64.8° is the table's chi for serine. Adding 120° gives 184.8°, which is -175.2° once
        // wrapped into the range from -180° to 180°.
        EXPECT_FLOAT_EQ(report.chis[0], c.turns ? -175.2f : 64.8f);
        if (c.turns) {
            EXPECT_NE(report.summary().find("(rotated from the commonest rotamer to avoid a clash)"),
                      std::string::npos);
        }
    }
}

// A neighbour on the CA–CB axis is as near every OG the search can place, so
// all three are tried, all clash alike, and the table's χ stays.
TEST(Mutation, EqualClashesKeepTheCommonestRotamer) {
    const auto [cb, og] = defaultSerine();
    const Vec3 ca = lysine().atoms.position(1);
    // 2.2 Å past CB on the line from CA. Changing chi turns OG about this very line, so its
    // distance to a point on it stays the same.
    const Vec3 onAxis = cb + (cb - ca) * (2.2f / norm(cb - ca));
    StructureBuilder b;
    lysine(b).residue("HOH", 101).hetatm("O", "O", onAxis.x, onAxis.y, onAxis.z);
    const Mutation::Mutated m = Mutation::mutate(b.build(), 0, "SER");
    // All three rotamers are tried, yet rotated stays false: it tells whether the chosen chi
    // differs from the table's, not whether a search took place. A tie must not replace the first
    // choice.
    EXPECT_EQ(m.report.tried, 3);
    EXPECT_FALSE(m.report.rotated);
    EXPECT_EQ(m.report.chis, std::vector<float>{64.8f});
    ASSERT_EQ(m.report.clashes.size(), 2u);
    EXPECT_EQ(m.report.clashes[0].atom, "CB") << "largest overlap first";
    EXPECT_EQ(m.report.clashes[0].with, "HOH101 O");
    EXPECT_NEAR(m.report.clashes[0].distance, 2.2f, 1e-4f);
    // Overlap is the sum of the two radii, 1.7 for carbon and 1.52 for oxygen, less the distance:
    // 3.22 - 2.2 = 1.02 Å, the figure the summary prints below.
    EXPECT_NEAR(m.report.clashes[0].overlap, 1.7f + 1.52f - 2.2f, 1e-4f);
    EXPECT_EQ(m.report.clashes[1].atom, "OG");
    EXPECT_NE(m.report.summary().find(" · STILL CLASHING: CB overlaps HOH101 O by 1.02 Å and 1 more"),
              std::string::npos)
        << m.report.summary();
}

TEST(Mutation, EveryModelChangesEachCopyOfTheResidue) {
    const Structure s = fixture("mmcif/1l2y.cif");
    ASSERT_EQ(s.modelNumbers.size(), 38u);
    // The row is taken from model 3 on purpose: a row from one model is enough to name the
    // residue, and its copies in all 38 models must change.
    const Mutation::MutatedModels m = Mutation::mutateEveryModel(s, row(s, "LYS", 8, 3), "ALA");
    ASSERT_EQ(m.reports.size(), 38u);
    std::int64_t removed = 0;
    for (const Mutation::Report& report : m.reports) {
        EXPECT_EQ(report.from, "LYS");
        EXPECT_EQ(report.residue, "8 of chain A");
        EXPECT_EQ(report.atomsAdded, 1);
        removed += report.atomsRemoved;
    }
    // Each model loses what its own report says and gains one CB, hence the 38.
    EXPECT_EQ(m.structure.atomCount(), s.atomCount() - removed + 38);
    // Looks up each model's copy by its new name, so a model left as lysine fails here.
    for (std::int32_t model = 1; model <= 38; ++model)
        EXPECT_EQ(names(m.structure, row(m.structure, "ALA", 8, model)),
                  (std::vector<std::string>{"N", "CA", "C", "O", "CB"}));
}

TEST(Mutation, SummaryReadsInItsOrder) {
    using Clash = Mutation::Clash;
    // Already sorted by overlap, largest first. The summary names only the first and counts the
    // rest.
    const std::vector<Clash> three{
        {"OG", "LEU12 CD1", 3.0f, 0.4567f}, {"CB", "HOH5 O", 3.1f, 0.41f}, {"OG", "GLY3 N", 3.2f, 0.405f}};
    struct Case {
        Mutation::Report report;
        std::string summary;
    };
    // The report's fields are, in order: from, to, residue, chis, rotated, tried, clashes, atoms
    // removed, atoms added. Angles are rounded to whole degrees and overlaps to two decimals, so
    // 90.4 reads 90° and 0.4567 reads 0.46 Å. The residue text follows the old name directly,
    // which is why an empty chain name leaves two spaces. Without a chi, the wording differs
    // between one atom placed and none.
    const std::vector<Case> cases{
        {{"LYS", "PHE", "45 of chain A", {-65.1f, 90.4f}, false, 1, {}, 5, 7},
         "LYS45 of chain A → PHE · chi -65°, 90° (the commonest rotamer) · 5 atom(s) out, 7 in"},
        {{"ALA", "SER", "-1 of chain ", {-175.2f}, true, 3, three, 1, 2},
         "ALA-1 of chain  → SER · chi -175° (rotated from the commonest rotamer to avoid a clash) · 1 atom(s) out, 2 "
         "in "
         "· STILL CLASHING: OG overlaps LEU12 CD1 by 0.46 Å and 2 more"},
        {{"GLY", "ALA", "7 of chain B", {}, false, 1, {three[1]}, 0, 1},
         "GLY7 of chain B → ALA · one atom, no rotamer to choose · 0 atom(s) out, 1 in · STILL CLASHING: CB overlaps "
         "HOH5 O by 0.41 Å"},
        {{"TRP", "GLY", "7 of chain B", {}, false, 1, {}, 10, 0},
         "TRP7 of chain B → GLY · no sidechain to place · 10 atom(s) out, 0 in"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.report.summary(), c.summary);
}

} // namespace
