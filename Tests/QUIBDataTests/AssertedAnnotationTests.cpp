/*
 * Checks annotations that a person attaches to residues: their version history, their creation
 * from an atom selection, the one-line record of what was frozen, finding the residues again in a
 * structure, and their JSON form. A small built structure with repeated residue numbers and a
 * second model serves the residue tests. Revisions append to the history and leave earlier
 * versions as they were. Encoded sets must decode to an equal value, and damaged or newer
 * documents must fail with a definite kind of error.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "BuiltStructures.hpp"
#include "Thrown.hpp"
#include "QUIBCore/Dates.hpp"
#include "QUIBData/Annotations/AssertedAnnotation.hpp"
#include "QUIBData/Annotations/JSONError.hpp"

using namespace quib;
using namespace std::chrono_literals;
using quib::testing::AtomExtras;
using quib::testing::StructureBuilder;
using quib::testing::thrown;

namespace {

// The parsed optional is dereferenced unchecked, so only well-formed ISO 8601 text may be passed.
AssertionVersion::Time at(const char* iso) { return *dates::parseISO8601(iso); }

AssertedResidue residue(std::string chain, std::int64_t number, std::optional<std::string> comp = std::nullopt,
                        std::optional<std::string> code = std::nullopt) {
    return {std::move(chain), number, std::move(comp), std::move(code)};
}

AssertedAnnotation made(std::vector<AssertedResidue> residues, NumberingFrame frame = NumberingFrame::author()) {
    // The identifier is fixed so that JSON and error texts can be compared, which also means that
    // two annotations made here share it. The extra 750 ms gives the constructor a fraction of a
    // second to drop.
    return AssertedAnnotation(*UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), "1ABC", std::move(frame),
                              "catalytic triad", std::move(residues), "ana", at("2026-12-17T09:30:15Z") + 750ms);
}

// Chain A: HIS 57, ASP 102 twice (plain, then with insertion code A), SER 195 with two atoms, a residue without
// an author number; chain B: ALA 120 with a label chain "C". Model 2 repeats chain A with HIS 57 now GLY.
Structure structure() {
    // Residue rows are 0 HIS 57, 1 ASP 102, 2 GLU 102, 3 SER 195, 4 UNL, 5 ALA 120 and 6 GLY 57.
    // SER has two atoms, so atom indices run one ahead of rows after it: UNL is atom 5 and ALA
    // atom 6. The tests below use these numbers directly, so a residue added in the middle would
    // shift them.
    return StructureBuilder("1ABC")
        .chain("A")
        .residue("HIS", 57)
        .atom("CA", "C", 0, 0, 0)
        .residue("ASP", 102)
        .atom("CA", "C", 1, 0, 0)
        .residue("GLU", 102)
        .atom("CA", "C", 2, 0, 0)
        .residue("SER", 195)
        .atom("CA", "C", 3, 0, 0)
        .atom("OG", "O", 3, 1, 0)
        .residue("UNL")
        .atom("C1", "C", 4, 0, 0)
        .chain("B", "1", "C")
        .residue("ALA", 120)
        .atom("CA", "C", 5, 0, 0)
        .chain("A")
        .residue("GLY", 57)
        .atom("CA", "C", 0, 0, 0, AtomExtras{.model = 2})
        .build();
}

Structure withInsertionCode() {
    Structure s = structure();
    // Row 2 is the GLU at 102. With code A it can be told apart from the ASP that has the same
    // chain and number.
    s.residues.mutate()[2].insCode = "A";
    return s;
}

} // namespace

TEST(AssertedAnnotations, VersionsAreWholeSecondsAndOnlyAppended) {
    AssertedAnnotation a = made({residue("A", 57, "HIS")});
    EXPECT_EQ(a.current().created, at("2026-12-17T09:30:15Z"));
    EXPECT_EQ(a.version(), 1);
    a.revise("v2", {}, std::nullopt, at("2026-12-18T00:00:00Z"));
    // The 999 ms must be cut off, not rounded up to the next second.
    a.revise("v3", {residue("A", 1)}, "bo", at("2026-12-19T00:00:00Z") + 999ms);
    // A copy is taken before the next revision so that the stored third version can be compared
    // with what it was.
    const AssertionVersion third = a.current();
    a.revise("v4", {residue("A", 2)}, std::nullopt, at("2026-12-20T00:00:00Z"));
    EXPECT_EQ(a.version(), 4);
    EXPECT_EQ(a.text(), "v4");
    EXPECT_EQ(a.residues(), (std::vector<AssertedResidue>{residue("A", 2)}));
    ASSERT_EQ(a.history().size(), 4u);
    EXPECT_EQ(a.history()[2], third);
    EXPECT_EQ(third.created, at("2026-12-19T00:00:00Z"));
    EXPECT_EQ(a.history()[0].text, "catalytic triad");
}

TEST(AssertedAnnotations, FreezingRecordsEachResidueOnceAndCountsTheUnnumbered) {
    const Structure s = withInsertionCode();
    // Both atoms of SER 195, the coded ASP, and the residue with no author number.
    const auto frozen = AssertedAnnotation::freeze(Selection(s.atomCount(), {2, 3, 4, 5}), "site", s, "1abc");
    const AssertedAnnotation& a = frozen.annotation;
    EXPECT_EQ(frozen.unnumbered, 1);
    EXPECT_EQ(a.residues(), (std::vector<AssertedResidue>{residue("A", 102, "GLU", "A"), residue("A", 195, "SER")}));
    EXPECT_EQ(a.frame(), NumberingFrame::author());
    EXPECT_EQ(a.structureID(), "1abc");
    EXPECT_EQ(a.current().author, std::nullopt);
    // This annotation is stamped with the current time, so the test can only ask that flooring to
    // seconds changes nothing.
    EXPECT_EQ(a.current().created, std::chrono::floor<std::chrono::seconds>(a.current().created));
    // Each freeze gets an identifier of its own, even for the same structure.
    EXPECT_NE(AssertedAnnotation::freeze(Selection(s.atomCount(), {0}), "x", s, "1abc").annotation.id(), a.id());

    // A selection made up only of unnumbered residues still yields an annotation, with an empty
    // residue list, and the record says so in words.
    const auto none = AssertedAnnotation::freeze(Selection(s.atomCount(), {5}), "x", s, "1abc");
    EXPECT_TRUE(none.annotation.residues().empty());
    EXPECT_EQ(none.unnumbered, 1);
    EXPECT_EQ(AssertedAnnotation::frozenRecord(none.annotation, none.unnumbered),
              "resolved to NO residues \u2014 nothing was recorded");
}

TEST(AssertedAnnotations, FrozenRecords) {
    struct Case {
        std::vector<AssertedResidue> residues;
        std::int64_t unnumbered;
        std::string record;
    };
    // Up to five residues are written out; a sixth turns into "1 more". The unnumbered remark
    // appears only for a count above zero. If either the chain or the component name is unfit,
    // both are left out and the number stands alone: chain ABCDEF with ALA 3 is written as 3.
    const std::vector<Case> cases = {
        {{residue("A", 57, "HIS"), residue("A", 102, "ASP"), residue("A", 195, "SER")},
         0,
         "v1 \u00B7 3 residue(s): HIS57/A, ASP102/A, SER195/A"},
        {{residue("A", 1, "G"), residue("A", 2, "G"), residue("A", 3, "G"), residue("A", 4, "G"), residue("A", 5)},
         2,
         "v1 \u00B7 5 residue(s): G1/A, G2/A, G3/A, G4/A, 5/A; 2 residue(s) have no author number and were not "
         "recorded"},
        {{residue("A", 1, "G"), residue("A", 2, "G"), residue("A", 3, "G"), residue("A", 4, "G"), residue("A", 5, "G"),
          residue("A", 6, "G")},
         0,
         "v1 \u00B7 6 residue(s): G1/A, G2/A, G3/A, G4/A, G5/A \u2026 1 more"},
        // Identifiers that could break out of the frozen line are never written.
        {{residue("A\n", 1, "HIS"), residue("B", 2, "X]\nshow"), residue("ABCDEF", 3, "ALA"), residue("", 4, "ALA"),
          residue("Cc9", -5, "A1B2C")},
         0,
         "v1 \u00B7 5 residue(s): 1, 2, 3, 4, A1B2C-5/Cc9"},
    };
    for (const Case& c : cases) EXPECT_EQ(AssertedAnnotation::frozenRecord(made(c.residues), c.unnumbered), c.record);
    AssertedAnnotation revised = made({residue("A", 1, "G")});
    // The record shows the current version number, so one revision moves it from v1 to v2.
    revised.revise("again", {residue("A", 1, "G")}, std::nullopt, at("2026-12-18T00:00:00Z"));
    EXPECT_EQ(AssertedAnnotation::frozenRecord(revised, 0), "v2 \u00B7 1 residue(s): G1/A");
}

TEST(AssertedAnnotations, ResiduesAreFoundAgainInTheFirstModelWithTheirInsertionCodes) {
    const Structure s = withInsertionCode();
    // B 121 does not exist and must be reported. A 195 names no component, so whatever residue
    // stands at that number matches.
    const AssertedAnnotation a = made({residue("A", 57, "HIS"), residue("A", 102, "ASP"), residue("A", 102, "GLU", "A"),
                                       residue("B", 120, "ALA"), residue("B", 121, "ALA"), residue("A", 195)});
    // HIS 57 is the first model's row, not the GLY of model 2.
    EXPECT_EQ(a.residueIndices(s), (std::set<std::int64_t>{0, 1, 2, 3, 5}));
    EXPECT_EQ(a.residuesThatNoLongerMatch(s), (std::vector<AssertedResidue>{residue("B", 121, "ALA")}));

    // Mutated: still found, reported.
    Structure mutated = s;
    // Finding goes by chain, number and insertion code. The component name serves only to report a
    // mismatch, so row 0 is still found after HIS became ALA.
    mutated.residues.mutate()[0].compID = "ALA";
    EXPECT_TRUE(a.residueIndices(mutated).contains(0));
    EXPECT_EQ(a.residuesThatNoLongerMatch(mutated),
              (std::vector<AssertedResidue>{residue("A", 57, "HIS"), residue("B", 121, "ALA")}));

    // Without insertion codes the second 102 row is a different residue: the first row is named by both.
    const AssertedAnnotation plain = made({residue("A", 102, "ASP")});
    EXPECT_EQ(plain.residueIndices(structure()), (std::set<std::int64_t>{1}));
    EXPECT_TRUE(plain.residuesThatNoLongerMatch(structure()).empty());

    // Label frame: label chain and number; UniProt and schemes report nothing.
    const AssertedAnnotation labelled =
        made({residue("C", 120, "GLY"), residue("B", 120, "ALA")}, NumberingFrame::label());
    EXPECT_EQ(labelled.residueIndices(s), (std::set<std::int64_t>{5}));
    EXPECT_EQ(labelled.residuesThatNoLongerMatch(s),
              (std::vector<AssertedResidue>{residue("C", 120, "GLY"), residue("B", 120, "ALA")}));
    // No residue A 1 exists, yet the list is empty: in this frame an empty answer means not
    // checked, not a match.
    EXPECT_TRUE(made({residue("A", 1, "X")}, NumberingFrame::uniprot("P1")).residuesThatNoLongerMatch(s).empty());
}

TEST(AnnotationSets, RoundTripWithSortedKeysAndWholeSecondDates) {
    // One residue lacks a component and the other an insertion code, so the round trip covers
    // absent optional fields as well as present ones.
    AssertedAnnotation a = made({residue("A", 57, "HIS"), residue("A", 58, std::nullopt, "B")});
    a.revise("revised", {}, std::nullopt, at("2026-12-18T01:02:03Z"));
    const AnnotationSet set({a, made({}, NumberingFrame::scheme("GPCRdb"))});
    const std::string json = set.encoded();
    EXPECT_NE(json.find("\"created\": \"2026-12-17T09:30:15Z\""), std::string::npos);
    EXPECT_NE(json.find("\"id\": \"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\""), std::string::npos);
    // These comparisons use the first occurrence of each key to show alphabetical order at two
    // levels, the document and a version.
    EXPECT_LT(json.find("\"annotations\""), json.find("\"formatVersion\""));
    EXPECT_LT(json.find("\"author\": \"ana\""), json.find("\"created\""));
    EXPECT_NE(json.find('\n'), std::string::npos);
    EXPECT_EQ(AnnotationSet::decoded(json), set);
}

TEST(AnnotationSets, FormatsAndRefusals) {
    // The text stops right after the created key; each case appends its own value and the closing
    // brace.
    const std::string version = R"({"version":1,"text":"t","residues":[{"chain":"A","number":5}],"created":)";
    // The format is spliced in as raw JSON text, so cases can pass 1.0 or 1.5 as well as whole
    // numbers. The identifier is in lower case here, while messages print it in upper case.
    const auto document = [&](const std::string& format, const std::string& history) {
        return R"({"formatVersion":)" + format +
               R"(,"annotations":[{"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","structureID":"1ABC",)"
               R"("frame":{"author":{}},"history":[)" +
               history + "]}]}";
    };
    const std::string good = version + R"("2026-12-17T09:30:15Z"})";
    // Format 0 is still read, and 1.0 counts as the whole number 1, unlike 1.5 below.
    for (const std::string format : {"0", "1", "1.0"}) {
        const AnnotationSet set = AnnotationSet::decoded(document(format, good));
        ASSERT_EQ(set.annotations.size(), 1u) << format;
        EXPECT_EQ(set.annotations[0].current().author, std::nullopt);
        EXPECT_EQ(set.annotations[0].residues(), (std::vector<AssertedResidue>{residue("A", 5)}));
    }
    const auto newer = thrown<AnnotationError>([&] { AnnotationSet::decoded(document("2", good)); });
    EXPECT_EQ(newer, AnnotationError::unsupportedFormat(2));
    EXPECT_EQ(newer.description(),
              "Annotation file format 2 is newer than this build understands. Refusing rather than guessing at its "
              "meaning.");
    // Reading errors come before the format number.
    EXPECT_EQ(thrown<JSONError>([&] { AnnotationSet::decoded(document("2", version + "null}")); }).detail(), "created");

    // An empty history is valid JSON of the right shape, so it is refused with an annotation error
    // and not a JSON one.
    const auto empty = thrown<AnnotationError>([&] { AnnotationSet::decoded(document("1", "")); });
    EXPECT_EQ(empty.kind(), AnnotationError::Kind::emptyHistory);
    EXPECT_EQ(empty.description(), "the annotation E621E1F8-C36C-495A-93FC-0C247A3E6E5F has no versions");

    struct Refused {
        std::string json;
        JSONError::Kind kind;
    };
    for (
        const Refused& r : {
            // An unclosed brace is plain bad JSON. In the next case the root object and 32 arrays
            // make 33 levels, and although those brackets are unclosed too, the depth limit is
            // what gets reported. The last case also has an empty history, but the bad identifier
            // is reported first.
            Refused{"{", JSONError::Kind::notJSON},
            // Seven levels are what a set needs; past 32 it is not parsed.
            Refused{R"({"formatVersion":1,"annotations":)" + std::string(32, '['), JSONError::Kind::beyondLimits},
            Refused{document("1", version + R"("2026-12-17 09:30"})"), JSONError::Kind::dataCorrupted},
            // A year the clock cannot count to.
            Refused{document("1", version + R"("1013-12-17T09:30:15Z"})"), JSONError::Kind::dataCorrupted},
            Refused{document("1", R"({"version":1,"text":"t","residues":[]})"), JSONError::Kind::keyNotFound},
            Refused{document("1", R"({"version":"1","text":"t","residues":[],"created":"2026-12-17T09:30:15Z"})"),
                    JSONError::Kind::typeMismatch},
            Refused{document("1.5", good), JSONError::Kind::typeMismatch},
            Refused{R"({"annotations":[]})", JSONError::Kind::keyNotFound},
            Refused{
                R"({"formatVersion":1,"annotations":[{"id":"nope","structureID":"x","frame":{"label":{}},"history":[]}]})",
                JSONError::Kind::dataCorrupted},
        })
        EXPECT_EQ(thrown<JSONError>([&] { AnnotationSet::decoded(r.json); }).kind(), r.kind) << r.json;
    // Thirty-three brackets are one more than the limit, the smallest input that goes past it.
    EXPECT_EQ(thrown<JSONError>([] { AnnotationSet::decoded(std::string(33, '[')); }).description(),
              "this file is nested deeper than 32 levels; annotation files are read to a depth of 32");
}
