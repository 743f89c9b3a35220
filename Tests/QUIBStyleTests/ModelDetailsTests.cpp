/*
 * Checks the rows that ModelDetails derives from a Structure, along with its one-line summary. One
 * test reads a real mmCIF fixture; the others assemble tiny structures with StructureBuilder and
 * may set fields by hand before asking for rows. Expectations look a row up by label or compare
 * rows in sequence, so wording, row order and left-out rows are all pinned.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "../QUIBDataTests/BuiltStructures.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBStyle/Panels/ModelDetails.hpp"

namespace quib {
namespace {

using testing::AtomExtras;
using testing::StructureBuilder;
using Row = ModelDetails::Row;

// The result points into `rows`, so the vector must outlive it. The first row wins if a label
// repeats, and an absent label gives null, which is why callers assert the pointer before reading
// through it.
const Row* find(const std::vector<Row>& rows, std::string_view label) {
    for (const auto& row : rows)
        if (row.label == label) return &row;
    return nullptr;
}

TEST(ModelDetails, Haemoglobin) {
    const Structure s = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "4hhb.cif");
    // Kept in a named variable because `find` hands back pointers into it; a temporary would be
    // gone by the next statement.
    const auto rows = ModelDetails::all(s);
    const Row* cofactor = find(rows, "co-factor");
    ASSERT_TRUE(cofactor);
    // Repeats collapse to one name and a count in the value, while `residues` still holds an entry
    // for each of the four.
    EXPECT_EQ(cofactor->value, "HEM × 4");
    EXPECT_EQ(cofactor->residues.size(), 4u);
    const Row* additive = find(rows, "crystallisation");
    ASSERT_TRUE(additive);
    EXPECT_EQ(additive->value, "PO4 × 2");
    EXPECT_EQ(additive->statement, "select PO4");
    const Row* water = find(rows, "water");
    ASSERT_TRUE(water);
    EXPECT_EQ(water->value, "221");
    EXPECT_TRUE(water->isLive());
    EXPECT_EQ(ModelDetails::summary(s), "4HHB · P 1 21 1 · 4 chains");
    // The streamed label tells which row failed, as the loop gives no other clue.
    for (const Row& row : ModelDetails::provenance(s)) EXPECT_FALSE(row.isLive()) << row.label;
    const auto chains = ModelDetails::chains(s);
    // The size is checked first because the loop below would pass on an empty vector.
    EXPECT_EQ(chains.size(), 4u);
    for (const Row& row : chains) EXPECT_EQ(row.statement, "select " + row.label);
}

TEST(ModelDetails, ProvenanceRows) {
    // The id goes in as lower case and is expected back as 1ABC.
    Structure crystal = StructureBuilder("1abc").chain("A").residue("ALA", 1).atom("CA", "C", 0, 0, 0).build();
    crystal.title = "A small protein";
    crystal.method = ExperimentalMethod::xray;
    crystal.spaceGroupName = "P 21 21 21";
    // Only the three lengths reach the cell row, each with one decimal, so 60 prints as 60.0; the
    // angles are left out.
    crystal.cell = UnitCell{50.5, 60, 70, 90, 90, 90};
    std::vector<std::pair<std::string, std::string>> got;
    for (const Row& row : ModelDetails::provenance(crystal)) got.emplace_back(row.label, row.value);
    // Comparing the whole list also proves that no further row appears, such as a models row for
    // this single-model structure.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"id", "1ABC"},
                                                                     {"title", "A small protein"},
                                                                     {"method", "xray"},
                                                                     {"space group", "P 21 21 21"},
                                                                     {"cell", "50.5 × 60.0 × 70.0 Å"}}));

    // The same residue is added twice, the second atom in model 2, which is what brings in the
    // models row.
    Structure predicted = StructureBuilder("af-1")
                              .chain("A")
                              .residue("ALA", 1)
                              .atom("CA", "C", 0, 0, 0)
                              .residue("ALA", 1)
                              .atom("CA", "C", 0, 0, 0, AtomExtras{.model = 2})
                              .build();
    predicted.method = ExperimentalMethod::predicted;
    // An empty title must give no row at all rather than a row with a blank value.
    predicted.title = "";
    // `got` is reused, so without this the crystal's rows would still stand in front.
    got.clear();
    for (const Row& row : ModelDetails::provenance(predicted)) got.emplace_back(row.label, row.value);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"id", "AF-1"}, {"method", "predicted"}, {"models", "2"}}));
    // With no space group that part and its separator drop out, and a count of one reads "chain",
    // not "chains".
    EXPECT_EQ(ModelDetails::summary(predicted), "AF-1 · 1 chain");
}

TEST(ModelDetails, ChainsAndContents) {
    // The second chain argument refers to an entity id declared above. The name A is used four
    // times, for two polymer pieces, the small molecules and the water.
    Structure s = StructureBuilder("t")
                      .entity("1", EntityType::polymer, PolymerKind::polypeptide)
                      .entity("2", EntityType::polymer)
                      .entity("3", EntityType::nonPolymer)
                      .entity("4", EntityType::water)
                      .chain("A", "1")
                      .residue("ALA", 1)
                      .atom("CA", "C", 0, 0, 0)
                      .residue("GLY", 2)
                      .chain("B", "2")
                      .residue("DA", 1)
                      .atom("P", "P", 0, 0, 0)
                      .chain("A", "1", "C")
                      .residue("SER", 9)
                      .atom("CA", "C", 0, 0, 0)
                      .chain("A", "3", "D")
                      .residue("SO4", 201)
                      .hetatm("S", "S", 0, 0, 0)
                      .residue("SO4", 202)
                      .hetatm("S", "S", 0, 0, 0)
                      .residue("SO4", 203)
                      .hetatm("S", "S", 0, 0, 0)
                      .residue("GOL", 204)
                      .hetatm("C1", "C", 0, 0, 0)
                      .residue("REA", 205)
                      .hetatm("C1", "C", 0, 0, 0)
                      .chain("A", "4", "E")
                      .residue("HOH", 301)
                      .hetatm("O", "O", 0, 0, 0)
                      .build();
    s.entities["2"].description = std::nullopt;
    const auto chains = ModelDetails::chains(s);
    // Five builder chains come down to two rows, because pieces that share a name are merged.
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(chains[0], (Row{"chain A", "2 residues · polypeptide", {}, "select chain A"}));
    EXPECT_EQ(chains[1], (Row{"chain B", "1 residues · polymer", {}, "select chain B"}));
    // A description takes the place of the polymer kind, so "polypeptide" gives way to "Lysozyme".
    s.entities["1"].description = "Lysozyme";
    EXPECT_EQ(ModelDetails::chains(s)[0].value, "2 residues · Lysozyme");

    const auto contents = ModelDetails::contents(s);
    ASSERT_EQ(contents.size(), 3u);
    EXPECT_EQ(contents[0], (Row{"ligand", "REA", {"residue 205 of chain A"}, "select the ligand"}));
    EXPECT_EQ(contents[1].label, "crystallisation");
    // GOL is listed first although the SO4 residues were added before it, and a single occurrence
    // carries no count. The four residues checked below are one GOL plus three SO4.
    EXPECT_EQ(contents[1].value, "GOL, SO4 × 3");
    EXPECT_EQ(contents[1].statement, "select GOL");
    EXPECT_EQ(contents[1].residues.size(), 4u);
    EXPECT_EQ(contents[2], (Row{"water", "1", {}, "select the water"}));

    // A structure holding nothing but polymer gives no contents rows, not rows with a zero count.
    const Structure bare = StructureBuilder()
                               .entity("1", EntityType::polymer)
                               .chain("A")
                               .residue("ALA", 1)
                               .atom("CA", "C", 0, 0, 0)
                               .build();
    EXPECT_TRUE(ModelDetails::contents(bare).empty());
}

} // namespace
} // namespace quib
