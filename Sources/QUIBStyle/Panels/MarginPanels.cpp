/*
 * Builds the chips of the margin panels from derived annotations, deposited sites, named sites and
 * computed families, and arranges chips for display. The builders for sites and families put a
 * heading chip first and its members after it. A chip belongs to a source, taken from its ID
 * unless given outright, and that source decides its group and the group's place. Whether a chip
 * is live depends on its state and on what it carries, and the group summaries count the live
 * ones.
 */
#include "QUIBStyle/Panels/MarginPanels.hpp"

#include <algorithm>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/MotifNames.hpp"
#include "QUIBData/Analysis/ResiduePhrase.hpp"
#include "QUIBData/Model/ComputedFamilies.hpp"

namespace quib {

namespace {

using Chip = MarginPanels::Chip;
using State = MarginPanels::SourceState;

// Takes the first non-empty piece of a dotted ID: "UniProt.3" gives "UniProt". An ID with no such
// piece is returned as it is.
std::string sourceOf(const std::string& id) {
    for (const auto piece : text::splitWords(id, "."))
        if (!piece.empty()) return std::string(piece);
    return id;
}

State readyUnlessEmpty(const std::vector<std::string>& phrases, const char* reason) {
    return phrases.empty() ? State::absent(reason) : State::ready();
}

// Chips that would still read alike, each standing for its own residues,
// are told apart by the chain of their first residue: two PO4 sites on
// chains B and D both begin at residue 1, and two deposited sites name
// their ligand without its chain. `first` holds each chip's first residue.
void tellApart(std::vector<Chip>& chips, std::size_t from, const std::vector<std::optional<std::int64_t>>& first,
               const Structure& in) {
    // `first` starts at 0 while the chips start at `from`, hence the shift; callers must add
    // exactly one entry for each chip from `from` on. A missing or out-of-range residue gives no
    // chain, and the label then stays as it was.
    const auto chainOf = [&](std::size_t k) -> std::optional<std::string> {
        const std::optional<std::int64_t> residue = first[k - from];
        if (!residue || *residue < 0 || *residue >= in.residueCount()) return std::nullopt;
        const std::int64_t chain = in.residues[std::size_t(*residue)].chainIndex;
        if (chain < 0 || std::size_t(chain) >= in.chains.size()) return std::nullopt;
        return in.chains[std::size_t(chain)].authAsymID;
    };
    // The labels are copied before any is changed. Counting in the live chips would go wrong: once
    // the first of two equal labels had its chain added, the second would look unique and stay
    // bare.
    std::vector<std::string> labels;
    for (std::size_t k = from; k < chips.size(); ++k) labels.push_back(chips[k].label);
    for (std::size_t k = from; k < chips.size(); ++k) {
        const auto alike = std::count(labels.begin(), labels.end(), chips[k].label);
        if (alike < 2) continue;
        if (const auto chain = chainOf(k)) chips[k].label += " · chain " + *chain;
    }
}

} // namespace

// The text shown after a chip's label. A ready source has none.
std::optional<std::string> MarginPanels::SourceState::note() const {
    switch (kind) {
    case Kind::pending: return "…";
    case Kind::ready: return std::nullopt;
    case Kind::offline: return "offline";
    case Kind::absent: return reason;
    }
    return std::nullopt;
}

MarginPanels::Chip::Chip(std::string id, std::string label, std::optional<std::int64_t> count,
                         std::vector<std::string> residues, std::optional<std::string> statement, SourceState state,
                         std::optional<std::string> source)
    : id(std::move(id)), label(std::move(label)), count(count), residues(std::move(residues)),
      statement(std::move(statement)), state(std::move(state)) {
    // The parameters hide the members of the same name, and `id` has already been moved from, so
    // the source must be derived from this->id.
    this->source = source ? std::move(*source) : sourceOf(this->id);
}

std::string MarginPanels::Chip::display() const {
    const auto n = state.note();
    return n ? label + " " + *n : label;
}

// A ready state alone is not enough: the chip must also carry residues or a statement to act on.
bool MarginPanels::Chip::isLive() const { return state.isActionable() && (!residues.empty() || statement.has_value()); }

// The order in which groups appear; sources not named here follow behind them.
const std::vector<std::string>& MarginPanels::sourceOrder() {
    static const std::vector<std::string> order{"structure", "PDB", "UniProt", "Pfam", "KLIFS", "GPCRdb"};
    return order;
}

// Built from sourceOrder, so a source added there also starts expanded.
const std::set<std::string>& MarginPanels::expandedByDefault() {
    static const std::set<std::string> open(sourceOrder().begin(), sourceOrder().end());
    return open;
}

// Sets the order of the pending chips, which differs from the display order in sourceOrder.
const std::vector<std::string>& MarginPanels::annotationSources() {
    static const std::vector<std::string> sources{"KLIFS", "GPCRdb", "UniProt", "PDB", "Pfam"};
    return sources;
}

// Works in two steps: chips are first gathered by source in the order met, then the groups are put
// in display order, known sources first and the rest as met. Chips from X, Pfam and PDB, in that
// order, come out as PDB, Pfam, X. Within a group the chips keep their order.
std::vector<std::pair<std::string, std::vector<Chip>>> MarginPanels::grouped(const std::vector<Chip>& chips) {
    std::vector<std::pair<std::string, std::vector<Chip>>> met;
    for (const Chip& chip : chips) {
        auto it = std::find_if(met.begin(), met.end(), [&](const auto& g) { return g.first == chip.source; });
        if (it == met.end()) it = met.insert(met.end(), {chip.source, {}});
        it->second.push_back(chip);
    }
    std::vector<std::pair<std::string, std::vector<Chip>>> result;
    for (const auto& source : sourceOrder())
        for (const auto& g : met)
            if (g.first == source) result.push_back(g);
    for (const auto& g : met)
        if (std::find(sourceOrder().begin(), sourceOrder().end(), g.first) == sourceOrder().end()) result.push_back(g);
    return result;
}

// Normally reads like "3 of 5", live chips out of all. A lone chip that isn't live shows its state
// instead of "0 of 1".
std::string MarginPanels::summary(const std::vector<Chip>& of) {
    const auto live = std::count_if(of.begin(), of.end(), [](const Chip& c) { return c.isLive(); });
    if (of.size() == 1 && live == 0) {
        const State& state = of.front().state;
        // Ready is handled apart because note() has no text for it.
        return state.kind == State::Kind::ready ? "none" : *state.note();
    }
    return numbers::integer(live) + " of " + numbers::integer(std::int64_t(of.size()));
}

// Makes a placeholder chip for each source still awaited, leaving out those named in `besides`.
// PDB is passed over although it is in the list.
std::vector<Chip> MarginPanels::pendingAnnotations(const std::set<std::string>& besides) {
    std::vector<Chip> chips;
    for (const auto& source : annotationSources()) {
        if (source == "PDB" || besides.contains(source)) continue;
        chips.emplace_back(source, source, std::nullopt, std::vector<std::string>{}, std::nullopt, State::pending());
    }
    return chips;
}

std::string MarginPanels::pendingLine(std::string_view text) { return std::string(text) + " · asking"; }

// Walks the annotation kinds in their declared order, whatever the order of the input, and skips
// kinds that don't occur. Each remaining kind gets a heading with the residues of all its
// annotations; member chips follow when there are at least two.
std::vector<Chip> MarginPanels::structureChips(const std::vector<DerivedAnnotation>& annotations, const Structure& in) {
    std::vector<Chip> chips;
    for (const DerivedAnnotation::Kind kind : DerivedAnnotation::Kind::allCases()) {
        // Pointers into the caller's vector avoid copying the annotations; they are used within
        // this call alone.
        std::vector<const DerivedAnnotation*> ofKind;
        for (const auto& a : annotations)
            if (a.kind == kind) ofKind.push_back(&a);
        if (ofKind.empty()) continue;
        const auto n = std::int64_t(ofKind.size());
        const std::string head = "structure." + std::string(kind.rawValue());
        std::vector<std::int64_t> all;
        for (const auto* a : ofKind) all.insert(all.end(), a->residues.begin(), a->residues.end());
        auto phrases = ResiduePhrase::observed(all, in);
        const State state = readyUnlessEmpty(phrases, "(not modelled)");
        chips.emplace_back(head, kind.counted(n), n, std::move(phrases), std::nullopt, state);
        // With a single annotation the heading already stands for it, and a member chip would
        // repeat it.
        if (n <= 1) continue;
        // Marks where this kind's members begin, so that tellApart compares them with each other
        // and not with headings or earlier kinds.
        const std::size_t members = chips.size();
        std::vector<std::optional<std::int64_t>> first;
        for (std::size_t i = 0; i < ofKind.size(); ++i) {
            const DerivedAnnotation& a = *ofKind[i];
            std::string label = a.label;
            // Labels shared within the kind get the author number of their first residue: two
            // "PO4" at 301 and 302 become "PO4 301" and "PO4 302". The count reads the
            // annotations' own labels, so it isn't affected by numbers already added. Labels still
            // equal after this are left to tellApart.
            const auto sameLabel =
                std::count_if(ofKind.begin(), ofKind.end(), [&](const auto* b) { return b->label == a.label; });
            if (sameLabel >= 2 && !a.residues.empty() && a.residues.front() >= 0 &&
                a.residues.front() < in.residueCount())
                if (const auto& number = in.residues[std::size_t(a.residues.front())].authSeqID)
                    label += " " + numbers::integer(*number);
            auto own = ResiduePhrase::observed(a.residues, in);
            const State ownState = readyUnlessEmpty(own, "(not modelled)");
            chips.emplace_back(head + "." + numbers::integer(std::int64_t(i)), label, std::nullopt, std::move(own),
                               std::nullopt, ownState);
            // An entry is added even for an annotation without residues, to keep the list in step
            // with the chips.
            first.push_back(a.residues.empty() ? std::nullopt : std::optional<std::int64_t>(a.residues.front()));
        }
        tellApart(chips, members, first, in);
    }
    return chips;
}

// Returns a heading that pools the residues of all sites, then one chip for each site, or a single
// absent chip when there are none.
std::vector<Chip> MarginPanels::pdbChips(const std::vector<DepositedSite>& sites, const Structure& in) {
    if (sites.empty()) return {Chip("PDB", "PDB", std::nullopt, {}, std::nullopt, State::absent("(no site records)"))};
    std::vector<std::int64_t> all;
    for (const auto& site : sites) all.insert(all.end(), site.residues.begin(), site.residues.end());
    std::vector<Chip> chips{
        Chip("PDB", "PDB", std::int64_t(sites.size()), ResiduePhrase::observed(all, in), std::nullopt, State::ready())};
    std::vector<std::optional<std::int64_t>> first;
    for (const auto& site : sites) {
        auto phrases = ResiduePhrase::observed(site.residues, in);
        const State state = readyUnlessEmpty(phrases, "(not modelled)");
        chips.emplace_back("PDB." + site.id, site.label(), std::nullopt, std::move(phrases), std::nullopt, state);
        first.push_back(site.residues.empty() ? std::nullopt : std::optional<std::int64_t>(site.residues.front()));
    }
    // Starts at 1 to pass over the heading, so that first[0] belongs to chips[1].
    tellApart(chips, 1, first, in);
    return chips;
}

std::string MarginPanels::note(const DepositedSite& site) {
    std::vector<std::string> parts{site.isComputed() ? "generated by the PDB's software" : "stated by the depositor"};
    if (site.declaredCount)
        parts.push_back(numbers::integer(*site.declaredCount) +
                        (*site.declaredCount == 1 ? " residue declared" : " residues declared"));
    if (site.missing > 0) parts.push_back(numbers::integer(site.missing) + " not in this model");
    // Details that merely repeat the site's label are dropped.
    if (site.details && *site.details != site.label()) parts.push_back(*site.details);
    return text::join(parts, " · ");
}

// Turns a map from residue to site name into one chip for each name, behind a heading. The heading
// counts all marked residues but carries none itself, so it isn't live even though its state is
// ready.
std::vector<Chip> MarginPanels::siteChips(const std::map<std::int64_t, std::string>& sites, const std::string& source,
                                          const Structure& in) {
    if (sites.empty()) return {};
    std::map<std::string, std::vector<std::int64_t>> byName; // indices ascending: the map is ordered
    for (const auto& [residue, name] : sites) byName[name].push_back(residue);
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> ordered(byName.begin(), byName.end());
    // Larger sites come first. The sort is stable and its input is ordered by name, so sites of
    // equal size stay alphabetical.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    std::vector<Chip> chips{Chip(source + ".sites", source + " sites · marked, not coloured",
                                 std::int64_t(sites.size()), {}, std::nullopt, State::ready())};
    for (const auto& [name, indices] : ordered)
        chips.emplace_back(source + ".site." + name, name, std::int64_t(indices.size()),
                           ResiduePhrase::observed(indices, in), std::nullopt, State::ready());
    return chips;
}

