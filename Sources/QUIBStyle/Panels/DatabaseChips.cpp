// The chips of the UniProt, Pfam, KLIFS and GPCRdb panels, from fetched records.
#include <algorithm>
#include <set>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/ResiduePhrase.hpp"
#include "QUIBStyle/Panels/MarginPanels.hpp"

namespace quib {

namespace {

using Chip = MarginPanels::Chip;
using State = MarginPanels::SourceState;

// Phrases gathered over several chips, each once, in first-seen order.
struct Collected {
    std::vector<std::string> phrases;
    std::set<std::string> seen;
    void add(const std::vector<std::string>& more) {
        for (const auto& p : more)
            if (seen.insert(p).second) phrases.push_back(p);
    }
};

// Wraps a range of sequence positions in a temporary feature without a ligand, so that Pfam
// fragments and GPCRdb positions go through the same mapping as UniProt features. The result holds
// indices into the structure's residues, not sequence positions.
std::vector<std::int64_t> mapped(const std::string& type, const std::string& description, std::int64_t start,
                                 std::int64_t end, const std::string& accession, const SiftsMapping& mapping,
                                 const UniProtFeatures::ChainRows& rows) {
    const UniProtFeature feature{type, start, end, description, std::nullopt};
    return UniProtFeatures::residues(feature, accession, mapping, rows);
}

// The chip that stands for the records past the limit.
Chip leftOut(const std::string& source, std::size_t count, const std::string& what) {
    // The chip has neither residues nor a statement, so it can't be live; its note tells the
    // reader why the list stops.
    return Chip(source + ".more", numbers::integer(std::int64_t(count)) + " more " + what, std::nullopt, {},
                std::nullopt,
                State::absent("(left out: the first " + numbers::integer(std::int64_t(MarginPanels::chipLimit)) +
                              " are listed)"));
}

} // namespace

// Returns a heading chip followed by one chip for each listed feature, plus a closing chip when
// some were left out. The heading counts every feature of a shown type, but its residues come from
// the listed ones alone: with three features past the limit it still counts those three, while
// their residues are absent from it.
std::vector<Chip> MarginPanels::uniprotChips(const UniProtEntry& entry, const SiftsMapping& mapping,
                                             const Structure& in, const std::string& authorChain) {
    // The chain's rows are built once here and reused for every feature in the loop.
    const UniProtFeatures::ChainRows rows = UniProtFeatures::ChainRows::of(in, authorChain);
    std::vector<Chip> members;
    Collected all;
    std::size_t shown = 0;
    for (const UniProtFeature& feature : entry.features) {
        if (!UniProtFeatures::shownTypes().contains(feature.type)) continue;
        // The counter keeps rising past the limit because the heading and the closing chip both
        // need the full total; breaking out of the loop here would lose it.
        if (++shown > chipLimit) continue;
        const auto indices = UniProtFeatures::residues(feature, entry.accession, mapping, rows);
        auto phrases = ResiduePhrase::observed(indices, in);
        // Three outcomes are told apart: some residues are observed, the feature maps to residues
        // of which none is observed, or it maps to nothing in this chain.
        const State state = !phrases.empty()   ? State::ready()
                            : !indices.empty() ? State::absent("(not modelled)")
                                               : State::absent("(outside this chain)");
        // This has to come before the next statement, which moves the phrases into the chip.
        all.add(phrases);
        // The number in the ID is the chip's place among the members, from 0, so two features with
        // the same label still get different IDs. Skipped types use up no number.
        members.emplace_back("UniProt." + numbers::integer(std::int64_t(members.size())), feature.label(), std::nullopt,
                             std::move(phrases), std::nullopt, state);
    }
    if (shown > chipLimit) members.push_back(leftOut("UniProt", shown - chipLimit, "features"));
    // The heading is made last, once the total and the gathered phrases are known, and the members
    // are then placed behind it.
    std::vector<Chip> chips{Chip("UniProt", "UniProt " + entry.accession, std::int64_t(shown), all.phrases,
                                 std::nullopt, State::ready())};
    chips.insert(chips.end(), members.begin(), members.end());
    return chips;
}

// Returns a heading and one chip for each domain up to the limit, or a single absent chip when
// there are no domains. The heading's count covers all domains, its residues just the listed ones.
std::vector<Chip> MarginPanels::pfamChips(const std::vector<PfamDomain>& domains, const std::string& accession,
                                          const SiftsMapping& mapping, const Structure& in,
                                          const std::string& authorChain) {
    if (domains.empty())
        return {Chip("Pfam", "Pfam", std::nullopt, {}, std::nullopt, State::absent("(no Pfam domains)"))};
    const UniProtFeatures::ChainRows rows = UniProtFeatures::ChainRows::of(in, authorChain);
    std::vector<Chip> chips{Chip("Pfam", "Pfam", std::int64_t(domains.size()), {}, std::nullopt, State::ready())};
    Collected all;
    for (std::size_t k = 0; k < domains.size() && k < chipLimit; ++k) {
        const PfamDomain& domain = domains[k];
        // A domain can consist of several separate fragments; their indices are pooled so that one
        // chip stands for the whole domain without the stretches between them.
        std::vector<std::int64_t> indices;
        for (const PositionRange& fragment : domain.fragments) {
            const auto part = mapped(domain.type, domain.name, fragment.lower, fragment.upper, accession, mapping, rows);
            indices.insert(indices.end(), part.begin(), part.end());
        }
        auto phrases = ResiduePhrase::observed(indices, in);
        // Unlike the UniProt chips, one note covers both cases here: a domain that maps to nothing
        // and one whose residues are not observed.
        const State state = phrases.empty() ? State::absent("(not in this chain)") : State::ready();
        all.add(phrases);
        chips.emplace_back("Pfam." + domain.accession, domain.name, std::nullopt, std::move(phrases), std::nullopt,
                           state);
    }
    if (domains.size() > chipLimit) chips.push_back(leftOut("Pfam", domains.size() - chipLimit, "domains"));
    // The heading was added with no residues and is filled in now that the loop has gathered them.
    // It is reached through front() because the vector may have moved its elements while growing.
    chips.front().residues = all.phrases;
    return chips;
}

// Groups the pocket's residues by region and returns a heading for the whole pocket, then one chip
// for each region. Regions keep the order in which the pocket first names them, which is why they
// sit in a vector searched linearly and not in a sorted map.
std::vector<Chip> MarginPanels::klifsChips(const KlifsStructure& structure, const std::vector<KlifsPosition>& pocket,
                                           const Structure& in) {
    std::vector<std::int64_t> numbers;
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> regions;
    for (const KlifsPosition& position : pocket) {
        // Pocket positions with no residue in this structure enter neither the counts nor the
        // regions.
        if (!position.residue) continue;
        numbers.push_back(*position.residue);
        const std::string region = position.region();
        auto it = std::find_if(regions.begin(), regions.end(), [&](const auto& r) { return r.first == region; });
        // Inserting may reallocate the vector, so the iterator is replaced by the one that insert
        // returns, which points at the new, empty region.
        if (it == regions.end()) it = regions.insert(regions.end(), {region, {}});
        it->second.push_back(*position.residue);
    }
    // The count is of pocket positions that carry a residue number. It can exceed the residues
    // behind the chip, since numbers not found in the chain are dropped by residueIndices.
    std::vector<Chip> chips{Chip("KLIFS", "KLIFS · " + structure.summary(), std::int64_t(numbers.size()),
                                 ResiduePhrase::observed(residueIndices(numbers, structure.chain, in), in),
                                 std::nullopt, State::ready())};
    for (const auto& [region, ofRegion] : regions) {
        auto phrases = ResiduePhrase::observed(residueIndices(ofRegion, structure.chain, in), in);
        const State state = phrases.empty() ? State::absent("(not modelled)") : State::ready();
        chips.emplace_back("KLIFS." + region, region, std::int64_t(ofRegion.size()), std::move(phrases), std::nullopt,
                           state);
    }
    return chips;
}

// Returns a heading and one chip for each segment, or a single absent chip when the records yield
// no segments. No limit applies, so the heading's residues cover all the segments.
std::vector<Chip> MarginPanels::gpcrdbChips(const std::vector<GPCRdbResidue>& residues, const std::string& accession,
                                            const SiftsMapping& mapping, const Structure& in,
                                            const std::string& authorChain) {
    const auto segments = GPCRdb::segments(residues);
    if (segments.empty())
        return {Chip("GPCRdb", "GPCRdb", std::nullopt, {}, std::nullopt, State::absent("(not a GPCR)"))};
    const UniProtFeatures::ChainRows rows = UniProtFeatures::ChainRows::of(in, authorChain);
    std::vector<Chip> chips{Chip("GPCRdb", "GPCRdb", std::int64_t(segments.size()), {}, std::nullopt, State::ready())};
    Collected all;
    for (const auto& segment : segments) {
        std::vector<std::int64_t> indices;
        for (const std::int64_t p : segment.positions) {
            // Each position is mapped on its own as a range from p to p, so numbers missing from
            // the segment's list are not filled in.
            const auto part = mapped(segment.name, segment.name, p, p, accession, mapping, rows);
            indices.insert(indices.end(), part.begin(), part.end());
        }
        auto phrases = ResiduePhrase::observed(indices, in);
        const State state = phrases.empty() ? State::absent("(not modelled)") : State::ready();
        all.add(phrases);
        // The count is the segment's length in the record, whether or not all of it is observed in
        // the structure.
        chips.emplace_back("GPCRdb." + segment.name, segment.name, std::int64_t(segment.positions.size()),
                           std::move(phrases), std::nullopt, state);
    }
    chips.front().residues = all.phrases;
    return chips;
}

// Maps residue indices to segment names, using the same position mapping as gpcrdbChips. Positions
// that map to nothing leave no entry, and if two positions reach the same residue, the later
// segment's name replaces the earlier one.
std::map<std::int64_t, std::string> MarginPanels::gpcrdbMotifs(const std::vector<GPCRdbResidue>& residues,
                                                               const std::string& accession,
                                                               const SiftsMapping& mapping, const Structure& in,
                                                               const std::string& authorChain) {
    const UniProtFeatures::ChainRows rows = UniProtFeatures::ChainRows::of(in, authorChain);
    std::map<std::int64_t, std::string> motifs;
    for (const auto& segment : GPCRdb::segments(residues))
        for (const std::int64_t p : segment.positions)
            for (const std::int64_t r : mapped(segment.name, segment.name, p, p, accession, mapping, rows))
                motifs[r] = segment.name;
    return motifs;
}

// Turns author residue numbers of one chain into residue indices. The scan follows the structure,
// so the result is in ascending index order whatever the order of the numbers: 12, 5 gives the
// residue numbered 5 first if it comes first in the structure. Repeated numbers collapse, and
// numbers that are not found are left out silently.
std::vector<std::int64_t> MarginPanels::residueIndices(const std::vector<std::int64_t>& numbers, std::string_view chain,
                                                       const Structure& in) {
    std::set<std::int64_t> wanted(numbers.begin(), numbers.end());
    std::vector<std::int64_t> result;
    for (std::int64_t r = 0; r < in.residueCount() && !wanted.empty(); ++r) {
        const Residue& residue = in.residues[std::size_t(r)];
        if (!residue.authSeqID || !wanted.contains(*residue.authSeqID)) continue;
        // The chain is checked before the number is struck off, so a residue with the same number
        // in another chain does not use it up.
        if (in.chains[std::size_t(residue.chainIndex)].authAsymID != chain) continue;
        result.push_back(r);
        // A number matches once: where two residues of the chain share it, the first is taken.
        // Striking it off also lets the loop end as soon as nothing is wanted any more.
        wanted.erase(*residue.authSeqID);
    }
    return result;
}

std::string MarginPanels::note(const UniProtFeature& feature, std::string_view accession) {
    std::vector<std::string> parts{feature.type};
    if (!feature.description.empty()) parts.push_back(feature.description);
    if (feature.ligand && !feature.ligand->empty()) parts.push_back("ligand " + *feature.ligand);
    const std::string at(accession);
    // A feature from 10 to 10 reads "position 10", one from 10 to 14 reads "positions 10–14".
    parts.push_back(feature.start == feature.end
                        ? at + " position " + numbers::integer(feature.start)
                        : at + " positions " + numbers::integer(feature.start) + "–" + numbers::integer(feature.end));
    return text::join(parts, " · ");
}

} // namespace quib
