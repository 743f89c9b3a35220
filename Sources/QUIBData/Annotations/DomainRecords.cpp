#include "QUIBData/Annotations/DomainRecords.hpp"

#include <map>

namespace quib {

std::string KlifsStructure::summary() const {
    std::string text = kinase;
    if (dfg) text += " · DFG-" + *dfg;
    if (alphaCHelix) text += " · αC-" + *alphaCHelix;
    return text;
}

std::vector<GPCRdb::Segment> GPCRdb::segments(const std::vector<GPCRdbResidue>& residues) {
    std::vector<Segment> result;
    std::map<std::string, std::size_t, std::less<>> at;
    for (const auto& residue : residues) {
        auto [it, isNew] = at.try_emplace(residue.segment, result.size());
        if (isNew) result.push_back({residue.segment, {}});
        result[it->second].positions.push_back(residue.sequenceNumber);
    }
    return result;
}

} // namespace quib
