#include "QUIBStyle/Colour/Schemes/Registry.hpp"

#include <map>
#include <string>

#include "QUIBCore/Text.hpp"
#include "QUIBStyle/Colour/Schemes/SchemeList.hpp"

namespace quib {

// Each provider is defined in its own file beside this one and listed in
// SchemeList.hpp. An explicit list, rather than registrar objects in those
// files, because the linker drops an object file of a static library that
// nothing names.
namespace schemes {
#define QUIB_DECLARE_SCHEME(function) const ColourSchemeProvider& function();
QUIB_COLOUR_SCHEMES(QUIB_DECLARE_SCHEME)
#undef QUIB_DECLARE_SCHEME
} // namespace schemes

const std::vector<const ColourSchemeProvider*>& ColourSchemeRegistry::providers() {
#define QUIB_LIST_SCHEME(function) &schemes::function(),
    static const std::vector<const ColourSchemeProvider*> list{QUIB_COLOUR_SCHEMES(QUIB_LIST_SCHEME)};
#undef QUIB_LIST_SCHEME
    return list;
}

namespace {

using ByKey = std::map<std::string, const ColourSchemeProvider*, std::less<>>;

// The first provider to claim a word keeps it; ramp aliases come after every
// scheme word, so none can take a word from find.
ByKey keys(bool withRampAliases) {
    ByKey out;
    const auto& providers = ColourSchemeRegistry::providers();
    for (const ColourSchemeProvider* provider : providers) {
        out.try_emplace(text::lowercased(provider->name()), provider);
        for (std::string_view alias : provider->aliases()) out.try_emplace(std::string(alias), provider);
    }
    if (withRampAliases)
        for (const ColourSchemeProvider* provider : providers)
            for (std::string_view alias : provider->rampAliases()) out.try_emplace(std::string(alias), provider);
    return out;
}

const ColourSchemeProvider* lookup(const ByKey& byKey, std::string_view key) {
    const auto it = byKey.find(key);
    return it == byKey.end() ? nullptr : it->second;
}

} // namespace

const ColourSchemeProvider* ColourSchemeRegistry::find(std::string_view key) {
    static const ByKey byKey = keys(false);
    return lookup(byKey, key);
}

const ColourSchemeProvider* ColourSchemeRegistry::findRamp(std::string_view key) {
    static const ByKey byKey = keys(true);
    return lookup(byKey, key);
}

} // namespace quib
