/*
 * Checks how residues are sorted into named bands, either from UniProt topology features carried
 * over by a SIFTS mapping or from a kinase's hinge and domain tables. Band labels are keyed by
 * residue row, counted from 0 over the whole structure, while features use UniProt positions and
 * segments use label numbers, so most expected values are conversions between the three. The built
 * structures keep these conversions simple, and assign is tested on one where both methods could
 * answer. The last test uses a real rhodopsin entry and confirms from its coordinates that the two
 * sides of the membrane come out apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Annotations/LoadOrientation.hpp"
#include "QUIBData/Annotations/Subdomains.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"

namespace quib {
namespace {

using testing::StructureBuilder;
using Assignment = Subdomains::Assignment;
using Labels = std::map<std::int64_t, std::string>;

const std::filesystem::path fixtures = std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif";

} // namespace

// Bands as runs, so a failed comparison says which residues differ.
void PrintTo(const Subdomains::Assignment& a, std::ostream* out) {
    *out << a.source << " [";
    for (const std::string& band : a.order) *out << ' ' << band;
    *out << " ]";
    // run holds the first row and the band of the stretch being collected, and last holds the row
    // seen most recently. Labels with rows 0 to 9 extracellular and 10 to 19 membrane print as 0-9
    // extracellular 10-19 membrane.
    std::optional<std::pair<std::int64_t, std::string>> run;
    std::int64_t last = 0;
    for (const auto& [row, band] : a.labels) {
        // A gap in the rows or a change of band closes the stretch. It has to be printed before
        // the next statement overwrites run. This relies on the map giving its rows in ascending
        // order.
        if (run && (row != last + 1 || band != run->second))
            *out << ' ' << run->first << '-' << last << ' ' << run->second;
        if (!run || row != last + 1 || band != run->second) run = {row, band};
        last = row;
    }
    // No later row closes the last stretch, so it is printed here. With no labels run is still
    // empty and nothing is added.
    if (run) *out << ' ' << run->first << '-' << last << ' ' << run->second;
}

namespace {

TEST(Subdomains, BandOfAFeature) {
    struct Case {
        const char* type;
        const char* description;
        std::optional<std::string> band;
    };
    // The feature type must match exactly, letter case included, so topological domain and
    // Transmembrane region give no band. The description is searched for known words whatever
    // their case, and for the membrane types it plays no part.
    const Case cases[] = {
        {"Transmembrane", "Helical; Name=1", "membrane"},
        {"Intramembrane", "", "membrane"},
        {"Topological domain", "Extracellular", "extracellular"},
        {"Topological domain", "Lumenal, melanosome", "extracellular"},
        {"Topological domain", "Periplasmic", "extracellular"},
        {"Topological domain", "Cytoplasmic", "cytoplasmic"},
        {"Topological domain", "Mitochondrial matrix", "cytoplasmic"},
        {"Topological domain", "NUCLEAR", "cytoplasmic"},
        // Both sides named: the outer one is tested first.
        {"Topological domain", "Cytoplasmic; extracellular in the other isoform", "extracellular"},
        {"Topological domain", "Mitochondrial intermembrane", std::nullopt},
        {"topological domain", "Extracellular", std::nullopt},
        {"Domain", "Extracellular", std::nullopt},
        {"Transmembrane region", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Subdomains::band(c.type, c.description), c.band) << c.type << " · " << c.description;
}

// Chain A: label numbers 1 to 32, then a ligand without one; chain B: 1 to 5.
Structure singlePass() {
    StructureBuilder b;
    b.chain("A");
    // Label number n lands in row n - 1, so chain A takes rows 0 to 31, the ligand row 32 and
    // chain B rows 33 to 37.
    for (std::int64_t n = 1; n <= 32; ++n) b.residue("ALA", n);
    b.residue("HEM", std::nullopt);
    b.chain("B");
    for (std::int64_t n = 1; n <= 5; ++n) b.residue("GLY", n);
    return b.build();
}

// Chain A's label numbers 1 to 30 sit at UniProt 101 to 130.
SiftsMapping mappingOfA() {
    // Label 1 corresponds to position 101, so row r of chain A stands for position r + 101, up to
    // row 29 at 130.
    SiftsSegment segment;
    segment.authorChainID = "A";
    segment.labelChainID = "A";
    segment.uniprot = "P00001";
    segment.labelStart = 1;
    segment.labelEnd = 30;
    segment.uniprotStart = 101;
    segment.uniprotEnd = 130;
    return SiftsMapping{"TEST", {segment}, "test", "2026-01-01"};
}

// The three features meet without a gap. Through the mapping they cover rows 0 to 9, 10 to 19 and
// 20 to 29.
const UniProtFeature outside{"Topological domain", 101, 110, "Extracellular", std::nullopt};
const UniProtFeature helix{"Transmembrane", 111, 120, "Helical", std::nullopt};
const UniProtFeature inside{"Topological domain", 121, 130, "Cytoplasmic", std::nullopt};

// Both ends of a span are included, so {0, 9} labels ten rows. Where spans overlap, the later one
// overwrites.
Labels bands(std::initializer_list<std::tuple<std::int64_t, std::int64_t, const char*>> spans) {
    Labels labels;
    for (const auto& [from, to, band] : spans)
        for (std::int64_t r = from; r <= to; ++r) labels[r] = band;
    return labels;
}

TEST(Subdomains, TopologyBandsThroughTheMapping) {
    const Structure s = singlePass();
    struct Case {
        const char* what;
        std::vector<UniProtFeature> features;
        std::optional<Assignment> bands;
    };
    // Bands are listed from the outside in, whatever order the features come in; the first case
    // passes them reversed to show it.
    const std::vector<std::string> all{"extracellular", "membrane", "cytoplasmic"};
    // A result needs the membrane and at least one side, so the helix alone and the sides alone
    // both give nothing. The backwards helix, 120 to 111, contains no position and leaves just the
    // sides. In the overlapping case the helix at 105 to 112 takes rows 4 to 11 from the outer
    // side. The undescribed stretch at 113 to 130 leaves rows 12 to 19 bare, but does not keep the
    // inner feature from rows 20 to 29.
    const Case cases[] = {
        // Rows 30 and 31 (label 31, 32), the ligand and chain B lie outside every segment.
        {"a single-pass protein",
         {inside, helix, outside},
         Assignment{bands({{0, 9, "extracellular"}, {10, 19, "membrane"}, {20, 29, "cytoplasmic"}}), all,
                    "UniProt topology"}},
        {"the helix alone", {helix}, std::nullopt},
        {"the sides alone", {outside, inside}, std::nullopt},
        {"a helix written backwards", {outside, {"Transmembrane", 120, 111, "", std::nullopt}, inside}, std::nullopt},
        {"one side and the helix",
         {helix, {"Topological domain", 121, 125, "Lumenal", std::nullopt}},
         Assignment{bands({{10, 19, "membrane"}, {20, 24, "extracellular"}}),
                    {"extracellular", "membrane"},
                    "UniProt topology"}},
        // The first feature holding a position wins; a side it does not name bands nothing.
        {"overlapping features",
         {{"Transmembrane", 105, 112, "", std::nullopt},
          outside,
          {"Topological domain", 113, 130, "Not described", std::nullopt},
          inside},
         Assignment{bands({{0, 3, "extracellular"}, {4, 11, "membrane"}, {20, 29, "cytoplasmic"}}), all,
                    "UniProt topology"}},
        {"features beyond the mapped stretch",
         {{"Transmembrane", 1, 50, "", std::nullopt}, {"Topological domain", 51, 100, "Cytoplasmic", std::nullopt}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Subdomains::topology(c.features, s, mappingOfA()), c.bands);
    }

    // Only the first segment holding a residue is asked, even when it gives no band.
    SiftsMapping twice = mappingOfA();
    // The copy keeps chain A but sends labels 1 to 5 to positions from 901, where no feature lies.
    SiftsSegment elsewhere = twice.segments[0];
    elsewhere.labelStart = 1;
    elsewhere.labelEnd = 5;
    elsewhere.uniprotStart = 901;
    // The new segment must come first in the list to be asked first. Rows 0 to 4 then lose the
    // band that the original segment would give them through positions 101 to 105, and the outer
    // band starts at row 5.
    twice.segments.insert(twice.segments.begin(), elsewhere);
    const auto shadowed = Subdomains::topology({outside, helix, inside}, s, twice);
    ASSERT_TRUE(shadowed);
    EXPECT_EQ(shadowed->labels, bands({{5, 9, "extracellular"}, {10, 19, "membrane"}, {20, 29, "cytoplasmic"}}));

    // A mapping of another entry's chains bands nothing.
    SiftsMapping other = mappingOfA();
    // The label chain is still A and just the author chain changes, so the author chain is what
    // ties a segment to a residue.
    other.segments[0].authorChainID = "C";
    EXPECT_EQ(Subdomains::topology({outside, helix, inside}, s, other), std::nullopt);
}

// Chain A of 310 residues (rows 0 to 309), chain B of 20 (rows 310 to 329).
Structure kinase(std::optional<Labels> motifs, std::optional<Labels> domains) {
    StructureBuilder b;
    b.chain("A");
    for (std::int64_t n = 1; n <= 310; ++n) b.residue("ALA", n);
    b.chain("B");
    for (std::int64_t n = 1; n <= 20; ++n) b.residue("GLY", n);
    Structure s = b.build();
    // The tables are set after the build. An empty optional stands for having no table at all,
    // which the kinase cases test separately.
    s.motifs = std::move(motifs);
    s.domains = std::move(domains);
    return s;
}

TEST(Subdomains, KinaseLobesAboutTheHinge) {
    // The other two motifs lie in the same domain and must be ignored. If rows 60 to 62 counted as
    // hinge, the N-lobe would end at row 59.
    const Labels hinge = bands({{120, 122, "hinge"}, {60, 62, "β3"}, {180, 183, "xDFG"}});
    // Both names contain the word kinase in some letter case. The second domain covers chain B, so
    // it shows whether banding stays on the chain that holds the hinge.
    const Labels domain = bands({{40, 300, "Protein Kinase domain"}, {310, 329, "Pkinase"}});
    const std::vector<std::string> lobes{"N-lobe", "hinge", "C-lobe"};
    struct Case {
        const char* what;
        Structure structure;
        std::optional<Assignment> bands;
    };
    // Domain rows before the first hinge row form the N-lobe, and those after the last form the
    // C-lobe. With a hinge at 120 and 122, row 121 belongs to neither and stays bare. A domain
    // starting at row 120, on the hinge itself, has no N-lobe and so gives nothing. Rows must
    // exist: 400 lies past the 330 residues, and a row of -3 voids the result although 120 beside
    // it is valid.
    const Case cases[] = {
        {"a kinase domain around its hinge", kinase(hinge, domain),
         Assignment{bands({{40, 119, "N-lobe"}, {120, 122, "hinge"}, {123, 300, "C-lobe"}}), lobes, "KLIFS hinge"}},
        // A residue between two hinge residues that is none itself stays unbanded.
        {"a broken hinge", kinase(bands({{120, 120, "Hinge region"}, {122, 122, "hinge.3"}}), domain),
         Assignment{bands({{40, 119, "N-lobe"}, {120, 120, "hinge"}, {122, 122, "hinge"}, {123, 300, "C-lobe"}}), lobes,
                    "KLIFS hinge"}},
        // Hinge residues outside every kinase domain still bound the lobes.
        {"a hinge outside the domain",
         kinase(hinge, bands({{40, 110, "kinase N"}, {130, 300, "kinase C"}, {111, 129, "linker"}})),
         Assignment{bands({{40, 110, "N-lobe"}, {130, 300, "C-lobe"}}), {"N-lobe", "C-lobe"}, "KLIFS hinge"}},
        {"no domain named kinase", kinase(hinge, bands({{40, 300, "Pfam PF00069"}})), std::nullopt},
        {"the hinge at the domain's first residue", kinase(hinge, bands({{120, 300, "kinase"}})), std::nullopt},
        {"no hinge motif", kinase(bands({{60, 62, "β3"}}), domain), std::nullopt},
        {"no motif table", kinase(std::nullopt, domain), std::nullopt},
        {"no domain table", kinase(hinge, std::nullopt), std::nullopt},
        {"a hinge past the residue list", kinase(Labels{{400, "hinge"}}, domain), std::nullopt},
        {"a hinge row that cannot be", kinase(Labels{{-3, "hinge"}, {120, "hinge"}}, domain), std::nullopt},
        // Only the hinge's chain is banded: chain A's domain is left alone.
        {"the hinge on the other chain", kinase(Labels{{315, "hinge"}}, domain),
         Assignment{bands({{310, 314, "N-lobe"}, {315, 315, "hinge"}, {316, 329, "C-lobe"}}), lobes, "KLIFS hinge"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Subdomains::kinaseLobes(c.structure), c.bands);
    }
}

TEST(Subdomains, AssignPrefersTheTopologyWhenMapped) {
    // A membrane kinase: topology features and a hinge on the same chain.
    Structure s = kinase(bands({{12, 13, "hinge"}}), bands({{0, 29, "kinase"}}));
    // These features band rows 0 to 29, and the kinase tables built above cover the same rows with
    // a hinge at 12 and 13, so either method could answer.
    const std::vector<UniProtFeature> topology{outside, helix, inside};
    EXPECT_EQ(Subdomains::assign(s, topology, mappingOfA())->source, "UniProt topology");
    // Without a mapping the features cannot be placed on residues, so the hinge decides. On the
    // next line the mapping is there, but a helix alone makes no topology and the result is the
    // same.
    EXPECT_EQ(Subdomains::assign(s, topology, std::nullopt)->source, "KLIFS hinge");
    EXPECT_EQ(Subdomains::assign(s, {helix}, mappingOfA())->source, "KLIFS hinge");
    // With the motif table gone as well, neither method has an answer, and assign returns nothing
    // instead of an empty assignment.
    s.motifs.reset();
    EXPECT_EQ(Subdomains::assign(s, {helix}, mappingOfA()), std::nullopt);
}

TEST(Subdomains, RhodopsinTopologyBandsLieAcrossTheMembrane) {
    Structure s = MMCIFReader::read(fixtures / "3pqr.cif");
    // Chain A is numbered as its UniProt entry (P02699); the G-protein peptide, chain B, is not mapped.
    SiftsSegment a;
    // The label chain is left unset; the author chain is enough to match.
    a.authorChainID = "A";
    a.uniprot = "P02699";
    a.labelStart = 1;
    a.labelEnd = 348;
    a.uniprotStart = 1;
    a.uniprotEnd = 348;
    const SiftsMapping mapping{"3PQR", {a}, "test", "2026-01-01"};
    // The entry's topology as UniProt states it, sides alternating across seven helices.
    std::vector<UniProtFeature> features;
    // The fifteen stretches cover 1 to 348 without a gap or an overlap, so each mapped position
    // falls in exactly one of them.
    const std::int64_t bounds[][2] = {{1, 36},    {37, 61},   {62, 73},   {74, 98},   {99, 113},
                                      {114, 133}, {134, 152}, {153, 176}, {177, 202}, {203, 230},
                                      {231, 252}, {253, 276}, {277, 285}, {286, 309}, {310, 348}};
    for (std::size_t k = 0; k < std::size(bounds); ++k) {
        // Odd entries are helices. Even ones alternate between the sides: k = 0 is outside, k = 2
        // inside and k = 4 outside again.
        const bool isHelix = k % 2 == 1;
        const bool isOutside = k % 4 == 0;
        features.push_back({isHelix ? "Transmembrane" : "Topological domain", bounds[k][0], bounds[k][1],
                            isHelix     ? "Helical"
                            : isOutside ? "Extracellular"
                                        : "Cytoplasmic",
                            std::nullopt});
    }
    // This feature overlaps several stretches but is of a type that has no band, so it must not
    // affect the result.
    features.push_back({"Disulfide bond", 110, 187, "", std::nullopt});

    const auto banded = Subdomains::topology(features, s, mapping);
    ASSERT_TRUE(banded);
    EXPECT_EQ(banded->order, Subdomains::topologyOrder());
    std::map<std::string, std::int64_t> counts;
    for (const auto& [row, band] : banded->labels) {
        // Rows index the structure's own residue list, which is how a label leads back to its
        // chain.
        const Residue& r = s.residues[std::size_t(row)];
        EXPECT_EQ(s.chains[std::size_t(r.chainIndex)].authAsymID, "A");
        ++counts[band];
    }
    // Every chain A residue with a label number, unobserved ones too.
    std::int64_t numbered = 0;
    for (const Residue& r : s.residues)
        if (r.labelSeqID && s.chains[std::size_t(r.chainIndex)].authAsymID == "A") ++numbered;
    EXPECT_EQ(std::int64_t(banded->labels.size()), numbered);
    // The terms are the lengths of the seven helices with both ends counted: 37 to 61 is 25
    // residues, 114 to 133 is 20, and the total is 170.
    EXPECT_EQ(counts["membrane"], 25 + 25 + 20 + 24 + 28 + 24 + 24);

    // The sides lie apart across the membrane: along the helix CA atoms' long
    // axis, the outer and inner bands' observed CA atoms stand well apart.
    const auto caOf = [&s](std::int64_t row) -> std::optional<Vec3> {
        const Residue& r = s.residues[std::size_t(row)];
        // The atom range excludes its upper end. An unobserved residue has no atoms, so the loop
        // does not run and the result is empty.
        for (std::int64_t atom = r.atoms.lower; atom < r.atoms.upper; ++atom)
            if (s.atomName(atom) == "CA") return s.atoms.position(std::size_t(atom));
        return std::nullopt;
    };
    // Residues without a CA atom are skipped, so the axis is fitted to observed positions alone.
    std::vector<Vec3> membrane;
    for (const auto& [row, band] : banded->labels)
        if (band == "membrane")
            if (const auto ca = caOf(row)) membrane.push_back(*ca);
    const auto axis = LoadOrientation::principalAxis(membrane);
    // The axis may be missing, and the lambda below dereferences it, so the test has to stop here
    // in that case.
    ASSERT_TRUE(axis);
    // Gives the mean position of a band's CA atoms along the axis. Both bands are measured from
    // the same origin, so its place cancels when the two means are subtracted.
    const auto height = [&](const std::string& band) {
        double sum = 0;
        int count = 0;
        for (const auto& [row, name] : banded->labels)
            if (name == band)
                if (const auto ca = caOf(row)) sum += dot(*ca, *axis), ++count;
        // A band without any observed CA atom would give 0 divided by 0, which is NaN, and the
        // comparison below would then fail.
        return sum / count;
    };
    // The direction of a principal axis is arbitrary, so either side may come out higher, and the
    // absolute difference is what counts.
    EXPECT_GT(std::fabs(height("extracellular") - height("cytoplasmic")), 20);
}

} // namespace
} // namespace quib
