/*
 * Feeds recorded replies and small made-up JSON bodies to the Pfam, KLIFS, GPCRdb, SIFTS and
 * UniProt readers, then checks the records or the exception that comes back. The first tests cover
 * refusals: a body that is not JSON, one of the wrong shape, one carrying an error report, and one
 * beyond the depth or size limit. The middle tests take Pfam, KLIFS and GPCRdb in turn, with
 * recorded replies and with odd values that are skipped or replaced by a fallback. The last two
 * join the parts by placing Pfam domains on a structure's residues through a SIFTS mapping.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBData/Annotations/DomainRecords.hpp"
#include "QUIBData/Annotations/JSONError.hpp"
#include "QUIBData/Annotations/ReplyError.hpp"
#include "QUIBData/Annotations/UniProtFeatures.hpp"
#include "QUIBData/Annotations/SiftsMapping.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "Thrown.hpp"

namespace quib {
namespace {

using testing::StructureBuilder;
using testing::thrown;

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

// Returns the reply as unparsed text, because the parsers take a body and not a path.
std::string service(const char* name) { return files::readWhole(fixtures / "service" / name); }

using Reader = std::function<std::size_t(std::string_view)>;

// The parsers return lists of different record types; cutting each result down to a count lets one
// table hold them all. An exception passes straight through the wrapper, which the failure cases
// rely on.
const Reader pfam = [](std::string_view b) { return Pfam::parse(b).size(); };
const Reader klifsStructures = [](std::string_view b) { return Klifs::parseStructures(b).size(); };
const Reader klifsPocket = [](std::string_view b) { return Klifs::parsePocket(b).size(); };
const Reader gpcrdb = [](std::string_view b) { return GPCRdb::parse(b).size(); };

// Two kinds of failure are kept apart. A body that is no JSON, such as an unclosed object or an
// empty string, gives a JSONError of kind notJSON. Valid JSON of the wrong type, such as a list
// where Pfam sends an object, gives a DomainError that names the service.
TEST(DomainReaders, RepliesOfTheWrongShapeFailWithTheirSource) {
    struct Case {
        const char* reader;
        Reader read;
        std::string body;
        std::string description; // empty: the JSON reader's own error
    };
    // One element of the wrong type spoils a whole KLIFS or GPCRdb list: [{"structure_ID":1}, 2]
    // fails although its first element could be read. An object that merely lacks a value is
    // milder and is dropped alone, as later tests show.
    const std::vector<Case> cases{
        {"Pfam", pfam, "<html>", ""},
        {"Pfam", pfam, R"([{"results":[]}])", "the Pfam reply could not be read"},
        {"Pfam", pfam, R"("PF00069")", "the Pfam reply could not be read"},
        {"KLIFS structures", klifsStructures, "{\"structure_ID\": 1", ""},
        {"KLIFS structures", klifsStructures, R"({"structure_ID":1})", "the KLIFS reply could not be read"},
        {"KLIFS structures", klifsStructures, R"([{"structure_ID":1}, 2])", "the KLIFS reply could not be read"},
        {"KLIFS pocket", klifsPocket, R"([{"KLIFS_position":"I.1"}, null])", "the KLIFS reply could not be read"},
        {"KLIFS pocket", klifsPocket, "null", "the KLIFS reply could not be read"},
        {"GPCRdb", gpcrdb, R"({"sequence_number":1,"protein_segment":"TM1"})", "the GPCRdb reply could not be read"},
        {"GPCRdb", gpcrdb, "[[]]", "the GPCRdb reply could not be read"},
        {"GPCRdb", gpcrdb, "", ""},
    };
    for (const auto& c : cases) {
        // All rows share the same checks, so the trace is what tells which reader and body failed.
        SCOPED_TRACE(std::string(c.reader) + ": " + c.body);
        if (c.description.empty()) {
            EXPECT_EQ(thrown<JSONError>([&] { c.read(c.body); }).kind(), JSONError::Kind::notJSON);
        } else {
            const DomainError error = thrown<DomainError>([&] { c.read(c.body); });
            EXPECT_EQ(error.description(), c.description);
            // Both accessors must carry the same text, so that code reading either one reports the
            // same sentence.
            EXPECT_STREQ(error.what(), c.description.c_str());
        }
    }
    // Well-formed tops with nothing in them are empty results, not failures.
    for (const auto& [read, body] : std::vector<std::pair<Reader, std::string>>{{pfam, R"({"count":0})"},
                                                                                {pfam, R"({"results":null})"},
                                                                                {klifsStructures, "[]"},
                                                                                {gpcrdb, "[]"}})
        EXPECT_EQ(read(body), 0u) << body;
}

// A success status with an error report, or with none of what the reply's
// format defines, is the service's failure, never an empty answer (which the
// fetcher would keep for good).
TEST(ServiceReplies, ErrorReportsAndEmptyObjectsAreNoAnswer) {
    const Reader sifts = [](std::string_view b) { return SiftsMapping::parse(b, "1abc", "v", "d").segments.size(); };
    const Reader uniprot = [](std::string_view b) { return UniProtFeatures::parse(b).features.size(); };
    // Longer than the 300 characters that a quoted error keeps, so the GPCRdb row can check the
    // cut: 400 go in, 300 and an ellipsis come out.
    const std::string longWords(400, 'x');
    struct Case {
        const char* reader;
        Reader read;
        std::string body;
        std::string description;
    };
    // The service's own words are tidied before they are quoted. " Internal error " loses its
    // outer spaces, several messages are joined with "; ", and an escape character turns into the
    // visible text \x1b. The words may sit in "detail", in "message", in a "messages" list or in a
    // "message" nested under "error".
    const std::vector<Case> cases{
        {"Pfam", pfam, "{}",
         R"(the Pfam reply is not an answer: it holds none of "count", "next", "previous" and "results")"},
        {"Pfam", pfam, R"({"detail":"Request was throttled. Expected available in 1 second."})",
         "the Pfam service answered with an error: Request was throttled. Expected available in 1 second."},
        {"Pfam", pfam, R"({"unexpected":"shape"})",
         R"(the Pfam reply is not an answer: it holds none of "count", "next", "previous" and "results")"},
        {"SIFTS", sifts, "{}", "the SIFTS reply is not an answer: it names no entry"},
        {"SIFTS", sifts, R"({"error":{"code":500,"message":" Internal error "},"status":500})",
         "the SIFTS service answered with an error: Internal error"},
        {"UniProt", uniprot,
         R"({"url":"https://rest.uniprot.org/uniprotkb/X.json","messages":["The 'accession' value has invalid format.","Try again."]})",
         "the UniProt service answered with an error: The 'accession' value has invalid format.; Try again."},
        {"KLIFS", klifsStructures, R"({"message":"Service unavailable\u001b[2J","status":503})",
         "the KLIFS service answered with an error: Service unavailable\\x1b[2J"},
        {"GPCRdb", gpcrdb, R"({"detail":")" + longWords + "\"}",
         "the GPCRdb service answered with an error: " + longWords.substr(0, 300) + "\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reader) + ": " + c.body);
        const ReplyError error = thrown<ReplyError>([&] { c.read(c.body); });
        // The reader column doubles as the expected source here, so it must hold the bare service
        // name, unlike the free labels of the table in the test above.
        EXPECT_EQ(error.source(), c.reader);
        EXPECT_EQ(error.description(), c.description);
    }
    // A member of the format's own, or one no error report has, makes an answer
    // (or the reader's own failure) of the rest.
    EXPECT_EQ(pfam(R"({"detail":"x","results":[]})"), 0u);
    // The member named after the entry makes this an answer, so the message beside it is ignored
    // and the error is the reader's own: the entry has no mapping.
    EXPECT_EQ(thrown<ResolverError>([&] { sifts(R"({"1abc":{},"message":"x"})"); }), ResolverError::noMapping("1abc"));
    // An empty object is a ReplyError for Pfam and SIFTS, but UniProt reports it as its own
    // malformed error.
    EXPECT_EQ(thrown<UniProtError>([&] { uniprot("{}"); }), UniProtError::malformed());
    // A status number without any words is not taken for an error report, so the object fails as a
    // reply of the wrong shape.
    EXPECT_EQ(thrown<DomainError>([&] { gpcrdb(R"({"status":404})"); }), DomainError::malformed("GPCRdb"));
}

TEST(ServiceReplies, RepliesAreParsedOnlyWithinTheirDepthAndSize) {
    // A result holding a list `levels` deep inside the reply's three.
    const auto pfamReply = [](std::size_t levels) {
        // The reply object, the results list and the result object make three levels, and the
        // brackets add the rest: 61 gives 64 levels and 62 gives 65. The brackets are closed so
        // that depth is the only thing wrong with the longer reply.
        return R"({"results":[{"x":)" + std::string(levels, '[') + std::string(levels, ']') + "}]}";
    };
    // At 64 levels the reply is still read. Its one result has no metadata and is skipped, hence
    // zero domains and no exception.
    EXPECT_EQ(Pfam::parse(pfamReply(61)).size(), 0u);
    const JSONError deep = thrown<JSONError>([&] { Pfam::parse(pfamReply(62)); });
    EXPECT_EQ(deep.kind(), JSONError::Kind::beyondLimits);
    EXPECT_EQ(deep.description(), "the Pfam reply is nested deeper than 64 levels; service replies are read to a depth of 64");
    // One byte over the bound. Blank text is no JSON either, so this message also shows that the
    // size is judged before the syntax.
    EXPECT_EQ(thrown<JSONError>([] { UniProtFeatures::parse(std::string((16u << 20) + 1, ' ')); }).description(),
              "the UniProt reply is 16777217 bytes; service replies are read up to 16777216 bytes");
    // 16 MB of "[", at the size bound, is refused by the depth of its first 65 bytes, with nothing built.
    EXPECT_EQ(thrown<JSONError>([] { SiftsMapping::parse(std::string(16u << 20, '['), "1abc", "v", "d"); }).kind(),
              JSONError::Kind::beyondLimits);
}

TEST(DomainReaders, PfamDomainsOfPIM1) {
    const auto domains = Pfam::parse(service("P11309_pfam.json"));
    ASSERT_EQ(domains.size(), 1u);
    // Both ends of a fragment belong to it; the count of 253 residues in the PIM1 annotation test
    // depends on that.
    EXPECT_EQ(domains[0], (PfamDomain{"PF00069", "Protein kinase domain", "domain", "IPR000719", {{38, 290}}}));
    EXPECT_EQ(domains[0].id(), "PF00069");
    EXPECT_EQ(domains[0].label(), "Protein kinase domain");
}

// A result needs a text accession and at least one usable fragment to become a domain. Skipping is
// silent: no exception is thrown and the caller just gets a shorter list.
TEST(DomainReaders, PfamResultsLackingValuesAreSkipped) {
    // One result of a reply, spliced into "results"; the proteins hold the fragments.
    const auto result = [](const std::string& metadata, const std::string& proteins) {
        // Both arguments are pasted in as raw JSON, so a case can pass null or a list of numbers
        // where objects are expected.
        return R"({"metadata":)" + metadata + R"(,"proteins":)" + proteins + "}";
    };
    const auto located = [](const std::string& fragments) {
        return R"([{"entry_protein_locations":[{"fragments":)" + fragments + "}]}]";
    };
    // Complete metadata, so a case that uses it can lose its domain only through its proteins.
    const std::string full = R"({"accession":"PF1","name":"One","type":"family","integrated":"IPR1"})";
    struct Case {
        const char* what;
        std::string results;
        std::vector<PfamDomain> domains;
    };
    // The first row shows the fallbacks: the name becomes the accession, the type becomes
    // "domain", and a null "integrated" stays empty. Fragment ends must be whole numbers: 6.0 to 8
    // is kept as {6, 8}, while "2", 2.5 or a missing end drops just that fragment. A stray 3 among
    // the fragments discards the entire list, so the good fragment beside it is lost and the
    // domain with it. Fragments from several proteins and locations are pooled in reply order.
    const std::vector<Case> cases{
        {"defaults",
         result(R"({"accession":"PF2","integrated":null})", located(R"([{"start":3,"end":9}])")),
         {{"PF2", "PF2", "domain", std::nullopt, {{3, 9}}}}},
        {"end before start", result(full, located(R"([{"start":50,"end":40}])")), {}},
        {"one end missing or mistyped",
         result(full, located(R"([{"start":1},{"start":"2","end":5},{"start":2.5,"end":5},{"start":6.0,"end":8}])")),
         {{"PF1", "One", "family", "IPR1", {{6, 8}}}}},
        {"fragments of two proteins and two locations",
         result(full, R"([{"entry_protein_locations":[{"fragments":[{"start":1,"end":5}]},)"
                      R"({"fragments":[{"start":7,"end":9}]}]},)"
                      R"({"entry_protein_locations":[{"fragments":[{"start":20,"end":30}]}]}])"),
         {{"PF1", "One", "family", "IPR1", {{1, 5}, {7, 9}, {20, 30}}}}},
        {"no metadata", R"({"proteins":)" + located(R"([{"start":1,"end":5}])") + "}", {}},
        {"accession not text", result(R"({"accession":69})", located(R"([{"start":1,"end":5}])")), {}},
        {"no proteins", result(full, "null"), {}},
        {"proteins not all objects", result(full, "[1]"), {}},
        {"fragments not all objects", result(full, located(R"([{"start":1,"end":5}, 3])")), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Pfam::parse(R"({"results":[)" + c.results + "]}"), c.domains) << c.what;
    // A results list holding anything but objects counts as absent.
    EXPECT_TRUE(Pfam::parse(R"({"results":[)" + cases[0].results + ",7]}").empty());
    // A skipped result leaves its neighbours in order.
    EXPECT_EQ(Pfam::parse(R"({"results":[)" + cases[0].results + "," + cases[1].results + "," + cases[3].results + "]}")
                  .size(),
              2u);
}

TEST(DomainReaders, KlifsStructuresOfPIM1) {
    const auto structures = Klifs::parseStructures(service("7xsv_klifs_structures.json"));
    ASSERT_EQ(structures.size(), 1u);
    EXPECT_EQ(structures[0], (KlifsStructure{13964, "PIM1", "A", "in", "in", "I4M"}));
    // The summary takes in the kinase and the two states, but neither the chain nor the ligand.
    EXPECT_EQ(structures[0].summary(), "PIM1 · DFG-in · αC-in");
}

TEST(DomainReaders, KlifsTextsOfNaOrNothingAreNone) {
    struct Case {
        std::string element;
        std::optional<KlifsStructure> record;
    };
    // A missing kinase becomes the text "kinase" and a missing chain becomes "A", while the two
    // states and the ligand stay empty. Case matters: the kinase "na" is no value, but "NA" is
    // kept as a name. The structure id has no fallback: 7.0 is read as 7, but "7", 7.5 or no id at
    // all drops the record.
    const std::vector<Case> cases{
        {R"({"structure_ID":7,"kinase":"na","chain":"","DFG":"na","aC_helix":"out","ligand":""})",
         KlifsStructure{7, "kinase", "A", std::nullopt, "out", std::nullopt}},
        {R"({"structure_ID":7,"kinase":"EGFR","chain":"B","DFG":"out-like","aC_helix":null,"ligand":5})",
         KlifsStructure{7, "EGFR", "B", "out-like", std::nullopt, std::nullopt}},
        {R"({"structure_ID":7,"kinase":"NA","chain":"na"})", KlifsStructure{7, "NA", "A", {}, {}, {}}},
        {R"({"structure_ID":7.0})", KlifsStructure{7, "kinase", "A", {}, {}, {}}},
        {R"({"kinase":"EGFR"})", std::nullopt},
        {R"({"structure_ID":"7"})", std::nullopt},
        {R"({"structure_ID":7.5})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto records = Klifs::parseStructures("[" + c.element + "]");
        // An empty list becomes an empty optional, so dropped and kept records share one expected
        // column. The emptiness test has to come first, because records[0] must not be read from
        // an empty vector.
        EXPECT_EQ(records.empty() ? std::nullopt : std::optional(records[0]), c.record) << c.element;
    }
    // An unknown state loses its whole part, separator included, so no bare "DFG-" is left in the
    // text.
    EXPECT_EQ((KlifsStructure{7, "kinase", "A", std::nullopt, "out", std::nullopt}).summary(), "kinase · αC-out");
}

TEST(DomainReaders, KlifsPocketOfPIM1) {
    const auto pocket = Klifs::parsePocket(service("7xsv_klifs_pocket.json"));
    ASSERT_EQ(pocket.size(), 12u);
    EXPECT_EQ(pocket[0], (KlifsPosition{"I.1", 44}));
    // The region itself may hold a dot, so the label cannot simply be cut at its first one; that
    // would leave "g" here.
    EXPECT_EQ(pocket[2].region(), "g.l");
    EXPECT_EQ(pocket[4], (KlifsPosition{"αC.24", 89}));
    // The gap in the hinge keeps its place, with no residue.
    EXPECT_EQ(pocket[8], (KlifsPosition{"hinge.48", std::nullopt}));
    EXPECT_EQ(pocket[11], (KlifsPosition{"xDFG.83", 188}));
    EXPECT_EQ(pocket[11].region(), "xDFG");
}

TEST(DomainReaders, KlifsPocketResidueNumbers) {
    struct Case {
        std::string xray; // the JSON value, or empty to leave the key out
        std::optional<std::int64_t> residue;
    };
    // A residue number is read only from JSON text made of at most one sign and then digits to the
    // end. So "+7" gives 7, while " 12", "12a", "+-1" and the bare number 121 give none. The long
    // run of nines does not fit in 64 bits and gives none too, not a wrapped or clamped value.
    const std::vector<Case> cases{
        {R"("121")", 121}, {R"("+7")", 7},   {R"("-3")", -3},  {R"("_")", std::nullopt},
        {R"("")", {}},     {R"("12a")", {}}, {R"(" 12")", {}}, {R"("+-1")", {}},
        {"121", {}},       {"null", {}},     {"", {}},         {R"("99999999999999999999")", {}},
    };
    for (const auto& c : cases) {
        const std::string element = c.xray.empty() ? R"({"KLIFS_position":"GK.45"})"
                                                   : R"({"KLIFS_position":"GK.45","Xray_position":)" + c.xray + "}";
        // The position is expected in every row: an unreadable number empties the residue but does
        // not remove the entry.
        EXPECT_EQ(Klifs::parsePocket("[" + element + "]"), (std::vector<KlifsPosition>{{"GK.45", c.residue}}))
            << element;
    }
    // Without a text label the position is dropped; its neighbours stay.
    EXPECT_EQ(Klifs::parsePocket(
                  R"([{"KLIFS_position":"I.1","Xray_position":"44"},{"Xray_position":"45"},)"
                  R"({"KLIFS_position":2,"Xray_position":"46"},{"KLIFS_position":"hinge","Xray_position":"121"}])"),
              (std::vector<KlifsPosition>{{"I.1", 44}, {"hinge", 121}}));
    // Without a dot the whole label is the region.
    EXPECT_EQ((KlifsPosition{"hinge", 121}).region(), "hinge");
}

TEST(DomainReaders, GPCRdbResiduesOfRhodopsin) {
    const auto residues = GPCRdb::parse(service("opsd_bovin_gpcrdb.json"));
    ASSERT_EQ(residues.size(), 11u);
    EXPECT_EQ(residues[0], (GPCRdbResidue{1, "N-term", std::nullopt}));
    // The third entry is residue 34, so the reply has gaps and a list index must not be used as a
    // sequence number.
    EXPECT_EQ(residues[2], (GPCRdbResidue{34, "TM1", "1.29x29"}));
    // Gathers the residue numbers under their segment names in reply order; the 11 residues here
    // give six segments.
    const auto segments = GPCRdb::segments(residues);
    std::vector<std::string> names;
    for (const auto& s : segments) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"N-term", "TM1", "ICL1", "TM2", "H8", "C-term"}));
    EXPECT_EQ(segments[1].positions, (std::vector<std::int64_t>{34, 35, 36}));

    // Residues lacking an integer number or a text segment are skipped.
    EXPECT_EQ(GPCRdb::parse(R"([{"sequence_number":3,"protein_segment":"TM1","display_generic_number":7},)"
                            R"({"sequence_number":"4","protein_segment":"TM1"},)"
                            R"({"sequence_number":4.5,"protein_segment":"TM1"},)"
                            R"({"sequence_number":5,"protein_segment":null},)"
                            R"({"sequence_number":6,"protein_segment":"ICL1","display_generic_number":"12.48x48"}])"),
              (std::vector<GPCRdbResidue>{{3, "TM1", std::nullopt}, {6, "ICL1", "12.48x48"}}));
}

TEST(DomainReaders, GPCRdbProteinNameOnlyFromAPlainEntryName) {
    const std::string longest(32, 'A');
    struct Case {
        std::string entryName;
        std::optional<std::string> protein;
    };
    // Names of 1 to 32 ASCII letters, digits or underscores pass and come back in lower case.
    // Anything else gives no name at all, not a cleaned-up one. The last entry needs its explicit
    // length of 6: a plain literal would end at the zero byte and become "OPSD", which would pass.
    const std::vector<Case> cases{
        {"OPSD_BOVIN", "opsd_bovin"},   {"ADRB2_HUMAN", "adrb2_human"},
        {"P11309", "p11309"},           {longest, std::string(32, 'a')},
        {longest + "A", std::nullopt},  {"", std::nullopt},
        {"../admin", std::nullopt},     {"OPSD BOVIN", std::nullopt},
        {"opsd%2Fbovin", std::nullopt}, {"OPSD_BOVIN?format=xml", std::nullopt},
        {"ÉCLAT_HUMAN", std::nullopt},  {std::string("OPSD\0X", 6), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(GPCRdb::proteinName(c.entryName), c.protein) << c.entryName;
}

// Pfam domains placed on PIM1 (7XSV) through its SIFTS mapping. The entry's
// author numbers are UniProt positions, which checks the mapping's arithmetic
// from outside.
TEST(DomainAnnotations, PfamDomainOnPIM1) {
    const Structure pim1 = MMCIFReader::read(fixtures / "mmcif/7xsv.cif");
    const SiftsMapping mapping = SiftsMapping::parse(service("7xsv_sifts.json"), "7xsv", "test", "2026-12-20");
    const auto domains = Pfam::parse(service("P11309_pfam.json"));
    // The result is keyed by index into the structure's residues, not by any residue number, so
    // the expected map below uses the loop index.
    const auto assigned = DomainAnnotations::assign(domains, pim1, mapping);

    std::map<std::int64_t, std::string> expected;
    for (std::int64_t r = 0; r < pim1.residueCount(); ++r) {
        const Residue& residue = pim1.residues[std::size_t(r)];
        // The label number is required as well, because waters and ligands can have author numbers
        // in this range without belonging to the protein sequence.
        if (residue.labelSeqID && residue.authSeqID && *residue.authSeqID >= 38 && *residue.authSeqID <= 290)
            expected[r] = "Protein kinase domain";
    }
    // 290 - 38 + 1 = 253, so every position of the domain has its residue. The count also keeps
    // two empty maps from passing as equal.
    EXPECT_EQ(expected.size(), 253u);
    EXPECT_EQ(assigned, expected);
    EXPECT_TRUE(DomainAnnotations::assign({}, pim1, mapping).empty());
}

TEST(DomainAnnotations, FirstSegmentAndFirstDomainWin) {
    // Chain A label 1..6; label 3 is covered by two segments of the chain.
    StructureBuilder b;
    b.chain("A");
    for (std::int64_t n = 1; n <= 6; ++n) b.residue("ALA", n).atom("CA", "C", 0, 0, 0);
    b.chain("B");
    b.residue("ALA", 1).atom("CA", "C", 0, 0, 0);
    b.residue("HOH", 50).hetatm("O", "O", 0, 0, 0);
    Structure s = b.build();
    // Residues 0 to 5 are chain A, 6 is the alanine of chain B and 7 is the water; adding a
    // residue above would shift this index.
    s.residues.mutate()[7].labelSeqID.reset(); // the water
    SiftsMapping mapping;
    // In chain A, labels 1 to 3 are UniProt 101 to 103 and labels 3 to 6 are 203 to 206. If chains
    // were not compared, the chain C segment would put the alanine of chain B at position 1 and so
    // into "third".
    mapping.segments = {SiftsSegment{"A", "A", 1, "P1", "X", {}, {}, 1, 3, 101, 103, 1, 1},
                        SiftsSegment{"A", "A", 1, "Q2", "Y", {}, {}, 3, 6, 203, 206, 1, 1},
                        SiftsSegment{"C", "C", 1, "P1", "X", {}, {}, 1, 60, 1, 60, 1, 1}};
    // Label 1 is UniProt 101, which "second" covers before "third". Label 4 is 204 and label 6 is
    // 206, both left to "third" alone. Label 5 is 205, where "second" again comes before "third".
    // The wide last domain catches whatever the earlier two miss, so a wrong position still shows
    // up as a wrong name.
    const std::vector<PfamDomain> domains{
        {"PF1", "first", "domain", std::nullopt, {{102, 103}}},
        {"PF2", "second", "domain", std::nullopt, {{90, 102}, {205, 205}}},
        {"PF3", "third", "domain", std::nullopt, {{1, 1000}}},
    };
    // Label 3 goes to UniProt 103 through the first segment (203 would give
    // "third"); the overlap at 102 takes the first domain; chain B has no
    // segment of its own and the water no label number.
    EXPECT_EQ(DomainAnnotations::assign(domains, s, mapping),
              (std::map<std::int64_t, std::string>{
                  {0, "second"}, {1, "first"}, {2, "first"}, {3, "third"}, {4, "second"}, {5, "third"}}));
}

} // namespace
} // namespace quib
