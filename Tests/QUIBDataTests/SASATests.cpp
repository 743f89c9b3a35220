/*
 * Checks solvent-accessible surface areas in three ways: against values worked out by hand for a
 * few atoms, against a plain all-pairs version of the same method, and against reference files
 * written by freesasa. The plain version must match bit for bit, so it repeats the library's
 * arithmetic in the same order, while the freesasa comparison allows tolerances that depend on the
 * number of test points. Further tests cover subsets, solvent, models, relative areas and input
 * with nothing to measure. Most go through one helper that fixes the probe radius at 1.4 Å.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/SASA.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Model/Element.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

const std::string fixtures = QUIB_TEST_FIXTURES;
const float fullCarbon = 12.56637f * 3.1f * 3.1f; // 4π (1.7 + 1.4)², every test point exposed

// Defaults to 256 points, solvent left out and no subset. Literal expectations such as fullCarbon
// hold only for the 1.4 probe passed here.
SASA surface(const Structure& s, std::int64_t points = 256, bool includeSolvent = false,
             const std::optional<Selection>& subset = std::nullopt) {
    return ShrakeRupley::compute(s, points, 1.4f, includeSolvent, subset);
}

bool isWater(const std::string& code) { return code == "HOH" || code == "DOD" || code == "WAT"; }

// The method written out plainly: every pair of atoms, the points in spiral
// order, the first covering sphere ends a point's search. Models are kept apart.
std::vector<float> literalAreas(const Structure& s, std::int64_t points, bool includeSolvent,
                                const std::optional<Selection>& subset) {
    const float probe = 1.4f;
    const auto& a = s.atoms;
    // Atoms that take part both receive an area and hide others. One that is left out does neither
    // and keeps the 0 that out starts with.
    std::vector<std::int64_t> taking;
    for (std::int64_t i = 0; i < s.atomCount(); ++i) {
        // Hydrogens are dropped even when the subset names them.
        if (a.elementZ[i] == 1 || (subset && !subset->contains(i))) continue;
        if (!includeSolvent && isWater(s.residue(i).compID)) continue;
        taking.push_back(i);
    }
    const auto sphere = ShrakeRupley::unitSphere(points);
    std::vector<float> out(std::size_t(s.atomCount()), 0.f);
    for (std::int64_t i : taking) {
        // Both spheres are grown by the probe radius, so a test point stands for the centre of a
        // probe touching the atom.
        const float ri = probe + Element::radius(a.elementZ[i]);
        struct Occluder {
            float x, y, z, r2;
        };
        std::vector<Occluder> occluders;
        for (std::int64_t j : taking) {
            // Models share coordinates space but are alternatives to each other, so an atom is
            // hidden only by atoms of its own model.
            if (j == i || a.modelNumber[j] != a.modelNumber[i]) continue;
            const float rj = probe + Element::radius(a.elementZ[j]);
            const float dx = a.x[j] - a.x[i], dy = a.y[j] - a.y[i], dz = a.z[j] - a.z[i];
            // Spheres that merely touch hide nothing, hence the strict comparison. For two carbons
            // the limit is 3.1 + 3.1 = 6.2 Å between centres.
            if (dx * dx + dy * dy + dz * dz < (ri + rj) * (ri + rj))
                occluders.push_back({a.x[j], a.y[j], a.z[j], rj * rj});
        }
        std::int64_t count = 0;
        for (const auto& u : sphere) {
            const float tx = a.x[i] + ri * u[0], ty = a.y[i] + ri * u[1], tz = a.z[i] + ri * u[2];
            bool hidden = false;
            for (const Occluder& o : occluders) {
                const float dx = tx - o.x, dy = ty - o.y, dz = tz - o.z;
                // A point exactly on another sphere stays exposed. Coinciding atoms of equal
                // radius therefore depend on rounding at this comparison, which is why the float
                // steps must follow the library's.
                if (dx * dx + dy * dy + dz * dz < o.r2) {
                    hidden = true;
                    break;
                }
            }
            count += !hidden;
        }
        // Sphere area 4πr² times the exposed share of points. The grouping matters: floating-point
        // products round differently in another order, and the result is compared for exact
        // equality.
        out[std::size_t(i)] = ri * ((12.56637f / float(points)) * ri) * float(count);
    }
    return out;
}

// Builds the name that the reference files carry for a row, so a shifted row number shows up as a
// wrong name and not just as a wrong area.
std::string label(const Structure& s, std::size_t row) {
    const Residue& r = s.residues[row];
    return r.label(s.chains[std::size_t(r.chainIndex)].authAsymID);
}

struct Reference {
    double total = 0;
    std::map<std::size_t, std::pair<std::string, double>> residues; // row → label, area
};

// Reads lines of "row name area" plus one "total value" line, skipping blank lines and those
// starting with #. Fields are split at white space, so a name must not contain any.
Reference readReference(const std::string& path) {
    std::ifstream in(path);
    // This records a failure but does not stop; a file that cannot be opened yields an empty
    // Reference, which the caller has to check.
    EXPECT_TRUE(in) << path;
    Reference ref;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (first == "total") {
            fields >> ref.total;
            continue;
        }
        std::string name;
        double area = 0;
        fields >> name >> area;
        // The first field is the zero-based residue row in the structure. A repeated row would
        // overwrite the earlier one, and text that is not a number makes stoul throw.
        ref.residues[std::stoul(first)] = {name, area};
    }
    return ref;
}

} // namespace

TEST(SASA, UnitSphereRunsFromPoleToPole) {
    struct Case {
        std::int64_t n;
        std::vector<std::array<float, 3>> expected;
    };
    // The poles lie on the y axis. Counts of zero or below give no points, and a single point is
    // the upper pole.
    const std::vector<Case> cases{
        {-1, {}},
        {0, {}},
        {1, {{0, 1, 0}}},
        {2, {{0, 1, 0}, {0, -1, 0}}},
    };
    for (const Case& c : cases) {
        const auto points = ShrakeRupley::unitSphere(c.n);
        ASSERT_EQ(points.size(), c.expected.size()) << c.n;
        for (std::size_t i = 0; i < points.size(); ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(points[i][std::size_t(k)], c.expected[i][std::size_t(k)]) << c.n;
    }

    const auto sphere = ShrakeRupley::unitSphere(256);
    ASSERT_EQ(sphere.size(), 256u);
    EXPECT_EQ(sphere.front()[1], 1.f);
    EXPECT_EQ(sphere.back()[1], -1.f);
    for (std::size_t i = 0; i < sphere.size(); ++i) {
        const auto& u = sphere[i];
        // Unit length matters because points are scaled directly by the atom's radius; a longer
        // vector would test outside the sphere.
        EXPECT_NEAR(u[0] * u[0] + u[1] * u[1] + u[2] * u[2], 1.f, 1e-5f) << i;
        if (i > 0) {
            // Strictly falling y means no two points share a height, so none is counted twice.
            EXPECT_LT(u[1], sphere[i - 1][1]) << i;
        }
    }
}

TEST(SASA, IsolatedAndOverlappingAtoms) {
    struct Atom {
        std::string residue, element;
        float x;
    };
    struct Case {
        std::string name;
        std::vector<Atom> atoms;
        // The marker -1 is never a real area. A carbon 1 Å from another must end strictly between
        // 0 and fullCarbon, without fixing the exact share.
        std::vector<float> expected; // per atom; negative: partly covered, below the full area
    };
    const std::vector<Case> cases{
        {"one carbon", {{"ALA", "C", 0}}, {fullCarbon}},
        {"one hydrogen", {{"ALA", "H", 0}}, {0}},
        {"carbons 20 Å apart", {{"ALA", "C", 0}, {"GLY", "C", 20}}, {fullCarbon, fullCarbon}},
        {"carbons 1 Å apart", {{"ALA", "C", 0}, {"GLY", "C", 1}}, {-1, -1}},
        {"a hydrogen hides nothing", {{"ALA", "C", 0}, {"GLY", "H", 1}}, {fullCarbon, 0}},
        {"water left out", {{"ALA", "C", 0}, {"HOH", "O", 1}}, {fullCarbon, 0}},
    };
    for (const Case& c : cases) {
        StructureBuilder b;
        // Each atom gets a residue of its own, numbered from 1, which makes residue k and atom k
        // the same entry in the results.
        for (std::size_t k = 0; k < c.atoms.size(); ++k)
            b.residue(c.atoms[k].residue, std::int64_t(k + 1)).atom("X", c.atoms[k].element, c.atoms[k].x, 0, 0);
        const SASA areas = surface(b.build());
        ASSERT_EQ(areas.perAtom.size(), c.expected.size()) << c.name;
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            if (c.expected[k] < 0) {
                EXPECT_GT(areas.perAtom[k], 0.f) << c.name;
                EXPECT_LT(areas.perAtom[k], fullCarbon) << c.name;
            } else {
                EXPECT_NEAR(areas.perAtom[k], c.expected[k], 1e-3f) << c.name << " atom " << k;
            }
            EXPECT_FLOAT_EQ(areas.perResidue[k], areas.perAtom[k]) << c.name; // one atom per residue
        }
    }
    // Ties the constant to a worked number: 12.56637 × 3.1² = 12.56637 × 9.61, about 120.76 Å².
    EXPECT_NEAR(fullCarbon, 120.76f, 0.01f);
}

TEST(SASA, SolventOnlyWhenIncluded) {
    const Structure s = StructureBuilder()
                            .residue("ALA", 1)
                            .atom("CA", "C", 0, 0, 0)
                            .residue("HOH", 2)
                            .hetatm("O", "O", 2.5f, 0, 0)
                            .build();
    // The atoms are 2.5 Å apart, well inside the 3.1 + 2.92 = 6.02 Å at which carbon and oxygen
    // begin to hide each other. Leaving water out must therefore restore the carbon fully, not
    // only zero the water.
    const SASA dry = surface(s, 256, false), wet = surface(s, 256, true);
    EXPECT_NEAR(dry.perAtom[0], fullCarbon, 1e-3f);
    EXPECT_EQ(dry.perAtom[1], 0.f);
    EXPECT_LT(wet.perAtom[0], fullCarbon);
    EXPECT_GT(wet.perAtom[1], 0.f);
}

TEST(SASA, SubsetAtomsAloneRegainWhatOthersCovered) {
    const Structure s = StructureFile::read(fixtures + "/mmcif/3pqr.cif");
    const SASA whole = surface(s);
    // The predicate receives an atom index; the chain is reached through that atom's residue.
    const Selection chainB = SelectionOps::selection(
        s, [&](std::int64_t i) { return s.chains[std::size_t(s.residue(i).chainIndex)].authAsymID == "B"; });
    ASSERT_GT(chainB.count(), 0);
    const SASA alone = surface(s, 256, false, chainB);
    float regained = 0;
    for (std::int64_t i = 0; i < s.atomCount(); ++i) {
        if (!chainB.contains(i)) {
            EXPECT_EQ(alone.perAtom[std::size_t(i)], 0.f) << i;
            continue;
        }
        // Taking atoms away can only uncover test points, so no area may shrink. No tolerance is
        // needed, since both runs use the same points.
        EXPECT_GE(alone.perAtom[std::size_t(i)], whole.perAtom[std::size_t(i)]) << i;
        regained += alone.perAtom[std::size_t(i)] - whole.perAtom[std::size_t(i)];
    }
    EXPECT_GT(regained, 100.f); // the peptide lies in a groove of the receptor

    // A subset whose universe stops short leaves the atoms beyond it out.
    const SASA firstTen = surface(s, 256, false, Selection(10, std::vector<std::int64_t>{0, 1, 2, 9}));
    for (std::int64_t i = 10; i < s.atomCount(); ++i) ASSERT_EQ(firstTen.perAtom[std::size_t(i)], 0.f) << i;
    EXPECT_GT(firstTen.perAtom[0], 0.f);
}

TEST(SASA, ModelsOfAnEnsembleDoNotHideEachOther) {
    // 38 NMR models of one chain, laid on top of one another.
    const Structure s = StructureFile::read(fixtures + "/mmcif/1l2y.cif");
    ASSERT_EQ(s.modelNumbers.size(), 38u);
    const SASA whole = surface(s);
    const Selection firstModel =
        SelectionOps::selection(s, [&](std::int64_t i) { return s.atoms.modelNumber[i] == 1; });
    const SASA alone = surface(s, 256, false, firstModel);
    for (std::int64_t i = 0; i < s.atomCount(); ++i)
        if (firstModel.contains(i)) {
            // Exact equality: had another model hidden a single point, the ensemble's value would
            // be lower.
            ASSERT_EQ(whole.perAtom[std::size_t(i)], alone.perAtom[std::size_t(i)]) << i;
        }
    // A model-1 residue is as exposed as in the ensemble computed as a whole: not everything is buried.
    std::int64_t exposed = 0;
    // isBuried returns an optional, so comparing with false counts only residues known to be
    // exposed. Writing !isBuried(...) would test for a missing value instead.
    for (std::size_t r = 0; r < whole.relative.size(); ++r)
        if (whole.isBuried(std::int64_t(r)) == false) ++exposed;
    EXPECT_GT(exposed, std::int64_t(whole.relative.size()) / 3);
}

// Exact agreement lets the library's faster search be changed freely as long as it hides the same
// points and rounds the same way.
TEST(SASA, MatchesTheLiteralMethodExactly) {
    struct Case {
        std::string file;
        std::int64_t points;
        bool includeSolvent;
        // Taking every third atom cuts across residues, so the subset is applied per atom and not
        // per residue.
        bool subset; // every third atom only
    };
    // 1PFE holds alternate residues whose shared atoms coincide; 5I55 alternate
    // side chains; 37 points leave a part-filled lane of four.
    const std::vector<Case> cases{
        {"mmcif/1ubq.cif", 256, false, false}, {"mmcif/1ubq.cif", 37, true, false},
        {"mmcif/1pfe.cif", 256, false, false}, {"mmcif/5i55.cif", 256, true, true},
        {"pdb/1crn.pdb", 1, false, false},     {"pdb/1crn.pdb", 3, false, true},
    };
    for (const Case& c : cases) {
        const Structure s = StructureFile::read(fixtures + "/" + c.file);
        std::optional<Selection> subset;
        if (c.subset) subset = SelectionOps::selection(s, [](std::int64_t i) { return i % 3 == 0; });
        const std::vector<float> expected = literalAreas(s, c.points, c.includeSolvent, subset);
        const SASA areas = ShrakeRupley::compute(s, c.points, 1.4f, c.includeSolvent, subset);
        ASSERT_EQ(areas.perAtom.size(), expected.size()) << c.file;
        std::int64_t differing = 0;
        // Differences are counted rather than reported one by one, so a broken method gives one
        // message per case instead of thousands.
        for (std::size_t i = 0; i < expected.size(); ++i) differing += areas.perAtom[i] != expected[i];
        EXPECT_EQ(differing, 0) << c.file << " at " << c.points << " points";
    }
}

TEST(SASA, AgreesWithFreesasa) {
    // References written by Benchmarks/compare_freesasa.sh: freesasa's Shrake-Rupley
    // with our radii. At 256 points each program's own point set is off the exact area
    // by about 1.2 Å² per residue (root mean square), so the two can differ by several
    // Å² on one residue; at 4000 points both are within a fraction of an Å² of it.
    struct Case {
        std::string reference, structure;
        std::int64_t points;
        // A fraction of the reference total: 0.01 allows 50 Å² on a total of 5000.
        double totalWithin; // relative
        double residueRms;  // Å²
        // The two limits meet at 40 Å², where 5% equals 2 Å²; above that the percentage applies.
        bool everyResidue;  // within 2 Å² or 5%, whichever is larger
        double residueMax;  // Å²
    };
    const std::vector<Case> cases{
        {"1ubq-4000", "mmcif/1ubq.cif", 4000, 0.01, 0.5, true, 2},
        {"1cbs-4000", "mmcif/1cbs.cif", 4000, 0.01, 0.5, true, 2},
        {"2vqc-4000", "mmcif/2vqc.cif", 4000, 0.01, 0.5, true, 2},
        {"5i55-4000", "mmcif/5i55.cif", 4000, 0.01, 0.5, true, 2},
        {"1crn-4000", "pdb/1crn.pdb", 4000, 0.01, 0.5, true, 2},
        {"1ubq-256", "mmcif/1ubq.cif", 256, 0.015, 2.5, false, 8},
        {"1cbs-256", "mmcif/1cbs.cif", 256, 0.015, 2.5, false, 8},
        {"2vqc-256", "mmcif/2vqc.cif", 256, 0.015, 2.5, false, 8},
        {"3pqr-256", "mmcif/3pqr.cif", 256, 0.015, 2.5, false, 8},
        {"5i55-256", "mmcif/5i55.cif", 256, 0.015, 2.5, false, 8},
        {"1l2y-256", "mmcif/1l2y.cif", 256, 0.015, 2.5, false, 8},
        {"1crn-256", "pdb/1crn.pdb", 256, 0.015, 2.5, false, 8},
        {"2src-256", "pdb/2src.pdb", 256, 0.015, 2.5, false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        const Reference ref = readReference(fixtures + "/freesasa/" + c.reference + ".txt");
        const Structure s = StructureFile::read(fixtures + "/" + c.structure);
        const SASA areas = surface(s, c.points);
        // Stops here if the reference could not be read, before the mean below divides by the
        // number of entries.
        ASSERT_FALSE(ref.residues.empty());

        double squares = 0;
        for (const auto& [row, entry] : ref.residues) {
            // Must come before the row is used as an index; a fatal assertion is needed because a
            // plain expectation would carry on into the access.
            ASSERT_LT(row, areas.perResidue.size());
            EXPECT_EQ(label(s, row), entry.first);
            const double diff = std::abs(double(areas.perResidue[row]) - entry.second);
            squares += diff * diff;
            EXPECT_LE(diff, c.residueMax) << entry.first;
            if (c.everyResidue) {
                EXPECT_LE(diff, std::max(2.0, 0.05 * entry.second)) << entry.first;
            }
        }
        // The root mean square catches a general drift that stays under the limit for single
        // residues.
        EXPECT_LE(std::sqrt(squares / double(ref.residues.size())), c.residueRms);
        EXPECT_NEAR(areas.total(), ref.total, c.totalWithin * ref.total);
        // Every residue with an atom taking part is in the reference, and no other.
        for (std::size_t r = 0; r < areas.perResidue.size(); ++r)
            if (!ref.residues.count(r)) {
                // Together with the loop above this covers both directions: listed rows must
                // match, and unlisted ones must have no area at all.
                EXPECT_EQ(areas.perResidue[r], 0.f) << label(s, r);
            }
    }
}

TEST(SASA, RelativeAreaAndBurial) {
    // One carbon per residue, far apart: each residue holds the full carbon area.
    StructureBuilder b;
    const std::vector<std::string> codes{"ALA", "MSE", "TRP", "LIG", "HOH"};
    // Steps of 20 Å exceed the 6.2 Å at which carbons start to hide each other.
    for (std::size_t k = 0; k < codes.size(); ++k)
        b.residue(codes[k], std::int64_t(k + 1)).atom("C1", "C", float(k) * 20, 0, 0);
    b.residue("GLY", 9); // seen only in the sequence: no atoms, not observed
    const Structure s = b.build();
    const SASA areas = surface(s);
    struct Case {
        std::size_t row;
        std::optional<float> relative;
    };
    // Relative area is the residue's area over a maximum for its type: 120.76 / 129 is about 0.94
    // for ALA. LIG has a full area but no relative value, HOH takes no part, and row 5 has no
    // atoms.
    const std::vector<Case> cases{
        {0, fullCarbon / 129}, {1, fullCarbon / 224}, {2, fullCarbon / 285},
        {3, std::nullopt},     {4, std::nullopt},     {5, std::nullopt},
    };
    ASSERT_EQ(areas.relative.size(), cases.size());
    for (const Case& c : cases) {
        EXPECT_EQ(areas.relative[c.row].has_value(), c.relative.has_value()) << "row " << c.row;
        if (c.relative && areas.relative[c.row]) {
            EXPECT_NEAR(*areas.relative[c.row], *c.relative, 1e-5f) << c.row;
        }
    }
    EXPECT_EQ(areas.perResidue[5], 0.f);

    // Filled in by hand, without atoms, to place values on either side of the burial limit: 32 /
    // 129 is about 0.248 and counts as buried, while exactly 0.25 does not.
    const SASA given{{}, {129, 32, 40, 0}, {1.f, 32.f / 129, 0.25f, std::nullopt}};
    // The last two rows lie outside the four given; they yield no answer rather than false, just
    // like row 3 with its missing relative area.
    const std::vector<std::pair<std::int64_t, std::optional<bool>>> burial{
        {0, false}, {1, true}, {2, false}, {3, std::nullopt}, {-1, std::nullopt}, {4, std::nullopt}};
    for (const auto& [row, buried] : burial) EXPECT_EQ(given.isBuried(row), buried) << row;
}

TEST(SASA, NothingToMeasure) {
    struct Case {
        std::string name;
        Structure structure;
        std::int64_t points;
    };
    StructureBuilder residuesOnly;
    // Two residues without atoms: the per-atom result is empty, but the per-residue one still
    // needs two entries.
    residuesOnly.residue("ALA", 1).residue("GLY", 2);
    const Structure twoCarbons = StructureBuilder()
                                     .residue("ALA", 1)
                                     .atom("CA", "C", 0, 0, 0)
                                     .residue("ALA", 2)
                                     .atom("CA", "C", 9, 0, 0)
                                     .build();
    // Zero and negative point counts would otherwise reach the division of the sphere area by the
    // number of points.
    const std::vector<Case> cases{
        {"no atoms", residuesOnly.build(), 256},
        {"no points", twoCarbons, 0},
        {"negative points", twoCarbons, -5},
    };
    for (const Case& c : cases) {
        const SASA areas = surface(c.structure, c.points);
        // The results keep the structure's sizes even when nothing is computed, so callers can
        // index them by atom or residue without a special case.
        EXPECT_EQ(areas.perAtom.size(), std::size_t(c.structure.atomCount())) << c.name;
        for (float a : areas.perAtom) EXPECT_EQ(a, 0.f) << c.name;
        EXPECT_EQ(areas.perResidue, std::vector<float>(std::size_t(c.structure.residueCount()), 0.f)) << c.name;
        EXPECT_EQ(areas.total(), 0.f) << c.name;
    }
    // A residue without atoms has no relative area, which is different from a relative area of 0
    // that would read as buried.
    EXPECT_EQ(surface(residuesOnly.build()).relative, std::vector<std::optional<float>>(2, std::nullopt));
}
