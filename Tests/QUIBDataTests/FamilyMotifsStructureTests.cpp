#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Files/PDBReader.hpp"
#include "QUIBData/Model/ComputedFamilies.hpp"
#include "QUIBData/Model/FamilyMotifs.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "SelectionTestSupport.hpp"

// The structure-wide finders (pore, NR box, triad, zinc cross-brace) on small
// built structures, the assignment that joins all six, and what the readers
// and the selection engine make of it on a real G-domain model.

using namespace quib;
using quib::testing::AtomExtras;
using quib::testing::StructureBuilder;

namespace {

using Region = FamilyMotifs::Region;

std::vector<std::int64_t> lowersOf(const std::vector<Region>& regions) {
    std::vector<std::int64_t> out;
    for (const Region& r : regions) out.push_back(r.residues.lower);
    return out;
}

// One chain per centre, each the filter signature TVGYG with every CA on its centre.
Structure channel(const std::vector<Vec3>& centres) {
    StructureBuilder b;
    const char* names[] = {"THR", "VAL", "GLY", "TYR", "GLY"};
    for (std::size_t c = 0; c < centres.size(); ++c) {
        b.chain(std::string(1, char('A' + c)));
        for (int i = 0; i < 5; ++i)
            b.residue(names[i], 75 + i).atom("CA", "C", centres[c].x, centres[c].y, centres[c].z + float(i));
    }
    return b.build();
}

// A straight chain of `count` residues, CA every 3.8 Å along x from `start`:
// LEU where `letters` has an L, ALA elsewhere and beyond its end.
void addChain(StructureBuilder& b, const std::string& id, std::size_t count, Vec3 start, const std::string& letters) {
    b.chain(id, id);
    for (std::size_t i = 0; i < count; ++i)
        b.residue(i < letters.size() && letters[i] == 'L' ? "LEU" : "ALA", std::int64_t(i + 1))
            .atom("CA", "C", start.x + 3.8f * float(i), start.y, start.z);
}

} // namespace

TEST(FamilyMotifsStructure, PoreNeedsFourFiltersEvenlyAroundOneAxis) {
    const auto square = [](float a, float b) {
        return std::vector<Vec3>{{a, 0, 0}, {-a, 0, 0}, {0, b, 0}, {0, -b, 0}};
    };
    struct Case {
        std::string what;
        std::vector<Vec3> centres;
        std::size_t filters;
    };
    const std::vector<Case> cases = {
        {"tetramer", square(4, 4), 4},
        {"spread 1.35", square(4, 5.4f), 4},
        {"spread 1.375", square(4, 5.5f), 0},
        {"three subunits", {{4, 0, 0}, {-4, 0, 0}, {0, 4, 0}}, 0},
        {"too close to the axis", square(2.4f, 2.4f), 0},
        {"too far from the axis", square(8.1f, 8.1f), 0},
        // A fifth, far copy is dropped first: it is farthest from the centre of all five.
        {"four of five", {{4, 0, 0}, {-4, 0, 0}, {0, 4, 0}, {0, -4, 0}, {60, 60, 0}}, 4},
    };
    for (const Case& c : cases) {
        const Structure s = channel(c.centres);
        const auto found = FamilyMotifs::poreDomains(s);
        EXPECT_EQ(found.size(), c.filters) << c.what;
        for (const Region& r : found) {
            EXPECT_EQ(r.name, "selectivity filter");
            EXPECT_EQ(r.family, "K\u207A channel pore");
            EXPECT_EQ(r.residues.upper - r.residues.lower, 4);
            EXPECT_LT(r.residues.lower, 20); // never the far fifth copy
        }
    }
    // Four models of one tetramer: each model's four filters are judged apart.
    StructureBuilder ensemble;
    const char* names[] = {"THR", "VAL", "GLY", "TYR", "GLY"};
    for (int model = 1; model <= 2; ++model)
        for (const Vec3& c : square(4, 4)) {
            ensemble.chain("A");
            for (int i = 0; i < 5; ++i)
                ensemble.residue(names[i], 75 + i).atom("CA", "C", c.x, c.y, float(i), AtomExtras{0, model});
        }
    EXPECT_EQ(FamilyMotifs::poreDomains(ensemble.build()).size(), 8u);
}

