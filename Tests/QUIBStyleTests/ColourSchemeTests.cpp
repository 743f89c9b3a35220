/*
 * Colours whole structures by scheme word and checks the palette slot each atom receives, the
 * legend shown beside the figure and the sentence given when a scheme cannot be drawn. Small
 * builders make structures with known residues, B-factors or chains, and fixture files supply real
 * entries. For one word and structure, indices gives a slot per atom or nullopt, scaleRamp and
 * legend must state the same domain, and MissingInput explains a nullopt. Slot 0 stands for no
 * assigned colour, 25 to 36 hold the twelve base hues, 68 to 131 the rainbow and 132 to 195 the
 * numeric scale.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../QUIBDataTests/BuiltStructures.hpp"
#include "QUIBData/Analysis/RMSF.hpp"
#include "QUIBData/Files/PDBReader.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBStyle/Colour/ColourScheme.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "QUIBStyle/Colour/PaletteSlots.hpp"

using namespace quib;
using quib::testing::AtomExtras;
using quib::testing::StructureBuilder;

namespace {

// Each file is read once and kept for the whole run. The returned reference stays valid while
// others are added, because std::map does not move its elements on insertion.
const Structure& fixture(const std::string& name) {
    static std::map<std::string, Structure> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.emplace(name, MMCIFReader::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / name)).first;
    return it->second;
}

// One atom per residue, residues named in turn, all in chain A.
Structure residues(const std::vector<std::string>& names, float bFactor = 20) {
    // The chain is declared a polypeptide whatever the names are, so cases with DA or HOH turn on
    // the residue name, not on the entity type.
    StructureBuilder b;
    b.entity("1", EntityType::polymer, PolymerKind::polypeptide).chain("A");
    for (std::size_t k = 0; k < names.size(); ++k)
        b.residue(names[k], std::int64_t(k + 1)).atom("CA", "C", float(k) * 3.8f, 0, 0, AtomExtras{.bFactor = bFactor});
    return b.build();
}

Structure bFactors(const std::vector<float>& values) {
    StructureBuilder b;
    b.chain("A");
    for (std::size_t k = 0; k < values.size(); ++k)
        b.residue("ALA", std::int64_t(k + 1)).atom("CA", "C", float(k), 0, 0, AtomExtras{.bFactor = values[k]});
    return b.build();
}

// An id may repeat, for the case of chains that share an author id; an empty list gives a
// structure with no atoms.
Structure chains(const std::vector<std::string>& ids) {
    StructureBuilder b;
    for (const std::string& id : ids) b.chain(id).residue("ALA", 1).atom("CA", "C", 0, 0, 0);
    return b.build();
}

Colour base(std::string_view hue) { return *Palette::colour(hue, Palette::Step::base); }

std::vector<std::string> labels(const Legend& legend) {
    std::vector<std::string> out;
    for (const auto& e : legend.entries) out.push_back(e.label);
    return out;
}

} // namespace

// Every scheme word on a real entry: one slot per atom, inside the palette
// texture, the first atom in its expected slot, and the legend the figure
// shows for it.
TEST(ColourScheme, EverySchemeWordColoursEveryAtomOfAFixtureAndHasItsLegend) {
    // A copy, so the annotations below do not reach the cached entry that other tests share.
    Structure annotated = fixture("1ubq.cif");
    // Keys are positions in the residue list, counted from 0, not residue numbers; residue 0 has
    // to be in both maps for the first atom to get slot 25.
    annotated.motifs = std::map<std::int64_t, std::string>{{0, "N-strand"}, {10, "loop"}};
    annotated.motifSource = "test";
    annotated.domains = std::map<std::int64_t, std::string>{{0, "ubiquitin"}, {1, "ubiquitin"}};

    struct Case {
        std::string file, word;
        int firstAtomSlot; // -1: anywhere in the scale block
        std::string legendTitle;
    };
    const std::vector<Case> cases{
        {"1ubq.cif", "chain", 25, "chain"},
        {"1ubq.cif", "element", 32, "element"}, // MET 1 N; the element scheme has no legend
        {"1ubq.cif", "b-factor", -1, "B-factor"},
        {"1ubq.cif", "occupancy", -1, "occupancy"},
        {"1l2y.cif", "rmsf", -1, "RMSF"},
        {"1ubq.cif", "charge", 164, "charge"}, // MET is neutral: the middle of the scale
        {"NRAS_BRAF_GDP_model_0.cif", "plddt", -1, "pLDDT"},
        {"1ubq.cif", "hydrophobicity", 26, "hydrophobicity (Kyte\u2013Doolittle)"},
        {"1ubq.cif", "secondary structure", 30, "secondary structure"},
        {"1ubq.cif", "rainbow", 68, "position in chain"},
        {"1ubq.cif", "chemistry", 26, "chemistry"},
        {"annotated", "motif", 25, "test motifs"},
        {"annotated", "domain", 25, "domains"},
    };
    // A scheme added to the supported list without a row here fails on the count.
    ASSERT_EQ(cases.size(), ColourScheme::supported().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const Structure& s = c.file == "annotated" ? annotated : fixture(c.file);
        const auto slots = ColourScheme::indices(c.word, s);
        ASSERT_TRUE(slots.has_value());
        ASSERT_EQ(std::int64_t(slots->size()), s.atomCount());
        EXPECT_TRUE(std::all_of(slots->begin(), slots->end(), [](int k) { return k < PaletteSlots::slotCount; }));
        // Schemes with -1 depend on the file's own numbers, so the block is checked, not the exact
        // slot.
        if (c.firstAtomSlot >= 0)
            EXPECT_EQ(int(slots->front()), c.firstAtomSlot);
        else
            EXPECT_TRUE(PaletteSlots::scaleSlots.contains(slots->front()));
        const auto legend = ColourScheme::legend(c.word, s);
        if (c.word == "element") {
            EXPECT_FALSE(legend.has_value());
        } else {
            ASSERT_TRUE(legend.has_value());
            EXPECT_EQ(legend->title.substr(0, c.legendTitle.size()), c.legendTitle);
        }
    }
}

TEST(ColourScheme, SlotsOfHandMadeStructures) {
    struct Case {
        std::string name, word;
        Structure structure;
        std::optional<ColourScheme::Range> range;
        // nullopt means the scheme cannot be drawn, while an empty list means it was drawn on a
        // structure with no atoms.
        std::optional<std::vector<std::uint8_t>> slots;
    };
    StructureBuilder outOfRange;
    outOfRange.chain("A").residue("ALA", 1).atom("CA", "C", 0, 0, 0).residue("ALA", 2).atom("CA", "C", 1, 0, 0);
    Structure orphan = outOfRange.build();
    Residue stray = orphan.residues[1];
    // The structure has one chain, so index 7 points at none. The residue is still coloured, as a
    // chain of its own: slot 30, the second chain colour.
    stray.chainIndex = 7;
    orphan.residues = std::vector<Residue>{orphan.residues[0], stray};

    StructureBuilder elements;
    elements.residue("LIG");
    for (const char* e : {"O", "N", "S", "C", "H", "Se", "I", "Cl"}) elements.atom(e, e, 0, 0, 0);

    // Scale slots are 132 plus the rounded value of 63 times the fraction of the range. B-factor
    // 20 on 0 to 100 is 0.2 * 63 = 12.6, so 13 and slot 145. The pLDDT slots match the middle of
    // each value's band, with edges at 50, 70 and 90 and the outer bands clipped to the range of
    // the data: in 30 to 98, the value 30 falls in 30 to 50, whose middle 40 gives 10 / 68 * 63 =
    // 9.3 and slot 141.
    const std::vector<Case> cases{
        {"chains A and B", "chain", chains({"A", "B"}), std::nullopt, std::vector<std::uint8_t>{25, 30}},
        {"shared author id shares a colour", "chain", chains({"A", "B", "A"}), std::nullopt,
         std::vector<std::uint8_t>{25, 30, 25}},
        {"chain index out of range is ?", "chain", orphan, std::nullopt, std::vector<std::uint8_t>{25, 30}},
        {"elements", " Element ", elements.build(), std::nullopt,
         std::vector<std::uint8_t>{25, 32, 27, 0, 0, 35, 34, 29}},
        {"constant b-factor", "b-factor", bFactors({20, 20}), std::nullopt, std::nullopt},
        {"constant b-factor, asked range", "BFactor", bFactors({20, 20}), ColourScheme::Range{0, 100},
         std::vector<std::uint8_t>{145, 145}},
        {"glycines have no charge", "charge", residues({"GLY", "GLY"}), std::nullopt, std::nullopt},
        {"ASP and LYS", "charge", residues({"ASP", "LYS", "GLY"}), std::nullopt,
         std::vector<std::uint8_t>{132, 195, 164}},
        {"plddt 30...98", "plddt", bFactors({30, 60, 80, 98}), std::nullopt,
         std::vector<std::uint8_t>{141, 160, 178, 191}},
        {"plddt 0...100", "plddt", bFactors({0, 60, 80, 100}), std::nullopt,
         std::vector<std::uint8_t>{148, 170, 182, 192}},
        {"one model has no rmsf", "rmsf", residues({"ALA", "GLY"}), std::nullopt, std::nullopt},
        {"no chemistry in nucleotides", "chemistry", residues({"DA", "DT"}), std::nullopt, std::nullopt},
        {"chemistry classes", "chemistry", residues({"LYS", "ASP", "PHE", "LEU", "SER", "HOH"}), std::nullopt,
         std::vector<std::uint8_t>{32, 25, 46, 26, 18, 64}},
        {"hydropathy", "hydrophobicity", residues({"ILE", "GLY", "ARG", "HOH"}), std::nullopt,
         std::vector<std::uint8_t>{26, 65, 32, 0}},
        {"no motif annotation", "motif", residues({"ALA"}), std::nullopt, std::nullopt},
        {"no domain annotation", "domain", residues({"ALA"}), std::nullopt, std::nullopt},
        {"not a scheme", "pae", residues({"ALA"}), std::nullopt, std::nullopt},
        {"empty structure", "chain", Structure{}, std::nullopt, std::vector<std::uint8_t>{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColourScheme::indices(c.word, c.structure, c.range), c.slots);
    }
}

TEST(ColourScheme, RainbowRunsEachChainAndSkipsOneResidueChains) {
    StructureBuilder b;
    b.chain("A");
    // 64 residues fill the 64 rainbow slots one by one: residue k gets 68 + k, so 63 ends at 131.
    // The single zinc in chain B has no length to run along and gets 0.
    for (int k = 0; k < 64; ++k) b.residue("ALA", k + 1).atom("CA", "C", float(k), 0, 0);
    b.chain("B").residue("ZN", 1).atom("ZN", "Zn", 0, 0, 0);
    const auto slots = *ColourScheme::indices("rainbow", b.build());
    EXPECT_EQ(slots[0], 68);
    EXPECT_EQ(slots[63], 131);
    EXPECT_EQ(slots[64], 0);

    // Waters filed under the protein's chain (2src, a PDB file) do not
    // shorten its ramp: the last amino acid reaches the end, and so do they.
    const Structure src = PDBReader::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "pdb" / "2src.pdb");
    const auto ramp = *ColourScheme::indices("rainbow", src);
    // The loop keeps the first water atom but overwrites the amino acid each time, so it ends with
    // the last one. Both start at -1, and the asserts below stop the test if either is missing
    // from the file.
    std::int64_t lastAminoAcid = -1, firstWater = -1;
    for (std::int64_t a = 0; a < src.atomCount(); ++a) {
        const Residue& r = src.residues[std::size_t(src.atoms.residueIndex[std::size_t(a)])];
        if (r.compID == "HOH" && firstWater < 0) firstWater = a;
        if (ComponentRef::isAminoAcid(r.compID)) lastAminoAcid = a;
    }
    ASSERT_GE(lastAminoAcid, 0);
    ASSERT_GE(firstWater, 0);
    EXPECT_EQ(ramp[std::size_t(lastAminoAcid)], 131);
    EXPECT_EQ(ramp[std::size_t(firstWater)], 131);
}

TEST(ColourScheme, MotifsAndDomainsTakeHuesInOrderOfFirstResidue) {
    Structure s = residues(std::vector<std::string>(14, "ALA"));
    std::map<std::int64_t, std::string> motifs;
    // Thirteen names for twelve hues. Hues go by first residue, not by name: sorted as text, m12
    // would come fifth, after m11, and get slot 29, but as the thirteenth it wraps to 25.
    for (int k = 0; k < 13; ++k) motifs[k] = "m" + std::to_string(k);
    s.motifs = motifs;
    const auto motifSlots = *ColourScheme::indices("motif", s);
    EXPECT_EQ(motifSlots[0], 25);
    EXPECT_EQ(motifSlots[12], 25);
    EXPECT_EQ(motifSlots[13], 0);
    const Legend motifLegend = *ColourScheme::motifLegend(s);
    EXPECT_EQ(motifLegend.entries[11].colour, base("pink"));
    EXPECT_EQ(motifLegend.entries[12].colour, base("red"));

    Structure d = residues(std::vector<std::string>(9, "ALA"));
    d.domains = std::map<std::int64_t, std::string>{{0, "K"}, {1, "K"}, {2, "K"}, {3, "K"},
                                                    {4, "L"}, {5, "L"}, {6, "L"}, {7, "L"}};
    d.subdomains = std::map<std::int64_t, std::string>{{1, "N-lobe"}, {2, "hinge"}, {3, "C-lobe"},
                                                       {5, "N-lobe"}, {6, "hinge"}, {7, "C-lobe"}};
    d.subdomainOrder = std::vector<std::string>{"N-lobe", "hinge", "C-lobe"};
    // Each domain and subdomain pair takes the next hue, so the parts of L get 28 to 30 instead of
    // repeating K's 25 to 27. Residues 0 and 4 have a domain but no subdomain and share the slot
    // of their domain's first part; residue 8 is in no domain and gets 0.
    EXPECT_EQ(ColourScheme::indices("domain", d), (std::vector<std::uint8_t>{25, 25, 26, 27, 28, 28, 29, 30, 0}));
    // This map is keyed by subdomain name alone, so hinge, found in both K and L, has one colour:
    // K's slot 26, not L's 29.
    const auto subColours = ColourScheme::subdomainColours(d);
    EXPECT_EQ(subColours.at("hinge"), base("orange")); // first carried by domain K
    EXPECT_EQ(labels(*ColourScheme::domainLegend(d)),
              (std::vector<std::string>{"K \u00B7 N-lobe", "K \u00B7 hinge", "K \u00B7 C-lobe", "L \u00B7 N-lobe",
                                        "L \u00B7 hinge", "L \u00B7 C-lobe"}));
}

// The colours an atom is drawn in and the legend beside the figure come from
// one domain: the scale ramp's.
TEST(ColourScheme, RampSlotsUseTheDomainTheLegendStates) {
    const Structure& nmr = fixture("1l2y.cif");
    const Ramp ramp = *ColourScheme::scaleRamp("rmsf", nmr);
    // The 5 is used again below, as the divisor that turns a fluctuation into a fraction of the
    // range, so another domain must stop the test here.
    ASSERT_EQ(ramp.domain, (Ramp::Domain{0, 5}));
    EXPECT_EQ(ColourScheme::legend("rmsf", nmr), ramp.legend(5));
    const auto fluctuation = *RMSF::perResidue(nmr);
    const auto slots = *ColourScheme::indices("rmsf", nmr);
    for (std::int64_t a = 0; a < nmr.atomCount(); a += 97) {
        // A residue without a value is expected at the low end of the scale.
        const float v = fluctuation.perResidue[nmr.atoms.residueIndex[a]].value_or(0);
        EXPECT_EQ(slots[a], ColourScheme::sequentialIndex(v / 5)) << "atom " << a;
    }
    // An asked range moves both together.
    const ColourScheme::Range asked{0, 1};
    EXPECT_EQ(ColourScheme::scaleRamp("rmsf", nmr, asked)->domain, asked);
    const auto narrowed = *ColourScheme::indices("rmsf", nmr, asked);
    const float v0 = fluctuation.perResidue[nmr.atoms.residueIndex[0]].value_or(0);
    EXPECT_EQ(narrowed[0], ColourScheme::sequentialIndex(v0));

    // Histidines alone: charge +0.5 sits three quarters up the ±1 scale.
    const Structure his = residues({"HIS", "GLY"});
    EXPECT_EQ(ColourScheme::scaleRamp("charge", his)->domain, (Ramp::Domain{-1, 1}));
    // The range stays -1 to 1 although the largest charge is 0.5. HIS: (0.5 + 1) / 2 = 0.75, times
    // 63 is 47.25, so 132 + 47 = 179. GLY at zero is 31.5, rounded up to 32, so 164.
    EXPECT_EQ(ColourScheme::indices("charge", his), (std::vector<std::uint8_t>{179, 164}));
}

TEST(ColourScheme, RangesConstantColumnsAndWords) {
    EXPECT_EQ(ColourScheme::effectiveRange("rainbow", bFactors({1, 2})), std::nullopt);
    StructureBuilder b;
    b.residue("ALA").atom("CA", "C", 0, 0, 0, AtomExtras{.occupancy = 0.5f}).atom("CB", "C", 1, 0, 0);
    EXPECT_EQ(ColourScheme::effectiveRange("occupancy", b.build()), (ColourScheme::Range{0.5f, 1}));
    // The value comes back when all atoms share it; 30 and 31 differ, so the next line expects
    // none.
    EXPECT_EQ(ColourScheme::constantColumn("plddt", bFactors({30, 30})), 30.0f);
    EXPECT_EQ(ColourScheme::constantColumn("b-factor", bFactors({30, 31})), std::nullopt);
    EXPECT_TRUE(ColourScheme::canDraw(" BFactor "));
    EXPECT_FALSE(ColourScheme::canDraw("pae"));
    // Index 24 of the palette is slot 25, because slot 0 is kept for no colour and shifts the list
    // by one.
    EXPECT_EQ(ColourScheme::elementColour(8), Palette::all()[24].second);
    EXPECT_EQ(ColourScheme::elementColour(6), std::nullopt);
    EXPECT_EQ(ColourScheme::elementColour(300), std::nullopt);
}

TEST(SchemeLegends, ChainLegendsCountChainsAndWarnOfWrappedHues) {
    struct Case {
        std::vector<std::string> ids;
        std::vector<Colour> colours;
        std::optional<std::string> note;
    };
    std::vector<std::string> thirteen;
    // A to M: one more than the twelve hues, which is what brings up the wrapping note.
    for (char c = 'A'; c < 'A' + 13; ++c) thirteen.push_back(std::string(1, c));
    const std::vector<Case> cases{
        {{"A", "B"}, {base("red"), base("teal")}, std::nullopt},
        {{"A"}, {base("red")}, "one chain"},
        {thirteen, {}, "13 chains, 12 colours \u2014 the palette wraps at 12, so some share a hue"},
        {{}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const Legend legend = ColourScheme::chainLegend(chains(c.ids));
        EXPECT_EQ(labels(legend), c.ids);
        EXPECT_EQ(legend.note, c.note);
        for (std::size_t k = 0; k < c.colours.size(); ++k) EXPECT_EQ(legend.entries[k].colour, c.colours[k]);
    }
}

TEST(SchemeLegends, FixedLegendsAndDomainTitles) {
    EXPECT_EQ(labels(ColourScheme::hydrophobicityLegend()),
              (std::vector<std::string>{"greasy, > +1.5", "neutral", "polar, < \u22121.5"}));
    const Legend rainbow = ColourScheme::rainbowLegend();
    EXPECT_TRUE(rainbow.isSelfEvident);
    EXPECT_EQ(rainbow.note, "restarts at each chain");
    // Lightness 0.55 and chroma 0.15 are what the deep step asks for, so the third class is a deep
    // shade, not a base hue.
    EXPECT_EQ(ColourScheme::chemistryLegend().entries[2].colour, OKLab::resolve(0.55f, 0.15f, 305));

    // SER belongs to no domain, which brings up the note about residues in between. With a single
    // domain its name moves into the title and the labels hold just the subdomain; with two, as in
    // the K and L case, each label starts with the domain name.
    Structure kinase = residues({"ALA", "GLY", "SER"});
    kinase.domains = std::map<std::int64_t, std::string>{{0, "Protein kinase"}, {1, "Protein kinase"}};
    kinase.subdomains = std::map<std::int64_t, std::string>{{0, "N-lobe"}, {1, "C-lobe"}};
    kinase.subdomainOrder = std::vector<std::string>{"N-lobe", "C-lobe"};
    kinase.subdomainSource = "KLIFS";
    const Legend legend = *ColourScheme::domainLegend(kinase);
    EXPECT_EQ(legend.title, "Protein kinase, by KLIFS");
    EXPECT_EQ(labels(legend), (std::vector<std::string>{"N-lobe", "C-lobe"}));
    EXPECT_EQ(legend.note, "residues between domains keep the default colour");
    EXPECT_EQ(ColourScheme::domainLegend(residues({"ALA"})), std::nullopt);
}

TEST(SchemeLegends, NamedMotifsJoinTheLegendAndNameClashes) {
    // Chain A is red and B is teal here, so a motif clashes when it uses either hue; lime does
    // not.
    const Legend chain = ColourScheme::chainLegend(chains({"A", "B"}));
    struct Case {
        std::string name;
        std::optional<Legend> legend;
        std::vector<Legend::Entry> named;
        std::optional<std::string> title, note;
    };
    // The note names the pair when there is one clash and counts the pairs when there are two:
    // P-loop red with A and hinge teal with B. Its opening also changes, from the motif's own name
    // for one entry to 'the last 2' for two.
    const std::vector<Case> cases{
        {"nothing", std::nullopt, {}, std::nullopt, std::nullopt},
        {"unchanged", chain, {}, "chain", std::nullopt},
        {"no legend",
         std::nullopt,
         {{"P-loop", base("red")}},
         "coloured by name",
         "the rest of the figure keeps its colours"},
        {"one clash",
         chain,
         {{"P-loop", base("red")}},
         "chain",
         "P-loop is a motif, not a chain \u2014 and the same colour as A"},
        {"several, one clash",
         chain,
         {{"P-loop", base("lime")}, {"hinge", base("teal")}},
         "chain",
         "the last 2 are motifs, not chain \u2014 hinge and B are the same colour"},
        {"two clashes",
         chain,
         {{"P-loop", base("red")}, {"hinge", base("teal")}},
         "chain",
         "the last 2 are motifs, not chain \u2014 2 pairs here are the same colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto merged = ColourScheme::withNamedMotifs(c.legend, c.named);
        if (!c.title) {
            EXPECT_FALSE(merged.has_value());
            continue;
        }
        ASSERT_TRUE(merged.has_value());
        EXPECT_EQ(merged->title, *c.title);
        EXPECT_EQ(merged->note, c.note);
        EXPECT_EQ(merged->entries.size(), (c.legend ? c.legend->entries.size() : 0) + c.named.size());
    }
}

TEST(MissingInput, SentencesForSchemesThatCannotBeDrawn) {
    std::string unknown = "is not a colouring QUIB knows. Try: chain, element, B-factor, occupancy, charge, rainbow, "
                          "hydrophobicity, secondary structure, pLDDT, RMSF, PAE, conservation, electrostatics, "
                          "local resolution, chemistry, motif, domain";
    // Words are matched more strictly here than by canDraw, which accepts ' BFactor ' with its
    // spaces: PAE has its own sentence, but ' pae' gets the unknown one.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"PAE", "PAE is pairwise: every value is about a PAIR of residues"},
        {" pae", unknown},
        {"spectrum", unknown},
        {"conservation",
         "needs a multiple sequence alignment; a single structure cannot say what is conserved across a family"},
        {"rmsf", "needs at least two models to fluctuate between, and this file has one."},
        {"electrostatics", "needs a Poisson\u2013Boltzmann solve"},
        {"local resolution", "needs a local-resolution map from cryo-EM processing"},
        {"motif", "needs a motif assignment, which comes from KLIFS"},
        {"domain", "domains come from Pfam through InterPro"},
        {"chemistry", "needs a polymer with amino acids in it"},
    };
    for (const auto& [word, start] : cases) {
        SCOPED_TRACE(word);
        const std::string reason = MissingInput::reason(word);
        EXPECT_EQ(reason.substr(0, start.size()), start);
        // The other rows pin only the opening; this sentence is checked to its end, so the list of
        // words to try is fixed too.
        if (start == unknown) {
            EXPECT_EQ(reason, unknown);
        }
    }
    const Structure flat = bFactors({30, 30});
    EXPECT_EQ(MissingInput::note("b-factor", &flat),
              (MissingInput::Note{"NOT DRAWN", "every atom in this entry has b-factor 30.00, so there is no range to "
                                               "ramp \u2014 the figure would be one colour"}));
    EXPECT_EQ(MissingInput::note("b-factor", nullptr), (MissingInput::Note{"NOT DRAWN in v1", unknown}));
    EXPECT_EQ(MissingInput::reason("rmsf", &flat), MissingInput::reason("rmsf"));
}

// When a scheme cannot be drawn on an entry, the note says why in the
// entry's own terms.
TEST(MissingInput, SchemesThatCannotBeDrawnOnFixturesAreExplained) {
    struct Case {
        // There are two prefixes: plain NOT DRAWN when the column holds a single value, and the
        // 'in v1' form when the scheme lacks its input.
        std::string file, word, prefix, reasonStart;
    };
    const std::vector<Case> cases{
        {"1ubq.cif", "rmsf", "NOT DRAWN in v1", "needs at least two models to fluctuate between"},
        {"1ubq.cif", "motif", "NOT DRAWN in v1", "needs a motif assignment"},
        {"1ubq.cif", "domain", "NOT DRAWN in v1", "domains come from Pfam through InterPro"},
        {"1ubq.cif", "PAE", "NOT DRAWN in v1", "PAE is pairwise"},
        {"1bna.cif", "chemistry", "NOT DRAWN in v1", "needs a polymer with amino acids in it"},
        {"1l2y.cif", "occupancy", "NOT DRAWN",
         "every atom in this entry has occupancy 1.00, so there is no range to ramp \u2014 the figure would be one colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.word);
        const Structure& s = fixture(c.file);
        // The same word must fail to colour and have an explanation, so the two answers cannot
        // drift apart.
        EXPECT_EQ(ColourScheme::indices(c.word, s), std::nullopt);
        const MissingInput::Note note = MissingInput::note(c.word, &s);
        EXPECT_EQ(note.prefix, c.prefix);
        EXPECT_EQ(note.reason.substr(0, c.reasonStart.size()), c.reasonStart);
    }
}
