/*
 * Drops the last dot-separated piece of a position label, so "a.b.3" gives "a.b" and an undotted
 * label comes back whole.
 */
#include "QUIBData/Model/Annotations.hpp"

#include "QUIBCore/Text.hpp"

namespace quib {

std::string KlifsPosition::region() const {
    const auto pieces = text::splitWords(label, ".");
    if (pieces.size() < 2) return label;
    std::string joined;
    for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
        if (k > 0) joined += ".";
        joined += pieces[k];
    }
    return joined;
}

} // namespace quib
