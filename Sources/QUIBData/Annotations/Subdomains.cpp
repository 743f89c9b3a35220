/*
 * Sorts a structure's residues into named bands keyed by residue index. One route carries a
 * residue's label number through a SIFTS segment to a UniProt position and looks up the feature
 * stretch there; the other splits a kinase domain around the residues whose motif label mentions a
 * hinge. assign tries the first route when it has a mapping and falls back to the second. Either
 * route gives an empty optional when its evidence is too thin, and both take the display order
 * from the bands they actually assigned.
 */
#include "QUIBData/Annotations/Subdomains.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

// Matched as substrings of a lowercased description, so entries must be lower case. Both
// spellings, "lumenal" and "luminal", are listed because neither contains the other.
constexpr std::array<std::string_view, 7> outsideWords{"extracellular", "periplasmic", "lumenal",    "luminal",
                                                       "exoplasmic",    "vacuolar",    "intravirion"};
constexpr std::array<std::string_view, 4> insideWords{"cytoplasmic", "cytosolic", "mitochondrial matrix", "nuclear"};

bool containsAny(std::string_view text, const auto& words) {
    return std::any_of(words.begin(), words.end(),
                       [text](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

// Only text is lowercased here; a lowerWord with a capital in it would never match.
bool holds(std::string_view text, std::string_view lowerWord) {
    return text::lowercased(text).find(lowerWord) != std::string::npos;
}

// The fixed order restricted to the bands that occur.
std::vector<std::string> orderOf(const std::vector<std::string>& fixed,
                                 const std::map<std::int64_t, std::string>& labels) {
    // The views point at the strings inside labels, so the loop must bind by reference: a copied
    // pair would leave them dangling.
    std::set<std::string_view> present;
    for (const auto& [residue, band] : labels) present.insert(band);
    std::vector<std::string> order;
    for (const std::string& band : fixed)
        if (present.contains(band)) order.push_back(band);
    return order;
}

} // namespace

const std::vector<std::string>& Subdomains::topologyOrder() {
    static const std::vector<std::string> order{"extracellular", "membrane", "cytoplasmic"};
    return order;
}

const std::vector<std::string>& Subdomains::lobeOrder() {
    static const std::vector<std::string> order{"N-lobe", "hinge", "C-lobe"};
    return order;
}

std::optional<std::string> Subdomains::band(std::string_view type, std::string_view description) {
    if (type == "Transmembrane" || type == "Intramembrane") return "membrane";
    if (type != "Topological domain") return std::nullopt;
    const std::string lower = text::lowercased(description);
    // The outer words are tested first, which is what makes the outer side win when a description
    // names both.
    if (containsAny(lower, outsideWords)) return "extracellular";
    if (containsAny(lower, insideWords)) return "cytoplasmic";
    return std::nullopt;
}

std::optional<Subdomains::Assignment> Subdomains::topology(const std::vector<UniProtFeature>& features,
                                                           const Structure& in, const SiftsMapping& mapping) {
    struct Stretch {
        std::int64_t start, end;
        std::string band;
    };
    std::vector<Stretch> stretches;
    std::set<std::string> names;
    for (const UniProtFeature& feature : features) {
        if (feature.end < feature.start) continue;
        if (auto name = band(feature.type, feature.description)) {
            // The name is copied into the set before the next line moves it away, so these two
            // steps cannot be swapped.
            names.insert(*name);
            stretches.push_back({feature.start, feature.end, std::move(*name)});
        }
    }
    // A membrane helix alone, or the sides alone, make no banding.
    if (!names.contains("membrane") || names.size() < 2) return std::nullopt;

    Assignment out;
    for (std::size_t r = 0; r < in.residues.size(); ++r) {
        const Residue& residue = in.residues[r];
        if (!residue.labelSeqID) continue;
        // The index is checked before it is used on the chain list; a residue that names no chain
        // stays unbanded.
        if (residue.chainIndex < 0 || residue.chainIndex >= std::int64_t(in.chains.size())) continue;
        const std::string& chain = in.chains[std::size_t(residue.chainIndex)].authAsymID;
        const std::int64_t n = *residue.labelSeqID;
        const auto segment = std::find_if(mapping.segments.begin(), mapping.segments.end(), [&](const SiftsSegment& s) {
            return s.authorChainID == chain && s.labelStart <= n && n <= s.labelEnd;
        });
        // Only the first segment that holds the residue is asked.
        if (segment == mapping.segments.end()) continue;
        // The offset within the segment is the same in both numberings: with labelStart 5 and
        // uniprotStart 101, label 8 gives 101 + (8 - 5) = 104.
        const std::int64_t u = segment->uniprotStart + (n - segment->labelStart);
        const auto stretch = std::find_if(stretches.begin(), stretches.end(),
                                          [u](const Stretch& s) { return s.start <= u && u <= s.end; });
        // Where stretches overlap, the one listed first in the features wins. The key is the row
        // r, not the label number.
        if (stretch != stretches.end()) out.labels.emplace(std::int64_t(r), stretch->band);
    }
    if (out.labels.empty()) return std::nullopt;
    out.order = orderOf(topologyOrder(), out.labels);
    out.source = "UniProt topology";
    return out;
}

std::optional<Subdomains::Assignment> Subdomains::kinaseLobes(const Structure& in) {
    if (!in.motifs || !in.domains) return std::nullopt;
    std::set<std::int64_t> hinge;
    for (const auto& [residue, label] : *in.motifs)
        if (holds(label, "hinge")) hinge.insert(residue);
    if (hinge.empty()) return std::nullopt;
    // The set is sorted, so its ends are the lowest and highest hinge rows. With hinge rows 80, 81
    // and 83, row 79 is N-lobe, 82 gets no band and 84 is C-lobe.
    const std::int64_t first = *hinge.begin(), last = *hinge.rbegin();
    // A hinge index from outside the residue list names no chain.
    if (first < 0 || first >= in.residueCount()) return std::nullopt;
    const std::int64_t chain = in.residues[std::size_t(first)].chainIndex;

    Assignment out;
    for (const auto& [residue, name] : *in.domains) {
        if (residue < 0 || residue >= in.residueCount()) continue;
        if (in.residues[std::size_t(residue)].chainIndex != chain || !holds(name, "kinase")) continue;
        // A residue between hinge residues that is no hinge residue itself stays unbanded.
        if (hinge.contains(residue))
            out.labels.emplace(residue, "hinge");
        else if (residue < first)
            out.labels.emplace(residue, "N-lobe");
        else if (residue > last)
            out.labels.emplace(residue, "C-lobe");
    }
    const auto has = [&out](std::string_view band) {
        return std::any_of(out.labels.begin(), out.labels.end(), [band](const auto& l) { return l.second == band; });
    };
    // The hinge band itself is not required: hinge rows outside a domain named for a kinase get no
    // label, and the order is then just the two lobes.
    if (!has("N-lobe") || !has("C-lobe")) return std::nullopt;
    out.order = orderOf(lobeOrder(), out.labels);
    out.source = "KLIFS hinge";
    return out;
}

std::optional<Subdomains::Assignment> Subdomains::assign(const Structure& structure,
                                                         const std::vector<UniProtFeature>& features,
                                                         const std::optional<SiftsMapping>& mapping) {
    // Features are read only through a mapping. A topology that yields nothing falls through to
    // the lobes.
    if (mapping)
        if (auto bands = topology(features, structure, *mapping)) return bands;
    return kinaseLobes(structure);
}

} // namespace quib
