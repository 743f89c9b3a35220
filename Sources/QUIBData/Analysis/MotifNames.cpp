/*
 * Turns pocket positions and segments from annotation sources into motif labels per residue row,
 * and finds the label a user's wording refers to. The MotifGrouping half builds the maps, placing
 * KLIFS positions through author residue numbers. The MotifNames half compares names only after
 * normalise, which also builds the keys of the alias and vocabulary tables, so a change to it
 * changes every lookup. MotifPrecedence picks one answer when several sources have labelled the
 * same structure.
 */
#include "QUIBData/Analysis/MotifNames.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

// Builds the result in a separate string and resumes after each hit, so replaced text is not
// searched again. The pattern must not be empty: an empty one matches without advancing and the
// loop would not end.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    std::size_t k = 0;
    while (true) {
        const std::size_t hit = s.find(from, k);
        if (hit == std::string::npos) break;
        out.append(s, k, hit - k);
        out.append(to);
        k = hit + from.size();
    }
    out.append(s, k, std::string::npos);
    s = std::move(out);
}

// ASCII digits only, and false for an empty string, so a label ending in a full stop does not
// count as numbered.
bool isDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// MARK: MotifGrouping

const std::map<std::string, std::string, std::less<>>& MotifGrouping::klifsNames() {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"g.l", "glycine-rich loop"},
        {"\u03B1C", "\u03B1C helix"},
        {"aC", "\u03B1C helix"},
        {"b.l", "\u03B2-sheet linker"},
        {"hinge", "hinge"},
        {"linker", "linker"},
        {"DFG", "DFG motif"},
        {"GK", "gatekeeper"},
        {"I", "\u03B21"},
        {"II", "\u03B22"},
        {"III", "\u03B23"},
        {"IV", "\u03B24"},
        {"V", "\u03B25"},
        {"VI", "\u03B26"},
        {"VII", "\u03B27"},
        {"VIII", "\u03B28"},
        {"xDFG", "xDFG"},
    };
    return table;
}

std::string MotifGrouping::readable(std::string_view region) {
    const auto& names = klifsNames();
    const auto it = names.find(region);
    return it != names.end() ? it->second : std::string(region);
}

std::optional<std::string> MotifGrouping::motif(std::string_view ofKlifsLabel) {
    const std::string label = text::trimmed(ofKlifsLabel);
    if (label.empty()) return std::nullopt;
    // Only the last full stop can introduce a position number, because region names contain full
    // stops themselves: "g.l.3" gives "g.l", while "g.l" ends in a letter and is returned whole.
    const std::size_t dot = label.rfind('.');
    if (dot == std::string::npos) return label;
    if (isDigits(std::string_view(label).substr(dot + 1))) {
        // A label such as ".12" has a number but no region in front of it.
        if (dot == 0) return std::nullopt;
        return label.substr(0, dot);
    }
    return label;
}

MotifMap MotifGrouping::map(const std::vector<KlifsPosition>& klifs, const Structure& in,
                            const std::optional<std::string>& chain) {
    // Author residue number to residue row. Rows without an author number cannot be matched to a
    // position and are left out.
    std::map<std::int64_t, std::int64_t> rowOfNumber;
    for (std::int64_t k = 0; k < in.residueCount(); ++k) {
        const Residue& r = in.residues[std::size_t(k)];
        if (!r.authSeqID) continue;
        // The index is checked before the chain table is read, so an invalid chain index never
        // reaches the lookup.
        if (chain && r.chainIndex >= 0 && std::size_t(r.chainIndex) < in.chains.size() &&
            in.chains[std::size_t(r.chainIndex)].authAsymID != *chain)
            continue;
        rowOfNumber.emplace(*r.authSeqID, k); // the first row with a number wins
    }
    MotifMap out;
    for (const KlifsPosition& position : klifs) {
        if (!position.residue) continue;
        const auto row = rowOfNumber.find(*position.residue);
        if (row == rowOfNumber.end()) continue;
        const auto region = motif(position.label);
        if (!region) continue;
        // Assignment overwrites, so if two positions name the same residue the later one in the
        // list decides its label.
        out[row->second] = readable(*region);
    }
    return out;
}

MotifMap MotifGrouping::map(const std::vector<Segment>& segments, const Structure& in) {
    MotifMap out;
    // Segments that point outside the residue table or have no name are dropped. For a repeated
    // row the last segment wins.
    for (const Segment& s : segments)
        if (s.residue >= 0 && s.residue < in.residueCount() && !s.segment.empty()) out[s.residue] = s.segment;
    return out;
}

// MARK: MotifNames

std::string MotifNames::normalise(std::string_view name) {
    // Lowercasing comes first so that the replacements below need only the lowercase Greek letters
    // and the lowercase words "alpha" and "beta".
    std::string s = text::nfc(text::lowercased(name));
    replaceAll(s, "\u03B1", "a");
    replaceAll(s, "alpha", "a");
    replaceAll(s, "\u03B2", "b");
    replaceAll(s, "beta", "b");
    if (s.starts_with("the ")) s.erase(0, 4);
    // Each suffix is tried once, in this order, and must still have its leading space, so this has
    // to run before the separators are removed. "αC helix" becomes "ac", and "DFG motif" becomes
    // "dfg".
    for (std::string_view suffix : {" motif", " segment", " region", " helix"})
        if (s.ends_with(suffix)) s.erase(s.size() - suffix.size());
    std::erase_if(s, [](char c) { return c == ' ' || c == '-' || c == '_' || c == '.'; });
    // Dropping a separator can bring a base letter and a combining mark together.
    return text::nfc(s);
}

