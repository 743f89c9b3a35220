/*
 * Recognises the families placed from the structure alone and tells how each was found, by
 * searching the list of names and reading a parallel list of texts.
 */
#include "QUIBData/Model/ComputedFamilies.hpp"

#include <utility>

namespace quib {

namespace {
// In the order of ComputedFamilies::all.
constexpr std::array<std::string_view, 6> provenances{
    "from the sequence \u00B7 no lookup",
    "from the sequence \u00B7 no database names a CDR",
    "from the sequence \u00B7 four filters on one axis",
    "from the sequence \u00B7 an LxxLL peptide in the groove",
    "from the geometry \u00B7 two bonds; MEROPS names the family",
    "from the ions \u00B7 interleaved; InterPro names the fold",
};
} // namespace

bool ComputedFamilies::isComputed(const std::optional<std::string>& family) {
    return family && provenance(*family).has_value();
}

std::optional<std::string> ComputedFamilies::provenance(std::string_view family) {
    // The index pairs the two arrays, so their orders must agree: "Fv (IMGT)" is entry 1 in both.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == family) return std::string(provenances[i]);
    return std::nullopt;
}

} // namespace quib
