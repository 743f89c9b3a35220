// Colour by charge: each residue's formal charge on a diverging ramp centred on neutral.

#include <algorithm>

#include "QUIBStyle/Colour/ColourScheme.hpp"
#include "QUIBStyle/Colour/Schemes/SchemeRules.hpp"

namespace quib {

namespace {

using namespace schemes;

std::vector<float> residueCharges(const Structure& s) {
    std::vector<float> out(std::size_t(s.atomCount()), 0);
    for (std::int64_t a = 0; a < s.atomCount(); ++a)
        if (const auto r = residueOf(s, a)) out[a] = ColourScheme::residueCharge(s.residues[*r].compID);
    return out;
}

// An asked range is not used: the scale always spans one charge either side.
class ChargeScheme final : public ColourSchemeProvider {
public:
    std::string_view name() const override { return "charge"; }
    std::optional<Ramp> ramp() const override { return Ramps::charge(1); }

    std::optional<Slots> indices(const Structure& s, std::optional<Range>) const override {
        const auto charges = residueCharges(s);
        if (std::all_of(charges.begin(), charges.end(), [](float v) { return v == 0; })) return std::nullopt;
        return continuousRamp(charges, s.atomCount(), true, scaleRamp(s, std::nullopt)->domain);
    }

    std::optional<Ramp> scaleRamp(const Structure&, std::optional<Range>) const override { return ramp(); }
};

} // namespace

namespace schemes {
const ColourSchemeProvider& charge() {
    static const ChargeScheme scheme{};
    return scheme;
}
} // namespace schemes

float ColourScheme::residueCharge(std::string_view residueName) {
    if (residueName == "ASP" || residueName == "GLU") return -1;
    if (residueName == "LYS" || residueName == "ARG") return 1;
    if (residueName == "HIS") return 0.5f;
    return 0;
}

} // namespace quib
