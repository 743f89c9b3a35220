/*
 * Exercises EntityResolver against a stubbed transport, checking which lookups reach the network,
 * which are answered from memory or the cache, and which are refused. A resolver call goes first
 * to what that resolver already holds, then to the shared Fetcher, which consults its cache and
 * policy before the transport and writes to the ledger. The tests follow that path by counting
 * transport calls and reading the last ledger record. A fresh resolver on the same fetcher
 * bypasses the memory of an earlier one, so whether a test reuses or rebuilds the resolver decides
 * which layer it checks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../QUIBDataRemoteTests/RemoteTestSupport.hpp"
#include "BuiltStructures.hpp"
#include "Thrown.hpp"
#include "QUIBData/Annotations/EntityResolver.hpp"
#include "QUIBData/Annotations/JSONError.hpp"
#include "QUIBData/Annotations/ReplyError.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"

namespace quib {
namespace {

using testing::bytes;
using testing::thrown;

// A reference into the connector catalogue, so the host the policies allow and the host expected
// in the URL come from one place.
const ConnectorManifest& sifts = Connectors::sifts();

// Chain A: P69905 over label 1–10 (UniProt 2–11) and 20–30 (UniProt 30–40); chain B: nothing.
const std::string reply = R"({"1abc":{"UniProt":{"P69905":{"identifier":"HBA_HUMAN","mappings":[
    {"chain_id":"A","struct_asym_id":"A","entity_id":1,"start":{"residue_number":1},"end":{"residue_number":10},
     "unp_start":2,"unp_end":11,"identity":0.987,"coverage":1},
    {"chain_id":"A","struct_asym_id":"A","entity_id":1,"start":{"residue_number":20},"end":{"residue_number":30},
     "unp_start":30,"unp_end":40,"identity":1,"coverage":1}]}}}})";

class Resolving : public testing::FolderTest {
protected:
    // The base set-up runs first because the cache path is built from dir. The fetcher is made
    // here and not in a member initialiser for the same reason.
    void SetUp() override {
        FolderTest::SetUp();
        // The lambda reads body when it is called, so a test changes the next reply by assigning
        // to body. Tests that need a throw replace the whole function.
        transport->answer = [this](const std::string&) { return bytes(body); };
        fetcher = std::make_shared<Fetcher>(std::make_shared<ContentCache>(dir / "cache"), ledger,
                                            NetworkPolicy(false, {EgressClass::accession}, {sifts.host}), transport);
    }
    // Counts calls that got as far as the transport, including those whose answer threw; replies
    // from the cache or from a resolver's memory leave it unchanged.
    std::size_t sent() const { return transport->calls().size(); }

    std::string body = reply;
    std::shared_ptr<EgressLedger> ledger = std::make_shared<EgressLedger>();
    std::shared_ptr<testing::FakeTransport> transport = std::make_shared<testing::FakeTransport>();
    std::shared_ptr<Fetcher> fetcher;
};

// The mapping and the URL use the lower-case id, while the ledger reason keeps the spelling of the
// call that caused the request.
TEST_F(Resolving, OneRequestPerEntryWhateverItsCase) {
    EntityResolver resolver(fetcher);
    const SiftsMapping upper = resolver.sifts("1ABC");
    EXPECT_EQ(upper.pdbID, "1abc");
    // The reply text holds no version, so this value has to reach the mapping from outside the
    // JSON body.
    EXPECT_EQ(upper.sourceVersion, "2026-11");
    EXPECT_EQ(upper.accessed, Aligner::today());
    EXPECT_EQ(resolver.sifts("1abc"), upper);
    ASSERT_EQ(sent(), 1u);
    EXPECT_EQ(transport->calls()[0].url, "https://" + sifts.host + "/pdbe/api/mappings/uniprot/1abc");
    // Two lookups, one record: the repeat is answered by the resolver itself and does not touch
    // the ledger.
    const auto records = ledger->all();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].reason, "map 1ABC chains to UniProt");
    // A reason of the caller's own, even empty, is what the ledger records.
    EntityResolver other(fetcher);
    // A second resolver is needed here, because the first would answer from memory and record
    // nothing.
    other.sifts("1abc", "");
    EXPECT_EQ(ledger->all().back().reason, "");
}

TEST_F(Resolving, ClosedNetworkServesTheCacheOrSaysItIsOffline) {
    // Each resolver in this test is a temporary, so nothing is remembered between calls and the
    // second lookup has to find its answer in the cache.
    EntityResolver(fetcher).sifts("1abc");
    fetcher->setPolicy(NetworkPolicy::airGap());
    EXPECT_EQ(EntityResolver(fetcher).sifts("1ABC").segments.size(), 2u);
    EXPECT_EQ(ledger->all().back().decision, EgressDecision::servedFromCache);

    // This error keeps the caller's mixed-case spelling, unlike noMapping for a well-formed id,
    // which carries the lower-case form.
    const auto offline = thrown<ResolverError>([&] { EntityResolver(fetcher).sifts("2Xyz"); });
    EXPECT_EQ(offline, ResolverError::notResolvedOffline("2Xyz"));
    EXPECT_EQ(offline.description(), "2Xyz is not in the local cache, and QUIB is offline");

    // No transport at all reads the same.
    Fetcher bare(std::make_shared<ContentCache>(dir / "other"), ledger,
                 NetworkPolicy(false, {EgressClass::accession}, {sifts.host}), std::make_shared<NoTransport>());
    // bare lives on the stack, so the shared pointer gets a deleter that does nothing; the default
    // one would delete an object that was not allocated with new.
    const auto none =
        thrown<ResolverError>([&] { EntityResolver(std::shared_ptr<Fetcher>(&bare, [](Fetcher*) {})).sifts("3DEF"); });
    EXPECT_EQ(none.kind(), ResolverError::Kind::notResolvedOffline);
    EXPECT_EQ(sent(), 1u);
}

TEST_F(Resolving, FailuresPassOnAndAreNotMemoised) {
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // returning void.
    transport->answer = [](const std::string&) -> std::vector<std::uint8_t> {
        throw FetchError::httpStatus(404, sifts.host);
    };
    EntityResolver resolver(fetcher);
    EXPECT_EQ(thrown<FetchError>([&] { resolver.sifts("1ABC"); }).kind(), FetchError::Kind::httpStatus);

    // The entry is named but has no UniProt section. That counts as an answer, so the cache keeps
    // it even though the resolver reports no mapping.
    transport->answer = [](const std::string&) { return bytes(R"({"1abc":{"PDB":{}}})"); };
    const auto unmapped = thrown<ResolverError>([&] { resolver.sifts("1ABC"); });
    EXPECT_EQ(unmapped, ResolverError::noMapping("1abc"));
    // Not memoised: the next call asks again, and the cache answers it the same way.
    EXPECT_EQ(thrown<ResolverError>([&] { resolver.sifts("1ABC"); }), ResolverError::noMapping("1abc"));
    // The two requests are the 404 and the first unmapped reply; the failed one left nothing in
    // the cache, or the second would not have been sent.
    EXPECT_EQ(sent(), 2u);
    EXPECT_EQ(ledger->all().back().decision, EgressDecision::servedFromCache);

    // A different id is used because 1abc is cached by now and would never reach this new answer.
    transport->answer = [](const std::string&) { return bytes("<html>"); };
    EXPECT_EQ(thrown<JSONError>([&] { resolver.sifts("2ABC"); }).kind(), JSONError::Kind::notJSON);
}

TEST_F(Resolving, AReplyThatIsNoAnswerIsAskedAgainAndNeverKept) {
    // A throttling notice, then an empty object, each served with success;
    // then the real reply, which the cache serves from then on.
    EntityResolver resolver(fetcher);
    struct Case {
        std::string body, description;
    };
    for (const Case& c : {Case{R"({"detail":"Request was throttled."})",
                               "the SIFTS service answered with an error: Request was throttled."},
                          Case{"{}", "the SIFTS reply is not an answer: it names no entry"}}) {
        // The same id is asked each round. Had the throttling notice been kept, the second round
        // would report its text again and not the empty object's description.
        body = c.body;
        EXPECT_EQ(thrown<ReplyError>([&] { resolver.sifts("1ABC"); }).description(), c.description);
    }
    body = reply;
    EXPECT_EQ(resolver.sifts("1ABC").segments.size(), 2u);
    EXPECT_EQ(EntityResolver(fetcher).sifts("1ABC").segments.size(), 2u);
    // One request for each refused reply and one for the real one; the new resolver on the line
    // above added none.
    EXPECT_EQ(sent(), 3u);
    EXPECT_EQ(ledger->all().back().decision, EgressDecision::servedFromCache);
}

TEST_F(Resolving, OnlyAnArchiveEntryIdIsSent) {
    EntityResolver resolver(fetcher);
    // The whole string has to fit: a valid id followed by a path is refused, and a leading space
    // is not trimmed. The error carries the text exactly as given.
    for (const std::string id : {"../x", "1abc/../../admin", "AF-1ABC", "P69905", "pdb_00001abc", "", " 1abc"}) {
        EXPECT_EQ(thrown<ResolverError>([&] { resolver.sifts(id); }), ResolverError::noMapping(id)) << id;
    }
    EXPECT_EQ(sent(), 0u);
    // Refusal comes before the fetcher is involved, so not even a denied attempt is recorded.
    EXPECT_TRUE(ledger->all().empty());
}

TEST_F(Resolving, ASeededMappingAnswersWithoutARequest) {
    EntityResolver resolver(fetcher);
    // With the network closed and the cache empty, the answers below can only come from the seeded
    // mapping.
    fetcher->setPolicy(NetworkPolicy::airGap());
    const SiftsMapping seeded = resolver.seed(reply, "1ABC", "local", "2026-01-02");
    EXPECT_EQ(seeded.pdbID, "1abc");
    EXPECT_EQ(resolver.sifts("1abc"), seeded);
    // The frozen form keeps the spelling given to seed as its subject, although it is looked up in
    // lower case and the mapping inside it is lower case too.
    EXPECT_EQ(resolver.frozen("1abc").subject, "1ABC");
    EXPECT_EQ(resolver.frozen("1abc").mapping, seeded);
    EXPECT_EQ(sent(), 0u);
    EXPECT_TRUE(ledger->all().empty());
    // An entry without mappings and a reply without any entry fail differently: noMapping for the
    // first, ReplyError for the second. Neither disturbs the mapping seeded earlier, as the last
    // check shows.
    EXPECT_EQ(thrown<ResolverError>([&] { resolver.seed(R"({"1abc":{}})", "1ABC", "v", "d"); }),
              ResolverError::noMapping("1abc"));
    EXPECT_EQ(thrown<ReplyError>([&] { resolver.seed("{}", "1ABC", "v", "d"); }).kind(), ReplyError::Kind::noAnswer);
    EXPECT_EQ(resolver.sifts("1ABC"), seeded);
}

TEST_F(Resolving, ResidueNumbersInTheUniProtFrame) {
    Structure s = testing::StructureBuilder("1ABC")
                      .chain("A", "1", "X")
                      .residue("ALA", 1)
                      .atom("CA", "C", 0, 0, 0)
                      .residue("GLY", 15)
                      .atom("CA", "C", 1, 0, 0)
                      .residue("SER", 25)
                      .atom("CA", "C", 2, 0, 0)
                      .residue("HOH", 101)
                      .atom("O", "O", 3, 0, 0)
                      .build();
    // Row 3, the water, loses its label number; row 99 below lies outside the structure. Both give
    // nullopt before any lookup.
    s.residues.mutate()[3].labelSeqID.reset();
    EntityResolver resolver(fetcher);
    // No label number: nothing, and nothing asked, even with the network closed.
    fetcher->setPolicy(NetworkPolicy::airGap());
    EXPECT_EQ(resolver.uniprotNumber(s, 3), std::nullopt);
    EXPECT_EQ(resolver.uniprotNumber(s, 99), std::nullopt);
    EXPECT_TRUE(ledger->all().empty());
    fetcher->setPolicy(NetworkPolicy(false, {EgressClass::accession}, {sifts.host}));
    // Label 1 opens the first segment, which starts at UniProt 2, so the number is 2. For row 2,
    // label 25 is 5 past the second segment's start at 20, giving 30 + 5 = 35. Label 15 falls
    // between the segments, which cover 1–10 and 20–30.
    EXPECT_EQ(resolver.uniprotNumber(s, 0), (FramedNumber{NumberingFrame::uniprot("P69905"), 2, std::nullopt}));
    EXPECT_EQ(resolver.uniprotNumber(s, 1), std::nullopt); // in the gap
    EXPECT_EQ(resolver.uniprotNumber(s, 2), (FramedNumber{NumberingFrame::uniprot("P69905"), 35, std::nullopt}));
    EXPECT_EQ(sent(), 1u);
    EXPECT_EQ(ledger->all()[0].reason, "map 1ABC chains to UniProt");
}

TEST(FrozenResolutions, ReportsListTheChainsSegments) {
    SiftsMapping m;
    m.pdbID = "1abc";
    m.sourceVersion = "2026-11";
    m.accessed = "2026-12-20";
    // The four numbers in each segment are the label range and then the UniProt range: Q2 covers
    // labels 60–80 and UniProt 5–25, and the report prints the latter.
    m.segments = {SiftsSegment{"A", "A", 1, "P1", "ONE_HUMAN", {}, {}, 1, 50, 1, 50, 0.987, 1},
                  SiftsSegment{"A", "A", 1, "Q2", "TWO_HUMAN", {}, {}, 60, 80, 5, 25, 1, 1},
                  SiftsSegment{"B", "B", 2, "P1", "ONE_HUMAN", {}, {}, 1, 9, 1, 9, 0.5, 1}};
    const FrozenResolution frozen{"1ABC", m};
    // Identity is rounded to a whole percentage, so 0.987 prints as 99%. The second accession on
    // one chain is marked as a fusion partner; P1 on chain B is alone there and gets no mark.
    EXPECT_EQ(frozen.report("A"),
              "   -> chain A \u2192 P1 (ONE_HUMAN) UniProt 1\u201350, 99% identity\n"
              "   -> chain A \u2192 Q2 (TWO_HUMAN) UniProt 5\u201325, 100% identity   [fusion partner]\n"
              "   [frozen, SIFTS 2026-11, accessed 2026-12-20]");
    EXPECT_EQ(frozen.report("B"), "   -> chain B \u2192 P1 (ONE_HUMAN) UniProt 1\u20139, 50% identity\n"
                                  "   [frozen, SIFTS 2026-11, accessed 2026-12-20]");
    // A chain without segments still gets the provenance line.
    EXPECT_EQ(frozen.report("C"), "   [frozen, SIFTS 2026-11, accessed 2026-12-20]");
    EXPECT_EQ(FrozenResolution::decoded(frozen.encoded()), frozen);
}

} // namespace
} // namespace quib
