#pragma once

// The chips of the sequence row's header: what each reads, says and does when pressed.

#include <optional>
#include <string>
#include <vector>

#include "QUIBStyle/Colour/ResidueColouring.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

namespace quib {

class ShellView;

// "Pocket", the density chip and one chip per sequence colouring, computed
// afresh from the session; a press submits the chip's statements in order
// or sets the shared sequence colouring.
struct SequenceChips {
    SequenceChips() = delete;

    static constexpr const char* title = "sequence";
    static constexpr const char* groupHelp =
        "What the sequence row's colours mean, and what the figure is put into: the motifs a database assigned, "
        "residue chemistry, secondary structure, or the colours the figure is already using.";

    enum class Density { noMap, twoFoFcShown, differenceShown, otherShown };
    static Density density(const SceneState& scene);

    struct Chip {
        std::string label;
        std::string help;
        bool enabled = true;
        bool active = false;
        // Semibold in the accent colour; otherwise regular in the secondary
        // text colour, or the border colour for a disabled chip.
        bool emphasised = false;
        // Submitted one after the other, each run before the next.
        std::vector<std::string> statements;
        // Set on the request bus instead of submitting anything.
        std::optional<SequenceColouring> colouring;
        friend bool operator==(const Chip&, const Chip&) = default;
    };

    // The eight chips in their order: "Pocket", the density chip, then the
    // colourings in menu order.
    static std::vector<Chip> chips(bool hasLigand, const SceneState& scene, SequenceColouring current);
    // Whether the session's structure has a ligand candidate; none without a structure.
    static bool hasLigand(const ShellView& view);
    static void press(ShellView& view, const Chip& chip);
};

} // namespace quib
