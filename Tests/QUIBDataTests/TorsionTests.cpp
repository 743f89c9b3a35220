/*
 * Checks torsion measurement on structures whose angles are known beforehand. The helper peptide
 * turns a list of Spec rows into a Structure with chosen backbone angles, and Torsion::measure has
 * to read them back. Where an angle does not exist, refusal turns the thrown Torsion::Absent into
 * its text, which is compared word for word. Real entries, loaded through fixture, add chain gaps,
 * an unusual bond and independently computed values. Residues are passed to measure as zero-based
 * row indexes, so row 1 of a chain numbered from 1 is residue 2.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/Ramachandran.hpp"
#include "QUIBData/Analysis/SideChainGeometry.hpp"
#include "QUIBData/Analysis/Torsion.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Files/PDBReader.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

using P = Ramachandran::Point;

// One residue of a hand-built peptide: backbone torsions, atoms to leave out,
// and whether a break in the chain comes before it.
struct Spec {
    std::string compID;
    std::int64_t seq;
    // All in degrees. phi and omega place this residue relative to the one before, so they have no
    // effect on the first one built. psi places this residue's O and the N of the next.
    float phi = -60, psi = -45, omega = 180;
    // Atom names left out of the structure, backbone or side chain; they are still used to place
    // the others.
    std::set<std::string> omit = {};
    bool breakBefore = false;
    std::string chain = "";  // starts a new chain when set
    bool unobserved = false; // a row known only from the sequence
};

// Backbone by natural-extension placement, so every measured torsion has a
// known answer; side chains in their commonest rotamer.
Structure peptide(const std::vector<Spec>& specs) {
    StructureBuilder b;
    b.entity("1", EntityType::polymer, PolymerKind::polypeptide);
    // The first residue lies in the xy plane. 1.2357 radians is 70.8° from the x axis, which makes
    // its N–CA–C angle 109.2°. Any start would do, since torsions do not depend on where the chain
    // begins.
    P n{0, 0, 0}, ca{1.458f, 0, 0}, c{1.458f + 1.525f * std::cos(1.2357f), 1.525f * std::sin(1.2357f), 0};
    bool first = true;
    float shift = 0;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const Spec& s = specs[i];
        if (!s.chain.empty()) b.chain(s.chain);
        b.residue(s.compID, s.seq);
        // The row has already been added and counts as a residue without atoms. Leaving here keeps
        // n, ca and c at the last residue built, so the next one continues from there.
        if (s.unobserved) continue;
        if (!first) {
            const float psiBefore = specs[i - 1].psi;
            // Each call places an atom bonded to its third argument, by bond length, bond angle
            // and torsion. psi of the row before fixes N, omega then fixes CA, and phi fixes C, so
            // each step needs the atom from the step before.
            const P nextN = AminoAcidGeometry::place(n, ca, c, 1.329f, 116.2f, psiBefore);
            const P nextCA = AminoAcidGeometry::place(ca, c, nextN, 1.458f, 121.7f, s.omega);
            const P nextC = AminoAcidGeometry::place(c, nextN, nextCA, 1.525f, 111.2f, s.phi);
            // The old positions are replaced only now, because the three placements above still
            // read them.
            n = nextN, ca = nextCA, c = nextC;
        }
        first = false;
        // The offset adds up and is applied only when atoms are written. Angles within either side
        // of a break stay as specified, while the C–N distance across it grows by about 20 and no
        // longer looks like a bond.
        if (s.breakBefore) shift += 20;
        const auto add = [&](const std::string& name, const std::string& element, const P& p) {
            if (!s.omit.contains(name)) b.atom(name, element, p[0] + shift, p[1], p[2]);
        };
        add("N", "N", n);
        add("CA", "C", ca);
        add("C", "C", c);
        // The carbonyl O lies opposite the next N around the CA–C bond, hence half a turn from
        // psi: for -45 the torsion N–CA–C–O is 135.
        add("O", "O", AminoAcidGeometry::place(n, ca, c, 1.231f, 120.5f, s.psi + 180));
        // A residue for which no side chain comes back keeps only its backbone. The first letter
        // of the atom name serves as the element, so CB is written as C and OG as O.
        if (const auto side = AminoAcidGeometry::sidechain(s.compID, {{"N", n}, {"CA", ca}, {"C", c}}, {}))
            for (const auto& [name, p] : *side) add(name, name.substr(0, 1), p);
    }
    return b.build();
}

// If the angle can be measured after all, the returned text starts with "measured" and matches no
// expected reason, so the failed comparison shows the angle. Only Torsion::Absent is caught; other
// exceptions end the test.
std::string refusal(const Structure& s, std::int64_t residue, Torsion::Kind kind) {
    try {
        const auto m = Torsion::measure(s, residue, kind);
        return "measured " + std::to_string(m.degrees);
    } catch (const Torsion::Absent& absent) {
        EXPECT_EQ(absent.reason(), std::string(absent.what()));
        return absent.reason();
    }
}

// Reads in binary mode so that line endings reach the parser as stored. A file that cannot be
// opened gives an empty string here.
std::string fixture(const std::string& relative) {
    std::ifstream in(std::string(QUIB_TEST_FIXTURES) + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(TorsionKind, NamesAndChiNumbers) {
    struct Case {
        Torsion::Kind kind;
        const char* raw;
        const char* canonical;
        std::optional<int> chi;
    };
    const Case cases[] = {
        {Torsion::Kind::phi, "phi", "phi", std::nullopt},
        {Torsion::Kind::psi, "psi", "psi", std::nullopt},
        {Torsion::Kind::omega, "omega", "omega", std::nullopt},
        {Torsion::Kind::chi1, "chi1", "chi 1", 1},
        {Torsion::Kind::chi2, "chi2", "chi 2", 2},
        {Torsion::Kind::chi3, "chi3", "chi 3", 3},
        {Torsion::Kind::chi4, "chi4", "chi 4", 4},
    };
    // The loop uses one index for both lists, so a difference in length has to stop the test
    // first. The order of allCases is checked along with the names.
    ASSERT_EQ(Torsion::Kind::allCases().size(), std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(Torsion::Kind::allCases()[k], c.kind);
        EXPECT_EQ(c.kind.rawValue(), c.raw);
        EXPECT_EQ(c.kind.canonical(), c.canonical);
        EXPECT_EQ(c.kind.chi(), c.chi);
        EXPECT_EQ(Torsion::Kind::fromRawValue(c.raw), c.kind);
    }
    // Raw names match exactly: capitals, blanks and the display form "chi 1" are all refused.
    for (const char* raw : {"Phi", " phi", "chi 1", "chi5", ""}) EXPECT_FALSE(Torsion::Kind::fromRawValue(raw)) << raw;
}

TEST(TorsionDihedral, SignConventionAndDegenerateInput) {
    // Looking from the second point to the third, along +z, the first points to +x and the last to
    // +y, which counts as +90. Half a turn comes out as +180, not -180.
    EXPECT_NEAR(Ramachandran::dihedral({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}), 90.0f, 1e-4);
    EXPECT_EQ(Ramachandran::dihedral({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {-1, 0, 1}), 180.0f);
    EXPECT_EQ(Ramachandran::dihedral({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}), 0.0f);
    EXPECT_NEAR(Ramachandran::dihedral({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, -1, 1}), -90.0f, 1e-4);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        P p1, p2, p3, p4;
        bool defined;
        float degrees; // what dihedral gives, to 1e-4; NaN when it is not a number
    };
    // For coincident or collinear points dihedral still returns 0, which looks the same as a true
    // angle of 0. Only definesDihedral tells them apart, so it has to be asked before the number
    // is used.
    const Case cases[] = {
        {"ordinary", {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, true, 90},
        {"coincident central atoms", {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 1}, false, 0},
        {"first atom on the axis", {0, 0, -1}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, false, 0},
        {"last atom on the axis", {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 3}, false, 0},
        {"outer atom on its neighbour", {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, false, 0},
        {"NaN coordinate", {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {nan, 1, 1}, false, nan},
        {"infinite coordinate", {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, inf, 1}, false, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Ramachandran::definesDihedral(c.p1, c.p2, c.p3, c.p4), c.defined);
        const float d = Ramachandran::dihedral(c.p1, c.p2, c.p3, c.p4);
        // NaN compares unequal to everything, itself included, so a tolerance check could not
        // confirm it.
        if (std::isnan(c.degrees))
            EXPECT_TRUE(std::isnan(d));
        else
            EXPECT_NEAR(d, c.degrees, 1e-4);
    }
}

TEST(Torsion, BackboneAnglesAndNamesOfABuiltPeptide) {
    const Structure s =
        peptide({{"MET", 1, -57, -47, 180, {}, false, "A"}, {"ALA", 2, -120, 130, 175}, {"GLY", 3, 80, -10, -178}});
    struct Case {
        std::int64_t residue;
        Torsion::Kind kind;
        float degrees;
        std::array<std::string, 4> atoms;
        const char* label;
    };
    // omega belongs to the residue after the peptide bond, so row 1 gives the 175 of ALA2,
    // measured from CA and C of MET1. psi reaches forward instead: that of MET1 needs the N of
    // ALA2.
    const Case cases[] = {
        {1, Torsion::Kind::phi, -120, {"C(i\u22121)", "N", "CA", "C"}, "ALA2/A"},
        {1, Torsion::Kind::psi, 130, {"N", "CA", "C", "N(i+1)"}, "ALA2/A"},
        {1, Torsion::Kind::omega, 175, {"CA(i\u22121)", "C(i\u22121)", "N", "CA"}, "ALA2/A"},
        {2, Torsion::Kind::omega, -178, {"CA(i\u22121)", "C(i\u22121)", "N", "CA"}, "GLY3/A"},
        {0, Torsion::Kind::psi, -47, {"N", "CA", "C", "N(i+1)"}, "MET1/A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::string(c.kind.rawValue()));
        const Torsion::Measured m = Torsion::measure(s, c.residue, c.kind);
        EXPECT_EQ(m.kind, c.kind);
        // Coordinates are single precision, so the angles return only to within a few thousandths
        // of a degree.
        EXPECT_NEAR(m.degrees, c.degrees, 2e-3);
        EXPECT_EQ(m.atoms, c.atoms);
        EXPECT_EQ(m.residue, c.label);
    }
}

TEST(Torsion, SideChainAnglesAreTheTableDefaults) {
    const Structure s = peptide({{"GLY", 1}, {"ARG", 2}, {"SER", 3}, {"ile", 4}, {"GLY", 5}});
    struct Case {
        std::int64_t residue;
        Torsion::Kind kind;
        float degrees;
        std::array<std::string, 4> atoms;
    };
    // peptide takes its side chains from AminoAcidGeometry, so the expected angles are that
    // table's own. The atom names show that the path differs by residue: chi1 of SER ends at OG,
    // and chi2 of ILE runs through CG1 to CD1.
    const Case cases[] = {
        {1, Torsion::Kind::chi1, -65.1f, {"N", "CA", "CB", "CG"}},
        {1, Torsion::Kind::chi2, 175.5f, {"CA", "CB", "CG", "CD"}},
        {1, Torsion::Kind::chi3, -175.7f, {"CB", "CG", "CD", "NE"}},
        {1, Torsion::Kind::chi4, -175.8f, {"CG", "CD", "NE", "CZ"}},
        {2, Torsion::Kind::chi1, 64.8f, {"N", "CA", "CB", "OG"}},
        // Stored in lower case, still found in the table.
        {3, Torsion::Kind::chi2, 174.9f, {"CA", "CB", "CG1", "CD1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.residue) + " " + std::string(c.kind.rawValue()));
        const Torsion::Measured m = Torsion::measure(s, c.residue, c.kind);
        EXPECT_NEAR(m.degrees, c.degrees, 2e-3);
        EXPECT_EQ(m.atoms, c.atoms);
    }
}

TEST(Torsion, RefusalsSayWhy) {
    const Structure s = peptide({
        {"MET", 1, -60, -45, 180, {}, false, "A"},
        {"ALA", 2, -60, -45, 180, {"C"}},
        {"GLY", 3},
        {"PRO", 4},
        {"MSE", 5},
        {"MET", 6},
        {"LYS", 7, -60, -45, 180, {"CE", "NZ"}},
        {"ser", 8},
        {"VAL", 9},
        {"SER", 12, -60, -45, 180, {}, false, "B"},
        {"GLY", 13, -60, -45, 180, {}, false, "", true},
        {"ALA", 14},
        {"ALA", 15},
    });
    using K = Torsion::Kind;
    struct Case {
        std::int64_t residue;
        K kind;
        const char* reason;
    };
    // The list has 13 rows, so 13 is the first index out of range. "residue N" in a missing-atom
    // message is the row counted from one, not the sequence number: the row of GLY13 has index 10
    // and is called residue 11. If several atoms are missing, the first along the angle is named,
    // which is why chi4 of LYS7 reports CE and not NZ. A missing atom is reported as such and not
    // as a chain end.
    const Case cases[] = {
        {13, K::phi, "there is no residue 13 in TEST"},
        {-1, K::psi, "there is no residue -1 in TEST"},
        {0, K::phi, "MET1/A is at the end of its chain, and phi needs the residue before it"},
        {0, K::omega, "MET1/A is at the end of its chain, and omega needs the residue before it"},
        {8, K::psi, "VAL9/A is at the end of its chain, and psi needs the residue after it"},
        {9, K::phi, "SER12/B is at the end of its chain, and phi needs the residue before it"},
        {2, K::phi, "phi of GLY3/A needs the C atom of residue 2, which is not in this file"},
        {1, K::psi, "psi of ALA2/A needs the C atom of residue 2, which is not in this file"},
        {2, K::omega, "omega of GLY3/A needs the C atom of residue 2, which is not in this file"},
        // A row known only from the sequence has no atoms at all.
        {9, K::psi, "psi of SER12/B needs the N atom of residue 11, which is not in this file"},
        {11, K::omega, "omega of ALA14/B needs the CA atom of residue 11, which is not in this file"},
        {9, K::chi2, "SER12/B is SER, whose sidechain has χ1 and no χ2"},
        {7, K::chi2, "ser8/A is ser, whose sidechain has χ1 and no χ2"},
        {5, K::chi4, "MET6/A is MET, whose sidechain has χ1–χ3 and no χ4"},
        {2, K::chi1, "GLY3/A is GLY, which has no rotatable sidechain bond, so it has no χ at all"},
        {1, K::chi1, "ALA2/A is ALA, which has no rotatable sidechain bond, so it has no χ at all"},
        {3, K::chi1,
         "PRO4/A is PRO, and QUIB has no sidechain geometry for it — χ is defined by the atoms of a standard residue"},
        {4, K::chi2,
         "MSE5/A is MSE, and QUIB has no sidechain geometry for it — χ is defined by the atoms of a standard residue"},
        {6, K::chi3, "LYS7/A has no CE atom in this file, so χ3 cannot be measured — the sidechain is incomplete"},
        {6, K::chi4, "LYS7/A has no CE atom in this file, so χ4 cannot be measured — the sidechain is incomplete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.residue) + " " + std::string(c.kind.rawValue()));
        EXPECT_EQ(refusal(s, c.residue, c.kind), c.reason);
    }
    // chi2 ends at CD, so the missing CE and NZ do not prevent it.
    EXPECT_NEAR(Torsion::measure(s, 6, K::chi2).degrees, -175.7f, 2e-3);
}

// The row after a residue is not its bonded neighbour when the chain breaks
// between them: no angle is made from atoms that are not bonded.
TEST(Torsion, NoAngleAcrossAChainBreak) {
    // Sequence numbers run on without a gap here, so only the distance between the atoms can
    // reveal the break.
    const Structure s = peptide({{"ALA", 1}, {"ALA", 2}, {"ALA", 3, -60, -45, 180, {}, true}, {"ALA", 4}});
    using K = Torsion::Kind;
    struct Case {
        std::int64_t residue;
        K kind;
        const char* reason;
    };
    const Case cases[] = {
        {1, K::psi, "ALA2/A is at the end of its chain, and psi needs the residue after it"},
        {2, K::phi, "ALA3/A is at the end of its chain, and phi needs the residue before it"},
        {2, K::omega, "ALA3/A is at the end of its chain, and omega needs the residue before it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.residue) + " " + std::string(c.kind.rawValue()));
        EXPECT_EQ(refusal(s, c.residue, c.kind), c.reason);
    }
    // Angles that do not cross the break survive: phi of row 1 looks back to row 0, and psi of row
    // 2 looks ahead to row 3.
    EXPECT_NEAR(Torsion::measure(s, 1, K::phi).degrees, -60, 2e-3);
    EXPECT_NEAR(Torsion::measure(s, 2, K::psi).degrees, -45, 2e-3);

    // Ubiquitin with GLY35 cut out of the file: 34 and 36 become the rows on
    // either side of the gap.
    std::string cut;
    std::istringstream lines(fixture("pdb/1ubq.pdb"));
    // PDB records have fixed columns, and the four characters from offset 22 hold the
    // right-aligned residue number. The record type is tested first, so substr is not tried on
    // short lines of other kinds, where it could throw.
    for (std::string line; std::getline(lines, line);)
        if (!(line.starts_with("ATOM") && line.substr(22, 4) == "  35")) cut += line + "\n";
    const Structure ubq = PDBReader::read(cut, "1UBQ");
    // The checks below address rows 33 and 34 directly, so the test stops if the cut did not leave
    // 34 and 36 there.
    ASSERT_EQ(ubq.residues[33].authSeqID, 34);
    ASSERT_EQ(ubq.residues[34].authSeqID, 36);
    EXPECT_EQ(refusal(ubq, 33, K::psi), "GLU34/A is at the end of its chain, and psi needs the residue after it");
    EXPECT_EQ(refusal(ubq, 34, K::phi), "ILE36/A is at the end of its chain, and phi needs the residue before it");
    EXPECT_NO_THROW(Torsion::measure(ubq, 33, K::phi));
    EXPECT_NO_THROW(Torsion::measure(ubq, 34, K::psi));

    // 1PFE: the carbonyl of MVA4 is bonded to the side chain of DSN5 (an
    // ester), not to its N, so MVA4 has no ψ.
    const Structure pfe = MMCIFReader::read(fixture("mmcif/1pfe.cif"), "1PFE");
    // The row index is not known beforehand, so it is searched by name, author number and author
    // chain. -1 means not found and is stopped by the assertion before it is used as an index.
    std::int64_t mva = -1;
    for (std::int64_t r = 0; r < pfe.residueCount(); ++r)
        if (pfe.residues[std::size_t(r)].compID == "MVA" && pfe.residues[std::size_t(r)].authSeqID == 4 &&
            pfe.chains[std::size_t(pfe.residues[std::size_t(r)].chainIndex)].authAsymID == "B")
            mva = r;
    ASSERT_GE(mva, 0);
    EXPECT_EQ(refusal(pfe, mva, K::psi), "MVA4/B is at the end of its chain, and psi needs the residue after it");
    // phi depends on the bond to the residue before, which the ester on the other side does not
    // touch.
    EXPECT_NO_THROW(Torsion::measure(pfe, mva, K::phi));
}

TEST(Torsion, DegenerateAtomsAreRefusedNotMeasuredAsNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    StructureBuilder b;
    // CB sits exactly on CA, and OG has no finite z, so chi1 has no defined planes.
    b.residue("SER", 1).atom("N", "N", 0, 0, 0).atom("CA", "C", 1.5f, 0, 0).atom("C", "C", 2, 1.4f, 0);
    b.atom("CB", "C", 1.5f, 0, 0).atom("OG", "O", 2, -1, nan);
    // N and CA coincide, which spoils phi. The N still lies 1.3 from the C of the residue before,
    // so the bond holds and the refusal is about the atoms and not about a chain end.
    b.residue("SER", 2).atom("N", "N", 2.5f, 2.6f, 0).atom("CA", "C", 2.5f, 2.6f, 0).atom("C", "C", 3, 4, 0);
    b.residue("SER", 3).atom("N", "N", 3.6f, 5.2f, 0.1f).atom("CA", "C", 5, 5.5f, 0).atom("C", "C", 6, 6, 1);
    b.residue("SER", 4).atom("N", "N", nan, 6.5f, 1.2f).atom("CA", "C", 7, 7, 1.5f).atom("C", "C", 8, 7.5f, 2.5f);
    const Structure s = b.build();
    struct Case {
        std::int64_t residue;
        Torsion::Kind kind;
        const char* reason;
    };
    const Case cases[] = {
        {0, Torsion::Kind::chi1,
         "chi1 of SER1/A cannot be measured — the atoms N–CA–CB–OG are coincident, collinear or have no finite "
         "position"},
        {1, Torsion::Kind::phi,
         "phi of SER2/A cannot be measured — the atoms C(i\u22121)–N–CA–C are coincident, collinear or have no "
         "finite position"},
        // Not a chain end, although no peptide bond can be measured to a NaN.
        {3, Torsion::Kind::phi,
         "phi of SER4/A cannot be measured — the atoms C(i\u22121)–N–CA–C are coincident, collinear or have no "
         "finite position"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(refusal(s, c.residue, c.kind), c.reason);
    }
    // Row 2 lies between two damaged residues, yet its phi uses only the C of row 1 and its own N,
    // CA and C, which are all sound.
    EXPECT_TRUE(std::isfinite(Torsion::measure(s, 2, Torsion::Kind::phi).degrees));
}

// Against φ, ψ and χ1 computed independently (double precision, normal-plane
// form) from the deposited coordinates of 1UBQ.
TEST(Torsion, UbiquitinAnglesMatchAnIndependentComputation) {
    const Structure s = MMCIFReader::read(fixture("mmcif/1ubq.cif"), "1UBQ");
    struct Case {
        std::int64_t residue;
        Torsion::Kind kind;
        float degrees;
        const char* label;
    };
    // Rows count from zero, so row 45 is ALA46; comparing the label below confirms that each index
    // meets the intended residue.
    const Case cases[] = {
        {1, Torsion::Kind::phi, -91.020f, "GLN2/A"},    {1, Torsion::Kind::psi, 138.264f, "GLN2/A"},
        {22, Torsion::Kind::phi, -61.328f, "ILE23/A"},  {22, Torsion::Kind::psi, -37.210f, "ILE23/A"},
        {45, Torsion::Kind::phi, 48.171f, "ALA46/A"},   {45, Torsion::Kind::psi, 45.994f, "ALA46/A"},
        {74, Torsion::Kind::phi, 120.415f, "GLY75/A"},  {36, Torsion::Kind::psi, 136.967f, "PRO37/A"},
        {47, Torsion::Kind::chi1, -61.531f, "LYS48/A"}, {67, Torsion::Kind::chi2, -88.765f, "HIS68/A"},
        {41, Torsion::Kind::chi1, 161.692f, "ARG42/A"}, {41, Torsion::Kind::chi4, -106.697f, "ARG42/A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::string(c.kind.rawValue()));
        const Torsion::Measured m = Torsion::measure(s, c.residue, c.kind);
        // The reference values are rounded to three decimals and come from double precision, so
        // the tolerance is wider than for the built peptides.
        EXPECT_NEAR(m.degrees, c.degrees, 0.01);
        EXPECT_EQ(m.residue, c.label);
    }
    // Row 75 is the last residue of the ubiquitin chain, with no following N for psi.
    EXPECT_EQ(refusal(s, 75, Torsion::Kind::psi),
              "GLY76/A is at the end of its chain, and psi needs the residue after it");
}
