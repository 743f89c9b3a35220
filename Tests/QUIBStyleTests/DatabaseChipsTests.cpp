/*
 * Checks how records from UniProt, Pfam, KLIFS and GPCRdb become rows of chips for one chain. Each
 * builder returns a head chip for the source, followed by chips for its records, features or
 * segments, and each chip carries the phrases of the residues it covers. Except for KLIFS,
 * positions pass through a SiftsMapping before they are looked up in the structure. Most tests
 * flatten the chips to Seen values and compare whole lists, so order, ids, labels and counts are
 * fixed together.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "../QUIBDataTests/BuiltStructures.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBStyle/Panels/MarginPanels.hpp"

namespace quib {
namespace {

using testing::StructureBuilder;
using Chip = MarginPanels::Chip;
using State = MarginPanels::SourceState;

// Parsed once, on first use, and shared by the tests. The reference stays valid for the rest of
// the run, and const keeps one test from changing what another sees.
const Structure& ubiquitin() {
    static const Structure s = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1ubq.cif");
    return s;
}

// Chain A, label 1..76, is UniProt P0CG48 1..76.
SiftsMapping ubiquitinMapping() {
    SiftsMapping m;
    m.pdbID = "1ubq";
    m.segments = {SiftsSegment{"A", "A", 1, "P0CG48", "UBC_HUMAN", 1, 76, 1, 76, 1, 76, 1, 1}};
    return m;
}

// Must match, character for character, the phrases the builders store in a chip, since the tests
// compare them as strings.
std::string phrase(int n) { return "residue " + std::to_string(n) + " of chain A"; }

// Both ends are included: phrases(70, 74) gives five entries. A range with from above to gives
// none.
std::vector<std::string> phrases(int from, int to) {
    std::vector<std::string> out;
    for (int n = from; n <= to; ++n) out.push_back(phrase(n));
    return out;
}

// The parts of a Chip that can be compared in a short table. Residues are reduced to their number,
// so a test that cares which residues they are, or in what order, has to check the chip's own list
// as well.
struct Seen {
    std::string id;
    std::string display;
    std::optional<std::int64_t> count;
    std::size_t residues;
    friend bool operator==(const Seen&, const Seen&) = default;
};
// GoogleTest finds this through the namespace of Seen and uses it to print mismatches; without it
// a failure would show raw bytes. A missing count prints as "-", which keeps it apart from a count
// of 0.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << s.id << " | " << s.display << " | " << (s.count ? std::to_string(*s.count) : "-") << " | "
              << s.residues;
}

std::vector<Seen> seen(const std::vector<Chip>& chips) {
    std::vector<Seen> out;
    for (const auto& c : chips) out.push_back({c.id, c.display(), c.count, c.residues.size()});
    return out;
}

TEST(DatabaseChips, UniProtFeaturesOnUbiquitin) {
    UniProtEntry entry;
    entry.accession = "P0CG48";
    // Chain and Initiator methionine yield no chip, so four of these six features remain. The
    // repeat at 77–152 lies past the mapped range 1–76: it is still listed and counted, but has no
    // residues.
    entry.features = {
        {"Chain", 1, 76, "Ubiquitin", std::nullopt},
        {"Cross-link", 48, 48, "Glycyl lysine isopeptide (Lys-Gly); alternate", std::nullopt},
        {"Region", 70, 74, "", std::nullopt},
        {"Initiator methionine", 1, 1, "", std::nullopt},
        {"Domain", 1, 76, "Ubiquitin-like", std::nullopt},
        {"Repeat", 77, 152, "Ubiquitin-like 2", std::nullopt},
    };
    const auto chips = MarginPanels::uniprotChips(entry, ubiquitinMapping(), ubiquitin(), "A");
    // Ids number the listed features from 0, not their places in the entry. The text after the
    // semicolon is cut from the cross-link's label, and a feature without a description shows its
    // positions instead. The head counts 4 features but 76 distinct residues, because overlapping
    // features share theirs.
    EXPECT_EQ(seen(chips), (std::vector<Seen>{
                               {"UniProt", "UniProt P0CG48", 4, 76},
                               {"UniProt.0", "Cross-link · Glycyl lysine isopeptide (Lys-Gly)", std::nullopt, 1},
                               {"UniProt.1", "Region 70–74", std::nullopt, 5},
                               {"UniProt.2", "Domain · Ubiquitin-like", std::nullopt, 76},
                               {"UniProt.3", "Repeat · Ubiquitin-like 2 (outside this chain)", std::nullopt, 0},
                           }));
    // First-seen order: the cross-link's residue, then the region's, then the rest of the domain's.
    std::vector<std::string> expected{phrase(48)};
    for (const auto& p : phrases(70, 74)) expected.push_back(p);
    for (int n = 1; n <= 76; ++n)
        if (n != 48 && (n < 70 || n > 74)) expected.push_back(phrase(n));
    EXPECT_EQ(chips[0].residues, expected);

    // An entry whose one feature is skipped still gets its head chip, with a count of 0, no
    // residues and not live.
    UniProtEntry bare{"P0CG48", "UBC_HUMAN", {}, {}, {{"Chain", 1, 76, "", {}}}, {}, {}, {}, {}};
    const auto alone = MarginPanels::uniprotChips(bare, ubiquitinMapping(), ubiquitin(), "A");
    EXPECT_EQ(seen(alone), (std::vector<Seen>{{"UniProt", "UniProt P0CG48", 0, 0}}));
    EXPECT_FALSE(alone[0].isLive());
}

TEST(DatabaseChips, UnmodelledFeaturesAndDomains) {
    // Residues 2 and 3 are named by the file but not placed.
    const Structure s = StructureBuilder()
                            .chain("A")
                            .residue("MET", 1)
                            .atom("CA", "C", 0, 0, 0)
                            .residue("LYS", 2)
                            .residue("ALA", 3)
                            .residue("GLY", 4)
                            .atom("CA", "C", 1, 0, 0)
                            .build();
    SiftsMapping m;
    m.segments = {SiftsSegment{"A", "A", 1, "P1", "X", 1, 4, 1, 4, 1, 4, 1, 1}};
    UniProtEntry entry{"P1", "X", {}, {}, {{"Site", 2, 3, "", {}}}, {}, {}, {}, {}};
    // Index 1 is the first chip after the head. Residues 2 and 3 exist in the chain but have no
    // atoms, so the reason given is that they are not modelled.
    EXPECT_EQ(MarginPanels::uniprotChips(entry, m, s, "A")[1].state, State::absent("(not modelled)"));
    // The same unplaced range given as a Pfam domain gets a different reason, so the two builders'
    // wordings must not be merged.
    const std::vector<PfamDomain> unplaced{{"PF1", "tiny", "domain", {}, {{2, 3}}}};
    EXPECT_EQ(MarginPanels::pfamChips(unplaced, "P1", m, s, "A")[1].state, State::absent("(not in this chain)"));
}

TEST(DatabaseChips, PfamKlifsAndGPCRdbOnUbiquitin) {
    const auto mapping = ubiquitinMapping();
    // A domain found at several places makes one chip: 1–30 and 31–72 join to 72 residues. The
    // second domain lies wholly outside the mapping, yet it still adds to the head's count of 2.
    const std::vector<PfamDomain> domains{
        {"PF00240", "ubiquitin", "domain", {}, {{1, 30}, {31, 72}}},
        {"PF99999", "elsewhere", "family", {}, {{200, 210}, {220, 230}}},
    };
    const auto pfam = MarginPanels::pfamChips(domains, "P0CG48", mapping, ubiquitin(), "A");
    EXPECT_EQ(seen(pfam), (std::vector<Seen>{{"Pfam", "Pfam", 2, 72},
                                             {"Pfam.PF00240", "ubiquitin", std::nullopt, 72},
                                             {"Pfam.PF99999", "elsewhere (not in this chain)", std::nullopt, 0}}));
    EXPECT_EQ(pfam[0].residues, phrases(1, 72));
    // With no domains the head chip is still returned, and its label says why it is empty.
    EXPECT_EQ(MarginPanels::pfamChips({}, "P0CG48", mapping, ubiquitin(), "A")[0].display(), "Pfam (no Pfam domains)");

    const KlifsStructure kinase{7, "EGFR", "A", "in", std::nullopt, std::nullopt};
    // The group is what precedes the last dot, so "g.l.4" belongs to "g.l", not "g". A position
    // without a residue number is not counted, which leaves g.l with 1. Residue 500 has a number
    // but is not in the structure, so it counts as a position and adds no residue: the head shows
    // 4 positions and 3 residues.
    const std::vector<KlifsPosition> pocket{
        {"I.1", 10}, {"g.l.4", std::nullopt}, {"I.2", 11}, {"g.l.5", 12}, {"x.80", 500}};
    EXPECT_EQ(seen(MarginPanels::klifsChips(kinase, pocket, ubiquitin())),
              (std::vector<Seen>{{"KLIFS", "KLIFS · EGFR · DFG-in", 4, 3},
                                 {"KLIFS.I", "I", 2, 2},
                                 {"KLIFS.g.l", "g.l", 1, 1},
                                 {"KLIFS.x", "x (not modelled)", 1, 0}}));
    // An empty pocket leaves the head alone, with its name and DFG state intact and a count of 0.
    EXPECT_EQ(seen(MarginPanels::klifsChips(kinase, {}, ubiquitin())),
              (std::vector<Seen>{{"KLIFS", "KLIFS · EGFR · DFG-in", 0, 0}}));

    // Residue 11 stands in two segments on purpose: each segment chip lists it, while the head
    // holds it once. The head's 3 is the number of segments, not of rows.
    const std::vector<GPCRdbResidue> receptor{
        {10, "TM1", {}}, {11, "TM1", {}}, {11, "ICL1", {}}, {12, "ICL1", {}}, {300, "H8", {}}};
    const auto gpcr = MarginPanels::gpcrdbChips(receptor, "P0CG48", mapping, ubiquitin(), "A");
    EXPECT_EQ(seen(gpcr), (std::vector<Seen>{{"GPCRdb", "GPCRdb", 3, 3},
                                             {"GPCRdb.TM1", "TM1", 2, 2},
                                             {"GPCRdb.ICL1", "ICL1", 2, 2},
                                             {"GPCRdb.H8", "H8 (not modelled)", 1, 0}}));
    EXPECT_EQ(gpcr[0].residues, phrases(10, 12));
    EXPECT_EQ(MarginPanels::gpcrdbChips({}, "P0CG48", mapping, ubiquitin(), "A")[0].display(), "GPCRdb (not a GPCR)");
    // Keys are zero-based places in the structure, so residue 10 is key 9. A residue can have one
    // motif here, and the later row wins: residue 11, key 10, goes from TM1 to ICL1. Residue 300
    // is not in the structure and gets no key.
    EXPECT_EQ(MarginPanels::gpcrdbMotifs(receptor, "P0CG48", mapping, ubiquitin(), "A"),
              (std::map<std::int64_t, std::string>{{9, "TM1"}, {10, "ICL1"}, {11, "ICL1"}}));
    EXPECT_TRUE(MarginPanels::gpcrdbMotifs({}, "P0CG48", mapping, ubiquitin(), "A").empty());
}

TEST(DatabaseChips, AVastReplyListsTheFirstRecordsAndCountsTheRest) {
    const auto mapping = ubiquitinMapping();
    // Exceeds the limit by a known amount; with the limit of 200 named in the expected labels, the
    // total is 205.
    const std::size_t extra = 5, total = MarginPanels::chipLimit + extra;
    UniProtEntry entry;
    entry.accession = "P0CG48";
    std::vector<PfamDomain> domains;
    for (std::size_t k = 0; k < total; ++k) {
        // Features 1..76 wrap around the chain; the ones left out reach residues
        // the listed ones already cover, so the head chip loses nothing here.
        const std::int64_t at = std::int64_t(k % 76) + 1;
        entry.features.push_back({"Binding site", at, at, "site " + std::to_string(k), std::nullopt});
        domains.push_back({"PF" + std::to_string(10000 + k), "d" + std::to_string(k), "domain", {}, {{at, at}}});
    }
    const auto uniprot = MarginPanels::uniprotChips(entry, mapping, ubiquitin(), "A");
    // One head, the listed records and one closing chip for the remainder. The size is asserted
    // first, because the checks below rely on that closing chip being last.
    ASSERT_EQ(uniprot.size(), 1 + MarginPanels::chipLimit + 1);
    // The head counts the whole reply, including the records that are not listed.
    EXPECT_EQ(uniprot.front().count, std::int64_t(total));
    EXPECT_EQ(uniprot.front().residues.size(), 76u);
    EXPECT_EQ(uniprot.back().display(), "5 more features (left out: the first 200 are listed)");
    EXPECT_FALSE(uniprot.back().isLive());

    const auto pfam = MarginPanels::pfamChips(domains, "P0CG48", mapping, ubiquitin(), "A");
    ASSERT_EQ(pfam.size(), 1 + MarginPanels::chipLimit + 1);
    EXPECT_EQ(pfam.front().count, std::int64_t(total));
    EXPECT_EQ(pfam.back().id, "Pfam.more");
    EXPECT_EQ(pfam.back().display(), "5 more domains (left out: the first 200 are listed)");
}

TEST(DatabaseChips, ResidueIndicesAndFeatureNotes) {
    Structure s = StructureBuilder()
                      .chain("A")
                      .residue("ALA", 5)
                      .atom("CA", "C", 0, 0, 0)
                      .residue("GLY", 6)
                      .atom("CA", "C", 0, 0, 0)
                      .residue("SER", 6)
                      .atom("CA", "C", 0, 0, 0)
                      .chain("B")
                      .residue("ALA", 5)
                      .atom("CA", "C", 0, 0, 0)
                      .build();
    // Results come in structure order, not in the order asked. Number 6 occurs twice in chain A
    // and gives its first holder, index 1; number 99 matches nothing and is dropped without an
    // error.
    EXPECT_EQ(MarginPanels::residueIndices({6, 5, 99}, "A", s), (std::vector<std::int64_t>{0, 1}));
    // Indices run on through the whole structure: chain A takes 0 to 2, so the first residue of
    // chain B is 3.
    EXPECT_EQ(MarginPanels::residueIndices({5}, "B", s), (std::vector<std::int64_t>{3}));

    // A feature that starts and ends at the same place reads "position 15"; a real range reads
    // "positions 10–20". Empty description and ligand strings add no piece and no stray separator.
    EXPECT_EQ(MarginPanels::note(UniProtFeature{"Binding site", 15, 15, "in chain", "heme"}, "P69905"),
              "Binding site · in chain · ligand heme · P69905 position 15");
    EXPECT_EQ(MarginPanels::note(UniProtFeature{"Region", 10, 20, "", ""}, "P69905"),
              "Region · P69905 positions 10–20");
}

} // namespace
} // namespace quib