const std::map<std::string, std::string, std::less<>>& MotifNames::aliases() {
    static const std::map<std::string, std::string, std::less<>> table = [] {
        const std::vector<std::pair<std::vector<std::string_view>, std::string_view>> rows = {
            {{"G3 box", "G3", "DxxG"}, "switch II"},
            {{"P-loop", "G1", "Walker A"}, "G1 box"},
            {{"G4", "NKxD"}, "G4 box"},
            {{"G5", "SAK"}, "G5 box"},
            {{"signature sequence", "selectivity gate", "K+ channel signature"}, "selectivity filter"},
            {{"LxxLL", "coactivator motif"}, "NR box"},
            {{"catalytic triad", "triad", "charge-relay system"}, "charge-relay triad"},
            {{"cross-brace", "cross-brace module"}, "cross-brace zinc module"},
        };
        std::map<std::string, std::string, std::less<>> out;
        // Both sides are normalised, so "P-loop" is stored as "ploop" pointing to "g1box". emplace
        // keeps the first entry should two aliases normalise alike.
        for (const auto& [written, target] : rows)
            for (std::string_view alias : written) out.emplace(normalise(alias), normalise(target));
        return out;
    }();
    return table;
}

const std::map<std::string, std::string, std::less<>>& MotifNames::vocabulary() {
    static const std::map<std::string, std::string, std::less<>> table = [] {
        const std::vector<std::pair<std::vector<std::string_view>, std::string_view>> rows = {
            {{"DFG motif", "xDFG", "glycine-rich loop", "\u03B1C helix", "gatekeeper"}, "KLIFS"},
            {{"TM1", "TM2", "TM3", "TM4", "TM5", "TM6", "TM7", "H8", "ICL1", "ICL2", "ICL3", "ECL1", "ECL2", "ECL3"},
             "GPCRdb"},
        };
        std::map<std::string, std::string, std::less<>> out;
        for (const auto& [names, source] : rows)
            for (std::string_view n : names) out.emplace(normalise(n), std::string(source));
        return out;
    }();
    return table;
}

std::optional<std::string> MotifNames::match(std::string_view name, const MotifMap& in) {
    std::string key = normalise(name);
    if (key.empty()) return std::nullopt;
    // One step only: the target is not looked up again, so a new row must point straight at the
    // final name and not at another alias.
    if (const auto it = aliases().find(key); it != aliases().end()) key = it->second;
    // Many residues share one label, so each distinct label is normalised once. If several labels
    // normalise alike, the first in string order is returned, in the structure's own spelling.
    std::set<std::string> distinct;
    for (const auto& entry : in) distinct.insert(entry.second);
    for (const std::string& assigned : distinct)
        if (normalise(assigned) == key) return assigned;
    return std::nullopt;
}

std::vector<std::int64_t> MotifNames::residues(std::string_view named, const MotifMap& in) {
    std::vector<std::int64_t> out;
    // Compares the label exactly, without normalising, so user wording has to go through match
    // first.
    for (const auto& [row, label] : in)
        if (label == named) out.push_back(row);
    return out;
}

std::optional<std::string> MotifNames::sourceThatNames(std::string_view name) {
    const auto it = vocabulary().find(normalise(name));
    if (it == vocabulary().end()) return std::nullopt;
    return it->second;
}

// Works on a copy; the structure's own motifs and sites are left as they are.
MotifMap MotifNames::assignedMotifs(const Structure& structure) {
    MotifMap out = structure.motifs.value_or(MotifMap{});
    if (structure.sites) out.insert(structure.sites->begin(), structure.sites->end()); // keeps motif labels
    return out;
}

std::optional<std::string> MotifNames::motifNamed(const Structure& structure, std::string_view name) {
    const MotifMap assigned = assignedMotifs(structure);
    if (assigned.empty()) return std::nullopt;
    return match(name, assigned);
}

// MARK: MotifPrecedence

std::int64_t MotifPrecedence::rank(std::string_view source) {
    // A source not in the list gets the end position, 6, so all unlisted sources tie and are
    // separated by the later criteria in best.
    const auto it = std::find(order.begin(), order.end(), source);
    return std::int64_t(it - order.begin());
}

// Rank comes before size: a KLIFS answer with 3 residues beats a GPCRdb answer with 200. Empty
// answers are skipped first, so a high-ranking source that found nothing cannot block a lower one.
// On a complete tie the earlier answer stays.
std::optional<MotifPrecedence::Answer> MotifPrecedence::best(const std::vector<Answer>& answers) {
    const Answer* choice = nullptr;
    for (const Answer& a : answers) {
        if (a.assignment.empty()) continue;
        if (!choice) {
            choice = &a;
            continue;
        }
        const auto ra = rank(a.source), rc = rank(choice->source);
        if (ra != rc) {
            if (ra < rc) choice = &a;
        } else if (a.assignment.size() != choice->assignment.size()) {
            if (a.assignment.size() > choice->assignment.size()) choice = &a;
        } else if (a.source < choice->source) {
            choice = &a;
        }
    }
    if (!choice) return std::nullopt;
    return *choice;
}

} // namespace quib