TEST(FamilyMotifsStructure, NRBoxIsALxxLLPeptideWithin12AOfAReceptor) {
    struct Case {
        std::size_t peptideLength;
        float gap; // from the peptide's line to the receptor's
        std::size_t boxes;
    };
    const std::vector<Case> cases = {{11, 12.0f, 1}, {11, 12.5f, 0}, {25, 6.0f, 1}, {26, 6.0f, 0}, {1, 6.0f, 0}};
    for (const Case& c : cases) {
        StructureBuilder b;
        addChain(b, "A", 250, {0, 0, 0}, "A");
        // LxxLL sits at letters 3..7 of the peptide.
        addChain(b, "B", c.peptideLength, {0, c.gap, 0}, c.peptideLength == 1 ? "L" : "AAALAALLAAA");
        const Structure s = b.build();
        const auto boxes = FamilyMotifs::nrBoxes(s);
        ASSERT_EQ(boxes.size(), c.boxes) << c.peptideLength << " letters at " << c.gap;
        if (c.boxes) {
            EXPECT_EQ(boxes[0].name, "NR box");
            EXPECT_EQ(boxes[0].family, "nuclear receptor");
            EXPECT_EQ(boxes[0].residues, (FamilyMotifs::ClosedRange{253, 257}));
        }
    }
    // Without a receptor chain of 60 letters there is nothing to bind to.
    StructureBuilder b;
    addChain(b, "A", 59, {0, 0, 0}, "A");
    addChain(b, "B", 11, {0, 5, 0}, "AAALAALLAAA");
    EXPECT_TRUE(FamilyMotifs::nrBoxes(b.build()).empty());
}

namespace {

// Histidine NE2 at the origin and ND1 2.2 Å along x; a nucleophile `nucleophileGap`
// beyond NE2 and an aspartate OD1 `orienterGap` beyond ND1, in that residue order.
Structure triad(const std::string& nucleophileResidue, const std::string& nucleophileAtom, float nucleophileGap,
                float orienterGap) {
    StructureBuilder b;
    b.chain("A");
    b.residue("ALA", 1).atom("CA", "C", 0, 20, 0);
    b.residue(nucleophileResidue, 2)
        .atom("CA", "C", -nucleophileGap - 1.5f, 0, 0)
        .atom(nucleophileAtom, nucleophileAtom.substr(0, 1), -nucleophileGap, 0, 0);
    b.residue("HIS", 3).atom("CA", "C", 0, 4, 0).atom("NE2", "N", 0, 0, 0).atom("ND1", "N", 2.2f, 0, 0);
    b.residue("ASP", 4).atom("CA", "C", 2.2f + orienterGap + 1.5f, 0, 0).atom("OD1", "O", 2.2f + orienterGap, 0, 0);
    return b.build();
}

} // namespace

TEST(FamilyMotifsStructure, TriadNeedsBothBondsWithinTheirCeilings) {
    struct Case {
        std::string residue, atom;
        float nucleophileGap, orienterGap;
        bool found;
    };
    const std::vector<Case> cases = {
        {"SER", "OG", 3.0f, 2.8f, true},  {"SER", "OG", 3.5f, 3.5f, true}, {"SER", "OG", 3.6f, 2.8f, false},
        {"THR", "OG1", 3.4f, 2.8f, true}, {"CYS", "SG", 4.0f, 2.8f, true}, {"CYS", "SG", 4.1f, 2.8f, false},
        {"SER", "OG", 3.0f, 3.6f, false},
    };
    for (const Case& c : cases) {
        const auto found = FamilyMotifs::catalyticTriads(triad(c.residue, c.atom, c.nucleophileGap, c.orienterGap));
        SCOPED_TRACE(c.residue + " at " + std::to_string(c.nucleophileGap) + ", ASP at " +
                     std::to_string(c.orienterGap));
        if (!c.found) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        // Nucleophile, histidine, orienter: each its own one-residue region.
        EXPECT_EQ(lowersOf(found), (std::vector<std::int64_t>{1, 2, 3}));
        for (const Region& r : found) {
            EXPECT_EQ(r.name, "charge-relay triad");
            EXPECT_EQ(r.family, "charge-relay triad");
            EXPECT_EQ(r.residues.lower, r.residues.upper);
        }
    }
}

