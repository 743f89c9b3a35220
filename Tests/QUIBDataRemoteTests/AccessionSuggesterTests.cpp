/*
 * Checks accession completion in three stages: matching a prefix against the local lists, building
 * the search URL and reading its reply, and running the remote search under a network policy. The
 * remote test uses a fake transport, so nothing leaves the machine, and a ledger that gathers a
 * record for each search allowed or refused. Its calls share that transport and ledger, so the
 * final counts and record positions depend on the order in which the searches are made.
 */
#include <gtest/gtest.h>

#include "QUIBData/Remote/AccessionSuggester.hpp"
#include "QUIBData/Remote/URL.hpp"
#include "RemoteTestSupport.hpp"

namespace quib {
namespace {

using testing::bytes;
using S = AccessionSuggester::Source;

// Flattens each row to text such as "1UBQ cached", so one comparison covers accession, source and
// order.
std::vector<std::string> shown(const std::vector<AccessionSuggester::Suggestion>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.accession + " " + std::string(row.source.rawValue()));
    return out;
}

// The search text a URL carries, decoded.
std::string searchOf(const std::string& url) {
    // The 6 is the length of "?json=", so decoding starts at the first character of the value.
    std::string value = url.substr(url.find("?json=") + 6), out;
    for (std::size_t k = 0; k < value.size(); ++k) {
        if (value[k] == '%') {
            // For example, %7B takes the two digits 7B, reads them as hexadecimal 123 and appends
            // an opening brace.
            out += char(std::stoi(value.substr(k + 1, 2), nullptr, 16));
            // Skips the two digits; the loop's own increment passes the percent sign.
            k += 2;
        } else {
            out += value[k];
        }
    }
    return out;
}

TEST(Suggester, LocalListsCachedThenBundledWithoutRepeats) {
    // The bundled list comes first and the cached list second. 1UBQ is in both, in different case,
    // and must appear once, as cached.
    const AccessionSuggester suggester({"1UBQ", "2PTC"}, {"4hhb", "1ubq"});
    struct Case {
        std::string prefix;
        std::size_t limit;
        std::vector<std::string> rows;
    };
    // The blank prefix matches everything: cached rows come first in sorted order, although they
    // were given as 4hhb then 1ubq, and 2PTC follows even though it sorts before 4HHB. With a
    // limit of 2 the bundled row drops off. Spaces around a prefix are ignored.
    const std::vector<Case> cases = {
        {"1", 8, {"1UBQ cached"}},
        {"", 8, {"1UBQ cached", "4HHB cached", "2PTC bundled"}},
        {" \t", 2, {"1UBQ cached", "4HHB cached"}},
        {" 2ptc ", 8, {"2PTC bundled"}},
        {"9", 8, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(shown(suggester.local(c.prefix, c.limit)), c.rows) << c.prefix;
    EXPECT_EQ(S::fromRawValue("remote"), S::remote);
    EXPECT_FALSE(S::fromRawValue("Remote"));
}

TEST(Suggester, TheSearchRequestAndItsReply) {
    EXPECT_FALSE(AccessionSuggester::searchURL(" \t ", 8));
    const auto url = AccessionSuggester::searchURL(" 1ub ", 8);
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->starts_with("https://search.rcsb.org/rcsbsearch/v2/query?json=")) << *url;
    // Braces, quotes and spaces must not appear raw in the URL; they have to be percent-encoded.
    EXPECT_EQ(url->find_first_of("{}\" "), std::string::npos) << *url;
    // The typed " 1ub " is trimmed, put in capitals and given a trailing star, and the limit of 8
    // becomes the row count.
    EXPECT_EQ(searchOf(*url), R"({"query":{"type":"terminal","service":"full_text","parameters":{"value":"1UB*"}},)"
                              R"("return_type":"entry","request_options":{"paginate":{"start":0,"rows":8}}})");
    // A quote in the prefix stays inside its JSON string.
    EXPECT_NE(searchOf(*AccessionSuggester::searchURL("1\"}", 8)).find(R"("value":"1\"}*")"), std::string::npos);

    // Identifiers keep the case of the reply. One entry without an identifier empties the whole
    // result, even when another entry is good, and text that is not the expected JSON gives an
    // empty list instead of an exception.
    const std::vector<std::pair<std::string, std::vector<std::string>>> replies = {
        {R"({"result_set":[{"identifier":"1UBQ","score":1},{"identifier":"1ubi"}],"total_count":2})", {"1UBQ", "1ubi"}},
        {R"({"result_set":[{"identifier":"1UBQ"},{"score":1}]})", {}},
        {R"({"result_set":null})", {}},
        {R"({"total_count":0})", {}},
        {"<html>", {}},
        {"[]", {}},
    };
    for (const auto& [reply, ids] : replies) EXPECT_EQ(AccessionSuggester::identifiers(reply), ids) << reply;
}

TEST(Suggester, TheRemoteSearchAsksThePolicyAndRecordsOnce) {
    const AccessionSuggester suggester({"1UBQ"}, {"1UBI"});
    const NetworkPolicy allowed(false, {EgressClass::accession}, {AccessionSuggester::searchHost()});
    testing::FakeTransport transport;
    const std::string reply = R"({"result_set":[{"identifier":"1UBQ"},{"identifier":"1ub8"},{"identifier":"1UBI"}]})";
    // Captures the reply by reference, so the string must outlive each search that uses this
    // answer.
    transport.answer = [&](const std::string&) { return bytes(reply); };
    EgressLedger ledger;

    // Of the three identifiers returned, 1UBQ is bundled and 1UBI is cached, so only 1ub8 is left,
    // shown in capitals.
    EXPECT_EQ(shown(suggester.remote("1ub", 8, allowed, ledger, transport)), std::vector<std::string>{"1UB8 remote"});
    ASSERT_EQ(transport.calls().size(), 1u);
    EXPECT_EQ(transport.calls()[0].url, *AccessionSuggester::searchURL("1ub", 8));
    EXPECT_EQ(transport.calls()[0].headers, (std::map<std::string, std::string>{{"User-Agent", "QUIB/1.0"}}));
    // Refused: a record and no request. A blank prefix: neither.
    EXPECT_TRUE(suggester.remote("1ub", 8, NetworkPolicy(false, {EgressClass::accession}, {"other"}), ledger, transport)
                    .empty());
    EXPECT_TRUE(suggester.remote("  ", 8, allowed, ledger, transport).empty());
    // A transport error must not escape from the search: the caller gets an empty list, and the
    // ledger keeps the trace.
    transport.answer = [](const std::string&) -> std::vector<std::uint8_t> {
        throw FetchError::httpStatus(503, "search.rcsb.org");
    };
    EXPECT_TRUE(suggester.remote("2x", 8, allowed, ledger, transport).empty());
    transport.answer = [](const std::string&) { return bytes(R"({"total_count":0})"); };
    EXPECT_TRUE(suggester.remote("3x", 8, allowed, ledger, transport).empty());
    // Five searches give three calls, as the refused and the blank one send nothing. The ledger
    // holds four records, because the refusal is recorded too.
    EXPECT_EQ(transport.calls().size(), 3u);

    const auto records = ledger.all();
    ASSERT_EQ(records.size(), 4u);
    const EgressRecord& first = records[0];
    EXPECT_EQ(first.connector, "rcsb-search");
    EXPECT_EQ(first.host, "search.rcsb.org");
    // The recorded path leaves out the query string; the prefix is kept in the payload
    // description, as typed and not in the capitals that were sent.
    EXPECT_EQ(first.path, "/rcsbsearch/v2/query");
    EXPECT_EQ(first.egressClass, EgressClass::accession);
    EXPECT_EQ(first.decision, EgressDecision::allowedByPolicy);
    EXPECT_EQ(first.reason, "complete the accession '1ub'");
    EXPECT_EQ(first.payloadDescription, "prefix: 1ub");
    // The byte count is that of the reply received, not of the request.
    EXPECT_EQ(first.payloadBytes, std::int64_t(reply.size()));
    EXPECT_FALSE(first.payloadDigest);
    EXPECT_EQ(records[1].decision, EgressDecision::blockedByPolicy);
    EXPECT_EQ(records[1].payloadBytes, 0);
    // A failure keeps the allowing decision, and counts as sent when it reached the host.
    EXPECT_EQ(records[2].decision, EgressDecision::allowedByPolicy);
    EXPECT_EQ(records[2].payloadBytes, 0);
    EXPECT_TRUE(records[2].reachedHost);
    // The reply {"total_count":0} is 17 bytes long and is counted even though it yields no
    // suggestion.
    EXPECT_EQ(records[3].payloadBytes, 17);
}

} // namespace
} // namespace quib
