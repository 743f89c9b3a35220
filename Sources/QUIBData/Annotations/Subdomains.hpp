#pragma once

// Bands within a domain: membrane-topology sides from UniProt, or kinase lobes about the KLIFS hinge.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBData/Annotations/SiftsMapping.hpp"
#include "QUIBData/Annotations/UniProtFeatures.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// Residue bands that a figure or the ribbon colours apart. A banding the
// inputs cannot support gives none, and the caller keeps the structure's bands
// as they were. Pure functions of their arguments.
struct Subdomains {
    Subdomains() = delete;

    struct Assignment {
        std::map<std::int64_t, std::string> labels; // residue index to band; unbanded residues absent
        std::vector<std::string> order;             // the bands that occur, in display order
        std::string source;                         // "UniProt topology" or "KLIFS hinge"
        friend bool operator==(const Assignment&, const Assignment&) = default;
    };

    static const std::vector<std::string>& topologyOrder(); // extracellular, membrane, cytoplasmic
    static const std::vector<std::string>& lobeOrder();     // N-lobe, hinge, C-lobe

    // Membrane and side bands of the residues the mapping places on UniProt
    // positions. None unless the features give "membrane" and at least one
    // other band, or when no residue falls in a band.
    static std::optional<Assignment> topology(const std::vector<UniProtFeature>& features, const Structure& in,
                                              const SiftsMapping& mapping);
    // N-lobe before the first hinge residue, C-lobe after the last, on the
    // hinge's chain and inside domains whose name holds "kinase". None without
    // a motif and a domain table, a hinge, or residues on both lobes.
    static std::optional<Assignment> kinaseLobes(const Structure& in);
    // The topology bands when a mapping gives any, otherwise the kinase lobes.
    static std::optional<Assignment> assign(const Structure& structure, const std::vector<UniProtFeature>& features,
                                            const std::optional<SiftsMapping>& mapping);
    // The band of one UniProt feature: "membrane" for a transmembrane or
    // intramembrane stretch, a side for a topological domain whose description
    // names one (the outer side wins when it names both), otherwise none.
    static std::optional<std::string> band(std::string_view type, std::string_view description);
};

} // namespace quib
