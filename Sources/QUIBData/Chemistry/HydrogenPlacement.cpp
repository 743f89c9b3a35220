/*
 * Throws NotBuiltYet from its single entry point, whatever structure or bonds are passed in.
 */
#include "QUIBData/Chemistry/HydrogenPlacement.hpp"

#include "QUIBCore/NotBuiltYet.hpp"

namespace quib {

HydrogenPlacement::Result HydrogenPlacement::place(const Structure&, const std::optional<std::vector<Bond>>&) {
    throw NotBuiltYet::notBuilt("Placing riding hydrogens");
}

} // namespace quib
