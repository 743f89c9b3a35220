/*
 * Checks the text that compute statements produce for a protein structure read from a fixture. The
 * dispatch picks a calculation from the words of the statement's object, runs it over the named
 * scope or the whole structure, and returns a summary, a method and the scope. The expected
 * numbers come from running the same analyses directly or from relations that must hold between
 * the printed counts. A statement it does not handle gives nullopt, and a separate message
 * explains what can be computed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "QUIBData/Analysis/HydrogenPlacement.hpp"
#include "QUIBData/Analysis/SASA.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/ComputeDispatch.hpp"

using namespace quib;

namespace {

const Structure& ubiquitin() {
    // Read from disk on the first call and shared by the tests after that. The reference stays
    // valid because the object is static.
    static const Structure s = MMCIFReader::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif/1ubq.cif");
    return s;
}

// Parses and evaluates against the shared structure. A line the grammar refuses throws here, so
// nullopt means the dispatch declined a line that could be read.
std::optional<ComputeDispatch::Result> computed(const std::string& line) {
    return ComputeDispatch::evaluate(Canon::parse(line), ubiquitin());
}

// The whole number after "SASA ".
long areaIn(const std::string& summary) { return std::stol(summary.substr(5)); }

} // namespace

TEST(ComputeDispatch, AccessibleSurfaceOverTheScopeOrEverything) {
    const Structure& s = ubiquitin();
    // The reference result. Its settings have to match those the dispatch uses, or the rounded
    // areas below would drift apart.
    const SASA sasa = ShrakeRupley::compute(s, 256, 1.4f, false, std::nullopt);

    const auto whole = computed("compute sasa");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->scope, std::nullopt);
    // The summary prints a whole number, so the total is rounded in the same way before comparing.
    EXPECT_EQ(areaIn(whole->summary), std::lround(sasa.total()));
    EXPECT_TRUE(
        whole->line().ends_with(" \u00C5\u00B2 over everything \u00B7 Shrake\u2013Rupley, 1.4 \u00C5 probe (water)"))
        << whole->line();

    // Only the scope's atoms count, against the surface of the whole structure.
    const auto first = computed("compute sasa for residue 1");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->scope, "residue 1");
    float residueOne = 0;
    // The atom range excludes its upper end. The areas summed are those from the whole structure,
    // so neighbouring residues still cover residue 1; the residue taken alone would expose more.
    for (std::int64_t a = s.residues[0].atoms.lower; a < s.residues[0].atoms.upper; ++a) residueOne += sasa.perAtom[a];
    EXPECT_GT(residueOne, 0);
    EXPECT_EQ(areaIn(first->summary), std::lround(residueOne));
    EXPECT_TRUE(first->summary.ends_with(" over residue 1"));

    // A scope that does not resolve is still named, over the whole structure.
    const auto unresolved = computed("compute sasa for nothing here");
    ASSERT_TRUE(unresolved);
    // The area is that of the whole structure, but the summary keeps the words the user typed, and
    // so does the scope field.
    EXPECT_EQ(unresolved->summary,
              "SASA " + std::to_string(areaIn(whole->summary)) + " \u00C5\u00B2 over nothing here");
    EXPECT_EQ(unresolved->scope, "nothing here");
    // "accessibility" is another name for the same calculation, so the summaries are identical.
    EXPECT_EQ(computed("compute accessibility")->summary, whole->summary);
}

TEST(ComputeDispatch, SecondaryStructureAndRamachandranLines) {
    const auto ss = computed("compute secondary structure");
    ASSERT_TRUE(ss);
    EXPECT_EQ(ss->method, "DSSP, hydrogen-bond energy");
    long helix = 0, strand = 0, other = 0;
    // The count of 3 means that each number was found, so the checks below never run on leftover
    // zeros.
    ASSERT_EQ(std::sscanf(ss->summary.c_str(),
                          "secondary structure over everything \u00B7 %ld helix, %ld strand, %ld other", &helix,
                          &strand, &other),
              3)
        << ss->summary;
    // mkdssp finds 12 helix and 24 strand residues in 1ubq.
    EXPECT_NEAR(helix, 12, 2);
    EXPECT_NEAR(strand, 24, 2);
    // Each residue falls in exactly one of the three classes, so the counts must add up to the
    // whole structure.
    EXPECT_EQ(helix + strand + other, ubiquitin().residueCount());

    const auto rama = computed("compute ramachandran for chain A");
    ASSERT_TRUE(rama);
    // With an empty method, line() is the summary alone. Otherwise it adds the method after a
    // middle dot, as the surface line above shows.
    EXPECT_EQ(rama->method, "");
    EXPECT_EQ(rama->line(), rama->summary);
    long favoured = 0, allowed = 0, outliers = 0, total = 0;
    ASSERT_EQ(std::sscanf(rama->summary.c_str(),
                          "Ramachandran over chain A \u00B7 %ld favoured, %ld allowed, %ld outlier of %ld", &favoured,
                          &allowed, &outliers, &total),
              4)
        << rama->summary;
    // The total comes from the summary, not from the residue count, so this checks only that the
    // three classes cover whatever was counted.
    EXPECT_EQ(favoured + allowed + outliers, total);
    EXPECT_GT(favoured, total / 2);
}

TEST(ComputeDispatch, KindsChosenBySubstringAndTheRefusal) {
    // The object has to contain the full keyword: "secondaries" does not contain "secondary", and
    // "rama" is only the start of "ramachandran". The last line is refused for its verb.
    for (const std::string line : {"compute electrostatics", "compute secondaries", "compute rama", "show the protein"})
        EXPECT_EQ(computed(line), std::nullopt) << line;
    // A compute statement without an object must be declined, not read as an empty keyword.
    EXPECT_EQ(ComputeDispatch::evaluate(Statement(Verb::compute), ubiquitin()), std::nullopt);
    // "hydrogen bonds" names hydrogen placement too.
    const HydrogenPlacement::Result placed = HydrogenPlacement::place(ubiquitin());
    // The three counts come from placing hydrogens directly on the same structure, so only the
    // wording is fixed here.
    const std::string summary =
        std::to_string(placed.hydrogens.size()) + " hydrogens over everything \u00B7 " +
        std::to_string(placed.determined()) + " determined by geometry, " + std::to_string(placed.rotatable()) +
        " rotatable at a default torsion \u00B7 computed, NOT added to the structure: the figure and an exported file "
        "still have the atoms the file came with";
    const std::string method = "riding hydrogens at idealised geometry; rotatable H placed at a staggered default, "
                               "not optimised \u2014 no Asn/Gln/His flips and no protonation-state decision";
    EXPECT_EQ(computed("compute hydrogens"), (ComputeDispatch::Result{summary, method, std::nullopt}));
    // Built by hand with capitals in the object, which shows that the keyword is matched without
    // regard to case.
    Statement bonds(Verb::compute);
    bonds.object = ObjectPhrase::literal("Hydrogen Bonds");
    EXPECT_EQ(ComputeDispatch::evaluate(bonds, ubiquitin()), (ComputeDispatch::Result{summary, method, std::nullopt}));
    // A structure that carries its hydrogens has none to place.
    const Structure withHydrogens = MMCIFReader::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif/1l2y.cif");
    // Having nothing to place is still a result, not a refusal, and it names the same method as a
    // run that placed some.
    EXPECT_EQ(ComputeDispatch::evaluate(Canon::parse("compute hydrogens"), withHydrogens),
              (ComputeDispatch::Result{"no hydrogens to place over everything \u2014 every atom that takes one "
                                       "already has one",
                                       method, std::nullopt}));

    // The message takes the full line and the object apart: the line opens it, and the object is
    // quoted near the end.
    EXPECT_EQ(ComputeDispatch::unsupported("compute electrostatics", "electrostatics"),
              "compute electrostatics NOT RUN \u2014 v1 computes SASA, secondary structure, Ramachandran and hydrogens "
              "from a `compute` statement; contacts, clashes and hydrogen bonds come from `measure`, which freezes its "
              "criteria into the script. `electrostatics` is none of those.");
}
