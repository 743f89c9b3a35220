/*
 * Checks the wording and lookups of annotation records: derived kinds, computed family names,
 * UniProt feature labels, KLIFS summaries and GPCRdb segments. Strings are compared in full, so a
 * changed separator or noun fails here. One test builds a two-chain structure and a mapping in
 * memory and follows features from UniProt numbers to residue rows.
 */
#include <gtest/gtest.h>

#include "BuiltStructures.hpp"
#include "QUIBData/Model/ComputedFamilies.hpp"
#include "QUIBData/Annotations/DerivedAnnotation.hpp"
#include "QUIBData/Annotations/DomainRecords.hpp"
#include "QUIBData/Annotations/UniProtFeatures.hpp"

namespace quib {
namespace {

using testing::StructureBuilder;

TEST(AnnotationRecords, DerivedKindsCountTheirNouns) {
    using Kind = DerivedAnnotation::Kind;
    std::string glyphs;
    // The string joins one glyph per kind in the order of allCases(), so reordering the kinds
    // fails just as changing a glyph does.
    for (const Kind k : Kind::allCases()) glyphs += k.glyph();
    EXPECT_EQ(glyphs, "SML*+/");
    EXPECT_EQ(Kind(Kind::disulphide).counted(1), "1 disulphide");
    EXPECT_EQ(Kind(Kind::ligandContact).counted(3), "3 ligand sites");
    EXPECT_EQ(Kind(Kind::motif).counted(0), "0 sequence patterns");
    EXPECT_EQ(Kind(Kind::chainBreak).counted(2), "2 gaps");
    EXPECT_EQ(Kind::fromRawValue("metalSite"), Kind::metalSite);
    // The raw value is the identifier itself; a spaced form gives an empty optional.
    EXPECT_FALSE(Kind::fromRawValue("metal site"));
}

TEST(AnnotationRecords, ComputedFamilies) {
    EXPECT_TRUE(ComputedFamilies::isComputed(std::string("K⁺ channel pore")));
    EXPECT_FALSE(ComputedFamilies::isComputed(std::string("g domain")));
    EXPECT_FALSE(ComputedFamilies::isComputed(std::nullopt));
    EXPECT_EQ(ComputedFamilies::provenance("charge-relay triad"),
              "from the geometry · two bonds; MEROPS names the family");
    EXPECT_EQ(ComputedFamilies::provenance("Pfam"), std::nullopt);
}

TEST(AnnotationRecords, FeatureLabels) {
    struct Case {
        UniProtFeature feature;
        std::string label;
    };
    // The ligand goes before the note. With both empty the label falls back to the numbers: one
    // when start and end agree (15), both when they differ (22–95). A note is trimmed and cut at
    // its semicolon.
    const std::vector<Case> cases{
        {{"Binding site", 15, 15, "in chain", "heme"}, "Binding site · heme"},
        {{"Binding site", 15, 15, "", ""}, "Binding site 15"},
        {{"Disulfide bond", 22, 95, "", std::nullopt}, "Disulfide bond 22–95"},
        {{"Domain", 1, 76, "  Ubiquitin-like ; with a note", std::nullopt}, "Domain · Ubiquitin-like"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.feature.label(), c.label);
    EXPECT_EQ((UniProtFeature{"Site", 3, 4, "x", std::nullopt}).id(), "Site|3-4|x");
    EXPECT_EQ(UniProtFeatures::shownTypes().size(), 24u);
    EXPECT_FALSE(UniProtFeatures::shownTypes().contains("Chain"));
}

TEST(AnnotationRecords, FeatureResiduesThroughTheMapping) {
    // Chain A label 1..6 is UniProt 101..106; chain B carries the same numbers.
    StructureBuilder b;
    b.chain("A");
    for (std::int64_t n = 1; n <= 6; ++n) b.residue("ALA", n).atom("CA", "C", 0, 0, 0);
    b.chain("B");
    for (std::int64_t n = 1; n <= 6; ++n) b.residue("ALA", n).atom("CA", "C", 0, 0, 0);
    const Structure s = b.build();
    SiftsMapping mapping;
    // Segments of another chain and another accession surround the wanted one, so a lookup that
    // ignored either would return rows it should not.
    mapping.segments = {SiftsSegment{"B", "B", 1, "P12345", "X", {}, {}, 1, 6, 101, 106, 1, 1},
                        SiftsSegment{"A", "A", 1, "P12345", "X", {}, {}, 1, 6, 101, 106, 1, 1},
                        SiftsSegment{"A", "A", 1, "Q99999", "Y", {}, {}, 1, 6, 1, 6, 1, 1}};
    struct Case {
        UniProtFeature feature;
        std::string chain;
        std::vector<std::int64_t> residues;
    };
    // Expected values are row indices in the whole structure, counted from 0: UniProt 102 is label
    // 2, which is row 1 in A and row 7 in B. A disulfide gives just its two ends, 99–102 is
    // clipped to the mapped 101–102, and 1–3 finds nothing because only Q99999 covers those
    // numbers.
    const std::vector<Case> cases{
        {{"Region", 102, 104, "", std::nullopt}, "A", {1, 2, 3}},
        {{"Region", 102, 104, "", std::nullopt}, "B", {7, 8, 9}},
        {{"Disulfide bond", 101, 106, "", std::nullopt}, "A", {0, 5}},
        {{"Region", 99, 102, "", std::nullopt}, "A", {0, 1}},
        {{"Region", 1, 3, "", std::nullopt}, "A", {}},
        {{"Region", 102, 103, "", std::nullopt}, "C", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UniProtFeatures::residues(c.feature, "P12345", mapping, s, c.chain), c.residues)
            << c.feature.label() << " in " << c.chain;
}

TEST(AnnotationRecords, DomainServiceRecords) {
    EXPECT_EQ((KlifsStructure{1, "EGFR", "A", "in", "out", std::nullopt}).summary(), "EGFR · DFG-in · αC-out");
    EXPECT_EQ((KlifsStructure{1, "ABL1", "A", std::nullopt, "in", std::nullopt}).summary(), "ABL1 · αC-in");
    EXPECT_EQ(KlifsStructure{}.summary(), "kinase");
    struct Case {
        std::string label;
        std::string region;
    };
    // A region loses a final number and the dots before it, as in I..3; without such a number the
    // label stays whole.
    for (const auto& c :
         std::vector<Case>{{"g.l.3", "g.l"}, {"hinge.46", "hinge"}, {"xDFG", "xDFG"}, {"..I.", "..I."}, {"I..3", "I"}})
        EXPECT_EQ((KlifsPosition{c.label, std::nullopt}).region(), c.region) << c.label;
    // Position 12 comes after ICL1 yet still joins TM1, and segments stand in order of first
    // appearance.
    const auto segments = GPCRdb::segments({{10, "TM1", {}}, {11, "TM1", {}}, {30, "ICL1", {}}, {12, "TM1", {}}});
    EXPECT_EQ(segments, (std::vector<GPCRdb::Segment>{{"TM1", {10, 11, 12}}, {"ICL1", {30}}}));
    EXPECT_TRUE(GPCRdb::segments({}).empty());
}

} // namespace
} // namespace quib
