#pragma once

// Completion of a partly typed accession: cached and sample entries at once, the archive's search on request.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/RawValues.hpp"
#include "QUIBData/Remote/EgressLedger.hpp"
#include "QUIBData/Remote/NetworkPolicy.hpp"
#include "QUIBData/Remote/Transport.hpp"

namespace quib {

struct AccessionSuggestionSourceCases {
    enum Value : std::uint8_t { bundled, cached, remote };
    static constexpr auto rawValues = std::to_array<std::string_view>({"bundled", "cached", "remote"});
};

// Completes accessions from two lists held in the value (the content cache's
// and the application's samples) and from the archive's full-text search.
class AccessionSuggester {
public:
    class Source : public RawValueEnum<Source, AccessionSuggestionSourceCases> {
    public:
        using RawValueEnum::RawValueEnum;
        // A case written as its raw text in source; a text that names no case does not compile.
        consteval Source(const char* raw) : RawValueEnum(named(raw)) {}
        friend constexpr bool operator==(const Source& source, std::string_view raw) {
            return source.rawValue() == raw;
        }

    private:
        static consteval Value named(const char* raw) {
            for (std::size_t k = 0; k < rawValues.size(); ++k)
                if (rawValues[k] == raw) return Value(k);
            throw "not a source of suggestions";
        }
    };

    struct Suggestion {
        std::string accession; // upper-cased
        Source source = Source::bundled;
        friend bool operator==(const Suggestion& a, const Suggestion& b) {
            return a.accession == b.accession && Source::Value(a.source) == Source::Value(b.source);
        }
    };

    // Both lists upper-cased and sorted.
    AccessionSuggester(std::vector<std::string> bundled, std::vector<std::string> cached);

    // Cached first, then bundled, each sorted, no repeats, at most limit; the
    // prefix is trimmed of spaces and tabs and upper-cased, and an empty one matches all.
    std::vector<Suggestion> local(std::string_view prefix, std::size_t limit) const;
    // Whether the text could be the beginning of a PDB id, an extended "pdb_" id,
    // a UniProt accession or a predicted model's name. Only such text is worth
    // sending to the archive's search.
    static bool couldBeginAccession(std::string_view prefix);

    // The search request for entry ids beginning with the prefix; none for a blank prefix.
    static std::optional<std::string> searchURL(std::string_view prefix, std::size_t limit);
    // The hits' identifiers in reply order; empty for any reply that does not read.
    static std::vector<std::string> identifiers(std::string_view reply);
    // The archive's answers that the local lists do not already offer, asked
    // under the policy with one ledger record; never throws, and gives none
    // when the request is refused or fails. Blocks: for a worker thread.
    std::vector<Suggestion> remote(std::string_view prefix, std::size_t limit, const NetworkPolicy& policy,
                                   EgressLedger& ledger, Transport& transport) const;
    static const std::string& searchHost();

    const std::vector<std::string>& bundled() const noexcept { return bundled_; }
    const std::vector<std::string>& cached() const noexcept { return cached_; }

private:
    std::vector<std::string> bundled_, cached_;
};

} // namespace quib
