// The HTTPS transport against the loopback server that the test run starts
// (Tests/QUIBDataRemoteTests/loopback_server.py), named by QUIB_LOOPBACK_STATE.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "QUIBData/Remote/CurlTransport.hpp"
#include "QUIBData/Remote/Fetcher.hpp"

namespace quib {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the bytes unchanged, including a trailing newline, so the port files must hold digits
// alone to fit into a URL. A file that cannot be opened gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder and ports are shared by the suite and filled once, before the first test; the token
// is new for each test and keeps its requests apart in the server's one log.
class Loopback : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* folder = std::getenv("QUIB_LOOPBACK_STATE");
        // This has to stop the setup before the assignment below, since a path cannot be built
        // from a null pointer.
        ASSERT_TRUE(folder) << "QUIB_LOOPBACK_STATE names no server; run through ctest";
        state = folder;
        port = readFile(state / "port");
        wrongPort = readFile(state / "wrongport");
        ASSERT_FALSE(port.empty());
        ::setenv("QUIB_CA_BUNDLE", (state / "ca.pem").c_str(), 1);
        // Before the catalogue's first use in this process.
        ::setenv("QUIB_CONNECTOR_HOSTS", ("rcsb=127.0.0.1:" + port).c_str(), 1);
    }
    void SetUp() override {
        // The test name separates the tests of one run, and the process id separates runs that
        // share a server log.
        token = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid());
    }
    // The default port is looked up at each call, not at the declaration, so it sees the value
    // that the suite setup stored.
    std::string url(const std::string& route, const std::string& on = port) const {
        return "https://127.0.0.1:" + on + "/" + token + "/" + route;
    }
    // The error a request fails with, as the user reads it.
    std::string failure(const std::string& address, double timeout = 5, std::int64_t limit = 1 << 20) const {
        // Each call uses a fresh transport, so no connection or setting carries over between
        // checks. A reply that succeeds gives "answered", which matches none of the expected error
        // texts.
        try {
            CurlTransport(timeout, limit).get(address, {{"User-Agent", "QUIB/1.0"}});
        } catch (const FetchError& error) {
            return error.description();
        }
        return "answered";
    }
    // The headers of each request of this test the server saw, in order.
    std::vector<std::vector<std::pair<std::string, std::string>>> seen() const {
        std::vector<std::vector<std::pair<std::string, std::string>>> requests;
        std::ifstream log(state / "requests.log");
        for (std::string line; std::getline(log, line);) {
            // With exceptions turned off, a line that is not valid JSON parses to a discarded
            // value, which the is_object test then skips.
            const auto entry = nlohmann::json::parse(line, nullptr, false);
            // The slash after the token matters: without it, process id 12 would also match the
            // requests of process 123.
            if (!entry.is_object() || !entry["path"].get<std::string>().starts_with("/" + token + "/")) continue;
            requests.emplace_back();
            for (const auto& header : entry["headers"]) requests.back().emplace_back(header[0], header[1]);
        }
        return requests;
    }
    static inline fs::path state;
    static inline std::string port, wrongPort;
    std::string token;
};

TEST_F(Loopback, RepliesThatAreNoPayloadFailWithTheirTexts) {
    EXPECT_EQ(failure(url("status/404")), "HTTP 404 from 127.0.0.1");
    EXPECT_EQ(failure(url("status/500")), "HTTP 500 from 127.0.0.1");
    EXPECT_EQ(failure(url("ok/0")), "network error: empty response from 127.0.0.1");
    // A redirect is not followed: its status is the answer.
    EXPECT_EQ(failure(url("redirect")), "HTTP 302 from 127.0.0.1");
    // Four calls and four logged requests: an error reply or an empty body is not retried.
    EXPECT_EQ(seen().size(), 4u);
}

TEST_F(Loopback, OnlyHttpsLeavesAndOnlyToAVerifiedHost) {
    EXPECT_EQ(failure("http://127.0.0.1:" + port + "/" + token + "/ok/3"),
              "network error: refusing a non-https request to 127.0.0.1");
    // The scheme is compared as written, so even HTTPS in capitals is refused.
    EXPECT_EQ(failure("HTTPS://127.0.0.1:" + port + "/" + token + "/ok/3"),
              "network error: refusing a non-https request to 127.0.0.1");
    EXPECT_EQ(failure("ftp://127.0.0.1/x"), "network error: refusing a non-https request to 127.0.0.1");
    // The certificate names another host.
    const std::string wrong = failure(url("ok/3", wrongPort));
    // Only the start is compared, because the rest of the text comes from the TLS library and can
    // differ between builds.
    EXPECT_TRUE(wrong.starts_with("network error: 127.0.0.1: ")) << wrong;
    // The refused schemes never got as far as a request, and the certificate failure ended the
    // connection before one was sent.
    EXPECT_TRUE(seen().empty());
}

