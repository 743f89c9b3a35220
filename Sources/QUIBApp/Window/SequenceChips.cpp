/*
 * Builds the sequence row's header chips from the state handed in and carries out a press on one
 * of them. The scene is first sorted into one density state, and the density chip takes its label,
 * help and statements from that state. Nothing is remembered between calls: a press submits
 * statements or sets the request bus, and the chips change when they are built again from the new
 * state. Pressed repeatedly from no map, the density chip asks for the 2mFo-DFc map, then the
 * difference map, then no map.
 */
#include "QUIBApp/Window/SequenceChips.hpp"

#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBData/Analysis/LigandChoice.hpp"

namespace quib {

SequenceChips::Density SequenceChips::density(const SceneState& scene) {
    // Visibility is tested before the kind, so a kind still set on a hidden map counts as no map.
    if (!scene.mapShown) return Density::noMap;
    if (scene.mapKind == MapKind::twoFoFc) return Density::twoFoFcShown;
    if (scene.mapKind == MapKind::difference) return Density::differenceShown;
    return Density::otherShown;
}

namespace {

SequenceChips::Chip pocketChip(bool hasLigand) {
    SequenceChips::Chip chip;
    chip.label = "Pocket";
    chip.enabled = hasLigand;
    // Without a ligand the chip is returned with no statements, since all of them refer to one.
    if (!hasLigand) {
        chip.help = "This structure has no ligand to look at.";
        return chip;
    }
    chip.help = "Zoom to the ligand with its contact shell, draw those sidechains as sticks, and measure every PLIP "
                "interaction with it \u2014 dashed, with distances.";
    chip.statements = {"show sidechains touching the ligand as sticks",
                       "look at residues within 5 \u00c5 of the ligand",
                       "measure the interactions between the protein and the ligand"};
    return chip;
}

SequenceChips::Chip densityChip(const SceneState& scene) {
    using Density = SequenceChips::Density;
    SequenceChips::Chip chip;
    const Density state = SequenceChips::density(scene);
    // Lit for whichever map is shown, including kinds without a state of their own.
    chip.active = chip.emphasised = state != Density::noMap;
    chip.label = state == Density::differenceShown ? "Difference" : "Density";
    switch (state) {
    case Density::noMap:
        chip.help = "Fetch this entry's deposited 2mFo-DFc map and contour it at 1.0 \u03c3, carved 2 \u00c5 around "
                    "the structure.";
        chip.statements = {"show the map"};
        break;
    case Density::twoFoFcShown:
        chip.help = "Showing 2mFo-DFc at 1.0 \u03c3. Click for the mFo-DFc difference map at 3.0 \u03c3.";
        chip.statements = {"show the difference map"};
        break;
    case Density::differenceShown:
        chip.help = "Showing the mFo-DFc difference map at 3.0 \u03c3. Click to put the density away.";
        chip.statements = {"hide the map"};
        break;
    // Any other kind leads straight to hiding the map, so the next press after that starts again
    // at 2mFo-DFc.
    case Density::otherShown:
        chip.help = "Showing the " + std::string(scene.mapKind.rawValue()) + " map. Click to put the density away.";
        chip.statements = {"hide the map"};
        break;
    }
    return chip;
}

} // namespace

std::vector<SequenceChips::Chip> SequenceChips::chips(bool hasLigand, const SceneState& scene,
                                                      SequenceColouring current) {
    std::vector<Chip> out{pocketChip(hasLigand), densityChip(scene)};
    for (SequenceColouring colouring : SequenceColouring::allCases()) {
        Chip chip;
        chip.label = std::string(colouring.label());
        chip.active = chip.emphasised = colouring == current;
        chip.colouring = colouring;
        out.push_back(std::move(chip));
    }
    return out;
}

bool SequenceChips::hasLigand(const ShellView& view) {
    // The structure is tested first because the ranking dereferences it.
    return view.shown.structure() && !LigandChoice::rank(*view.shown.structure()).empty();
}

void SequenceChips::press(ShellView& view, const Chip& chip) {
    if (!chip.enabled) return;
    // A colouring takes precedence: the return means that statements on the same chip would not be
    // submitted.
    if (chip.colouring) {
        // The flag first: an observer of the colouring sees the choice as the user's.
        view.requests.sequenceColouringChosen = true;
        view.requests.sequenceColouring = *chip.colouring;
        return;
    }
    for (const std::string& statement : chip.statements) view.submit(statement);
}

} // namespace quib