TEST(FamilyMotifsStructure, BestRelayTriesEveryAlternateLocationAndBothTautomers) {
    using Alt = FamilyMotifs::AltPositions;
    using Relay = FamilyMotifs::Relay;
    // Location A's nitrogens lie at the origin and 2.2 Å along x, B's 10 and 12.2 Å along y.
    const std::vector<FamilyMotifs::Nucleophile> nucleophiles = {
        {3, {-1.0f, 0, 0}, 3.5f}, // the histidine's own atom is never its nucleophile
        {10, {-3.0f, 0, 0}, 3.5f},
        {11, {0, 7.2f, 0}, 3.5f},
    };
    const std::vector<FamilyMotifs::Orienter> orienters = {
        {10, {4.6f, 0, 0}}, // nor is the nucleophile's own residue its orienter
        {20, {5.0f, 0, 0}},
        {21, {0, 15.0f, 0}},
    };
    const Vec3 a0{0, 0, 0}, a1{2.2f, 0, 0}, b0{0, 10, 0}, b1{0, 12.2f, 0};
    struct Case {
        std::string what;
        Alt nd1, ne2;
        std::optional<Relay> relay;
    };
    const std::vector<Case> cases = {
        {"NE2 towards the nucleophile", {{0, a1}}, {{0, a0}}, Relay{10, 20, 3.0f + 2.8f}},
        {"ND1 towards the nucleophile", {{0, a0}}, {{0, a1}}, Relay{10, 20, 3.0f + 2.8f}},
        {"location B's shorter relay wins", {{'A', a1}, {'B', b1}}, {{'A', a0}, {'B', b0}}, Relay{11, 21, 2.8f + 2.8f}},
        {"a nitrogen without alternates stands in each", {{'B', b1}}, {{0, b0}}, Relay{11, 21, 2.8f + 2.8f}},
        {"no location has both nitrogens", {{'A', a1}}, {{'B', b0}}, std::nullopt},
        {"nothing within reach", {{0, {50, 50, 50}}}, {{0, {52, 50, 50}}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto relay = FamilyMotifs::bestRelay(3, c.nd1, c.ne2, nucleophiles, orienters);
        ASSERT_EQ(relay.has_value(), c.relay.has_value()) << c.what;
        if (!relay) continue;
        EXPECT_EQ(relay->nucleophile, c.relay->nucleophile) << c.what;
        EXPECT_EQ(relay->orienter, c.relay->orienter) << c.what;
        EXPECT_NEAR(relay->total, c.relay->total, 1e-4f) << c.what;
    }
}

TEST(FamilyMotifsStructure, TriadFinderReadsAlternateLocationsFromTheAtoms) {
    // Histidine location A reaches nothing; location B reaches a serine and an aspartate.
    StructureBuilder b;
    b.chain("A");
    b.residue("SER", 1).atom("OG", "O", 0, 7.0f, 0);
    b.residue("HIS", 2)
        .atom("NE2", "N", 0, 0, 0, AtomExtras{'A'})
        .atom("ND1", "N", 2.2f, 0, 0, AtomExtras{'A'})
        .atom("NE2", "N", 0, 10, 0, AtomExtras{'B'})
        .atom("ND1", "N", 0, 12.2f, 0, AtomExtras{'B'});
    b.residue("GLU", 3).atom("OE2", "O", 0, 15.0f, 0);
    EXPECT_EQ(lowersOf(FamilyMotifs::catalyticTriads(b.build())), (std::vector<std::int64_t>{0, 1, 2}));
    // The same atoms in two models never relay across models.
    StructureBuilder split;
    split.chain("A");
    split.residue("SER", 1).atom("OG", "O", -3.0f, 0, 0);
    split.residue("HIS", 2).atom("NE2", "N", 0, 0, 0, AtomExtras{0, 2}).atom("ND1", "N", 2.2f, 0, 0, AtomExtras{0, 2});
    split.residue("ASP", 3).atom("OD1", "O", 5.0f, 0, 0, AtomExtras{0, 2});
    EXPECT_TRUE(FamilyMotifs::catalyticTriads(split.build()).empty());
}

namespace {

// One chain of ALA 1..50 whose listed residues are cysteines, each SG 2.3 Å
// from one of two zinc ions (the first four on the first ion), then the ions.
Structure zincChain(const std::vector<std::int64_t>& ligands, std::int64_t firstIon = 4) {
    const Vec3 ions[2] = {{0, 0, 0}, {20, 0, 0}};
    StructureBuilder b;
    b.chain("A");
    for (std::int64_t n = 1; n <= 50; ++n) {
        const auto at = std::find(ligands.begin(), ligands.end(), n);
        if (at == ligands.end()) {
            b.residue("ALA", n).atom("CA", "C", float(n) * 3.8f, 40, 0);
            continue;
        }
        const auto k = std::int64_t(at - ligands.begin());
        const Vec3 ion = ions[k < firstIon ? 0 : 1];
        const float angle = float(k % 4) * std::numbers::pi_v<float> / 2;
        const Vec3 sg{ion.x + 2.3f * std::cos(angle), ion.y + 2.3f * std::sin(angle), ion.z};
        b.residue("CYS", n).atom("CA", "C", sg.x, sg.y, 3.0f).atom("SG", "S", sg.x, sg.y, sg.z);
    }
    b.chain("B");
    b.residue("ZN", 101).hetatm("ZN", "Zn", ions[0].x, ions[0].y, ions[0].z);
    b.residue("ZN", 102).hetatm("ZN", "Zn", ions[1].x, ions[1].y, ions[1].z);
    return b.build();
}

} // namespace

TEST(FamilyMotifsStructure, ZincSitesMustInterleaveAlongTheChain) {
    struct Case {
        std::string what;
        std::vector<std::int64_t> ligands;
        std::int64_t firstIon;
        std::vector<std::int64_t> labelled; // residue numbers
    };
    const std::vector<Case> cases = {
        {"cross-brace", {10, 13, 30, 33, 22, 25, 45, 48}, 4, {10, 13, 22, 25, 30, 33, 45, 48}},
        {"either ion first", {22, 25, 45, 48, 10, 13, 30, 33}, 4, {10, 13, 22, 25, 30, 33, 45, 48}},
        {"sequential", {10, 13, 22, 25, 30, 33, 45, 48}, 4, {}},
        {"three ligands on one ion", {10, 13, 30, 22, 25, 45, 48}, 3, {}},
    };
    for (const Case& c : cases) {
        const Structure s = zincChain(c.ligands, c.firstIon);
        std::vector<std::int64_t> numbers;
        for (const Region& r : FamilyMotifs::zincBraces(s)) {
            EXPECT_EQ(r.name, "cross-brace zinc module");
            EXPECT_EQ(r.residues.lower, r.residues.upper);
            numbers.push_back(*s.residues[std::size_t(r.residues.lower)].authSeqID);
        }
        EXPECT_EQ(numbers, c.labelled) << c.what;
    }
}

TEST(FamilyMotifsStructure, AssignmentJoinsFamiliesAndLetsLaterRegionsWin) {
    // Nothing to find: a short chain, no histidine, no zinc, no peptide.
    StructureBuilder plain;
    addChain(plain, "A", 30, {0, 0, 0}, "A");
    EXPECT_EQ(FamilyMotifs::assignment(plain.build()), std::nullopt);

    // A pore whose first filter residue is also a triad's nucleophile (THR OG1).
    StructureBuilder b;
    const char* names[] = {"THR", "VAL", "GLY", "TYR", "GLY"};
    const Vec3 centres[] = {{4, 0, 0}, {-4, 0, 0}, {0, 4, 0}, {0, -4, 0}};
    for (int c = 0; c < 4; ++c) {
        b.chain(std::string(1, char('A' + c)));
        for (int i = 0; i < 5; ++i) {
            b.residue(names[i], 75 + i).atom("CA", "C", centres[c].x, centres[c].y, float(i));
            if (c == 0 && i == 0) b.atom("OG1", "O", 4, 0, -0.5f);
        }
    }
    b.chain("E");
    b.residue("HIS", 57).atom("NE2", "N", 4, 0, -3.5f).atom("ND1", "N", 4, 0, -5.7f);
    b.residue("ASP", 102).atom("OD1", "O", 4, 0, -8.5f);
    const auto found = FamilyMotifs::assignment(b.build());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, "K\u207A channel pore + charge-relay triad");
    EXPECT_FALSE(ComputedFamilies::isComputed(found->first));
    std::map<std::int64_t, std::string> expected;
    for (std::int64_t r = 0; r < 20; ++r) expected[r] = "selectivity filter";
    for (std::int64_t r : {0, 20, 21}) expected[r] = "charge-relay triad";
    EXPECT_EQ(found->second, expected);
}

namespace {

const Structure& rasModel() {
    static const Structure s =
        MMCIFReader::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif/NRAS_BRAF_GDP_model_0.cif");
    return s;
}

struct PDBAtom {
    const char* name; // as written in columns 13-16
    const char* residue;
    char chain;
    int number;
    float x, y, z;
};

std::string pdbText(const std::vector<PDBAtom>& atoms) {
    std::string text;
    int serial = 1;
    for (const PDBAtom& a : atoms) {
        char line[96];
        std::snprintf(line, sizeof line, "ATOM  %5d %-4s %3s %c%4d    %8.3f%8.3f%8.3f  1.00 20.00          %2c\n",
                      serial++, a.name, a.residue, a.chain, a.number, a.x, a.y, a.z, a.name[1]);
        text += line;
    }
    return text + "END\n";
}

// A CA-only tetramer: TVGYG in each of four chains around z.
std::string channelPDB() {
    std::vector<PDBAtom> atoms;
    const char* names[] = {"THR", "VAL", "GLY", "TYR", "GLY"};
    const float centres[4][2] = {{4, 0}, {-4, 0}, {0, 4}, {0, -4}};
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 5; ++i)
            atoms.push_back({" CA", names[i], char('A' + c), 75 + i, centres[c][0], centres[c][1], float(i)});
    return pdbText(atoms);
}

} // namespace

