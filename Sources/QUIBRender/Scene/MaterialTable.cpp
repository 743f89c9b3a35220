/*
 * Fills one shared table on its first use and hands out the same one afterwards. Rows sit at the
 * material's raw value, which is its code minus one, matching the shader's lookup.
 */
#include "QUIBRender/Scene/MaterialTable.hpp"

#include "QUIBStyle/Look/TierAAppearance.hpp"

namespace quib {

const MaterialTable& MaterialTable::standard() {
    static const MaterialTable table = [] {
        MaterialTable made{};
        for (const Material material : Material::allCases()) {
            const TierAAppearance a(material);
            made.rows[std::size_t(Material::Value(material))] = {a.specularExponent(), a.specularStrength(),
                                                                 a.posterise() ? 1.0f : 0.0f, a.ssaoWeight()};
        }
        return made;
    }();
    return table;
}

} // namespace quib
