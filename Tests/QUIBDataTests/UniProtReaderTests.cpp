#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBData/Annotations/JSONError.hpp"
#include "QUIBData/Annotations/SiftsMapping.hpp"
#include "QUIBData/Annotations/UniProtFeatures.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "Thrown.hpp"

namespace quib {
namespace {

using testing::StructureBuilder;
using testing::thrown;

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

std::string service(const char* name) { return files::readWhole(fixtures / "service" / name); }

// An entry with the given members after its accession.
UniProtEntry entryWith(const std::string& members) {
    return UniProtFeatures::parse(R"({"primaryAccession":"P1")" + (members.empty() ? "" : "," + members) + "}");
}

TEST(UniProtReader, EntryOfPIM1) {
    const UniProtEntry e = UniProtFeatures::parse(service("P11309_uniprot.json"));
    EXPECT_EQ(e.accession, "P11309");
    EXPECT_EQ(e.name, "PIM1_HUMAN");
    EXPECT_EQ(e.proteinName, "Serine/threonine-protein kinase pim-1");
    EXPECT_EQ(e.length, 313);
    EXPECT_EQ(e.organism, "Homo sapiens");
    EXPECT_EQ(e.gene, "PIM1");
    EXPECT_EQ(e.keywords,
              (std::vector<std::string>{"3D-structure", "ATP-binding", "Kinase", "Phosphoprotein", "Proto-oncogene"}));
    // The first FUNCTION comment only, its texts joined, the evidence gone.
    EXPECT_EQ(e.function, "Proto-oncogene with serine/threonine kinase activity involved in cell survival and cell "
                          "proliferation and thus providing a selective advantage in tumorigenesis. Exerts its "
                          "oncogenic activity through the phosphorylation of BAD (Bcl2-associated agonist of cell "
                          "death). Phosphorylates CDKN1B, which promotes its degradation.");
    // The region whose start is unknown is left out.
    std::vector<std::string> labels;
    for (const auto& f : e.features) labels.push_back(f.label());
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "Chain · Serine/threonine-protein kinase pim-1", "Domain · Protein kinase",
                          "Region · Disordered", "Active site · Proton acceptor", "Binding site · ATP",
                          "Binding site · ATP", "Modified residue · Phosphoserine",
                          "Mutagenesis · K->M: Loss of kinase activity.", "Helix 34–36", "Beta strand 44–51"}));
    EXPECT_EQ(e.features[4], (UniProtFeature{"Binding site", 44, 52, "", "ATP"}));
    EXPECT_EQ(e.features[8].description, "");
    EXPECT_EQ(UniProtFeatures::withheld(e.features), 3u); // the chain, the helix and the strand
}

TEST(UniProtReader, RepliesThatAreNoEntryFail) {
    for (const std::string body : {"[]", "\"P11309\"", "{}", R"({"primaryAccession":11309})",
                                   R"({"primaryAccession":null,"uniProtkbId":"PIM1_HUMAN"})"}) {
        const UniProtError error = thrown<UniProtError>([&] { UniProtFeatures::parse(body); });
        EXPECT_EQ(error, UniProtError::malformed()) << body;
        EXPECT_EQ(error.description(), "the UniProt entry could not be read");
    }
    for (const std::string body : {"", "{\"primaryAccession\":", "primaryAccession"})
        EXPECT_EQ(thrown<JSONError>([&] { UniProtFeatures::parse(body); }).kind(), JSONError::Kind::notJSON) << body;
}

TEST(UniProtReader, MissingAndMistypedValuesAreAbsent) {
    const UniProtEntry bare = entryWith("");
    EXPECT_EQ(bare, (UniProtEntry{"P1", "P1", {}, {}, {}, {}, {}, {}, {}}));
    // Each of these reads as the bare entry.
    for (const std::string members :
         {R"("uniProtkbId":5)", R"("proteinDescription":{"recommendedName":{"fullName":"Kinase"}})",
          R"("sequence":{"length":"313"})", R"("sequence":{"length":313.5})", R"("features":[{"type":"Domain"},3])",
          R"("features":{"type":"Domain"})", R"("organism":"Homo sapiens")", R"("genes":[])",
          R"("genes":[{"geneName":"PIM1"}])", R"("genes":[{"orfNames":[{"value":"X"}]},{"geneName":{"value":"B"}}])",
          R"("keywords":[{"id":"KW-0002"},{"name":7}])", R"("keywords":["Kinase"])",
          R"("comments":[{"commentType":"FUNCTION","texts":[{"evidences":[]}]}])",
          R"("comments":[{"commentType":"SUBUNIT","texts":[{"value":"Dimer."}]}])",
          R"("comments":[{"commentType":"FUNCTION","texts":"Acts."}])"})
        EXPECT_EQ(entryWith(members), bare) << members;

    EXPECT_EQ(entryWith(R"("genes":[{"geneName":{"value":"A"}},{"geneName":{"value":"B"}}])").gene, "A");
    EXPECT_EQ(entryWith(R"("sequence":{"length":313.0})").length, 313);
    EXPECT_EQ(entryWith(R"("keywords":[{"name":"Kinase"},{"id":"KW-1"},{"name":"ATP-binding"}])").keywords,
              (std::vector<std::string>{"Kinase", "ATP-binding"}));
    // A function made of evidence alone is read, and left empty.
    EXPECT_EQ(entryWith(R"j("comments":[{"commentType":"FUNCTION","texts":[{"value":"(PubMed:1)"}]}])j").function, "");
    // Texts without a value are passed over; the first FUNCTION comment wins even when empty.
    EXPECT_EQ(entryWith(R"("comments":[{"commentType":"FUNCTION","texts":[{"x":1},{"value":"Acts."}]}])").function,
              "Acts.");
    EXPECT_EQ(entryWith(R"("comments":[{"commentType":"FUNCTION","texts":[]},)"
                        R"({"commentType":"FUNCTION","texts":[{"value":"Acts."}]}])")
                  .function,
              std::nullopt);
}

