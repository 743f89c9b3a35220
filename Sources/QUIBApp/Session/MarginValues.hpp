#pragma once

// The values the margin shows that are derived from the window's structure, and what its residue chips open.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Analysis/Interactions.hpp"
#include "QUIBData/Analysis/LigandChoice.hpp"
#include "QUIBData/Analysis/LigandClick.hpp"
#include "QUIBStyle/Panels/MarginPanels.hpp"
#include "QUIBStyle/Panels/RamachandranPlot.hpp"

namespace quib {

class ShellView;

// What the margin shows of the loaded structure, as values read on every
// build of the margin. Interaction kinds, Ramachandran points and the ligand
// ranking come from the window's cache, computed once per structure revision;
// the chips and the halos are made afresh each time. Main actor only.
struct MarginValues {
    std::vector<MarginPanels::Chip> annotationChips;
    std::vector<Interactions::Kind> interactions;
    std::vector<RamachandranPlot::Placed> ramaPoints;
    // Ranked, best first.
    std::vector<LigandChoice::Candidate> ligands;
    // Index into `ligands` of the ligand shown: the window's index held to the last candidate; none without one.
    std::optional<std::size_t> shownLigand;
    std::optional<std::string> shownLigandCode;
    // The contacts of the shown ligand's atoms, nearest first.
    std::vector<LigandContacts::Halo> ligandHalos;

    // The one place an index is held to the list: the last candidate when it
    // is beyond, none for an empty list. The tab's counter and card read it.
    static std::optional<std::size_t> heldIndex(std::int64_t index, std::size_t count);

    // Each value alone, as valuesFor computes it; the cached three fill the cache as they go.
    static std::vector<MarginPanels::Chip> annotationChipsOf(const ShellView& view);
    // The two halves of the annotation chips: those read from the structure
    // and its derived sites, then those chips followed by the UniProt
    // lookup's (or its pending chip). Both want a structure.
    static std::vector<MarginPanels::Chip> structureChipsOf(const ShellView& view);
    static std::vector<MarginPanels::Chip> withUniProt(const ShellView& view, std::vector<MarginPanels::Chip> chips);
    static std::vector<Interactions::Kind> interactionsOf(const ShellView& view);
    static std::vector<RamachandranPlot::Placed> ramaPointsOf(const ShellView& view);
    static std::vector<LigandChoice::Candidate> ligandsOf(const ShellView& view);
};

MarginValues valuesFor(const ShellView& view);

// A residue chip clicked in the margin: its residues open as a group, or all
// close when all were open; then the select statement is submitted, and the
// look statement when there is one. An empty chip does nothing.
void openResidueChip(ShellView& view, const std::vector<std::string>& residues);

} // namespace quib
