/*
 * Checks the in-memory structure model with values built by hand, from the parsing of file words
 * into enumerations to the text and geometry of a unit cell. Atom data sits in columns that copies
 * share until one is written through mutate(), so the tests change a column by that call.
 * AtomColumns collects atoms row by row and hands them over with takeTable, which yields the
 * AtomTable that whole-table comparisons use.
 */
#include <gtest/gtest.h>

#include "QUIBData/Model/Structure.hpp"

using namespace quib;

TEST(StructureModel, EnumerationsFromFileWords) {
    EXPECT_EQ(EntityType::fromCIF("Non-Polymer"), EntityType::nonPolymer);
    // Letter case is ignored but spaces are not trimmed, so the trailing blank makes this word
    // unknown.
    EXPECT_EQ(EntityType::fromCIF("polymer "), EntityType::unknown);
    EXPECT_EQ(EntityType::fromCIF(std::nullopt), EntityType::unknown);
    // The hybrid's name begins with the whole DNA name, so a match on the beginning alone would
    // wrongly give dna.
    EXPECT_EQ(PolymerKind::fromCIF("polydeoxyribonucleotide/polyribonucleotide hybrid"), PolymerKind::hybrid);
    EXPECT_EQ(PolymerKind::fromCIF("Polypeptide(L)"), PolymerKind::polypeptide);
    EXPECT_EQ(PolymerKind::fromCIF("polydeoxyribonucleotide"), PolymerKind::dna);
    EXPECT_EQ(PolymerKind::fromCIF(std::nullopt), PolymerKind::other);
    EXPECT_EQ(ExperimentalMethod::fromCIF("SOLUTION NMR"), ExperimentalMethod::nmr);
    // With two methods in one string, the X-ray one decides.
    EXPECT_EQ(ExperimentalMethod::fromCIF("X-RAY DIFFRACTION, NEUTRON DIFFRACTION"), ExperimentalMethod::xray);
    EXPECT_EQ(ExperimentalMethod::fromCIF("THEORETICAL MODEL"), ExperimentalMethod::predicted);
    // An empty word is unknown, while a method that is named but not listed, as on the next line,
    // is other.
    EXPECT_EQ(ExperimentalMethod::fromCIF(""), ExperimentalMethod::unknown);
    EXPECT_EQ(ExperimentalMethod::fromCIF("FIBER DIFFRACTION"), ExperimentalMethod::other);
    EXPECT_EQ(ExperimentalMethod(ExperimentalMethod::electronMicroscopy).displayLabel(), "cryo-EM");
    EXPECT_EQ(EntityType::fromRawValue("non-polymer"), EntityType::nonPolymer);
    EXPECT_FALSE(PolymerKind::fromRawValue("protein").has_value());
}

TEST(StructureModel, ResidueLabelsAndAccessors) {
    // The numbers 57 and 60 differ on purpose, so the label shows that the first one is used.
    Residue his{"HIS", 57, 60, std::nullopt, 0, "1", true, {0, 1}};
    EXPECT_EQ(his.label("A"), "HIS57/A");
    his.insCode = "B";
    EXPECT_EQ(his.label("A"), "HIS57B/A");
    // Without a number the label shows a question mark in its place.
    Residue unk{"UNK", std::nullopt, std::nullopt, std::nullopt, 0, "", false, {}};
    EXPECT_EQ(unk.label("B"), "UNK?/B");

    Structure s;
    s.atoms.x = std::vector<float>{1.f};
    s.atoms.nameID = std::vector<std::int32_t>{-1};
    s.atoms.residueIndex = std::vector<std::int32_t>{0};
    s.atomNames = std::vector<std::string>{"CA"};
    s.residues = std::vector<Residue>{his, unk};
    // The name index is -1 here and 1 below, just before and just past a table of one name. Both
    // give an empty string instead of reading outside the table.
    EXPECT_EQ(s.atomName(0), "");
    s.atoms.nameID.mutate()[0] = 1;
    EXPECT_EQ(s.atomName(0), "");
    s.atoms.nameID.mutate()[0] = 0;
    EXPECT_EQ(s.atomName(0), "CA");
    EXPECT_EQ(s.residue(0).compID, "HIS");
    // The histidine is flagged true and owns one atom, the other residue is flagged false and owns
    // none, so each count is 1.
    EXPECT_EQ(s.observedResidueCount(), 1);
    EXPECT_EQ(s.unobservedResidueCount(), 1);

    EXPECT_FALSE(s.defaultAssembly().has_value());
    // With no assembly called 1, the first in the list is the default. Once 1 is added it wins
    // although it comes last.
    s.assemblies = {Assembly{"A", {}, {}, {}}, Assembly{"B", {}, {}, {}}};
    EXPECT_EQ(s.defaultAssembly()->id, "A");
    s.assemblies.push_back(Assembly{"1", {}, {}, {}});
    EXPECT_EQ(s.defaultAssembly()->id, "1");
}

