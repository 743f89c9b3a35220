// The network layer's two costs. A cache hit (a fetch of a stored 1 MB
// payload, its digest checked) beside a bare read and SHA-256 of the same
// file: the aim is 5 ms and at most 1.5 times the bare read. A fetch of a
// 5 MB body from the loopback HTTPS server, when QUIB_LOOPBACK_STATE names a
// running one (Benchmarks/remote_timing.sh starts it and times `curl` on the
// same URL): the aim is 0.3 s and at most 1.5 times curl.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "QUIBCore/Files.hpp"
#include "QUIBData/Remote/ContentCache.hpp"
#include "QUIBData/Remote/CurlTransport.hpp"
#include "QUIBData/Remote/Fetcher.hpp"

namespace {

using namespace quib;
namespace fs = std::filesystem;

fs::path scratch(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("quib-bench-remote-" + std::to_string(::getpid()) + name);
    fs::remove_all(folder);
    return folder;
}

struct StoredPayload {
    fs::path root = scratch("-cache");
    std::shared_ptr<ContentCache> cache = std::make_shared<ContentCache>(root);
    std::vector<std::uint8_t> payload = std::vector<std::uint8_t>(1 << 20);
    fs::path blob;
    StoredPayload() {
        for (std::size_t k = 0; k < payload.size(); ++k) payload[k] = std::uint8_t(k * 2654435761u >> 24);
        const ConnectorManifest& rcsb = Connectors::rcsb();
        const std::string digest =
            cache->write(payload, {rcsb.id, "1ABC", "mmcif", rcsb.version}, "bench").contentDigest;
        blob = root / "blobs" / digest.substr(0, 2) / digest;
    }
    ~StoredPayload() { fs::remove_all(root); }
};

void CacheHit(benchmark::State& state) {
    StoredPayload stored;
    Fetcher fetcher(stored.cache, std::make_shared<EgressLedger>(), NetworkPolicy::airGap(),
                    std::make_shared<NoTransport>());
    for (auto _ : state) benchmark::DoNotOptimize(fetcher.fetch(Connectors::rcsb(), "mmcif", "1ABC", "load 1ABC"));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stored.payload.size()));
}
BENCHMARK(CacheHit)->Unit(benchmark::kMillisecond);

void BareReadAndDigest(benchmark::State& state) {
    StoredPayload stored;
    for (auto _ : state) {
        std::ifstream in(stored.blob, std::ios::binary);
        std::vector<char> bytes(stored.payload.size());
        in.read(bytes.data(), std::streamsize(bytes.size()));
        benchmark::DoNotOptimize(ContentCache::digest(std::string_view(bytes.data(), std::size_t(in.gcount()))));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stored.payload.size()));
}
BENCHMARK(BareReadAndDigest)->Unit(benchmark::kMillisecond);

// The port of the loopback server that remote_timing.sh started, with its
// certificate trusted; none, and the benchmark skipped, without one.
std::optional<std::string> loopbackPort(benchmark::State& state) {
    const char* folder = std::getenv("QUIB_LOOPBACK_STATE");
    if (!folder) {
        state.SkipWithError("no loopback server: run Benchmarks/remote_timing.sh");
        return std::nullopt;
    }
    std::ifstream portFile(fs::path(folder) / "port");
    std::string port;
    portFile >> port;
    ::setenv("QUIB_CA_BUNDLE", (fs::path(folder) / "ca.pem").c_str(), 1);
    return port;
}

// A fresh cache every time, so each fetch goes to the server and stores what came.
void LoopbackFetch5MB(benchmark::State& state) {
    const std::optional<std::string> port = loopbackPort(state);
    if (!port) return;
    ConnectorManifest server = Connectors::rcsb();
    server.host = "127.0.0.1:" + *port;
    server.minRequestInterval = 0;
    server.endpoints = {Endpoint{"body", "/bench/ok/{accession}", "bytes"}};
    auto transport = std::make_shared<CurlTransport>(60, 64 << 20);
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path root = scratch("-fetch");
        Fetcher fetcher(std::make_shared<ContentCache>(root), std::make_shared<EgressLedger>(),
                        NetworkPolicy(false, {EgressClass::accession}, {server.host}), transport);
        state.ResumeTiming();
        benchmark::DoNotOptimize(fetcher.fetch(server, "body", "5000000", "bench"));
        state.PauseTiming();
        fs::remove_all(root);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 5000000);
}
BENCHMARK(LoopbackFetch5MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The transport alone, as curl fetches it: what the fetch adds is the digest and the store.
void LoopbackGet5MB(benchmark::State& state) {
    const std::optional<std::string> port = loopbackPort(state);
    if (!port) return;
    CurlTransport transport(60, 64 << 20);
    const std::string url = "https://127.0.0.1:" + *port + "/bench/ok/5000000";
    for (auto _ : state) benchmark::DoNotOptimize(transport.get(url, {{"User-Agent", "QUIB/1.0"}}));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 5000000);
}
BENCHMARK(LoopbackGet5MB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
