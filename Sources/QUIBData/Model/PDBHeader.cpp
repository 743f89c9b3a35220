/*
 * Answers questions about a header's optional fields and builds a citation line from those that
 * are present.
 */
#include "QUIBData/Model/PDBHeader.hpp"

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

bool PDBHeader::isEmpty() const {
    return !title && !classification && !method && !resolution && !depositionDate && depositors.empty() && !citation;
}

bool PDBHeader::keywordsDifferFromClassification() const {
    if (!keywords) return false;
    // With no classification to compare against, any keyword text present counts as new.
    if (!classification) return true;
    return text::lowercased(*keywords) != text::lowercased(*classification);
}

std::optional<std::string> PDBHeader::Citation::reference() const {
    if (!journal) return std::nullopt;
    std::string line = *journal;
    if (volume) line += " " + *volume;
    if (firstPage) {
        line += (volume ? ", " : " ") + *firstPage;
        // When both pages are equal the line shows 105 rather than 105–105.
        if (lastPage && *lastPage != *firstPage) line += "\u2013" + *lastPage;
    }
    if (year) line += " (" + numbers::integer(*year) + ")";
    return line;
}

} // namespace quib
