/*
 * Gathers what the margin shows for the current structure: annotation chips, interactions,
 * Ramachandran points, ligand candidates and the halos of the chosen ligand. valuesFor runs the
 * steps in order, since the halos need both the interactions and a ligand index held within the
 * list. The three computed lists go through a cache shared by way of the view and are redone when
 * the structure's revision changes. openResidueChip goes the other way and turns a chip click into
 * view state and submitted statements.
 */
#include "QUIBApp/Session/MarginValues.hpp"

#include <algorithm>
#include <iterator>

#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBStyle/Panels/ResidueOpening.hpp"

namespace quib {

// The empty list has to be ruled out first: std::clamp is undefined when its upper bound, here -1,
// lies below the lower. With a count of 3, index 5 gives 2 and index -1 gives 0.
std::optional<std::size_t> MarginValues::heldIndex(std::int64_t index, std::size_t count) {
    if (count == 0) return std::nullopt;
    return std::size_t(std::clamp<std::int64_t>(index, 0, std::int64_t(count) - 1));
}

std::vector<MarginPanels::Chip> MarginValues::annotationChipsOf(const ShellView& view) {
    if (!view.shown.structure()) return {};
    return withUniProt(view, structureChipsOf(view));
}

// Needs a loaded structure, which it dereferences unchecked; annotationChipsOf tests for one
// first. Chips keep a fixed order: derived sites, deposited sites, computed families.
std::vector<MarginPanels::Chip> MarginValues::structureChipsOf(const ShellView& view) {
    const Structure& structure = *view.shown.structure();
    std::vector<MarginPanels::Chip> chips = MarginPanels::structureChips(view.annotations.derivedSites(), structure);
    const auto append = [&chips](std::vector<MarginPanels::Chip> more) {
        chips.insert(chips.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    };
    append(MarginPanels::pdbChips(structure.depositedSites, structure));
    append(MarginPanels::computedFamilyChips(structure));
    return chips;
}

std::vector<MarginPanels::Chip> MarginValues::withUniProt(const ShellView& view,
                                                          std::vector<MarginPanels::Chip> chips) {
    // Until there is a result, a single chip stands in and carries the lookup's state, which its
    // tooltip can then put into words.
    if (const auto& result = view.annotations.uniprotResult())
        chips.insert(chips.end(), result->begin(), result->end());
    else
        chips.emplace_back("UniProt", "UniProt", std::nullopt, std::vector<std::string>{}, std::nullopt,
                           view.annotations.uniprotState());
    return chips;
}

namespace {

// One part of the window's cache: computed afresh only when the revision it holds is not the structure's.
template <class T, class Compute>
std::vector<T> marginCached(std::int64_t revision, std::int64_t& held, std::vector<T>& values, Compute compute) {
    // The revision is recorded after the values, so a compute that throws leaves the old mark and
    // the next call tries again. Each list has its own mark and may be refreshed without the
    // others.
    if (held != revision) {
        values = compute();
        held = revision;
    }
    return values;
}

} // namespace

std::vector<Interactions::Kind> MarginValues::interactionsOf(const ShellView& view) {
    InteractionCache& cache = view.shown.interactionCache();
    return marginCached(view.shown.revision(), cache.revision, cache.kinds, [&] { return view.computeInteractions(); });
}

// The structure test comes before the cache, so the empty answer is never stored under a revision.
std::vector<RamachandranPlot::Placed> MarginValues::ramaPointsOf(const ShellView& view) {
    if (!view.shown.structure()) return {};
    InteractionCache& cache = view.shown.interactionCache();
    return marginCached(view.shown.revision(), cache.ramaRevision, cache.rama,
                        [&] { return RamachandranPlot::place(*view.shown.structure()); });
}

std::vector<LigandChoice::Candidate> MarginValues::ligandsOf(const ShellView& view) {
    if (!view.shown.structure()) return {};
    InteractionCache& cache = view.shown.interactionCache();
    return marginCached(view.shown.revision(), cache.ligandRevision, cache.ligands,
                        [&] { return LigandChoice::rank(*view.shown.structure()); });
}

MarginValues valuesFor(const ShellView& view) {
    MarginValues values;
    values.annotationChips = MarginValues::annotationChipsOf(view);
    values.interactions = MarginValues::interactionsOf(view);
    values.ramaPoints = MarginValues::ramaPointsOf(view);
    values.ligands = MarginValues::ligandsOf(view);
    values.shownLigand = MarginValues::heldIndex(view.ligands.index(), values.ligands.size());
    // Without a structure or a ligand, the code and halos keep their defaults while the lists
    // above are still returned.
    if (!view.shown.structure() || !values.shownLigand) return values;
    const LigandChoice::Candidate& shown = values.ligands[*values.shownLigand];
    values.shownLigandCode = shown.code;
    std::vector<Interactions::Contact> contacts;
    for (const Interactions::Kind& kind : values.interactions)
        contacts.insert(contacts.end(), kind.contacts.begin(), kind.contacts.end());
    values.ligandHalos = LigandContacts::halos(shown.number, shown.chain, contacts, *view.shown.structure());
    return values;
}

void openResidueChip(ShellView& view, const std::vector<std::string>& residues) {
    if (residues.empty()) return;
    // The phrases already open are read before they are replaced. The new set is stored before
    // anything is submitted, and the select statement goes ahead of the optional look.
    const ResidueOpening::Open open = ResidueOpening::afterChip(residues, view.openResiduePhrases());
    view.setOpenResidues(open);
    view.submit(ResidueOpening::selectStatement(open));
    if (auto look = ResidueOpening::lookStatement(open)) view.submit(*look);
}

} // namespace quib
