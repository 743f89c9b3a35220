#include "QUIBData/Analysis/Assemblies.hpp"

#include "QUIBData/Analysis/Alignment.hpp"

// Stand-ins for the services of the structure-file subsystem, until their
// owners write them. Each refuses with NotBuiltYet rather than answering
// nothing, which a caller could mistake for a real, empty answer.

namespace quib {

std::vector<AssemblyInstance> AssemblyExpander::instances(const Structure&, const std::optional<std::string>&) {
    throw NotBuiltYet::notBuilt("Expanding biological assemblies");
}

Alignment ChainAligner::align(const Structure&, const std::optional<std::string>&, const Structure&,
                              const std::optional<std::string>&, AtomSelector, const std::string&) {
    throw NotBuiltYet::notBuilt("Aligning structures");
}

} // namespace quib
