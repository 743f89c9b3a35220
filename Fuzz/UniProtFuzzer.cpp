// Any reply body becomes a UniProt entry or fails with JSONError, ReplyError or
// UniProtError; each feature kept names its ends, and its residues through a
// mapping are rows of the chain, each once, however vast or inverted its
// range. The evidence stripper takes any text.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <string_view>

#include "QUIBData/Annotations/JSONError.hpp"
#include "QUIBData/Annotations/ReplyError.hpp"
#include "QUIBData/Annotations/UniProtFeatures.hpp"
#include "FuzzCheck.hpp"

using quib::fuzz::check;

namespace {

constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();

// Both chain identifiers get the same name, so a lookup by either finds the segment. Labels come
// before UniProt numbers in the arguments.
quib::SiftsSegment segment(std::string accession, std::int64_t labelStart, std::int64_t labelEnd,
                           std::int64_t uniprotStart, std::int64_t uniprotEnd) {
    quib::SiftsSegment s;
    s.authorChainID = s.labelChainID = "A";
    s.uniprot = std::move(accession);
    s.labelStart = labelStart;
    s.labelEnd = labelEnd;
    s.uniprotStart = uniprotStart;
    s.uniprotEnd = uniprotEnd;
    return s;
}

// The seeds' accession on chain A, once as deposited and once at the ends of 64 bits.
const quib::SiftsMapping& mapping() {
    // Built once and shared by all runs. The first segment shifts by 24, so UniProt 100 is label
    // 76. The third pairs the lowest labels with the highest UniProt numbers, where the plain
    // difference between the two does not fit 64 bits.
    static const quib::SiftsMapping m{"7xsv",
                                      {segment("P11309", 5, 289, 29, 313), segment("P11309", most - 10, most, 400, 410),
                                       segment("P11309", least, least + 10, most - 10, most)},
                                      "fuzz",
                                      "2000-01-01"};
    return m;
}

const quib::UniProtFeatures::ChainRows& rows() {
    // Labels 1 to 300 take rows 0 to 299, and the eleven labels at each extreme take rows from 300
    // and from 400, so a row shows which segment it came through.
    static const quib::UniProtFeatures::ChainRows r = [] {
        quib::UniProtFeatures::ChainRows made{"A", {}};
        for (std::int64_t label = 1; label <= 300; ++label) made.rowOfLabel.emplace(label, label - 1);
        // Counting an offset avoids stepping a label past the largest value, which would overflow.
        for (std::int64_t k = 0; k <= 10; ++k) {
            made.rowOfLabel.emplace(most - k, 300 + k);
            made.rowOfLabel.emplace(least + k, 400 + k);
        }
        return made;
    }();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    (void)quib::UniProtFeatures::stripEvidence(body);
    // The stripper has already run outside this block, so anything it throws ends the run, while
    // parsing may fail with the three errors below.
    try {
        const quib::UniProtEntry entry = quib::UniProtFeatures::parse(body);
        check(quib::UniProtFeatures::withheld(entry.features) <= entry.features.size());
        if (entry.function) (void)quib::UniProtFeatures::stripEvidence(*entry.function);
        std::set<std::int64_t> chainRows;
        // Gathers the 322 valid rows, against which every residue found is tested.
        for (const auto& [label, row] : rows().rowOfLabel) chainRows.insert(row);
        for (const quib::UniProtFeature& feature : entry.features) {
            check(!feature.id().empty() && !feature.label().empty());
            // The fixed accession reaches the mapping's segments whatever the reply says; the
            // entry's own may match none of them.
            for (const std::string_view accession : {std::string_view("P11309"), std::string_view(entry.accession)}) {
                const auto found = quib::UniProtFeatures::residues(feature, accession, mapping(), rows());
                check(std::set<std::int64_t>(found.begin(), found.end()).size() == found.size());
                for (const std::int64_t row : found) check(chainRows.contains(row));
                // A paired type stands for its two ends, not the span between. Over UniProt 40 to
                // 80 it may give two rows at most, where filling the range would give 41.
                if (quib::UniProtFeatures::pairedTypes().contains(feature.type)) check(found.size() <= 2);
            }
        }
    } catch (const quib::JSONError& e) {
        // Only these two kinds of JSON error may come from a reply; another kind traps even if it
        // is worded.
        check((e.kind() == quib::JSONError::Kind::notJSON || e.kind() == quib::JSONError::Kind::beyondLimits) &&
              !e.description().empty());
    } catch (const quib::ReplyError& e) {
        check(e.source() == "UniProt" && !e.detail().empty() && !e.description().empty());
    } catch (const quib::UniProtError& e) {
        check(!e.description().empty());
    }
    return 0;
}
