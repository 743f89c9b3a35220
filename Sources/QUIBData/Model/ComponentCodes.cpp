#include "QUIBData/Model/ComponentCodes.hpp"

#include <algorithm>

namespace quib {

bool ComponentCodes::isWater(std::string_view compID) {
    return std::find(waters.begin(), waters.end(), compID) != waters.end();
}

const std::unordered_set<std::string>& ComponentCodes::additives() {
    static const std::unordered_set<std::string> ids{
        "GOL", "EDO", "PEG", "PG4", "PGE", "SO4", "PO4", "ACT", "ACY", "DMS", "MPD", "TRS", "EPE", "IMD", "CIT", "MES", "FMT",
        "NO3", "BU1", "BU2", "ACM", "MOH", "IPA", "TLA", "CL",  "BR",  "IOD", "NA",  "K",   "MG",  "CA",  "ZN",  "UNX", "UNL"};
    return ids;
}

} // namespace quib
