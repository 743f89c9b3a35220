/*
 * Builds two short pieces of interface text: a summary line for a loaded structure and a
 * completion for partly typed text. The summary gathers its pieces in a fixed order, leaves out
 * the optional ones that have nothing to report and joins the rest with a middle dot. The
 * completion trims and lowercases what was typed, then walks the candidates in the given order and
 * stops at the first fit. The two share no state and depend on their arguments alone.
 */
#include "QUIBStyle/Panels/ContextBar.hpp"

#include <set>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"

namespace quib {

namespace {

std::string methodText(ExperimentalMethod method) {
    switch (method) {
    case ExperimentalMethod::xray: return "X-ray";
    case ExperimentalMethod::electronMicroscopy: return "cryo-EM";
    case ExperimentalMethod::nmr: return "NMR";
    case ExperimentalMethod::neutron: return "neutron";
    case ExperimentalMethod::predicted: return "predicted";
    case ExperimentalMethod::other: return "other method";
    case ExperimentalMethod::unknown: break;
    }
    return "method not stated";
}

} // namespace

std::string ContextBar::provenance(const Structure& structure, const std::optional<std::string>& simulating) {
    std::vector<std::string> pieces{methodText(structure.method)};
    // A resolution of zero or less is treated like a missing one, so the line never shows "0.00
    // Å".
    if (structure.header && structure.header->resolution && *structure.header->resolution > 0)
        pieces.push_back(numbers::fixed(*structure.header->resolution, 2) + " Å");

    // The set counts distinct author IDs, so several chain entries that share one ID add up to a
    // single chain.
    std::set<std::string> chainIDs;
    for (const Chain& chain : structure.chains) chainIDs.insert(chain.authAsymID);
    pieces.push_back(chainIDs.size() == 1 ? "1 chain" : numbers::integer(std::int64_t(chainIDs.size())) + " chains");

    std::int64_t waters = 0;
    for (const Residue& residue : structure.residues)
        if (ComponentCodes::isWater(residue.compID)) ++waters;
    // Waters come out of the residue count so that the two figures don't overlap: 134 residues of
    // which 58 are waters read "76 residues · 58 waters".
    pieces.push_back(numbers::integer(structure.residueCount() - waters) + " residues");
    if (waters > 0) pieces.push_back(numbers::integer(waters) + " waters");
    pieces.push_back(numbers::integer(structure.atomCount()) + " atoms");
    if (const std::int64_t unobserved = structure.unobservedResidueCount(); unobserved > 0)
        pieces.push_back(numbers::integer(unobserved) + " not modelled");
    if (simulating) pieces.push_back("simulating " + *simulating + " — not the figure");
    return text::join(pieces, " · ");
}

std::optional<std::string> Completion::suggest(const std::string& typed, const std::vector<std::string>& among) {
    // Trimming runs on decoded code points, since a white-space character can take several bytes
    // in UTF-8.
    std::u32string points = text::decode(typed);
    while (!points.empty() && text::isWhiteSpace(points.back())) points.pop_back();
    std::size_t lead = 0;
    while (lead < points.size() && text::isWhiteSpace(points[lead])) ++lead;
    const std::string trimmed = text::encode(std::u32string_view(points).substr(lead));
    if (trimmed.empty()) {
        if (among.empty()) return std::nullopt;
        return among.front();
    }
    const std::string prefix = text::lowercased(trimmed);
    const std::size_t length = text::graphemeCount(trimmed);
    for (const std::string& candidate : among) {
        // Equal length is skipped too, so a candidate typed in full is not offered back.
        if (text::graphemeCount(candidate) <= length) continue;
        if (text::lowercased(candidate).starts_with(prefix)) return candidate;
    }
    return std::nullopt;
}

} // namespace quib
