/*
 * Checks how typed text becomes an accession or a named problem, how the problems are worded, and
 * which connector and URL an accession leads to. The classifier returns a variant, so the tests
 * first establish which alternative it holds and then compare the contents.
 */
#include <gtest/gtest.h>

#include "QUIBData/Remote/Accession.hpp"

namespace quib {
namespace {

using K = Accession::Kind;
using P = Accession::Problem::Kind;

TEST(Accession, ClassifiesTextIntoAnAccessionOrTheFirstFailingRule) {
    struct Case {
        std::string text;
        std::variant<std::pair<K, std::string>, P> expected;
    };
    // The order of the rules shows where a text breaks two of them. "0A-C" is reported for its
    // leading zero, not its hyphen, and "AF-P69905-F1.cif" as a path before its AF prefix is
    // considered. Normalising puts PDB and UniProt ids in upper case but extended PDB ids in lower
    // case.
    const std::vector<Case> cases = {
        {"", P::empty},
        {" \n\t ", P::empty},
        {" 1ubq ", std::pair{K::pdb, std::string("1UBQ")}},
        {"ABCD", P::unrecognised},
        {"1UB-", P::unrecognised},
        {"0ABC", P::pdbMustNotStartWithZero},
        {"0A-C", P::pdbMustNotStartWithZero},
        {"PDB_00001UBQ", std::pair{K::extendedPDB, std::string("pdb_00001ubq")}},
        {"pdb_0001ubq", P::unrecognised},
        {"AF-P69905-F1", std::pair{K::uniProt, std::string("P69905")}},
        {"af-p69905-f1-model_v6", std::pair{K::uniProt, std::string("P69905")}},
        {"AF-P69905-F1.cif", P::looksLikeAPath},
        {"AF-", P::wrongLength},
        {"p69905", std::pair{K::uniProt, std::string("P69905")}},
        {"A0A024RBG1", std::pair{K::uniProt, std::string("A0A024RBG1")}},
        {"123456", P::unrecognised},
        {"P6990", P::wrongLength},
        {"1ubq.cif", P::looksLikeAPath},
        {"data/1ubq", P::looksLikeAPath},
        // Digits of any script are numbers.
        {"\u0661abc", std::pair{K::pdb, std::string("\u0661ABC")}},
    };
    // Lengths count characters, not bytes: the last case takes five bytes in UTF-8, two of them
    // for its digit, and still passes as a four-character PDB id.
    for (const Case& c : cases) {
        const auto result = Accession::classify(c.text);
        if (const auto* want = std::get_if<std::pair<K, std::string>>(&c.expected)) {
            const auto* got = std::get_if<Accession>(&result);
            // The message is evaluated when the assertion fails, and then the variant does hold a
            // Problem, so std::get does not throw.
            ASSERT_TRUE(got) << c.text << ": " << std::get<Accession::Problem>(result).description();
            EXPECT_EQ(got->kind(), want->first) << c.text;
            EXPECT_EQ(got->normalised(), want->second) << c.text;
        } else {
            const auto* got = std::get_if<Accession::Problem>(&result);
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ(got->kind(), std::get<P>(c.expected)) << c.text;
        }
    }
    // This check takes the text as it stands and wants upper case, whereas classify() accepts
    // "p69905" because it normalises first.
    EXPECT_FALSE(Accession::isUniProt("p69905"));
    EXPECT_TRUE(Accession::isUniProt("Q9XYZ1"));
}

TEST(Accession, ProblemsAreWordedForThePlaceAfterTheCallersWords) {
    const std::vector<std::pair<Accession::Problem, std::string>> cases = {
        {Accession::Problem(P::wrongLength, 0), "0 characters: a PDB id has 4, a UniProt accession has 6 or 10"},
        {Accession::Problem(P::empty), "nothing to look up"},
        {Accession::Problem(P::looksLikeAPath), "that is a file path, not an accession"},
        {Accession::Problem(P::pdbMustNotStartWithZero), "a PDB id never starts with 0"},
        {Accession::Problem(P::unrecognised),
         "not a PDB id (1UBQ), a UniProt accession (P69905) or an extended PDB id (pdb_00001ubq)"},
    };
    for (const auto& [problem, text] : cases) EXPECT_EQ(problem.description(), text);
    // Removing the "AF-" prefix leaves nothing, so the length reported is 0, not 3.
    EXPECT_EQ(std::get<Accession::Problem>(Accession::classify("AF-")).description(), cases[0].second);
}

TEST(Accession, NamesTheConnectorThatFetchesItsCoordinates) {
    const auto pdb = std::get<Accession>(Accession::classify("1abc"));
    const auto extended = std::get<Accession>(Accession::classify("pdb_00001abc"));
    const auto uniProt = std::get<Accession>(Accession::classify("P69905"));
    EXPECT_EQ(pdb.connector().id, "rcsb");
    EXPECT_EQ(pdb.connector().endpointID, "mmcif");
    // Both kinds of PDB id share one connector and endpoint, so callers need no separate case for
    // the extended form.
    EXPECT_EQ(extended.connector(), pdb.connector());
    EXPECT_EQ(uniProt.connector().id, "afdb");
    EXPECT_EQ(uniProt.connector().endpointID, "prediction");
    EXPECT_EQ(pdb.url(), "https://files.rcsb.org/download/1ABC.cif");
    EXPECT_EQ(uniProt.url(), "https://alphafold.ebi.ac.uk/files/AF-P69905-F1-model_v6.cif");
}

} // namespace
} // namespace quib
