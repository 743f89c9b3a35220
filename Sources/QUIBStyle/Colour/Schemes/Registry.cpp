#include "QUIBStyle/Colour/Schemes/Registry.hpp"

#include <map>
#include <string>

#include "QUIBCore/Text.hpp"

namespace quib {

// Each provider is defined in its own file beside this one. An explicit list,
// rather than registrar objects in those files, because the linker drops an
// object file of a static library that nothing names.
namespace schemes {
const ColourSchemeProvider& chain();
const ColourSchemeProvider& element();
const ColourSchemeProvider& bFactor();
const ColourSchemeProvider& occupancy();
const ColourSchemeProvider& rmsf();
const ColourSchemeProvider& charge();
const ColourSchemeProvider& plddt();
const ColourSchemeProvider& hydrophobicity();
const ColourSchemeProvider& secondaryStructure();
const ColourSchemeProvider& rainbow();
const ColourSchemeProvider& chemistry();
const ColourSchemeProvider& motif();
const ColourSchemeProvider& domain();
const ColourSchemeProvider& pae();
const ColourSchemeProvider& conservation();
const ColourSchemeProvider& electrostatics();
const ColourSchemeProvider& localResolution();
} // namespace schemes

const std::vector<const ColourSchemeProvider*>& ColourSchemeRegistry::providers() {
    static const std::vector<const ColourSchemeProvider*> list{
        &schemes::chain(),
        &schemes::element(),
        &schemes::bFactor(),
        &schemes::occupancy(),
        &schemes::rmsf(),
        &schemes::charge(),
        &schemes::plddt(),
        &schemes::hydrophobicity(),
        &schemes::secondaryStructure(),
        &schemes::rainbow(),
        &schemes::chemistry(),
        &schemes::motif(),
        &schemes::domain(),
        &schemes::pae(),
        &schemes::conservation(),
        &schemes::electrostatics(),
        &schemes::localResolution(),
    };
    return list;
}

const ColourSchemeProvider* ColourSchemeRegistry::find(std::string_view key) {
    // Built once; the first provider to claim a word keeps it.
    static const std::map<std::string, const ColourSchemeProvider*, std::less<>> byKey = [] {
        std::map<std::string, const ColourSchemeProvider*, std::less<>> out;
        for (const ColourSchemeProvider* provider : providers()) {
            out.try_emplace(text::lowercased(provider->name()), provider);
            for (std::string_view alias : provider->aliases()) out.try_emplace(std::string(alias), provider);
        }
        return out;
    }();
    const auto it = byKey.find(key);
    return it == byKey.end() ? nullptr : it->second;
}

} // namespace quib