TEST_F(Loopback, BodiesAreLimitedAsTheyArrive) {
    // The limit is inclusive: 10 bytes pass and 11 fail. The ok route's errors can name the full
    // size, while the chunked reply's can only say that the limit was passed, as chunked encoding
    // announces no total.
    EXPECT_EQ(CurlTransport(5, 10).get(url("ok/10"), {}).size(), 10u);
    EXPECT_EQ(failure(url("ok/11"), 5, 10),
              "network error: response from 127.0.0.1 is 11 bytes, over the 10-byte limit");
    EXPECT_EQ(CurlTransport(5, 10).get(url("chunked/10"), {}).size(), 10u);
    EXPECT_EQ(failure(url("chunked/11"), 5, 10), "network error: response from 127.0.0.1 is over the 10-byte limit");
    EXPECT_EQ(failure(url("ok/5000000"), 5, 10),
              "network error: response from 127.0.0.1 is 5000000 bytes, over the 10-byte limit");
}

TEST_F(Loopback, SendsOnlyHostAndTheGivenHeadersAndKeepsNoCookie) {
    // Both requests must share this transport; with a new one for the second, a kept cookie could
    // not show up.
    CurlTransport transport(5, 1 << 20);
    EXPECT_EQ(transport.get(url("cookie"), {{"User-Agent", "QUIB/1.0"}}).size(), 6u);
    EXPECT_EQ(transport.get(url("ok/3"), {{"User-Agent", "QUIB/1.0"}}).size(), 3u);
    const auto requests = seen();
    ASSERT_EQ(requests.size(), 2u);
    // The whole list is compared, order included, so a header that curl adds by default, such as
    // Accept, would fail here.
    for (const auto& headers : requests)
        EXPECT_EQ(headers, (std::vector<std::pair<std::string, std::string>>{{"Host", "127.0.0.1:" + port},
                                                                             {"User-Agent", "QUIB/1.0"}}));
}

TEST_F(Loopback, AStallEndsInTheTimeOut) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failure(url("stall"), 1), "network error: 127.0.0.1: the request timed out");
    // The bound leaves slack over the 1 second limit but stays under the helper's default of 5, so
    // a time-out argument that was ignored would be noticed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

TEST_F(Loopback, TheFetcherRecordsTheHostAsSetAndWhatReachedIt) {
    const ConnectorManifest& rcsb = Connectors::rcsb();
    // Stops here if the host override did not take effect, before the fetcher could contact
    // another host.
    ASSERT_EQ(rcsb.host, "127.0.0.1:" + port);
    // The token goes in front of the route, as an accession whose path the server reads.
    ConnectorManifest mirror = rcsb;
    // The catalogue entry is const, so the endpoints are replaced in a copy. Accession 404 fills
    // the template to give the token followed by /404, a path that seen() recognises.
    mirror.endpoints = {Endpoint{"mmcif", "/" + token + "/{accession}", "mmcif"}};
    const fs::path cacheRoot = fs::temp_directory_path() / ("quib-loopback-" + token);
    // Clears a leftover folder, so that no cached copy can answer in place of a request.
    fs::remove_all(cacheRoot);
    auto ledger = std::make_shared<EgressLedger>();
    // The allowed host must include the port, because it has to match the connector's host as set
    // by the override.
    Fetcher fetcher(std::make_shared<ContentCache>(cacheRoot), ledger,
                    NetworkPolicy(false, {EgressClass::accession}, {rcsb.host}),
                    std::make_shared<CurlTransport>(5, 1 << 20));
    EXPECT_THROW(fetcher.fetch(mirror, "mmcif", "404", "load 404"), FetchError);
    const auto records = ledger->all();
    // Removed before the assertions below, since a failed ASSERT returns at once and would leave
    // the folder behind.
    fs::remove_all(cacheRoot);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].host, "127.0.0.1:" + port);
    EXPECT_EQ(records[0].decision, EgressDecision::failed);
    EXPECT_TRUE(records[0].reachedHost);
    // A failed request still counts as departed, because it reached the host.
    EXPECT_EQ(ledger->departed().size(), 1u);
    ASSERT_EQ(seen().size(), 1u);
}

} // namespace
} // namespace quib