TEST(StructureModel, CopiesShareColumnsUntilWritten) {
    Structure s;
    s.atoms.x = std::vector<float>(1000, 1.f);
    Structure copy = s;
    EXPECT_TRUE(copy.atoms.x.sharesStorageWith(s.atoms.x));
    // mutate() gives the copy its own storage before the write, so the original keeps 1.
    copy.atoms.x.mutate()[0] = 2.f;
    EXPECT_FALSE(copy.atoms.x.sharesStorageWith(s.atoms.x));
    EXPECT_EQ(s.atoms.x[0], 1.f);
    EXPECT_EQ(copy.atoms.x[0], 2.f);
}

TEST(StructureModel, AppendingAnAtomCopiesEveryColumn) {
    // Every column distinct per atom, so a column copied from the wrong place or not at all shows.
    AtomColumns source;
    // Row 0 gets x 1, y 3 and z 5, and row 1 gets 2, 4 and 6. The fractions used, 0.25 and 0.75,
    // are exact in binary, so the tables can be compared for equality.
    for (int i = 0; i < 2; ++i) {
        source.x.push_back(1.f + float(i));
        source.y.push_back(3.f + float(i));
        source.z.push_back(5.f + float(i));
        source.occupancy.push_back(0.25f + float(i) / 2);
        source.bFactor.push_back(10.f + float(i));
        source.elementZ.push_back(std::uint8_t(6 + i));
        source.altLoc.push_back(std::uint8_t('A' + i));
        source.isHetatm.push_back(std::uint8_t(i));
        source.nameID.push_back(20 + i);
        source.residueIndex.push_back(30 + i);
        source.serial.push_back(40 + i);
        source.modelNumber.push_back(50 + i);
    }
    const AtomTable table = source.takeTable();

    AtomColumns copied;
    copied.append(table, 0);
    copied.append(table, 1);
    EXPECT_EQ(copied.takeTable(), table);

    AtomColumns moved;
    moved.append(table, 0);
    // The position given here replaces x, y and z, and the other columns still come from row 1.
    moved.append(table, 1, Vec3{-1.f, -2.f, -3.f});
    // This copy shares its columns with the source table, and mutate() detaches the three that
    // change.
    AtomTable expected = table;
    expected.x.mutate()[1] = -1.f;
    expected.y.mutate()[1] = -2.f;
    expected.z.mutate()[1] = -3.f;
    EXPECT_EQ(moved.takeTable(), expected);
}

TEST(StructureModel, UnitCell) {
    UnitCell cell{50, 60, 70, 90, 90, 90};
    EXPECT_EQ(cell.described(), "50.00 \u00D7 60.00 \u00D7 70.00 \u00C5, 90\u00B0 90\u00B0 90\u00B0");
    // Lengths print with two decimals, while angles drop trailing zeros: 100.5 stays and 90 has no
    // decimal point.
    EXPECT_EQ(UnitCell({10, 20, 30, 90, 100.5, 120}).described(),
              "10.00 \u00D7 20.00 \u00D7 30.00 \u00C5, 90\u00B0 100.5\u00B0 120\u00B0");
    auto corners = UnitCell{10, 10, 10, 90, 90, 90}.corners();
    // Bits 0, 1 and 2 of the corner number select the far end along x, y and z. Corner 5 is binary
    // 101 and lies at (10, 0, 10).
    for (int j = 0; j < 8; ++j) {
        EXPECT_NEAR(corners[j][0], (j & 1) * 10.f, 1e-5) << j;
        EXPECT_NEAR(corners[j][1], ((j >> 1) & 1) * 10.f, 1e-5) << j;
        EXPECT_NEAR(corners[j][2], ((j >> 2) & 1) * 10.f, 1e-5) << j;
    }
    // Edges are pairs of corner numbers. Corners 6 and 7 differ in bit 0 alone, so this edge runs
    // along the first cell axis.
    EXPECT_EQ(UnitCell::edges()[11], std::make_pair(6, 7));
}