TEST(FamilyMotifsLoad, ARasModelCarriesItsGDomainAndTheEngineSelectsIt) {
    const Structure& s = rasModel();
    ASSERT_TRUE(s.motifSource);
    EXPECT_NE(s.motifSource->find("G domain"), std::string::npos) << *s.motifSource;
    const SelectionEngine engine(s);
    struct Case {
        std::string line, ranges;
    };
    // NRAS numbering: G10-S17, D57-G60, N116-D119, S145-K147.
    const std::vector<Case> cases = {
        {"select the G1 box", "N/10-17"},   {"select the P-loop", "N/10-17"},   {"select the switch II", "N/57-60"},
        {"select the G4 box", "N/116-119"}, {"select the G5 box", "N/145-147"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectionEngine::residueRanges(quib::testing::resolveLine(engine, c.line), s), c.ranges) << c.line;
    // A motif of another family, and a name refused only in another family, are
    // plain unknown names here.
    for (const std::string line : {"select the selectivity filter", "select the voltage sensor"})
        EXPECT_EQ(quib::testing::refusal([&] { quib::testing::resolveLine(engine, line); }).kind(),
                  SelectionError::Kind::unresolvedReference)
            << line;
}

TEST(FamilyMotifsLoad, AChannelReadFromPDBPlacesItsFiltersAndRefusesTheVoltageSensor) {
    const Structure s = PDBReader::read(channelPDB(), "chan");
    EXPECT_EQ(s.motifSource, "K\u207A channel pore");
    ASSERT_TRUE(s.motifs);
    EXPECT_EQ(s.motifs->size(), 20u);
    EXPECT_FALSE(s.sites);
    const SelectionEngine engine(s);
    EXPECT_EQ(SelectionEngine::residueRanges(quib::testing::resolveLine(engine, "select the selectivity filter"), s),
              "A/75-79, B/75-79, C/75-79, D/75-79");
    const SelectionError refused =
        quib::testing::refusal([&] { quib::testing::resolveLine(engine, "select the voltage sensor"); });
    EXPECT_EQ(refused.kind(), SelectionError::Kind::cannotBePlaced);
    EXPECT_NE(refused.description().find("S1 to S6 and the voltage sensor are features of the channel fold"),
              std::string::npos)
        << refused.description();
}

TEST(FamilyMotifsLoad, ATriadReadFromPDBIsStoredAsSitesAndSelectedByItsAlias) {
    // Rows apart, as in a real chain, so no three labelled rows run together.
    const Structure s = PDBReader::read(pdbText({
                                            {" NE2", "HIS", 'A', 57, 0, 0, 0},
                                            {" ND1", "HIS", 'A', 57, 2.2f, 0, 0},
                                            {" CA", "ALA", 'A', 58, 0, 9, 0},
                                            {" OD1", "ASP", 'A', 102, 5.0f, 0, 0},
                                            {" CA", "ALA", 'A', 103, 0, 12, 0},
                                            {" OG", "SER", 'A', 195, -3.0f, 0, 0},
                                        }),
                                        "triad");
    EXPECT_EQ(s.motifSource, "charge-relay triad");
    EXPECT_FALSE(s.motifs); // one-residue labels are sites, not regions
    EXPECT_EQ(s.sites, (std::map<std::int64_t, std::string>{
                           {0, "charge-relay triad"}, {2, "charge-relay triad"}, {4, "charge-relay triad"}}));
    const SelectionEngine engine(s);
    EXPECT_EQ(SelectionEngine::residueRanges(quib::testing::resolveLine(engine, "select the catalytic triad"), s),
              "A/57, A/102, A/195");
}
