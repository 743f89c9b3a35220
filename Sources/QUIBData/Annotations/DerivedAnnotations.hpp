#pragma once

// What a structure says about itself: disulphides, metal sites, ligand contacts, sequence patterns, modified residues and gaps.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBData/Annotations/DerivedAnnotation.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// Annotations computed from one structure's model alone. Every call is a pure
// function of the structure: no state, no caching, no failures. Neighbour
// searches go through a neighbour grid, so a large structure with many ions
// or ligands costs about what one pass over its atoms costs.
struct DerivedAnnotations {
    DerivedAnnotations() = delete;

    // A short sequence pattern: its name, its PROSITE notation and the
    // expression matched over a chain's one-letter text.
    struct Pattern {
        std::string_view name;
        std::string_view prosite;
        std::string_view expression;
    };
    static const std::array<Pattern, 7>& patterns();

    // Disulphides, metal sites, ligand contacts, sequence patterns, modified
    // residues and gaps, in that order, each in its own order.
    static std::vector<DerivedAnnotation> all(const Structure& in);

    // SG–SG within 2.5 Å, in the order of the first sulphur, then the second.
    static std::vector<DerivedAnnotation> disulphides(const Structure& in);
    // One-atom coordinating-metal residues and the residues with N, O or S within 3.0 Å.
    static std::vector<DerivedAnnotation> metalSites(const Structure& in);
    // Hetero groups and the residues with a polymer atom within 4.0 Å of them.
    static std::vector<DerivedAnnotation> ligandContacts(const Structure& in);
    // Matches of the fixed patterns in each chain's amino-acid letters.
    static std::vector<DerivedAnnotation> motifs(const Structure& in);
    // Three-letter non-standard residues that sit in the polymer.
    static std::vector<DerivedAnnotation> modifiedResidues(const Structure& in);
    // Steps of more than one in the author numbering of a chain's modelled polymer residues.
    static std::vector<DerivedAnnotation> chainBreaks(const Structure& in);

    // The letter of one of the twenty amino acids; any letter case.
    static std::optional<char> oneLetter(std::string_view compID);
    // The letter of a standard nucleotide; any letter case.
    static std::optional<char> nucleotide(std::string_view compID);
    // Not a water, and either lettered or exactly three characters long.
    static bool isPolymerResidue(std::string_view compID);
    // Whether the residue row has atoms named exactly "N", "CA" and "C".
    static bool hasBackbone(std::int64_t residue, const Structure& in);
    // "ZN" → "Zn"; anything but two letters is returned as it stands ("HEM", "FE2").
    static std::string elementCased(std::string_view compID);
};

} // namespace quib
