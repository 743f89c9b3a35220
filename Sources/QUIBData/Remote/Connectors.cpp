/*
 * Holds the catalogue of data services and turns an endpoint plus an accession into a request
 * address. Each connector function builds its manifest once, on first use, taking its host from a
 * table that merges the public defaults with the QUIB_CONNECTOR_HOSTS setting. The catalogue lists
 * and named are copies drawn from those manifests. ConnectorManifest::url checks the accession,
 * fills the path template and parses the result before returning it. A malformed setting surfaces
 * as an exception from whichever call first needs the table, or earlier through checkHostSettings.
 */
#include "QUIBData/Remote/Connectors.hpp"

#include <cstdlib>

#include "QUIBCore/Text.hpp"
#include "QUIBData/Remote/URL.hpp"

namespace quib {

// Gives a copy of the first match, so the result does not depend on the manifest's lifetime.
std::optional<Endpoint> ConnectorManifest::endpoint(std::string_view wanted) const {
    for (const Endpoint& e : endpoints)
        if (e.id == wanted) return e;
    return std::nullopt;
}

namespace {

// Text that would move the request to another path, query or fragment, or
// that a server might decode into one.
bool safeInPath(std::string_view accession) {
    if (accession.find("..") != std::string_view::npos) return false;
    // The bytes must be read as unsigned: as signed values, those of non-ASCII UTF-8 text would be
    // negative and fall under the 0x20 test.
    for (unsigned char c : accession) {
        if (c < 0x20 || c == 0x7F || c == ' ' || c == '/' || c == '\\' || c == '?' || c == '#' || c == '%')
            return false;
    }
    // Unicode white space: the no-break and the wide spaces, line and paragraph separators.
    for (std::string_view space :
         {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
          "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"})
        if (accession.find(space) != std::string_view::npos) return false;
    return true;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    // Only A to Z change, so the bytes of multi-byte characters stay intact and the locale has no
    // influence.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

} // namespace

std::optional<std::string> ConnectorManifest::url(const Endpoint& endpoint, std::string_view accession,
                                                  const std::map<std::string, std::string>& query) const {
    // The raw text is checked before encoding, because percent-encoding would hide the very
    // characters being looked for.
    if (!safeInPath(accession)) return std::nullopt;
    const std::string text = endpoint.lowercaseAccession ? asciiLower(accession) : std::string(accession);
    const std::string encoded = URL::encodePath(text);
    std::string path = endpoint.path;
    constexpr std::string_view placeholder = "{accession}";
    // The loop is needed because a template may name the accession more than once, as both EMDB
    // paths do. A template without the placeholder is left as it is, and the accession then has no
    // effect on the address.
    for (std::size_t at = path.find(placeholder); at != std::string::npos; at = path.find(placeholder, at)) {
        path.replace(at, placeholder.size(), encoded);
        // Resuming after the inserted text keeps it from being scanned for the placeholder again.
        at += encoded.size();
    }
    std::string whole = scheme + "://" + host + path;
    if (!query.empty()) {
        std::string items;
        for (const auto& [name, value] : query) // a std::map walks its names in ascending order
            items += (items.empty() ? "" : "&") + URL::encodeQueryValue(name) + "=" + URL::encodeQueryValue(value);
        whole += "?" + items;
    }
    // The host may come from the environment, so the assembled text is parsed as a whole; a
    // failure gives none, as a rejected accession does.
    if (!URL::parse(whole)) return std::nullopt;
    return whole;
}

namespace {

// The public hosts, and the search service's beside them.
const std::map<std::string, std::string>& defaultHosts() {
    // These keys are also the ids that parseHosts accepts, so a new remote connector needs a row
    // here before it can be built or redirected. "local" has no row and cannot be given a host.
    static const std::map<std::string, std::string> hosts = {
        {"rcsb", "files.rcsb.org"},
        {"rcsb-models", "models.rcsb.org"},
        {"pdbe-validation", "www.ebi.ac.uk"},
        {"pdbe-maps", "www.ebi.ac.uk"},
        {"sifts", "www.ebi.ac.uk"},
        {"pfam", "www.ebi.ac.uk"},
        {"klifs", "klifs.net"},
        {"gpcrdb", "gpcrdb.org"},
        {"uniprot", "rest.uniprot.org"},
        {"afdb", "alphafold.ebi.ac.uk"},
        {"ccd", "files.rcsb.org"},
        {"emdb", "ftp.ebi.ac.uk"},
        {"rcsb-search", "search.rcsb.org"},
    };
    return hosts;
}

std::string trimmedASCII(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    return std::string(text.substr(a, b - a));
}

std::map<std::string, std::string> settingFromEnvironment() {
    const char* setting = std::getenv("QUIB_CONNECTOR_HOSTS");
    return setting ? Connectors::parseHosts(setting) : std::map<std::string, std::string>{};
}

const std::map<std::string, std::string>& hosts() {
    // Made once; a setting that fails is thrown at every use, never replaced by the public hosts.
    static const std::map<std::string, std::string> chosen = [] {
        std::map<std::string, std::string> all = defaultHosts();
        // If this throws, the static stays uninitialised and the next call runs the initialiser
        // again. Once it succeeds, later changes to the environment have no effect on the table.
        for (auto& [id, host] : settingFromEnvironment()) all[id] = host;
        return all;
    }();
    return chosen;
}

// The defaults describe the common endpoint, which sends an accession in the case it was given;
// the others state their egress class or lower-casing.
Endpoint ep(std::string id, std::string path, std::string kind, EgressClass egress = EgressClass::accession,
            bool lower = false) {
    return Endpoint{std::move(id), std::move(path), std::move(kind), egress, lower};
}

ConnectorManifest manifest(std::string id, std::string name, std::vector<Endpoint> endpoints, std::string licence,
                           std::string version, std::string summary, bool local = false) {
    ConnectorManifest m;
    // The host is looked up before id is moved from on the next line. An id absent from the host
    // table makes at throw, and only "local" bypasses the lookup.
    m.host = id == "local" ? "" : hosts().at(id);
    m.id = std::move(id);
    m.name = std::move(name);
    m.scheme = "https";
    m.endpoints = std::move(endpoints);
    // One interval serves every connector; giving one its own would take another parameter.
    m.minRequestInterval = 0.2;
    m.licence = std::move(licence);
    m.version = std::move(version);
    m.summary = std::move(summary);
    m.hasLocalEquivalent = local;
    return m;
}

} // namespace

// Reads comma-separated id=host pairs, trimming spaces and tabs around each part. "rcsb=a.test,
// afdb=b.test:8080" gives two entries, the second with its port, since a colon is accepted. The
// first bad entry throws, so a partly read setting is never returned.
std::map<std::string, std::string> Connectors::parseHosts(std::string_view setting) {
    std::map<std::string, std::string> chosen;
    std::size_t start = 0;
    // Equality is allowed so that an empty setting or a trailing comma gives one last empty entry,
    // which is skipped; start then passes the end and the loop stops.
    while (start <= setting.size()) {
        const std::size_t comma = std::min(setting.find(',', start), setting.size());
        const std::string entry = trimmedASCII(setting.substr(start, comma - start));
        start = comma + 1;
        if (entry.empty()) continue;
        const std::size_t equals = entry.find('=');
        // Without an equals sign this takes the whole entry, which the error below can then quote.
        const std::string id = trimmedASCII(entry.substr(0, equals));
        // The missing sign must be caught before equals + 1 is used, because npos + 1 wraps to 0
        // and would take the whole entry as the host.
        if (equals == std::string::npos || !defaultHosts().contains(id))
            throw ConnectorHostsError("QUIB_CONNECTOR_HOSTS names no connector '" + text::escapedControls(id) + "'");
        const std::string host = trimmedASCII(entry.substr(equals + 1));
        if (host.empty()) throw ConnectorHostsError("QUIB_CONNECTOR_HOSTS gives " + id + " an empty host");
        for (unsigned char c : host)
            if (c == '/' || c == '@' || c == '?' || c == '#' || c <= ' ' || c == 0x7F)
                throw ConnectorHostsError("QUIB_CONNECTOR_HOSTS gives " + id + " the host '" +
                                          text::escapedControls(host) + "', which is not a host name");
        // An id given twice keeps its last host.
        chosen[id] = host;
    }
    return chosen;
}

// Parses the setting afresh and drops the result, so a bad entry throws here without the host
// table being built.
void Connectors::checkHostSettings() { settingFromEnvironment(); }

const std::string& Connectors::searchHost() { return hosts().at("rcsb-search"); }

// As with the other connectors, the manifest is made on the first call and lives until the program
// ends, so callers may keep the reference. Its host is fixed at that moment.
const ConnectorManifest& Connectors::rcsb() {
    static const ConnectorManifest m = manifest("rcsb", "RCSB PDB", {ep("mmcif", "/download/{accession}.cif", "mmcif")},
                                                "CC0 1.0", "2026-11", "coordinates and entry records");
    return m;
}

const ConnectorManifest& Connectors::rcsbModels() {
    static const ConnectorManifest m =
        manifest("rcsb-models", "RCSB Model Server", {ep("bcif", "/{accession}.bcif", "bcif")}, "CC0 1.0", "2026-11",
                 "binary mmCIF, for the large entries");
    return m;
}

const ConnectorManifest& Connectors::pdbeValidation() {
    // Only the report path is filled in lower case, so 1UBQ becomes 1ubq_validation.xml there and
    // stays 1UBQ in the two API paths.
    static const ConnectorManifest m = manifest(
        "pdbe-validation", "PDBe validation",
        {ep("residue", "/pdbe/api/validation/residuewise_outlier_summary/entry/{accession}", "json"),
         ep("summary", "/pdbe/api/validation/summary_quality_scores/entry/{accession}", "json"),
         ep("report", "/pdbe/entry-files/download/{accession}_validation.xml", "xml", EgressClass::accession, true)},
        "CC0 1.0", "2026-11", "per-residue fit to the density");
    return m;
}

const ConnectorManifest& Connectors::pdbeMaps() {
    // Both file names are lower-cased, giving 1ubq.ccp4 and 1ubq_diff.ccp4, and the separate kinds
    // let a reader tell the two maps apart.
    static const ConnectorManifest m = manifest(
        "pdbe-maps", "PDBe maps",
        {ep("2fofc", "/pdbe/entry-files/{accession}.ccp4", "ccp4", EgressClass::accession, true),
         ep("difference", "/pdbe/entry-files/{accession}_diff.ccp4", "ccp4-diff", EgressClass::accession, true)},
        "CC0 1.0", "2026-12", "2mFo-DFc and mFo-DFc maps, precomputed");
    return m;
}

const ConnectorManifest& Connectors::sifts() {
    static const ConnectorManifest m =
        manifest("sifts", "PDBe SIFTS", {ep("mappings", "/pdbe/api/mappings/uniprot/{accession}", "sifts")},
                 "CC-BY 4.0", "2026-11", "residue numbering between frames");
    return m;
}

const ConnectorManifest& Connectors::pfam() {
    static const ConnectorManifest m = manifest(
        "pfam", "Pfam (InterPro)", {ep("entries", "/interpro/api/entry/pfam/protein/uniprot/{accession}/", "pfam")},
        "CC0 1.0", "2026-11", "domain ranges");
    return m;
}

const ConnectorManifest& Connectors::klifs() {
    // Neither path contains the placeholder, so what to look up has to be passed in the query
    // argument of url.
    static const ConnectorManifest m = manifest("klifs", "KLIFS",
                                                {ep("structures", "/api/structures_pdb_list", "klifs"),
                                                 ep("pocket", "/api/interactions_match_residues", "klifs")},
                                                "CC-BY 4.0", "2026-11", "the 85-position kinase pocket");
    return m;
}

const ConnectorManifest& Connectors::gpcrdb() {
    static const ConnectorManifest m =
        manifest("gpcrdb", "GPCRdb", {ep("residues", "/services/residues/{accession}/", "gpcrdb")}, "CC-BY 4.0",
                 "2026-11", "receptor segments and generic numbering");
    return m;
}

const ConnectorManifest& Connectors::uniprot() {
    // The blast endpoint is classed as sequence egress, apart from the entry lookup, which sends
    // only an accession.
    static const ConnectorManifest m = manifest(
        "uniprot", "UniProt",
        {ep("entry", "/uniprotkb/{accession}.json", "uniprot"), ep("blast", "/blast", "blast", EgressClass::sequence)},
        "CC-BY 4.0", "2026_05", "sequence features and function", true);
    return m;
}

const ConnectorManifest& Connectors::alphafold() {
    // The model version stands in both paths and in the version field, so the three must change
    // together. Accession::connector asks for "prediction" by name and would break if that id
    // changed.
    static const ConnectorManifest m =
        manifest("afdb", "AlphaFold DB",
                 {ep("prediction", "/files/AF-{accession}-F1-model_v6.cif", "mmcif"),
                  ep("pae", "/files/AF-{accession}-F1-predicted_aligned_error_v6.json", "json")},
                 "CC-BY 4.0", "v6", "predicted models and their PAE");
    return m;
}

const ConnectorManifest& Connectors::ccd() {
    static const ConnectorManifest m =
        manifest("ccd", "Chemical Component Dictionary", {ep("component", "/ligands/view/{accession}.cif", "ccd")},
                 "CC0 1.0", "2026-11", "what a three-letter ligand code means");
    return m;
}

const ConnectorManifest& Connectors::emdb() {
    static const ConnectorManifest m =
        manifest("emdb", "EMDB",
                 {ep("map", "/pub/databases/emdb/structures/{accession}/map/{accession}.map.gz", "ccp4"),
                  ep("header", "/pub/databases/emdb/structures/{accession}/header/{accession}.xml", "emdb-header")},
                 "CC0 1.0", "2026-11", "cryo-EM density maps");
    return m;
}

const ConnectorManifest& Connectors::localFilesystem() {
    static const ConnectorManifest m =
        manifest("local", "Local filesystem", {ep("file", "{accession}", "any", EgressClass::local)}, "n/a", "1",
                 "your own files, with no request at all", true);
    return m;
}

const std::vector<ConnectorManifest>& Connectors::all() {
    // The list holds copies and is written by hand: a connector left out of it cannot be found
    // through named. Building it touches every connector, so a bad host setting throws here too.
    static const std::vector<ConnectorManifest> list = {
        rcsb(),   rcsbModels(), sifts(), pdbeValidation(), pdbeMaps(),       uniprot(), pfam(), klifs(),
        gpcrdb(), alphafold(),  ccd(),   emdb(),           localFilesystem()};
    return list;
}

const std::vector<ConnectorManifest>& Connectors::tier0() {
    // A separate hand-written subset, so adding a connector to all does not add it here.
    static const std::vector<ConnectorManifest> list = {rcsb(), rcsbModels(), sifts(),          alphafold(),
                                                        ccd(),  emdb(),       localFilesystem()};
    return list;
}

// Looks through manifests rather than the host table, so "rcsb-search", which has a host but no
// manifest, gives none.
std::optional<ConnectorManifest> Connectors::named(std::string_view id) {
    for (const ConnectorManifest& m : all())
        if (m.id == id) return m;
    return std::nullopt;
}

} // namespace quib
