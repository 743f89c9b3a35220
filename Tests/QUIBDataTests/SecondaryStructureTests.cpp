/*
 * Checks DSSP::assign first on backbones whose right answer is known beforehand, then on fixture
 * files against codes written by mkdssp. The built cases start from two torsion angles: peptide
 * chains calls of place into atom positions, addResidue passes them to a StructureBuilder, and
 * helix wraps both for the common case. In those cases the builder is driven in a fixed order,
 * entity, chain, residue, then atoms. Bonds and codes name residues by zero-based row, while
 * residue numbers start at 1 and keep their gaps, so the two drift apart after a missing residue.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/SecondaryStructure.hpp"
#include "QUIBData/Files/StructureFile.hpp"

using namespace quib;
using quib::testing::AtomExtras;
using quib::testing::StructureBuilder;

namespace {

using Vec = std::array<double, 3>;

Vec sub(Vec a, Vec b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec add(Vec a, Vec b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec scale(Vec a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
Vec cross(Vec a, Vec b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
// A zero-length vector would divide by zero and spread NaN through every atom placed after it.
Vec unit(Vec a) { return scale(a, 1 / std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])); }

// The atom bonded to c at `length`, with angle b–c–d and torsion a–b–c–d in degrees.
Vec place(Vec a, Vec b, Vec c, double length, double angle, double torsion) {
    // The angle is the interior one at c, so 180 degrees would carry straight on from b through c.
    const double t = angle * std::numbers::pi / 180, p = torsion * std::numbers::pi / 180;
    // Builds a right-angled frame at c: bc points along the last bond, n is normal to the plane of
    // a, b and c, and m lies in that plane on the side of a. The three points must not lie on one
    // line, or the cross product is zero and n is undefined.
    const Vec bc = unit(sub(c, b)), n = unit(cross(sub(b, a), bc)), m = cross(n, bc);
    // Components along bc, m and n. Torsion 0 puts d on the same side as a, and 180 puts it
    // opposite. With an angle of 120 the first component is +length/2, so the chain moves forward.
    const Vec d{-length * std::cos(t), length * std::sin(t) * std::cos(p), length * std::sin(t) * std::sin(p)};
    return add(c, add(scale(bc, d[0]), add(scale(m, d[1]), scale(n, d[2]))));
}

// Positions stay in double while the chain grows, because each residue is placed from the one
// before and rounding would add up; they are narrowed to float in addResidue.
struct BackboneAtoms {
    Vec n, ca, c, o;
};

// Ideal peptide backbone from per-residue φ and ψ (ω trans), standard bond lengths and angles.
std::vector<BackboneAtoms> peptide(std::size_t count, double phi, double psi) {
    // The count must be at least 1, since the first residue is written unconditionally as the seed
    // for the rest.
    std::vector<BackboneAtoms> r(count);
    r[0].n = {0, 0, 0};
    r[0].ca = {1.458, 0, 0};
    // The turn away from the N–CA direction is the supplement of the bond angle: 180 - 111.2 =
    // 68.8 degrees, which puts the first C near (2.01, 1.42, 0) and leaves 111.2 degrees between
    // N, CA and C.
    const double bend = std::numbers::pi - 111.2 * std::numbers::pi / 180;
    r[0].c = add(r[0].ca, {1.525 * std::cos(bend), 1.525 * std::sin(bend), 0});
    for (std::size_t i = 0; i + 1 < count; ++i) {
        // Each atom hangs on the three before it, so N, CA and C must be placed in this order. The
        // torsion passed is the one about the middle bond: ψ about CA–C, the trans 180 about C–N,
        // φ about N–CA.
        r[i + 1].n = place(r[i].n, r[i].ca, r[i].c, 1.329, 116.2, psi);
        r[i + 1].ca = place(r[i].ca, r[i].c, r[i + 1].n, 1.458, 121.7, 180);
        r[i + 1].c = place(r[i].c, r[i + 1].n, r[i + 1].ca, 1.525, 111.2, phi);
    }
    for (std::size_t i = 0; i < count; ++i) {
        // The last residue has no successor, so a virtual N is placed with the same ψ; its O then
        // points the same way as in the rest of the chain.
        const Vec next = i + 1 < count ? r[i + 1].n : place(r[i].n, r[i].ca, r[i].c, 1.329, 116.2, psi);
        // The carbonyl O lies in the peptide plane, opposite the next N.
        r[i].o = place(next, r[i].ca, r[i].c, 1.231, 120.5, 180);
    }
    return r;
}

// Opens the residue before its atoms, as the atoms belong to the residue last opened. The extras
// go on all four atoms, which lets a caller move a whole residue to another model.
void addResidue(StructureBuilder& b, const BackboneAtoms& a, std::int64_t number, const std::string& comp = "ALA",
                AtomExtras extras = {}) {
    b.residue(comp, number);
    b.atom("N", "N", float(a.n[0]), float(a.n[1]), float(a.n[2]), extras);
    b.atom("CA", "C", float(a.ca[0]), float(a.ca[1]), float(a.ca[2]), extras);
    b.atom("C", "C", float(a.c[0]), float(a.c[1]), float(a.c[2]), extras);
    b.atom("O", "O", float(a.o[0]), float(a.o[1]), float(a.o[2]), extras);
}

// Joins one letter per residue, so a character's position in the text is the residue's row; coil
// shows as a dash.
std::string codeText(const SecondaryStructure& ss) {
    std::string out;
    for (const SecondaryStructureKind k : ss.codes) out += k.rawValue();
    return out;
}

// Leaves the chain for the caller to open, so that a test can decide where chains begin.
StructureBuilder polypeptide(std::string id = "TEST") {
    StructureBuilder b(std::move(id));
    b.entity("1", EntityType::polymer, PolymerKind::polypeptide);
    return b;
}

// The indices in missing are zero-based. Positions are computed for the full chain before residues
// are left out, so the gap is real in space and in the numbering: helix(12, {6}) has 11 rows, and
// row 6 is residue number 8.
Structure helix(std::size_t count, const std::vector<std::size_t>& missing = {}) {
    const auto atoms = peptide(count, -57.8, -47.0);
    StructureBuilder b = polypeptide();
    b.chain("A");
    for (std::size_t i = 0; i < count; ++i)
        if (std::find(missing.begin(), missing.end(), i) == missing.end()) addResidue(b, atoms[i], std::int64_t(i + 1));
    return b.build();
}

// Direction matters: the acceptor is the residue giving the C=O, the donor the one giving the N–H.
bool hasBond(const SecondaryStructure& ss, std::int64_t acceptor, std::int64_t donor) {
    return std::any_of(ss.hbonds.begin(), ss.hbonds.end(),
                       [&](const BackboneHBond& h) { return h.acceptor == acceptor && h.donor == donor; });
}

} // namespace

// A structure without residues must come through every query with an empty result.
TEST(SecondaryStructure, EmptyStructureHasNoCodesBondsOrSummary) {
    const SecondaryStructure ss = DSSP::assign(Structure{});
    EXPECT_TRUE(ss.codes.empty());
    EXPECT_TRUE(ss.hbonds.empty());
    EXPECT_EQ(ss.summary(), "");
    EXPECT_TRUE(ss.segments(Structure{}).empty());
}

// Twelve residues give the eight bonds O0 to N4 up to O7 to N11. Of these turns, each one that
// follows another marks the four rows after its predecessor's start, so rows 1 to 10 are helix and
// the two ends stay coil.
TEST(SecondaryStructure, IdealHelixIsAlphaBetweenItsCappingResidues) {
    const SecondaryStructure ss = DSSP::assign(helix(12));
    EXPECT_EQ(codeText(ss), "-HHHHHHHHHH-");
    for (std::int64_t i = 0; i + 4 < 12; ++i) EXPECT_TRUE(hasBond(ss, i, i + 4)) << "O" << i << " to N" << i + 4;
    EXPECT_TRUE(std::is_sorted(ss.hbonds.begin(), ss.hbonds.end(),
                               [](const BackboneHBond& a, const BackboneHBond& b) { return a.donor < b.donor; }));
    for (const BackboneHBond& h : ss.hbonds) {
        // DSSP counts a bond only below -0.5 kcal/mol.
        EXPECT_LT(h.energy, -0.5f);
        EXPECT_NE(h.donor, 0) << "the first residue of a chain has no amide hydrogen";
    }
    EXPECT_EQ(ss.summary(), "H:10 -:2");
}

TEST(SecondaryStructure, AHelixNeedsTwoConsecutiveFourTurns) {
    // Helices short enough to show the rule: a lone 4-turn marks turns, two in
    // a row make the helix.
    struct Case {
        const char* what;
        std::size_t residues;
        const char* codes;
    };
    // A helix of n residues has n - 4 possible 4-turns. Six residues bond O0 to N4 and O1 to N5,
    // which makes rows 1 to 4 helix; five have only O0 to N4, whose inner rows 1 to 3 become
    // turns.
    const Case cases[] = {
        {"two consecutive 4-turns: the shortest helix", 6, "-HHHH-"},
        {"a single 4-turn is three turn residues", 5, "-TTT-"},
        {"four residues hold no 4-turn, and an α-helix makes no 3-turns", 4, "----"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codeText(DSSP::assign(helix(c.residues))), c.codes);
    }
}

TEST(SecondaryStructure, NoHydrogenBondOrTurnCrossesAChainBreak) {
    // Residue 7 of a 12-residue helix is missing, so rows 5 and 6 are not
    // bonded. Row 6 gets no amide hydrogen from row 5's carbonyl, and no
    // turn spans the gap however its bonds fall: the real bonds O5→N9 and
    // O6→N10 (rows 4→7 and 5→8) look like two 3-turns in row numbers and
    // would make a 3₁₀-helix of rows 5 to 7.
    const Structure gapped = helix(12, {6});
    const SecondaryStructure ss = DSSP::assign(gapped);
    // Row 6 is the first residue after the gap, so it must not appear as a donor.
    for (const BackboneHBond& h : ss.hbonds) EXPECT_NE(h.donor, 6) << "amide hydrogen placed across the gap";
    // Hydrogen bonds themselves may cross the gap; these two must be present, or the codes below
    // would prove nothing about turns.
    EXPECT_TRUE(hasBond(ss, 4, 7));
    EXPECT_TRUE(hasBond(ss, 5, 8));
    // Reads as two separate helices: the six rows before the gap give -HHHH-, and the five after
    // it give -TTT-, just as they do when built alone.
    EXPECT_EQ(codeText(ss), "-HHHH--TTT-");

    // The same rows linked by a real peptide bond do form a turn (control).
    const Structure whole = helix(11);
    EXPECT_EQ(codeText(DSSP::assign(whole)), "-HHHHHHHHH-");
}

TEST(SecondaryStructure, BondEnergyNeedsAPlacedHydrogenAndSoundGeometry) {
    // The one 4-turn bond of a five-residue helix, O of row 0 to N–H of row 4;
    // each case spoils one condition of it.
    const auto atoms = peptide(5, -57.8, -47.0);
    struct Case {
        const char* what;
        // Must add exactly one residue per call, or rows 0 and 4 would no longer be the pair under
        // test.
        std::function<void(StructureBuilder&, std::size_t)> residue; // adds row i
        bool bonded;
    };
    // The unspoiled row, which other cases fall back on for the rows they leave alone.
    const auto plain = [&](StructureBuilder& b, std::size_t i) { addResidue(b, atoms[i], std::int64_t(i + 1)); };
    const Case cases[] = {
        {"ideal geometry", plain, true},
        {"donor is proline",
         [&](StructureBuilder& b, std::size_t i) {
             // Proline's nitrogen is closed into its ring and carries no amide hydrogen to donate.
             addResidue(b, atoms[i], std::int64_t(i + 1), i == 4 ? "PRO" : "ALA");
         },
         false},
        {"donor opens another chain",
         [&](StructureBuilder& b, std::size_t i) {
             // The coordinates do not change, but row 4 now has no predecessor in its own chain
             // whose carbonyl could place its hydrogen.
             if (i == 4) b.chain("B");
             plain(b, i);
         },
         false},
        {"acceptor in another model",
         [&](StructureBuilder& b, std::size_t i) {
             AtomExtras extras;
             if (i == 0) extras.model = 2;
             addResidue(b, atoms[i], std::int64_t(i + 1), "ALA", extras);
         },
         false},
        {"only an alternate location B of the acceptor O is near",
         [&](StructureBuilder& b, std::size_t i) {
             if (i != 0) return plain(b, i);
             const BackboneAtoms& a = atoms[0];
             b.residue("ALA", 1);
             b.atom("N", "N", float(a.n[0]), float(a.n[1]), float(a.n[2]));
             b.atom("CA", "C", float(a.ca[0]), float(a.ca[1]), float(a.ca[2]));
             b.atom("C", "C", float(a.c[0]), float(a.c[1]), float(a.c[2]));
             // The A position is far from every donor while B has the ideal geometry, so a bond
             // here would mean that B had been read.
             b.atom("O", "O", 40, 40, 40, {.altLoc = 'A'});
             b.atom("O", "O", float(a.o[0]), float(a.o[1]), float(a.o[2]), {.altLoc = 'B'});
         },
         false},
        {"a later O of the acceptor overrides an earlier one",
         [&](StructureBuilder& b, std::size_t i) {
             if (i != 0) return plain(b, i);
             const BackboneAtoms& a = atoms[0];
             b.residue("ALA", 1);
             b.atom("N", "N", float(a.n[0]), float(a.n[1]), float(a.n[2]));
             b.atom("CA", "C", float(a.ca[0]), float(a.ca[1]), float(a.ca[2]));
             // The far O comes first and the ideal one last, both without an alternate location.
             // Keeping the first would lose the bond.
             b.atom("O", "O", 40, 40, 40);
             b.atom("C", "C", float(a.c[0]), float(a.c[1]), float(a.c[2]));
             b.atom("O", "O", float(a.o[0]), float(a.o[1]), float(a.o[2]));
         },
         true},
        {"acceptor not a residue of the one-letter table",
         [&](StructureBuilder& b, std::size_t i) {
             addResidue(b, atoms[i], std::int64_t(i + 1), i == 0 ? "LIG" : "ALA");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StructureBuilder b = polypeptide();
        b.chain("A");
        for (std::size_t i = 0; i < atoms.size(); ++i) c.residue(b, i);
        // Looks at this one pair and not at the whole list, since spoiling a condition may leave
        // or create other bonds.
        EXPECT_EQ(hasBond(DSSP::assign(b.build()), 0, 4), c.bonded);
    }
}

TEST(SecondaryStructure, AcceptorOnTheHydrogenIsDegenerateNotABond) {
    // The carbonyl O of row 2 sits on row 4's placed hydrogen: 1/rOH would be
    // infinite, and the pair must be passed over, not taken as the best bond.
    const auto atoms = peptide(5, -57.8, -47.0);
    StructureBuilder b = polypeptide();
    b.chain("A");
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        BackboneAtoms a = atoms[i];
        if (i == 2) {
            // The amide hydrogen is placed 1 Å from N, along the direction from the previous
            // residue's O to its C. Repeating that rule here for row 4 gives the point where row
            // 2's O must go.
            const Vec d = unit(sub(atoms[3].c, atoms[3].o));
            a.o = add(atoms[4].n, d);
        }
        addResidue(b, a, std::int64_t(i + 1));
    }
    const SecondaryStructure ss = DSSP::assign(b.build());
    EXPECT_FALSE(hasBond(ss, 2, 4));
    // An infinite or NaN energy on some other pair would slip past the check above.
    for (const BackboneHBond& h : ss.hbonds) EXPECT_TRUE(std::isfinite(h.energy));
}

TEST(SecondaryStructure, LookupsSegmentsAndSummary) {
    StructureBuilder b;
    b.chain("A");
    for (int i = 1; i <= 3; ++i) b.residue("ALA", i).atom("CA", "C", float(i), 0, 0);
    b.chain("B");
    for (int i = 1; i <= 2; ++i) b.residue("ALA", i).atom("CA", "C", float(i), 5, 0);
    const Structure s = b.build();
    SecondaryStructure ss;
    using K = SecondaryStructureKind;
    // The codes are set by hand, so the lookups are tested apart from the assignment. Rows 0 to 2
    // are chain A, rows 3 and 4 chain B.
    ss.codes = {K::alphaHelix, K::alphaHelix, K::coil, K::coil, K::turn};
    // Rows outside the codes, on either side, read as coil instead of failing.
    EXPECT_EQ(ss.kind(-1), K::coil);
    EXPECT_EQ(ss.kind(5), K::coil);
    EXPECT_EQ(ss.kind(4), K::turn);
    // The coil run of rows 2 and 3 is cut where chain B begins.
    const std::vector<SecondaryStructure::Segment> expected{
        {K::alphaHelix, {0, 2}}, {K::coil, {2, 3}}, {K::coil, {3, 4}}, {K::turn, {4, 5}}};
    // Segment ranges are half-open: {0, 2} covers rows 0 and 1.
    EXPECT_EQ(ss.segments(s), expected);
    // Counts residues, not segments, and puts coil last even though it comes before the turn in
    // the rows.
    EXPECT_EQ(ss.summary(), "H:2 T:1 -:2");
}

// Agreement with mkdssp on every fixture it could read; the references were
// made by Benchmarks/compare_dssp.sh. Codes other than H, E, B, G, I and T
// count as coil on both sides.
TEST(SecondaryStructure, AgreesWithMkdsspOnTheFixtures) {
    const std::filesystem::path fixtures(QUIB_TEST_FIXTURES);
    std::vector<std::filesystem::path> references;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures / "dssp"))
        if (entry.path().extension() == ".dssp") references.push_back(entry.path());
    // Directory iteration has no defined order; sorting keeps the printed report the same from run
    // to run.
    std::sort(references.begin(), references.end());
    // With no references the test would compare nothing, and the overall share would be 0/0.
    ASSERT_FALSE(references.empty());

    // A bend, S, for example, becomes a dash whichever side it comes from.
    const auto reduced = [](char code) { return std::string("HEBGIT").find(code) == std::string::npos ? '-' : code; };
    std::int64_t agreeing = 0, total = 0;
    for (const auto& reference : references) {
        const std::string name = reference.stem().string(); // "1ubq.cif"
        // A reference is named after its whole source file, so 1ubq.cif.dssp has the stem
        // 1ubq.cif, whose own extension picks the folder.
        const std::filesystem::path file = fixtures / (reference.stem().extension() == ".pdb" ? "pdb" : "mmcif") / name;
        SCOPED_TRACE(name);
        const Structure s = StructureFile::read(file);
        const SecondaryStructure ss = DSSP::assign(s);
        // Must stop the test on failure, because the codes are indexed by residue row below.
        ASSERT_EQ(ss.codes.size(), s.residues.size());

        // mkdssp assigns the first model only.
        std::map<std::tuple<std::string, std::int64_t, std::string>, char> ours;
        const std::int32_t firstModel = s.modelNumbers.empty() ? 1 : s.modelNumbers.front();
        for (std::int64_t r = 0; r < s.residueCount(); ++r) {
            const Residue& res = s.residues[std::size_t(r)];
            // Comes before the model check, which reads the residue's first atom and so needs one
            // to exist.
            if (res.atoms.isEmpty() || !res.authSeqID) continue;
            if (s.atoms.modelNumber[std::size_t(res.atoms.lower)] != firstModel) continue;
            // The key is chain, author number and insertion code, with a dot for no code so that
            // it matches the reference column. When two residues share a key, emplace keeps the
            // first.
            ours.emplace(
                std::tuple{s.chains[std::size_t(res.chainIndex)].authAsymID, *res.authSeqID, res.insCode.value_or(".")},
                reduced(ss.codes[std::size_t(r)].rawValue()[0]));
        }
        std::ifstream in(reference);
        std::string line;
        std::int64_t agree = 0, count = 0;
        std::map<std::pair<char, char>, int> confusions;
        while (std::getline(in, line)) {
            // Blank lines and lines starting with # hold no residue.
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string chain, ins, comp, code;
            std::int64_t number = 0;
            // The residue name is read just to reach the code after it; it is not compared.
            fields >> chain >> number >> ins >> comp >> code;
            const char theirs = reduced(code[0]);
            const auto it = ours.find({chain, number, ins});
            // The question mark is not a code reduced can return, so a residue listed by mkdssp
            // but absent here counts as a disagreement. Residues found only on our side are not
            // counted.
            const char mine = it == ours.end() ? '?' : it->second;
            ++count;
            if (mine == theirs)
                ++agree;
            else
                ++confusions[{theirs, mine}];
        }
        // Also catches a reference that could not be opened, since its loop ends without reading a
        // line.
        ASSERT_GT(count, 0);
        // Lists the disagreements as mkdssp's code, then ours: H>T:3 means three residues that
        // mkdssp calls helix and we call turn.
        std::string detail;
        for (const auto& [pair, n] : confusions)
            detail += std::string(" ") + pair.first + ">" + pair.second + ":" + std::to_string(n);
        std::cout << "[ mkdssp   ] " << name << ": " << agree << " of " << count << " residues agree ("
                  << std::to_string(100.0 * double(agree) / double(count)).substr(0, 5) << "%)"
                  << (detail.empty() ? "" : ", mkdssp>ours" + detail) << "\n";
        // Residues are pooled across files, so a large structure weighs more: 90 of 100 and 10 of
        // 20 give 83.3%, not the 70% that averaging the files would.
        agreeing += agree;
        total += count;
    }
    const double overall = double(agreeing) / double(total);
    std::cout << "[ mkdssp   ] overall: " << agreeing << " of " << total << " residues agree ("
              << std::to_string(100.0 * overall).substr(0, 5) << "%)\n";
    // The threshold applies to the pooled share; a single file that agrees poorly shows up in the
    // printed report.
    EXPECT_GE(overall, 0.95);
}
