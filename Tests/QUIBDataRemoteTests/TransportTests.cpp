/*
 * Checks the wording and equality of fetch errors, and how a transport that answers from files in
 * a folder picks the file for a URL. The Recorded fixture builds a new transport for each request
 * over the test's folder, while one shared log lives as long as the test. The lookup test
 * therefore changes the folder between requests and still counts them all at the end.
 */
#include <gtest/gtest.h>

#include "QUIBData/Remote/Transport.hpp"
#include "RemoteTestSupport.hpp"

namespace quib {
namespace {

using testing::text;
using D = EgressDecision;

TEST(FetchErrors, DescribeThemselvesWordForWord) {
    // The wording of blocked() depends on the decision. Decisions that are not refusals, such as
    // servedFromCache, get the general sentence with the decision's name in brackets.
    const std::vector<std::pair<FetchError, std::string>> cases = {
        {FetchError::blocked(D::blockedByAirGap, "files.rcsb.org"),
         "air-gap mode is on: nothing was sent to files.rcsb.org"},
        {FetchError::blockedByAirGap("h"), "air-gap mode is on: nothing was sent to h"},
        {FetchError::blocked(D::blockedNeedsConsent, "h"),
         "this request would send data to h and needs your explicit permission"},
        {FetchError::blocked(D::blockedByPolicy, "h"), "h is not in this session's allowed hosts"},
        {FetchError::blocked(D::servedFromCache, "h"), "request to h was refused (servedFromCache)"},
        {FetchError::blocked(D::failed, "h"), "request to h was refused (failed)"},
        {FetchError::unknownEndpoint("pdb"), "no endpoint 'pdb' on this connector"},
        {FetchError::notRemote("local/file"),
         "local/file is declared local egress and has no remote source; read the file directly instead"},
        {FetchError::httpStatus(404, "h"), "HTTP 404 from h"},
        {FetchError::transport("h: timed out"), "network error: h: timed out"},
        {FetchError::noTransport(),
         "no network transport is installed; QUIB is running on cache and local compute only"},
        {FetchError::badURL(), "the connector produced an unusable URL"},
    };
    for (const auto& [error, description] : cases) {
        EXPECT_EQ(error.description(), description);
        EXPECT_STREQ(error.what(), description.c_str());
    }
    EXPECT_EQ(FetchError::blockedByAirGap("h"), FetchError::blocked(D::blockedByAirGap, "h"));
    EXPECT_FALSE(FetchError::blocked(D::blockedByPolicy, "h") == FetchError::blocked(D::blockedByAirGap, "h"));
    // An HTTP status proves that the host answered, while a transport error carries no such proof
    // and counts as not reached.
    EXPECT_TRUE(FetchError::httpStatus(500, "h").reachedHost());
    EXPECT_FALSE(FetchError::transport("x").reachedHost());
    EXPECT_THROW(NoTransport().get("https://h/x", {}), FetchError);
}

class Recorded : public testing::FolderTest {
protected:
    std::string answer(const std::string& url) {
        RecordedTransport transport(dir, log);
        return text(transport.get(url, {{"User-Agent", "QUIB/1.0"}}));
    }
    // Returns a word that matches no error text when the request succeeds, so an unexpected answer
    // fails the comparison. Exceptions other than FetchError pass through and fail the test.
    std::string refusal(const std::string& url) {
        try {
            answer(url);
        } catch (const FetchError& error) {
            return error.description();
        }
        return "answered";
    }
    std::shared_ptr<RecordedTransport::Log> log = std::make_shared<RecordedTransport::Log>();
};

TEST_F(Recorded, AnswersByTheLastPathComponentThenByAnInnerExtension) {
    write("1abc.cif", "plain");
    EXPECT_EQ(answer("https://files.rcsb.org/download/1abc.cif?x=1"), "plain");
    // Each match is removed before the next step, or the earlier rule would go on answering and
    // hide the one being tested.
    std::filesystem::remove(dir / "1abc.cif");
    write("rcsb.1abc.cif", "suffix");
    EXPECT_EQ(answer("https://files.rcsb.org/download/1abc.cif"), "suffix");
    std::filesystem::remove(dir / "rcsb.1abc.cif");
    write("sifts.1abc.json", "inner");
    EXPECT_EQ(answer("https://www.ebi.ac.uk/pdbe/api/mappings/uniprot/1abc"), "inner");
    std::filesystem::remove(dir / "sifts.1abc.json");
    // A shared beginning is no match: plain.json must not answer for "plainer". The refusal lists
    // the files by name, not in the order written, and leaves out the hidden one.
    write("plain.json", "never");
    write(".DS_Store", "");
    write("b.json", "b");
    EXPECT_EQ(refusal("https://h/api/plainer"), "network error: no recorded fixture for plainer in " +
                                                    dir.filename().string() + " \u2014 recorded: b.json, plain.json");
    for (const char* name : {"plain.json", ".DS_Store", "b.json"}) std::filesystem::remove(dir / name);
    EXPECT_EQ(refusal("https://h/x/y"),
              "network error: no recorded fixture for y in " + dir.filename().string() + " \u2014 recorded: nothing");
    // One URL noted per request, answered or not.
    EXPECT_EQ(log->urls().size(), 5u);
    EXPECT_EQ(log->urls().back(), "https://h/x/y");
}

} // namespace
} // namespace quib