// Groups the structure's assigned motifs by name, but only when its motif source is a computed
// one; otherwise, or with no motifs, the result is empty.
std::vector<Chip> MarginPanels::computedFamilyChips(const Structure& in) {
    if (!ComputedFamilies::isComputed(in.motifSource)) return {};
    const MotifMap motifs = MotifNames::assignedMotifs(in);
    if (motifs.empty()) return {};
    // Relies on the checks above: the motif source must hold a value before it is dereferenced.
    const std::string& family = *in.motifSource;
    std::map<std::string, std::vector<std::int64_t>> byName;
    for (const auto& [residue, name] : motifs) byName[name].push_back(residue);
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> ordered(byName.begin(), byName.end());
    // Orders the names by the first residue collected for each, not by size as siteChips does.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return (a.second.empty() ? 0 : a.second.front()) < (b.second.empty() ? 0 : b.second.front());
    });
    const auto provenance = ComputedFamilies::provenance(family);
    // The count is of names, not residues. The family is passed as the source outright, because
    // deriving it from the ID would cut a name that contains a dot.
    std::vector<Chip> chips{Chip(family, family + " · " + provenance.value_or("computed"), std::int64_t(ordered.size()),
                                 {}, std::nullopt, State::ready(), family)};
    for (const auto& [name, indices] : ordered)
        chips.emplace_back(family + "." + name, name, std::int64_t(indices.size()),
                           ResiduePhrase::observed(indices, in), std::nullopt, State::ready(), family);
    return chips;
}

} // namespace quib
