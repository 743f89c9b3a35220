/*
 * Checks how annotations, deposited sites and motifs become the chips of the margin panels. Most
 * builders return a header chip first and member chips after it, and the tests index into the
 * lists on that basis. Residues go in as indices into the structure and come out as phrases with
 * the author's number and chain, leaving out residues without atoms. A chip's state, residues and
 * statement together decide its display text, whether it is live and how it counts in a panel
 * summary.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "../QUIBDataTests/BuiltStructures.hpp"
#include "QUIBData/Annotations/DerivedAnnotations.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBStyle/Panels/MarginPanels.hpp"

namespace quib {
namespace {

using testing::StructureBuilder;
using Chip = MarginPanels::Chip;
using State = MarginPanels::SourceState;

// QUIB_TEST_FIXTURES must be defined by the build as the fixture directory.
Structure fixture(const char* name) {
    return StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / name);
}

// Fills in the fields that the tests of ids, states and residues don't depend on. There is no
// count and no statement, so such a chip can be live only through its residues.
Chip chip(std::string id, State state, std::vector<std::string> residues = {}) {
    return Chip(std::move(id), "label", std::nullopt, std::move(residues), std::nullopt, std::move(state));
}

TEST(MarginPanels, ChipSourcesDisplayAndLiveness) {
    // The source is the first non-empty part of the id between dots, so ".UniProt.3" gives
    // "UniProt". An id made of dots alone has no such part and is used whole.
    EXPECT_EQ(chip("Pfam.PF00240", State::ready()).source, "Pfam");
    EXPECT_EQ(chip("PDB", State::ready()).source, "PDB");
    EXPECT_EQ(chip(".UniProt.3", State::ready()).source, "UniProt");
    EXPECT_EQ(chip("...", State::ready()).source, "...");
    EXPECT_EQ(Chip("x", "UniProt", std::nullopt, {}, std::nullopt, State::pending()).display(), "UniProt …");
    EXPECT_EQ(Chip("PDB", "PDB", std::nullopt, {}, std::nullopt, State::absent("(no site records)")).display(),
              "PDB (no site records)");
    EXPECT_EQ(Chip("x", "KLIFS", std::nullopt, {}, std::nullopt, State::offline()).display(), "KLIFS offline");
    // Offline does not end liveness, since residues already known can still be used, but pending
    // does. A chip without residues is live if it carries a statement to run.
    EXPECT_TRUE(chip("a", State::offline(), {"residue 1 of chain A"}).isLive());
    EXPECT_FALSE(chip("a", State::pending(), {"residue 1 of chain A"}).isLive());
    EXPECT_TRUE(Chip("a", "b", std::nullopt, {}, "select the ligand", State::ready()).isLive());
    EXPECT_TRUE(State::offline().isActionable());
    EXPECT_FALSE(State::absent("(x)").isActionable());
}

TEST(MarginPanels, GroupingSummariesAndPlaceholders) {
    // The two KLIFS chips stand at opposite ends of the list and must still land in one group. The
    // groups do not follow input order either: structure comes third here and first in the result.
    const std::vector<Chip> chips{
        chip("KLIFS", State::ready()),           Chip("G domain", "G", 1, {}, std::nullopt, State::ready(), "G domain"),
        chip("structure.motif", State::ready()), chip("PDB", State::ready()),
        chip("MEROPS.1", State::ready()),        chip("KLIFS.hinge", State::ready())};
    std::vector<std::string> order;
    for (const auto& [source, members] : MarginPanels::grouped(chips)) order.push_back(source);
    EXPECT_EQ(order, (std::vector<std::string>{"structure", "PDB", "KLIFS", "G domain", "MEROPS"}));
    EXPECT_EQ(MarginPanels::grouped(chips)[2].second.size(), 2u);
    EXPECT_TRUE(MarginPanels::grouped({}).empty());

    const std::string r = "residue 1 of chain A";
    struct Case {
        std::vector<Chip> chips;
        std::string summary;
    };
    // The word for a state appears only when the one chip has no residues; otherwise the summary
    // counts live chips. In the last case a, b and c are live, b despite being offline, while d is
    // pending and e has no residues, which gives 3 of 5.
    const std::vector<Case> cases{
        {{chip("a", State::pending())}, "…"},
        {{chip("a", State::ready())}, "none"},
        {{chip("a", State::offline())}, "offline"},
        {{chip("a", State::absent("(no site records)"))}, "(no site records)"},
        {{chip("a", State::ready(), {r})}, "1 of 1"},
        {{}, "0 of 0"},
        {{chip("a", State::ready(), {r}), chip("b", State::offline(), {r}), chip("c", State::ready(), {r}),
          chip("d", State::pending(), {r}), chip("e", State::ready())},
         "3 of 5"},
    };
    for (const auto& c : cases) EXPECT_EQ(MarginPanels::summary(c.chips), c.summary);

    auto ids = [](const std::vector<Chip>& chips) {
        std::vector<std::string> out;
        for (const auto& c : chips) out.push_back(c.id);
        return out;
    };
    // The argument names the sources that need no placeholder; the rest keep their fixed order.
    EXPECT_EQ(ids(MarginPanels::pendingAnnotations({"UniProt", "Pfam"})),
              (std::vector<std::string>{"KLIFS", "GPCRdb"}));
    EXPECT_EQ(ids(MarginPanels::pendingAnnotations({})),
              (std::vector<std::string>{"KLIFS", "GPCRdb", "UniProt", "Pfam"}));
    EXPECT_EQ(MarginPanels::pendingAnnotations({})[0].display(), "KLIFS …");
    EXPECT_EQ(MarginPanels::pendingLine("UniProt"), "UniProt · asking");
    EXPECT_EQ(MarginPanels::expandedByDefault().size(), 6u);
}

// Chain A numbered 20..29 with residues 25 and 26 named but not placed.
Structure tenResidues() {
    // Residue index is number minus 20, so index 2 is residue 22 and indices 5 and 6 are the two
    // without atoms. The tests below rely on this mapping.
    StructureBuilder b;
    b.entity("1", EntityType::polymer, PolymerKind::polypeptide).chain("A");
    for (std::int64_t n = 20; n < 30; ++n) {
        b.residue(n == 22 || n == 95 ? "CYS" : "ALA", n);
        if (n != 25 && n != 26) b.atom("CA", "C", float(n), 0, 0);
    }
    return b.build();
}

TEST(MarginPanels, StructureChips) {
    const Structure s = tenResidues();
    using Kind = DerivedAnnotation::Kind;
    // The residue lists hold indices, and {8, 1} is deliberately not ascending: the chip keeps
    // that order and takes its number from the first, giving "disulphide 28".
    const std::vector<DerivedAnnotation> annotations{
        {Kind::disulphide, "disulphide", {2, 7}, "S–S 2.0 Å", std::nullopt},
        {Kind::disulphide, "disulphide", {8, 1}, "S–S 2.1 Å", std::nullopt},
        {Kind::chainBreak, "gap 24–27", {5, 6}, "no atoms", std::nullopt},
        {Kind::metalSite, "ZN site", {0}, "3 donors", "ZN"},
    };
    const auto chips = MarginPanels::structureChips(annotations, s);
    std::vector<std::tuple<std::string, std::string, std::optional<std::int64_t>, std::vector<std::string>, State>> got;
    // Only these five fields are compared.
    for (const auto& c : chips) got.emplace_back(c.id, c.label, c.count, c.residues, c.state);
    using Row = decltype(got)::value_type;
    // Two disulphides get a header and two members, while a lone metal site or gap gets just the
    // header. Metal sites come before gaps although the input has them the other way round. The
    // gap counts 1 but has no residues to point at, so its state is absent.
    EXPECT_EQ(got,
              (std::vector<Row>{
                  {"structure.disulphide",
                   "2 disulphides",
                   2,
                   {"residue 22 of chain A", "residue 27 of chain A", "residue 28 of chain A", "residue 21 of chain A"},
                   State::ready()},
                  {"structure.disulphide.0",
                   "disulphide 22",
                   std::nullopt,
                   {"residue 22 of chain A", "residue 27 of chain A"},
                   State::ready()},
                  {"structure.disulphide.1",
                   "disulphide 28",
                   std::nullopt,
                   {"residue 28 of chain A", "residue 21 of chain A"},
                   State::ready()},
                  {"structure.metalSite", "1 metal site", 1, {"residue 20 of chain A"}, State::ready()},
                  {"structure.chainBreak", "1 gap", 1, {}, State::absent("(not modelled)")},
              }));
}

TEST(MarginPanels, DepositedSiteChipsOnEntries) {
    const Structure withSite = fixture("1cbs.cif");
    const auto chips = MarginPanels::pdbChips(withSite.depositedSites, withSite);
    // Stops the test before chips[1] is read if the entry gave only a header.
    ASSERT_GE(chips.size(), 2u);
    EXPECT_EQ(chips[0].id, "PDB");
    EXPECT_EQ(chips[0].count, std::int64_t(withSite.depositedSites.size()));
    EXPECT_EQ(chips[1].label, "REA 200 site");
    EXPECT_EQ(chips[1].state, State::ready());
    EXPECT_TRUE(chips[1].isLive());

    // Two software sites, each named by its ligand.
    const Structure twoSites = fixture("3nzd.cif");
    std::vector<std::string> labels;
    for (const auto& c : MarginPanels::pdbChips(twoSites.depositedSites, twoSites)) labels.push_back(c.display());
    EXPECT_EQ(labels, (std::vector<std::string>{"PDB", "D2Q 187 site", "NDP 188 site"}));

    // An entry without site records.
    const Structure without = fixture("1ubq.cif");
    const auto none = MarginPanels::pdbChips(without.depositedSites, without);
    // A missing record still yields one chip, so the panel can say that there is nothing instead
    // of leaving the source out.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].display(), "PDB (no site records)");
    EXPECT_FALSE(none[0].isLive());
}

// Haemoglobin has two of each site, one per chain: no two of its chips read
// alike, and a chip's words name the chain its residues lie in.
TEST(MarginPanels, SitesThatWouldReadAlikeAreToldApartByTheirChain) {
    const Structure haemoglobin = fixture("4hhb.cif");
    const auto labels = [](const std::vector<Chip>& chips) {
        std::vector<std::string> out;
        // Starts at 1 to leave out the header chip.
        for (std::size_t k = 1; k < chips.size(); ++k) out.push_back(chips[k].label);
        return out;
    };
    // Name and number are not enough here: HEM 142 occurs in chains A and C, and HEM 148 in B and
    // D.
    EXPECT_EQ(labels(MarginPanels::pdbChips(haemoglobin.depositedSites, haemoglobin)),
              (std::vector<std::string>{"PO4 147 site · chain D", "PO4 147 site · chain B", "HEM 142 site · chain A",
                                        "HEM 148 site · chain B", "HEM 142 site · chain C", "HEM 148 site · chain D"}));
    std::vector<DerivedAnnotation> contacts;
    // Keeping one kind means one header, so member k belongs to contact k. A second kind would add
    // its own header and shift the pairing.
    for (const DerivedAnnotation& a : DerivedAnnotations::all(haemoglobin))
        if (a.kind == DerivedAnnotation::Kind::ligandContact) contacts.push_back(a);
    const auto members = labels(MarginPanels::structureChips(contacts, haemoglobin));
    // Must stop the test on a mismatch, because the loop indexes contacts by the position in
    // members.
    ASSERT_EQ(members.size(), contacts.size());
    for (std::size_t k = 0; k < members.size(); ++k) {
        EXPECT_EQ(std::count(members.begin(), members.end(), members[k]), 1) << members[k];
        const std::int64_t first = contacts[k].residues.front();
        const Residue& residue = haemoglobin.residues[std::size_t(first)];
        // rfind with position 0 matches only at the start, so this asks whether the label begins
        // with the contact's words and number.
        EXPECT_EQ(members[k].rfind(contacts[k].label + " " + std::to_string(*residue.authSeqID), 0), 0u)
            << "the first residue's number first, as for any two alike: " << members[k];
    }
    EXPECT_NE(std::find(members.begin(), members.end(), "PO4 site 1 · chain B"), members.end());
    EXPECT_NE(std::find(members.begin(), members.end(), "PO4 site 1 · chain D"), members.end());
}

TEST(MarginPanels, DepositedSiteLabelsNotesAndUnmodelledSites) {
    struct Case {
        std::optional<std::string> details;
        std::string label;
    };
    // Details of the usual form shrink to the ligand name and number, without the chain, whatever
    // the letter case or spacing. Other wording is kept as it is, and "?" or missing details fall
    // back on the site id.
    const std::vector<Case> cases{
        {"BINDING SITE FOR RESIDUE REA A 200", "REA 200 site"},
        {"binding site for residue HEM B 147", "HEM 147 site"},
        {"BINDING SITE FOR RESIDUE  REA A 200", "REA 200 site"},
        {"CATALYTIC TRIAD", "CATALYTIC TRIAD"},
        {"?", "site AC1"},
        {"", "site AC1"},
        {std::nullopt, "site AC1"},
    };
    for (const auto& c : cases) EXPECT_EQ((DepositedSite{"AC1", c.details, {}, {}, {}, 0}).label(), c.label);

    // Declares 1 residue but has 2 that are not in the model, so the note has to show both
    // numbers. Its label would be "ZN 301 site", which differs from the details, and so the
    // details are added at the end.
    const DepositedSite software{"AC1", "BINDING SITE FOR RESIDUE ZN A 301", "SOFTWARE", 1, {5, 6}, 2};
    EXPECT_EQ(
        MarginPanels::note(software),
        "generated by the PDB's software · 1 residue declared · 2 not in this model · BINDING SITE FOR RESIDUE ZN A 301");
    // Details that are the label already are not repeated.
    EXPECT_EQ(MarginPanels::note(DepositedSite{"AC4", "CATALYTIC TRIAD", "software", {}, {}, 0}),
              "generated by the PDB's software");
    // No evidence is given, and the note then reads as for "Author". The details serve as the
    // label and so are not repeated.
    const DepositedSite author{"AC2", "Zinc ligands", std::nullopt, 3, {}, 0};
    EXPECT_EQ(MarginPanels::note(author), "stated by the depositor · 3 residues declared");
    EXPECT_EQ(MarginPanels::note(DepositedSite{"AC3", std::nullopt, "Author", {}, {}, 0}), "stated by the depositor");

    const Structure s = tenResidues();
    // Indices 5 and 6 have no atoms in this structure, so the site keeps its chip but is marked as
    // not modelled.
    const auto chips = MarginPanels::pdbChips({software}, s);
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[1].state, State::absent("(not modelled)"));
    EXPECT_EQ(chips[1].id, "PDB.AC1");
}

TEST(MarginPanels, MotifSiteAndComputedFamilyChips) {
    Structure s = tenResidues();
    // The header counts the 3 marked residues, not the 2 names. Hinge comes first although
    // gatekeeper has the lowest index, and its residues come out ascending although 3 was given
    // before 2.
    const auto sites = MarginPanels::siteChips({{3, "hinge"}, {1, "gatekeeper"}, {2, "hinge"}}, "KLIFS", s);
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_EQ(sites[0], Chip("KLIFS.sites", "KLIFS sites · marked, not coloured", 3, {}, std::nullopt, State::ready()));
    EXPECT_FALSE(sites[0].isLive());
    EXPECT_EQ(sites[1], Chip("KLIFS.site.hinge", "hinge", 2, {"residue 22 of chain A", "residue 23 of chain A"},
                             std::nullopt, State::ready()));
    EXPECT_EQ(sites[2].id, "KLIFS.site.gatekeeper");
    EXPECT_TRUE(MarginPanels::siteChips({}, "KLIFS", s).empty());

    s.motifSource = "G domain";
    s.motifs = std::map<std::int64_t, std::string>{{4, "switch I"}, {1, "P-loop"}, {2, "P-loop"}, {6, "G4"}};
    const auto family = MarginPanels::computedFamilyChips(s);
    ASSERT_EQ(family.size(), 4u);
    EXPECT_EQ(family[0].label, "G domain · from the sequence · no lookup");
    EXPECT_EQ(family[0].source, "G domain");
    EXPECT_EQ(family[0].count, 3);
    EXPECT_EQ(family[1].id, "G domain.P-loop");
    EXPECT_EQ(family[1].count, 2);
    EXPECT_EQ(family[2].id, "G domain.switch I");
    EXPECT_EQ(family[3].residues, std::vector<std::string>{}); // residue 26 is not modelled
    // The motifs are unchanged, so the empty result comes from the source name alone.
    s.motifSource = "Pfam";
    EXPECT_TRUE(MarginPanels::computedFamilyChips(s).empty());
}

} // namespace
} // namespace quib
