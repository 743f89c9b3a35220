/*
 * Tells water and crystallisation additives from other components by looking ids up in fixed
 * lists. The comparison is exact, so "hoh" is not water.
 */
#include "QUIBData/Model/ComponentCodes.hpp"

#include <algorithm>

#include "QUIBData/Model/Structure.hpp"

namespace quib {

bool ComponentCodes::isWater(std::string_view compID) {
    return std::find(waters.begin(), waters.end(), compID) != waters.end();
}

std::vector<char> ComponentCodes::waterRows(const Structure& structure) {
    // Sized from the residue table with every flag cleared, so rows[r] belongs to
    // structure.residues[r]; a structure without residues gives an empty vector.
    std::vector<char> rows(structure.residues.size(), 0);
    for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = isWater(structure.residues[r].compID);
    return rows;
}

const std::unordered_set<std::string>& ComponentCodes::additives() {
    static const std::unordered_set<std::string> ids{"GOL", "EDO", "PEG", "PG4", "PGE", "SO4", "PO4", "ACT", "ACY",
                                                     "DMS", "MPD", "TRS", "EPE", "IMD", "CIT", "MES", "FMT", "NO3",
                                                     "BU1", "BU2", "ACM", "MOH", "IPA", "TLA", "CL",  "BR",  "IOD",
                                                     "NA",  "K",   "MG",  "CA",  "ZN",  "UNX", "UNL"};
    return ids;
}

} // namespace quib
