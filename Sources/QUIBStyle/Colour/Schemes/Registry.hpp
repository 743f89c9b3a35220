#pragma once

// The one list of colour-by scheme providers and the lookup of a scheme word.

#include <string_view>
#include <vector>

#include "QUIBStyle/Colour/Schemes/ColourSchemeProvider.hpp"

namespace quib {

struct ColourSchemeRegistry {
    ColourSchemeRegistry() = delete;

    // Every provider once: the drawable ones in the order ColourScheme::supported
    // lists them, then the properties nothing draws yet.
    static const std::vector<const ColourSchemeProvider*>& providers();
    // The provider whose lower-cased name or alias is the key, else null.
    static const ColourSchemeProvider* find(std::string_view key);
    // The provider whose ramp the key names: one find knows, else the first
    // to list the key among its ramp aliases; null for neither.
    static const ColourSchemeProvider* findRamp(std::string_view key);
};

} // namespace quib
