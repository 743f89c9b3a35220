#pragma once

// The motif finders of the six computed families, run on every structure as it is read.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// The motif finders of the families in ComputedFamilies. Two read one chain's
// one-letter sequence (G domain, Fv), four read the whole structure (the K⁺
// channel pore, the nuclear-receptor box, the charge-relay triad and the
// cross-brace zinc module). Each either recognises its family and places
// motif regions on residue rows, or places nothing. Pure functions of their
// inputs; nothing throws.
//
// The sequence patterns are fixed and matched leftmost-first, without overlap.
// The neighbour searches of the structure-wide finders go through a grid, and
// pair only atoms of the same model: an ensemble's models sit on top of each
// other, so a histidine of one model must not relay to a serine of another.
struct FamilyMotifs {
    FamilyMotifs() = delete;

    // Inclusive at both ends; lower never exceeds upper.
    struct ClosedRange {
        std::int64_t lower = 0;
        std::int64_t upper = 0;
        friend bool operator==(const ClosedRange&, const ClosedRange&) = default;
    };

    // One placed motif.
    struct Region {
        std::string name;     // the motif label, e.g. "G1 box"
        ClosedRange residues; // residue rows
        std::string family;   // one of ComputedFamilies::all
        friend bool operator==(const Region&, const Region&) = default;
    };

    struct Unplaceable {
        std::string family;  // the motif source for which the motif cannot be placed
        std::string because; // the sentence that says why
    };

    // One chain's residues with a one-letter code, in chain order: letter i is
    // residue row index[i]. Rows without a code are left out, so gaps close up.
    struct Observed {
        std::string letters;
        std::vector<std::int64_t> index;

        static Observed of(const Structure& structure, const Chain& chain);
        // Letter positions to residue rows, each position clamped into the view;
        // the view must not be empty.
        ClosedRange residues(ClosedRange positions) const;
    };

    struct Nucleophile {
        std::int64_t r = 0; // residue row
        Vec3 p;
        float ceiling = 0; // farthest distance from the histidine nitrogen, Å
    };
    struct Orienter {
        std::int64_t r = 0;
        Vec3 p;
    };
    struct Relay {
        std::int64_t nucleophile = 0;
        std::int64_t orienter = 0;
        float total = 0; // the two bond lengths, Å
        friend bool operator==(const Relay&, const Relay&) = default;
    };
    // A histidine nitrogen's positions by alternate-location byte (0 for none).
    using AltPositions = std::map<std::uint8_t, Vec3>;

    // --- Sequences ---

    // Every match of a fixed pattern, left to right and without overlap, as
    // letter ranges; empty for an empty text or a pattern that does not compile.
    static std::vector<ClosedRange> matches(std::string_view pattern, std::string_view letters);
    // G1 box, switch II and G4 box (and the G5 box when it is there), or nothing.
    static std::vector<Region> gDomain(std::string_view letters, std::span<const std::int64_t> index);
    // CDR1 and CDR3 of every variable domain of the chain, by IMGT anchors.
    static std::vector<Region> fvDomains(std::string_view letters, std::span<const std::int64_t> index);

    // Motif names users ask for in these families that no conserved residue
    // brackets, by normalised name, with the sentence that refuses each.
    static const std::map<std::string, std::vector<Unplaceable>>& unplaceable();

    // --- The whole structure ---

    // Nucleophile atom name to its farthest distance from the histidine nitrogen.
    static const std::map<std::string, float, std::less<>>& triadNucleophiles();
    // Residue name to the atoms that can orient the histidine.
    static const std::map<std::string, std::vector<std::string>, std::less<>>& triadOrienters();
    // Residue name to the atoms that can coordinate a zinc ion.
    static const std::map<std::string, std::vector<std::string>, std::less<>>& zincLigands();

    // The families found (distinct, in code-point order, joined by " + ") and
    // each residue row's label, a later region's label winning; none when no
    // finder places a region.
    static std::optional<std::pair<std::string, std::map<std::int64_t, std::string>>>
    assignment(const Structure& structure);
    // Every finder's regions: per chain of 40 letters or more the G domain and
    // Fv finders, then the pore, the NR box, the triad and the zinc module.
    static std::vector<Region> regions(const Structure& structure);

    // Four signatures "[TS][VI]G[YF]G" evenly around one axis.
    static std::vector<Region> poreDomains(const Structure& structure);
    // "L..LL" of a peptide of at most 25 letters within 12 Å of a receptor chain's CA.
    static std::vector<Region> nrBoxes(const Structure& structure);
    // Nucleophile, histidine and orienter, each its own region, for every histidine that relays.
    static std::vector<Region> catalyticTriads(const Structure& structure);
    // Eight ligand residues of two zinc sites that interleave along one chain.
    static std::vector<Region> zincBraces(const Structure& structure);

    // The mean CA position of the rows that have one; none when none has.
    static std::optional<Vec3> backboneCentre(ClosedRange residues, const Structure& structure);
    // The first atom of the row with exactly this name; none outside the rows.
    static std::optional<Vec3> soleAtom(std::int64_t residue, std::string_view named, const Structure& structure);
    // The shortest relay through histidine h over its alternate locations and
    // both tautomers; none when no nucleophile and orienter both reach it.
    static std::optional<Relay> bestRelay(std::int64_t histidine, const AltPositions& nd1, const AltPositions& ne2,
                                          std::span<const Nucleophile> nucleophiles,
                                          std::span<const Orienter> orienters);
};

} // namespace quib
