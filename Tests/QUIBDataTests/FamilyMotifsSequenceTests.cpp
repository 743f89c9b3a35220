/*
 * Builds artificial chains with short motifs at known positions and checks which regions the
 * finders report, then checks the fixed family tables. sequence writes the letters and rows
 * supplies a parallel index from letter position to residue row; the finders take both, and
 * placedBy turns the rows in their results back into positions. Because expectations are plain
 * positions, window limits can be tested one letter either side. Ranges include both ends
 * throughout.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "QUIBData/Analysis/MotifNames.hpp"
#include "QUIBData/Model/ComputedFamilies.hpp"
#include "QUIBData/Model/FamilyMotifs.hpp"

// The pattern scanner, the G-domain and Fv finders on one chain's letters, the
// family catalogue and the names refused in each family.

using namespace quib;

namespace {

using Range = FamilyMotifs::ClosedRange;

// A chain of `length` filler letters (E, which no finder pattern contains)
// with the given stretches written over it.
std::string sequence(std::size_t length, const std::vector<std::pair<std::size_t, std::string>>& placed) {
    // Each stretch overwrites as many letters as it has, so later positions do not shift. That
    // holds only while the stretch fits inside length: one that overhangs the end makes the string
    // longer, and a start past the end throws.
    std::string letters(length, 'E');
    for (const auto& [at, text] : placed) letters.replace(at, text.size(), text);
    return letters;
}

// Residue rows 1000 + position, so a region shows it went through the index.
std::vector<std::int64_t> rows(std::size_t length) {
    // The index must be as long as the letters it accompanies, since entry i is the row of letter
    // i.
    std::vector<std::int64_t> index(length);
    std::iota(index.begin(), index.end(), 1000);
    return index;
}

// A region reduced to what the tests compare: its name and its place in the letters, both ends
// included.
struct Placed {
    std::string name;
    Range positions;
};

std::vector<Placed> placedBy(const std::vector<FamilyMotifs::Region>& regions) {
    std::vector<Placed> out;
    // Taking off 1000 undoes the offset added by rows. A finder that returned bare positions would
    // show up as negative numbers here: position 13 would come out as -987.
    for (const auto& r : regions) out.push_back({r.name, {r.residues.lower - 1000, r.residues.upper - 1000}});
    return out;
}

// Comparing two vectors of Placed needs this operator.
bool operator==(const Placed& a, const Placed& b) { return a.name == b.name && a.positions == b.positions; }

// Lets a failed comparison print names and positions instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Placed& p) {
    return out << p.name << " " << p.positions.lower << "-" << p.positions.upper;
}

} // namespace

TEST(FamilyMotifsSequence, MatchesAreLeftmostAndDoNotOverlap) {
    struct Case {
        std::string pattern, letters;
        std::vector<Range> found;
    };
    // After a match the search resumes at the next letter. Eight L's give 0–4 only, because the
    // three left over cannot hold the five letters of L..LL. A pattern that does not compile gives
    // an empty list and does not throw.
    const std::vector<Case> cases = {
        {"D..G", "DAAGAAGDEEG", {{0, 3}, {7, 10}}},
        {"L..LL", "LLLLLLLL", {{0, 4}}},
        {"[AG].{4}GK[ST]", "MGAGGVGKSAL", {{1, 8}}},
        {"[WF]G.G", "WGQGTWGKGFGSG", {{0, 3}, {5, 8}, {9, 12}}},
        {"[^A]B", "ABCB", {{2, 3}}},
        {"NK.D", "", {}},
        {"NK.D", "NKD", {}},
        {"", "AAAA", {}},          // only empty matches
        {"[AB", "AAAA", {}},       // does not compile
        {"A{2", "AAAA", {}},       // does not compile
        {"A+", "BAAAB", {{1, 3}}}, // beyond fixed windows
    };
    for (const Case& c : cases)
        EXPECT_EQ(FamilyMotifs::matches(c.pattern, c.letters), c.found) << c.pattern << " in " << c.letters;
}

// Each window is measured from the last letter of the box before it: switch II lies 30 to 79 after
// G1, G4 40 to 89 after switch II, and G5 15 to 44 after G4. A box has to start and end inside its
// window.
TEST(FamilyMotifsSequence, GDomainWindowsFollowEachBox) {
    // G1 "GEEEEGKS" ends at 20; switch II must lie in 50..99, G4 after a switch
    // II ending at 70 in 110..159, G5 after a G4 ending at 120 in 135..164.
    const std::string g1 = "GEEEEGKS";
    struct Case {
        std::string what;
        std::vector<std::pair<std::size_t, std::string>> placed;
        std::vector<Placed> expected;
    };
    // Cases sit on the edges. With G1 ending at 20, a switch II at 96–99 just fits and one at
    // 97–100 does not. In that failing case G4 is at 180, inside the window 140..189 that switch
    // II would have opened, so only switch II can be the cause. G1, switch II and G4 are needed
    // together, and G5 is optional.
    const std::vector<Case> cases = {
        {"earliest switch II and G4",
         {{13, g1}, {50, "DEEG"}, {93, "NKED"}},
         {{"G1 box", {13, 20}}, {"switch II", {50, 53}}, {"G4 box", {93, 96}}}},
        {"latest switch II and G4",
         {{13, g1}, {96, "DEEG"}, {185, "NKED"}},
         {{"G1 box", {13, 20}}, {"switch II", {96, 99}}, {"G4 box", {185, 188}}}},
        {"switch II before its window", {{13, g1}, {49, "DEEG"}, {93, "NKED"}}, {}},
        {"the first D..G ends beyond the window", {{13, g1}, {97, "DEEG"}, {180, "NKED"}}, {}},
        {"G4 before its window", {{13, g1}, {67, "DEEG"}, {109, "NKED"}}, {}},
        {"G4 beyond its window", {{13, g1}, {67, "DEEG"}, {157, "NKED"}}, {}},
        {"G5 at the start of its window",
         {{13, g1}, {67, "DEEG"}, {117, "NKED"}, {135, "SAK"}},
         {{"G1 box", {13, 20}}, {"switch II", {67, 70}}, {"G4 box", {117, 120}}, {"G5 box", {135, 137}}}},
        {"G5 at the end of its window",
         {{13, g1}, {67, "DEEG"}, {117, "NKED"}, {162, "TAK"}},
         {{"G1 box", {13, 20}}, {"switch II", {67, 70}}, {"G4 box", {117, 120}}, {"G5 box", {162, 164}}}},
        {"G5 beyond its window leaves three boxes",
         {{13, g1}, {67, "DEEG"}, {117, "NKED"}, {163, "TAK"}},
         {{"G1 box", {13, 20}}, {"switch II", {67, 70}}, {"G4 box", {117, 120}}}},
        {"no G1", {{50, "DEEG"}, {93, "NKED"}}, {}},
    };
    for (const Case& c : cases) {
        // 200 letters leave room for the furthest box, which ends at 188, so no stretch lengthens
        // the chain.
        const std::string letters = sequence(200, c.placed);
        EXPECT_EQ(placedBy(FamilyMotifs::gDomain(letters, rows(200))), c.expected) << c.what;
    }
}

TEST(FamilyMotifsSequence, FvPlacesCDR1AndCDR3OfEachDomain) {
    // Cys 23 at 22, Trp 41 at 40, Cys 104 at 100, framework 4 at 115.
    const auto domain = [](char fr4) {
        // Only the first letter of the framework 4 motif varies. W makes the domain heavy and F
        // makes it light, which decides the H or L in the region names.
        return std::vector<std::pair<std::size_t, std::string>>{
            {22, "C"}, {40, "W"}, {100, "C"}, {115, std::string(1, fr4) + "GQG"}};
    };
    struct Case {
        std::string what;
        std::string letters;
        std::vector<Placed> expected;
    };
    // CDR1 runs from 4 after the first cysteine to 3 before the tryptophan: 22 + 4 = 26 and 40 - 3
    // = 37. CDR3 is all that lies between the second cysteine and framework 4, 101 to 114. The
    // second domain of the single-chain case is the same shifted by 130. The case with its second
    // cysteine at 59 keeps the usual spacing on both other sides, 18 to the tryptophan and 15 to
    // framework 4, so the cysteine's place alone rules it out.
    const std::vector<Case> cases = {
        {"heavy", sequence(130, domain('W')), {{"CDR-H1", {26, 37}}, {"CDR-H3", {101, 114}}}},
        {"light", sequence(130, domain('F')), {{"CDR-L1", {26, 37}}, {"CDR-L3", {101, 114}}}},
        {"single-chain Fv",
         sequence(130, domain('W')) + sequence(130, domain('F')),
         {{"CDR-H1", {26, 37}}, {"CDR-H3", {101, 114}}, {"CDR-L1", {156, 167}}, {"CDR-L3", {231, 244}}}},
        // The last cysteine of the window that has a tryptophan wins.
        {"two first cysteines",
         sequence(130, {{10, "C"}, {22, "C"}, {30, "W"}, {40, "W"}, {100, "C"}, {115, "WGQG"}}),
         {{"CDR-H1", {26, 37}}, {"CDR-H3", {101, 114}}}},
        {"second cysteine too near the start", sequence(130, {{0, "C"}, {18, "W"}, {59, "C"}, {74, "WGQG"}}), {}},
        {"no second cysteine", sequence(130, {{22, "C"}, {40, "W"}, {115, "WGQG"}}), {}},
        {"no tryptophan after the first cysteine", sequence(130, {{22, "C"}, {100, "C"}, {115, "WGQG"}}), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placedBy(FamilyMotifs::fvDomains(c.letters, rows(c.letters.size()))), c.expected) << c.what;
}

TEST(FamilyMotifsSequence, ObservedViewSkipsResiduesWithoutACode) {
    Structure s;
    // This local vector hides the helper function of the same name for the rest of the test.
    std::vector<Residue> rows;
    for (const char* comp : {"HOH", "GLY", "MSE", "LIG", "SER", "ALA"}) {
        Residue r;
        r.compID = comp;
        rows.push_back(r);
    }
    s.residues = rows;
    // The chain's residue range excludes its end, so it covers rows 1 to 4: the water before it
    // and the alanine at row 5 are outside.
    s.chains = std::vector<Chain>{{"A", "A", "1", {1, 5}}};
    const auto view = FamilyMotifs::Observed::of(s, s.chains[0]);
    // MSE is read as M, while LIG has no letter and is skipped. The index therefore jumps from 2
    // to 4, and letter position and row must not be used interchangeably.
    EXPECT_EQ(view.letters, "GMS");
    EXPECT_EQ(view.index, (std::vector<std::int64_t>{1, 2, 4}));
    // Positions beyond the letters are clamped to the first and last, 0 and 2, before being turned
    // into rows 1 and 4.
    EXPECT_EQ(view.residues({-3, 9}), (Range{1, 4}));
}

TEST(FamilyMotifsSequence, FamiliesAndTheirProvenance) {
    // Listed in the order of ComputedFamilies::all, since the loop compares the two index by
    // index.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"G domain", "from the sequence \u00B7 no lookup"},
        {"Fv (IMGT)", "from the sequence \u00B7 no database names a CDR"},
        {"K\u207A channel pore", "from the sequence \u00B7 four filters on one axis"},
        {"nuclear receptor", "from the sequence \u00B7 an LxxLL peptide in the groove"},
        {"charge-relay triad", "from the geometry \u00B7 two bonds; MEROPS names the family"},
        {"cross-brace zinc module", "from the ions \u00B7 interleaved; InterPro names the fold"},
    };
    // Has to stop the test on a mismatch, because the loop uses the table's size to index the
    // other list.
    ASSERT_EQ(ComputedFamilies::all.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(ComputedFamilies::all[i], table[i].first);
        EXPECT_TRUE(ComputedFamilies::isComputed(table[i].first));
        EXPECT_EQ(ComputedFamilies::provenance(table[i].first), table[i].second);
    }
    // Names are matched whole and exactly: two families joined by a plus are not a family, and a
    // plain plus sign does not stand for the superscript one in the potassium channel's name.
    EXPECT_FALSE(ComputedFamilies::isComputed(std::string("Fv (IMGT) + G domain")));
    EXPECT_EQ(ComputedFamilies::provenance("Fv (IMGT) + G domain"), std::nullopt);
    EXPECT_FALSE(ComputedFamilies::isComputed(std::string("K+ channel pore")));
}

TEST(FamilyMotifsSequence, UnplaceableNamesAreFoundAsTheEngineNormalisesThem) {
    struct Case {
        std::vector<std::string> written;
        std::string family;
        std::string opening; // of the sentence
    };
    // The 22 spellings reduce to 19 keys. AF-2 and the AF2 become one, as do the two pore helix
    // forms and the two of CDR-H2, because case, punctuation and a leading article are dropped.
    // The size check below relies on that count, so a new name in the table needs a new entry
    // here.
    const std::vector<Case> cases = {
        {{"H12", "AF-2", "the AF2"}, "nuclear receptor", "helix 12 and the AF-2 surface are not bracketed"},
        {{"pore helix", "the pore helix"}, "K\u207A channel pore", "the pore helix runs up to the selectivity filter"},
        {{"voltage sensor", "S1", "S2", "S3", "S4", "S5", "S6"}, "K\u207A channel pore", "S1 to S6 and the voltage"},
        {{"CDR-H2", "CDR-L2", "cdr h2"}, "Fv (IMGT)", "CDR2 has no conserved residue at its far end \u2014 IMGT's"},
        {{"RING", "RING domain", "RING finger", "PHD", "PHD finger", "U-box", "treble clef"},
         "cross-brace zinc module",
         "QUIB can measure the cross-brace zinc module here and cannot measure WHICH fold"},
    };
    std::size_t names = 0;
    for (const Case& c : cases)
        for (const std::string& name : c.written) {
            // The table is keyed by normalised names, so a raw spelling such as CDR-H2 has to pass
            // through the same function first.
            const auto found = FamilyMotifs::unplaceable().find(MotifNames::normalise(name));
            // Stops before the iterator is dereferenced when the name is absent.
            ASSERT_NE(found, FamilyMotifs::unplaceable().end()) << name;
            ASSERT_EQ(found->second.size(), 1u) << name;
            EXPECT_EQ(found->second[0].family, c.family) << name;
            // Only the opening of the sentence is compared here; the ending is checked once, for
            // cdrh2, after the loop.
            EXPECT_TRUE(found->second[0].because.starts_with(c.opening)) << name;
            ++names;
        }
    EXPECT_EQ(FamilyMotifs::unplaceable().size(), 19u);
    EXPECT_TRUE(FamilyMotifs::unplaceable().at("cdrh2")[0].because.ends_with("CDR1 and CDR3 are bracketed by anchors "
                                                                             "and are exact."));
}