TEST(UniProtReader, FeaturesWithoutExactIntegerEndsAreSkipped) {
    const auto featureOf = [](const std::string& start, const std::string& end, const std::string& rest = "") {
        return R"({"type":"Site","location":{"start":)" + start + R"(,"end":)" + end + "}" + rest + "}";
    };
    const std::string seven = R"({"value":7,"modifier":"EXACT"})";
    struct Case {
        std::string feature;
        std::optional<UniProtFeature> read;
    };
    const std::vector<Case> cases{
        {featureOf(seven, seven), UniProtFeature{"Site", 7, 7, "", std::nullopt}},
        {featureOf(R"({"value":5.0,"modifier":"EXACT"})", seven, R"(,"description":"Cleavage","ligand":{"id":"X"})"),
         UniProtFeature{"Site", 5, 7, "Cleavage", std::nullopt}},
        {featureOf(seven, seven, R"j(,"description":null,"ligand":{"name":"Zn(2+)"})j"),
         UniProtFeature{"Site", 7, 7, "", "Zn(2+)"}},
        {featureOf(R"({"value":5,"modifier":"OUTSIDE"})", seven), std::nullopt},
        {featureOf(R"({"value":5,"modifier":"UNSURE"})", seven), std::nullopt},
        {featureOf(seven, R"({"value":9,"modifier":"exact"})"), std::nullopt},
        {featureOf(seven, R"({"value":9})"), std::nullopt},
        {featureOf(R"({"value":null,"modifier":"UNKNOWN"})", seven), std::nullopt},
        {featureOf(R"({"value":"5","modifier":"EXACT"})", seven), std::nullopt},
        {featureOf(R"({"value":5.5,"modifier":"EXACT"})", seven), std::nullopt},
        {featureOf(seven, "7"), std::nullopt},
        {R"({"type":"Site"})", std::nullopt},
        {R"({"type":7,"location":{"start":{"value":7,"modifier":"EXACT"},"end":{"value":7,"modifier":"EXACT"}}})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto features = entryWith(R"("features":[)" + c.feature + "]").features;
        EXPECT_EQ(features.empty() ? std::nullopt : std::optional(features[0]), c.read) << c.feature;
    }
}

TEST(UniProtFeatures, EvidenceStripping) {
    struct Case {
        std::string text;
        std::string stripped;
    };
    const std::vector<Case> cases{
        {"Binds DNA (PubMed:10664448, PubMed:11728264). Forms dimers (By similarity).", "Binds DNA. Forms dimers."},
        {"Known as PIM-1 (proviral integration site 1) in mice.",
         "Known as PIM-1 (proviral integration site 1) in mice."},
        {"Acts on histone H3 (ECO:0000250|UniProtKB:P26794) , which opens chromatin.",
         "Acts on histone H3, which opens chromatin."},
        {"Kept (with a note (in parentheses)) here.", "Kept (with a note (in parentheses)) here."},
        {"Dropped (see (PubMed:1) above) here.", "Dropped here."},
        {"Activates STAT3 (Probable). Also BAD (probably not).", "Activates STAT3. Also BAD (probably not)."},
        {"Acts (BY SIMILARITY).", "Acts."},
        {"Binds ATP (PubMed:1. Never closed, so this goes", "Binds ATP"},
        {"Stray) closer stays.", "Stray) closer stays."},
        {"\n  Spaced    out  text .  \n", "Spaced out text."},
        {"(PubMed:1)", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UniProtFeatures::stripEvidence(c.text), c.stripped) << c.text;
}

TEST(UniProtFeatures, LabelsOfDescriptionPiecesAndWithheldTypes) {
    struct Case {
        UniProtFeature feature;
        std::string label;
    };
    const std::vector<Case> cases{
        {{"Region", 5, 9, ";Interaction with RP9", std::nullopt}, "Region · Interaction with RP9"},
        {{"Region", 5, 9, ";", std::nullopt}, "Region · ;"},
        {{"Region", 5, 9, "\tDisordered ;", std::nullopt}, "Region · Disordered"},
        {{"Metal binding", 5, 5, "", ""}, "Metal binding 5"},
        {{"Region", 9, 5, "", std::nullopt}, "Region 9–5"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.feature.label(), c.label);
    EXPECT_EQ(UniProtFeatures::withheld({{"Chain", 1, 9, "", {}}, {"Helix", 2, 4, "", {}}, {"Domain", 1, 9, "", {}}}),
              2u);
    EXPECT_EQ(UniProtFeatures::withheld({}), 0u);
}

// PIM1's features placed on 7XSV through its SIFTS mapping. The entry's author
// numbers are UniProt positions, so the test finds the rows by author number.
TEST(UniProtFeatures, FeaturesOnPIM1) {
    const Structure pim1 = MMCIFReader::read(fixtures / "mmcif/7xsv.cif");
    const SiftsMapping mapping = SiftsMapping::parse(service("7xsv_sifts.json"), "7xsv", "test", "2026-12-20");
    const UniProtEntry entry = UniProtFeatures::parse(service("P11309_uniprot.json"));

    // Rows of chain A in the mapped stretch (UniProt 29..313), by author number.
    const auto rowsAt = [&](const std::vector<std::int64_t>& positions) {
        std::vector<std::int64_t> rows;
        for (const std::int64_t p : positions)
            for (std::int64_t r = 0; r < pim1.residueCount(); ++r) {
                const Residue& residue = pim1.residues[std::size_t(r)];
                if (p >= 29 && p <= 313 && residue.labelSeqID && residue.authSeqID == p &&
                    pim1.chains[std::size_t(residue.chainIndex)].authAsymID == "A") {
                    rows.push_back(r);
                    break;
                }
            }
        return rows;
    };
    for (const UniProtFeature& f : entry.features) {
        std::vector<std::int64_t> positions;
        for (std::int64_t p = f.start; p <= f.end; ++p) positions.push_back(p);
        EXPECT_EQ(UniProtFeatures::residues(f, "P11309", mapping, pim1, "A"), rowsAt(positions)) << f.label();
        EXPECT_TRUE(UniProtFeatures::residues(f, "P11309", mapping, pim1, "B").empty());
        EXPECT_TRUE(UniProtFeatures::residues(f, "Q99999", mapping, pim1, "A").empty());
    }
    const auto one = [&](std::size_t k) {
        const auto rows = UniProtFeatures::residues(entry.features[k], "P11309", mapping, pim1, "A");
        return rows.size() == 1 ? pim1.residues[std::size_t(rows[0])].compID : "";
    };
    EXPECT_EQ(one(3), "ASP");   // the catalytic base
    EXPECT_EQ(one(5), "LYS");   // the ATP lysine
    EXPECT_EQ(one(6), "BB87Q"); // the phosphoserine, under its extended code
    EXPECT_EQ(one(7), "LYS");   // its mutation
    EXPECT_EQ(UniProtFeatures::residues(entry.features[1], "P11309", mapping, pim1, "A").size(), 253u);
    // Of the disordered region 1..30 only 29 and 30 are mapped.
    EXPECT_EQ(UniProtFeatures::residues(entry.features[2], "P11309", mapping, pim1, "A").size(), 2u);
}

TEST(UniProtFeatures, ReversedAndVastRanges) {
    StructureBuilder b;
    b.chain("A");
    for (std::int64_t n = 1; n <= 6; ++n) b.residue("ALA", n).atom("CA", "C", 0, 0, 0);
    const Structure s = b.build();
    SiftsMapping mapping;
    mapping.segments = {SiftsSegment{"A", "A", 1, "P1", "X", {}, {}, 1, 3, 101, 103, 1, 1},
                        SiftsSegment{"A", "A", 1, "P1", "X", {}, {}, 3, 6, 103, 106, 1, 1}};
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    struct Case {
        UniProtFeature feature;
        std::vector<std::int64_t> rows;
    };
    const std::vector<Case> cases{
        {{"Region", 104, 102, "", {}}, {3}}, // ending before its start: the start alone
        {{"Disulfide bond", 106, 101, "", {}}, {5, 0}},
        {{"Cross-link", 102, 102, "", {}}, {1}},
        {{"Region", 105, highest, "", {}}, {4, 5}},
        {{"Region", lowest, highest, "", {}}, {0, 1, 2, 3, 4, 5}},
        {{"Region", highest, highest, "", {}}, {}},
        {{"Region", lowest, 101, "", {}}, {0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UniProtFeatures::residues(c.feature, "P1", mapping, s, "A"), c.rows) << c.feature.label();
}

} // namespace
} // namespace quib
