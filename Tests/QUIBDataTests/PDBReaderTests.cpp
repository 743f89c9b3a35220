/*
 * Reads whole fixture files and small hand-built records through the PDB reader and compares the
 * resulting structures with counts, values and failure kinds worked out beforehand. AtomLine lays
 * fields out in fixed columns, lines joins records into one text, and PDBReader::read turns that
 * text, or a file, into a Structure. Several tests then pass the result to soundnessFault, which
 * checks that atoms, residues, chains and models agree with each other. Failing input goes through
 * failureOf, which reduces the thrown failure to its kind. The tests share only constant tables
 * and helpers, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "QUIBCore/Files.hpp"
#include "QUIBData/Files/PDBReader.hpp"

using namespace quib;

namespace {

// QUIB_TEST_FIXTURES is a macro the build has to supply. An empty name gives the path of the pdb
// directory itself, which the failure test uses as something that exists but cannot be read as a
// file.
std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(QUIB_TEST_FIXTURES) / "pdb" / name;
}

// The first broken invariant of the structure model, or "" when there is none.
std::string soundnessFault(const Structure& s) {
    const AtomTable& a = s.atoms;
    const std::size_t n = a.x.size();
    // Column lengths come first because the loops below index several columns with the same atom
    // number; a shorter column would be read past its end.
    for (std::size_t size :
         {a.y.size(), a.z.size(), a.occupancy.size(), a.bFactor.size(), a.elementZ.size(), a.altLoc.size(),
          a.nameID.size(), a.residueIndex.size(), a.serial.size(), a.modelNumber.size(), a.isHetatm.size()})
        if (size != n) return "columns of unequal length";
    // The atom at which the next residue must start. Ranges are half-open, so 0..3 followed by
    // 3..5 passes, while 0..3 followed by 4..5 leaves atom 3 without a residue and fails.
    std::int64_t nextAtom = 0;
    for (std::size_t r = 0; r < s.residues.size(); ++r) {
        const Residue& residue = s.residues[r];
        if (residue.atoms.lower != nextAtom || residue.atoms.upper <= residue.atoms.lower || !residue.isObserved)
            return "residue " + std::to_string(r) + " has a gap, an overlap or no atoms";
        nextAtom = residue.atoms.upper;
        // The bounds tests stand before the lookup so that || stops there and a bad index never
        // reaches s.chains. The link is checked both ways: the residue names its chain, and that
        // chain's range must hold the residue.
        if (residue.chainIndex < 0 || residue.chainIndex >= std::int64_t(s.chains.size()) ||
            !s.chains[std::size_t(residue.chainIndex)].residues.contains(std::int64_t(r)))
            return "residue " + std::to_string(r) + " names the wrong chain";
    }
    // The loop sees gaps between residues but not atoms left over after the last one; this
    // comparison catches those.
    if (nextAtom != std::int64_t(n)) return "residues do not cover the atoms";
    std::int64_t nextResidue = 0;
    // The same walk one level up: chains must follow one another through the residues without
    // gaps, and an empty chain is a fault, since the code below needs a first and a last residue.
    for (const Chain& chain : s.chains) {
        if (chain.residues.lower != nextResidue || chain.residues.isEmpty()) return "chain ranges do not follow";
        nextResidue = chain.residues.upper;
        // Residue ranges are already known to be contiguous, so the atoms from the start of the
        // first residue to the end of the last are exactly the chain's atoms.
        const auto first = s.residues[std::size_t(chain.residues.lower)].atoms.lower;
        for (auto atom = first; atom < s.residues[std::size_t(chain.residues.upper - 1)].atoms.upper; ++atom)
            if (a.modelNumber[std::size_t(atom)] != a.modelNumber[std::size_t(first)])
                return "a chain spans two models";
    }
    if (nextResidue != std::int64_t(s.residues.size())) return "chains do not cover the residues";
    // The reverse of the residue walk: each atom's own residueIndex must lead to a residue whose
    // range contains that atom.
    for (std::size_t i = 0; i < n; ++i) {
        const auto r = a.residueIndex[i];
        if (r < 0 || r >= std::int64_t(s.residues.size()) ||
            !s.residues[std::size_t(r)].atoms.contains(std::int64_t(i)))
            return "atom " + std::to_string(i) + " names the wrong residue";
        if (a.nameID[i] < 0 || a.nameID[i] >= std::int32_t(s.atomNames.size())) return "name id out of range";
        if (!std::isfinite(a.x[i]) || !std::isfinite(a.y[i]) || !std::isfinite(a.z[i])) return "coordinate not finite";
    }
    // A set drops duplicates, so a smaller size means one name was stored under two ids.
    std::set<std::string> names(s.atomNames.begin(), s.atomNames.end());
    if (names.size() != s.atomNames.size()) return "atom names repeat";
    // The set also sorts, so s.modelNumbers must be ascending and without repeats: a file with
    // model 7 before model 3 has to list them as 3, 7.
    std::set<std::int32_t> models(a.modelNumber.begin(), a.modelNumber.end());
    if (std::vector<std::int32_t>(models.begin(), models.end()) != s.modelNumbers) return "model numbers disagree";
    return "";
}

// One ATOM or HETATM line with every field in its columns; the name is the
// 4-column field as written.
struct AtomLine {
    // The defaults make one complete, readable atom, so a test states just the field it is about.
    // Designated initialisers must follow declaration order, so reordering these members breaks
    // the callers.
    std::string record = "ATOM";
    std::string serial = "1";
    std::string name = " CA ";
    std::string alt = "";
    std::string residue = "ALA";
    std::string chain = "A";
    std::string number = "1";
    std::string insertion = "";
    std::string x = "1.000", y = "2.000", z = "3.000";
    std::string occupancy = "1.00", bFactor = "10.00";
    std::string element = "C";

    // Starts from 80 blanks and overwrites the fields in place, so an empty field leaves its
    // columns blank. Columns are counted from 1, as in the PDB format. A value wider than its
    // field is not cut and runs over its neighbours.
    std::string text() const {
        std::string line(80, ' ');
        auto left = [&](std::size_t column, const std::string& v) { line.replace(column - 1, v.size(), v); };
        // Puts the last character in the given column: "1.000" with last 38 starts at index 33 and
        // fills columns 34 to 38.
        auto right = [&](std::size_t last, const std::string& v) { line.replace(last - v.size(), v.size(), v); };
        left(1, record);
        right(11, serial);
        // Written as it stands, with no trimming: " CA " leaves column 13 blank and "CA  " starts
        // in it, the difference the element tests rely on.
        left(13, name);
        left(17, alt);
        right(20, residue);
        left(22, chain);
        // Trailing blanks in the value move the digits left: "-5" lands in columns 25-26, but "-5
        // " puts it in 23-24.
        right(26, number);
        left(27, insertion);
        right(38, x);
        right(46, y);
        right(54, z);
        right(60, occupancy);
        right(66, bFactor);
        right(78, element);
        return line + "\n";
    }
};

// An atom line from text() already ends with a newline and gets no second one, while a bare record
// such as "END" gains its own. A part must have at least one character, since back() is not
// defined on an empty string.
std::string lines(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts) out += p.back() == '\n' ? p : p + "\n";
    return out;
}

// The same text with columns 77-78 of every atom line blanked.
std::string withoutElementColumns(std::string text) {
    std::size_t start = 0;
    while (start < text.size()) {
        // The last line may lack a newline; find then returns npos, and min turns that into the
        // end of the text.
        std::size_t end = std::min(text.find('\n', start), text.size());
        // Lines that stop before column 78 are left alone. Index 76 is column 77, and two
        // characters replace two, so the line keeps its length and end stays valid for the next
        // step.
        if ((text.compare(start, 6, "ATOM  ") == 0 || text.compare(start, 6, "HETATM") == 0) && end - start >= 78)
            text.replace(start + 76, 2, "  ");
        start = end + 1;
    }
    return text;
}

// Chains, residues and atoms are totals over all models: the 38 models of 1l2y, with 20 residues
// and 304 atoms each, give 760 and 11552.
struct FixtureCase {
    std::string file, id;
    ExperimentalMethod method;
    std::int64_t models, chains, residues, atoms;
};

// Counted from the files: atom lines with three numeric coordinates, runs of
// one chain identifier within a model, and runs of one residue name, number
// and insertion code within a chain.
const std::vector<FixtureCase> fixtures{
    {"1ubq.pdb", "1UBQ", ExperimentalMethod::xray, 1, 1, 134, 660},
    {"1aki.pdb", "1AKI", ExperimentalMethod::xray, 1, 1, 207, 1079},
    {"1crn.pdb", "1CRN", ExperimentalMethod::xray, 1, 1, 46, 327},
    {"1l2y.pdb", "1L2Y", ExperimentalMethod::nmr, 38, 38, 760, 11552},
    {"2src.pdb", "2SRC", ExperimentalMethod::xray, 1, 1, 720, 3915},
    {"5wkd.pdb", "5WKD", ExperimentalMethod::xray, 1, 1, 9, 50},
    // No HEADER and blank element columns (a CHARMM file).
    {"ala3.pdb", "ALA3", ExperimentalMethod::unknown, 1, 1, 3, 42},
    // A HEADER whose identifier columns are blank, and no EXPDTA.
    {"AF-A0A6J1BG53-model.pdb", "AF-A0A6J1BG53-MODEL", ExperimentalMethod::unknown, 1, 1, 335, 2641},
};

// Catches nothing but the reader's own failure type; any other exception escapes and fails the
// calling test.
PDBReader::Failure::Kind failureOf(std::string_view text) {
    try {
        PDBReader::read(text, "X");
    } catch (const PDBReader::Failure& f) {
        return f.kind;
    }
    // Reached when nothing was thrown. The failure is recorded here, and the kind returned below
    // merely gives the caller a value to go on with.
    ADD_FAILURE() << "read without failing";
    return PDBReader::Failure::Kind::notText;
}

} // namespace

TEST(PDBReader, FixturesReadWithTheirCounts) {
    for (const auto& c : fixtures) {
        SCOPED_TRACE(c.file);
        // The path overload takes no identifier, so for files whose header gives none the expected
        // id is the file name in upper case without its extension: ala3.pdb becomes ALA3.
        const Structure s = PDBReader::read(fixture(c.file));
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.method, c.method);
        EXPECT_EQ(std::int64_t(s.modelNumbers.size()), c.models);
        EXPECT_EQ(std::int64_t(s.chains.size()), c.chains);
        EXPECT_EQ(s.residueCount(), c.residues);
        EXPECT_EQ(s.atomCount(), c.atoms);
        EXPECT_EQ(soundnessFault(s), "");
        // Water residues carry the entity id "water", but the map has no entry for it: "polymer"
        // is its one key. The assertion stops the test before at() could throw on an empty map.
        ASSERT_EQ(s.entities.size(), 1u);
        EXPECT_EQ(s.entities.at("polymer").type, EntityType::polymer);
        // Both sides are optional, so a file without a title must also leave the description
        // absent.
        EXPECT_EQ(s.entities.at("polymer").description, s.title);
        EXPECT_TRUE(s.assemblies.empty() && s.operations.empty() && !s.cell && !s.header && !s.motifs);
        // Element 0 marks an atom whose element was not recognised; none of the fixtures may
        // contain one.
        EXPECT_EQ(std::count(s.atoms.elementZ.begin(), s.atoms.elementZ.end(), 0), 0) << "unrecognised elements";
        for (const Residue& r : s.residues) EXPECT_EQ(r.entityID, r.compID == "HOH" ? "water" : "polymer");
    }
}

TEST(PDBReader, FixtureDetails) {
    const Structure ubq = PDBReader::read(fixture("1ubq.pdb"));
    EXPECT_EQ(ubq.title, "STRUCTURE OF UBIQUITIN REFINED AT 1.8 ANGSTROMS RESOLUTION");
    // The 58 waters and the 76 residues of the protein make up the 134 in the fixture table.
    EXPECT_EQ(
        std::count_if(ubq.residues.begin(), ubq.residues.end(), [](const Residue& r) { return r.entityID == "water"; }),
        58);
    EXPECT_EQ(ubq.residues[0].compID, "MET");
    EXPECT_EQ(ubq.residues[0].authSeqID, 1);
    // Atoms store an index into the shared name list rather than the name itself.
    EXPECT_EQ(ubq.atomNames[ubq.atoms.nameID[1]], "CA");
    // Exact float comparison is meant: the text in the file must parse to the same float as the
    // literal.
    EXPECT_EQ(ubq.atoms.x[1], 26.266f);
    EXPECT_EQ(ubq.atoms.bFactor[1], 10.38f);
    EXPECT_EQ(ubq.chains[0].authAsymID, "A");
    EXPECT_EQ(ubq.components.size(), 19u); // 18 amino acids and water

    const Structure aki = PDBReader::read(fixture("1aki.pdb"));
    EXPECT_EQ(aki.title,
              "THE STRUCTURE OF THE ORTHORHOMBIC FORM OF HEN EGG-WHITE LYSOZYME AT 1.5 ANGSTROMS RESOLUTION");

    const Structure af = PDBReader::read(fixture("AF-A0A6J1BG53-model.pdb"));
    EXPECT_EQ(af.title,
              "ALPHAFOLD MONOMER V2.0 PREDICTION FOR PROBABLE DISEASE RESISTANCE PROTEIN AT1G58602 (A0A6J1BG53)");

    // Every model of the NMR ensemble has its own chain, residues and atoms.
    const Structure nmr = PDBReader::read(fixture("1l2y.pdb"));
    ASSERT_EQ(nmr.modelNumbers.size(), 38u);
    EXPECT_EQ(nmr.modelNumbers.front(), 1);
    EXPECT_EQ(nmr.modelNumbers.back(), 38);
    for (std::size_t c = 0; c < nmr.chains.size(); ++c) {
        // With one chain of 20 residues per model, chain c covers residues 20c up to 20c + 20 and
        // belongs to model c + 1; chain 2 holds residues 40 to 59 of model 3.
        EXPECT_EQ(nmr.chains[c].residues, (IndexRange{std::int64_t(c) * 20, std::int64_t(c + 1) * 20}));
        EXPECT_EQ(nmr.atoms.modelNumber[std::size_t(nmr.residues[c * 20].atoms.lower)], std::int32_t(c + 1));
    }
    // Each model has 304 atoms, so index 304 is the first atom of the second model.
    EXPECT_EQ(nmr.atoms.serial[304], 1); // serials restart in each model

    // Blank element columns: elements come from the names.
    const Structure ala = PDBReader::read(fixture("ala3.pdb"));
    EXPECT_FALSE(ala.title.has_value());
    EXPECT_FALSE(ala.entities.at("polymer").description.has_value());
    std::map<int, int> tally;
    for (auto z : ala.atoms.elementZ) ++tally[z];
    // Keys are atomic numbers: 22 hydrogens, 12 carbons, 4 nitrogens and 4 oxygens, together the
    // 42 atoms of the fixture table.
    EXPECT_EQ(tally, (std::map<int, int>{{1, 22}, {6, 12}, {7, 4}, {8, 4}}));
}

// Names are aligned in columns 13-16 so the element can be told from them;
// with the element columns blanked every fixture's atoms keep the element
// their columns state, hydrogens like HG, HE1 and HD11 included.
TEST(PDBReader, ElementsFromNameAlignmentMatchTheElementColumns) {
    for (const auto& c : fixtures) {
        SCOPED_TRACE(c.file);
        const std::string text = files::readWhole(fixture(c.file));
        const Structure stated = PDBReader::read(text, c.id);
        // Both reads start from the same text and differ only in the blanked columns, so a
        // mismatch can come only from how the element was inferred.
        const Structure inferred = PDBReader::read(withoutElementColumns(text), c.id);
        ASSERT_EQ(inferred.atomCount(), stated.atomCount());
        for (std::int64_t i = 0; i < stated.atomCount(); ++i) {
            const auto k = std::size_t(i);
            if (inferred.atoms.elementZ[k] != stated.atoms.elementZ[k]) {
                ADD_FAILURE() << "atom " << i << " " << stated.atomName(i) << " " << stated.residue(i).compID << ": "
                              << int(inferred.atoms.elementZ[k]) << " instead of " << int(stated.atoms.elementZ[k]);
                // Leaves just the atom loop, so one wrong rule gives one message per fixture
                // instead of thousands, and the remaining fixtures are still checked.
                break;
            }
        }
    }
}

TEST(PDBReader, ElementOfAnAtomLine) {
    struct Case {
        std::string elementColumns, nameColumns, residue;
        int z;
    };
    // The starting column and the residue decide together. " CA " starts in column 14 and is
    // carbon (6); "CA  " starts in column 13 and is calcium (20) in residue CA, yet carbon in ALA.
    // "HG  " in residue HG is mercury (80), while " HG " and a full-width "HG21" are hydrogen. A z
    // of 0 means no element was found.
    const std::vector<Case> cases{
        {"", " CA ", "ALA", 6},
        {"", "CA  ", "CA", 20},
        {"", "CL  ", "CL", 17},
        {"", "FE  ", "HEM", 26},
        {"", "ZN  ", "ZN", 30},
        {"", "NA  ", "NA", 11},
        {"", "SE  ", "MSE", 34},
        {"", " OXT", "GLY", 8},
        {"", "1HB ", "ALA", 1},
        {"", "2HG1", "VAL", 1},
        {"", " C1'", "DA", 6},
        {"", " D1 ", "HOH", 1},
        {"", " HE1", "TRP", 1},
        {"", " HG ", "LEU", 1},
        {"", "HG21", "THR", 1},
        {"", "HD11", "LEU", 1},
        {"", "HO5'", "G", 1},
        {"", "HO2'", "ATP", 1},
        {"", "HG  ", "HG", 80},
        {"", " HO3", "NAG", 1},
        // A left-justified name in a standard residue: no two-letter element there.
        {"", "CA  ", "ALA", 6},
        {"", "CB", "ALA", 6},
        // Element columns win over the name; unrecognised ones are ignored.
        {"Se", " SE ", "MSE", 34},
        {"FE", " CA ", "HEM", 26},
        {"X", " CA ", "ALA", 6},
        // Names not aligned to column 13 or 14 fall back to the name alone.
        {"", "  CL", "LIG", 17},
        {"", "", "", 0},
        {"", " ?  ", "UNK", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(PDBReader::atomElement(c.elementColumns, c.nameColumns, c.residue)), c.z)
            << "'" << c.elementColumns << "' '" << c.nameColumns << "' " << c.residue;
}

// The guess from a trimmed name alone, where no alignment is known.
TEST(PDBReader, ElementFromTheNameAlone) {
    // Without columns some letters read differently from the table above: SE gives sulfur (16) and
    // NA nitrogen (7) from the first letter, while CL, FE and HG keep both. HE1 gives helium (2),
    // where the aligned " HE1" gives hydrogen.
    const std::vector<std::tuple<std::string, std::string, int>> cases{
        {"", "CA", 6},  {"", "CL", 17}, {"", "FE", 26}, {"", "SE", 16}, {"", "NA", 7},  {"", "OXT", 8},
        {"", "1HB", 1}, {"", "C1'", 6}, {"", "D1", 1},  {"", "HE1", 2}, {"", "HG", 80}, {"Se", "CA", 34},
        {"X", "CA", 6}, {"", "C*", 6},  {"", "'", 0},   {"", "", 0},
    };
    for (const auto& [columns, name, z] : cases)
        EXPECT_EQ(int(PDBReader::element(columns, name)), z) << "'" << columns << "' " << name;
}

TEST(PDBReader, AlternateLocationsAreSlotsOfOneResidue) {
    const Structure s = PDBReader::read(lines({AtomLine{.name = " N  ", .element = "N"}.text(),
                                               AtomLine{.serial = "2", .alt = "A", .occupancy = "0.60"}.text(),
                                               AtomLine{.serial = "3", .alt = "B", .occupancy = "0.40"}.text()}),
                                        "ALT");
    ASSERT_EQ(s.atomCount(), 3);
    // The alternate location letter is not part of what identifies a residue, so A and B do not
    // split it.
    EXPECT_EQ(s.residueCount(), 1);
    // Stored as character codes: 0 for a blank column, 65 for 'A' and 66 for 'B'.
    EXPECT_EQ(s.atoms.altLoc.values(), (std::vector<std::uint8_t>{0, 65, 66}));
    EXPECT_EQ(s.atoms.occupancy[2], 0.4f);
    // Equal names share one id, so three atoms need just two entries in atomNames, trimmed and in
    // order of first appearance.
    EXPECT_EQ(s.atoms.nameID[1], s.atoms.nameID[2]);
    EXPECT_EQ(s.atomNames.values(), (std::vector<std::string>{"N", "CA"}));
}

TEST(PDBReader, ModelsAndChains) {
    const std::string a1 = AtomLine{}.text(), b1 = AtomLine{.chain = "B"}.text();
    // modelOfChain and chainIDs run in parallel, with one entry for each expected chain.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::int32_t> modelOfChain;
        std::vector<std::string> chainIDs;
    };
    // The model counter starts at 1 and a MODEL record without a number adds one, even before the
    // first atom. In the first case the three copies of the same atom line therefore fall in
    // models 1, 2 and 3 and make three chains, all called A. A number in the record is taken as it
    // stands, so 7 may come before 3.
    const std::vector<Case> cases{
        {"atoms before MODEL are model 1; blank MODEL numbers count on",
         lines({a1, "MODEL ", a1, "ENDMDL", "MODEL     ", a1, "ENDMDL"}),
         {1, 2, 3},
         {"A", "A", "A"}},
        {"a blank first MODEL is model 2", lines({"MODEL     ", a1, "ENDMDL"}), {2}, {"A"}},
        {"numbered models",
         lines({"MODEL        7", a1, "ENDMDL", "MODEL        3", a1, "ENDMDL"}),
         {7, 3},
         {"A", "A"}},
        {"TER does not split a chain",
         lines({a1, "TER    2      ALA A   1", AtomLine{.number = "2"}.text()}),
         {1},
         {"A"}},
        {"a returning identifier starts a new chain", lines({a1, b1, a1}), {1, 1, 1}, {"A", "B", "A"}},
        {"MODEL without ENDMDL still starts new chains",
         lines({"MODEL        1", a1, "MODEL        2", a1}),
         {1, 2},
         {"A", "A"}},
        {"a blank chain identifier is a chain", lines({AtomLine{.chain = ""}.text()}), {1}, {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Structure s = PDBReader::read(c.text, "M");
        EXPECT_EQ(soundnessFault(s), "");
        // An assertion, because the loop below indexes the expected lists by the structure's own
        // chain count.
        ASSERT_EQ(s.chains.size(), c.chainIDs.size());
        for (std::size_t k = 0; k < s.chains.size(); ++k) {
            EXPECT_EQ(s.chains[k].authAsymID, c.chainIDs[k]);
            // The atom line has one chain identifier, and it must appear under both the author and
            // the label name.
            EXPECT_EQ(s.chains[k].labelAsymID, c.chainIDs[k]);
            // A chain does not record its model here, so the number is read from the first atom of
            // its first residue.
            const auto firstAtom = s.residues[std::size_t(s.chains[k].residues.lower)].atoms.lower;
            EXPECT_EQ(s.atoms.modelNumber[std::size_t(firstAtom)], c.modelOfChain[k]);
        }
    }
}

TEST(PDBReader, ResiduesByNameNumberAndInsertionCode) {
    struct Case {
        const char* what;
        std::vector<AtomLine> atoms;
        std::int64_t residues;
        std::optional<std::int64_t> firstNumber;
    };
    // Numbers are compared after parsing, so "12" and "0012" are the same residue. "A000" and "B0"
    // both fail to parse and count as the same missing number; with name and insertion code equal
    // as well, their atoms form one residue.
    const std::vector<Case> cases{
        {"padded and unpadded numbers are one number", {AtomLine{.number = "-5"}, AtomLine{.number = "-5  "}}, 1, -5},
        {"an insertion code makes a new residue",
         {AtomLine{.number = "10"}, AtomLine{.number = "10", .insertion = "A"}},
         2,
         10},
        {"a new name makes a new residue", {AtomLine{}, AtomLine{.residue = "GLY"}}, 2, 1},
        {"numbers that do not parse are one absent number",
         {AtomLine{.number = "A000"}, AtomLine{.number = "B0"}},
         1,
         std::nullopt},
        {"leading zeros do not matter", {AtomLine{.number = "12"}, AtomLine{.number = "0012"}}, 1, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        for (const auto& a : c.atoms) text += a.text();
        const Structure s = PDBReader::read(text, "R");
        EXPECT_EQ(s.residueCount(), c.residues);
        // An absent expected number requires an absent one here too; a default such as 0 would
        // fail.
        EXPECT_EQ(s.residues[0].authSeqID, c.firstNumber);
        EXPECT_EQ(s.residues[0].labelSeqID, c.firstNumber);
        EXPECT_EQ(soundnessFault(s), "");
    }
    const Structure ins = PDBReader::read(AtomLine{.number = "10", .insertion = "A"}.text(), "R");
    EXPECT_EQ(ins.residues[0].insCode, "A");
    // The label joins component, number and insertion code, then a slash and the chain passed in:
    // the A after 10 is the insertion code, the last one the argument.
    EXPECT_EQ(ins.residues[0].label("A"), "ALA10A/A");
    // A blank insertion column reads as no value, not as an empty string.
    EXPECT_FALSE(PDBReader::read(AtomLine{}.text(), "R").residues[0].insCode.has_value());
}

TEST(PDBReader, WaterResiduesAndComponents) {
    const Structure s = PDBReader::read(
        lines(
            {AtomLine{}.text(),
             AtomLine{.record = "HETATM", .name = " O  ", .residue = "HOH", .chain = "W", .element = "O"}.text(),
             AtomLine{.record = "HETATM", .name = " O  ", .residue = "HOH", .chain = "W", .number = "2", .element = "O"}
                 .text()}),
        "W");
    EXPECT_EQ(s.residues[1].entityID, "water");
    EXPECT_EQ(s.residues[0].entityID, "polymer");
    // A chain's entity does not follow its residues: chain W holds nothing but HOH and is still
    // "polymer".
    EXPECT_EQ(s.chains[1].entityID, "polymer"); // a chain of waters only
    // Comes from the record name: 0 for ATOM and 1 for HETATM.
    EXPECT_EQ(s.atoms.isHetatm.values(), (std::vector<std::uint8_t>{0, 1, 1}));
    // Components are keyed by residue name, so the two waters share one entry. That entry carries
    // the id and leaves its other members empty.
    ASSERT_EQ(s.components.size(), 2u);
    EXPECT_EQ(s.components.at("HOH"), (ComponentRef{"HOH", {}, {}, {}, {}}));
    EXPECT_FALSE(s.entities.contains("water"));
}

TEST(PDBReader, DamagedAtomFields) {
    // Letters in a coordinate skip the line, and the serial default counts only atoms read.
    const Structure skipped = PDBReader::read(lines({AtomLine{.serial = ""}.text(), AtomLine{.x = "abc"}.text(),
                                                     AtomLine{.serial = "", .name = " CB "}.text()}),
                                              "D");
    ASSERT_EQ(skipped.atomCount(), 2);
    // The third line gets serial 2, not 3, because the dropped line before it did not advance the
    // count.
    EXPECT_EQ(skipped.atoms.serial.values(), (std::vector<std::int32_t>{1, 2}));

    // read tells whether the atom is kept. The occupancy and B factor are compared just for kept
    // atoms, so their zeros in the other rows have no effect.
    struct Case {
        const char* what;
        AtomLine atom;
        bool read;
        float occupancy, bFactor;
    };
    // A coordinate that is not a finite float drops the atom; 1e39 fails because a float ends near
    // 3.4e38. Occupancy and B factor are less strict: missing, "nan" or overflowing text falls
    // back to 1 and 0, and the atom stays.
    const std::vector<Case> cases{
        {"not-a-number coordinate", AtomLine{.y = "nan"}, false, 0, 0},
        {"infinite coordinate", AtomLine{.z = "-inf"}, false, 0, 0},
        {"coordinate past the float range", AtomLine{.x = "1e39"}, false, 0, 0},
        {"hexadecimal coordinate", AtomLine{.x = "0x1p3"}, false, 0, 0},
        {"exponent form is a number", AtomLine{.x = "1.5e2"}, true, 1, 10},
        {"missing occupancy and B factor", AtomLine{.occupancy = "", .bFactor = ""}, true, 1, 0},
        {"unreadable occupancy and B factor", AtomLine{.occupancy = "nan", .bFactor = "1e99"}, true, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The good CB atom keeps the read from failing with no usable coordinates when the first
        // atom is dropped.
        const std::string text = c.atom.text() + AtomLine{.name = " CB "}.text();
        const Structure s = PDBReader::read(text, "D");
        ASSERT_EQ(s.atomCount(), c.read ? 2 : 1);
        // An atom left out is counted, so the loader can say so.
        EXPECT_EQ(s.atomsLeftOut, c.read ? 0 : 1);
        EXPECT_EQ(soundnessFault(s), "");
        // When the first atom was dropped, index 0 is the CB atom, whose values say nothing about
        // the case.
        if (c.read) {
            EXPECT_EQ(s.atoms.occupancy[0], c.occupancy);
            EXPECT_EQ(s.atoms.bFactor[0], c.bFactor);
        }
    }
    EXPECT_EQ(PDBReader::read(AtomLine{.x = "1.5e2"}.text(), "D").atoms.x[0], 150.f);

    // A line cut after the z column keeps its atom, with defaults for the rest.
    const Structure cut = PDBReader::read(AtomLine{.name = " N  "}.text().substr(0, 54), "D");
    ASSERT_EQ(cut.atomCount(), 1);
    EXPECT_EQ(cut.atoms.occupancy[0], 1.f);
    // The cut removed the element columns, so nitrogen (7) is inferred from the aligned name " N
    // ".
    EXPECT_EQ(cut.atoms.elementZ[0], 7);
}

TEST(PDBReader, TitleIdentifierAndMethodRecords) {
    const std::string atom = AtomLine{}.text();
    const std::string header = "HEADER    HYDROLASE                               19-MAY-97   1AKI";
    // The identifier sits in columns 63 to 66, so 62 characters keep everything in front of it and
    // nothing of it.
    const std::string upTo62 = header.substr(0, 62);
    struct Case {
        const char* what;
        std::string text;
        std::string id;
        std::optional<std::string> title;
        ExperimentalMethod method;
    };
    // Each record type has its own rule for repeats. TITLE lines are joined, and the last
    // non-blank HEADER identifier wins. EXPDTA matches without regard to case, the last recognised
    // line wins, and an unrecognised one leaves the method as it was. X-ray is chosen when a line
    // names neutron diffraction as well.
    const std::vector<Case> cases{
        {"titles join with one space",
         lines({"TITLE     CRYSTAL STRUCTURE", "TITLE    2 OF HEN EGG-WHITE", "TITLE    3 LYSOZYME", atom}), "FILE",
         "CRYSTAL STRUCTURE OF HEN EGG-WHITE LYSOZYME", ExperimentalMethod::unknown},
        {"the header's identifier", lines({header, atom}), "1AKI", std::nullopt, ExperimentalMethod::unknown},
        {"a header shorter than 63 columns", lines({upTo62, atom}), "FILE", std::nullopt, ExperimentalMethod::unknown},
        {"a later header with blank identifier columns", lines({header, upTo62 + "    ", atom}), "1AKI", std::nullopt,
         ExperimentalMethod::unknown},
        {"the last identifier wins", lines({header, "HEADER" + std::string(56, ' ') + "2XYZ", atom}), "2XYZ",
         std::nullopt, ExperimentalMethod::unknown},
        {"joint X-ray and neutron", lines({"EXPDTA    NEUTRON DIFFRACTION; X-RAY DIFFRACTION", atom}), "FILE",
         std::nullopt, ExperimentalMethod::xray},
        {"an unmatched method", lines({"EXPDTA    SOLUTION SCATTERING", atom}), "FILE", std::nullopt,
         ExperimentalMethod::unknown},
        {"a later matching line overrides",
         lines({"EXPDTA    X-RAY DIFFRACTION", "EXPDTA    electron microscopy", atom}), "FILE", std::nullopt,
         ExperimentalMethod::electronMicroscopy},
        {"an unmatched later line does not", lines({"EXPDTA    SOLUTION NMR", "EXPDTA   2 SCATTERING", atom}), "FILE",
         std::nullopt, ExperimentalMethod::nmr},
        {"theoretical", lines({"EXPDTA    THEORETICAL MODEL", atom}), "FILE", std::nullopt,
         ExperimentalMethod::predicted},
        {"predicted", lines({"EXPDTA    PREDICTED MODEL", atom}), "FILE", std::nullopt, ExperimentalMethod::predicted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // "FILE" is the identifier used when the header supplies none, which is why most rows
        // expect it.
        const Structure s = PDBReader::read(c.text, "FILE");
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.title, c.title);
        EXPECT_EQ(s.entities.at("polymer").description, c.title);
        EXPECT_EQ(s.method, c.method);
    }
    // Blank TITLE records give no title, but the entity keeps the blank text.
    const Structure blank = PDBReader::read(lines({"TITLE     ", atom}), "FILE");
    EXPECT_FALSE(blank.title.has_value());
    EXPECT_EQ(blank.entities.at("polymer").description, "");
}

TEST(PDBReader, LineEndsAndEncodings) {
    const std::string text = lines({"HEADER    HYDROLASE                               19-MAY-97   1AKI",
                                    AtomLine{}.text(), AtomLine{.name = " CB ", .number = "2"}.text(), "END"});
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Whole structures are compared, so a carriage return left in any field would show, for
    // example after the identifier that ends the HEADER line.
    EXPECT_EQ(PDBReader::read(crlf, "X"), PDBReader::read(text, "X"));

    // Columns count characters, not bytes: a two-byte letter in the segment
    // columns leaves the element columns where they were.
    std::string latin1 = AtomLine{.name = "FE  ", .residue = "HEM", .element = "FE"}.text();
    // Index 72 is column 73, blank until now. A lone 0xE9 followed by a space is not valid UTF-8,
    // so the text must be decoded as Latin-1, where that byte becomes a two-byte letter.
    latin1[72] = char(0xE9);
    const std::string utf8 = PDBReader::decodedText(latin1);
    EXPECT_EQ(utf8.size(), latin1.size() + 1);
    // Counting bytes would shift the line by one and find " F" in columns 77-78 instead of "FE",
    // so iron (26) shows that characters are counted.
    EXPECT_EQ(PDBReader::read(utf8, "E").atoms.elementZ[0], 26);
    EXPECT_EQ(PDBReader::decodedText(utf8), utf8); // UTF-8 is kept as it is
    // The byte order mark is dropped. The literal is in two pieces because the A of ATOM is a
    // hexadecimal digit and would otherwise be taken into the \xBF escape.
    EXPECT_EQ(PDBReader::decodedText("\xEF\xBB\xBF"
                                     "ATOM"),
              "ATOM");

    const auto file = std::filesystem::temp_directory_path() / "quib-pdbreader-latin1.ent";
    // The unnamed stream closes at the end of this statement, so the bytes are written out before
    // the read. Binary mode keeps them unchanged.
    std::ofstream(file, std::ios::binary) << latin1;
    const Structure fromFile = PDBReader::read(file);
    // Removed before the checks, so a failed expectation does not leave the file behind.
    std::filesystem::remove(file);
    EXPECT_EQ(fromFile.id, "QUIB-PDBREADER-LATIN1");
    EXPECT_EQ(fromFile.atoms.elementZ[0], 26);
}

TEST(PDBReader, BrokenFilesFailWithTheirKinds) {
    using Kind = PDBReader::Failure::Kind;
    // noAtoms means no line counted as an atom record; noFiniteCoordinates means there were
    // records but none could be placed. Cutting a line at 46 characters removes z and gives the
    // second kind. Lower-case "atom" and a bare "ATOM" do not count as records. The explicit
    // length 11 keeps the leading zero byte, at which a plain C string would end.
    const std::vector<std::pair<std::string, Kind>> cases{
        {"", Kind::noAtoms},
        {"\n\r\n\n", Kind::noAtoms},
        {lines({"HEADER    HYDROLASE                               19-MAY-97   1AKI", "TITLE     NOTHING", "END"}),
         Kind::noAtoms},
        // Atom records whose coordinates cannot be placed are records all the same.
        {AtomLine{.x = "", .y = "", .z = ""}.text(), Kind::noFiniteCoordinates},
        {AtomLine{}.text().substr(0, 46), Kind::noFiniteCoordinates},
        {AtomLine{.x = "nan"}.text() + AtomLine{.z = "inf"}.text(), Kind::noFiniteCoordinates},
        {"atom  " + AtomLine{}.text().substr(6), Kind::noAtoms},
        {"ATOM", Kind::noAtoms},
        {std::string("\0\x01\xff\xfe ATOM  \0", 11), Kind::noAtoms},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(failureOf(text), kind) << text;

    // A missing file and a directory must both be reported as notText, not as a filesystem
    // exception.
    for (const auto& path : {fixture("no-such-file.pdb"), fixture("")}) {
        try {
            PDBReader::read(path);
            ADD_FAILURE() << path << " read";
        } catch (const PDBReader::Failure& f) {
            // Failures compare by value, so this checks more than the type that was caught.
            EXPECT_EQ(f, PDBReader::Failure::notText()) << path;
        }
    }
    EXPECT_EQ(PDBReader::Failure::noFiniteCoordinates(2).description(),
              "none of the file's 2 atom records has an x, y and z that read as finite numbers, so there is nothing "
              "to place");
    EXPECT_EQ(PDBReader::Failure::noAtoms().description(),
              "this file has no ATOM or HETATM records, so there are no coordinates to read");
    // what() returns a C string, so the contents must be compared; EXPECT_EQ would compare
    // pointers.
    EXPECT_STREQ(PDBReader::Failure::notText().what(), "this file is not text QUIB can decode as a PDB entry");
    EXPECT_EQ(PDBReader::readableExtensions(), (std::vector<std::string>{"pdb", "ent"}));
}
