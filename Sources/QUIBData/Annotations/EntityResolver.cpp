/*
 * Finds the UniProt positions behind a PDB entry's chains and remembers each mapping under the
 * lower-cased id, in a memo guarded by a lock. A lookup tries the memo, then checks the id, then
 * goes through the fetcher. Seeding fills the same memo from text at hand, so later lookups of
 * that id need no fetch. Residue numbering and frozen resolutions both build on that lookup, and a
 * frozen resolution can be written as JSON and read back.
 */
#include "QUIBData/Annotations/EntityResolver.hpp"

#include <optional>
#include <variant>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Annotations/StoredJSON.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"
#include "QUIBData/Remote/Accession.hpp"

namespace quib {

// MARK: frozen resolutions

std::string FrozenResolution::report(std::string_view authorChain, const Structure*) const {
    const std::vector<std::string> accessions = mapping.accessions(authorChain);
    std::string out;
    for (const SiftsSegment& s : mapping.segments) {
        if (s.authorChainID != authorChain) continue;
        // Identity is held as a fraction, so 0.98 prints as "98% identity".
        out += "   -> chain " + s.authorChainID + " \u2192 " + s.uniprot + " (" + s.uniprotName + ") UniProt " +
               numbers::integer(s.uniprotStart) + "\u2013" + numbers::integer(s.uniprotEnd) + ", " +
               numbers::fixed(s.identity * 100, 0) + "% identity";
        // Only a chain mapped to two or more accessions has partners to mark, and its first
        // accession is left unmarked. Two segments of the same accession are no fusion.
        if (accessions.size() >= 2 && s.uniprot != accessions.front()) out += "   [fusion partner]";
        out += "\n";
    }
    return out + "   [frozen, SIFTS " + mapping.sourceVersion + ", accessed " + mapping.accessed + "]";
}

std::string FrozenResolution::encoded() const {
    return storedjson::pretty({{"subject", subject}, {"mapping", storedjson::mappingJSON(mapping)}});
}

FrozenResolution FrozenResolution::decoded(std::string_view text) {
    const storedjson::json value = storedjson::parse(text);
    storedjson::requireObject(value, "frozen resolution");
    return {storedjson::textMember(value, "subject"), storedjson::mappingFrom(storedjson::member(value, "mapping"))};
}

// MARK: the resolver

EntityResolver::EntityResolver(std::shared_ptr<Fetcher> fetcher) : fetcher_(std::move(fetcher)) {}

namespace {

// Only an archive entry's own four-character id goes into the request path; a
// file's _entry.id may be anything.
bool sendable(const std::string& id) {
    const auto classified = Accession::classify(id);
    const Accession* accession = std::get_if<Accession>(&classified);
    // Refuses an id whose normalised form differs from it in more than letter case, even when it
    // was classified as a PDB id.
    return accession && accession->kind() == Accession::Kind::pdb && accession->normalised() == text::uppercased(id);
}

} // namespace

SiftsMapping EntityResolver::sifts(const std::string& id, const std::optional<std::string>& reason) {
    const std::string key = text::lowercased(id);
    {
        // The lock is released before the fetch, so a slow request does not hold up other lookups.
        // Two threads may therefore both miss and fetch the same id; the later store replaces the
        // earlier.
        std::lock_guard guard(lock_);
        if (auto found = memo_.find(key); found != memo_.end()) return found->second;
    }
    // Checked after the memo, so a seeded id that could not be sent still resolves.
    if (!sendable(id)) throw ResolverError::noMapping(id);
    const std::string why = reason.value_or("map " + text::uppercased(id) + " chains to UniProt");
    // A reply that does not read as SIFTS, or that is the service's failure, is refused
    // before the cache stores it; one that names the entry and maps nothing is an answer,
    // and is kept.
    const auto read = [&](const std::vector<std::uint8_t>& data) -> std::optional<SiftsMapping> {
        try {
            return SiftsMapping::parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                                       key, Connectors::sifts().version, Aligner::today());
        } catch (const ResolverError& error) {
            // An empty optional marks a reply that was read but maps nothing. It is turned back
            // into the noMapping error after the fetch, and nothing enters the memo then.
            if (error.kind() == ResolverError::Kind::noMapping) return std::nullopt;
            throw;
        }
    };
    std::optional<SiftsMapping> fetched;
    try {
        fetched = fetcher_->fetchRead(Connectors::sifts(), "mappings", key, why, read);
    } catch (const FetchError& error) {
        // Only these two kinds become the offline error; other fetch failures pass on unchanged.
        if (error.kind() == FetchError::Kind::blocked || error.kind() == FetchError::Kind::noTransport)
            throw ResolverError::notResolvedOffline(id);
        throw;
    }
    if (!fetched) throw ResolverError::noMapping(key);
    SiftsMapping mapping = std::move(*fetched);
    std::lock_guard guard(lock_);
    memo_.insert_or_assign(key, mapping);
    return mapping;
}

SiftsMapping EntityResolver::seed(std::string_view data, const std::string& pdbID, const std::string& sourceVersion,
                                  const std::string& accessed) {
    const std::string key = text::lowercased(pdbID);
    // Parsing comes before the lock and the store, so a text that fails to parse leaves an earlier
    // mapping in place.
    SiftsMapping mapping = SiftsMapping::parse(data, key, sourceVersion, accessed);
    std::lock_guard guard(lock_);
    memo_.insert_or_assign(key, mapping);
    return mapping;
}

std::optional<FramedNumber> EntityResolver::uniprotNumber(const Structure& structure, std::int64_t residueIndex) {
    // The cheap checks come first, so a bad index or a residue without a label number returns none
    // without a fetch. Errors from the lookup itself are thrown on, so none does not stand for a
    // failed request.
    if (residueIndex < 0 || residueIndex >= structure.residueCount()) return std::nullopt;
    const Residue& residue = structure.residues[std::size_t(residueIndex)];
    if (!residue.labelSeqID) return std::nullopt;
    if (residue.chainIndex < 0 || residue.chainIndex >= std::int64_t(structure.chains.size())) return std::nullopt;
    const Chain& chain = structure.chains[std::size_t(residue.chainIndex)];
    const SiftsMapping mapping = sifts(structure.id);
    // The lookup pairs the label number with the author chain id; passing the label chain or the
    // author number would address other residues.
    const auto found = mapping.uniprotNumber(*residue.labelSeqID, chain.authAsymID);
    if (!found) return std::nullopt;
    return FramedNumber{NumberingFrame::uniprot(found->first), found->second, std::nullopt};
}

// The subject is upper case, though the memo key is lower case: "1abc" is reported as "1ABC".
FrozenResolution EntityResolver::frozen(const std::string& id) { return {text::uppercased(id), sifts(id)}; }

} // namespace quib
