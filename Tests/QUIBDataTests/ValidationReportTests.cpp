/*
 * Feeds ValidationReport::read small XML texts and one report from the fixtures folder, then
 * compares what comes back with residues written out by hand. The two string helpers nest:
 * subgroup makes a residue element, report puts elements inside a root, and the result goes to
 * read. A successful read is checked through its fields and through the queries that work on them,
 * such as residue, rsrzTrace and outlierCount. Input that cannot be used must surface as a thrown
 * Failure of one of two kinds, never as a partly filled report.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <unordered_set>
#include <vector>

#include "QUIBCore/Files.hpp"
#include "QUIBData/Annotations/ValidationReport.hpp"
#include "Thrown.hpp"

using namespace quib;
using quib::testing::thrown;
using Failure = ValidationReport::Failure;
using Residue = ValidationReport::Residue;

namespace {

// A report holding the given elements inside its root.
std::string report(const std::string& inside) {
    // The text goes in unescaped, so a caller may pass several elements, nested ones or a
    // residue-free body; it has to be well formed itself if the read is meant to succeed.
    return "<?xml version=\"1.0\" ?>\n<wwPDB-validation-information>" + inside + "</wwPDB-validation-information>";
}

// Attributes are pasted as written, which lets a case leave one out, change the case of its name
// or give it an empty value.
std::string subgroup(const std::string& attributes) { return "<ModelledSubgroup " + attributes + "/>"; }

// A residue with nothing but its chain and number.
Residue bare(std::string chain, std::int64_t number) {
    // All other fields keep their defaults. Whole residues are compared below, so expecting a bare
    // one also asserts that no measurement or text was read.
    Residue residue;
    residue.chain = std::move(chain);
    residue.number = number;
    return residue;
}

} // namespace

TEST(ValidationReport, ReadsResiduesOfTheFirstModel) {
    // The three RSRZ values sit around the limit: 0.5 is below it, 2 on it and 2.5 above, so one
    // residue counts as an outlier while all three appear in the trace.
    const ValidationReport read = ValidationReport::read(
        report(R"(<Entry pdbid="1ABC"/>)" + subgroup(R"(chain="A" resnum="1" model="1" rsrz="0.5")") +
               subgroup(R"(chain="A" resnum="2" model="1" rsrz="2")") +
               subgroup(R"(chain="A" resnum="3" model="1" rsrz="2.5")")));
    EXPECT_EQ(read.entryID, "1ABC");
    ASSERT_EQ(read.residues.size(), 3u);
    EXPECT_EQ(read.rsrzTrace().size(), 3u);
    // Exactly 2 is not an outlier.
    EXPECT_EQ(read.outlierCount(), 1);

    // Every attribute in its field; texts as written, the insertion code trimmed.
    const ValidationReport full = ValidationReport::read(report(subgroup(
        R"(chain="B" resnum="-7" resname="GLU" icode="	A " rsrz="1.25" rscc="0.875" rsr="0.5" owab="64.25" rama="Favored" rota="OUTLIER" said="B")")));
    EXPECT_EQ(full.entryID, std::nullopt);
    // The initialiser is positional, so a field added or moved inside Residue shifts these values.
    // The numbers are exact in binary, which is why floats can be compared for equality. The
    // attribute said has no place in the result.
    EXPECT_EQ(full.residues,
              (std::vector<Residue>{{"B", -7, "GLU", "A", 1.25f, 0.875f, 0.5f, 64.25f, "Favored", "OUTLIER"}}));
}

TEST(ValidationReport, KeepsOrDropsEachResidueElement) {
    struct Case {
        const char* attributes;
        // Absent means the element must be dropped altogether, not kept with gaps.
        std::optional<Residue> expected;
    };
    // A missing model counts as the first, but "01" does not. The number may carry a plus sign; a
    // trailing letter, a leading space or twenty digits, too many for 64 bits, drop the element. A
    // missing chain drops it too, whereas an empty chain is a valid one and is kept.
    const std::vector<Case> cases = {
        {R"(chain="A" resnum="5")", bare("A", 5)},
        {R"(chain="A" resnum="+5" model="1")", bare("A", 5)},
        {R"(chain="A" resnum="5" model="2")", std::nullopt},
        {R"(chain="A" resnum="5" model="01")", std::nullopt},
        {R"(chain="A" resnum="12A")", std::nullopt},
        {R"(chain="A" resnum=" 12")", std::nullopt},
        {R"(chain="A" resnum="99999999999999999999")", std::nullopt},
        {R"(chain="A")", std::nullopt},
        {R"(resnum="5")", std::nullopt},
        {R"(chain="" resnum="5" icode=" ")", bare("", 5)},
        // Measurements that are missing or do not read are absent, never zero.
        {R"(chain="A" resnum="5" rsrz="n/a" rscc="" owab="1e3")",
         [] {
             // Neither "n/a" nor an empty rscc sets its field, while owab shows that exponents are
             // read: 1e3 becomes 1000.
             Residue residue = bare("A", 5);
             residue.averageB = 1000.0f;
             return residue;
         }()},
        {R"(chain="A" resnum="5" rama="" rota="")",
         [] {
             // Texts differ from measurements here: an empty rama or rota is present as an empty
             // string.
             Residue residue = bare("A", 5);
             residue.ramachandran = residue.rotamer = "";
             return residue;
         }()},
        {R"(CHAIN="A" Resnum="5")", std::nullopt},
    };
    for (const Case& c : cases) {
        // A kept residue beside one that is always kept, so no case reads as an empty report.
        const ValidationReport read =
            ValidationReport::read(report(subgroup(c.attributes) + subgroup(R"(chain="Z" resnum="1")")));
        // The case's own residue goes before Z, so the comparison also checks that document order
        // is kept.
        std::vector<Residue> expected;
        if (c.expected) expected.push_back(*c.expected);
        expected.push_back(bare("Z", 1));
        EXPECT_EQ(read.residues, expected) << c.attributes;
    }
    // Nested elements are found wherever they stand; names are compared as written.
    const ValidationReport nested = ValidationReport::read(report(
        "<a><b>" + subgroup(R"(chain="A" resnum="1")") + "</b></a><v:ModelledSubgroup chain=\"A\" resnum=\"2\"/>"));
    // The prefixed element has a valid chain and number, so its name alone keeps it out. The one
    // two levels down is found.
    EXPECT_EQ(nested.residues, std::vector<Residue>{bare("A", 1)});
}

TEST(ValidationReport, EntryIsTheFirstThatNamesOne) {
    // Each text needs a residue, because a report without one is refused even when it names an
    // entry.
    const std::string residue = subgroup(R"(chain="A" resnum="1")");
    EXPECT_EQ(ValidationReport::read(report(R"(<Entry pdbid="1ABC"/><Entry pdbid="2XYZ"/>)" + residue)).entryID,
              "1ABC");
    // An Entry without a pdbid does not end the search, and a later one does not replace the first
    // ID found.
    EXPECT_EQ(ValidationReport::read(report(R"(<Entry/><Entry pdbid="2XYZ"/><Entry pdbid="3Q"/>)" + residue)).entryID,
              "2XYZ");
}

TEST(ValidationReport, FailuresAreWorded) {
    const char* notXML = "this file is not a validation report";
    const char* noResidues =
        "this report describes no modelled residue, which is what a report for an entry with no density looks like";
    const std::string residue = subgroup(R"(chain="A" resnum="1")");
    // Text that is not one complete XML document is notXML, even when a residue came before the
    // damage: an unclosed tag, a broken start tag or a second root. Well-formed text without a
    // usable residue is noResidues, whatever its root element is.
    const std::vector<std::pair<std::string, Failure>> cases = {
        {"this is not XML", Failure::notXML()},
        {"", Failure::notXML()},
        {"{\"entry\": \"1abc\"}", Failure::notXML()},
        // Malformed after residues were read: still nothing.
        {"<r>" + residue + "<b></r>", Failure::notXML()},
        {"<r>" + residue, Failure::notXML()},
        {"<r " + residue + "</r>", Failure::notXML()},
        {report(residue) + "<second/>", Failure::notXML()},
        {report(R"(<Entry pdbid="1ABC"/>)"), Failure::noResidues()},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"><g/></svg>", Failure::noResidues()},
        {report(subgroup(R"(chain="A" resnum="1" model="2")")), Failure::noResidues()},
        {report(subgroup("")), Failure::noResidues()},
    };
    // Eleven failures go in and two must remain, which holds only if equal failures also hash
    // alike.
    std::unordered_set<Failure> seen;
    for (const auto& [text, expected] : cases) {
        const std::string& body = text; // a lambda may not capture a structured binding
        const Failure failure = thrown<Failure>([&] { ValidationReport::read(body); });
        EXPECT_EQ(failure, expected) << body;
        EXPECT_EQ(failure.description(), expected.kind == Failure::Kind::notXML ? notXML : noResidues) << body;
        seen.insert(failure);
    }
    EXPECT_EQ(seen.size(), 2u);
}

TEST(ValidationReport, DeclaredEntitiesAreNeverExpanded) {
    // An external entity would read a local file; an internal one could
    // multiply itself. Neither is read: the reference stays as written.
    const std::string body =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE r [<!ENTITY secret SYSTEM \"file:///etc/passwd\"><!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<r><ModelledSubgroup chain=\"&secret;\" resnum=\"1\" resname=\"&b;\" rama=\"&lt;&#65;\"/></r>";
    const ValidationReport read = ValidationReport::read(body);
    ASSERT_EQ(read.residues.size(), 1u);
    EXPECT_EQ(read.residues[0].chain, "&secret;");
    // Expanded, b would be ten copies of a, 100 letters; the field must hold the bare reference.
    EXPECT_EQ(read.residues[0].name, "&b;");
    // XML's own escapes and character references do read.
    EXPECT_EQ(read.residues[0].ramachandran, "<A");
}

TEST(ValidationReport, LooksUpTheFirstResidueOfAChainAndNumber) {
    const ValidationReport read = ValidationReport::read(
        report(subgroup(R"(chain="A" resnum="10" rsrz="1")") + subgroup(R"(chain="A" resnum="10" icode="A" rsrz="3")") +
               subgroup(R"(chain="B" resnum="10")") + subgroup(R"(chain="A" resnum="11" rsrz="2.01")")));
    ASSERT_TRUE(read.residue("A", 10));
    // Two residues share chain A and number 10. The empty insertion code shows that the first was
    // returned and not the one coded A.
    EXPECT_EQ(read.residue("A", 10)->insertionCode, "");
    EXPECT_EQ(read.residue("B", 10)->rsrz, std::nullopt);
    EXPECT_EQ(read.residue("C", 10), std::nullopt);
    EXPECT_EQ(read.residue("A", 12), std::nullopt);
    // The residue without an RSRZ stays listed but is left out of the trace and the count.
    EXPECT_EQ(read.residues.size(), 4u);
    const std::vector<Residue> trace = read.rsrzTrace();
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[2].number, 11);
    // The measured values are 1, 3 and 2.01, and the last two lie above 2.
    EXPECT_EQ(read.outlierCount(), 2);
}

TEST(ValidationReport, ReadsTheArchiveReport) {
    const std::string text =
        files::readWhole(std::filesystem::path(QUIB_TEST_FIXTURES) / "service" / "3pqr_validation.xml");
    const ValidationReport read = ValidationReport::read(text);
    EXPECT_EQ(read.entryID, "3PQR");

    // The residue elements and their RSRZ values, found by a pattern over the text.
    const std::regex element("<ModelledSubgroup [^>]*>");
    // The leading space keeps the pattern from matching the tail of a longer attribute name.
    const std::regex rsrz(" rsrz=\"([^\"]*)\"");
    std::size_t elements = 0, measured = 0, outliers = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), element); it != std::sregex_iterator(); ++it) {
        ++elements;
        std::smatch value;
        // The match refers into this string, so it needs a name and must live as long as value is
        // used.
        const std::string found = it->str();
        if (std::regex_search(found, value, rsrz)) {
            ++measured;
            if (std::stod(value[1]) > 2) ++outliers;
        }
    }
    EXPECT_EQ(elements, 375u);
    // Read drops unusable elements and those of other models, so this also says that the fixture
    // has none.
    EXPECT_EQ(read.residues.size(), elements);
    EXPECT_EQ(read.rsrzTrace().size(), measured);
    EXPECT_EQ(read.outlierCount(), std::int64_t(outliers));
    // Without this, two counts of zero would agree and prove nothing.
    EXPECT_GT(outliers, 0u);

    // The first element, as its attributes spell it.
    EXPECT_EQ(read.residues.front(),
              (Residue{"A", 1, "MET", "", 2.344f, 0.853f, 0.376f, 101.05f, std::nullopt, "mtp"}));
    EXPECT_EQ(read.residue("A", 2)->ramachandran, "Allowed");
}
