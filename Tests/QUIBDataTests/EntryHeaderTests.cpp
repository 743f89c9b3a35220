/*
 * Checks how the categories of an mmCIF block become a PDBHeader, and what the header derives from
 * its own fields. Archive fixtures go through MMCIFReader from file to header, while small text
 * blocks go through headerOf straight to EntryHeader::read, so one rule can be tested at a time.
 * The last test skips parsing and fills headers and citations by hand. An absent value is expected
 * as nullopt throughout, which is kept apart from a value that is present but blank.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "QUIBData/Files/CIFDocument.hpp"
#include "QUIBData/Files/EntryHeader.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"

using namespace quib;

namespace {

const std::filesystem::path fixtures = std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif";

// CIF items have to belong to a data block, so the block heading is added here and callers pass
// only the categories. Without it the text would not form a block for first() to return.
PDBHeader headerOf(const std::string& categories) {
    return EntryHeader::read(CIFDocument::parse("data_X\n" + categories).first());
}

// Sets just the fields the reference line is built from; title, identifiers and authors stay
// empty. The initialiser is positional, so a change in the member order of Citation has to be
// followed here.
PDBHeader::Citation citation(std::optional<std::string> journal, std::optional<std::string> volume,
                             std::optional<std::string> first, std::optional<std::string> last,
                             std::optional<std::int64_t> year) {
    return PDBHeader::Citation{std::nullopt,     std::move(journal), std::move(volume),
                               std::move(first), std::move(last),    year,
                               std::nullopt,     std::nullopt,       {}};
}

} // namespace

TEST(EntryHeader, ReadFromArchiveEntries) {
    const PDBHeader ubq = *MMCIFReader::read(fixtures / "1ubq.cif").header;
    // The header is compared whole, so a field filled by mistake fails the test as surely as a
    // missing one. Values are positional and must follow the member order of PDBHeader.
    const PDBHeader expected{"1UBQ",
                             "STRUCTURE OF UBIQUITIN REFINED AT 1.8 ANGSTROMS RESOLUTION",
                             "CHROMOSOMAL PROTEIN",
                             "CHROMOSOMAL PROTEIN",
                             "X-RAY DIFFRACTION",
                             1.8f,
                             0.176f, // only ls_R_factor_obs is given
                             std::nullopt,
                             "1987-01-02",
                             "2011-07-13",
                             {"Vijay-Kumar, S.", "Bugg, C.E.", "Cook, W.J."},
                             PDBHeader::Citation{"Structure of ubiquitin refined at 1.8 A resolution.",
                                                 "J.Mol.Biol.",
                                                 "194",
                                                 "531",
                                                 "544",
                                                 1987,
                                                 "3041007",
                                                 "10.1016/0022-2836(87)90679-6",
                                                 {"Vijay-Kumar, S.", "Bugg, C.E.", "Cook, W.J."}}};
    EXPECT_EQ(ubq, expected);
    EXPECT_FALSE(ubq.isEmpty());
    // Classification and keywords hold the same text in this entry, so showing both would repeat
    // it.
    EXPECT_FALSE(ubq.keywordsDifferFromClassification());
    EXPECT_EQ(ubq.citation->reference(), "J.Mol.Biol. 194, 531\u2013544 (1987)");

    // Five citations, 23 citation authors: only the primary's seven count.
    const PDBHeader cbs = *MMCIFReader::read(fixtures / "1cbs.cif").header;
    EXPECT_EQ(cbs.citation->authors.size(), 7u);
    EXPECT_EQ(cbs.citation->authors.back(), "Jones, T.A.");
    EXPECT_EQ(cbs.rWork, 0.2f);
    EXPECT_EQ(cbs.rFree, 0.237f);

    // An old-dictionary entry without status or revision categories.
    const PDBHeader pqr = *MMCIFReader::read(fixtures / "3pqr.cif").header;
    EXPECT_EQ(pqr.depositionDate, std::nullopt);
    EXPECT_EQ(pqr.revisionDate, std::nullopt);
    EXPECT_EQ(pqr.rWork, 0.21731f);
    EXPECT_EQ(pqr.depositors.size(), 9u);
    EXPECT_TRUE(pqr.keywordsDifferFromClassification());

    // NMR: no refine, so no resolution; the latest of six revisions.
    const PDBHeader nmr = *MMCIFReader::read(fixtures / "1l2y.cif").header;
    EXPECT_EQ(nmr.resolution, std::nullopt);
    EXPECT_EQ(nmr.method, "SOLUTION NMR");
    EXPECT_EQ(nmr.revisionDate, "2024-05-08");

    // A predicted model can carry an id and nothing else. The id does not count as content, so the
    // header is still empty.
    const PDBHeader model = *MMCIFReader::read(fixtures / "NRAS_BRAF_GDP_model_0.cif").header;
    EXPECT_EQ(model.entryID, "model");
    EXPECT_TRUE(model.isEmpty());
}

TEST(EntryHeader, FieldsFromSmallBlocks) {
    // An empty block gives a default header, not an error.
    const PDBHeader empty = headerOf("");
    EXPECT_EQ(empty, (PDBHeader{}));
    EXPECT_TRUE(empty.isEmpty());
    const PDBHeader idOnly = headerOf("_entry.id 1ABC\n");
    EXPECT_EQ(idOnly.entryID, "1ABC");
    EXPECT_TRUE(idOnly.isEmpty());

    // Each item takes a different path. Runs of blanks, tabs and line breaks in the title shrink
    // to one space; 2.1(3) carries an uncertainty in brackets and is not accepted as a number; the
    // unknown R_work gives way to the observed value, 0.198; and the null R_free has nothing to
    // replace it. The first semicolon must stay at the start of its line, or it would not open a
    // text field.
    const PDBHeader h = headerOf("_struct.title\n;A  long\n   title\twith   gaps \n;\n"
                                 "_struct_keywords.pdbx_keywords ' HYDROLASE'\n_struct_keywords.text 'hydrolase '\n"
                                 "_exptl.method '  '\n"
                                 "_refine.ls_d_res_high 2.1(3)\n_refine.ls_R_factor_R_work ?\n"
                                 "_refine.ls_R_factor_obs 0.198\n_refine.ls_R_factor_R_free .\n"
                                 "loop_\n_pdbx_audit_revision_history.ordinal\n"
                                 "_pdbx_audit_revision_history.revision_date\n"
                                 "1 2001-01-03\n2 2019-11-20\n3 ?\n4 2009-02-24\n");
    EXPECT_EQ(h.title, "A long title with gaps");
    EXPECT_EQ(h.method, ""); // white space only: present, and empty
    // The title and other fields are filled, so the blank method does not decide this result.
    EXPECT_FALSE(h.isEmpty());
    EXPECT_EQ(h.resolution, std::nullopt);
    EXPECT_EQ(h.rWork, 0.198f);
    EXPECT_EQ(h.rFree, std::nullopt);
    // The latest date wins, not the last row or the highest ordinal: row 4 is from 2009 and row 3
    // has no date, so row 2 supplies the value.
    EXPECT_EQ(h.revisionDate, "2019-11-20");
    EXPECT_EQ(h.classification, "HYDROLASE");
    EXPECT_EQ(h.keywords, "hydrolase");
    // The two values were trimmed on reading and differ only in case, which the comparison
    // ignores.
    EXPECT_FALSE(h.keywordsDifferFromClassification());
}

TEST(EntryHeader, AuthorOrder) {
    struct Case {
        const char* what;
        std::string loop;
        std::vector<std::string> names;
    };
    // In the third case A has no ordinal and takes its row index counted from 0, which is 1. The
    // sort keys are then B 2, A 1, C 0, giving C, A, B; counting rows from 1 would tie A with B.
    // In the second case the address column is there only to make a loop that has no ordinals, so
    // file order stands.
    const Case cases[] = {
        {"by ordinal", "loop_\n_audit_author.name\n_audit_author.pdbx_ordinal\nB 2\nA 1\nC 3\n", {"A", "B", "C"}},
        {"no ordinals", "loop_\n_audit_author.name\n_audit_author.address\nB x\nA y\nC z\n", {"B", "A", "C"}},
        {"a row without an ordinal sorts by its position",
         "loop_\n_audit_author.name\n_audit_author.pdbx_ordinal\nB 2\nA ?\nC 0\n",
         {"C", "A", "B"}},
        {"blank and null names dropped, names trimmed",
         "loop_\n_audit_author.name\n_audit_author.pdbx_ordinal\n'  ' 1\n?  2\n' Doe, J. ' 3\n",
         {"Doe, J."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(headerOf(c.loop).depositors, c.names);
    }
}

TEST(EntryHeader, PrimaryCitation) {
    // Rows are deliberately out of order, and the id appears in two spellings. Choosing the
    // citation ignores case, but its authors are matched by the exact id: PRIMARY finds only Case,
    // while primary finds First (2) and Second (3) and leaves Case out.
    const std::string authors = "loop_\n_citation_author.citation_id\n_citation_author.name\n_citation_author.ordinal\n"
                                "1 Other 1\nprimary Second 3\nprimary First 2\nPRIMARY Case 1\n";
    struct Case {
        const char* what;
        std::string categories;
        std::optional<std::string> title;
        std::vector<std::string> authors;
    };
    // The last case has a year but no title, and the author rows are what make it a citation. The
    // same year without authors is checked after the loop and yields none.
    const Case cases[] = {
        {"the row whose id is primary, in any case",
         "loop_\n_citation.id\n_citation.title\n1 Old\nPRIMARY New\n" + authors,
         "New",
         {"Case"}},
        {"no primary row: the first",
         "loop_\n_citation.id\n_citation.title\n1 Old\n2 New\n" + authors,
         "Old",
         {"Other"}},
        {"authors of the primary citation only",
         "loop_\n_citation.id\n_citation.title\nprimary Main\n1 Old\n" + authors,
         "Main",
         {"First", "Second"}},
        {"without citation_id every author counts",
         "_citation.id primary\n_citation.title Main\n"
         "loop_\n_citation_author.name\nX\nY\n",
         "Main",
         {"X", "Y"}},
        {"authors alone make a citation",
         "_citation.id primary\n_citation.year 1999\n" + authors,
         std::nullopt,
         {"First", "Second"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PDBHeader h = headerOf(c.categories);
        // Stops the test when there is no citation, since the next lines dereference it.
        ASSERT_TRUE(h.citation);
        EXPECT_EQ(h.citation->title, c.title);
        EXPECT_EQ(h.citation->authors, c.authors);
    }
    // A year and a DOI are not enough to make a citation: without title, journal or authors the
    // field stays unset.
    EXPECT_FALSE(
        headerOf("_citation.id primary\n_citation.year 1999\n_citation.pdbx_database_id_DOI 10.1/x\n").citation);
    // The loop declares a column but has no rows, so there is no first row to fall back on.
    EXPECT_FALSE(headerOf("loop_\n_citation.id\n").citation);
    // A journal name alone is enough. The malformed year does not cost the citation its other
    // fields, and the journal's double space is reduced to one.
    EXPECT_EQ(headerOf("_citation.id primary\n_citation.journal_abbrev 'J.  Mol. Biol.'\n_citation.year 19x9\n")
                  .citation->journal,
              "J. Mol. Biol.");
}

TEST(EntryHeader, CitationReferenceAndKeywords) {
    struct Case {
        PDBHeader::Citation citation;
        std::optional<std::string> reference;
    };
    // The journal is required: without it there is no reference at all, whatever else is known.
    // The comma appears only between a volume and pages, equal first and last pages print once,
    // and a last page without a first is dropped, so Nature 471 with only page 655 prints no
    // pages.
    const Case cases[] = {
        {citation("J. Mol. Biol.", "229", "105", "124", std::nullopt), "J. Mol. Biol. 229, 105\u2013124"},
        {citation("J. Mol. Biol.", std::nullopt, "105", "124", std::nullopt), "J. Mol. Biol. 105\u2013124"},
        {citation("J. Mol. Biol.", "229", "105", "105", 1993), "J. Mol. Biol. 229, 105 (1993)"},
        {citation("Nature", "471", std::nullopt, "655", 2011), "Nature 471 (2011)"},
        {citation("Nature", std::nullopt, std::nullopt, std::nullopt, std::nullopt), "Nature"},
        {citation(std::nullopt, "229", "105", "124", 1993), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.citation.reference(), c.reference);

    struct Keywords {
        std::optional<std::string> classification, keywords;
        bool differ;
    };
    // The question is whether the keywords add anything. Missing keywords never differ, keywords
    // without a classification do, and otherwise the texts are compared without regard to case.
    const Keywords keywordCases[] = {
        {"HYDROLASE", "hydrolase", false},
        {"HYDROLASE", "hydrolase, inhibitor", true},
        {std::nullopt, "hydrolase", true},
        {"HYDROLASE", std::nullopt, false},
    };
    for (const Keywords& k : keywordCases) {
        PDBHeader h;
        h.classification = k.classification;
        h.keywords = k.keywords;
        EXPECT_EQ(h.keywordsDifferFromClassification(), k.differ);
    }
}
