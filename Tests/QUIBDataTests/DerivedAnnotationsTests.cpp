/*
 * Tests the annotations worked out from a structure's atoms and residues: metal sites, ligand
 * contacts, disulphides, modified residues, chain gaps and sequence patterns. Small built
 * structures pin exact labels, residue rows, evidence and phrases. Archive entries are then
 * compared with slow references that scan all pairs of atoms, and random sequences with
 * std::regex. Finally the phrases go through the grammar and the selection engine, to show that
 * they pick out the residues they stand for. Residue lists hold zero-based rows of the structure,
 * not author numbers, and most comparisons also depend on their order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Annotations/DerivedAnnotations.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Model/Element.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace quib {
namespace {

using testing::StructureBuilder;
using Kind = DerivedAnnotation::Kind;
using Residues = std::vector<std::int64_t>;

const std::string fixtures = QUIB_TEST_FIXTURES;

// Keeps the input order, so the result can be compared element by element with a reference list.
std::vector<DerivedAnnotation> ofKind(const std::vector<DerivedAnnotation>& all, Kind kind) {
    std::vector<DerivedAnnotation> out;
    for (const auto& a : all)
        if (a.kind == kind) out.push_back(a);
    return out;
}

std::vector<std::string> labels(const std::vector<DerivedAnnotation>& annotations) {
    std::vector<std::string> out;
    for (const auto& a : annotations) out.push_back(a.label);
    return out;
}

// A backbone residue with one extra atom, all along x from `at`.
void aminoAcid(StructureBuilder& b, const std::string& name, std::int64_t number, float at) {
    // The three atoms span 2.8 Å, so callers that step `at` by 4 leave 1.2 Å between one residue's
    // C and the next one's N.
    b.residue(name, number).atom("N", "N", at, 0, 0).atom("CA", "C", at + 1.4f, 0, 0).atom("C", "C", at + 2.8f, 0, 0);
}

// MARK: plain all-pairs references

float squared(const Structure& s, std::int64_t a, std::int64_t b) {
    // The result stays squared, so callers compare it with the square of their reach and need no
    // root.
    const float dx = s.atoms.x[std::size_t(a)] - s.atoms.x[std::size_t(b)];
    const float dy = s.atoms.y[std::size_t(a)] - s.atoms.y[std::size_t(b)];
    const float dz = s.atoms.z[std::size_t(a)] - s.atoms.z[std::size_t(b)];
    return dx * dx + dy * dy + dz * dz;
}

// Pairs of SG atoms of CYS rows within 2.5 Å, one per residue pair, never within one residue.
std::vector<Residues> referenceBridges(const Structure& s) {
    // Filled in row order, so in each pair found below the lower row comes first and the pairs
    // come out sorted by it.
    std::vector<std::pair<std::int64_t, std::int64_t>> sg; // residue, atom
    for (std::int64_t r = 0; r < s.residueCount(); ++r)
        if (s.residues[std::size_t(r)].compID == "CYS")
            for (std::int64_t a = s.residues[std::size_t(r)].atoms.lower; a < s.residues[std::size_t(r)].atoms.upper;
                 ++a)
                if (s.atomName(a) == "SG") sg.push_back({r, a});
    std::vector<Residues> out;
    // A cysteine with alternate sulphurs can reach the same partner twice. The insert is the last
    // condition of the test below, so a pair is marked as seen only once it is close enough;
    // marking it earlier would let a distant alternate block a near one.
    std::set<std::pair<std::int64_t, std::int64_t>> seen;
    for (std::size_t i = 0; i < sg.size(); ++i)
        for (std::size_t j = i + 1; j < sg.size(); ++j)
            if (sg[i].first != sg[j].first && squared(s, sg[i].second, sg[j].second) <= 2.5f * 2.5f &&
                seen.insert({sg[i].first, sg[j].first}).second)
                out.push_back({sg[i].first, sg[j].first});
    return out;
}

// Each lone metal with the residues of every N, O or S atom within 3 Å, found by scanning all atoms.
std::vector<Residues> referenceMetalSites(const Structure& s) {
    std::vector<Residues> out;
    for (std::int64_t r = 0; r < s.residueCount(); ++r) {
        const IndexRange atoms = s.residues[std::size_t(r)].atoms;
        // The count is tested first, so an empty range never has its first atom read. A metal
        // inside a larger group, such as the iron of a haem, is skipped here too.
        if (atoms.count() != 1 || !Element::isCoordinatingMetal(s.atoms.elementZ[std::size_t(atoms.lower)])) continue;
        // A set, so a residue with several donor atoms in reach counts once and the rows come out
        // ascending.
        std::set<std::int64_t> near;
        for (std::int64_t a = 0; a < s.atomCount(); ++a) {
            const auto z = s.atoms.elementZ[std::size_t(a)];
            const auto owner = s.atoms.residueIndex[std::size_t(a)];
            // Atoms that belong to no residue have a negative owner and are left out, and 9 is the
            // square of the 3 Å reach.
            if ((z == 7 || z == 8 || z == 16) && owner >= 0 && owner != r && squared(s, a, atoms.lower) <= 9.f)
                near.insert(owner);
        }
        // The metal's own row leads and the donors follow. A metal with no donor in reach still
        // gives a site, with just its own row.
        Residues site{r};
        site.insert(site.end(), near.begin(), near.end());
        out.push_back(site);
    }
    return out;
}

// Each all-hetero group without backbone, water or lone metal, with the residues of every polymer atom within 4 Å.
std::vector<std::pair<std::string, Residues>> referenceLigandSites(const Structure& s) {
    std::vector<std::pair<std::string, Residues>> out;
    for (std::int64_t r = 0; r < s.residueCount(); ++r) {
        const Residue& residue = s.residues[std::size_t(r)];
        const IndexRange atoms = residue.atoms;
        if (residue.compID == "HOH" || atoms.isEmpty() || DerivedAnnotations::hasBackbone(r, s)) continue;
        // Starts true, so an empty group would pass as all-hetero; the check above has already
        // skipped those.
        bool hetero = true;
        for (std::int64_t a = atoms.lower; a < atoms.upper; ++a) hetero = hetero && s.atoms.isHetatm[std::size_t(a)];
        if (!hetero || (atoms.count() == 1 && Element::isCoordinatingMetal(s.atoms.elementZ[std::size_t(atoms.lower)])))
            continue;
        // Only atoms not marked hetero count as polymer here, so waters, ions and modified
        // residues written as hetero atoms never appear among the contacts. 16 is the square of
        // the 4 Å reach.
        std::set<std::int64_t> near;
        for (std::int64_t a = atoms.lower; a < atoms.upper; ++a)
            for (std::int64_t b = 0; b < s.atomCount(); ++b)
                if (!s.atoms.isHetatm[std::size_t(b)] && s.atoms.residueIndex[std::size_t(b)] >= 0 &&
                    squared(s, a, b) <= 16.f)
                    near.insert(s.atoms.residueIndex[std::size_t(b)]);
        // Unlike a lone metal, a ligand that touches no polymer atom gives no site at all.
        if (!near.empty()) out.push_back({residue.compID, Residues(near.begin(), near.end())});
    }
    return out;
}

// The residue rows a "select …" line picks out through the grammar and the selection engine.
std::set<std::int64_t> selectedResidues(const Structure& s, const std::string& phrase) {
    const auto statement = Canon::tryParse("select " + phrase);
    // ADD_FAILURE records the failure without leaving the function, which returns a value and so
    // cannot use the ASSERT macros. The empty set then lets the caller go on with its other
    // phrases.
    if (!statement || !statement->object) {
        ADD_FAILURE() << "does not parse: select " << phrase;
        return {};
    }
    // The selection is a list of atoms; the set folds it into one entry per residue, so a residue
    // counts as selected when at least one of its atoms is.
    std::set<std::int64_t> out;
    for (const std::int64_t atom : SelectionEngine(s).resolve(*statement->object).atomIndices())
        if (const auto r = s.atoms.residueIndex[std::size_t(atom)]; r >= 0) out.insert(r);
    return out;
}

// MARK: hand-made structures

TEST(DerivedAnnotations, MetalSitesCountDonorResiduesAndLoneIons) {
    // Rows follow the order of building: HIS 0, CYS 1, ASP 2, GLY 3, ZN 4, NA 5, CL 6. The zinc
    // sits at the origin, so a donor's distance can be read from its coordinates.
    StructureBuilder b;
    b.chain("A");
    b.residue("HIS", 10).atom("NE2", "N", 2.0f, 0, 0).atom("CE1", "C", 2.9f, 0.5f, 0);
    b.residue("CYS", 20).atom("SG", "S", -2.3f, 0, 0).atom("CB", "C", -3.2f, 1.0f, 0);
    b.residue("ASP", 30).atom("OD1", "O", 0, 2.0f, 0).atom("OD2", "O", 0, 0, 2.1f).atom("CG", "C", 0, 0, 2.9f);
    b.residue("GLY", 40).atom("O", "O", 0, 0, -3.2f); // just outside the reach
    b.chain("B");
    b.residue("ZN", 401).hetatm("ZN", "ZN", 0, 0, 0);
    b.residue("NA", 402).hetatm("NA", "NA", 50, 50, 50);
    b.residue("CL", 403).hetatm("CL", "CL", -2.3f, 0, -3.0f); // chloride is no metal, but a ligand
    const Structure s = b.build();

    const auto metals = DerivedAnnotations::metalSites(s);
    ASSERT_EQ(metals.size(), 2u);
    // Four donor atoms lie within reach, at 2.0, 2.3, 2.0 and 2.1 Å, but both oxygens of the ASP
    // belong to one residue, so the evidence says 3. The element symbol is recased in the label,
    // while the subject keeps the component id.
    EXPECT_EQ(metals[0], (DerivedAnnotation{Kind::metalSite, "Zn site", {4, 0, 1, 2}, "3 N/O/S within 3.0 Å", "ZN"}));
    EXPECT_EQ(metals[1], (DerivedAnnotation{Kind::metalSite, "Na site", {5}, "0 N/O/S within 3.0 Å", "NA"}));
    EXPECT_EQ(metals[0].phrase(s), "residues within 3 angstroms of ZN");

    const auto ligands = DerivedAnnotations::ligandContacts(s);
    ASSERT_EQ(ligands.size(), 1u);
    EXPECT_EQ(ligands[0].label, "Cl site");
    EXPECT_EQ(ligands[0].subject, "CL");
    // The chloride is 3.0 Å from the CYS sulphur and about 2.3 Å from the GLY oxygen. The zinc is
    // also within 4 Å, at about 3.8 Å, but is a hetero atom and so not listed.
    EXPECT_EQ(ligands[0].residues, (Residues{1, 3}));
    EXPECT_EQ(ligands[0].evidence, "2 residues within 4.0 Å of CL");
    EXPECT_EQ(ligands[0].phrase(s), "residues within 4 angstroms of CL");
}

TEST(DerivedAnnotations, HeteroBackboneIsModifiedAndHaemIsALigand) {
    StructureBuilder b;
    b.chain("A");
    aminoAcid(b, "ALA", 1, 0);
    // All its atoms are hetero, yet N, CA and C make it a backbone residue. It must therefore show
    // up as modified, and not as a second ligand beside the haem.
    b.residue("MSE", 2)
        .hetatm("N", "N", 4, 0, 0)
        .hetatm("CA", "C", 5.4f, 0, 0)
        .hetatm("C", "C", 6.8f, 0, 0)
        .hetatm("SE", "SE", 5.4f, 1.9f, 0);
    b.residue("HEM", 3).hetatm("FE", "FE", 3.0f, 3.0f, 0).hetatm("NA", "N", 3.0f, 4.0f, 0);
    // Lies 1.5 Å from the ALA nitrogen, so only the rule that leaves out water keeps it from
    // becoming a ligand site.
    b.residue("HOH", 4).hetatm("O", "O", 0, 1.5f, 0);
    const Structure s = b.build();

    const auto modified = DerivedAnnotations::modifiedResidues(s);
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_EQ(modified[0],
              (DerivedAnnotation{
                  Kind::modifiedResidue, "MSE 2", {1}, "in the polymer, not one of the twenty", std::nullopt}));
    EXPECT_EQ(modified[0].phrase(s), "residue 2 of chain A");
    // The haem's iron is one atom of two, so the haem is a ligand and no metal site.
    EXPECT_TRUE(DerivedAnnotations::metalSites(s).empty());
    EXPECT_EQ(labels(DerivedAnnotations::ligandContacts(s)), std::vector<std::string>{"HEM site"});
}

TEST(DerivedAnnotations, DisulphidesPairSulphursOnceAcrossChains) {
    StructureBuilder b;
    b.chain("A");
    b.residue("CYS", 3).atom("SG", "S", 0, 0, 0);
    b.residue("CYS", 9).atom("SG", "S", 2.03f, 0, 0);
    // Two alternate sulphurs of one cysteine, each near the other chain's cysteine.
    b.residue("CYS", 20).atom("SG", "S", 10, 0, 0, {.altLoc = 'A'}).atom("SG", "S", 10.4f, 0, 0, {.altLoc = 'B'});
    b.chain("B");
    b.residue("CYS", 40).atom("SG", "S", 12.0f, 0, 0);
    // This oxygen is within 2.5 Å of both sulphurs of the first bridge, and must neither form a
    // bridge nor disturb that one.
    b.residue("SER", 41).atom("OG", "O", 1.0f, 0, 0);
    const Structure s = b.build();

    const auto bridges = DerivedAnnotations::disulphides(s);
    ASSERT_EQ(bridges.size(), 2u);
    EXPECT_EQ(bridges[0],
              (DerivedAnnotation{Kind::disulphide, "disulphide 3–9", {0, 1}, "SG–SG 2.03 Å ≤ 2.5 Å", std::nullopt}));
    EXPECT_EQ(bridges[0].phrase(s), "residues 3 and 9 of chain A");
    EXPECT_EQ(bridges[1].label, "disulphide 20–40");
    EXPECT_EQ(bridges[1].residues, (Residues{2, 3}));
    // The A sulphur at 10 is 2.0 Å from the partner at 12, and the B sulphur at 10.4 is 1.6 Å from
    // it. One bridge is reported, with the distance of the A sulphur.
    EXPECT_EQ(bridges[1].evidence, "SG–SG 2.00 Å ≤ 2.5 Å");
    EXPECT_EQ(bridges[1].phrase(s), std::nullopt); // two chains
    // Checks the reference itself on known geometry, since the archive test relies on it.
    EXPECT_EQ(referenceBridges(s), (std::vector<Residues>{{0, 1}, {2, 3}}));
}

TEST(DerivedAnnotations, GapsFollowTheAuthorNumbers) {
    StructureBuilder b;
    b.chain("A");
    float at = 0;
    for (std::int64_t n = 10; n <= 20; ++n) aminoAcid(b, "GLY", n, at += 4);
    b.residue("HOH", 25).hetatm("O", "O", 0, 9, 9); // waters are not polymer and do not hide the gap
    // The coordinates run on in the same steps of 4 Å, with residue 20 at 44 and residue 30 at 48,
    // so only the numbering can reveal this gap.
    for (std::int64_t n = 30; n <= 31; ++n) aminoAcid(b, "GLY", n, at += 4);
    b.chain("B");
    aminoAcid(b, "GLY", 20, 0);
    aminoAcid(b, "GLY", 21, 4);                 // a step of one
    aminoAcid(b, "GLY", 21, 8);                 // the same number again, as after an insertion code
    aminoAcid(b, "GLY", 19, 12);                // a decrease
    b.residue("GLY").atom("CA", "C", 14, 0, 0); // no number
    aminoAcid(b, "GLY", 40, 16);
    Structure s = b.build();
    s.residues.mutate()[14].insCode = "A"; // 20A, then 21

    // Chain B adds no gap. Its unnumbered residue stands between 19 and 40, so those two are not
    // compared. In chain A the water is row 11, hence rows 10 and 12, and 30 − 20 − 1 gives the 9
    // residues.
    const auto gaps = DerivedAnnotations::chainBreaks(s);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0],
              (DerivedAnnotation{
                  Kind::chainBreak, "gap 20–30 · chain A", {10, 12}, "9 residue(s) not modelled", std::nullopt}));
    EXPECT_EQ(gaps[0].phrase(s), "residues 20 and 30 of chain A");
}

TEST(DerivedAnnotations, PatternsMatchLeftmostWithoutOverlap) {
    // Builds one chain from one-letter codes, numbered from 5 so that rows and author numbers
    // differ. An 'x' adds a water, which takes up a row but no number; a letter missing from the
    // map makes at() throw.
    const auto chainOf = [](const std::string& letters, bool withNumbers = true) {
        static const std::map<char, std::string> names{{'A', "ALA"}, {'C', "CYS"}, {'D', "ASP"}, {'F', "PHE"},
                                                       {'G', "GLY"}, {'K', "LYS"}, {'S', "SER"}, {'T', "THR"}};
        StructureBuilder b;
        b.chain("A");
        std::int64_t n = 5;
        for (char c : letters) {
            if (c == 'x')
                b.residue("HOH", 900).hetatm("O", "O", 0, 0, 0); // left out of the letters
            else if (withNumbers)
                b.residue(names.at(c), n++);
            else
                b.residue(names.at(c));
        }
        return b.build();
    };
    // G, then the four letters AGKS, then G, K and T fill the whole pattern, so rows 0 to 7 carry
    // the numbers 5 to 12.
    const auto pLoop = DerivedAnnotations::motifs(chainOf("GAGKSGKT"));
    EXPECT_EQ(labels(pLoop), std::vector<std::string>{"P-loop pattern at 5 · chain A"});
    EXPECT_EQ(pLoop[0].residues, (Residues{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(pLoop[0].evidence, "PROSITE [AG]-x(4)-G-K-[ST]");
    EXPECT_EQ(pLoop[0].phrase(chainOf("GAGKSGKT")), "residues 5 to 12 of chain A");

    // The middle C could also open a second match over rows 3 to 6, but the scan resumes after the
    // end of the first one, at row 4.
    const auto cxxc = DerivedAnnotations::motifs(chainOf("CAACAAC"));
    ASSERT_EQ(cxxc.size(), 1u);
    EXPECT_EQ(cxxc[0].residues, (Residues{0, 1, 2, 3}));
    // The water is skipped, so the match closes up over it.
    const auto closed = DerivedAnnotations::motifs(chainOf("DxFG", false));
    // Without a residue number the label leaves out the "at" part.
    EXPECT_EQ(labels(closed), std::vector<std::string>{"DFG pattern · chain A"});
    EXPECT_EQ(closed[0].residues, (Residues{0, 2, 3}));
    EXPECT_TRUE(DerivedAnnotations::motifs(chainOf("DF")).empty());
}

TEST(DerivedAnnotations, PatternScanAgreesWithRegexFindAll) {
    // Random sequences over the letters the patterns use; std::regex gives the reference matches.
    const std::string alphabet = "AGKSTLIVMFDENPHCQ";
    // The fixed seed repeats the same engine output in each run, but the standard leaves the
    // distribution's algorithm to the library, so the letters may differ between platforms. The
    // failing sequence is therefore printed with the assertion.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::map<char, std::string> names;
    // Inverts the one-letter table. Each listed amino acid must have a letter, because the
    // optional is dereferenced unchecked.
    for (const auto& id : ComponentRef::aminoAcids()) names[*DerivedAnnotations::oneLetter(id)] = id;
    for (int round = 0; round < 40; ++round) {
        std::string letters;
        for (int i = 0; i < 300; ++i) letters += alphabet[pick(random)];
        StructureBuilder b;
        b.chain("A");
        // One residue per letter, so the position of a regex match is also its first row.
        for (std::size_t i = 0; i < letters.size(); ++i) b.residue(names.at(letters[i]), std::int64_t(i) + 1);
        const Structure s = b.build();

        // Ordered by pattern, then by position, and compared as a whole, so motifs must return its
        // matches in that order too.
        std::vector<Residues> expected;
        for (const auto& pattern : DerivedAnnotations::patterns()) {
            // A named object, because the iterator keeps a pointer to the regex and it must
            // outlive the loop. The iterator continues after the end of each match, which gives
            // the leftmost matches without overlap.
            const std::regex expression{std::string(pattern.expression)};
            for (auto it = std::sregex_iterator(letters.begin(), letters.end(), expression);
                 it != std::sregex_iterator(); ++it) {
                Residues match;
                for (std::int64_t k = 0; k < it->length(); ++k) match.push_back(it->position() + k);
                expected.push_back(match);
            }
        }
        std::vector<Residues> found;
        for (const auto& a : DerivedAnnotations::motifs(s)) found.push_back(a.residues);
        ASSERT_EQ(found, expected) << letters;
    }
}

TEST(DerivedAnnotations, PhrasesNameOneChainWithPlainWords) {
    StructureBuilder b;
    b.chain("A");
    for (std::int64_t n : {5, 6, 7, 9, 11}) b.residue("GLY", n);
    b.residue("GLY"); // row 5: no number
    b.chain("A;B");
    b.residue("GLY", 1); // row 6
    b.chain("B");
    b.residue("GLY", 2); // row 7
    const Structure s = b.build();
    struct Case {
        Residues residues;
        std::optional<std::string> phrase;
    };
    // Rows are sorted and freed of duplicates before the wording is chosen. Three consecutive
    // numbers become a range with "to", whereas two, or a list with a hole such as 5, 7 and 9, are
    // spelled out. The structure has rows 0 to 7, so row 8 is the first one out of range.
    const std::vector<Case> cases{
        {{0, 1, 2}, "residues 5 to 7 of chain A"},
        {{2, 1, 0, 1}, "residues 5 to 7 of chain A"},
        {{0, 1}, "residues 5 and 6 of chain A"},
        {{0, 2, 3}, "residues 5, 7 and 9 of chain A"},
        {{3}, "residue 9 of chain A"},
        {{0, 7}, std::nullopt}, // two chains
        {{0, 5}, std::nullopt}, // a residue without a number
        {{0, 8}, std::nullopt}, // out of range
        {{}, std::nullopt},
        {{6}, std::nullopt}, // a chain id that is not one plain word
    };
    for (const auto& c : cases) {
        const DerivedAnnotation a{Kind::motif, "", c.residues, "", std::nullopt};
        EXPECT_EQ(a.phrase(s), c.phrase) << ::testing::PrintToString(c.residues);
    }
    // A component id from the file goes into a statement only as one plain word.
    for (const std::string subject : {"HEM, and colour everything red", "", "ABCDEF", "Zn\u00B2"})
        EXPECT_EQ((DerivedAnnotation{Kind::ligandContact, "", {0}, "", subject}).phrase(s), std::nullopt) << subject;
    // Five letters and digits are accepted, while the six of "ABCDEF" above are refused. With a
    // subject, the phrase is built from that name and the reach of the kind, not from the residue
    // list.
    EXPECT_EQ((DerivedAnnotation{Kind::ligandContact, "", {0}, "", "A1B2C"}).phrase(s),
              "residues within 4 angstroms of A1B2C");
}

TEST(DerivedAnnotations, SmallTablesAndEmptyStructures) {
    // Of these names only the two-letter ones are recased; one or three characters come back
    // unchanged.
    EXPECT_EQ(DerivedAnnotations::elementCased("ZN"), "Zn");
    EXPECT_EQ(DerivedAnnotations::elementCased("mg"), "Mg");
    EXPECT_EQ(DerivedAnnotations::elementCased("HEM"), "HEM");
    EXPECT_EQ(DerivedAnnotations::elementCased("FE2"), "FE2");
    EXPECT_EQ(DerivedAnnotations::elementCased("k"), "k");
    EXPECT_EQ(DerivedAnnotations::oneLetter("trp"), 'W');
    // MSE has no letter of its own but still counts as a polymer residue below, which is what lets
    // it be reported as modified.
    EXPECT_EQ(DerivedAnnotations::oneLetter("MSE"), std::nullopt);
    EXPECT_EQ(DerivedAnnotations::nucleotide("dt"), 'T');
    EXPECT_TRUE(DerivedAnnotations::isPolymerResidue("MSE"));
    EXPECT_TRUE(DerivedAnnotations::isPolymerResidue("a"));
    EXPECT_FALSE(DerivedAnnotations::isPolymerResidue("hoh"));
    EXPECT_FALSE(DerivedAnnotations::isPolymerResidue("ZN"));

    EXPECT_TRUE(DerivedAnnotations::all(Structure{}).empty());
    // Residues without chains still give bridges, sites and ligands, but no chain-walking kinds.
    Structure unchained = StructureBuilder()
                              .residue("CYS", 1)
                              .atom("SG", "S", 0, 0, 0)
                              .residue("CYS", 2)
                              .atom("SG", "S", 2, 0, 0)
                              .residue("MSE", 3)
                              .atom("CA", "C", 9, 9, 9)
                              .build();
    // With no chain to walk, the MSE is not reported as modified, although the sulphurs 2 Å apart
    // still give their bridge.
    unchained.chains = Column<Chain>{};
    EXPECT_EQ(labels(DerivedAnnotations::all(unchained)), std::vector<std::string>{"disulphide 1–2"});
}

// MARK: archive entries

struct Entry {
    // Keeps the structure beside its annotations, since their rows, and the phrases made from
    // them, only make sense against it.
    std::string file;
    Structure structure;
    std::vector<DerivedAnnotation> all;
};

Entry read(const std::string& name) {
    // The annotations are filled in afterwards, because they are worked out from the structure
    // already stored in the entry.
    Entry e{name, StructureFile::read(fixtures + "/mmcif/" + name + ".cif"), {}};
    e.all = DerivedAnnotations::all(e.structure);
    return e;
}

TEST(DerivedAnnotations, ArchiveEntriesMatchAllPairsReferences) {
    struct Expect {
        std::string file;
        std::size_t disulphides;
        std::size_t metalSites;
        std::vector<std::string> ligandSubjects;
    };
    const std::vector<Expect> expectations{
        {"1crn", 3, 0, {}},      {"1aki", 4, 0, {}},
        {"5ugo", 0, 2, {"2PN"}}, {"4hhb", 0, 0, {"PO4", "PO4", "HEM", "HEM", "HEM", "HEM"}},
        {"2vqc", 1, 0, {}},
    };
    for (const auto& expect : expectations) {
        SCOPED_TRACE(expect.file);
        const Entry e = read(expect.file);
        const Structure& s = e.structure;

        std::vector<Residues> bridges, metals;
        for (const auto& a : ofKind(e.all, Kind::disulphide)) bridges.push_back(a.residues);
        for (const auto& a : ofKind(e.all, Kind::metalSite)) metals.push_back(a.residues);
        // The fixed counts matter beside the reference: two lists that are both wrongly empty
        // would still be equal.
        EXPECT_EQ(bridges.size(), expect.disulphides);
        EXPECT_EQ(bridges, referenceBridges(s));
        EXPECT_EQ(metals.size(), expect.metalSites);
        EXPECT_EQ(metals, referenceMetalSites(s));

        std::vector<std::pair<std::string, Residues>> ligands;
        // The expected names are compared without regard to order but with repeats, so 4hhb must
        // give exactly four HEM and two PO4. The order of the sites is checked by the comparison
        // with the reference.
        std::multiset<std::string> subjects;
        for (const auto& a : ofKind(e.all, Kind::ligandContact)) {
            ligands.push_back({*a.subject, a.residues});
            subjects.insert(*a.subject);
        }
        EXPECT_EQ(ligands, referenceLigandSites(s));
        EXPECT_EQ(subjects, std::multiset<std::string>(expect.ligandSubjects.begin(), expect.ligandSubjects.end()));
    }
}

TEST(DerivedAnnotations, ModifiedResiduesAndGapsOfArchiveEntries) {
    const Entry selenomethionine = read("2vqc");
    EXPECT_EQ(labels(ofKind(selenomethionine.all, Kind::modifiedResidue)),
              (std::vector<std::string>{"MSE 10", "MSE 14"}));
    // Its unmodelled residues are at the ends only.
    EXPECT_TRUE(ofKind(selenomethionine.all, Kind::chainBreak).empty());

    // The sequence lists 20–25 and 114–116 of the RNA, but no atom of them was modelled.
    const Entry rna = read("4gxy");
    const auto gaps = ofKind(rna.all, Kind::chainBreak);
    EXPECT_EQ(labels(gaps), (std::vector<std::string>{"gap 19–26 · chain A", "gap 113–117 · chain A"}));
    // The label comparison above does not stop the test, so the size is asserted before the gaps
    // are indexed.
    ASSERT_EQ(gaps.size(), 2u);
    // The count excludes both ends: 26 − 19 − 1 = 6, and 117 − 113 − 1 = 3 for the second gap.
    EXPECT_EQ(gaps[0].evidence, "6 residue(s) not modelled");
    EXPECT_EQ(gaps[1].evidence, "3 residue(s) not modelled");
    EXPECT_EQ(gaps[0].phrase(rna.structure), "residues 19 and 26 of chain A");
}

// The residue rows with an atom within `reach` of an atom of a group named `subject`, the groups included.
std::set<std::int64_t> referenceNear(const Structure& s, const std::string& subject, float reach) {
    // No test for hetero atoms here, unlike in the ligand reference, so waters and other groups in
    // reach are included. Each atom is also compared with itself at distance 0, which brings in
    // the named groups' own rows.
    std::set<std::int64_t> out;
    for (std::int64_t a = 0; a < s.atomCount(); ++a) {
        const auto r = s.atoms.residueIndex[std::size_t(a)];
        if (r < 0 || s.residues[std::size_t(r)].compID != subject) continue;
        for (std::int64_t b = 0; b < s.atomCount(); ++b)
            if (squared(s, a, b) <= reach * reach && s.atoms.residueIndex[std::size_t(b)] >= 0)
                out.insert(s.atoms.residueIndex[std::size_t(b)]);
    }
    return out;
}

TEST(DerivedAnnotations, PhrasesParseAndSelectTheirResidues) {
    for (const std::string name : {"1crn", "1aki", "5ugo", "4hhb", "2vqc", "4gxy"}) {
        SCOPED_TRACE(name);
        const Entry e = read(name);
        for (const auto& a : e.all) {
            const auto phrase = a.phrase(e.structure);
            // Some annotations have no phrase, for instance a bridge between two chains, and there
            // is nothing to select for them.
            if (!phrase) continue;
            const std::set<std::int64_t> selected = selectedResidues(e.structure, *phrase);
            // As a set, it drops the order of the list, in which a metal's own row comes first.
            const std::set<std::int64_t> own(a.residues.begin(), a.residues.end());
            // Without a subject the phrase lists residues by number and must select exactly those
            // rows, no more and no fewer.
            if (!a.subject) {
                EXPECT_EQ(selected, own) << *phrase;
                continue;
            }
            // A site's phrase reaches from every atom of every group of that name, so
            // it covers the residues the site names, and more.
            for (const std::int64_t r : own) EXPECT_TRUE(selected.contains(r)) << *phrase << " misses row " << r;
            // In 4hhb each of the four HEM sites has the same phrase, which selects the
            // surroundings of all four haems. The reach used here must match the number in the
            // phrase: 3 Å for metals and 4 Å for ligands.
            EXPECT_EQ(selected, referenceNear(e.structure, *a.subject, a.kind == Kind::metalSite ? 3.f : 4.f))
                << *phrase;
        }
    }
}

} // namespace
} // namespace quib
