/*
 * Looks a family name up in a fixed table that pairs it with a note on how it is recognised, and
 * counts a family as computed exactly when the table holds its name.
 */
#include "QUIBData/Annotations/ComputedFamilies.hpp"

#include <array>
#include <utility>

namespace quib {

namespace {
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> families{{
    {"G domain", "from the sequence · no lookup"},
    {"Fv (IMGT)", "from the sequence · no database names a CDR"},
    {"K⁺ channel pore", "from the sequence · four filters on one axis"},
    {"nuclear receptor", "from the sequence · an LxxLL peptide in the groove"},
    {"charge-relay triad", "from the geometry · two bonds; MEROPS names the family"},
    {"cross-brace zinc module", "from the ions · interleaved; InterPro names the fold"},
}};
} // namespace

bool ComputedFamilies::isComputed(const std::optional<std::string>& family) {
    // An absent family is not computed; testing it first keeps *family from being read when empty.
    return family && provenance(*family).has_value();
}

std::optional<std::string> ComputedFamilies::provenance(std::string_view family) {
    for (const auto& [name, text] : families)
        if (name == family) return std::string(text);
    // The match is exact, case included.
    return std::nullopt;
}

} // namespace quib
