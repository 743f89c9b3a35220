/*
 * Feeds hand-written SIFTS replies to SiftsMapping::parse and checks the segments, the errors and
 * the moves between label and UniProt numbers. The JSON is nested from the inside out: mapping
 * makes one range, accession wraps ranges under a UniProt name, reply wraps accessions under an
 * entry, and parsed reads the whole. The numbering frames, and the stored form of a mapping, are
 * checked by encoding and decoding them again. Failures are caught through thrown, so that their
 * kind and text can be compared.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <unordered_set>

#include "QUIBData/Annotations/JSONError.hpp"
#include "QUIBData/Annotations/SiftsMapping.hpp"
#include "Thrown.hpp"

using namespace quib;
using quib::testing::thrown;

namespace {

// One mapping object of a reply; extra members are spliced in as written.
std::string mapping(const std::string& chain, std::int64_t labelStart, std::int64_t labelEnd, std::int64_t unpStart,
                    std::int64_t unpEnd, const std::string& extra = "") {
    // Both chain names get the same value, and the author number is one less than the label start,
    // so a range from 3 carries author number 2. The end has no author number at all.
    return R"({"chain_id":")" + chain + R"(","struct_asym_id":")" + chain +
           R"(","entity_id":1,"start":{"residue_number":)" + std::to_string(labelStart) +
           R"(,"author_residue_number":)" + std::to_string(labelStart - 1) + R"(},"end":{"residue_number":)" +
           std::to_string(labelEnd) + R"(},"unp_start":)" + std::to_string(unpStart) + R"(,"unp_end":)" +
           std::to_string(unpEnd) + R"(,"identity":0.987,"coverage":0.5)" + extra + "}";
}

// The accessions are members already joined by commas; they go into the UniProt object unchanged.
std::string reply(const std::string& key, const std::string& accessions) {
    return R"({")" + key + R"(":{"UniProt":{)" + accessions + "}}}";
}

// The identifier is derived from the name, so P69905 reads back as P69905_HUMAN.
std::string accession(const std::string& name, const std::string& mappings) {
    return R"(")" + name + R"(":{"identifier":")" + name + R"(_HUMAN","mappings":[)" + mappings + "]}";
}

// The last two arguments are fixed texts that parse stores as sourceVersion and accessed.
SiftsMapping parsed(const std::string& body, const std::string& id = "1abc") {
    return SiftsMapping::parse(body, id, "2026-11", "2026-12-20");
}

// The JSON without its layout (the texts here hold no blanks).
std::string compact(std::string json) {
    std::erase_if(json, [](char c) { return c == ' ' || c == '\n'; });
    return json;
}

} // namespace

TEST(NumberingFrames, TextAndJSONForms) {
    EXPECT_EQ(NumberingFrame::author().describing(), "author");
    EXPECT_EQ(NumberingFrame::uniprot("P00533").describing(), "UniProt P00533");
    EXPECT_EQ(NumberingFrame::scheme("Ballesteros").describing(), "Ballesteros");
    EXPECT_EQ((FramedNumber{NumberingFrame::label(), 7, std::nullopt}).describing(), "7 [label]");
    // The insertion code follows the number without a gap, and the frame comes last in brackets.
    EXPECT_EQ((FramedNumber{NumberingFrame::scheme("X"), 12, "B"}).describing(), "12B [X]");
    EXPECT_EQ((FramedNumber{NumberingFrame::uniprot("P00533"), 212, std::nullopt}).describing(),
              "212 [UniProt P00533]");

    // A frame is written as an object with one key, the name of its case; a payload goes inside
    // under "_0", and a frame without one holds an empty object.
    EXPECT_EQ(compact(NumberingFrame::label().encoded()), R"({"label":{}})");
    EXPECT_EQ(compact(NumberingFrame::uniprot("P1").encoded()), R"({"uniprot":{"_0":"P1"}})");
    for (const NumberingFrame& frame : {NumberingFrame::author(), NumberingFrame::label(),
                                        NumberingFrame::uniprot("P69905"), NumberingFrame::scheme("GPCRdb")})
        EXPECT_EQ(NumberingFrame::decoded(frame.encoded()), frame) << frame.describing();
    // A key that names no frame is passed over when a known one stands beside it.
    EXPECT_EQ(NumberingFrame::decoded(R"({"author":{},"comment":1})"), NumberingFrame::author());

    const auto both = thrown<JSONError>([] { NumberingFrame::decoded(R"({"author":{},"label":{}})"); });
    EXPECT_EQ(both.kind(), JSONError::Kind::typeMismatch);
    EXPECT_EQ(both.description(), "Invalid number of keys found, expected one.");
    // With no known key the kind is the same as with two, a type mismatch. Only a known frame
    // without its payload, as in the next check, counts as a key not found.
    EXPECT_EQ(thrown<JSONError>([] { NumberingFrame::decoded(R"({"other":{}})"); }).kind(),
              JSONError::Kind::typeMismatch);
    EXPECT_EQ(thrown<JSONError>([] { NumberingFrame::decoded(R"({"uniprot":{}})"); }).kind(),
              JSONError::Kind::keyNotFound);

    // Equal values hash alike; the payload and the case both tell frames apart.
    std::unordered_set<FramedNumber> numbers = {{NumberingFrame::uniprot("A"), 1, std::nullopt},
                                                {NumberingFrame::uniprot("A"), 1, std::nullopt},
                                                {NumberingFrame::uniprot("B"), 1, std::nullopt},
                                                {NumberingFrame::scheme("A"), 1, std::nullopt}};
    // Four go in and three stay: the first two are equal, B differs in its payload and the scheme
    // A in its case.
    EXPECT_EQ(numbers.size(), 3u);
}

TEST(NumberingFrames, FramedNumberJSONLeavesOutAMissingInsertionCode) {
    const FramedNumber plain{NumberingFrame::author(), 145, std::nullopt};
    const FramedNumber coded{NumberingFrame::uniprot("P1"), -3, "A"};
    // An absent insertion code is left out on writing, but an explicit null is also accepted on
    // reading, as checked below.
    EXPECT_EQ(plain.encoded().find("insertionCode"), std::string::npos);
    EXPECT_EQ(FramedNumber::decoded(plain.encoded()), plain);
    EXPECT_EQ(FramedNumber::decoded(coded.encoded()), coded);
    EXPECT_EQ(FramedNumber::decoded(R"({"frame":{"label":{}},"number":4,"insertionCode":null})"),
              (FramedNumber{NumberingFrame::label(), 4, std::nullopt}));
    // The detail carries the name of the absent member.
    EXPECT_EQ(thrown<JSONError>([] { FramedNumber::decoded(R"({"frame":{"label":{}}})"); }).detail(), "number");
}

TEST(SiftsReplies, TheEntryIsFoundInEitherCaseOrAsTheOnlyOne) {
    const std::string body = accession("P69905", mapping("A", 3, 10, 25, 32));
    struct Case {
        std::string key, id;
    };
    // The first two cases differ from the requested id only in letter case. The third key matches
    // nothing and is taken because it is the only entry. In all three, pdbID is the id as
    // requested and not the key of the reply.
    for (const Case& c : {Case{"1ABC", "1abc"}, Case{"1abc", "1ABC"}, Case{"9zzz", "1abc"}}) {
        const SiftsMapping m = parsed(reply(c.key, body), c.id);
        EXPECT_EQ(m.pdbID, c.id);
        ASSERT_EQ(m.segments.size(), 1u) << c.key;
        const SiftsSegment& s = m.segments[0];
        // The 2 is the author number at the start, one below label 3, and the nullopt is the
        // author number that the end doesn't give. Then come labels 3 to 10 and UniProt numbers 25
        // to 32.
        EXPECT_EQ(s, (SiftsSegment{"A", "A", 1, "P69905", "P69905_HUMAN", 2, std::nullopt, 3, 10, 25, 32, 0.987, 0.5}));
        EXPECT_EQ(m.sourceVersion, "2026-11");
        EXPECT_EQ(m.accessed, "2026-12-20");
    }
    // The exact case form wins over another entry.
    const SiftsMapping m = parsed(R"({"0aaa":{"UniProt":{}},)" + reply("1abc", body).substr(1));
    EXPECT_EQ(m.segments.size(), 1u);
}

TEST(SiftsReplies, FailuresNameTheEntry) {
    // There are three levels of failure: text that isn't JSON, JSON whose top level isn't an
    // object, and an entry that yields no usable segment.
    EXPECT_EQ(thrown<JSONError>([] { parsed("not json"); }).kind(), JSONError::Kind::notJSON);
    const auto array = thrown<ResolverError>([] { parsed("[]"); });
    EXPECT_EQ(array, ResolverError::malformedSifts("1abc"));
    EXPECT_EQ(array.description(), "the SIFTS response for 1abc could not be read");
    // In turn: no UniProt member, a list in its place, a mapping that is a number, and a mapping
    // without any residue numbers. Each ends as an entry with no mapping.
    for (const std::string body :
         {R"({"1abc":{}})", R"({"1abc":{"UniProt":[]}})", R"({"1abc":{"UniProt":{"P1":{"mappings":[1]}}}})",
          R"({"1abc":{"UniProt":{"P1":{"mappings":[{"start":{},"end":{}}]}}}})"}) {
        const auto none = thrown<ResolverError>([&] { parsed(body); });
        EXPECT_EQ(none, ResolverError::noMapping("1abc")) << body;
        EXPECT_EQ(none.description(), "1abc has no UniProt mapping in SIFTS");
    }
    // The id is shown as it was given, with its case kept.
    EXPECT_EQ(ResolverError::notResolvedOffline("1ABC").description(),
              "1ABC is not in the local cache, and QUIB is offline");
}

TEST(SiftsReplies, LenientValuesAndSkippedMappings) {
    // Missing chain and author number; identity as an integer; a float that is
    // an exact integer reads as one, a fractional one does not.
    const std::string loose =
        R"({"start":{"residue_number":1},"end":{"residue_number":4.0},"unp_start":10,"unp_end":13,"identity":1})";
    // The helper's text is cut just before its identity member and given another tail, in which
    // identity is a string.
    const std::string textIdentity =
        mapping("B", 1, 2, 1, 2).substr(0, mapping("B", 1, 2, 1, 2).find(R"("identity")")) +
        R"("identity":"1","coverage":1})";
    const std::string fractional =
        R"({"chain_id":"C","start":{"residue_number":1},"end":{"residue_number":2},"unp_start":1.5,"unp_end":2})";
    const std::string missingEnd = R"({"chain_id":"D","start":{"residue_number":1},"unp_start":1,"unp_end":2})";
    const SiftsMapping m =
        parsed(reply("1abc", accession("P1", loose + "," + textIdentity + "," + fractional + "," + missingEnd)));
    // Of the four mappings, the one with the fractional start and the one without an end are
    // skipped, and the reply as a whole still succeeds.
    ASSERT_EQ(m.segments.size(), 2u);
    // The segment without a chain comes first because an empty name sorts before "B".
    const SiftsSegment& empty = m.segments[0];
    EXPECT_EQ(empty.authorChainID, "");
    EXPECT_EQ(empty.entityID, 0);
    EXPECT_EQ(empty.authorStart, std::nullopt);
    EXPECT_EQ(empty.labelEnd, 4);
    EXPECT_EQ(empty.identity, 1.0);
    EXPECT_EQ(empty.coverage, 0.0);
    EXPECT_EQ(m.segments[1].authorChainID, "B");
    // An identity given as text reads as 0 but doesn't cost the mapping its place.
    EXPECT_EQ(m.segments[1].identity, 0.0);
    // An empty chain name is matched literally: it finds the segment whose chain is empty, and
    // that segment does not answer for chain A.
    EXPECT_TRUE(m.uniprotNumber(2, ""));
    EXPECT_FALSE(m.uniprotNumber(2, "A"));
    // The stored form of a segment without author numbers has no such members.
    const SiftsMapping loneSegment{m.pdbID, {empty}, m.sourceVersion, m.accessed};
    EXPECT_EQ(loneSegment.encoded().find("authorStart"), std::string::npos);
    // Segment B has author number 0, one below its label start of 1. Zero is a value like others
    // and is written.
    EXPECT_NE(m.encoded().find("authorStart"), std::string::npos);
    EXPECT_EQ(SiftsMapping::decoded(m.encoded()), m);
}

TEST(SiftsReplies, NumbersThatWouldOverflowSkipTheirMapping) {
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // The start is min + 1 and not min because the helper itself subtracts one for the author
    // number.
    const std::string huge = mapping("A", min + 1, max, 1, 10);      // label length overflows
    // Label 100 would move to max - 10 + 99, which is 89 past the largest value.
    const std::string shifted = mapping("B", 1, 100, max - 10, max); // the offset leaves 64 bits
    const std::string beyond = R"({"chain_id":"C","start":{"residue_number":1},"end":{"residue_number":2},)"
                               R"("unp_start":1,"unp_end":18446744073709551615})"; // not an int64
    // Put last to show that reading goes on after the three skipped mappings.
    const std::string fine = mapping("D", 1, 5, 1, 5);
    const SiftsMapping m = parsed(reply("1abc", accession("P1", huge + "," + shifted + "," + beyond + "," + fine)));
    ASSERT_EQ(m.segments.size(), 1u);
    EXPECT_EQ(m.segments[0].authorChainID, "D");

    // A hand-made segment near the limits moves nothing out of range.
    SiftsMapping made;
    made.segments = {SiftsSegment{"A", "A", 1, "P1", "X", {}, {}, min, max, 0, max, 1, 1}};
    // The number of labels from min to max doesn't fit in 64 bits, so the length is given as 0.
    EXPECT_EQ(made.segments[0].length(), 0);
    // Label 0 lies 2^63 past the start, one more than an int64 can hold, so there is no answer.
    // Label min lies 0 past it and moves to UniProt number 0.
    EXPECT_EQ(made.uniprotNumber(0, "A"), std::nullopt);
    EXPECT_EQ(made.uniprotNumber(min, "A"), (std::pair<std::string, std::int64_t>{"P1", 0}));
}

TEST(SiftsMoves, WithinOneSegmentAndFirstSegmentWins) {
    // Chain A: accession A at label 1–50 and 60–120, B at 130–200, given out of order.
    const SiftsMapping m =
        parsed(reply("1abc", accession("B", mapping("A", 130, 200, 1, 71)) + "," +
                                 accession("A", mapping("A", 60, 120, 160, 220) + "," + mapping("A", 1, 50, 100, 149)) +
                                 "," + accession("C", mapping("B", 3, 10, 25, 32))));
    // Accession A is listed once although two segments carry it.
    EXPECT_EQ(m.accessions("A"), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(m.accessions("Z").empty());
    EXPECT_EQ(m.segments[0].labelStart, 1); // sorted by chain, then label start
    // Label 55 lies in the gap between 50 and 60, and a gap is not filled in from the segments on
    // either side.
    EXPECT_EQ(m.uniprotNumber(55, "A"), std::nullopt);
    EXPECT_EQ(m.uniprotNumber(60, "A"), (std::pair<std::string, std::int64_t>{"A", 160}));
    // The offset from the segment's start is carried over: 131 - 130 + 1 = 2.
    EXPECT_EQ(m.uniprotNumber(131, "A"), (std::pair<std::string, std::int64_t>{"B", 2}));

    struct Case {
        std::int64_t label;
        std::optional<std::int64_t> uniprot;
    };
    // Both ends belong to the range: 3 and 10 move to 25 and 32, while 2 and 11, one step outside,
    // have no answer.
    for (const Case& c : {Case{3, 25}, Case{10, 32}, Case{2, std::nullopt}, Case{11, std::nullopt}}) {
        const auto found = m.uniprotNumber(c.label, "B");
        EXPECT_EQ(found ? std::optional(found->second) : std::nullopt, c.uniprot) << c.label;
    }
    // The way back: 25 is the first UniProt number of accession C, so it returns the first label,
    // 3. The optional last argument limits the search to one chain, and chain A has no such
    // accession.
    EXPECT_EQ(m.labelSeq(25, "C"), 3);
    EXPECT_EQ(m.labelSeq(32, "C", "B"), 10);
    EXPECT_EQ(m.labelSeq(32, "C", "A"), std::nullopt);
    EXPECT_EQ(m.labelSeq(33, "C"), std::nullopt);

    // Two accessions over one label range: the smaller start wins, then the accession that sorts first.
    const SiftsMapping overlap = parsed(reply("1abc", accession("Q2", mapping("A", 1, 10, 1, 10)) + "," +
                                                          accession("Q1", mapping("A", 1, 10, 51, 60))));
    // Both label ranges start at 1, so the accession decides. Q1 wins although Q2 came first in
    // the reply, and label 5 gives 51 + 4 = 55 instead of 5.
    EXPECT_EQ(overlap.uniprotNumber(5, "A"), (std::pair<std::string, std::int64_t>{"Q1", 55}));
    // Without a chain, the chain that sorts first wins.
    const SiftsMapping chains =
        parsed(reply("1abc", accession("Q1", mapping("B", 1, 10, 1, 10) + "," + mapping("A", 21, 30, 1, 10))));
    // UniProt number 1 occurs in both chains. Chain A gives label 21, although chain B came first
    // and has the smaller label.
    EXPECT_EQ(chains.labelSeq(1, "Q1"), 21);
}

TEST(SiftsMappings, StoredFormRoundTripsAndRefusesMissingMembers) {
    const SiftsMapping m = parsed(reply("1abc", accession("P1", mapping("A", 1, 5, 7, 11))));
    EXPECT_EQ(SiftsMapping::decoded(m.encoded()), m);
    // The stored form is strict where a reply is read leniently: an absent member is an error that
    // carries its name.
    const auto missing = thrown<JSONError>([] { SiftsMapping::decoded(R"({"pdbID":"1abc","segments":[]})"); });
    EXPECT_EQ(missing.kind(), JSONError::Kind::keyNotFound);
    EXPECT_EQ(missing.description(), "the member \"sourceVersion\" is missing");
}
