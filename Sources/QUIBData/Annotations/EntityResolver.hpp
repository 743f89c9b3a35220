#pragma once

// The entity resolver, which fetches and remembers archive entries' SIFTS mappings, and the frozen resolution it reports.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "QUIBData/Annotations/SiftsMapping.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBData/Remote/Fetcher.hpp"

namespace quib {

// An entry identifier paired with the exact mapping that resolved it, so the
// mapping can be kept and shown later as it was.
struct FrozenResolution {
    std::string subject;
    SiftsMapping mapping;

    // One line per segment of the author chain, "   -> chain A → P69905
    // (HBA_HUMAN) UniProt 2–142, 100% identity", a fusion partner marked, then
    // "   [frozen, SIFTS <version>, accessed <date>]". Lines joined by "\n".
    // The structure does not change the text.
    std::string report(std::string_view authorChain, const Structure* structure = nullptr) const;

    // {"subject", "mapping"}. Throws JSONError.
    std::string encoded() const;
    static FrozenResolution decoded(std::string_view json);

    friend bool operator==(const FrozenResolution&, const FrozenResolution&) = default;
};

// Answers which UniProt sequences an archive entry's chains belong to, through
// the fetcher (cache, policy, throttle, ledger) and a memo of every mapping
// read, keyed by the identifier in lower case; the memo only grows.
//
// Thread safe. sifts, uniprotNumber and frozen block while the fetcher works
// and belong on a worker thread; the memo's lock is never held across the
// fetch, so two calls missing the memo for one entry both fetch, the later
// mapping replacing the earlier.
class EntityResolver {
public:
    explicit EntityResolver(std::shared_ptr<Fetcher> fetcher);

    // The memo's mapping, else the fetched one. Only a text that reads as a
    // four-character PDB id is ever sent: any other gives noMapping with
    // nothing sent. A refused request or a missing transport with nothing
    // cached throws ResolverError::notResolvedOffline naming the id as given;
    // other FetchErrors, JSONError, ReplyError and the reply's ResolverErrors
    // pass on, and the memo is unchanged; of those, only a reply read as an
    // entry without a mapping is stored. The default reason is "map <ID> chains to UniProt".
    SiftsMapping sifts(const std::string& id, const std::optional<std::string>& reason = std::nullopt);
    // Reads a reply without any request and memoises it, replacing what was there.
    SiftsMapping seed(std::string_view data, const std::string& pdbID, const std::string& sourceVersion,
                      const std::string& accessed);
    // The residue's UniProt number through the structure's own mapping; none,
    // with no request, for a residue without a label number or an index that
    // names no residue of the structure.
    std::optional<FramedNumber> uniprotNumber(const Structure& structure, std::int64_t residueIndex);
    // The subject is the id in upper case.
    FrozenResolution frozen(const std::string& id);

private:
    std::shared_ptr<Fetcher> fetcher_;
    std::mutex lock_;
    std::map<std::string, SiftsMapping, std::less<>> memo_;
};

} // namespace quib
