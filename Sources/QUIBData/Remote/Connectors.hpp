#pragma once

// The catalogue of remote services: each one's host, endpoints, interval, licence and version.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Remote/NetworkPolicy.hpp"

namespace quib {

// One request a connector answers.
struct Endpoint {
    std::string id;
    std::string path; // "{accession}" stands for the accession, wherever it occurs
    std::string kind; // the cached payload's kind
    EgressClass egress = EgressClass::accession;
    bool lowercaseAccession = false;
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// One remote service as plain data; it performs no request itself.
struct ConnectorManifest {
    std::string id;
    std::string name;
    std::string host; // may carry ":port" when set for a mirror; the policy judges it whole
    std::string scheme;
    std::vector<Endpoint> endpoints;
    double minRequestInterval = 0.2; // seconds, between requests through one fetcher
    std::string licence;
    std::string version; // part of the cache key: a new version is not served old payloads
    std::string summary;
    bool hasLocalEquivalent = false;

    std::optional<Endpoint> endpoint(std::string_view id) const;
    // None when the accession could change what the path names (a "/", "\",
    // "..", "?", "#", "%", a control character or white space), or when the
    // text forms no URL. Query names are sorted.
    std::optional<std::string> url(const Endpoint& endpoint, std::string_view accession,
                                   const std::map<std::string, std::string>& query = {}) const;

    friend bool operator==(const ConnectorManifest&, const ConnectorManifest&) = default;
};

// A QUIB_CONNECTOR_HOSTS setting that cannot be used, naming the entry.
class ConnectorHostsError : public Error {
public:
    explicit ConnectorHostsError(std::string message) : Error(std::move(message)) {}
};

// The built-in connectors, made once on first use. Hosts are settings: the
// public services' hosts unless QUIB_CONNECTOR_HOSTS ("rcsb=127.0.0.1:8443,
// ccd=mirror.example") names others, for a mirror or a test server.
struct Connectors {
    Connectors() = delete;

    static const ConnectorManifest& rcsb();
    static const ConnectorManifest& rcsbModels();
    static const ConnectorManifest& pdbeValidation();
    static const ConnectorManifest& pdbeMaps();
    static const ConnectorManifest& sifts();
    static const ConnectorManifest& pfam();
    static const ConnectorManifest& klifs();
    static const ConnectorManifest& gpcrdb();
    static const ConnectorManifest& uniprot();
    static const ConnectorManifest& alphafold();
    static const ConnectorManifest& ccd();
    static const ConnectorManifest& emdb();
    static const ConnectorManifest& localFilesystem();

    // rcsb, rcsb-models, sifts, pdbe-validation, pdbe-maps, uniprot, pfam,
    // klifs, gpcrdb, afdb, ccd, emdb, local.
    static const std::vector<ConnectorManifest>& all();
    // rcsb, rcsb-models, sifts, afdb, ccd, emdb, local.
    static const std::vector<ConnectorManifest>& tier0();
    static std::optional<ConnectorManifest> named(std::string_view id);

    // The host of the archive's full-text search, under the id "rcsb-search".
    static const std::string& searchHost();

    // The connector ids with the hosts a setting gives them; throws
    // ConnectorHostsError for an unknown id, an empty host, or one holding
    // "/", "@", "?", "#" or white space.
    static std::map<std::string, std::string> parseHosts(std::string_view setting);
    // Reads QUIB_CONNECTOR_HOSTS and throws as parseHosts: called at start,
    // so a mistyped setting stops the program before anything is sent. The
    // catalogue itself throws the same error on first use.
    static void checkHostSettings();
};

} // namespace quib
