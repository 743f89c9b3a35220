/*
 * Checks the connector manifests and the network policy as plain values, without sending a
 * request. The connector tests look up an endpoint on a manifest, turn it with an accession and a
 * query into a URL or into nothing, and parse the setting that replaces hosts by connector id. The
 * policy tests hand an egress class, a host and a consent flag to decide and compare the verdict.
 * The larger tests are tables run by one loop, so a new case there is one more row.
 */
#include <gtest/gtest.h>

#include "QUIBData/Remote/Connectors.hpp"
#include "QUIBData/Remote/NetworkPolicy.hpp"

namespace quib {
namespace {

TEST(Connectors, EndpointsGiveTheirRequestAddresses) {
    struct Case {
        // Held by reference, so the manifest a row names must outlive the table.
        const ConnectorManifest& manifest;
        std::string endpoint, accession;
        std::map<std::string, std::string> query;
        // Empty means that the manifest must give no address. The whole optional is compared, so
        // such a row fails if any URL comes back.
        std::optional<std::string> url;
    };
    // How an accession is used is the endpoint's own matter: rcsb keeps 1ABC, the validation
    // report asks for 1abc, and klifs carries the code in the query. A query value is encoded
    // whole, so "a&b=c d" stays one parameter, a%26b%3Dc%20d. A space is encoded there but makes
    // an accession unusable.
    const std::vector<Case> cases = {
        // The upper case stays, and no "?" follows an empty query.
        {Connectors::rcsb(), "mmcif", "1ABC", {}, "https://files.rcsb.org/download/1ABC.cif"},
        {Connectors::pdbeValidation(),
         "report",
         "1ABC",
         {},
         "https://www.ebi.ac.uk/pdbe/entry-files/download/1abc_validation.xml"},
        {Connectors::emdb(),
         "map",
         "EMD-1234",
         {},
         "https://ftp.ebi.ac.uk/pub/databases/emdb/structures/EMD-1234/map/EMD-1234.map.gz"},
        {Connectors::klifs(),
         "structures",
         "",
         {{"pdb-codes", "1abc"}},
         "https://klifs.net/api/structures_pdb_list?pdb-codes=1abc"},
        // Names in ascending order, whatever the map's own.
        {Connectors::klifs(),
         "pocket",
         "",
         {{"b", "2"}, {"a", "1"}},
         "https://klifs.net/api/interactions_match_residues?a=1&b=2"},
        {Connectors::klifs(),
         "pocket",
         "",
         {{"q", "a&b=c d"}},
         "https://klifs.net/api/interactions_match_residues?q=a%26b%3Dc%20d"},
        {Connectors::alphafold(),
         "prediction",
         "P69905",
         {},
         "https://alphafold.ebi.ac.uk/files/AF-P69905-F1-model_v6.cif"},
        // Characters outside a path's own are encoded.
        {Connectors::rcsb(), "mmcif", "1A\"C", {}, "https://files.rcsb.org/download/1A%22C.cif"},
        // Anything that could move the request elsewhere gives no address at all.
        {Connectors::rcsb(), "mmcif", "1A C", {}, std::nullopt},
        {Connectors::rcsb(), "mmcif", "../x", {}, std::nullopt},
        {Connectors::rcsb(), "mmcif", "1a/b", {}, std::nullopt},
        {Connectors::rcsb(), "mmcif", "1a\\b", {}, std::nullopt},
        {Connectors::rcsb(), "mmcif", "1a?b", {}, std::nullopt},
        {Connectors::rcsb(), "mmcif", "1a#b", {}, std::nullopt},
        {Connectors::rcsb(), "mmcif", "1a%2e", {}, std::nullopt},
        {Connectors::rcsb(), "mmcif", "1a\tb", {}, std::nullopt},
        {Connectors::rcsb(), "mmcif", "1a\x7f", {}, std::nullopt},
        {Connectors::rcsb(), "mmcif", "1a\u00a0b", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto endpoint = c.manifest.endpoint(c.endpoint);
        // Stops the test here, because the next line dereferences the result, which is empty for
        // an unknown name.
        ASSERT_TRUE(endpoint) << c.endpoint;
        EXPECT_EQ(c.manifest.url(*endpoint, c.accession, c.query), c.url) << c.accession;
    }
}

TEST(Connectors, LookupsAreExactAndTheListsKeepTheirOrder) {
    EXPECT_FALSE(Connectors::rcsb().endpoint("MMCIF"));
    // The id is what is looked up, and it is afdb; the name of the accessor function finds
    // nothing.
    EXPECT_FALSE(Connectors::named("alphafold"));
    EXPECT_EQ(Connectors::named("afdb")->name, "AlphaFold DB");
    auto ids = [](const std::vector<ConnectorManifest>& list) {
        std::vector<std::string> out;
        for (const auto& m : list) out.push_back(m.id);
        return out;
    };
    EXPECT_EQ(ids(Connectors::all()),
              (std::vector<std::string>{"rcsb", "rcsb-models", "sifts", "pdbe-validation", "pdbe-maps", "uniprot",
                                        "pfam", "klifs", "gpcrdb", "afdb", "ccd", "emdb", "local"}));
    // The same order as the full list, with six connectors left out.
    EXPECT_EQ(ids(Connectors::tier0()),
              (std::vector<std::string>{"rcsb", "rcsb-models", "sifts", "afdb", "ccd", "emdb", "local"}));
    for (const auto& m : Connectors::all()) {
        EXPECT_EQ(m.scheme, "https") << m.id;
        // In seconds: the spacing test in FetcherTests.cpp sees a wait of 150 ms once 50 ms of
        // this interval have passed.
        EXPECT_EQ(m.minRequestInterval, 0.2) << m.id;
        // Comparing the two truths checks both directions: local has no host, and every other
        // connector has one.
        EXPECT_EQ(m.host.empty(), m.id == "local") << m.id;
    }
    // Connectors may share a host and still be separate entries. The fetcher spaces requests by
    // connector, so these two do not delay each other.
    EXPECT_EQ(Connectors::rcsb().host, Connectors::ccd().host);
    for (const auto* m : {&Connectors::pdbeMaps(), &Connectors::sifts(), &Connectors::pfam()})
        EXPECT_EQ(m->host, Connectors::pdbeValidation().host);
    // The one endpoint of class sequence, and the local one.
    EXPECT_EQ(Connectors::uniprot().endpoint("blast")->egress, EgressClass::sequence);
    EXPECT_EQ(Connectors::localFilesystem().endpoint("file")->egress, EgressClass::local);
}

TEST(Connectors, HostSettingsReplaceHostsOrAreRefusedNamingTheEntry) {
    // Spaces around an entry are dropped, a trailing comma adds no entry, and a port stays part of
    // the host.
    EXPECT_EQ(Connectors::parseHosts(" rcsb=127.0.0.1:8443 , ccd=mirror.example,"),
              (std::map<std::string, std::string>{{"rcsb", "127.0.0.1:8443"}, {"ccd", "mirror.example"}}));
    // This id takes a host although the full list of connectors does not hold it, while local,
    // which is in that list, is refused below.
    EXPECT_EQ(Connectors::parseHosts("rcsb-search=127.0.0.1:9").at("rcsb-search"), "127.0.0.1:9");
    EXPECT_TRUE(Connectors::parseHosts("").empty());
    // The name is judged before the host. An entry without an equals sign gets the message for an
    // unknown name, even when it reads rcsb. Spaces inside a host are refused, unlike those around
    // it.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"rcbs=127.0.0.1", "QUIB_CONNECTOR_HOSTS names no connector 'rcbs'"},
        {"local=x", "QUIB_CONNECTOR_HOSTS names no connector 'local'"},
        {"rcsb", "QUIB_CONNECTOR_HOSTS names no connector 'rcsb'"},
        {"rcsb=", "QUIB_CONNECTOR_HOSTS gives rcsb an empty host"},
        {"rcsb=evil.example/x", "QUIB_CONNECTOR_HOSTS gives rcsb the host 'evil.example/x', which is not a host name"},
        {"rcsb=user@evil.example",
         "QUIB_CONNECTOR_HOSTS gives rcsb the host 'user@evil.example', which is not a host name"},
        {"rcsb=a?b", "QUIB_CONNECTOR_HOSTS gives rcsb the host 'a?b', which is not a host name"},
        {"rcsb=a#b", "QUIB_CONNECTOR_HOSTS gives rcsb the host 'a#b', which is not a host name"},
        {"rcsb=a b", "QUIB_CONNECTOR_HOSTS gives rcsb the host 'a b', which is not a host name"},
        // What the setting holds is echoed with its controls escaped.
        {"rc\x1b[2Jsb=x", "QUIB_CONNECTOR_HOSTS names no connector 'rc\\x1b[2Jsb'"},
        {"rcsb=a\tb\u202e", "QUIB_CONNECTOR_HOSTS gives rcsb the host 'a\\tb\\u202e', which is not a host name"},
    };
    for (const auto& [setting, message] : refused) {
        try {
            Connectors::parseHosts(setting);
            // Reached only when the setting was accepted. The try block is written out because the
            // text of the error is compared, not just its type.
            ADD_FAILURE() << setting;
        } catch (const ConnectorHostsError& error) {
            EXPECT_EQ(error.description(), message);
        }
    }
}

// The order of the rules shows in the rows. Local egress is allowed whatever the air gap and the
// host list say. For other classes the air gap blocks even with consent, and so does a host
// missing from the list. What is left turns on consent: standing consent gives allowedByPolicy,
// consent for this one request gives allowedByConsent, and neither gives blockedNeedsConsent.
TEST(Policy, DecidesEachRequestByTheFirstRuleThatApplies) {
    using C = EgressClass;
    using D = EgressDecision;
    const NetworkPolicy fetch(false, {C::accession}, {"files.rcsb.org"});
    const NetworkPolicy airGapped(true, {C::local, C::accession}, {"files.rcsb.org"});
    // An empty host list restricts nothing, so this policy lets even the empty host through.
    const NetworkPolicy open(false, {C::accession}, {});
    struct Case {
        const NetworkPolicy& policy;
        C egress;
        std::string host;
        bool consent;
        D expected;
    };
    const std::vector<Case> cases = {
        {airGapped, C::local, "elsewhere", false, D::allowedByPolicy},
        {airGapped, C::accession, "files.rcsb.org", true, D::blockedByAirGap},
        {fetch, C::accession, "files.rcsb.org", false, D::allowedByPolicy},
        {fetch, C::metadata, "files.rcsb.org", false, D::blockedNeedsConsent},
        {fetch, C::sequence, "files.rcsb.org", true, D::allowedByConsent},
        {fetch, C::coordinates, "files.rcsb.org", false, D::blockedNeedsConsent},
        // The host rule precedes consent, and compares exactly.
        {fetch, C::sequence, "elsewhere", true, D::blockedByPolicy},
        {fetch, C::accession, "FILES.rcsb.org", false, D::blockedByPolicy},
        {open, C::accession, "", false, D::allowedByPolicy},
        {NetworkPolicy::defaultPolicy(), C::accession, "any", false, D::allowedByPolicy},
        {NetworkPolicy::defaultPolicy(), C::metadata, "any", false, D::blockedNeedsConsent},
        {NetworkPolicy::airGap(), C::local, "any", false, D::allowedByPolicy},
        {NetworkPolicy::airGap(), C::metadata, "any", true, D::blockedByAirGap},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.policy.decide(c.egress, c.host, c.consent).rawValue(), c.expected.rawValue())
            << c.egress.rawValue() << " " << c.host;

    // The constructor drops the classes that need explicit consent, so {metadata, coordinates}
    // leaves {metadata}.
    EXPECT_TRUE(NetworkPolicy(false, {C::sequence, C::coordinates}, {}).standingConsent.empty());
    EXPECT_EQ(NetworkPolicy(false, {C::metadata, C::coordinates}, {}).standingConsent, std::set{C::metadata});
    // Consent assigned later still never covers a class that needs asking.
    NetworkPolicy assigned = open;
    assigned.standingConsent.insert(C::sequence);
    // The field is open to change, and an insert goes round the constructor's filter. decide must
    // therefore ask the class itself whether consent is needed, and not rely on the set alone.
    EXPECT_EQ(assigned.decide(C::sequence, "h", false), D::blockedNeedsConsent);
    // The order in which classes and hosts were given does not count.
    EXPECT_EQ(NetworkPolicy(false, {C::metadata, C::accession}, {"b", "a"}),
              NetworkPolicy(false, {C::accession, C::metadata}, {"a", "b"}));
}

TEST(Policy, TextFormsConvertExactly) {
    EXPECT_FALSE(EgressClass::fromRawValue("Accession"));
    EXPECT_FALSE(EgressClass::fromRawValue(" accession"));
    EXPECT_EQ(EgressDecision::fromRawValue("failed"), EgressDecision::failed);
    EXPECT_TRUE(EgressClass(EgressClass::coordinates) > EgressClass(EgressClass::sequence));
    EXPECT_FALSE(EgressClass(EgressClass::metadata).requiresExplicitConsent());
    EXPECT_TRUE(EgressClass(EgressClass::sequence).requiresExplicitConsent());
    // Collects the decisions that count as data having left, in the order of allCases. failed is
    // not among them although such a request may have got through; the record's reachedHost flag
    // tells that apart.
    std::vector<std::string> left;
    for (EgressDecision d : EgressDecision::allCases())
        if (d.didLeaveMachine()) left.emplace_back(d.rawValue());
    EXPECT_EQ(left, (std::vector<std::string>{"allowedByPolicy", "allowedByConsent"}));
}

} // namespace
} // namespace quib
