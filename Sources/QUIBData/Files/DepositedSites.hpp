#pragma once

// The binding sites an mmCIF block declares, placed on the structure's residue rows.

#include <span>
#include <vector>

#include "QUIBData/Files/CIFDocument.hpp"
#include "QUIBData/Model/DepositedSite.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// The binding sites an mmCIF block declares (struct_site, struct_site_gen),
// with their members placed on the structure's residue rows.
struct DepositedSites {
    DepositedSites() = delete;

    // Sites in identifier order; a site none of whose members could be placed
    // is left out. Never fails.
    static std::vector<DepositedSite> read(const CIFDataBlock& block, std::span<const Residue> residues,
                                           std::span<const Chain> chains);
};

} // namespace quib
