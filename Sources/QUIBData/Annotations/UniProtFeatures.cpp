#include "QUIBData/Annotations/UniProtFeatures.hpp"

#include <unordered_set>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

std::string UniProtFeature::id() const {
    return type + "|" + numbers::integer(start) + "-" + numbers::integer(end) + "|" + description;
}

std::string UniProtFeature::label() const {
    if (ligand && !ligand->empty()) return type + " · " + *ligand;
    if (description.empty()) {
        if (start == end) return type + " " + numbers::integer(start);
        return type + " " + numbers::integer(start) + "–" + numbers::integer(end);
    }
    const std::string_view head = std::string_view(description).substr(0, description.find(';'));
    return type + " · " + text::trimmed(head);
}

const std::set<std::string, std::less<>>& UniProtFeatures::shownTypes() {
    static const std::set<std::string, std::less<>> types{"Active site",   "Binding site",    "Site",
                                                          "Metal binding", "Disulfide bond",  "Cross-link",
                                                          "Glycosylation", "Lipidation",      "Modified residue",
                                                          "Domain",        "Region",          "Motif",
                                                          "Repeat",        "Zinc finger",     "Coiled coil",
                                                          "Transmembrane", "Intramembrane",   "Topological domain",
                                                          "Signal",        "Propeptide",      "Transit peptide",
                                                          "Peptide",       "Natural variant", "Mutagenesis"};
    return types;
}

const std::set<std::string, std::less<>>& UniProtFeatures::pairedTypes() {
    static const std::set<std::string, std::less<>> types{"Disulfide bond", "Cross-link"};
    return types;
}

std::vector<std::int64_t> UniProtFeatures::residues(const UniProtFeature& of, std::string_view accession,
                                                    const SiftsMapping& mapping, const Structure& in,
                                                    std::string_view authorChain) {
    std::vector<std::int64_t> positions;
    if (pairedTypes().contains(of.type)) {
        positions = {of.start, of.end};
    } else {
        for (std::int64_t p = of.start; p <= of.end; ++p) {
            positions.push_back(p);
            if (p == of.end) break; // never step past INT64_MAX
        }
    }
    std::vector<std::int64_t> result;
    std::unordered_set<std::int64_t> seen;
    for (const std::int64_t position : positions) {
        const SiftsSegment* segment = nullptr;
        for (const auto& s : mapping.segments)
            if (s.uniprot == accession && s.authorChainID == authorChain && s.uniprotStart <= position &&
                position <= s.uniprotEnd) {
                segment = &s;
                break;
            }
        if (!segment) continue;
        const std::int64_t label = segment->labelStart + (position - segment->uniprotStart);
        for (std::int64_t r = 0; r < in.residueCount(); ++r) {
            const Residue& residue = in.residues[std::size_t(r)];
            if (residue.labelSeqID != label) continue;
            if (in.chains[std::size_t(residue.chainIndex)].authAsymID != authorChain) continue;
            if (seen.insert(r).second) result.push_back(r);
            break;
        }
    }
    return result;
}

} // namespace quib
